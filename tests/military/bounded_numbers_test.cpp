// Counts, levels and points of the military data are read bounded where they enter: hit counts
// at the lowest int counted down by a blow, trips counted down, a volley of infinitely many
// missiles and reaction levels at the highest int turned into a reaction all stay defined, and
// placements, path points and hold offsets that are no number or infinite stay within the data's
// range (run under the sanitizers: each case failed there with the reading it replaces).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>

#include "military/ai_props.h"
#include "military/boss_damage.h"
#include "military/boss_helicopter.h"
#include "military/boss_saucer.h"
#include "military/boss_setup.h"
#include "military/hit_reactions.h"
#include "military/monster_weapons.h"
#include "military/unit_ai.h"
#include "military/unit_hits.h"
#include "military/unit_timers.h"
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
// A unit whose hit points are a hostile number is destroyed by blows within a block's play: at
// the most the data can ask, a tank's thousand hit points fall to blows of 12 at the 84th, a
// truck's and a gun post's fifty hits at the fiftieth. Held at the largest whole number, a
// tank's hit points, kept as a float, did not even change under a blow.
TEST(MilitaryBoundedNumbers, HostileHitPointsOfAUnitAreUsedUpByBlows) {
  const struct {
    const char* kind;
    int most;
    bool (*destroyed)(const MilitaryUnit*);
  } cases[] = {
      {"Tank", (int)std::ceil(MILITARY_HIT_POINTS_MAX / 12.0f),
       [](const MilitaryUnit* u) { return !(u->hit_points > 0.0f); }},
      {"Truck", MILITARY_HITS_MAX, [](const MilitaryUnit* u) { return u->hits <= 0; }},
      {"GunPost", MILITARY_HITS_MAX, [](const MilitaryUnit* u) { return u->hits <= 0; }},
  };
  for (const auto& c : cases)
    for (float v : {HOSTILE_INF, 1e30f}) {
      SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(v));
      UnitsFixture f;
      const int set = forge_unit_template(&f.fp, unit_kind(c.kind, "Hostile"));
      forge_props_float(&f.fp, set, "HitPoints", v);
      f.open();
      f.add_monster(0.0f, -10.0f, 0.0f);
      const int i = f.place("Hostile", 0.0f, 0.0f, 0.0f);
      ASSERT_GE(i, 0);
      int blows = 0;
      while (blows <= c.most && !c.destroyed(f.unit(i))) {
        const Vec3 fist = vec3(f.unit(i)->position.x, f.unit(i)->position.y, f.unit(i)->position.z + 1.0f);
        ASSERT_EQ(unit_hit_by_monster(f.units, 0, &fist, 1.0f, 12.0f, ++blows), 1) << blows;
      }
      EXPECT_EQ(blows, c.most);
    }
}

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
    // Within a block's play: a boss of the rule comes while its block is played.
    for (float x : {sp->min_delay, sp->respawn_delay, sp->offset_delay, sp->countdown})
      EXPECT_TRUE(std::fabs(x) <= 2.0f * AI_SECONDS_MAX) << x;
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

// The hostile numbers a unit's float keys are tried with: no number either way, the infinities
// and values far beyond any real one.
constexpr float UNIT_HOSTILE[] = {HOSTILE_NAN, -HOSTILE_NAN, HOSTILE_INF, -HOSTILE_INF, 1e30f, -1e30f};

