/*
 * Builds a whole sample city in memory as a list of named archive files, and can write such a list
 * to disk and open it as an archive. Property sets are collected in a ForgeProps, where the index
 * returned for a new set is the handle used to fill it and to refer to it from other sets.
 * forge_sample_city links the world, its blocks, lighting and templates this way, lets the
 * caller's hook edit the result, and only then turns it into bytes through a bundle. Light texts
 * and flat shapes are packed into bundles of their own. ForgeTempArchive ties the files on disk
 * and the open archive to one object's lifetime.
 */
#include "tests/forge/forge_reveals.h"
#include "tests/forge/forge_city.h"

#include "tests/forge/forge_bosses.h"
#include "tests/forge/forge_buildings.h"
#include "tests/forge/forge_edibles.h"
#include "tests/forge/forge_hostile.h"
#include "tests/forge/forge_parade.h"
#include "tests/forge/forge_people.h"
#include "tests/forge/forge_rail.h"
#include "tests/forge/forge_shape.h"
#include "tests/forge/forge_street.h"
#include "tests/forge/forge_traffic.h"
#include "tests/forge/forge_units.h"
#include "tests/forge/forge_weapons.h"
#include "tests/forge/forge_world_bundle.h"
#include "data/archive.h"

#include <cstdio>

// These three positions are used only by blocks that add_block builds with props set, which in the
// sample city is Downtown alone.
const float FORGE_CITY_CRATE_AT[3] = {-25.0f, -40.0f, 5.0f};
const float FORGE_CITY_TOWER_AT[3] = {-55.0f, -20.0f, 0.0f};
const float FORGE_CITY_HUT_AT[3] = {40.0f, -55.0f, 5.0f};

// The sample city's blocks, in the order of its block list.
static const std::vector<const char*> k_sample_blocks = {"Downtown", "Harbor", FORGE_SAMPLE_BOSS_BLOCK};

// The whole collection becomes one item named "props" in a fresh bundle, so each result is a
// complete file by itself. The byte order is given to forge_bundle_init before anything is added.
ForgeBytes forge_props_file(const ForgeProps& fp, int big_endian) {
  ForgeBundle fb;
  forge_bundle_init(&fb, big_endian);
  forge_props_add_to_bundle(&fb, &fp, "props");
  return forge_bundle_build(&fb);
}

// %g drops trailing zeros and keeps six significant digits: 0.5 gives "RED 0.5" and -1.0 gives
// "DIRECTION_Z -1". A line beyond 95 characters would be cut and lose its newline, so keys must
// stay short.
static void put_line(std::string* text, const char* key, float v) {
  char line[96];
  snprintf(line, sizeof line, "%s %g\n", key, v);
  *text += line;
}

// Writes the ambient block first, then one block per light in the vector's order; with no lights
// the text ends after END_AMBIENT. forge_hostile_text comes last so that it is handed the finished
// text.
std::string forge_lights_text(const float ambient[3], const std::vector<ForgeLight>& lights) {
  std::string t = "// lights\nBEGIN_AMBIENT\n";
  put_line(&t, "RED", ambient[0]);
  put_line(&t, "GREEN", ambient[1]);
  put_line(&t, "BLUE", ambient[2]);
  t += "END_AMBIENT\n";
  for (const ForgeLight& l : lights) {
    t += "BEGIN_LIGHT\n";
    put_line(&t, "DIFFUSE_R", l.color[0]);
    put_line(&t, "DIFFUSE_G", l.color[1]);
    put_line(&t, "DIFFUSE_B", l.color[2]);
    put_line(&t, "DIRECTION_X", l.direction[0]);
    put_line(&t, "DIRECTION_Y", l.direction[1]);
    put_line(&t, "DIRECTION_Z", l.direction[2]);
    t += "END_LIGHT\n";
  }
  return forge_hostile_text(FORGE_HOSTILE_LIGHTS, t);
}

// Each pair is an item name and its text. The characters go in as the item's header exactly as
// they are, with no terminating zero added, so a reader has to rely on the item's size.
ForgeBytes forge_common_bundle(const std::vector<std::pair<std::string, std::string>>& texts) {
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  for (const auto& t : texts) {
    ForgeBytes header(t.second.begin(), t.second.end());
    forge_bundle_add(&fb, t.first, 2, header);
  }
  return forge_bundle_build(&fb);
}

