// Damaged unit and scoring data: wrong property types, short lists, long lists and references
// to nothing are read as missing values, never past the data. Each case builds one damaged
// set and runs everything that reads it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "military/combat_scoring.h"
#include "military/monster_weapons.h"
#include "military/unit_ai.h"
#include "military/weapon_slots.h"
#include "military/unit_hits.h"
#include "military/unit_queries.h"
#include "tests/forge/forge_buildings.h"
#include "tests/forge/forge_weapons.h"
#include "tests/military/units_fixture.h"

namespace {

// Adds the damaged data to the forge; the unit to make is "Broken", the level "Level".
typedef std::function<void(ForgeProps*, int unit, int level)> Damage;

// The damage is a function because it has to be applied between creating the good sets and opening
// the data.
struct Case {
  const char* what;
  Damage damage;
};

// The calls cover placing, spawning, hits, carrying, throwing, collision, awards and scoring.
// There are almost no expected values: a case passes by reaching the end.
void run(const Case& c) {
  // The failing assert would lie in this shared function, so the trace adds the name of the case
  // to its message.
  SCOPED_TRACE(c.what);
  UnitsFixture f;
  ForgeUnitTemplate t;
  t.name = "Broken";
  t.script = "StationaryAttackObject.bsf";
  const int unit = forge_unit_template(&f.fp, t);
  const int level = forge_props_add_set(&f.fp, "Level");
  // A valid placement row comes first, so a case that damages the level adds its bad row next to a
  // good one.
  forge_attack_object_instance(&f.fp, level, "Row", "Broken", {1, 2, 3}, 0.0f);
  const int tmpl = forge_props_add_set(&f.fp, "Building");
  // The damage goes on top of a complete template and level. The readers therefore get past the
  // good values and reach the bad ones.
  c.damage(&f.fp, unit, level);
  f.open();
  units_place_from_level(f.units, f.set("Level"));
  // Without spawning switched on, the damaged AIDef entries would have no effect in the steps
  // below.
  units_set_spawning(f.units, 1);
  f.add_monster(0, -3, 0);
  int i = f.make("Broken", 0, 0, 0);
  // If the fixture makes no unit, it is created directly from the sets. The assert then ends this
  // case before an invalid index reaches f.unit(), and the remaining cases still run.
  if (i < 0) i = unit_create(f.units, "Broken", f.set("Broken"), f.set("Level"));
  ASSERT_GE(i, 0);
  MilitaryUnit* u = f.unit(i);
  // The flag is set by hand so the unit counts as one that can be carried, whatever its damaged
  // properties say.
  u->flags |= Pickupable;
  u->hits = 2;
  const Vec3 fist = vec3(0, 0, 1);
  // Two hits that differ in their last argument, on a unit whose hit count was just set to 2.
  unit_hit_by_monster(f.units, 0, &fist, 1.5f, 10.0f, 1);
  unit_hit_by_monster(f.units, 0, &fist, 1.5f, 10.0f, 2);
  // The first unit has already been hit, so carrying and throwing use a second one. It may not be
  // made, in which case this part is left out.
  const int j = f.make("Broken", 0, 0, 0);
  if (j >= 0) {
    f.unit(j)->flags |= Pickupable;
    unit_pick_up(f.units, j, 0, 0.1f);
    Mat4 hand;
    mat4_identity(&hand);
    unit_hold_pose(f.units, j, &hand, 1, 0.05f);
    unit_throw(f.units, j, 0, 0, nullptr);
  }
  // 30 steps of half a second are 15 seconds, long enough for spawners with a delay of 0.5 to come
  // due many times.
  for (int s = 0; s < 30; s++) f.step(0.5f);
  // Registering is what brings the collision data of the units into use, so the cases with a
  // damaged "CollisionBox" need it.
  CollisionWorld* world = collworld_create();
  units_register_collision(f.units, world);
  collworld_destroy(world);
  units_award_from_props(f.units, 0, f.set("Broken"), 1);
  // 200 is far outside the levels 1 to 3 and must not be used as an index into the level values.
  const uint8_t levels[4] = {1, 2, 3, 200};
  for (int kind = 0; kind < 3; kind++)
    units_score_building(f.units, 0, 0, f.set("Building"), kind, 2, "Bruntle", 2, 2, levels, 4, nullptr);
  // The null buffer is deliberate: with events possibly queued and the full capacity asked for,
  // the call has nowhere to write them.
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
         // The reference is valid but leads to the unit's own set, so a reader that expects a text
         // finds a set instead.
         forge_props_ref(fp, u, "Effect|ChallengeEffect", u);
       }},
      {"a collision box of five numbers",
       [](ForgeProps* fp, int u, int) { forge_number_list(fp, u, "CollisionBox", {1, 2, 3, 4, 5}); }},
      {"a collision box of texts and too many numbers",
       [](ForgeProps* fp, int u, int) {
         // The twelve entries are list elements under one reference, so the list has the right
         // form while its length and the type of its elements are wrong.
         const int box = forge_props_add_set(fp, "BoxOfWords", 0);
         forge_props_ref(fp, u, "CollisionBox|CollisionBox", box);
         for (int k = 0; k < 12; k++) forge_props_string(fp, box, "n", "w", FORGE_PROP_LIST_ELEMENT);
       }},
      {"a collision box as a text",
       [](ForgeProps* fp, int u, int) { forge_props_string(fp, u, "CollisionBox", "box"); }},
      {"hold offsets of two and of four numbers",
       [](ForgeProps* fp, int u, int) {
         // One list is too short and the other too long. Reading a third number from the first
         // would go past its end.
         forge_number_list(fp, u, "HoldOffset", {1, 2});
         forge_number_list(fp, u, "MirroredHoldOffset", {1, 2, 3, 4});
         forge_props_float(fp, u, "MajorAxis", 7.0f);
       }},
      {"references to nothing",
       [](ForgeProps* fp, int u, int level) {
         // The values differ in how they could slip through a range check. 0x7FFFFFF0 plus 16 no
         // longer fits a signed int, 0xFFFFFFF8 plus 8 wraps to 0 in 32 bits, and 3 is not aligned
         // to four bytes. 0x10 is small enough to pass a simple upper limit.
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
           // The names rotate: entry 0 names the damaged unit, entry 1 a unit that does not exist
           // and entry 2 has an empty name.
           s.name = k % 3 == 0 ? "Broken" : (k % 3 == 1 ? "NoSuchUnit" : "");
           s.min_delay = 0.5f;
           // Neither value fits an int, and converting such a float is undefined in C++, so a
           // reader has to limit it before the conversion.
           s.max_occurances = k % 2 ? 1e30f : -1e30f;
           forge_ai_instance(fp, def, "Entry" + std::to_string(k), s);
           // Twenty more entries are mixed in under the same key, ten dead references and ten
           // plain numbers. A reader has to skip them and go on with the good entries that follow.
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
         // The second spawner has a valid name, so it is not dropped for its name like the first
         // could be, and its bad limit and delay are read too. The delay refers back to the
         // spawner itself.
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
         // The name is valid so that the placement gets as far as its location, rotation and
         // delay, which are texts instead of numbers.
         forge_props_string(fp, row, "Name", "Broken");
         forge_props_string(fp, row, "Location", "here");
         forge_props_string(fp, row, "ZRotation", "left");
         forge_props_string(fp, row, "SpawnDelay", "soon");
         // A number stands under the key where a reference to a row belongs.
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

// Unlike the cases above, this test checks the points: a value of the wrong type counts as 0 or
// gives way to a fallback.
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
  // A text that looks like a number is still a text. It is not parsed, so the first storey pays 0
  // and not 100.
  forge_props_string(&f.fp, floor, "Base", "100");
  const int multi = forge_props_add_set(&f.fp, "PartsMulti", 0);
  forge_props_ref(&f.fp, scoring, "MultiFloor", multi);
  forge_props_string(&f.fp, multi, "Bruntle", "lots");
  // This is the one usable number in the set, and it has to be found although the entry for the
  // monster's name is damaged.
  forge_props_float(&f.fp, multi, "Base", 5.0f);
  forge_props_raw_ref(&f.fp, scoring, "Building", 0xFFFFFF00u);
  forge_props_string(&f.fp, scoring, "Floating", "high");
  f.open();
  const uint8_t levels[2] = {3, 3};
  for (int kind = 0; kind < 3; kind++)
    EXPECT_EQ(units_score_building(f.units, 0, 3, f.set("Words"), kind, 1, nullptr, 2, 2, levels, 2, nullptr), 0.0f);
  EXPECT_EQ(units_score_building(f.units, 0, 3, f.set("Parts"), 0, 1, nullptr, 2, 2, levels, 2, nullptr), 0.0f);
  // The first storey pays nothing but still starts the run, which is why the same call on the next
  // line pays the MultiFloor step.
  EXPECT_EQ(units_score_building(f.units, 0, 3, f.set("Parts"), 1, 0, "Bruntle", 2, 2, levels, 2, nullptr), 0.0f);
  // The string step of the monster's name counts as missing: MultiFloor's "Base" is the step.
  EXPECT_EQ(units_score_building(f.units, 0, 3, f.set("Parts"), 1, 0, "Bruntle", 2, 2, levels, 2, nullptr), 5.0f);
  // The fallback is also what the slot remembers, so later storeys of this run build on 5.
  EXPECT_EQ(f.units->building_scores.slots[3].floor_step, 5.0f);
  // The "Building" reference leads nowhere, so neither the base nor the two cells of level 3 add
  // points, and the run brings no bonus.
  EXPECT_EQ(units_score_building(f.units, 0, 3, f.set("Parts"), 2, 0, nullptr, 2, 2, levels, 2, nullptr), 0.0f);
}

// Damaged weapon and unit data: each case damages the weapons, weapon systems and tuning of a
// template, and every kind is made from it, armed, stepped with monsters and buildings about,
// carried, thrown and removed; its weapon set also arms a weapon slot and a monster's list.
typedef std::function<void(ForgeProps*, int unit)> WeaponDamage;

// The same damage runs under ten scripts, because the script decides which code reads the
// template. The trace names both the case and the script.
void run_kinds(const char* what, const WeaponDamage& damage) {
  SCOPED_TRACE(what);
  const char* scripts[] = {"Vehicle_Attack.bsf", "Vehicle_Helicopter.bsf", "CombatTruck.bsf",
                           "Swat.bsf",           "Military_Window.bsf",    "StationaryAttackObject.bsf",
                           "Bomber.bsf",         "FinalBomber.bsf",        "Droppable.bsf",
                           "Other.bsf"};
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    // The fixture is rebuilt for each script, since the damage is written into its property data
    // and would otherwise pile up.
    UnitsFixture f;
    ForgeUnitTemplate t;
    t.name = "Broken";
    t.script = script;
    // These switches are on so that the code behind them runs as well.
    t.numbers = {{"FriendChance", 1.0f}, {"IsHoming", 1.0f}, {"FollowMonster", 1.0f}};
    // The first troop type is the damaged template itself, so a unit that drops troops makes more
    // units from the same bad data.
    t.texts = {{"TroopType1", "Broken"}, {"TroopType2", "Soldier"}};
    const int unit = forge_unit_template(&f.fp, t);
    // This entry is sound. Cases that name "Table" get a working weapon from it and then apply
    // their own bad values on top.
    forge_weapon_table_entry(&f.fp, forge_projectile_weapon("Table", 30.0f, 2.0f));
    damage(&f.fp, unit);
    f.open();
    // Two monsters, because the units below aim at index 0 and index 1.
    f.add_monster(0, -3, 0);
    f.add_monster(5, -6, 12);
    ModuleBuildingView b{};
    b.box_min = vec3(-10, 0, 0);
    b.box_max = vec3(10, 10, 30);
    b.front_columns = 4;
    b.storeys = 8;
    for (int k = 0; k < 3; k++) {
      // The units stand at x 0, 3 and 6, one unit outside the box on its y = 0 side, so the
      // building is close to their weapons.
      const int i = f.make("Broken", (float)k * 3.0f, -1.0f, 9.0f);
      if (i < 0) continue;
      MilitaryUnit* u = f.unit(i);
      unit_arm_weapons(u, 1);
      u->target_monster = k % 2;
      // The middle unit is forced into behaviour 4, while the others keep the one their script
      // gave them.
      u->behaviour = k == 1 ? 4 : u->behaviour;
      unit_think(f.units, u);
    }
    // 150 steps of 0.1 are 15 seconds, in which weapons can fire and refire and short lifespans
    // can end.
    for (int s = 0; s < 150; s++) f.step(0.1f, &b, 1);
    // The loop covers the units spawned during the steps too, and tries to carry kinds that may
    // not allow it. The throw is attempted whether or not the pick-up worked.
    for (int i = 0; i < units_count(f.units); i++) {
      unit_pick_up(f.units, i, 0, 0.1f);
      unit_throw(f.units, i, 0, i % 2, nullptr);
    }
    for (int s = 0; s < 30; s++) f.step(0.1f, &b, 1);
    Mat4 hand;
    mat4_identity(&hand);
    for (int owner = 0; owner < 3; owner++) {
      // The slot is first given the whole template as if it were a weapon, then whatever
      // "Weapon|Gun" holds. In some cases that is a dead reference or no set at all, and the
      // result is passed on unchecked.
      weapon_slot_set(f.units, owner, f.set("Broken"), &hand, owner);
      weapon_slot_set(f.units, owner, props_find_set(f.set("Broken"), "Weapon|Gun"), &hand, owner);
      weapon_slot_update(f.units, owner, &hand, owner + 1, 0.5f, 1.0f);
    }
    for (int s = 0; s < 30; s++) f.step(0.1f, &b, 1);
    // A monster's weapon list is a separate reader of the same damaged set, so it is loaded and
    // stepped without the units.
    MonsterWeaponList list;
    monster_weapons_load(&list, f.set("Broken"), UnitsFixture::find, &f);
    for (int s = 0; s < 20; s++)
      for (int w = 0; w < list.count; w++) {
        monster_weapons_trigger(&list, list.weapons[w].list_name);
        // The last argument is false on steps 0, 3, 6 and so on, so both of its values occur while
        // a weapon is running.
        monster_weapon_step(&list.weapons[w], 0.1f, s % 3 != 0);
      }
    units_drain_events(f.units, nullptr, UNIT_EVENT_CAPACITY);
  }
}