// A unit key's range where it is read: its default for no number, else the value held within
// [lo, hi] (truncated first for a whole number); for a key whose use takes only [lo, hi], a
// value outside gives the default too.
struct HeldRange {
  double fallback, lo, hi;
  bool whole = false;
  bool in_use = false;
  double of(float v) const {
    if (std::isnan(v) || (in_use && !(v >= lo && v <= hi))) return fallback;
    const double x = whole ? std::trunc((double)v) : (double)v;
    return std::fmin(std::fmax(x, lo), hi);
  }
  // The hostile numbers, and for a key in use the range's ends and the floats just outside them.
  std::vector<float> values() const {
    std::vector<float> out(std::begin(HOSTILE_FLOATS), std::end(HOSTILE_FLOATS));
    if (in_use)
      for (float end : {(float)lo, (float)hi})
        out.insert(out.end(), {end, std::nextafter(end, -HOSTILE_INF), std::nextafter(end, HOSTILE_INF)});
    return out;
  }
};
constexpr double WHOLE = WHOLE_DATA_MAX;
HeldRange distance(double fallback) { return {fallback, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX}; }
HeldRange seconds(double fallback) { return {fallback, -DATA_SECONDS_MAX, DATA_SECONDS_MAX}; }
HeldRange speed(double fallback) { return {fallback, -DATA_SPEED_MAX, DATA_SPEED_MAX}; }
HeldRange gain(double fallback) { return {fallback, -WHOLE, WHOLE}; }
HeldRange whole(double fallback) { return {fallback, -WHOLE, WHOLE, true}; }
HeldRange hit_points(double fallback) { return {fallback, -MILITARY_HIT_POINTS_MAX, MILITARY_HIT_POINTS_MAX}; }
HeldRange hits(double fallback) { return {fallback, -MILITARY_HITS_MAX, MILITARY_HITS_MAX, true}; }
HeldRange boss_seconds(double fallback) { return {fallback, -AI_SECONDS_MAX, AI_SECONDS_MAX}; }
HeldRange boss_speed(double fallback) { return {fallback, AI_MIN_SPEED, DATA_SPEED_MAX, false, true}; }

// The first queued event of that kind (and name, when given), or null.
const UnitEvent* queued(const Units* units, int kind, const char* name = nullptr) {
  for (int k = 0; k < units->events.count; k++) {
    const UnitEvent* e = &units->events.events[k];
    if (e->kind == kind && (!name || (e->name && std::strcmp(e->name, name) == 0))) return e;
  }
  return nullptr;
}

using UnitNumbers = std::vector<std::pair<std::string, float>>;
using UnitTexts = std::vector<std::pair<std::string, std::string>>;

// A unit of the kind named "Hostile" whose key is the value (its numbers and texts added, its
// collision box left out when asked), made with its set-up, a monster standing 10 in front.
struct HostileUnit {
  UnitsFixture f;
  int i = -1;
  HostileUnit(const char* kind, const char* key, float v, UnitNumbers numbers, const UnitTexts& texts, bool boxless) {
    ForgeUnitTemplate t = unit_kind(kind, "Hostile");
    numbers.push_back({key, v});
    for (const auto& n : numbers) {
      std::erase_if(t.numbers, [&](const auto& m) { return m.first == n.first; });
      t.numbers.push_back(n);
    }
    t.texts.insert(t.texts.end(), texts.begin(), texts.end());
    if (boxless) t.collision_box.clear();
    t.health.reset();  // the keys the numbers give
    t.energy.reset();
    t.points.reset();
    t.collision_radius.reset();
    forge_unit_template(&f.fp, t);
    f.open();
    f.units->play_low = -1000.0f;
    f.units->play_high = 1000.0f;
    i = f.make("Hostile");
    f.add_monster(0.0f, -10.0f, 0.0f);
  }
  MilitaryUnit* u() { return f.unit(i); }
};

// A unit key read at each hostile number: `read` gives what the unit handed it on to, which
// must be the number held within its range (squared where the unit keeps the square).
struct HostileUnitKey {
  const char* kind;
  const char* key;
  HeldRange range;
  std::function<double(HostileUnit&)> read;
  UnitNumbers numbers = {};
  UnitTexts texts = {};
  bool squared = false;
  bool boxless = false;
};

void expect_held(const std::vector<HostileUnitKey>& cases) {
  for (const auto& c : cases)
    for (float v : UNIT_HOSTILE) {
      SCOPED_TRACE(std::string(c.kind) + " " + c.key + " " + std::to_string(v));
      HostileUnit h(c.kind, c.key, v, c.numbers, c.texts, c.boxless);
      ASSERT_GE(h.i, 0);
      // Compared as floats: the readers keep some whole numbers in floats, and the whole range's
      // end is not one.
      const float want = (float)c.range.of(v);
      EXPECT_EQ((float)c.read(h), c.squared ? want * want : want);
    }
}

// The value of the first queued event of that kind and name (0 when none is queued).
double event_value(HostileUnit& h, int kind) {
  const UnitEvent* e = queued(h.f.units, kind);
  return e ? e->value : 0.0;
}

