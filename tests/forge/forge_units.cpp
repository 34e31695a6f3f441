/*
 * Builds the property data of the military units and adds their models to a world bundle. Sets
 * live in a ForgeProps and are addressed by index, so a parent set is made first and its children
 * are hung on it by reference. The sample file takes the plain templates of forge_unit_kinds,
 * adjusts each by its name, writes it, then hangs weapons and animations on the returned index.
 * Weapons are given by name and have to match the table written in forge_weapons.cpp.
 */
#include "tests/forge/forge_units.h"

#include "tests/forge/forge_bosses.h"
#include "tests/forge/forge_buildings.h"
#include "tests/forge/forge_city.h"
#include "tests/forge/forge_edibles.h"
#include "tests/forge/forge_parade.h"
#include "tests/forge/forge_rail.h"
#include "tests/forge/forge_sound.h"
#include "tests/forge/forge_traffic.h"
#include "tests/forge/forge_weapons.h"
#include "tests/forge/forge_world_bundle.h"

const float FORGE_SAMPLE_GUN_POST_AT[3] = {-35.0f, -12.0f, 0.0f};
const uint8_t FORGE_UNIT_TANK_RGB[3] = {20, 235, 235};
const uint8_t FORGE_UNIT_SOLDIER_RGB[3] = {90, 110, 40};
const uint8_t FORGE_UNIT_BOMBER_RGB[3] = {96, 104, 96};

namespace {

// An unset optional leaves the key out, while a set one is written even at 0, so "unset" and
// "zero" stay different in the file.
void put(ForgeProps* fp, int set, const char* key, const std::optional<float>& v) {
  if (v) forge_props_float(fp, set, key, *v);
}

// Strings have no unset state here, so an empty one counts as absent and can't be written as a
// value.
void put(ForgeProps* fp, int set, const std::string& key, const std::string& v) {
  if (!v.empty()) forge_props_string(fp, set, key, v);
}

// The set is added with a last argument of 0, unlike the top-level sets of forge_unit_template,
// because it is reached through the reference that `from` gets under `key`.
int child_set(ForgeProps* fp, int from, const std::string& key, const std::string& name) {
  int s = forge_props_add_set(fp, name, 0);
  forge_props_ref(fp, from, key, s);
  return s;
}

// Indexed by damage level, 0 to 3. The order has to match the cell and building_levels arrays of
// ForgeScoring: cell[2] is written as "Medium".
const char* const LEVEL_NAMES[4] = {"None", "Light", "Medium", "Heavy"};

}  // namespace

int forge_unit_template(ForgeProps* fp, const ForgeUnitTemplate& t) {
  int s = forge_props_add_set(fp, t.name);
  put(fp, s, "Script|ScriptName", t.script);
  put(fp, s, "Shape|Shape", t.shape);
  put(fp, s, "HitPoints", t.hit_points);
  put(fp, s, "DestShape", t.dest_shape);
  put(fp, s, "HitEffect", t.hit_effect);
  // The number in the key is the position in the list, even past empty entries: {"a", "", "b"}
  // gives "HitEffect0" and "HitEffect2".
  for (size_t i = 0; i < t.stage_effects.size(); i++) put(fp, s, "HitEffect" + std::to_string(i), t.stage_effects[i]);
  if (!t.collision_box.empty()) forge_number_list(fp, s, "CollisionBox", t.collision_box);
  put(fp, s, "CollisionRadius", t.collision_radius);
  put(fp, s, "Health", t.health);
  put(fp, s, "Energy", t.energy);
  put(fp, s, "Points", t.points);
  put(fp, s, "Flags", t.flags);
  // Nothing checks for a key already written above, so a value such as "HitPoints" belongs either
  // in its own field or in this list, not in both.
  for (const auto& n : t.numbers) forge_props_float(fp, s, n.first, n.second);
  for (const auto& x : t.texts) forge_props_string(fp, s, x.first, x.second);
  return s;
}