// Makes a square centred on the origin at height z with sides of twice `half`: 20 gives corners at
// -20 and 20. The corners run in zigzag order, so read as a triangle strip they cover the square
// with two triangles. Only the third and fourth vertices, the ones that would each complete a
// triangle, carry 1 in `fourth`.
void forge_flat_shape(float half, float z, uint16_t material, ForgeBytes* header, ForgeBytes* bulk) {
  ForgePs2Submesh sm = {};
  sm.material = material;
  sm.stream_flags = FORGE_PS2_NORMALS | FORGE_PS2_TEXCOORDS;
  const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  for (int i = 0; i < 4; i++) {
    ForgePs2Vertex v = {};
    v.pos[0] = corners[i][0] * half;
    v.pos[1] = corners[i][1] * half;
    v.pos[2] = z;
    v.fourth = i >= 2 ? 1.0f : 0.0f;
    // The largest value of a signed byte, on z alone: the face points straight up +z.
    v.normal[2] = 127;
    v.uv[0] = (int16_t)(corners[i][0] > 0 ? 4096 : 0);
    v.uv[1] = (int16_t)(corners[i][1] > 0 ? 4096 : 0);
    v.color[0] = v.color[1] = v.color[2] = v.color[3] = 128;
    sm.vertices.push_back(v);
  }
  forge_shape_ps2(0, {sm}, header, bulk);
}

ForgeBytes forge_world_bundle(const std::vector<std::string>& models, const std::vector<std::string>& strings) {
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  // Taken before the loop so that all the shapes share one material index, and taken even when
  // there are no models, so that a lookup name from `strings` is never the first string asked for.
  uint16_t material = (uint16_t)forge_bundle_string(&fb, "flat_material");
  for (const std::string& m : models) {
    ForgeBytes header, bulk;
    forge_flat_shape(20.0f, 0.0f, material, &header, &bulk);
    forge_bundle_add(&fb, m + "|Shape", 0, header, bulk);
  }
  // Names that only lookups refer to come last: string index 0 means "none" to them.
  for (const std::string& s : strings) forge_bundle_string(&fb, s);
  return forge_bundle_build(&fb);
}