TEST(DamagedUnitData, WeaponsAndUnitTuningNeverCrash) {
  const struct {
    const char* what;
    WeaponDamage damage;
  } cases[] = {
      {"odd direction texts",
       [](ForgeProps* fp, int u) {
         // The texts include an empty one, lone and repeated dashes and lower case. The byte 0xFF
         // is negative where char is signed, so it must not serve as a table index.
         const char* texts[] = {"", "-", "--X", "X ", "-\xff", "zz", "-Z-", "Y"};
         for (const char* d : texts) {
           ForgeWeapon w = forge_projectile_weapon("Odd", 20.0f, 1.0f);
           w.texts = {{"Direction", d}, {"DamageType", d}};
           // The empty text leaves the key as plain "Gun", and the beam below is added under the
           // same key, so the set has that entry twice.
           forge_weapon_entry(fp, u, std::string("Gun") + d, w);
         }
         ForgeWeapon beam = forge_beam_weapon("Beam", 1.0f, 1.0f, 1.0f);
         // 300 characters are meant to exceed a small fixed buffer.
         beam.texts = {{"Direction", std::string(300, '-')}};
         forge_weapon_entry(fp, u, "Gun", beam);
       }},
      {"clusters referencing themselves or nothing",
       [](ForgeProps* fp, int u) {
         const int system = forge_props_add_set(fp, "LoopSystem", 0);
         forge_props_ref(fp, u, "WeaponSystem|WeaponSystem", system);
         // The system is its own cluster, and the cluster below lists itself and the system as
         // weapons. A search that follows references without a depth limit would never return.
         forge_props_ref(fp, system, "WeaponCluster|Self", system);
         const int cluster = forge_props_add_set(fp, "LoopCluster", 0);
         forge_props_ref(fp, system, "WeaponCluster|Loop", cluster);
         forge_props_ref(fp, cluster, "Weapon|Self", cluster);
         forge_props_ref(fp, cluster, "Weapon|System", system);
         forge_props_raw_ref(fp, cluster, "Weapon|Nothing", 0x7FFFFFF0u);
         forge_props_string(fp, system, "WeaponCluster|Text", "cluster");
         forge_props_raw_ref(fp, system, "WeaponCluster|Nowhere", 0xFFFFFF00u);
         forge_props_string(fp, cluster, "RotationControlNode", "");
         // Over a step of 0.1 this turns by 1e29. Taking a full turn off such a float does not
         // change it, so an angle wrapped by repeated subtraction would loop forever.
         forge_props_float(fp, cluster, "RotationRate", 1e30f);
         // Twelve good weapons follow the bad entries, so the search also has to cope with more
         // weapons than it may have room for.
         for (int k = 0; k < 12; k++) {
           ForgeWeapon w = forge_projectile_weapon("Many", 20.0f, 1.0f);
           forge_weapon_entry(fp, cluster, "Many" + std::to_string(k), w);
         }
         forge_props_raw_ref(fp, u, "Weapon|Gun", 0x100u);
       }},
      {"huge and negative troop counts",
       [](ForgeProps* fp, int u) {
         // 1e9 fits an int, so the conversion alone does not help: the count itself has to be
         // limited. The second count is negative.
         forge_props_float(fp, u, "numTroop1Spawned", 1e9f);
         forge_props_float(fp, u, "numTroop2Spawned", -5.0f);
         forge_props_float(fp, u, "GroupIndex", 1e20f);
         forge_props_float(fp, u, "HitPoints", -1e30f);
         // Comparisons with NaN are false, so a test such as age > lifespan would never end the
         // unit.
         forge_props_float(fp, u, "Lifespan", NAN);
         forge_props_float(fp, u, "Height", 1e30f);
         forge_props_float(fp, u, "Speed", -1e30f);
         // A working weapon is added so that the unit can be armed and fire in spite of its
         // tuning.
         forge_weapon_entry(fp, u, "Gun", forge_projectile_weapon("Table", 30.0f, 2.0f));
       }},
      {"weapon values of the wrong types",
       [](ForgeProps* fp, int u) {
         const int w = forge_props_add_set(fp, "WrongWeapon", 0);
         forge_props_ref(fp, u, "Weapon|Gun", w);
         forge_props_int(fp, w, "WeaponName", 12);
         // The weapon refers to itself where a text belongs, which must be neither read as a text
         // nor followed in a loop.
         forge_props_ref(fp, w, "WeaponType", w);
         forge_props_string(fp, w, "Ammo", "full");
         forge_props_string(fp, w, "LimitAngle", "wide");
         forge_props_ref(fp, w, "FireEffect", w);
         forge_props_int(fp, w, "Direction", 3);
         const int v = forge_props_add_set(fp, "ExtremeWeapon", 0);
         forge_props_ref(fp, u, "Weapon|Extreme", v);
         // The name leads to the sound table entry, so this weapon is accepted and its extreme
         // numbers reach the firing code.
         forge_props_string(fp, v, "WeaponName", "Table");
         forge_props_float(fp, v, "StartAmmo", 1e30f);
         forge_props_float(fp, v, "RefireDelay", NAN);
         forge_props_float(fp, v, "Velocity", -1.0f);
         forge_props_float(fp, v, "MaxFiringRange", INFINITY);
         forge_props_float(fp, v, "FiringOffset", -3.0f);
         forge_props_float(fp, v, "Duration", 1e30f);
         forge_props_float(fp, v, "Mobility", 1e30f);
         forge_props_float(fp, v, "Gravity", -1e30f);
         forge_props_float(fp, v, "AnimPosMax", NAN);
         // A text and a number stand among the "Weapon|" keys, where a search by prefix expects
         // references to sets.
         forge_props_string(fp, u, "Weapon|Text", "gun");
         forge_props_float(fp, u, "Weapon|Number", 4.0f);
         forge_props_int(fp, u, "TroopType1", 3);
         forge_props_ref(fp, u, "Type", u);
         forge_props_ref(fp, u, "ShadowEffect1", u);
       }},
      {"a weapon list of forty entries, some of them itself",
       [](ForgeProps* fp, int u) {
         // Forty weapons and eight references to the unit itself, mixed in at every fifth entry,
         // so bad entries appear both before and after a list of limited size is full.
         for (int k = 0; k < 40; k++) {
           ForgeWeapon w = forge_shockwave_weapon(k % 2 ? "Table" : "Wave", 1e30f, NAN);
           // Every third entry has a duration of 0, which would be a division by zero in a
           // progress ratio. The others have -1 and would be over before they begin.
           forge_weapon_number(&w, "Duration", k % 3 ? -1.0f : 0.0f);
           std::string key = std::to_string(k);
           key.insert(0, 1, 'W');  // (a literal + string trips a false -Wrestrict of g++ 12)
           forge_weapon_entry(fp, u, key, w);
           if (k % 5 == 0) forge_props_ref(fp, u, "Weapon|Me", u);
         }
       }},
  };
  for (const auto& c : cases) run_kinds(c.what, c.damage);
}

}  // namespace