// What a unit's set-up reads of its data at each hostile number is handed on held within what
// its use can take (distances, seconds, speeds, gains, whole counts), no number as the key's
// default: a helicopter's life span of no number counted down for ever, a truck of no number
// of hits had none, an effect node of infinity was the largest int.
TEST(MilitaryBoundedNumbers, HostileUnitSetUpNumbersReadHeld) {
  const UnitTexts troops = {{"TroopType1", "Soldier"}}, ambient = {{"AmbientEffect", "exhaust"}};
  expect_held({
      {"Tank", "HitPoints", hit_points(51), [](HostileUnit& h) { return h.u()->hit_points; }},
      {"Tank", "Lifespan", seconds(1000), [](HostileUnit& h) { return h.u()->life_span; }},
      {"Helicopter", "HitPoints", hits(1), [](HostileUnit& h) { return h.u()->hits; }},
      {"Helicopter", "TargetRange", distance(35), [](HostileUnit& h) { return h.u()->target_range; }},
      {"Helicopter", "TargetXRange", distance(15), [](HostileUnit& h) { return h.u()->target_x_range; }},
      {"Helicopter", "AttackDuration", seconds(5), [](HostileUnit& h) { return h.u()->attack_duration; }},
      {"Helicopter", "Acceleration", speed(30), [](HostileUnit& h) { return h.u()->acceleration; }},
      {"Helicopter", "Velocity", speed(12), [](HostileUnit& h) { return h.u()->top_velocity; }},
      {"Helicopter", "Lifespan", seconds(1000), [](HostileUnit& h) { return h.u()->life_span; }},
      {"Helicopter", "AttachEffectNode", whole(-1),
       [](HostileUnit& h) {
         const UnitEvent* e = queued(h.f.units, UNIT_EVENT_START_EFFECT, "rotor");
         return e ? e->node : NAN;
       },
       {}, {{"AttachEffect", "rotor"}}},
      {"Truck", "HitPoints", hits(2), [](HostileUnit& h) { return h.u()->hits; }},
      {"Truck", "numTroop1Spawned", whole(5), [](HostileUnit& h) { return h.u()->troop_counts[0]; }, {}, troops},
      {"Truck", "AmbientEffectYOffset", distance(0),
       [](HostileUnit& h) {
         const UnitEvent* e = queued(h.f.units, UNIT_EVENT_START_EFFECT, "exhaust");
         return e ? e->offset.y : NAN;
       },
       {}, ambient},
      {"Truck", "AmbientEffectZOffset", distance(0),
       [](HostileUnit& h) {
         const UnitEvent* e = queued(h.f.units, UNIT_EVENT_START_EFFECT, "exhaust");
         return e ? e->offset.z : NAN;
       },
       {}, ambient},
      {"Truck", "MonsterResponseDist", distance(-1), [](HostileUnit& h) { return h.u()->path.radius_sq; }, {}, {},
       true},
      {"GunPost", "HitPoints", hits(3), [](HostileUnit& h) { return h.u()->hits; }},
      {"Bomber", "HitPoints", hits(1), [](HostileUnit& h) { return h.u()->hits; }},
      {"Bomber", "Height", distance(42), [](HostileUnit& h) { return h.u()->path.points[0].z; }},
      {"Bomber", "Lifespan", seconds(1000), [](HostileUnit& h) { return h.u()->life_span; }},
      {"FinalBomber", "Speed", speed(12), [](HostileUnit& h) { return h.u()->run_speed; }},
  });
}

