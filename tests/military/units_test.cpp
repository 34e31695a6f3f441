// The unit manager: the pool and its serials, kinds, level placement, spawners (with the mend
// of a spawn that makes no unit), the switches of a null manager, followed units, explosion,
// collision bodies and volumes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "common/rng.h"
#include "military/spawners.h"
#include "military/unit_props.h"
#include "military/unit_movement.h"
#include "military/unit_queries.h"
#include "tests/forge/forge_buildings.h"
#include "tests/forge/forge_weapons.h"
#include "tests/military/units_fixture.h"
#include "world/collision.h"

namespace {

constexpr float PI = 3.14159265f;

TEST(Units, PoolOf160ThenASlotReusedWithANewSerial) {
  UnitsFixture f;
  f.open();
  for (int i = 0; i < UNITS_CAPACITY; i++) ASSERT_EQ(f.make("Statue"), i);
  EXPECT_EQ(f.make("Statue"), -1);
  EXPECT_EQ(units_count(f.units), UNITS_CAPACITY);
  unit_remove(f.units, f.unit(37));
  EXPECT_EQ(f.unit(37)->state, UNIT_GONE);
  EXPECT_EQ(f.make("Statue"), 37);
  EXPECT_EQ(f.unit(37)->serial, UNITS_CAPACITY + 1);
  EXPECT_EQ(f.unit(37)->state, UNIT_ACTIVE);
  EXPECT_EQ(units_get(f.units, UNITS_CAPACITY), nullptr);
  EXPECT_EQ(units_get(f.units, -1), nullptr);
}

// A unit has its drawing matrix from the moment it is made: upright at its place.
TEST(Units, AMadeUnitHasItsMatrix) {
  UnitsFixture f;
  f.open();
  const int i = unit_create(f.units, "Statue", f.set("Statue"), PropertySet{});
  ASSERT_GE(i, 0);
  const float* m = f.unit(i)->matrix.m;
  EXPECT_FLOAT_EQ(m[0], 1.0f);
  EXPECT_FLOAT_EQ(m[5], 1.0f);
  EXPECT_FLOAT_EQ(m[10], 1.0f);
  EXPECT_FLOAT_EQ(m[15], 1.0f);
}

TEST(Units, KindsByScriptName) {
  UnitsFixture f(false);
  struct Case {
    const char* script;
    int kind;
  };
  const Case cases[] = {
      {"Vehicle_Attack.bsf", UNIT_VEHICLE_ATTACK},   {"vehicle_helicopter.BSF", UNIT_VEHICLE_HELICOPTER},
      {"CombatTruck.bsf", UNIT_COMBAT_TRUCK},        {"SWAT.bsf", UNIT_SWAT},
      {"Military_Window.bsf", UNIT_MILITARY_WINDOW}, {"StationaryAttackObject.bsf", UNIT_STATIONARY_ATTACK_OBJECT},
      {"Bomber.bsf", UNIT_BOMBER},                   {"finalbomber.bsf", UNIT_FINAL_BOMBER},
      {"FinalBomber.bsfx", UNIT_OTHER},              {"Droppable.bsf", UNIT_DROPPABLE},
      {"", UNIT_OTHER},
  };
  for (const Case& c : cases) {
    ForgeUnitTemplate t;
    t.name = std::string("U") + std::to_string(&c - cases);
    if (c.script[0]) t.texts.push_back({"ScriptName", c.script});
    forge_unit_template(&f.fp, t);
  }
  ForgeUnitTemplate bare;
  bare.name = "Bare";
  forge_unit_template(&f.fp, bare);
  f.open();
  for (const Case& c : cases)
    EXPECT_EQ(unit_kind_of(f.set(std::string("U") + std::to_string(&c - cases))), c.kind) << c.script;
  EXPECT_EQ(unit_kind_of(f.set("Bare")), UNIT_OTHER);
  EXPECT_EQ(unit_kind_of(f.set("GunPost")), UNIT_OTHER);  // not in this file: an empty set
}

TEST(Units, LevelPlacementOfStationaryAttackObjects) {
  UnitsFixture f;
  ForgeUnitTemplate hidden;
  hidden.name = "HiddenPost";
  hidden.script = "StationaryAttackObject.bsf";
  hidden.numbers.push_back({"NoLoadOnActiveBlock", 0.0f});
  forge_unit_template(&f.fp, hidden);
  const int level = forge_props_add_set(&f.fp, "Level");
  forge_attack_object_instance(&f.fp, level, "Delayed", "GunPost", {1, 2, 3}, 0.0f, 2.0f);
  forge_attack_object_instance(&f.fp, level, "Placed", "GunPost", {5, 7}, 90.0f, 0.0f);
  forge_attack_object_instance(&f.fp, level, "NotAPost", "Tank", {0, 0, 0}, 0.0f);
  forge_attack_object_instance(&f.fp, level, "Hidden", "HiddenPost", {0, 0, 0}, 0.0f);
  forge_attack_object_instance(&f.fp, level, "Nothing", "NoSuchUnit", {0, 0, 0}, 0.0f);
  f.open();
  EXPECT_EQ(units_place_from_level(f.units, f.set("Level")), 0);
  ASSERT_EQ(units_count(f.units), 1);
  const MilitaryUnit* u = f.unit(0);
  EXPECT_EQ(u->kind, UNIT_STATIONARY_ATTACK_OBJECT);
  EXPECT_STREQ(u->name, "GunPost");
  EXPECT_FLOAT_EQ(u->position.x, 5.0f);
  EXPECT_FLOAT_EQ(u->position.y, 7.0f);
  EXPECT_FLOAT_EQ(u->position.z, 0.0f);
  EXPECT_NEAR(u->heading, PI / 2.0f, 1e-6f);
  EXPECT_NEAR(u->matrix.m[4], -1.0f, 1e-6f);  // the y axis turned to -x
  EXPECT_FLOAT_EQ(u->matrix.m[12], 5.0f);
  EXPECT_EQ(f.units->spawning, 0);
}

// A placed post sways from its type first, its own set only filling in a missing scale: the
// type's phase stands, and a negative one draws a random phase.
TEST(Units, APlacedPostSwaysFromItsTypeFirst) {
  const float phases[] = {0.7f, -1.0f};
  for (const float phase : phases) {
    SCOPED_TRACE(phase);
    UnitsFixture f;
    ForgeUnitTemplate post;
    post.name = "SwayPost";
    post.script = "StationaryAttackObject.bsf";
    post.numbers = {{"OscillationScale", 0.5f}, {"OscillationOffset", phase}};
    forge_unit_template(&f.fp, post);
    const int level = forge_props_add_set(&f.fp, "Level");
    const int own = forge_attack_object_instance(&f.fp, level, "Placed", "SwayPost", {0, 0, 0}, 0.0f);
    forge_props_float(&f.fp, own, "OscillationScale", 2.0f);
    f.open();
    rng_set_seed(RNG_START_STATE);
    units_place_from_level(f.units, f.set("Level"));
    rng_set_seed(RNG_START_STATE);
    const float drawn = 2.0f * PI * rng_next_float();
    ASSERT_EQ(units_count(f.units), 1);
    EXPECT_FLOAT_EQ(f.unit(0)->sway.scale, 0.5f);
    EXPECT_NEAR(f.unit(0)->sway.time, phase < 0.0f ? drawn : phase, 1e-5f);
  }
}

// A level whose "AIDef" lists these spawners of MinDelay 1 and OffsetDelay 0.
int spawner_level(UnitsFixture* f, const std::vector<std::pair<std::string, float>>& names) {
  const int level = forge_props_add_set(&f->fp, "Level");
  const int def = forge_ai_def(&f->fp, level);
  int n = 0;
  for (const auto& name : names) {
    ForgeSpawner s;
    s.name = name.first;
    s.min_delay = 1.0f;
    s.offset_delay = 0.0f;
    s.respawn_delay = 1.0f;
    if (!std::isnan(name.second)) s.max_occurances = name.second;
    forge_ai_instance(&f->fp, def, "Spawner" + std::to_string(n++), s);
  }
  return level;
}

TEST(Units, SpawnersReadFromTheLevel) {
  UnitsFixture f;
  const struct {
    const char* name;
    const char* script;
  } scripts[] = {{"BigBoss", "Boss_Tank.bsf"}, {"Ship", "FREIGHTER.bsf"}, {"SmallBoss", "boss_jeep.bsf"}};
  for (const auto& s : scripts) {
    ForgeUnitTemplate t;
    t.name = s.name;
    t.script = s.script;
    forge_unit_template(&f.fp, t);
  }
  spawner_level(&f, {{"Tank", NAN}, {"BigBoss", NAN}, {"Ship", NAN}, {"SmallBoss", NAN}, {"", NAN}, {"Unknown", 2.0f}});
  f.open();
  EXPECT_EQ(units_place_from_level(f.units, f.set("Level")), 3);
  EXPECT_STREQ(f.units->spawners[0].name, "Tank");
  EXPECT_STREQ(f.units->spawners[1].name, "SmallBoss");
  EXPECT_STREQ(f.units->spawners[2].name, "Unknown");
  EXPECT_EQ(f.units->spawners[0].remaining, 9999);
  EXPECT_EQ(f.units->spawners[2].remaining, 2);
  EXPECT_FLOAT_EQ(f.units->spawners[0].countdown, 1.0f);
  EXPECT_EQ(f.units->spawners[0].armed, 1);
}

TEST(Units, TheThirtyThirdSpawnerIsNotRead) {
  UnitsFixture f;
  std::vector<std::pair<std::string, float>> names(40, {"Tank", NAN});
  spawner_level(&f, names);
  f.open();
  EXPECT_EQ(units_place_from_level(f.units, f.set("Level")), UNITS_MAX_SPAWNERS);
}

TEST(Units, SpawnerSteps) {
  struct Case {
    const char* what;
    const char* name;
    float max_occurances;
    int steps;          // steps of 1 s; each made unit is released at once
    int made;           // units made in all
    int remaining;      // the spawner's count afterwards
    int live;           // and its live count
  };
  const Case cases[] = {
      {"three occurrences", "Tank", 3.0f, 10, 3, 0, 0},
      {"none", "Tank", 0.0f, 10, 0, 0, 0},
      {"never runs out", "Tank", -1.0f, 10, 10, -1, 0},
      // A name with no unit spends one occurrence and then waits on a unit that never comes.
      {"a name not in the file", "NoSuchUnit", 4.0f, 10, 0, 3, 1},
  };
  for (const Case& c : cases) {
    UnitsFixture f;
    spawner_level(&f, {{c.name, c.max_occurances}});
    f.open();
    ASSERT_EQ(units_place_from_level(f.units, f.set("Level")), 1);
    units_set_spawning(f.units, 1);
    int made = 0;
    for (int s = 0; s < c.steps; s++) {
      const int before = f.units->serial_counter;
      f.step(1.0f);
      made += f.units->serial_counter - before;
      for (int i = 0; i < f.units->unit_count; i++) {
        if (f.unit(i)->state == UNIT_GONE) continue;
        EXPECT_EQ(f.unit(i)->spawner, 0);
        units_spawner_release(f.units, f.unit(i));
        unit_remove(f.units, f.unit(i));
      }
    }
    EXPECT_EQ(made, c.made) << c.what;
    EXPECT_EQ(f.units->spawners[0].remaining, c.remaining) << c.what;
    EXPECT_EQ(f.units->spawners[0].live, c.live) << c.what;
  }
}

// A full pool still spends the spawner's occurrence and leaves it holding a live count of 1:
// it spawns again only once a unit of its name is released.
TEST(Units, AFullPoolSpendsAnOccurrenceAndHoldsTheSpawner) {
  UnitsFixture f;
  spawner_level(&f, {{"Tank", 5.0f}});
  f.open();
  units_place_from_level(f.units, f.set("Level"));
  units_set_spawning(f.units, 1);
  for (int i = 0; i < UNITS_CAPACITY; i++) ASSERT_GE(f.make("Statue"), 0);
  f.step(1.0f);
  EXPECT_EQ(f.units->spawners[0].remaining, 4);
  EXPECT_EQ(f.units->spawners[0].live, 1);
  unit_remove(f.units, f.unit(5));
  for (int k = 0; k < 3; k++) f.step(1.0f);
  EXPECT_EQ(f.unit(5)->state, UNIT_GONE);  // the free slot is not taken
  EXPECT_EQ(f.units->spawners[0].remaining, 4);
  EXPECT_FLOAT_EQ(f.units->spawners[0].countdown, 1.0f);
  MilitaryUnit tank{};
  tank.name = "Tank";
  units_spawner_release(f.units, &tank);
  f.step(1.0f);
  EXPECT_EQ(f.units->spawners[0].live, 1);
  EXPECT_EQ(f.units->spawners[0].remaining, 3);
  EXPECT_EQ(f.unit(5)->spawner, 0);
  EXPECT_EQ(f.unit(5)->kind, UNIT_VEHICLE_ATTACK);
}

TEST(Units, LiveUnitHoldsTheCountdownAndTimeSkipSkipsASpawnerStep) {
  UnitsFixture f;
  spawner_level(&f, {{"Tank", NAN}});
  f.open();
  units_place_from_level(f.units, f.set("Level"));
  units_set_spawning(f.units, 1);
  units_set_time_skip(f.units, 0.25f);
  f.step(0.1f);
  EXPECT_FLOAT_EQ(f.units->spawners[0].countdown, 1.0f);
  EXPECT_EQ(f.units->time_skip, 0.0f);
  f.step(0.5f);
  EXPECT_FLOAT_EQ(f.units->spawners[0].countdown, 0.5f);
  f.step(0.5f);
  EXPECT_EQ(f.units->spawners[0].live, 1);
  const float held = f.units->spawners[0].countdown;
  f.step(5.0f);
  EXPECT_EQ(f.units->spawners[0].countdown, held);
  // A disarmed spawner counts down but makes nothing.
  units_spawner_release(f.units, f.unit(0));
  units_spawners_arm(f.units, "TANK", 0);
  const int serial = f.units->serial_counter;
  f.step(5.0f);
  EXPECT_EQ(f.units->serial_counter, serial);
  EXPECT_LT(f.units->spawners[0].countdown, 0.0f);
}

TEST(Units, NullManagerIsIgnored) {
  EXPECT_EQ(units_player_stats(nullptr, 0), nullptr);
  units_set_spawning(nullptr, 1);
  units_set_weapons_free(nullptr, 0);
  units_set_airstrike(nullptr, 1);
  units_set_time_skip(nullptr, 1.0f);
  units_set_play_range(nullptr, 0.0f, 1.0f);
  EXPECT_EQ(units_weapons_free(nullptr), 1);
  EXPECT_EQ(units_tracked_positions(nullptr, nullptr), 0);
  units_reset(nullptr);
  units_destroy(nullptr);
  EXPECT_EQ(units_spawn_at(nullptr, "Tank", nullptr), -1);
}

TEST(Units, SwitchesAndCreationValues) {
  Units* units = units_create(nullptr);
  ASSERT_TRUE(units);
  EXPECT_EQ(units->capacity, UNITS_CAPACITY);
  EXPECT_EQ(units->play_low, -45.0f);
  EXPECT_EQ(units->play_high, 45.0f);
  EXPECT_EQ(units->airstrike.start_request, 1);
  EXPECT_EQ(units_weapons_free(units), 1);
  units_set_weapons_free(units, 0);
  EXPECT_EQ(units_weapons_free(units), 0);
  EXPECT_EQ(units_spawn_at(units, "Tank", nullptr), -1);  // no set lookup
  units_destroy(units);
}

TEST(Units, TrackedPositionsSkipStaleSlots) {
  UnitsFixture f;
  f.open();
  const int a = f.place("Tank", 1, 2, 3), b = f.place("Tank", 4, 5, 6);
  f.units->followed[0] = FollowedUnit{a, f.unit(a)->serial + 7};
  f.units->followed[1] = FollowedUnit{b, f.unit(b)->serial};
  Vec3 out[UNITS_FOLLOWED];
  ASSERT_EQ(units_tracked_positions(f.units, out), 1);
  EXPECT_EQ(out[0].x, 4.0f);
  unit_remove(f.units, f.unit(b));
  EXPECT_EQ(units_tracked_positions(f.units, out), 0);
}

TEST(Units, ExplodeOnlyAFinalBomberOnItsRun) {
  UnitsFixture f;
  ForgeUnitTemplate fb;
  fb.name = "LoudBomber";
  fb.script = "FinalBomber.bsf";
  fb.texts.push_back({"ExplodeEffect", "boom"});
  forge_unit_template(&f.fp, fb);
  f.open();
  const int i = f.place("LoudBomber", 1, 2, 3);
  units_drain_events(f.units, nullptr, UNIT_EVENT_CAPACITY);
  f.unit(i)->behaviour = 1;
  unit_detonate(f.units, i);
  EXPECT_EQ(f.units->events.count, 0);
  EXPECT_EQ(f.unit(i)->behaviour, 1);
  f.unit(i)->behaviour = 2;
  unit_detonate(f.units, i);
  ASSERT_EQ(f.units->events.count, 1);
  EXPECT_EQ(f.units->events.events[0].kind, UNIT_EVENT_START_EFFECT);
  EXPECT_STREQ(f.units->events.events[0].name, "boom");
  EXPECT_EQ(f.units->events.events[0].position.z, 3.0f);
  EXPECT_EQ(f.unit(i)->behaviour, 3);
  unit_remove(f.units, f.unit(i));
  units_drain_events(f.units, nullptr, UNIT_EVENT_CAPACITY);
  f.unit(i)->behaviour = 2;
  unit_detonate(f.units, i);
  EXPECT_EQ(f.units->events.count, 0);
  unit_detonate(f.units, 99);
}

TEST(Units, ResetKeepsStatsSerialsAndSpawners) {
  UnitsFixture f;
  spawner_level(&f, {{"Tank", NAN}});
  f.open();
  units_place_from_level(f.units, f.set("Level"));
  f.make("Tank");
  units_add_points(f.units, 1, 2, 50.0f);
  units_reset(f.units);
  EXPECT_EQ(units_count(f.units), 0);
  EXPECT_EQ(f.units->spawner_count, 1);
  EXPECT_EQ(units_player_stats(f.units, 1)->points[2], 50.0f);
  EXPECT_EQ(f.make("Tank"), 0);
  EXPECT_EQ(f.unit(0)->serial, 2);
}

// The second unit of a type takes the readings kept from the first (also those of its collision
// volume): they equal what a manager whose tables of kept types are full reads for each unit.
TEST(Units, KeptTypeReadingsEqualFreshReadings) {
  UnitsFixture f;
  ForgeUnitTemplate armed{};
  armed.name = "Armed";
  armed.script = "StationaryAttackObject.bsf";
  armed.shape = "post";
  armed.numbers = {{"Mass", 7.0f}, {"Restitution", 0.25f}, {"AutoCollisionBox", 1.0f}};
  armed.collision_radius = 3.5f;
  const int armed_set = forge_unit_template(&f.fp, armed);
  ForgeWeaponCluster turret{"Top", {{"RotationRate", 90.0f}}, {}, {}};
  turret.weapons = {{"Left", forge_projectile_weapon("Cannon", 40.0f, 5.0f)},
                    {"Right", forge_beam_weapon("Laser", 1.0f, 2.0f, 3.0f)}};
  forge_weapon_system(&f.fp, armed_set, {turret});
  ForgeUnitTemplate gunner{};
  gunner.name = "Gunner";
  gunner.texts = {{"ShapeName", "gunner"}};
  const int gunner_set = forge_unit_template(&f.fp, gunner);
  forge_weapon_table_entry(&f.fp, forge_projectile_weapon("Rifle", 30.0f, 1.0f));
  ForgeWeapon rifle{};
  rifle.name = "Rifle";  // its type and numbers come from the "Weapons" table
  forge_weapon_entry(&f.fp, gunner_set, "Main", rifle);
  for (int k = 0; k < UNITS_TYPE_INFOS; k++) {
    ForgeUnitTemplate filler{};
    filler.name = "Filler" + std::to_string(k);
    forge_unit_template(&f.fp, filler);
  }
  f.open();

  Units* fresh = units_create(&f.units->ops);
  ASSERT_TRUE(fresh);
  for (int k = 0; k < UNITS_TYPE_INFOS; k++) {
    const std::string name = "Filler" + std::to_string(k);
    const int i = unit_create(fresh, "filler", f.set(name), PropertySet{});
    ASSERT_GE(i, 0);
    unit_collision_volume(fresh, &fresh->units[i], nullptr);
  }
  ASSERT_EQ(fresh->type_info_count, UNITS_TYPE_INFOS);
  ASSERT_EQ(fresh->type_volume_count, UNITS_TYPE_VOLUMES);

  std::vector<std::string> names = {"Armed", "Gunner"};
  for (const ForgeUnitTemplate& t : forge_unit_kinds()) names.push_back(t.name);
  for (int round = 0; round < 2; round++)
    for (const std::string& name : names) {
      SCOPED_TRACE(name + (round ? " (kept)" : " (first)"));
      const int a = unit_create(f.units, "unit", f.set(name), PropertySet{});
      const int b = unit_create(fresh, "unit", f.set(name), PropertySet{});
      ASSERT_GE(a, 0);
      ASSERT_GE(b, 0);
      const MilitaryUnit* kept = f.unit(a);
      const MilitaryUnit* read = &fresh->units[b];
      EXPECT_EQ(kept->kind, read->kind);
      EXPECT_EQ(kept->shape, read->shape);
      EXPECT_EQ(std::memcmp(&kept->numbers, &read->numbers, sizeof kept->numbers), 0);
      EXPECT_EQ(kept->weapon_count, read->weapon_count);
      EXPECT_EQ(std::memcmp(kept->weapons, read->weapons, sizeof kept->weapons), 0);
      BoundingVolume kept_volume, read_volume;
      unit_collision_volume(f.units, f.unit(a), &kept_volume);
      unit_collision_volume(fresh, &fresh->units[b], &read_volume);
      EXPECT_EQ(std::memcmp(&kept_volume, &read_volume, sizeof kept_volume), 0);
    }
  EXPECT_EQ(f.unit(0)->weapon_count, 2);  // the cluster's two guns
  EXPECT_EQ(f.unit(1)->weapon_count, 1);
  EXPECT_STREQ(f.unit(1)->shape, "gunner");
  EXPECT_EQ(f.units->type_info_count, (int)names.size());
  units_reset(f.units);
  EXPECT_EQ(f.units->type_info_count, 0);
  units_destroy(fresh);
}

// The readings a unit's step repeats are kept per pair of sets, key, form and fallback: each answer,
// asked twice (the second from the kept table) and again once the table is full, equals the plain
// reading of the unit's instance set before its type set.
TEST(Units, KeptStepReadingsEqualPlainReadings) {
  UnitsFixture f(false);
  ForgeUnitTemplate prefixed{};
  prefixed.name = "Prefixed";
  prefixed.texts = {{"Sound|FireSound", "boom"}, {"MovementSound", "rumble"}};
  prefixed.numbers = {{"WeaponRefireDelay", 2.5f}, {"TargetOffsetZ", -1.0f}};
  forge_unit_template(&f.fp, prefixed);
  ForgeUnitTemplate bare{};
  bare.name = "Bare";
  forge_unit_template(&f.fp, bare);
  ForgeUnitTemplate blanked{};  // an instance set whose empty text hides the type's
  blanked.name = "Blanked";
  blanked.texts = {{"FireSound", ""}, {"Effect|MovementSound", "clank"}};
  blanked.numbers = {{"WeaponRefireDelay", 7.0f}};
  forge_unit_template(&f.fp, blanked);
  ForgeUnitTemplate worded{};  // numbers given as text
  worded.name = "Worded";
  worded.texts = {{"TargetOffsetZ", "high"}, {"FireSound", "bang"}};
  forge_unit_template(&f.fp, worded);
  f.open();

  const std::pair<const char*, const char*> pairs[] = {{"Prefixed", nullptr}, {"Bare", nullptr},
                                                       {"Prefixed", "Blanked"}, {"Bare", "Worded"},
                                                       {"Prefixed", "Worded"}, {"Worded", "Blanked"}};
  const char* const texts[] = {"FireSound", "MovementSound"};
  const std::pair<const char*, float> numbers[] = {
      {"WeaponRefireDelay", 5.0f}, {"TargetOffsetZ", 3.0f}, {"TargetOffsetZ", 9.0f}, {"IsSinkable", 0.0f}};
  for (int round = 0; round < 3; round++) {
    if (round == 2) {  // fill the table: what is not kept is read plainly
      const int filler = unit_create(f.units, "filler", f.set("Bare"), PropertySet{});
      for (int k = 0; f.units->kept_read_count < UNITS_KEPT_READS; k++)
        units_kept_float(f.units, f.unit(filler), "Filler", (float)k, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX);
      unit_remove(f.units, f.unit(filler));
    }
    for (const auto& [type, instance] : pairs) {
      SCOPED_TRACE(std::string(type) + "/" + (instance ? instance : "-") + " round " + std::to_string(round));
      const int i = unit_create(f.units, "unit", f.set(type), instance ? f.set(instance) : PropertySet{});
      ASSERT_GE(i, 0);
      const MilitaryUnit* u = f.unit(i);
      for (const char* key : texts) {
        EXPECT_EQ(units_kept_text(f.units, u, key), unit_find_prop_text(u, key)) << key;
        EXPECT_EQ(units_kept_type_text(f.units, u, key), unit_type_text(u, key)) << key;
      }
      for (const auto& [key, fallback] : numbers) {
        const float kept = units_kept_float(f.units, u, key, fallback, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX),
                    plain = unit_prop_float(u, key, fallback, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX);
        EXPECT_EQ(std::memcmp(&kept, &plain, sizeof kept), 0) << key << " " << fallback;
        const int flag = fallback != 0.0f;
        EXPECT_EQ(units_kept_flag(f.units, u, key, flag), unit_prop_flag(u, key, flag)) << key << " " << flag;
      }
      unit_remove(f.units, f.unit(i));
    }
  }
  // The pairs differ where the table's match must tell them apart.
  const int a = unit_create(f.units, "a", f.set("Prefixed"), PropertySet{});
  const int b = unit_create(f.units, "b", f.set("Prefixed"), f.set("Blanked"));
  EXPECT_STREQ(units_kept_text(f.units, f.unit(a), "FireSound"), "boom");
  EXPECT_EQ(units_kept_text(f.units, f.unit(b), "FireSound"), nullptr);
  EXPECT_STREQ(units_kept_text(f.units, f.unit(b), "MovementSound"), "clank");
  EXPECT_STREQ(units_kept_type_text(f.units, f.unit(b), "MovementSound"), "rumble");
  EXPECT_EQ(units_kept_float(f.units, f.unit(a), "WeaponRefireDelay", 5.0f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX), 2.5f);
  EXPECT_EQ(units_kept_float(f.units, f.unit(b), "WeaponRefireDelay", 5.0f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX), 7.0f);
  // A range is part of the reading: the same key held within another range is read again.
  EXPECT_EQ(units_kept_float(f.units, f.unit(b), "WeaponRefireDelay", 5.0f, 0.0f, 3.0f), 3.0f);
  units_reset(f.units);
  EXPECT_EQ(f.units->kept_read_count, 0);
}

TEST(Units, RegisteredBodies) {
  UnitsFixture f;
  f.open();
  const int a = f.make("Soldier", 10, 0, 0), b = f.make("Truck", 20, 0, 0), c = f.make("Tank", 30, 0, 0);
  f.unit(a)->flags = Pickupable | PushOutMonsters | COLL_MONSTER_SPHERE;
  f.unit(b)->flags = PushOutMonsters | BeingHeld;
  f.unit(b)->state = UNIT_HELD;
  unit_remove(f.units, f.unit(c));
  CollisionWorld* world = collworld_create();
  units_register_collision(f.units, world);
  ASSERT_EQ(world->body_count, 2);
  EXPECT_EQ(f.unit(a)->collision_body, 0);
  EXPECT_EQ(f.unit(c)->collision_body, -1);
  EXPECT_EQ(world->bodies[0].owner, collider_id(COLLIDER_UNIT, a));
  EXPECT_EQ(world->bodies[0].mask, Pickupable | PushOutMonsters | COLL_BODY);
  EXPECT_EQ(world->bodies[1].mask, COLL_BODY);
  EXPECT_EQ(world->bodies[1].second_id, 0);
  EXPECT_EQ(collworld_body_valid(world, 1, collider_id(COLLIDER_UNIT, b), 0), 1);
  units_register_collision(f.units, nullptr);
  EXPECT_EQ(f.unit(a)->collision_body, -1);
  collworld_destroy(world);
}

// A unit made in the step its slot's gone unit was registered in: the gone unit's body stays in
// the step's collision world, no longer pointing into the record.
TEST(Units, AUnitMadeInAGoneUnitsSlotLeavesTheBodyOfTheStep) {
  UnitsFixture f;
  f.open();
  CollisionWorld* world = collworld_create();
  units_set_collision_world(f.units, world);
  const int flying = f.make("Soldier", 10, 0, 5);
  unit_knock_flying(f.units, f.unit(flying), 0.0f);
  f.unit(flying)->body_initialised = 1;  // as its first flight step leaves it
  units_register_collision(f.units, world);
  const CollisionBody* b = &world->bodies[f.unit(flying)->collision_body];
  ASSERT_EQ(b->rigid_body, &f.unit(flying)->body);
  unit_remove(f.units, f.unit(flying));
  ASSERT_EQ(f.make("Tank", 30, 0, 0), flying);
  EXPECT_EQ(b->owner, collider_id(COLLIDER_UNIT, flying));
  EXPECT_EQ(b->rigid_body, nullptr);
  EXPECT_EQ(b->live_pose, &b->pose);
  EXPECT_EQ(b->velocity, nullptr);
  collworld_destroy(world);
}

TEST(Units, CollisionVolumeChoices) {
  UnitsFixture f(false);
  ForgeUnitTemplate boxed;
  boxed.name = "Boxed";
  boxed.collision_box = {-1, -2, 0, 1, 2, 4};
  forge_unit_template(&f.fp, boxed);
  ForgeUnitTemplate round = boxed;
  round.name = "Round";
  round.collision_radius = 3.0f;
  round.collision_box.clear();
  forge_unit_template(&f.fp, round);
  ForgeUnitTemplate five = boxed;
  five.name = "FiveNumbers";
  five.collision_box = {1, 2, 3, 4, 5};
  forge_unit_template(&f.fp, five);
  ForgeUnitTemplate automatic;  // the model's own box, for each unit of the type
  automatic.name = "Automatic";
  automatic.shape = "crate";
  automatic.numbers = {{"AutoCollisionBox", 1.0f}};
  forge_unit_template(&f.fp, automatic);
  const int level = forge_props_add_set(&f.fp, "Overrides");
  forge_props_float(&f.fp, level, "CollisionRadius", 0.5f);
  f.open();
  f.units->ops.model_bounds_box = [](void*, const char*, Vec3* low, Vec3* high) -> int32_t {
    *low = vec3(-1, -3, 0);
    *high = vec3(1, 3, 2);
    return 1;
  };
  BoundingVolume v;
  int i = 0;
  for (int k = 0; k < 2; k++) {  // the second reads the type's kept choice
    i = unit_create(f.units, "Automatic", f.set("Automatic"), PropertySet{});
    unit_collision_volume(f.units, f.unit(i), &v);
    EXPECT_EQ(v.kind, BOUND_BOX) << k;
    EXPECT_FLOAT_EQ(v.half_extents.y, 3.0f) << k;
  }
  i = unit_create(f.units, "Boxed", f.set("Boxed"), PropertySet{});
  unit_collision_volume(f.units, f.unit(i), &v);
  EXPECT_EQ(v.kind, BOUND_BOX);
  EXPECT_FLOAT_EQ(v.half_extents.y, 2.0f);
  i = unit_create(f.units, "Boxed", f.set("Boxed"), f.set("Overrides"));
  unit_collision_volume(f.units, f.unit(i), &v);
  EXPECT_EQ(v.kind, BOUND_SPHERE);
  EXPECT_FLOAT_EQ(v.radius, 0.5f);
  i = unit_create(f.units, "Round", f.set("Round"), PropertySet{});
  unit_collision_volume(f.units, f.unit(i), &v);
  EXPECT_EQ(v.kind, BOUND_SPHERE);
  EXPECT_FLOAT_EQ(v.radius, 3.0f);
  i = unit_create(f.units, "FiveNumbers", f.set("FiveNumbers"), PropertySet{});
  unit_collision_volume(f.units, f.unit(i), &v);
  EXPECT_EQ(v.kind, BOUND_SPHERE);  // no usable box and no model: a sphere of radius 1
  EXPECT_FLOAT_EQ(v.radius, 1.0f);
}

// The unit's effect starts queued so far (the events stay queued).
std::vector<UnitEvent> effect_starts(Units* units) {
  std::vector<UnitEvent> out;
  for (int i = 0; i < units->events.count; i++)
    if (units->events.events[i].kind == UNIT_EVENT_START_EFFECT) out.push_back(units->events.events[i]);
  return out;
}

// The template "Wreckable" (a tank's shape) with these texts: its set's index.
int wreckable_template(UnitsFixture* f, std::vector<std::pair<std::string, std::string>> texts,
                       const std::string& dest_shape = "") {
  ForgeUnitTemplate t;
  t.name = "Wreckable";
  t.shape = "tank";
  t.dest_shape = dest_shape;
  t.texts = std::move(texts);
  return forge_unit_template(&f->fp, t);
}

// A unit of the template "Wreckable" (and, when given, with an instance set of the name).
int wreckable(UnitsFixture* f, const char* instance = nullptr) {
  return unit_create(f->units, "Wreckable", f->set("Wreckable"), instance ? f->set(instance) : PropertySet{});
}

// Dying: the "DieEffect" (the instance's before the type's) on the unit, thinking again soon in
// behaviour 3; once only.
TEST(UnitQueries, AUnitDiesOnceWithItsDieEffect) {
  UnitsFixture f(false);
  wreckable_template(&f, {{"DieEffect", "type_die"}});
  forge_props_string(&f.fp, forge_props_add_set(&f.fp, "OwnDeath"), "DieEffect", "own_die");
  f.open();
  const struct {
    const char* instance;
    const char* effect;
  } cases[] = {{nullptr, "type_die"}, {"OwnDeath", "own_die"}};
  for (const auto& c : cases) {
    const int i = wreckable(&f, c.instance);
    ASSERT_GE(i, 0);
    MilitaryUnit* u = f.unit(i);
    u->position = vec3(3, 4, 5);
    u->think_interval = 2.0f;
    u->think_time = 1.0f;
    f.units->events.count = 0;
    unit_die(f.units, u);
    unit_die(f.units, u);
    const std::vector<UnitEvent> e = effect_starts(f.units);
    ASSERT_EQ(e.size(), 1u) << c.effect;
    EXPECT_STREQ(e[0].name, c.effect);
    EXPECT_EQ(e[0].unit, i);
    EXPECT_FLOAT_EQ(e[0].position.z, 5.0f);
    EXPECT_GE(e[0].id, 0);  // a serial for the host to follow it by
    EXPECT_FLOAT_EQ(u->think_interval, 0.35f);
    EXPECT_FLOAT_EQ(u->think_time, 0.0f);
    EXPECT_EQ(u->behaviour, 3);
    EXPECT_NE(u->damage_flags & UNIT_DAMAGE_DEAD, 0u);
  }
}

// The damaged look, once: the first "DestShape" found decides whether the shape changes; the
// type's wins over the instance's; "DamageSound" starts on the unit.
TEST(UnitQueries, TheDamagedLookTakesTheTypesDestShapeUnlessTheInstanceEmptiesIt) {
  UnitsFixture f(false);
  wreckable_template(&f, {{"DamageSound", "crunch"}}, "type_wreck");
  ForgeUnitTemplate bare;
  bare.name = "Bare";
  bare.shape = "tank";
  forge_unit_template(&f.fp, bare);
  forge_props_string(&f.fp, forge_props_add_set(&f.fp, "EmptyWreck"), "DestShape", "");
  forge_props_string(&f.fp, forge_props_add_set(&f.fp, "OwnWreck"), "DestShape", "own_wreck");
  f.open();
  const struct {
    const char* type;
    const char* instance;
    const char* shape;
    size_t effects;
  } cases[] = {
      {"Wreckable", nullptr, "type_wreck", 1},
      {"Wreckable", "OwnWreck", "type_wreck", 1},
      {"Wreckable", "EmptyWreck", "tank", 1},
      {"Bare", "OwnWreck", "own_wreck", 0},
      {"Bare", nullptr, "tank", 0},
  };
  for (const auto& c : cases) {
    const int i = unit_create(f.units, c.type, f.set(c.type), c.instance ? f.set(c.instance) : PropertySet{});
    ASSERT_GE(i, 0);
    MilitaryUnit* u = f.unit(i);
    f.units->events.count = 0;
    const uint64_t made = u->look;
    EXPECT_NE(made, 0u);
    unit_show_damage(f.units, u);
    const std::string what = std::string(c.type) + " / " + (c.instance ? c.instance : "-");
    EXPECT_STREQ(u->shape, c.shape) << what;
    // A new shape is a new look for the attachment pass.
    EXPECT_EQ(u->look != made, std::string(c.shape) != "tank") << what;
    const std::vector<UnitEvent> e = effect_starts(f.units);
    ASSERT_EQ(e.size(), c.effects) << what;
    if (c.effects) {
      EXPECT_STREQ(e[0].name, "crunch") << what;
    }
    u->shape = "tank";
    unit_show_damage(f.units, u);  // shown once
    EXPECT_STREQ(u->shape, "tank") << what;
    EXPECT_EQ(effect_starts(f.units).size(), c.effects) << what;
  }
}

// An animation reads its "ActorAnimShape|" set of the type: repeat, shape, clip and duration
// (its size, or the host's clip length when 0), started at a random time when asked; a name
// without a set clears the clip and keeps the shape.
TEST(UnitQueries, AnAnimationReadsItsActorAnimShapeSet) {
  UnitsFixture f(false);
  const int type = wreckable_template(&f, {{"ShapeName", "tank_rig"}});
  const int run = forge_unit_anim(&f.fp, type, "Run", -2.0f, 1);
  forge_props_string(&f.fp, run, "Shape|ShapeName", "runner");
  forge_props_string(&f.fp, run, "Anim|AnimName", "run_clip");
  const int idle = forge_unit_anim(&f.fp, type, "Idle", 0.0f);
  forge_props_string(&f.fp, idle, "Anim|AnimName", "idle_clip");
  ForgeUnitTemplate other;
  other.name = "Other";
  forge_unit_anim(&f.fp, forge_unit_template(&f.fp, other), "Run", 7.0f);
  f.open();
  f.units->ops.clip_length = [](void*, const char* clip, const char* shape) {
    return std::string(clip ? clip : "") == "idle_clip" && std::string(shape ? shape : "") == "tank_rig" ? 4.0f : 0.0f;
  };
  const int i = wreckable(&f);
  ASSERT_GE(i, 0);
  MilitaryUnit* u = f.unit(i);
  // The second round takes the readings the manager kept from the first.
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    rng_next_draw_is(0.75f);
    uint64_t look = u->look;
    unit_set_anim(f.units, u, "Run", 1);
    EXPECT_NE(u->look, look);  // each animation written is a new look
    look = u->look;
    EXPECT_STREQ(u->anim_name, "Run");
    EXPECT_EQ(u->anim_repeat, 1);
    EXPECT_STREQ(u->shape, "runner");
    EXPECT_STREQ(u->clip, "run_clip");
    EXPECT_FLOAT_EQ(u->anim_duration, 2.0f);
    EXPECT_NEAR(u->anim_time, 0.75f, 1e-5f);
    EXPECT_EQ(u->anim_ended, 0);
    // Without its own shape the unit's "ShapeName"; duration 0 asks the host.
    unit_set_anim(f.units, u, "Idle", 0);
    EXPECT_NE(u->look, look);
    EXPECT_EQ(u->anim_repeat, 0);
    EXPECT_STREQ(u->shape, "tank_rig");
    EXPECT_STREQ(u->clip, "idle_clip");
    EXPECT_FLOAT_EQ(u->anim_duration, 4.0f);
    EXPECT_FLOAT_EQ(u->anim_time, 0.0f);
    // No such set: nothing to play, the shape stays.
    u->anim_ended = 1;
    unit_set_anim(f.units, u, "Fly", 1);
    EXPECT_EQ(u->clip, nullptr);
    EXPECT_FLOAT_EQ(u->anim_duration, 0.0f);
    EXPECT_FLOAT_EQ(u->anim_time, 0.0f);
    EXPECT_STREQ(u->shape, "tank_rig");
    EXPECT_EQ(u->anim_ended, 0);
  }
  // Another type's animation of the same name is its own.
  const int o = unit_create(f.units, "Other", f.set("Other"), PropertySet{});
  ASSERT_GE(o, 0);
  unit_set_anim(f.units, f.unit(o), "Run", 0);
  EXPECT_FLOAT_EQ(f.unit(o)->anim_duration, 7.0f);
}

}  // namespace
