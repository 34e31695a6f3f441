// A city's files: the world bundle ("%s.bdp"), property files (bundles holding a property-data
// item: "%s_Props" with "WorldData", "BlockData" and "BlockDef|%s" sets, "camera" with
// "TwoTilts"), the lights files of "common.bdp", and loose ".bdg" twins.
#pragma once
#include "tests/forge/forge_archive.h"
#include "tests/forge/forge_props.h"

#include <string>
#include <vector>

// A bundle file holding one property-data item (named "props") built from `fp`.
ForgeBytes forge_props_file(const ForgeProps& fp, int big_endian = 0);

// A light of a lights file.
struct ForgeLight {
  float color[3];
  float direction[3];
};
// A lights file: an ambient block (BEGIN_AMBIENT, RED/GREEN/BLUE, END_AMBIENT), then each light
// as BEGIN_LIGHT, DIFFUSE_R/G/B, DIRECTION_X/Y/Z, END_LIGHT, one keyword and number a line.
std::string forge_lights_text(const float ambient[3], const std::vector<ForgeLight>& lights);
// "common.bdp": one raw item (type 2) per (name, text) pair.
ForgeBytes forge_common_bundle(const std::vector<std::pair<std::string, std::string>>& texts);

// A flat square static shape (PS2 form) of half-size `half` at height z, one submesh with
// normals and texture coordinates, material string index `material`.
void forge_flat_shape(float half, float z, uint16_t material, ForgeBytes* header, ForgeBytes* bulk);
// A world bundle with one static shape per model name (item name "<model>|Shape") and the
// extra strings given (material and map names the lighting sets refer to).
ForgeBytes forge_world_bundle(const std::vector<std::string>& models, const std::vector<std::string>& strings);