// What a unit reads of its data as it goes (entering, standing, firing, sinking, scoring, its
// body) at each hostile number is handed on held the same way: a gun post's refire delay of no
// number never fired again, a cop's voice delay of no number never spoke again, a sink of no
// number never ended, and a score of no number or infinity reached the totals.
TEST(MilitaryBoundedNumbers, HostileUnitStepNumbersReadHeld) {
  const auto tank = [](HostileUnit& h) {
    h.u()->behaviour = 0;
    unit_think(h.f.units, h.u());
    return h.u()->track;
  };
  const auto cop = [](HostileUnit& h) {
    h.u()->behaviour = 16;
    h.u()->cop_voice_countdown = h.u()->cop_reload_countdown = -1.0f;
    unit_think(h.f.units, h.u());
    return h.u();
  };
  const auto post_aims = [](HostileUnit& h) {
    MilitaryUnit* u = h.u();
    u->fire_countdown = 100.0f;
    u->target_state = 2;
    u->target_monster = 0;
    u->target_point = h.f.monsters[0].position;
    u->acquire_countdown = 0.01f;
    unit_kind_step(h.f.units, u, 0.125f);
    return u->target_point.z;
  };
  const auto award = [](HostileUnit& h, int kind) {
    unit_award_destroyed(h.f.units, h.u(), 0, 0);
    return event_value(h, kind);
  };
  const auto award_from_set = [](HostileUnit& h, int kind) {
    units_award_from_props(h.f.units, 0, h.f.set("Hostile"), 0);
    return event_value(h, kind);
  };
  const auto type_volume = [](HostileUnit& h) {
    BoundingVolume v;
    unit_collision_volume(h.f.units, h.u(), &v);
    EXPECT_EQ(h.f.units->type_volume_count, 1);
    return h.f.units->type_volumes[0];
  };
  expect_held({
      {"Tank", "Velocity", speed(0), [&](HostileUnit& h) { return tank(h).top_speed; }},
      {"Tank", "ApproachRange", distance(25), [&](HostileUnit& h) { return tank(h).approach_sq; }, {}, {}, true},
      {"Tank", "FleeRange", distance(15), [&](HostileUnit& h) { return tank(h).flee_sq; }, {}, {}, true},
      {"Soldier", "DelayCopVoice", seconds(3), [&](HostileUnit& h) { return cop(h)->cop_voice_countdown; },
       {{"IsCop", 1.0f}}},
      {"Soldier", "CopReloadDelay", seconds(5), [&](HostileUnit& h) { return cop(h)->cop_reload_countdown; },
       {{"IsCop", 1.0f}}},
      {"Soldier", "DelayDukoVoice", seconds(8),
       [](HostileUnit& h) {
         h.u()->behaviour = 128;
         h.u()->voice_countdown = -1.0f;
         h.u()->path.flags = 0;
         soldier_ground_think(h.f.units, h.u());
         return h.u()->voice_countdown;
       },
       {{"IsGrenadier", 1.0f}}},
      {"Soldier", "IdealShootingRange", distance(5),
       [](HostileUnit& h) {
         MilitaryUnit* u = h.u();
         u->behaviour = 16;
         u->path.flags = 0;
         unit_think(h.f.units, u);
         const float mx = h.f.monsters[0].position.x, x = u->path.points[1].x;
         return mx >= u->position.x ? mx - x : x - mx;
       },
       {{"FollowMonster", 1.0f}}},
      {"GunPost", "WeaponRefireDelay", seconds(5),
       [](HostileUnit& h) {
         h.u()->fire_countdown = 0.1f;
         h.u()->fire_sound_played = 1;
         unit_kind_step(h.f.units, h.u(), 0.125f);
         return h.u()->fire_countdown;
       }},
      {"GunPost", "TargetOffsetZ", distance(3), post_aims},
      {"GunPost", "SinkRate", speed(1),
       [](HostileUnit& h) {
         h.u()->hits = 1;
         const Vec3 fist = vec3(0.0f, 0.0f, 1.0f);
         EXPECT_EQ(unit_hit_by_monster(h.f.units, 0, &fist, 1.0f, 12.0f, 1), 1);
         return h.u()->path.speed;
       },
       {{"IsSinkable", 1.0f}}},
      {"Truck", "Health", gain(0), [&](HostileUnit& h) { return award(h, UNIT_EVENT_HEALTH); }},
      {"Truck", "Energy", gain(0), [&](HostileUnit& h) { return award(h, UNIT_EVENT_ENERGY); }},
      {"Truck", "Points", gain(0), [&](HostileUnit& h) { return award(h, UNIT_EVENT_SCORE); }},
      {"Statue", "Health", gain(0), [&](HostileUnit& h) { return award_from_set(h, UNIT_EVENT_HEALTH); }},
      {"Statue", "Energy", gain(0), [&](HostileUnit& h) { return award_from_set(h, UNIT_EVENT_ENERGY); }},
      {"Statue", "Points", gain(0), [&](HostileUnit& h) { return award_from_set(h, UNIT_EVENT_SCORE); }},
      {"Statue", "CollisionRadius", distance(-1), [&](HostileUnit& h) { return type_volume(h).radius; }, {}, {}, false,
       true},
  });
  // A soldier shoots at a monster 10 away along x when its shooting range is beyond 10.
  for (float v : UNIT_HOSTILE) {
    SCOPED_TRACE(v);
    HostileUnit h("Soldier", "ShootingRange", v, {}, {}, false);
    ASSERT_GE(h.i, 0);
    MilitaryUnit* u = h.u();
    u->position.x = h.f.monsters[0].position.x + 10.0f;
    u->behaviour = 16;
    u->path.flags = UNIT_PATH_TURN;
    unit_think(h.f.units, u);
    EXPECT_EQ(u->behaviour == 8, distance(20).of(v) > 10.0);
  }
  // The collision box's six numbers, each held as a distance (no number 0).
  for (float v : UNIT_HOSTILE) {
    SCOPED_TRACE(v);
    UnitsFixture f(false);
    ForgeUnitTemplate t = unit_kind("Statue", "Hostile");
    t.collision_box = {v, -v, v, v, -v, v};
    forge_unit_template(&f.fp, t);
    f.open();
    const int i = f.make("Hostile");
    ASSERT_GE(i, 0);
    BoundingVolume volume;
    unit_collision_volume(f.units, f.unit(i), &volume);
    ASSERT_EQ(f.units->type_volume_count, 1);
    ASSERT_TRUE(f.units->type_volumes[0].has_box);
    for (int k = 0; k < 6; k++)
      EXPECT_EQ(f.units->type_volumes[0].box[k], (float)distance(0).of(t.collision_box[k])) << k;
  }
}