std::vector<ForgeUnitTemplate> forge_unit_kinds() {
  const std::pair<const char*, const char*> kinds[] = {
      {"Tank", "Vehicle_Attack.bsf"},   {"Helicopter", "Vehicle_Helicopter.bsf"},
      {"Truck", "CombatTruck.bsf"},     {"Soldier", "Swat.bsf"},
      {"WindowSoldier", "Military_Window.bsf"}, {"GunPost", "StationaryAttackObject.bsf"},
      {"Bomber", "Bomber.bsf"},         {"FinalBomber", "FinalBomber.bsf"},
      {"Crate", "Droppable.bsf"},       {"Statue", "Statue.bsf"},
  };
  std::vector<ForgeUnitTemplate> out;
  for (const auto& k : kinds) {
    ForgeUnitTemplate t;
    t.name = k.first;
    t.script = k.second;
    // Shared starting values: forge_sample_units_file replaces some of them by kind, and a kind it
    // doesn't touch, such as "Crate", keeps them. "crate" is also a model of the sample world
    // bundle.
    t.shape = "crate";
    t.collision_box = {-1.0f, -1.0f, 0.0f, 1.0f, 1.0f, 2.0f};
    t.points = 10.0f;
    out.push_back(t);
  }
  return out;
}

int forge_attack_object_instance(ForgeProps* fp, int def, const std::string& set_name, const std::string& unit,
                                 const std::vector<float>& location, float z_rotation, float spawn_delay) {
  int s = child_set(fp, def, "AttackObjectInstance|", set_name);
  forge_props_string(fp, s, "Name", unit);
  if (!location.empty()) forge_number_list(fp, s, "Location", location);
  // A zero rotation is left out, but a delay of 0 is written: it takes a negative one, like the
  // default -1, to drop "SpawnDelay".
  if (z_rotation != 0.0f) forge_props_float(fp, s, "ZRotation", z_rotation);
  if (spawn_delay >= 0.0f) forge_props_float(fp, s, "SpawnDelay", spawn_delay);
  return s;
}

// Looks for an existing reference first, so that all spawners of a block land in one "AIDef" set.
// A block named "B" gets "BAIDef" on the first call and the same index afterwards.
int forge_ai_def(ForgeProps* fp, int def) {
  for (const ForgeProp& p : fp->sets[def].props)
    if (p.name == "AIDef" && p.type == FORGE_PROP_REFERENCE) return p.target;
  return child_set(fp, def, "AIDef", fp->sets[def].name + "AIDef");
}

int forge_ai_instance(ForgeProps* fp, int ai_def, const std::string& set_name, const ForgeSpawner& sp) {
  int s = child_set(fp, ai_def, "AIInstance", set_name);
  put(fp, s, "Name", sp.name);
  put(fp, s, "MinDelay", sp.min_delay);
  put(fp, s, "RespawnDelay", sp.respawn_delay);
  put(fp, s, "OffsetDelay", sp.offset_delay);
  put(fp, s, "MaxOccurances", sp.max_occurances);
  return s;
}

// The "Cell", "Floor" and "Building" sets are made even if they end up empty, while "MultiFloor"
// depends on sc.multi_floor. In the level arrays a 0 means "not written".
int forge_building_scoring(ForgeProps* fp, int building_template, const std::string& name, const ForgeScoring& sc) {
  int s = child_set(fp, building_template, "Scoring", name);
  int cell = child_set(fp, s, "Cell", name + "Cell");
  for (int i = 0; i < 4; i++)
    if (sc.cell[i] != 0.0f) forge_props_float(fp, cell, LEVEL_NAMES[i], sc.cell[i]);
  int floor = child_set(fp, s, "Floor", name + "Floor");
  put(fp, floor, "Base", sc.floor_base);
  put(fp, floor, "Collapse", sc.floor_collapse);
  if (sc.multi_floor) {
    int multi = child_set(fp, s, "MultiFloor", name + "MultiFloor");
    put(fp, multi, "Base", sc.multi_base);
    put(fp, multi, "Collapse", sc.multi_collapse);
    for (const auto& m : sc.multi_by_name) forge_props_float(fp, multi, m.first, m.second);
  }
  int whole = child_set(fp, s, "Building", name + "Building");
  put(fp, whole, "Base", sc.building_base);
  for (int i = 0; i < 4; i++)
    if (sc.building_levels[i] != 0.0f) forge_props_float(fp, whole, LEVEL_NAMES[i], sc.building_levels[i]);
  put(fp, s, "Floating", sc.floating);
  return s;
}