namespace {

// Creates a set and links it from set `from` in one step, returning the new index so the caller
// can fill it afterwards. Sets reached through a reference pass 0 here, while sets such as
// "WorldData" or the object templates leave that argument at its default.
int ref_set(ForgeProps* fp, int from, const std::string& name, const std::string& set_name) {
  int s = forge_props_add_set(fp, set_name, 0);
  forge_props_ref(fp, from, name, s);
  return s;
}

// Builds one block's definition and returns its index, so that callers can hang more on it. Set
// names are prefixed with the block's name ("HarborTower", "HarborCiv") to keep the blocks' sets
// apart within the one ForgeProps.
int add_block(ForgeProps* fp, int block_data, const std::string& name, const std::string& ground,
               const std::string& music, float building_x, bool props) {
  // The reference and the set carry the same name. The block list holds only the part after the
  // bar: "Harbor" there goes with "BlockDef|Harbor" here.
  int def = ref_set(fp, block_data, "BlockDef|" + name, "BlockDef|" + name);
  forge_props_string(fp, def, "Shape|GroundShape", ground);
  forge_props_string(fp, def, "Music", music);
  forge_props_float(fp, def, "BackRowOffset", 10.0f);
  forge_props_float(fp, def, "EnableGroundShadow", 1.0f);
  int building = ref_set(fp, def, "BuildingInstance|", name + "Tower");
  forge_props_string(fp, building, "TemplateName", "Tower");
  forge_props_float(fp, building, "LeftEdgeXPos", building_x);
  forge_droppables(fp, def, name + "Drops", {"Burger", "Tire"}, 0.3f);
  int occupants = ref_set(fp, def, "Occupants", name + "Occupants");
  forge_props_float(fp, occupants, "FillRate", 0.5f);
  forge_props_float(fp, occupants, "SpawnRate", 1.25f);
  int civ = ref_set(fp, occupants, "OccupantInstance|", name + "Civ");
  forge_props_string(fp, civ, "OTRef|Name", "Civilian");
  forge_props_float(fp, civ, "Frequency", 2.0f);
  // Half the windows that open get a soldier, and each occupant is one with an even chance.
  forge_props_float(fp, occupants, "NonMilitaryRate", 0.5f);
  forge_props_float(fp, occupants, "MilitaryStartRate", 0.5f);
  forge_props_float(fp, occupants, "MilitaryEndRate", 0.5f);
  int soldier = ref_set(fp, occupants, "MilitaryInstance|", name + "Soldier");
  forge_props_string(fp, soldier, "OTRef|Name", "WindowSoldier");
  forge_sample_edibles(fp, def);
  // Harbor and the boss block stop here, with a building, occupants and edibles but without the
  // placed objects, people and parade below.
  if (!props) return def;
  // In the street in front of the building: a crate on the left, the tower (an obstacle) on
  // the right, a guard hut between them; the block asks for its crowd.
  forge_object_instance(fp, def, name + "Crate", "SampleCrate", FORGE_CITY_CRATE_AT, 30.0f);
  forge_object_instance(fp, def, name + "TowerProp", "SampleTower", FORGE_CITY_TOWER_AT, 0.0f);
  forge_object_instance(fp, def, name + "Hut", "SampleGuardHut", FORGE_CITY_HUT_AT, 0.0f);
  forge_props_int(fp, def, "CreateCrowd", 1);
  forge_sample_people(fp, def);
  forge_sample_parade(fp, def);
  return def;
}

// A block's time bonus for the flow director: cleared within 30 s 1000 points, within 60 s
// 500, within 120 s 250.
void add_time_bonus(ForgeProps* fp, int def, const std::string& name) {
  int bonus = ref_set(fp, def, "TimeBonus", name + "TimeBonus");
  // The rows are one flat list under the single name "v", two elements to a row: seconds, then
  // points. Only the order tells them apart, so a value added or removed alone would shift all the
  // rows after it.
  int rows = ref_set(fp, bonus, "BonusDef", name + "BonusDef");
  for (float v : {30.0f, 1000.0f, 60.0f, 500.0f, 120.0f, 250.0f})
    forge_props_float(fp, rows, "v", v, FORGE_PROP_LIST_ELEMENT);
}

// The templates of the sample's placed objects.
void add_object_templates(ForgeProps* fp) {
  // The set names must match the template names add_block gives to forge_object_instance, or the
  // placed objects refer to templates that do not exist.
  int crate = forge_props_add_set(fp, "SampleCrate");
  forge_props_string(fp, crate, "Shape|Shape", "crate");
  forge_props_string(fp, crate, "Script|ScriptName", "StreetObject.bsf");
  int tower = forge_props_add_set(fp, "SampleTower");
  forge_props_string(fp, tower, "Shape|Shape", "tower");
  forge_props_string(fp, tower, "Flags", "IsObstacle");
  forge_guard_hut_template(fp, "SampleGuardHut", "SampleGuard", 1.0f, "crate", 20.0f, 10.0f, 25.0f);
  forge_sample_person_templates(fp);
}

}  // namespace

// The last name is the same constant that forge_sample_city gives to forge_reveal_def, so the
// roster and the reveal agree on the hidden monster.
std::vector<std::string> forge_sample_roster() {
  return {"Bruntle", "Mossica", "Togwin", "Grelk", "Yarrow", "Tusk", FORGE_SAMPLE_HIDDEN_MONSTER};
}

