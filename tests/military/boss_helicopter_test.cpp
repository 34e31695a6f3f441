// The helicopter boss and the ambient craft: the path choice (flown backwards from the left,
// raised over buildings near the street, heights eased), the default pass of damaged path
// data, the hover and volley, the delayed explosion after the fatal hit, the escape route, the
// ambient craft's trips and coin toss, and the ambient saucer's hover.
#include "military/boss_damage.h"
#include "military/boss_helicopter.h"
#include "tests/military/boss_kinds_fixture.h"

#include <cmath>

namespace {

using Path = std::vector<std::vector<float>>;

int set_index(const ForgeProps& fp, const char* name) {
  for (size_t i = 0; i < fp.sets.size(); i++)
    if (fp.sets[i].name == name) return (int)i;
  return -1;
}

// A fixture whose helicopter template flies these paths.
void open_with_paths(BossKindsFixture& f, const std::vector<Path>& paths, float num_paths = -1.0f,
                     float num_points = -1.0f) {
  forge_helicopter_paths(&f.fp, set_index(f.fp, FORGE_HELICOPTER_TEMPLATE), paths, num_paths, num_points);
  f.open();
}

// The helicopter made at x and given its first path.
AiObject* helicopter_at(BossKindsFixture& f, float x) {
  AiObject* o = f.make(FORGE_HELICOPTER_TEMPLATE);
  EXPECT_TRUE(o);
  o->position.x = x;
  f.events.clear();
  helicopter_think(f.m, o, 0.25f);
  return o;
}

Vec3 key(const AiObject* o, int k) { return o->path_keys[k].position; }

TEST(BossHelicopter, PathFlownBackwardsFromTheLeft) {
  const Path path = {{60.0f, 0.0f, 30.0f}, {0.0f, 20.0f, 30.0f}, {-60.0f, 0.0f, 30.0f}};
  for (float x : {-75.0f, -0.01f, 0.0f, 75.0f}) {
    BossKindsFixture f;
    open_with_paths(f, {path});
    AiObject* o = helicopter_at(f, x);
    ASSERT_EQ(o->path_key_count, 3);
    EXPECT_EQ(key(o, 0).x, x < 0.0f ? -60.0f : 60.0f) << x;
    EXPECT_EQ(o->path_keys[0].time, 0.0f);
    EXPECT_EQ(o->motion_mode, AI_MOTION_KEYED);
    EXPECT_EQ(o->heli_state, 0);
  }
}

TEST(BossHelicopter, PointsNearTheStreetRiseOverTheNearestBuilding) {
  struct Case {
    float x, z;
    float expected_z;
  } cases[] = {
      {0.0f, 10.0f, 25.5f},   // over the building: 5 floors x 3 + 10.5
      {40.0f, 10.0f, 25.5f},  // the last x that is raised
      {40.5f, 10.0f, 10.0f},  // past |x| 40: never raised though the building is near
      {-29.0f, 10.0f, 25.5f}, // 19 beyond its edge
      {-31.0f, 10.0f, 10.0f}, // 21 beyond its edge
      {-30.0f, 30.0f, 30.0f}, // already above
  };
  for (const Case& c : cases) {
    BossKindsFixture f;
    f.add_building(-100.0f, 0.0f, -95.0f, 10.0f, 20);  // far away: never the nearest
    const Path path = {{200.0f, 0.0f, 100.0f}, {c.x, 5.0f, c.z}, {-200.0f, 0.0f, 100.0f}};
    open_with_paths(f, {path});
    f.add_building(-10.0f, 0.0f, 30.0f, 10.0f, 5);
    AiObject* o = helicopter_at(f, 75.0f);
    ASSERT_EQ(o->path_key_count, 3);
    EXPECT_EQ(key(o, 1).z, c.expected_z) << c.x;
  }
}

TEST(BossHelicopter, LowNeighboursOfAPointRiseByAThird) {
  struct Case {
    Path path;
    float first_z;
  } cases[] = {
      {{{100.0f, 0.0f, 10.0f}, {100.0f, 0.0f, 40.0f}, {-100.0f, 0.0f, 40.0f}}, 20.0f},  // 30 apart: eased
      {{{100.0f, 0.0f, 30.0f}, {100.0f, 0.0f, 40.0f}, {-100.0f, 0.0f, 40.0f}}, 30.0f},  // 10 below: kept
      {{{100.0f, 60.0f, 10.0f}, {100.0f, 0.0f, 40.0f}, {-100.0f, 0.0f, 40.0f}}, 10.0f}, // too far: kept
      {{{100.0f, 0.0f, 10.0f}, {100.0f, 0.0f, 40.0f}}, 10.0f},                           // no interior point
  };
  for (const Case& c : cases) {
    BossKindsFixture f;
    open_with_paths(f, {c.path});
    AiObject* o = helicopter_at(f, 75.0f);
    EXPECT_NEAR(key(o, 0).z, c.first_z, 1e-4f);
  }
}

// Damaged or missing path data falls back to the default pass and never reads past 24 points.
TEST(BossHelicopter, DamagedPathsFallBackToTheDefaultPass) {
  Path one = {{10.0f, 0.0f, 30.0f}};
  Path long_path;
  for (int i = 0; i < 30; i++) long_path.push_back({100.0f - 5.0f * (float)i, 0.0f, 30.0f});
  struct Case {
    std::vector<Path> paths;
    float num_paths, num_points;
    int keys;
    float first_x;
  } cases[] = {
      {{one}, -1.0f, -1.0f, 2, 150.0f},       {{long_path}, -1.0f, -1.0f, 24, 100.0f},
      {{long_path}, -1.0f, 1e9f, 24, 100.0f}, {{one}, 0.0f, -1.0f, 2, 150.0f},
      {{one}, 1e9f, -1.0f, 2, 150.0f},        {{one}, -5.0f, -1.0f, 2, 150.0f},
      {{one, one}, -1.0f, -3.0f, 2, 150.0f},  {{long_path}, 0.5f, -1.0f, 2, 150.0f},
  };
  for (const Case& c : cases) {
    BossKindsFixture f;
    open_with_paths(f, c.paths, c.num_paths, c.num_points);
    AiObject* o = helicopter_at(f, 75.0f);
    EXPECT_EQ(o->path_key_count, c.keys) << c.num_paths << " " << c.num_points;
    EXPECT_EQ(key(o, 0).x, c.first_x);
    for (int i = 0; i < 40; i++) f.step(0.25f);
  }
}

TEST(BossHelicopter, HoversAndFiresAtAMonsterInsideFifty) {
  for (float distance : {49.9f, 50.0f}) {
    BossKindsFixture f;
    open_with_paths(f, {});
    AiObject* o = helicopter_at(f, 75.0f);
    f.add_monster(o->position.x - distance, o->position.y, o->position.z);
    helicopter_think(f.m, o, 0.25f);
    const int engaged = distance < HELI_ENGAGE_RANGE;
    EXPECT_EQ(o->heli_state, engaged ? 1 : 0) << distance;
    EXPECT_EQ(o->target_monster, engaged ? 0 : -1);
    if (!engaged) continue;
    for (int i = 0; i < 8; i++) helicopter_think(f.m, o, 0.25f);  // FiringDelay 2 runs out
    EXPECT_EQ(o->heli_state, 2);
    EXPECT_EQ(o->target_monster, -1);
  }
}

// After its volley the helicopter speeds up again at 40 a second to its cruise speed and holds
// it; at the end of a path it takes a new one with its guns set to re-centre.
TEST(BossHelicopter, ItSpeedsBackUpToItsCruiseSpeedAndRecentresOnANewPath) {
  BossKindsFixture f;
  ForgeBossWeaponCluster guns;
  guns.weapons = {{"Gun1", {{"MaxFiringRange", 30}}, {}}, {"Gun2", {{"MaxFiringRange", 30}}, {}}};
  forge_boss_weapon_system(&f.fp, set_index(f.fp, FORGE_HELICOPTER_TEMPLATE), "HeliGuns", {guns});
  open_with_paths(f, {});
  AiObject* o = helicopter_at(f, 75.0f);
  const float cruise = o->cruise_speed;
  ASSERT_GT(cruise, 0.0f);
  f.add_monster(o->position.x - 10.0f, o->position.y, o->position.z);
  helicopter_think(f.m, o, 0.25f);
  ASSERT_EQ(o->heli_state, 1);
  for (int i = 0; i < 8; i++) helicopter_think(f.m, o, 0.25f);  // slowed down, the volley fired
  ASSERT_EQ(o->heli_state, 2);
  EXPECT_FLOAT_EQ(o->speed, 0.0f);
  f.monsters[0].position.x = 1000.0f;  // gone: it does not engage again
  float last = o->speed;
  for (int i = 0; i < 12; i++) {
    helicopter_think(f.m, o, 0.25f);
    EXPECT_NEAR(o->speed, std::fmin(last + 10.0f, cruise), 1e-4f) << i;
    EXPECT_FLOAT_EQ(o->path_rate, o->speed);
    last = o->speed;
  }
  EXPECT_FLOAT_EQ(o->speed, cruise);
  ASSERT_GT(o->weapon_count, 0);
  for (int k = 0; k < o->weapon_count; k++) o->weapons[k].turret.limits.recenter_when_no_target = 0;
  o->path_time = 5.0f;
  EXPECT_EQ(helicopter_path_end(f.m, o), 1);
  EXPECT_EQ(o->heli_state, 0);
  EXPECT_FLOAT_EQ(o->path_time, 0.0f);
  EXPECT_GE(o->path_key_count, 2);
  for (int k = 0; k < o->weapon_count; k++) EXPECT_EQ(o->weapons[k].turret.limits.recenter_when_no_target, 1) << k;
}

// The fatal hit arms a 0.35 s countdown that runs on every step until the explosion is queued
// once.
TEST(BossHelicopter, ExplosionAfterTheFatalHitFiresOnce) {
  for (float step : {0.1f, 0.25f, 1.0f / 60.0f}) {
    BossKindsFixture f;
    open_with_paths(f, {});
    AiObject* o = helicopter_at(f, 75.0f);
    o->heli_hits_left = 1;
    const int k = f.add_monster(o->position.x - 5.0f, o->position.y, o->position.z);
    boss_take_damage(f.m, o, k, 10.0f, 0, vec3(1.0f, 0.0f, 0.0f));
    ASSERT_EQ(o->shot_down, 1);
    size_t starts = 0;
    const float fired_at = f.effect_after("HeliExplode", step, 100, [&] { helicopter_think(f.m, o, step); }, &starts);
    EXPECT_EQ(starts, 1u) << step;
    EXPECT_GE(fired_at, HELI_EXPLODE_DELAY - 1e-4f);
    EXPECT_LT(fired_at, HELI_EXPLODE_DELAY + step);
  }
}

TEST(BossHelicopter, ShotDownItFleesAlongTheEscapeRouteAndGoes) {
  BossKindsFixture f;
  open_with_paths(f, {});
  AiObject* o = helicopter_at(f, -30.0f);
  o->shot_down = 1;
  EXPECT_EQ(helicopter_path_end(f.m, o), 1);
  EXPECT_EQ(o->fleeing, 1);
  ASSERT_EQ(o->path_key_count, 6);
  EXPECT_EQ(key(o, 1).x, -100.0f);
  EXPECT_NEAR(o->path_keys[2].time - o->path_keys[1].time, std::sqrt(10000.0f + 1600.0f), 1e-3f);
  EXPECT_EQ(key(o, 5).y, 165.0f);
  int removed_after = -1;
  for (int i = 0; i < 2000 && removed_after < 0; i++) {
    f.step(0.05f);
    if (!o->live) removed_after = i;
  }
  EXPECT_GT(removed_after, 0);
  EXPECT_GE(f.of(AI_EV_START_EFFECT, "HeliExplode").size(), 2u);  // the rotors smoke
}

TEST(BossHelicopter, PreferredTargetDrawnFromOneIsTheLastMonster) {
  BossKindsFixture f;
  open_with_paths(f, {});
  AiObject* o = f.make(FORGE_HELICOPTER_TEMPLATE);
  f.add_monster(100.0f, 0.0f, 0.0f);
  f.add_monster(120.0f, 0.0f, 0.0f);
  rng_set_seed(SEED_DRAWS_ONE);
  boss_pick_path(f.m, o);
  EXPECT_EQ(o->preferred_target, 1);
}

TEST(AmbientCraft, TripsThenACoinTossAtEveryEnd) {
  for (int kind : {BOSS_BLIMP_AMBIENT, BOSS_SAUCER_AMBIENT}) {
    int removed = 0, kept = 0;
    for (uint32_t seed = 1; seed <= 40; seed++) {
      BossKindsFixture f;
      f.open();
      AiObject* o = f.make(kind == BOSS_BLIMP_AMBIENT ? FORGE_BLIMP_AMBIENT_TEMPLATE : FORGE_SAUCER_AMBIENT_TEMPLATE,
                           20.0f, 60.0f, 30.0f);
      ASSERT_TRUE(o);
      o->trips_left = 1;
      EXPECT_EQ(ambient_path_end(f.m, o), 1);
      EXPECT_EQ(o->trips_left, 0);
      rng_set_seed(seed * 7919u);
      const float draw = peek_draw();
      const int result = ambient_path_end(f.m, o);
      EXPECT_EQ(result == AI_REMOVE, draw >= 0.5f);
      if (result == AI_REMOVE) {
        removed++;
        continue;
      }
      kept++;
      EXPECT_EQ(o->trips_left, -1);
      EXPECT_EQ(o->path_time, 0.0f);
      rng_set_seed(seed * 104729u);
      const float later = peek_draw();
      EXPECT_EQ(ambient_path_end(f.m, o) == AI_REMOVE, later >= 0.5f);
    }
    EXPECT_GT(removed, 0);
    EXPECT_GT(kept, 0);
  }
}

// Touching its hover point is not yet passing it: the hover starts once the saucer is beyond.
TEST(AmbientCraft, SaucerHoversOnlyOnceItHasPassedItsPoint) {
  for (const float dir : {1.0f, -1.0f}) {
    BossKindsFixture f;
    f.open();
    AiObject* o = f.make(FORGE_SAUCER_AMBIENT_TEMPLATE, 20.0f, 60.0f, 30.0f);
    ASSERT_TRUE(o);
    o->hover_x = 5.0f;
    o->previous_x = 5.0f - dir;
    const float xs[] = {5.0f, 5.0f + dir};
    const int states[] = {0, 1};
    for (int i = 0; i < 2; i++) {
      o->position.x = xs[i];
      ambient_saucer_frame_step(f.m, o, 0.05f);
      EXPECT_EQ(o->hover_state, states[i]) << dir << " at " << xs[i];
    }
  }
}

TEST(AmbientCraft, SaucerHoversOnceAtItsPointThenLeaves) {
  BossKindsFixture f;
  f.open();
  AiObject* o = f.make(FORGE_SAUCER_AMBIENT_TEMPLATE, 20.0f, 60.0f, 30.0f);
  ASSERT_TRUE(o);
  AiObject* top = ai_get_object(f.m, o->top_part);
  ASSERT_TRUE(top);
  o->hover_x = 0.0f;
  float hover_started = -1.0f, left = -1.0f, x_at_hover = 0.0f;
  for (float t = 0.05f; t < 30.0f && left < 0.0f; t += 0.05f) {
    f.step(0.05f);
    if (hover_started < 0.0f && o->hover_state == 1) {
      hover_started = t;
      x_at_hover = o->position.x;
    }
    if (hover_started >= 0.0f && o->hover_state == 2) left = t;
  }
  ASSERT_GE(hover_started, 0.0f);
  EXPECT_NEAR(x_at_hover, 0.0f, 2.0f);
  EXPECT_GE(left - hover_started, 5.0f - 0.06f);
  EXPECT_LE(left - hover_started, 8.0f + 0.06f);
  EXPECT_EQ(top->position.x, o->position.x);
  for (int i = 0; i < 40; i++) f.step(0.05f);
  EXPECT_FLOAT_EQ(o->path_rate, 24.0f);
}

}  // namespace