void forge_sample_units_file(std::vector<ForgeArchiveFile>* files, const ForgePropsEdit& edit) {
  ForgeProps fp;
  for (ForgeUnitTemplate t : forge_unit_kinds()) {
    if (t.name == "GunPost") {
      t.hit_points = 3.0f;
      t.hit_effect = "smoke_puff";
      t.dest_shape = "crate";
    }
    if (t.name == "Tank") {
      t.shape = "tank";
      t.hit_points = 30.0f;
      t.stage_effects = {"dust_burst", "smoke_puff", "smoke_puff"};
      t.collision_box = {-3.0f, -4.5f, 0.0f, 3.0f, 4.5f, 3.5f};
      t.numbers = {{"Velocity", 8.0f}, {"ApproachRange", 20.0f}, {"FleeRange", 10.0f}};
    }
    if (t.name == "Soldier" || t.name == "WindowSoldier") {
      t.shape = "soldier";
      t.collision_box = {-0.5f, -0.5f, 0.0f, 0.5f, 0.5f, 2.0f};
      // Assigning replaces the whole list, so the window soldier's sound has to be appended after
      // this line or it would be lost.
      t.texts = {{"Shape|ShapeName", "soldier"}};  // the shape their animations keep
    }
    // A window soldier's radio hums from the moment it readies its gun until it goes: a looping
    // sound in every block.
    if (t.name == "WindowSoldier") t.texts.push_back({"Sound|LoadGunSound", FORGE_SAMPLE_HUM});
    if (t.name == "Truck")
      t.numbers = {{"IsTruck", 1.0f}, {"DriveAway", 1.0f}, {"numTroop1Spawned", 3.0f}, {"numTroop2Spawned", 2.0f}};
    if (t.name == "Truck") t.texts = {{"TroopType1", "Soldier"}, {"TroopType2", "Soldier"}};
    if (t.name == "Soldier") t.numbers = {{"ShootingRange", 25.0f}, {"FollowMonster", 1.0f}};
    // hit_points stays unset for this kind, so its "HitPoints" of 2 goes in through `numbers` and
    // is written once.
    if (t.name == "Helicopter") t.numbers = {{"TargetRange", 35.0f}, {"HitPoints", 2.0f}};
    if (t.name == "Bomber" || t.name == "FinalBomber") t.shape = "bomber";
    if (t.name == "Bomber") t.numbers = {{"Height", 42.0f}, {"HitPoints", 2.0f}};
    if (t.name == "Bomber") t.texts = {{"Type", "carpet"}};
    if (t.name == "FinalBomber") t.numbers = {{"Speed", 20.0f}};
    if (t.name == "FinalBomber") t.texts = {{"ExplodeEffect", "dust_burst.edf"}};
    // The template is written here, so changes to `t` have to come before this line. The index is
    // what the weapons and animations below are hung on.
    const int set = forge_unit_template(&fp, t);
    // A weapon with just a name makes forge_weapon_props write a lone "WeaponName"; its type and
    // numbers stand in the "Weapons" table under that name. "Truck", "GunPost", "Crate" and
    // "Statue" match no branch below and get no weapon.
    ForgeWeapon by_name;
    if (t.name == "Tank") {
      ForgeWeaponCluster turret;
      turret.key = "Turret";
      turret.turret = {{"RotationRate", 2.0f},
                       {"ElevationRate", 1.0f},
                       {"RequiresRotationClearToFire", 0.0f},
                       {"RequiresElevationClearToFire", 0.0f}};
      by_name.name = "TankShell";
      turret.weapons = {{"Cannon", by_name}};
      // Makes three nested sets: "Tank_System", "Tank_Turret" and "Tank_Turret_Cannon".
      forge_weapon_system(&fp, set, {turret});
    } else if (t.name == "Helicopter") {
      by_name.name = "HeliRocket";
      forge_weapon_entry(&fp, set, "Rocket", by_name);
    } else if (t.name == "Soldier") {
      by_name.name = FORGE_SAMPLE_RIFLE;
      forge_weapon_entry(&fp, set, "Rifle", by_name);
      for (const char* anim : {"ExitTruck", "StandingGroundFiringAngleU", "CrouchingGroundFiringAngleU", "PickedUp"})
        forge_unit_anim(&fp, set, anim, 1.0f);
      forge_unit_anim(&fp, set, "Running", 0.8f, 1);
      forge_unit_anim(&fp, set, "Idle", 1.0f, 1);
    } else if (t.name == "WindowSoldier") {
      by_name.name = "WindowRifle";
      by_name.numbers = {{"FromWindow", 1.0f}};
      forge_weapon_entry(&fp, set, "Rifle", by_name);
      for (const char* anim : {"WindowEmerge", "WindowLook", "WindowReEnter", "PickedUp"}) forge_unit_anim(&fp, set, anim, 0.5f);
      // One firing animation per suffix: "RM" becomes the key "ActorAnimShape|WindowFiringRM" on a
      // set named "WindowSoldier_WindowFiringRM".
      for (const char* octant : {"RM", "RU", "MU", "LU", "LM", "LD", "MD", "RD"})
        forge_unit_anim(&fp, set, std::string("WindowFiring") + octant, 1.0f);
    } else if (t.name == "Bomber" || t.name == "FinalBomber") {
      by_name.name = "Bomb";
      forge_weapon_entry(&fp, set, "Bomb", by_name);
    }
  }
  forge_sample_traffic_templates(&fp);  // the book holds the city's vehicles too
  forge_sample_items(&fp);
  forge_sample_parade_templates(&fp);
  forge_sample_boss_templates(&fp);
  forge_sample_rail_templates(&fp);
  // Runs after everything is added and before the file is built, so an edit can reach the
  // vehicles, items and other templates as well as the units.
  if (edit) edit("Objects1_Props.bdp", &fp);
  files->push_back({"Objects1_Props.bdp", forge_props_file(fp)});
}