// Appends to `files` without clearing it. Apart from the world bundle and common.bdp, the files
// are offered to extras.edit_props under their own names, so one hook can serve them all by
// testing the name.
void forge_sample_city(std::vector<ForgeArchiveFile>* files, const ForgeSampleCityExtras& given) {
  // A hostile copy's numbers (forge_hostile.h), when one is asked for, go in after the caller's
  // own edits.
  ForgeSampleCityExtras extras = given;
  // The lambda keeps its own copy of the caller's hook because it replaces extras.edit_props;
  // calling that member from inside would call itself. The copy may be empty, hence the test
  // before it is called.
  if (forge_hostile_kind() != FORGE_HOSTILE_NONE)
    extras.edit_props = [edit = given.edit_props](const std::string& file, ForgeProps* fp) {
      if (edit) edit(file, fp);
      forge_hostile_props(file, fp);
    };
  files->push_back({extras.city + ".bdp", forge_sample_world_bundle()});

  ForgeProps fp;
  int world = forge_props_add_set(&fp, "WorldData");
  forge_props_float(&fp, world, "BlockStart", 0.0f);
  forge_props_float(&fp, world, "ParScore", FORGE_SAMPLE_PAR_SCORE);
  forge_props_string(&fp, world, "ObjectTemplateBook", "Objects1_Props");
  int block_data = ref_set(&fp, world, "BlockData", "BlockData");
  int list = ref_set(&fp, block_data, "BlockList", "BlockList");
  // Repeats lengthen only the list of names; each block's definition is written once and shared by
  // all its entries.
  for (int r = 0; r < extras.block_repeats; r++)
    for (size_t i = 0; i < k_sample_blocks.size(); i++) {
      // Only the third entry of the first pass can be renamed; later passes keep the usual name.
      // No definition is added here for the new name, and the boss block's own is still written.
      const bool renamed = r == 0 && i == 2 && !extras.third_block.empty();
      forge_props_string(&fp, list, "Block", renamed ? extras.third_block : k_sample_blocks[i], FORGE_PROP_LIST_ELEMENT);
    }
  // The level ends with the list's last block.
  forge_props_float(&fp, world, "BlockEnd", (float)(k_sample_blocks.size() * extras.block_repeats) - 1.0f);
  const int downtown = add_block(&fp, block_data, "Downtown", "ground", "Downtown_Theme", -20.0f, true);
  forge_sample_downtown(&fp, downtown);
  forge_sample_powerup(&fp, "DowntownShopA");
  forge_sample_street_objects(&fp, downtown, extras.obstacle_slip != 0);
  forge_sample_block_units(&fp, downtown, "Downtown");
  forge_sample_block_traffic(&fp, downtown, "Downtown");
  forge_sample_block_rail(&fp, downtown, "Downtown");
  if (extras.back_row_shop) forge_building_instance(&fp, downtown, "DowntownBackShop", "Shop", -5.0f, 1.0f);
  // The same flag adds the "AdornedShop" template to the buildings file further down, so the
  // instance and its template come and go together.
  if (extras.adorned_shop) forge_building_instance(&fp, downtown, "DowntownAdornedShop", "AdornedShop", 35.0f, 0.0f);
  // Each goal pairs a target name with the number required and gets a numbered set,
  // "DowntownGoal0" onwards. ref_set is not used for them because "Goal" repeats and its
  // references must be list elements.
  if (!extras.challenge_goals.empty()) {
    int challenge = ref_set(&fp, downtown, "ChallengeDef", "DowntownChallenge");
    forge_props_string(&fp, challenge, "Name", "Sample challenge");
    int i = 0;
    for (const auto& goal : extras.challenge_goals) {
      int g = forge_props_add_set(&fp, "DowntownGoal" + std::to_string(i++), 0);
      forge_props_int(&fp, g, "Required", goal.second);
      forge_props_string(&fp, g, "Target", goal.first, FORGE_PROP_LIST_ELEMENT);
      forge_props_ref(&fp, challenge, "Goal", g, FORGE_PROP_LIST_ELEMENT);
    }
  }
  const int harbor = add_block(&fp, block_data, "Harbor", "ground", "Harbor_Theme", 60.0f, false);
  forge_sample_harbor(&fp, harbor);
  // The boss block: its Tower at the left end, a boss tank and an ambient saucer.
  const int stadium = add_block(&fp, block_data, FORGE_SAMPLE_BOSS_BLOCK, "ground", "Stadium_Theme", -50.0f, false);
  forge_sample_boss_block(&fp, stadium, FORGE_SAMPLE_BOSS_BLOCK, extras.placed_boss != 0);
  add_time_bonus(&fp, downtown, "Downtown");
  add_time_bonus(&fp, harbor, "Harbor");
  add_object_templates(&fp);

  // The city hides a monster for every player: it waits in the first building of Downtown.
  const int reveals = forge_reveal_defs(&fp, world);
  forge_reveal_def(&fp, reveals, FORGE_SAMPLE_HIDDEN_MONSTER, {"everyone"});
  forge_reveal_loc(&fp, reveals, {0, 0, 0, 0});

  int day = ref_set(&fp, world, "LightingData", "LightingDay");
  // Must equal the item name given to common.bdp at the end of this function.
  forge_props_string(&fp, day, "text|LightFile", "chicago_lights.txt");
  forge_props_string(&fp, day, "Shape|SkyBox", "sky");
  forge_props_float(&fp, day, "CubeTintR", 200.0f);
  forge_props_float(&fp, day, "FogR", 102.0f);
  forge_props_float(&fp, day, "FogG", 153.0f);
  forge_props_float(&fp, day, "FogB", 204.0f);
  forge_props_float(&fp, day, "FogStart", 150.0f);
  forge_props_float(&fp, day, "FogEnd", 900.0f);
  forge_props_float(&fp, day, "MShadowR", 0.25f);
  forge_props_float(&fp, day, "RampStart", 10.0f);
  forge_props_float(&fp, day, "RampEnd", 40.0f);
  forge_props_float(&fp, day, "RampIntensity", 0.1f);

  // Night names no light file and leaves out most of the fog and ramp values set for day, so
  // whoever loads it has to cope with their absence.
  int night = ref_set(&fp, world, "LightingDataNight", "LightingNight");
  forge_props_string(&fp, night, "Shape|SkyBox", "sky");
  forge_props_float(&fp, night, "FogB", 51.0f);
  forge_props_float(&fp, night, "FogEnd", 600.0f);

  int tank = forge_props_add_set(&fp, "Tank");
  forge_props_float(&fp, tank, "Health", 40.0f);
  // forge_sample_city_bdg writes a set of the same name whose Copy is "bdg", so the value read
  // back tells which file it came from.
  int twin = forge_props_add_set(&fp, "TwinCheck");
  forge_props_string(&fp, twin, "Copy", "bdp");
  // The hook runs after the last set is added and before the bytes are made; an edit any later
  // would not reach the file.
  if (extras.edit_props) extras.edit_props(extras.city + "_Props.bdp", &fp);
  files->push_back({extras.city + "_Props.bdp", forge_props_file(fp)});

  ForgeProps buildings;
  forge_sample_building_templates(&buildings);
  forge_sample_reacting_buildings(&buildings);
  if (extras.adorned_shop) forge_sample_adorned_shop(&buildings);
  if (extras.edit_props) extras.edit_props(extras.city + "_buildings.bdp", &buildings);
  files->push_back({extras.city + "_buildings.bdp", forge_props_file(buildings)});
  forge_sample_units_file(files, extras.edit_props);
  forge_sample_weapons_file(files, extras.edit_props);

  // "TwoTilts" also exists in the loose camera.bdg, where it has only its Copy value; the field of
  // view and the tuning are in this one alone.
  ForgeProps camera;
  int tilts = forge_props_add_set(&camera, "TwoTilts");
  forge_props_string(&camera, tilts, "Copy", "bdp");
  forge_props_float(&camera, tilts, "FieldOfView", 55.0f);
  // The framing camera's tuning, each at the value the game takes when it is missing.
  const std::pair<const char*, float> tuning[] = {
      {"FOV", 0.5f},          {"SmoothingFactor", 0.9f}, {"NearTilt", 0.0f},        {"FarExtraTilt", -0.2f},
      {"FarBorderScale", 2.0f}, {"AboveTilt", -0.3f},     {"StateTransTime", 0.3f},  {"MaxAngularVel", 2.0f},
      {"MinCamDist", 75.0f},  {"MinCamHeight", 10.0f},   {"RepMonsterHeight", 15.0f}, {"HeldObjMinCamDistOffset", 5.0f},
      {"Yaw", 0.4f},          {"ShowGroundHeight", 30.0f}};
  for (const auto& t : tuning) forge_props_float(&camera, tilts, t.first, t.second);
  if (extras.edit_props) extras.edit_props("camera.bdp", &camera);
  files->push_back({"camera.bdp", forge_props_file(camera)});

  const float day_ambient[3] = {0.3f, 0.3f, 0.35f};
  const float default_ambient[3] = {0.5f, 0.5f, 0.5f};
  std::vector<ForgeLight> four = {
      {{1.0f, 0.9f, 0.8f}, {0.0f, 0.5f, -1.0f}},
      {{0.2f, 0.2f, 0.3f}, {1.0f, 0.0f, 0.0f}},
      {{0.1f, 0.1f, 0.1f}, {-1.0f, 0.0f, 0.0f}},
      {{0.05f, 0.05f, 0.1f}, {0.0f, -1.0f, 0.0f}},
  };
  std::vector<ForgeLight> one = {{{0.4f, 0.4f, 0.6f}, {0.0f, 0.0f, -1.0f}}};
  files->push_back({"common.bdp", forge_common_bundle({{"chicago_lights.txt", forge_lights_text(day_ambient, four)},
                                                      {"default_lights.txt", forge_lights_text(default_ambient, one)}})});
}