// A boss key read at each hostile number: `read` gives what the boss handed it on to (after its
// set-up, and the step that reads it when there is one), which must be the number held within
// its range.
struct HostileBossKey {
  const char* key;
  ForgeBossTemplate (*kind)();
  HeldRange range;
  std::function<double(BossKindsFixture&, AiObject*)> read;
};

ForgeBossTemplate saucer_kind() { return forge_saucer_template(0.5f); }
ForgeBossTemplate ambient_kind() { return forge_ambient_template(BOSS_BLIMP_AMBIENT, 1.0f); }
const Vec3 BLOW = vec3(1.0f, 0.0f, 0.0f);

// What the bosses and their parts read of their data at each hostile number is handed on held
// within what its use can take (seconds, speeds, hit points and damage, a chance, whole counts),
// no number as the key's default: a leave, return, firing or bomb timer of no number never ran
// out, and damage of no number reached the monsters. A boss's speeds and a helicopter's hits,
// whose use takes one side and less than the family's range, read a value outside it, at either
// end, as the key's default (tried at the ends and just outside them).
TEST(MilitaryBoundedNumbers, HostileBossNumbersReadHeld) {
  const HeldRange chance{0.33, 0.0, 1.0};
  const std::vector<HostileBossKey> cases = {
      {"HitPoints", forge_tank_template, hit_points(51), [](auto&, AiObject* o) { return o->tank_max_hit_points; }},
      {"Acceleration", forge_tank_template, boss_speed(20), [](auto&, AiObject* o) { return o->acceleration; }},
      {"MaxVelocity", forge_tank_template, boss_speed(15), [](auto&, AiObject* o) { return o->max_speed; }},
      {"ShockwaveDamage", forge_tank_template, gain(250), [](auto&, AiObject* o) { return o->shockwave_damage; }},
      {"BombFrequency", forge_tank_template, boss_seconds(10), [](auto&, AiObject* o) { return o->bomb_timer; }},
      {"LeaveDuration", forge_tank_template, HeldRange{20, 0, AI_SECONDS_MAX},
       [](auto&, AiObject* o) { return o->leave_duration; }},
      {"HudId", forge_tank_template, whole(0),
       [](BossKindsFixture& f, AiObject* o) {
         boss_take_damage(f.m, o, 0, 1.0f, 0, BLOW);
         f.drain();
         const std::vector<AiEvent> bars = f.of(AI_EV_BOSS_BAR);
         return bars.empty() ? NAN : (double)bars[0].value;
       }},
      {"HitPoints", forge_helicopter_template, HeldRange{1, 1, MILITARY_HITS_MAX, true, true},
       [](auto&, AiObject* o) { return o->heli_hits_left; }},
      {"Velocity", forge_helicopter_template, boss_speed(20), [](auto&, AiObject* o) { return o->cruise_speed; }},
      {"FiringDelay", forge_helicopter_template, boss_seconds(2),
       [](BossKindsFixture& f, AiObject* o) {
         o->position.x = 75.0f;
         helicopter_think(f.m, o, 0.25f);
         f.monsters[0].position = vec3(o->position.x - 10.0f, o->position.y, o->position.z);
         helicopter_think(f.m, o, 0.25f);
         EXPECT_EQ(o->heli_state, 1);
         return o->fire_timer;
       }},
      {"HitPoints", forge_jumper_template, hit_points(51),
       [](auto&, AiObject* o) { return o->jumper.jumper_max_hit_points; }},
      {"LeaveDelay", forge_jumper_template, boss_seconds(20),
       [](auto&, AiObject* o) { return o->jumper.return_timer; }},
      {"JumpVelocity", forge_jumper_template, HeldRange{20, JUMPER_MIN_JUMP_VELOCITY, DATA_SPEED_MAX, false, true},
       [](auto&, AiObject* o) { return o->path_rate; }},
      {"DamageDelay", forge_jumper_bomb_template, boss_seconds(1), [](auto&, AiObject* o) { return o->arming_timer; }},
      {"Velocity", forge_jumper_bomb_template, speed(10), [](auto&, AiObject* o) { return o->path_rate; }},
      {"Damage", forge_jumper_bomb_template, gain(50),
       [](BossKindsFixture& f, AiObject* o) {
         o->arming_timer = 0.0f;
         boss_take_damage(f.m, o, 0, 1.0f, 0, BLOW);
         f.drain();
         const std::vector<AiEvent> hurt = f.of(AI_EV_DAMAGE);
         return hurt.empty() ? NAN : -(double)hurt[0].amount;
       }},
      {"HitPoints", saucer_kind, hit_points(51), [](auto&, AiObject* o) { return o->saucer.saucer_max_hit_points; }},
      {"WhirlwindLaunchDelay", saucer_kind, boss_seconds(3), [](auto&, AiObject* o) { return o->saucer.attack_delay; }},
      {"WhirlwindChance", saucer_kind, chance, [](auto&, AiObject* o) { return o->saucer.whirlwind_chance; }},
      {"LeaveDelay", saucer_kind, boss_seconds(20), [](auto&, AiObject* o) { return o->saucer.leave_timer; }},
      {"ReturnDuration", saucer_kind, boss_seconds(20),
       [](BossKindsFixture& f, AiObject* o) {
         o->saucer.saucer_flags = SAUCER_FLAG_LEAVING;
         saucer_path_end(f.m, o);
         return o->saucer.leave_timer;
       }},
      {"NumTrips", ambient_kind, whole(3), [](auto&, AiObject* o) { return o->trips_left; }},
      {"Velocity", ambient_kind, speed(12), [](auto&, AiObject* o) { return o->pass_speed; }},
  };
  for (const auto& c : cases)
    for (float v : c.range.values()) {
      SCOPED_TRACE(std::string(c.kind().name) + " " + c.key + " " + std::to_string(v));
      BossKindsFixture f;
      boss_template(&f.fp, c.kind(), "HostileBoss", {{c.key, v}});
      f.add_monster(0.0f, -30.0f, 0.0f);
      f.open();
      AiObject* o = f.make("HostileBoss", 20.0f, 60.0f, 30.0f);
      ASSERT_TRUE(o);
      EXPECT_EQ((float)c.read(f, o), (float)c.range.of(v));
    }
}

