// The military units' data: unit templates of the "Objects1_Props" file (a top-level set per
// unit: "Script|ScriptName", "Shape|Shape", "HitPoints", "DestShape", "HitEffect" and
// "HitEffect%d", a "CollisionBox" list, "CollisionRadius", "Health", "Energy", "Points",
// "Flags", and any further numbers and texts), the "AttackObjectInstance|" rows of a block
// definition (an instance set with "Name", a "Location" list, "ZRotation" and "SpawnDelay"),
// its "AIDef" set with "AIInstance" spawner entries ("Name", "MinDelay", "RespawnDelay",
// "OffsetDelay", "MaxOccurances"), and the "Scoring" set of a building template ("Cell",
// "Floor", "MultiFloor" and "Building" sets and "Floating").
#pragma once
#include "tests/forge/forge_archive.h"
#include "tests/forge/forge_props.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

struct ForgeUnitTemplate {
  std::string name;                            // the set's name: the unit's "Objects1_Props" name
  std::string script;                          // "Script|ScriptName"; empty leaves it out
  std::string shape;                           // "Shape|Shape"
  std::optional<float> hit_points;             // "HitPoints"
  std::string dest_shape;                      // "DestShape"
  std::string hit_effect;                      // "HitEffect"
  std::vector<std::string> stage_effects;      // "HitEffect0", "HitEffect1"... (empty ones left out)
  std::vector<float> collision_box;            // "CollisionBox": a list of these numbers
  std::optional<float> collision_radius;       // "CollisionRadius"
  std::optional<float> health, energy, points; // "Health", "Energy", "Points"
  std::string flags;                           // "Flags"
  std::vector<std::pair<std::string, float>> numbers;
  std::vector<std::pair<std::string, std::string>> texts;
};

// A unit template as a top-level set; its index.
int forge_unit_template(ForgeProps* fp, const ForgeUnitTemplate& t);
// One template of every kind, named after it ("Tank", "Helicopter", "Truck", "Soldier",
// "WindowSoldier", "GunPost", "Bomber", "FinalBomber", "Crate") with its script name, and one
// of no known kind ("Statue"). Each has a shape, a collision box of 2 x 2 x 2 units around its
// origin's base and 10 "Points".
std::vector<ForgeUnitTemplate> forge_unit_kinds();

// An "AttackObjectInstance|" row of the block definition `def`: its instance set's index.
// location: up to three numbers; spawn_delay below 0 leaves "SpawnDelay" out.
int forge_attack_object_instance(ForgeProps* fp, int def, const std::string& set_name, const std::string& unit,
                                 const std::vector<float>& location, float z_rotation, float spawn_delay = -1.0f);

struct ForgeSpawner {
  std::string name;                            // "Name" (empty leaves it out)
  std::optional<float> min_delay, respawn_delay, offset_delay, max_occurances;
};
// The block definition's "AIDef" set (made on first use, named "<def name>AIDef"); its index.
int forge_ai_def(ForgeProps* fp, int def);
// An "AIInstance" entry of the AIDef set: the entry's set index.
int forge_ai_instance(ForgeProps* fp, int ai_def, const std::string& set_name, const ForgeSpawner& s);

struct ForgeScoring {
  float cell[4] = {0, 0, 0, 0};                // "Cell": "None", "Light", "Medium", "Heavy"
  std::optional<float> floor_base, floor_collapse;  // "Floor": "Base", "Collapse"
  bool multi_floor = true;                     // write a "MultiFloor" set
  std::optional<float> multi_base, multi_collapse;  // "MultiFloor": "Base", "Collapse"
  std::vector<std::pair<std::string, float>> multi_by_name;  // "MultiFloor": a step per monster name
  std::optional<float> building_base;          // "Building": "Base"
  float building_levels[4] = {0, 0, 0, 0};     // "Building": "None", "Light", "Medium", "Heavy"
  std::optional<float> floating;               // "Floating"
};
// The template's "Scoring" set; its index.
int forge_building_scoring(ForgeProps* fp, int building_template, const std::string& name, const ForgeScoring& s);

// The sample's "Objects1_Props.bdp": the templates of forge_unit_kinds, where "GunPost" has 3
// hit points and "Tank" is the unit of the sample block's spawner, the vehicles of
// forge_sample_traffic_templates, the boss templates of forge_sample_boss_templates and the
// sample's rail templates (forge_sample_rail_templates). The units carry the weapons of
// the sample's "Weapons.bdp" (forge_weapons.h): the tank ("tank" shape, 30 hit points) a
// "TankShell" cannon on a turning turret, the helicopter a "HeliRocket", the soldier and the
// window soldier ("soldier" shape) rifles with their animations, the bombers ("bomber" shape)
// "Bomb"s dropped along -Z; the truck brings two groups of "Soldier"s (3 and 2), the bomber carpet-bombs, the
// final bomber runs at speed 20. Then the sample's items and parade templates (forge_edibles.h,
// forge_parade.h).
// `edit`, when given, changes the file's sets before it is written.
void forge_sample_units_file(std::vector<ForgeArchiveFile>* files, const ForgePropsEdit& edit = {});
struct ForgeBundle;
// The units' models of the sample world bundle: the boxes "tank" (6 x 9 x 3.5) and "soldier"
// (1 x 1 x 2) standing on their origins, and the plane "bomber" (14 wide, 10 long, its nose
// along +y).
void forge_unit_art(ForgeBundle* fb);
extern const uint8_t FORGE_UNIT_TANK_RGB[3];
extern const uint8_t FORGE_UNIT_SOLDIER_RGB[3];
// The sample's scoring of the buildings: Cell "Light" 10, "Medium" 25, "Heavy" 50, Floor "Base" 100 and "Collapse"
// 300, MultiFloor "Base" 250 and "Collapse" 800, Building "Base" 20 and 5 per damaged cell,
// "Floating" 200.
ForgeScoring forge_sample_scoring();
// The sample block's units: a gun post standing at FORGE_SAMPLE_GUN_POST_AT, and one spawner of
// "Tank" (first after 5 s, at most 3).
void forge_sample_block_units(ForgeProps* fp, int def, const std::string& block);
extern const float FORGE_SAMPLE_GUN_POST_AT[3];