// Builds a full sample city under the soak name into a scratch list and keeps only the city's own
// files, so it can be added beside the sample city without a second camera.bdp or common.bdp.
void forge_soak_city(std::vector<ForgeArchiveFile>* files, const ForgeSampleCityExtras& base) {
  ForgeSampleCityExtras extras = base;
  extras.city = FORGE_SOAK_CITY;
  // Integer division rounds down to whole passes: 100 blocks wanted with three in the list would
  // give 33 passes and 99 blocks.
  extras.block_repeats = FORGE_SOAK_CITY_BLOCKS / (int)k_sample_blocks.size();
  std::vector<ForgeArchiveFile> all;
  forge_sample_city(&all, extras);
  const std::string name = FORGE_SOAK_CITY;
  // rfind with position 0 tests only for a prefix. The separator is part of the test so that
  // another name merely beginning with the same letters does not match; "." finds the world bundle
  // and "_" the property files.
  for (const ForgeArchiveFile& f : all)
    if (f.name.rfind(name + ".", 0) == 0 || f.name.rfind(name + "_", 0) == 0) files->push_back(f);
}

void forge_sample_city_bdg(std::vector<ForgeArchiveFile>* loose) {
  ForgeProps fp;
  int twin = forge_props_add_set(&fp, "TwinCheck");
  forge_props_string(&fp, twin, "Copy", "bdg");
  // This set has no counterpart among those forge_sample_city itself adds, so finding it shows
  // that the loose file was read.
  int only = forge_props_add_set(&fp, "BdgOnly");
  forge_props_string(&fp, only, "Copy", "bdg");
  // The city's name is fixed here, so this is the twin of a sample city's property file only when
  // that city is called "Chicago".
  loose->push_back({"Chicago_Props.bdg", forge_props_file(fp)});

  ForgeProps camera;
  int tilts = forge_props_add_set(&camera, "TwoTilts");
  forge_props_string(&camera, tilts, "Copy", "bdg");
  loose->push_back({"camera.bdg", forge_props_file(camera)});
}