// A jumper's "Location" is in use within JUMPER_REACH of the block's middle on each axis: a
// coordinate at the reach's ends is its own, one just beyond it, far inside the data's range or
// no number reads as its entry point's (-100, -10, 0), the others kept. From 5e4 units out its
// first leap took over half an hour.
TEST(MilitaryBoundedNumbers, AJumpersPlaceBeyondItsReachReadsAsItsEntryPoint) {
  const float entry[3] = {-100.0f, -10.0f, 0.0f};
  const float values[] = {JUMPER_REACH,
                          -JUMPER_REACH,
                          std::nextafter(JUMPER_REACH, HOSTILE_INF),
                          std::nextafter(-JUMPER_REACH, -HOSTILE_INF),
                          0.8f * DATA_DISTANCE_MAX,
                          HOSTILE_NAN};
  for (int axis = 0; axis < 3; axis++)
    for (float v : values) {
      SCOPED_TRACE(std::to_string(axis) + " " + std::to_string(v));
      BossKindsFixture f;
      ForgeBossTemplate t = forge_jumper_template();
      std::vector<float> place = {10.0f, 5.0f, 2.0f};
      place[(size_t)axis] = v;
      t.lists.push_back({"Location", place});
      boss_template(&f.fp, t, "HostileJumper", {});
      f.open();
      AiObject* o = f.make("HostileJumper");
      ASSERT_TRUE(o);
      const float got[3] = {o->position.x, o->position.y, o->position.z};
      for (int k = 0; k < 3; k++) {
        const float want = k != axis ? place[(size_t)k] : std::fabs(v) <= JUMPER_REACH ? v : entry[k];
        EXPECT_EQ(got[k], want) << k;
      }
    }
}