// The sample city "Chicago": "Chicago.bdp" (the sample world bundle: "ground", "crate",
// "tower" and the building art), "Chicago_Props.bdp", "Chicago_buildings.bdp" (the building
// templates "Tower" and "Shop"), "camera.bdp" (the framing camera's "TwoTilts" tuning, every
// number at the value the game takes for a missing one) and "common.bdp". Blocks "Downtown", "Harbor"
// and the boss block "Stadium" (each with the ground, a Tower, droppables, a music name and
// occupant data; Downtown also with the buildings and the fountain of forge_sample_downtown,
// Harbor with those of forge_sample_harbor and its own Tower outside the block, Stadium with its
// Tower at the left end, the boss tank and the ambient saucer of forge_sample_boss_block), day
// lighting with the sky box, fog, four lights and a height ramp, night lighting
// with the sky box and the default lights file. Downtown's placed objects: a crate
// ("SampleCrate", a street object turned by 30 degrees), a tower ("SampleTower", an obstacle),
// a guard hut ("SampleGuardHut", its model the crate, 25 points, its guard "SampleGuard") at the
// places below, "CreateCrowd" 1, the people of forge_sample_people and the street objects of
// forge_sample_street_objects (after the crate); its military units: a
// gun post and a spawner (forge_sample_block_units), whose templates are in "Objects1_Props.bdp",
// the city's object template book; its traffic: a street row of two cars and a rocket on a
// building (forge_sample_block_traffic), with the fire truck's weapon in "Weapons.bdp"; its
// rail: an elevated track with its controller and a background train (forge_sample_block_rail),
// their templates in "Objects1_Props.bdp" too. Each block hides items in its buildings
// (forge_edibles.h: burgers and fire at a fill rate of 0.25) and has a parade (forge_parade.h: a
// balloon, a food cart, a biker riding out after 2 s); Downtown's first shop hides the power-up
// in a known cell and its second shop is an alarm shop. The occupants are civilians and window
// soldiers, half each.
// The sample city's "WorldData" also hides this monster, for every player, in Downtown's first
// building (storey 0, cell 0); it is revealed when the roster of the shell data lists it.
#define FORGE_SAMPLE_HIDDEN_MONSTER "Skarn"
// The level's par score ("ParScore" of the "WorldData"), which the level results weigh the
// level's score against.
#define FORGE_SAMPLE_PAR_SCORE 5000.0f
// The sample's monster list for the shell data: "Bruntle" first and the hidden monster seventh
// (a fresh profile unlocks the first six entries, so it starts out hidden).
std::vector<std::string> forge_sample_roster();
// What a test may add to the sample city's Downtown: a shop in the back row behind the middle of
// the block ("DowntownBackShop", left edge -5, row 1), and a challenge ("ChallengeDef", named
// "Sample challenge") of goals, each a target name and how many it takes.
struct ForgeSampleCityExtras {
  int back_row_shop = 0;
  int adorned_shop = 0;  // "DowntownAdornedShop" at x 35: a Shop with a "Sign" adornment on floor 1
  int placed_boss = 0;   // the boss block places its tank ("ObjectInstance|") instead of its spawn rule
  int obstacle_slip = 0; // the water tower's slip object, made in play, is flagged "IsObstacle"
  std::vector<std::pair<std::string, int>> challenge_goals;
  // The city's name, which names its own files ("%s.bdp", "%s_Props.bdp", "%s_buildings.bdp"),
  // and how many times its block list names the blocks, in their order each time.
  std::string city = "Chicago";
  int block_repeats = 1;
  // The name the block list gives its third entry (empty: the sample's own, the boss block). A
  // name without a "BlockDef|" set makes a list that names a block that does not exist.
  std::string third_block;
  // Changes the city's property files ("%s_Props.bdp", "%s_buildings.bdp", "Objects1_Props.bdp",
  // "Weapons.bdp" and "camera.bdp") before they are written; empty, they are the sample's.
  ForgePropsEdit edit_props;
};
void forge_sample_city(std::vector<ForgeArchiveFile>* files, const ForgeSampleCityExtras& extras = {});
// The soak city of the sample data: the sample city's blocks named again and again, as many
// times as the block list holds them all (FORGE_SOAK_CITY_BLOCKS in all at most), so that one
// game of four computer monsters outlasts an hour. Only the files of its own name are added:
// it shares the camera, lights and object templates of the sample city.
#define FORGE_SOAK_CITY "HongKong"
#define FORGE_SOAK_CITY_BLOCKS 64
// `extras` gives the third block and the edits; its city and repeats are the soak city's.
void forge_soak_city(std::vector<ForgeArchiveFile>* files, const ForgeSampleCityExtras& extras = {});
extern const float FORGE_CITY_CRATE_AT[3];
extern const float FORGE_CITY_TOWER_AT[3];
extern const float FORGE_CITY_HUT_AT[3];
// Loose ".bdg" twins of the sample city: "Chicago_Props.bdg" (a "TwinCheck" set that is also
// in the ".bdp" with another value, and a "BdgOnly" set) and "camera.bdg" ("TwoTilts" with
// another value).
void forge_sample_city_bdg(std::vector<ForgeArchiveFile>* loose);

// A property file's "WorldData" set with its "BlockData" and the "BlockList" naming `blocks`
// in order: the BlockData set (the block definitions go there); *world gets WorldData.
int forge_city_block_data(ForgeProps* fp, const std::vector<std::string>& blocks, int* world = nullptr);

struct Archive;
// Writes `files` as "GORVATH.VOL" into `dir`, the `loose` files beside it, opens the archive
// and adds the loose files as its extra data. archive_open's result.
int forge_open_archive(const std::string& dir, const std::vector<ForgeArchiveFile>& files,
                       const std::vector<ForgeArchiveFile>& loose, Archive* out);

#include "data/archive.h"
// An archive written and opened in a fresh temporary folder; closed and removed on destruction.
struct ForgeTempArchive {
  std::string dir;
  Archive archive = {};
  int result;  // forge_open_archive's result
  ForgeTempArchive(const std::vector<ForgeArchiveFile>& files, const std::vector<ForgeArchiveFile>& loose = {});
  ~ForgeTempArchive();
  ForgeTempArchive(const ForgeTempArchive&) = delete;
  ForgeTempArchive& operator=(const ForgeTempArchive&) = delete;
};