// Returns 0, -1 when a file cannot be written, or archive_open's own code. If a loose file fails,
// `out` is already open and stays open, and closing it is left to the caller.
int forge_open_archive(const std::string& dir, const std::vector<ForgeArchiveFile>& files,
                       const std::vector<ForgeArchiveFile>& loose, Archive* out) {
  ForgeBytes vol = forge_archive(files);
  std::string path = dir + "/GORVATH.VOL";
  if (forge_write_file(path, vol.data(), vol.size()) != 0) return -1;
  int r = archive_open(out, path.c_str());
  if (r != 0) return r;
  // One variable serves all the calls below; declared inside the loop it would forget what the
  // previous call stored in it.
  uint32_t capacity = 0;
  for (const ForgeArchiveFile& f : loose) {
    if (forge_write_file(dir + "/" + f.name, f.data.data(), f.data.size()) != 0) return -1;
    archive_add_container_member(out, &capacity, dir.c_str(), f.name.c_str(), (uint32_t)f.data.size(), 0, '/');
  }
  return 0;
}

// Makes the smallest chain from the world to its list of blocks, for tests that define their own.
// The BlockData index is returned because block definitions are linked from that set; none are
// made here. `world` may be null when the caller has no use for the WorldData index.
int forge_city_block_data(ForgeProps* fp, const std::vector<std::string>& blocks, int* world) {
  int w = forge_props_add_set(fp, "WorldData");
  int data = forge_props_add_set(fp, "BlockData", 0);
  forge_props_ref(fp, w, "BlockData", data);
  int list = forge_props_add_set(fp, "BlockList", 0);
  forge_props_ref(fp, data, "BlockList", list);
  for (const std::string& b : blocks) forge_props_string(fp, list, "Block", b, FORGE_PROP_LIST_ELEMENT);
  if (world) *world = w;
  return data;
}

// A failure is kept in `result` instead of being thrown, so check that it is 0 before using the
// archive.
ForgeTempArchive::ForgeTempArchive(const std::vector<ForgeArchiveFile>& files,
                                   const std::vector<ForgeArchiveFile>& loose) {
  dir = forge_temp_dir("city");
  result = forge_open_archive(dir, files, loose, &archive);
}

ForgeTempArchive::~ForgeTempArchive() {
  // Closed before the directory is removed, because some platforms, Windows among them, normally
  // refuse to delete a file that is still open.
  archive_close(&archive);
  forge_remove_tree(dir);
}