void forge_unit_art(ForgeBundle* fb) {
  // The same corners as the "Tank" collision box in forge_sample_units_file, so change both
  // together. The soldier's box below is paired in the same way.
  const float tank_lo[3] = {-3.0f, -4.5f, 0.0f}, tank_hi[3] = {3.0f, 4.5f, 3.5f};
  forge_world_add_box(fb, "tank", tank_lo, tank_hi, FORGE_UNIT_TANK_RGB);
  const float soldier_lo[3] = {-0.5f, -0.5f, 0.0f}, soldier_hi[3] = {0.5f, 0.5f, 2.0f};
  forge_world_add_box(fb, "soldier", soldier_lo, soldier_hi, FORGE_UNIT_SOLDIER_RGB);
  // The bombers' plane, its nose along +y: fuselage, wings, tailplane and fin.
  forge_world_add_boxes(fb, "bomber",
                        {{-0.8f, -5.0f, 0.0f, 0.8f, 5.0f, 1.6f},
                         {-7.0f, -1.0f, 0.6f, 7.0f, 1.5f, 1.0f},
                         {-2.5f, -5.0f, 1.2f, 2.5f, -4.0f, 1.5f},
                         {-0.15f, -5.0f, 1.6f, 0.15f, -3.8f, 3.2f}},
                        FORGE_UNIT_BOMBER_RGB);
}

ForgeScoring forge_sample_scoring() {
  ForgeScoring s;
  s.cell[1] = 10.0f;
  s.cell[2] = 25.0f;
  s.cell[3] = 50.0f;
  // forge_building_scoring drops zeros, so "None" doesn't appear in the "Cell" set; the loop below
  // starts at 1 to the same effect for "Building".
  s.cell[0] = 0.0f;
  s.floor_base = 100.0f;
  s.floor_collapse = 300.0f;
  s.multi_base = 250.0f;
  s.multi_collapse = 800.0f;
  s.building_base = 20.0f;
  for (int i = 1; i < 4; i++) s.building_levels[i] = 5.0f;
  s.floating = 200.0f;
  return s;
}

void forge_sample_block_units(ForgeProps* fp, int def, const std::string& block) {
  forge_attack_object_instance(fp, def, block + "GunPost", "GunPost",
                               {FORGE_SAMPLE_GUN_POST_AT[0], FORGE_SAMPLE_GUN_POST_AT[1], FORGE_SAMPLE_GUN_POST_AT[2]},
                               0.0f);
  ForgeSpawner tanks;
  tanks.name = "Tank";
  tanks.min_delay = 5.0f;
  tanks.offset_delay = 1.0f;
  tanks.max_occurances = 3.0f;
  // The inner call has to come first, since it finds or makes the set that the spawner is hung on.
  // respawn_delay is unset, so no "RespawnDelay" is written.
  forge_ai_instance(fp, forge_ai_def(fp, def), block + "TankSpawner", tanks);
}