// A boss whose hit points are a hostile number is still beaten by blows as one of real data
// is, its health bar always a number: no number has the default's hit points (the third blow
// of 20 beats 51), none or fewer falls at the first blow, and the infinities and 1e30 fall at
// the fiftieth, the most a boss's data can ask. A helicopter counts one hit a blow, in use from
// one to fifty: a number outside reads as its default, one, and it falls at the first blow (at
// fifty, at the fiftieth). A boss of no number of hit points took every blow unbeaten, one of
// minus infinity showed a bar of no number and one of none a bar of minus infinity; held at the
// largest whole number, no block's worth of blows beat it; a helicopter of fewer than one hit
// took no blow at all.
TEST(MilitaryBoundedNumbers, HostileBossHitPointsLeaveABossBeatenByBlows) {
  const int most_blows = (int)(MILITARY_HIT_POINTS_MAX / 20.0f);
  const auto taken_off = [most_blows](float v) { return std::isnan(v) ? 3 : v > 1.0f ? most_blows : 1; };
  const auto counted = [](float v) { return v >= 1.0f && v <= (float)MILITARY_HITS_MAX ? (int)v : 1; };
  const float hits_max = (float)MILITARY_HITS_MAX;
  const struct {
    ForgeBossTemplate (*kind)();
    void (*ready)(AiObject*);  // ready for the next blow: its flight, spin or shield over
    std::function<int(float)> blows;
    int most;
    std::vector<float> ends;  // values beside the hostile ones: the ends of its use and just outside
  } cases[] = {
      {forge_tank_template, [](AiObject*) {}, taken_off, most_blows, {}},
      {forge_jumper_template, [](AiObject* o) { o->jumper.jumper_flags &= ~0x2u; }, taken_off, most_blows, {}},
      {saucer_kind, [](AiObject* o) { o->saucer.saucer_flags = 0; }, taken_off, most_blows, {}},
      {forge_helicopter_template, [](AiObject* o) { o->spinning = 0; }, counted, MILITARY_HITS_MAX,
       {1.0f, std::nextafter(1.0f, 0.0f), 0.5f, hits_max, std::nextafter(hits_max, HOSTILE_INF)}},
  };
  for (const auto& c : cases) {
    std::vector<float> values(std::begin(HOSTILE_FLOATS), std::end(HOSTILE_FLOATS));
    values.push_back(0.0f);  // a health bar of hit points left over none
    values.insert(values.end(), c.ends.begin(), c.ends.end());
    for (float v : values) {
      SCOPED_TRACE(std::string(c.kind().name) + " " + std::to_string(v));
      BossKindsFixture f;
      boss_template(&f.fp, c.kind(), "HostileBoss", {{"HitPoints", v}});
      f.add_monster(0.0f, -30.0f, 0.0f);
      f.open();
      AiObject* o = f.make("HostileBoss");
      ASSERT_TRUE(o);
      int beaten_at = 0;
      for (int blow = 1; blow <= c.most + 1 && !beaten_at; blow++) {
        c.ready(o);
        boss_take_damage(f.m, o, 0, 20.0f, 0, BLOW);
        f.drain();
        if (ai_boss_defeated(f.m)) beaten_at = blow;
      }
      for (const AiEvent& bar : f.of(AI_EV_BOSS_BAR)) EXPECT_TRUE(std::isfinite(bar.amount)) << bar.amount;
      EXPECT_EQ(beaten_at, c.blows(v));
    }
  }
}

}  // namespace
