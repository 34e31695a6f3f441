// Damaged unit and scoring data: wrong property types, short lists, long lists and references
// to nothing are read as missing values, never past the data. Each case builds one damaged
// set and runs everything that reads it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "military/combat_scoring.h"
#include "military/unit_hits.h"
#include "military/unit_queries.h"
#include "tests/forge/forge_buildings.h"
#include "tests/military/units_fixture.h"

namespace {

// Adds the damaged data to the forge; the unit to make is "Broken", the level "Level".
typedef std::function<void(ForgeProps*, int unit, int level)> Damage;

struct Case {
  const char* what;
  Damage damage;
};

void run(const Case& c) {
  SCOPED_TRACE(c.what);
  UnitsFixture f;
  ForgeUnitTemplate t;
  t.name = "Broken";
  t.script = "StationaryAttackObject.bsf";
  const int unit = forge_unit_template(&f.fp, t);
  const int level = forge_props_add_set(&f.fp, "Level");
  forge_attack_object_instance(&f.fp, level, "Row", "Broken", {1, 2, 3}, 0.0f);
  const int tmpl = forge_props_add_set(&f.fp, "Building");
  c.damage(&f.fp, unit, level);
  f.open();
  units_place_from_level(f.units, f.set("Level"));
  units_set_spawning(f.units, 1);
  f.add_monster(0, -3, 0);
  int i = f.make("Broken", 0, 0, 0);
  if (i < 0) i = unit_create(f.units, "Broken", f.set("Broken"), f.set("Level"));
  ASSERT_GE(i, 0);
  MilitaryUnit* u = f.unit(i);
  u->flags |= Pickupable;
  u->hits = 2;
  const Vec3 fist = vec3(0, 0, 1);
  unit_hit_by_monster(f.units, 0, &fist, 1.5f, 10.0f, 1);
  unit_hit_by_monster(f.units, 0, &fist, 1.5f, 10.0f, 2);
  const int j = f.make("Broken", 0, 0, 0);
  if (j >= 0) {
    f.unit(j)->flags |= Pickupable;
    unit_pick_up(f.units, j, 0, 0.1f);
    Mat4 hand;
    mat4_identity(&hand);
    unit_hold_pose(f.units, j, &hand, 1, 0.05f);
    unit_throw(f.units, j, 0, 0, nullptr);
  }
  for (int s = 0; s < 30; s++) f.step(0.5f);
  CollisionWorld* world = collworld_create();
  units_register_collision(f.units, world);
  collworld_destroy(world);
  units_award_from_props(f.units, 0, f.set("Broken"), 1);
  const uint8_t levels[4] = {1, 2, 3, 200};
  for (int kind = 0; kind < 3; kind++)
    units_score_building(f.units, 0, 0, f.set("Building"), kind, 2, "Bruntle", 2, 2, levels, 4, nullptr);
  units_drain_events(f.units, nullptr, UNIT_EVENT_CAPACITY);
  (void)tmpl;
}

TEST(DamagedUnitData, NeverCrashes) {
  const Case cases[] = {
      {"numbers as texts",
       [](ForgeProps* fp, int u, int) {
         forge_props_string(fp, u, "HitPoints", "many");
         forge_props_string(fp, u, "Points", "lots");
         forge_props_string(fp, u, "CollisionRadius", "wide");
         forge_props_string(fp, u, "MajorAxis", "x");
         forge_props_string(fp, u, "IsSinkable", "yes");
       }},
      {"texts as numbers and references",
       [](ForgeProps* fp, int u, int) {
         forge_props_int(fp, u, "HitEffect", 7);
         forge_props_int(fp, u, "HitEffect1", 7);
         forge_props_float(fp, u, "DestShape", 2.5f);
         forge_props_ref(fp, u, "Effect|ChallengeEffect", u);
       }},
      {"a collision box of five numbers",
       [](ForgeProps* fp, int u, int) { forge_number_list(fp, u, "CollisionBox", {1, 2, 3, 4, 5}); }},
      {"a collision box of texts and too many numbers",
       [](ForgeProps* fp, int u, int) {
         const int box = forge_props_add_set(fp, "BoxOfWords", 0);
         forge_props_ref(fp, u, "CollisionBox|CollisionBox", box);
         for (int k = 0; k < 12; k++) forge_props_string(fp, box, "n", "w", FORGE_PROP_LIST_ELEMENT);
       }},
      {"a collision box as a text",
       [](ForgeProps* fp, int u, int) { forge_props_string(fp, u, "CollisionBox", "box"); }},
      {"hold offsets of two and of four numbers",
       [](ForgeProps* fp, int u, int) {
         forge_number_list(fp, u, "HoldOffset", {1, 2});
         forge_number_list(fp, u, "MirroredHoldOffset", {1, 2, 3, 4});
         forge_props_float(fp, u, "MajorAxis", 7.0f);
       }},
      {"references to nothing",
       [](ForgeProps* fp, int u, int level) {
         forge_props_raw_ref(fp, u, "CollisionBox", 0x7FFFFFF0u);
         forge_props_raw_ref(fp, u, "HoldOffset", 3u);
         forge_props_raw_ref(fp, u, "WeaponSystem|WeaponSystem", 0xFFFFFFF8u);
         forge_props_raw_ref(fp, level, "AIDef", 0x40000000u);
         forge_props_raw_ref(fp, level, "AttackObjectInstance|", 0x10u);
       }},
      {"an AIDef of 100 entries, some broken",
       [](ForgeProps* fp, int, int level) {
         const int def = forge_ai_def(fp, level);
         for (int k = 0; k < 100; k++) {
           ForgeSpawner s;
           s.name = k % 3 == 0 ? "Broken" : (k % 3 == 1 ? "NoSuchUnit" : "");
           s.min_delay = 0.5f;
           s.max_occurances = k % 2 ? 1e30f : -1e30f;
           forge_ai_instance(fp, def, "Entry" + std::to_string(k), s);
           if (k % 10 == 0) forge_props_raw_ref(fp, def, "AIInstance", 0xFFFF0000u);
           if (k % 10 == 1) forge_props_int(fp, def, "AIInstance", 3);
         }
       }},
      {"spawner values of the wrong types",
       [](ForgeProps* fp, int, int level) {
         const int def = forge_ai_def(fp, level);
         const int s = forge_props_add_set(fp, "OddSpawner", 0);
         forge_props_ref(fp, def, "AIInstance", s);
         forge_props_int(fp, s, "Name", 5);
         const int t = forge_props_add_set(fp, "OddSpawner2", 0);
         forge_props_ref(fp, def, "AIInstance", t);
         forge_props_string(fp, t, "Name", "Broken");
         forge_props_string(fp, t, "MaxOccurances", "forever");
         forge_props_ref(fp, t, "MinDelay", t);
       }},
      {"a placement of the wrong types",
       [](ForgeProps* fp, int, int level) {
         const int row = forge_props_add_set(fp, "OddRow", 0);
         forge_props_ref(fp, level, "AttackObjectInstance|", row);
         forge_props_string(fp, row, "Name", "Broken");
         forge_props_string(fp, row, "Location", "here");
         forge_props_string(fp, row, "ZRotation", "left");
         forge_props_string(fp, row, "SpawnDelay", "soon");
         forge_props_int(fp, level, "AttackObjectInstance|", 9);
       }},
      {"scoring sets of the wrong types",
       [](ForgeProps* fp, int, int) {
         const int b = forge_props_add_set(fp, "Building2");
         forge_props_string(fp, b, "Scoring", "yes");
       }},
  };
  for (const Case& c : cases) run(c);
}

TEST(DamagedUnitData, ScoringSetsOfTheWrongTypes) {
  UnitsFixture f(false);
  const int words = forge_props_add_set(&f.fp, "Words");
  forge_props_string(&f.fp, words, "Scoring", "lots");
  const int parts = forge_props_add_set(&f.fp, "Parts");
  const int scoring = forge_props_add_set(&f.fp, "PartsScoring", 0);
  forge_props_ref(&f.fp, parts, "Scoring", scoring);
  forge_props_string(&f.fp, scoring, "Cell", "none");
  const int floor = forge_props_add_set(&f.fp, "PartsFloor", 0);
  forge_props_ref(&f.fp, scoring, "Floor", floor);
  forge_props_string(&f.fp, floor, "Base", "100");
  const int multi = forge_props_add_set(&f.fp, "PartsMulti", 0);
  forge_props_ref(&f.fp, scoring, "MultiFloor", multi);
  forge_props_string(&f.fp, multi, "Bruntle", "lots");
  forge_props_float(&f.fp, multi, "Base", 5.0f);
  forge_props_raw_ref(&f.fp, scoring, "Building", 0xFFFFFF00u);
  forge_props_string(&f.fp, scoring, "Floating", "high");
  f.open();
  const uint8_t levels[2] = {3, 3};
  for (int kind = 0; kind < 3; kind++)
    EXPECT_EQ(units_score_building(f.units, 0, 3, f.set("Words"), kind, 1, nullptr, 2, 2, levels, 2, nullptr), 0.0f);
  EXPECT_EQ(units_score_building(f.units, 0, 3, f.set("Parts"), 0, 1, nullptr, 2, 2, levels, 2, nullptr), 0.0f);
  EXPECT_EQ(units_score_building(f.units, 0, 3, f.set("Parts"), 1, 0, "Bruntle", 2, 2, levels, 2, nullptr), 0.0f);
  // The string step of the monster's name counts as missing: MultiFloor's "Base" is the step.
  EXPECT_EQ(units_score_building(f.units, 0, 3, f.set("Parts"), 1, 0, "Bruntle", 2, 2, levels, 2, nullptr), 5.0f);
  EXPECT_EQ(f.units->building_scores.slots[3].floor_step, 5.0f);
  EXPECT_EQ(units_score_building(f.units, 0, 3, f.set("Parts"), 2, 0, nullptr, 2, 2, levels, 2, nullptr), 0.0f);
}

}  // namespace
