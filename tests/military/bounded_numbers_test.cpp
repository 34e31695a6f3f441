// Counts, levels and points of the military data are read bounded where they enter: hit counts
// at the lowest int counted down by a blow, trips counted down, a volley of infinitely many
// missiles and reaction levels at the highest int turned into a reaction all stay defined, and
// placements, path points and hold offsets that are no number or infinite stay within the data's
// range (run under the sanitizers: each case failed there with the reading it replaces).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>

#include "military/boss_helicopter.h"
#include "military/boss_setup.h"
#include "military/hit_reactions.h"
#include "military/monster_weapons.h"
#include "military/unit_hits.h"
#include "military/weapons.h"
#include "tests/forge/forge_buildings.h"
#include "tests/forge/forge_weapons.h"
#include "tests/forge/hostile_numbers.h"
#include "tests/military/boss_kinds_fixture.h"
#include "tests/military/units_fixture.h"

namespace {

// A copy of the forge's unit template of that name, under another name, without hit points.
ForgeUnitTemplate unit_kind(const char* kind, const char* name) {
  for (ForgeUnitTemplate t : forge_unit_kinds())
    if (t.name == kind) {
      t.name = name;
      t.hit_points.reset();
      std::erase_if(t.numbers, [](const auto& n) { return n.first == "HitPoints"; });
      return t;
    }
  ADD_FAILURE() << kind;
  return ForgeUnitTemplate{};
}

// A unit of the kind whose "HitPoints" is the integer given, placed at the origin and struck
// once by a monster standing in front.
void struck_unit(const char* kind, int32_t hit_points) {
  UnitsFixture f;
  const int set = forge_unit_template(&f.fp, unit_kind(kind, "Hostile"));
  forge_props_int(&f.fp, set, "HitPoints", hit_points);
  f.open();
  f.add_monster(0.0f, -10.0f, 0.0f);
  const int i = f.place("Hostile", 0.0f, 0.0f, 0.0f);
  ASSERT_GE(i, 0);
  const int before = f.unit(i)->hits;
  const Vec3 fist = vec3(0.0f, 0.0f, 1.0f);
  EXPECT_EQ(unit_hit_by_monster(f.units, 0, &fist, 1.0f, 12.0f, 1), 1);
  EXPECT_EQ(f.unit(i)->hits, before - 1);
  EXPECT_GE(before, -WHOLE_DATA_MAX);
}

// A reaction of the level given, as a monster takes it (from behind, lifted).
void reaction_of(int level) {
  float push[3] = {0.0f, 0.0f, 1.0f};
  const int r = hit_reaction_index(level, push, 0, 1);
  EXPECT_GT(r, level);
}

// The boss template under another name, with the numbers given replacing its own.
void boss_template(ForgeProps* fp, ForgeBossTemplate t, const char* name,
                   const std::vector<std::pair<std::string, float>>& numbers) {
  t.name = name;
  for (const auto& n : numbers) {
    std::erase_if(t.numbers, [&](const auto& m) { return m.first == n.first; });
    t.numbers.push_back(n);
  }
  forge_boss_template(fp, t);
}

// A finite point within the data's range (twice it: an offset from a point within it).
void within(Vec3 p) {
  for (float v : {p.x, p.y, p.z}) {
    EXPECT_TRUE(std::isfinite(v)) << v;
    EXPECT_LE(std::fabs(v), 2.0f * DATA_DISTANCE_MAX) << v;
  }
}

// A unit's switches that are no number read as their defaults, as missing ones do: a truck
// that is not one drives away, and a soldier is neither a grenadier nor a cop.
TEST(MilitaryBoundedNumbers, SwitchesOfNoNumberKeepTheirDefaults) {
  const struct {
    const char* kind;
    const char* key;
    int32_t MilitaryUnit::*field;
    int32_t want;
  } cases[] = {
      {"Truck", "IsTruck", &MilitaryUnit::is_truck, 0},
      {"Truck", "DriveAway", &MilitaryUnit::drive_away, 1},
      {"Soldier", "IsGrenadier", &MilitaryUnit::is_grenadier, 0},
      {"Soldier", "IsCop", &MilitaryUnit::is_cop, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    UnitsFixture f;
    ForgeUnitTemplate t = unit_kind(c.kind, "Hostile");
    std::erase_if(t.numbers, [&](const auto& n) { return n.first == c.key; });
    t.numbers.push_back({c.key, HOSTILE_NAN});
    forge_unit_template(&f.fp, t);
    f.open();
    const int i = f.place("Hostile", 0.0f, 0.0f, 0.0f);
    ASSERT_GE(i, 0);
    EXPECT_EQ(f.unit(i)->*c.field, c.want);
  }
}

TEST(MilitaryBoundedNumbers, HostileNumbersOfTheDataStayWithinTheGamesRange) {
  const struct {
    const char* what;
    std::function<void()> run;
  } cases[] = {
      {"a truck of the lowest int of hits, struck", [] { struck_unit("Truck", INT32_MIN); }},
      {"a bomber of the lowest int of hits, struck in its run", [] { struck_unit("Bomber", INT32_MIN); }},
      {"an ambient craft of minus infinity trips at the end of its path",
       [] {
         BossKindsFixture f;
         boss_template(&f.fp, forge_ambient_template(BOSS_BLIMP_AMBIENT, 1.0f), "HostileCraft",
                       {{"NumTrips", -INFINITY}});
         f.open();
         AiObject* o = f.make("HostileCraft", 20.0f, 60.0f, 30.0f);
         ASSERT_TRUE(o);
         EXPECT_EQ(o->trips_left, -WHOLE_DATA_MAX);
         uint32_t seed = 1;
         rng_set_seed(seed);
         while (peek_draw() >= 0.5f) rng_set_seed(++seed);
         EXPECT_EQ(ambient_path_end(f.m, o), 1);  // the coin says another trip
         EXPECT_EQ(o->trips_left, -WHOLE_DATA_MAX - 1);
       }},
      {"a helicopter of infinitely many missiles meeting a monster",
       [] {
         BossKindsFixture f;
         boss_template(&f.fp, forge_helicopter_template(), "HostileHeli", {{"MaxMissiles", INFINITY}});
         f.open();
         AiObject* o = f.make("HostileHeli");
         ASSERT_TRUE(o);
         o->position.x = 75.0f;
         helicopter_think(f.m, o, 0.25f);
         f.add_monster(o->position.x - 10.0f, o->position.y, o->position.z);
         helicopter_think(f.m, o, 0.25f);
         EXPECT_EQ(o->heli_state, 1);
       }},
      {"a unit weapon of the highest int of reaction level, taken by a monster",
       [] {
         ForgeProps fp;
         ForgeWeapon gun = forge_projectile_weapon("Gun", 20.0f, 1.0f);
         const int set = forge_props_add_set(&fp, "Gun");
         forge_weapon_props(&fp, set, gun);
         forge_props_int(&fp, set, "ReactionLevel", INT32_MAX);
         std::unique_ptr<ForgePropsFile> file = forge_props_open(fp);
         ASSERT_TRUE(file);
         Weapon w;
         ASSERT_EQ(weapon_load(nullptr, &w, props_find_set_by_name(&file->pd, "Gun")), 1);
         EXPECT_EQ(w.reaction_level, WHOLE_DATA_MAX);
         reaction_of(w.reaction_level);
       }},
      {"a monster's shockwave of a reaction level beyond any int, taken by a monster",
       [] {
         ForgeProps fp;
         ForgeWeapon wave = forge_shockwave_weapon("Wave", 10.0f, 5.0f);
         forge_weapon_number(&wave, "ReactionLevel", 1e30f);
         forge_monster_weapon_list(&fp, {{"Wave", wave}});
         std::unique_ptr<ForgePropsFile> file = forge_props_open(fp);
         ASSERT_TRUE(file);
         MonsterWeaponList list;
         monster_weapons_load(&list, props_find_set_by_name(&file->pd, "WeaponList"), nullptr, nullptr);
         ASSERT_EQ(list.count, 1);
         EXPECT_EQ(list.weapons[0].reaction_level, WHOLE_DATA_MAX);
         reaction_of(list.weapons[0].reaction_level);
       }},
      {"a jumper placed at a point that is no number",
       [] {
         BossKindsFixture f;
         ForgeBossTemplate t = forge_jumper_template();
         t.lists.push_back({"Location", {NAN, 5.0f, 0.0f}});
         boss_template(&f.fp, t, "HostileJumper", {});
         f.open();
         AiObject* o = f.make("HostileJumper");
         ASSERT_TRUE(o);
         within(o->position);
       }},
      {"a named path with a point at infinity",
       [] {
         BossKindsFixture f;
         forge_number_set(&f.fp, "HostilePath", {0.0f, 0.0f, 30.0f, INFINITY, 0.0f, 30.0f});
         f.open();
         AiObject* o = f.make(FORGE_BLIMP_TEMPLATE);
         ASSERT_TRUE(o);
         const int before = o->waypoint_count;
         ai_append_named_path(f.m, o, "HostilePath");
         ASSERT_EQ(o->waypoint_count, before + 2);
         within(o->waypoints[before + 1]);
       }},
      {"a soldier of a hold offset that is no number, held",
       [] {
         UnitsFixture f(false);
         const int soldier = forge_unit_template(&f.fp, forge_unit_kinds()[3]);
         forge_number_list(&f.fp, soldier, "HoldOffset", {1.0f, NAN, 3.0f});
         f.open();
         const int i = f.make("Soldier");
         ASSERT_GE(i, 0);
         unit_pick_up(f.units, i, 0, 0.0f);
         Mat4 hand;
         mat4_identity(&hand);
         unit_hold_pose(f.units, i, &hand, 0, 0.05f);
         within(f.unit(i)->position);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.run();
  }
}

// A boss spawner's delays and count and a boss's render scale at each hostile number are read
// held (seconds, a whole count, a size), no number as the key's default.
TEST(MilitaryBoundedNumbers, HostileBossSpawnerAndScaleReadHeld) {
  for (float v : HOSTILE_FLOATS) {
    SCOPED_TRACE(v);
    AiFixture f;
    const int block = forge_props_add_set(&f.fp, "Block");
    forge_boss_template(&f.fp, {"Scaled", "Boss_Tank.bsf", "body", {{"RenderScale", v}}, {}, {}});
    ForgeSpawner s;
    s.name = "Boss_Tank";
    s.min_delay = s.respawn_delay = s.offset_delay = s.max_occurances = v;
    forge_ai_instance(&f.fp, forge_ai_def(&f.fp, block), "Rule", s);
    f.open();
    ASSERT_EQ(ai_load_level(f.ai, f.set("Block")), 1);
    const BossSpawner* sp = &f.ai->spawners[0];
    for (float x : {sp->min_delay, sp->respawn_delay, sp->offset_delay, sp->countdown})
      EXPECT_TRUE(std::fabs(x) <= 2.0f * DATA_SECONDS_MAX) << x;
    const AiObject* o = f.make("Scaled");
    EXPECT_TRUE(std::fabs(o->render_scale) <= DATA_DISTANCE_MAX) << o->render_scale;
    if (std::isnan(v)) {
      EXPECT_EQ(sp->min_delay, 10.0f);
      EXPECT_EQ(sp->offset_delay, 5.0f);
      EXPECT_EQ(sp->max_occurances, 9999);
      EXPECT_EQ(o->render_scale, 1.0f);
    }
  }
}

}  // namespace
