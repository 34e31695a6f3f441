// Unit movement (paths, splines, tracking, flight) and the per-step update of the module
// (the airstrike, the views it keeps, projectile shots, the trim of the pool).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "military/unit_movement.h"
#include "military/unit_queries.h"
#include "tests/military/units_fixture.h"

namespace {

constexpr float PI = 3.14159265f;

std::vector<UnitEvent> drain(Units* units) {
  std::vector<UnitEvent> out(UNIT_EVENT_CAPACITY);
  out.resize((size_t)units_drain_events(units, out.data(), UNIT_EVENT_CAPACITY));
  return out;
}

void set_path(MilitaryUnit* u, int mode, std::vector<Vec3> points, float speed, int flags = 0) {
  UnitPath* p = &u->path;
  *p = UnitPath{};
  for (size_t i = 0; i < points.size(); i++) {
    p->points[i] = points[i];
    p->key_times[i] = (float)i;
  }
  p->count = (int)points.size();
  p->speed = speed;
  p->flags = flags;
  p->active = 1;
  p->move_mode = mode;
}

TEST(UnitMovement, PathsOfOnePointAndTheHoldFlag) {
  struct Case {
    const char* what;
    int mode;
    std::vector<Vec3> points;
    int flags;
    Vec3 expected;  // after one second at speed 1
  };
  const Case cases[] = {
      {"a polyline of one point never moves", UNIT_MOVE_POLYLINE, {{5, 5, 0}}, 0, {1, 1, 0}},
      {"a spline of one point sits on it", UNIT_MOVE_SPLINE, {{5, 5, 0}}, 0, {5, 5, 0}},
      {"a polyline on hold still moves", UNIT_MOVE_POLYLINE, {{0, 0, 0}, {0, 4, 0}}, UNIT_PATH_HOLD, {0, 1, 0}},
      {"a spline on hold does not", UNIT_MOVE_SPLINE, {{0, 0, 0}, {0, 4, 0}, {0, 8, 0}}, UNIT_PATH_HOLD, {1, 1, 0}},
  };
  for (const Case& c : cases) {
    UnitsFixture f;
    f.open();
    const int i = f.make("Statue", 1, 1, 0);
    set_path(f.unit(i), c.mode, c.points, 1.0f, c.flags);
    f.step(1.0f);
    EXPECT_FLOAT_EQ(f.unit(i)->position.x, c.expected.x) << c.what;
    EXPECT_FLOAT_EQ(f.unit(i)->position.y, c.expected.y) << c.what;
    EXPECT_FLOAT_EQ(f.unit(i)->matrix.m[13], c.expected.y) << c.what;
  }
}

TEST(UnitMovement, ClosedSplineHasEqualEndTangentsAndLoops) {
  UnitsFixture f;
  f.open();
  const int i = f.make("Statue");
  MilitaryUnit* u = f.unit(i);
  set_path(u, UNIT_MOVE_SPLINE, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}}, 1.0f,
           UNIT_PATH_FACE | UNIT_PATH_VELOCITY);
  f.step(0.5f);
  ASSERT_TRUE(u->path.tangents_built);
  EXPECT_TRUE(u->path.closed);
  EXPECT_EQ(std::memcmp(&u->path.tangents[0], &u->path.tangents[4], sizeof(Vec3)), 0);
  EXPECT_FLOAT_EQ(u->path.tangents[0].x, 5.0f);  // (P1 - P3) / 2
  EXPECT_FLOAT_EQ(u->path.tangents[0].y, -5.0f);
  f.step(4.0f);  // past the last key: the loop wraps the time back
  EXPECT_FLOAT_EQ(u->path.spline_time, 0.5f);
  EXPECT_EQ(u->path.active, 1);
  // An open spline stops at its end.
  set_path(u, UNIT_MOVE_SPLINE, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, 1.0f);
  f.step(5.0f);
  EXPECT_FLOAT_EQ(u->position.y, 10.0f);
  EXPECT_FLOAT_EQ(u->path.spline_time, 2.0f);
}

TEST(UnitMovement, PolylineSegmentsFacingAndTheEnd) {
  UnitsFixture f;
  f.open();
  const int i = f.make("Statue");
  MilitaryUnit* u = f.unit(i);
  set_path(u, UNIT_MOVE_POLYLINE, {{0, 0, 0}, {0, 10, 0}, {-10, 10, 0}}, 5.0f, UNIT_PATH_FACE);
  f.step(1.0f);
  EXPECT_FLOAT_EQ(u->position.y, 5.0f);
  EXPECT_FLOAT_EQ(u->heading, 0.0f);
  f.step(1.5f);
  EXPECT_EQ(u->path.segment, 1);
  EXPECT_FLOAT_EQ(u->position.x, 0.0f);  // a passed segment starts the next one at its beginning
  f.step(1.0f);
  EXPECT_FLOAT_EQ(u->position.x, -5.0f);
  EXPECT_NEAR(u->heading, PI / 2.0f, 1e-6f);
  f.step(3.0f);
  EXPECT_FLOAT_EQ(u->position.x, -10.0f);
  EXPECT_EQ(u->path.active, 0);
}

// A tank tracking the monsters: set up by hand as its AI would.
MilitaryUnit* tracking_tank(UnitsFixture* f, float x, float heading, float facing) {
  const int i = f->place("Tank", x, -7.5f, 0.0f);
  MilitaryUnit* u = f->unit(i);
  u->behaviour = 1;
  u->heading = heading;
  u->path.move_mode = UNIT_MOVE_TRACK;
  UnitTracking* t = &u->track;
  t->top_speed = 6.0f;
  t->approach_sq = 25.0f * 25.0f;
  t->flee_sq = 15.0f * 15.0f;
  t->facing = facing;
  t->drive_state = 1;
  t->kept_target = -1;
  return u;
}

TEST(UnitMovement, TankTurnsAroundForATargetBehindIt) {
  UnitsFixture f;
  f.open();
  // Heading pi/2 drives toward -x; facing -1.
  MilitaryUnit* u = tracking_tank(&f, 0.0f, PI / 2.0f, -1.0f);
  f.add_monster(40.0f, 0.0f, 0.0f);  // behind
  const float dt = 0.1f;
  f.step(dt);
  EXPECT_EQ(u->track.drive_state, 2);
  float x = u->position.x;
  int steps = 1;
  while (u->track.turn_distance < 10.0f && steps < 200) {
    f.step(dt);
    steps++;
  }
  EXPECT_LT(u->position.x, x - 9.0f);  // it drove on about 10 units first
  x = u->position.x;
  const float heading = u->heading;
  f.step(dt);
  EXPECT_FLOAT_EQ(u->position.x, x);  // turning on the spot
  EXPECT_NEAR(u->heading, heading + (PI / 2.0f) * dt, 1e-5f);
  for (int s = 0; s < 25 && u->track.drive_state == 2; s++) f.step(dt);
  EXPECT_EQ(u->track.drive_state, 1);
  EXPECT_FLOAT_EQ(u->track.facing, 1.0f);
  EXPECT_NEAR(u->heading, -PI / 2.0f, 1e-5f);
  for (int s = 0; s < 30; s++) f.step(dt);
  EXPECT_GT(u->position.x, x);  // driving toward the monster again
}

TEST(UnitMovement, TankInsideTheFleeRangeDwellsThenBacksOff) {
  UnitsFixture f;
  f.open();
  MilitaryUnit* u = tracking_tank(&f, 0.0f, -PI / 2.0f, 1.0f);  // toward +x
  u->track.dwell = 1.2f;
  f.add_monster(12.0f, -7.5f, 0.0f);  // ahead, inside the flee range
  const float dt = 0.1f;
  for (int s = 0; s < 12; s++) f.step(dt);
  EXPECT_FLOAT_EQ(u->position.x, 0.0f);
  EXPECT_EQ(u->track.speed, 0.0f);
  for (int s = 0; s < 20; s++) f.step(dt);
  // Out of the flee range (15) it brakes again and stands between the ranges.
  EXPECT_LT(u->position.x, -3.0f);
  EXPECT_GT(u->position.x, -13.0f);
  EXPECT_EQ(u->track.speed, 0.0f);
  std::vector<int> sounds;
  for (const UnitEvent& e : drain(f.units))
    if (e.kind == UNIT_EVENT_SOUND) sounds.push_back(e.param);
  EXPECT_EQ(sounds, (std::vector<int>{1, 0}));
}

// A tank far from its target (beyond the approach range) waits its dwell of 2 s standing, then
// drives toward it at up to its top speed.
TEST(UnitMovement, TankFarFromItsTargetDwellsThenDrives) {
  UnitsFixture f;
  f.open();
  MilitaryUnit* u = tracking_tank(&f, 0.0f, -PI / 2.0f, 1.0f);  // toward +x
  f.add_monster(60.0f, -7.5f, 0.0f);
  const float dt = 0.1f;
  for (int s = 0; s < 19; s++) f.step(dt);
  EXPECT_FLOAT_EQ(u->position.x, 0.0f);
  EXPECT_EQ(u->track.speed, 0.0f);
  for (int s = 0; s < 20; s++) f.step(dt);
  EXPECT_GT(u->position.x, 3.0f);
  EXPECT_FLOAT_EQ(u->track.speed, 6.0f);
}

// Between the flee and approach ranges a moving tank coasts to a stop at 0, from either way.
TEST(UnitMovement, ACoastingTankStopsAtZero) {
  for (const float speed : {3.0f, -3.0f}) {
    UnitsFixture f;
    f.open();
    MilitaryUnit* u = tracking_tank(&f, 0.0f, -PI / 2.0f, 1.0f);
    u->track.speed = speed;
    f.add_monster(20.0f, -7.5f, 0.0f);
    for (int s = 0; s < 10; s++) {
      f.step(0.1f);
      EXPECT_GE(u->track.speed * speed, 0.0f) << speed << " never reversed, step " << s;
    }
    EXPECT_EQ(u->track.speed, 0.0f) << speed;
    const float x = u->position.x;
    f.step(0.1f);
    EXPECT_EQ(u->position.x, x) << speed;
  }
}

TEST(UnitMovement, TruckSkidsTo144DegreesAndCanBePickedUp) {
  UnitsFixture f;
  f.open();
  const int i = f.make("Truck", 100, -8, 0);
  MilitaryUnit* u = f.unit(i);
  u->behaviour = 2;
  u->drive_away = 0;
  set_path(u, UNIT_MOVE_POLYLINE, {{100, -8, 0}, {90, -8, 0}}, 20.0f);
  f.step(1.0f);
  EXPECT_EQ(u->behaviour, 7);
  EXPECT_NEAR(u->heading * 180.0f / PI, 144.0f, 1e-4f);
  const Vec3 end = u->position;
  for (int s = 0; s < 10 && u->behaviour == 7; s++) f.step(0.1f);
  EXPECT_EQ(u->behaviour, 4);
  EXPECT_FLOAT_EQ(u->position.x, end.x - 3.0f);
  EXPECT_FLOAT_EQ(u->position.y, end.y + 4.0f);
  EXPECT_NE(u->flags & Pickupable, 0u);
  EXPECT_FLOAT_EQ(u->think_interval, 0.25f);
}

TEST(UnitMovement, FinalBomberOnItsRunExplodesOnTheGround) {
  UnitsFixture f(false);
  ForgeUnitTemplate fb = forge_unit_kinds()[7];
  fb.texts.push_back({"ExplodeEffect", "boom"});
  forge_unit_template(&f.fp, fb);
  f.open();
  const int i = f.place("FinalBomber", 0, 0, 3);
  MilitaryUnit* u = f.unit(i);
  u->behaviour = 2;
  u->path.move_mode = UNIT_MOVE_PHYSICS;
  u->velocity = vec3(0, 0, -10);
  drain(f.units);
  for (int s = 0; s < 20 && u->behaviour == 2; s++) f.step(0.05f);
  EXPECT_EQ(u->behaviour, 3);
  bool boom = false;
  for (const UnitEvent& e : drain(f.units)) boom = boom || (e.name && std::string(e.name) == "boom");
  EXPECT_TRUE(boom);
}

TEST(UnitMovement, KnockedFlyingFromAMonsterFacingPlusX) {
  UnitsFixture f;
  f.open();
  for (int k = 0; k < 20; k++) {
    const int i = f.make("Soldier", 0, 0, 0);
    MilitaryUnit* u = f.unit(i);
    unit_knock_flying(f.units, u, -PI / 2.0f);  // the monster's forward is +x
    EXPECT_EQ(u->state, UNIT_FLYING);
    // From 330 degrees back by 20 to 120 degrees: toward the viewer, mostly on the +x side.
    const float angle = std::atan2(u->velocity.y, u->velocity.x);
    EXPECT_GE(angle, 5.7595863f - 2.0f * PI - 1.2217306f - 1e-4f);
    EXPECT_LE(angle, 5.7595863f - 2.0f * PI + 1e-4f);
    EXPECT_GE(u->velocity.z, 15.0f * 0.8f);
    EXPECT_LE(u->velocity.z, 15.0f * 1.3f);
    EXPECT_GE(std::fabs(u->spin.x), 2.0f * PI);
    EXPECT_EQ(u->volume.kind, BOUND_SPHERE);
  }
}

// ---- The per-step update ----

ModuleBuildingView building(float x0, float top, int storeys = 5, int falling = 0, int rubble = 0) {
  ModuleBuildingView b{};
  b.box_min = vec3(x0, 0, 0);
  b.box_max = vec3(x0 + 10, 10, top);
  b.front_columns = 2;
  b.storeys = storeys;
  b.falling = falling;
  b.rubble = rubble;
  return b;
}

TEST(UnitsUpdate, AirstrikeOnTheTallestBuildings) {
  UnitsFixture f;
  f.open();
  int32_t height = 0;
  units_set_airstrike_out(f.units, &height);
  units_set_airstrike(f.units, 1);
  f.add_monster(0, -10, 0);
  const ModuleBuildingView blocks[4] = {building(-40, 30), building(-20, 42), building(0, 42), building(20, 17)};
  f.step(0.5f, blocks, 4);
  std::vector<UnitEvent> events = drain(f.units);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, UNIT_EVENT_SOUND);
  EXPECT_EQ(events[0].param, 2);
  EXPECT_STREQ(events[0].name, "V_Commander_Airstrike");
  for (int s = 0; s < 5; s++) f.step(0.5f, blocks, 4);  // the 3 s delay
  EXPECT_EQ(units_count(f.units), 0);
  f.step(0.5f, blocks, 4);
  ASSERT_EQ(units_count(f.units), 1);
  EXPECT_EQ(height, 62);
  const MilitaryUnit* bomber = f.unit(0);
  EXPECT_EQ(bomber->kind, UNIT_FINAL_BOMBER);
  const int b = f.units->airstrike.bombers[0].building;
  ASSERT_TRUE(b == 1 || b == 2);
  EXPECT_FLOAT_EQ(bomber->target_point.x, blocks[b].box_min.x + 5.0f + 5.0f);
  EXPECT_FLOAT_EQ(bomber->target_point.z, 42.0f);
  // One second later the other building of 42 gets the second bomber.
  f.step(0.5f, blocks, 4);
  EXPECT_EQ(units_count(f.units), 1);
  f.step(0.5f, blocks, 4);
  ASSERT_EQ(units_count(f.units), 2);
  EXPECT_EQ(f.units->airstrike.bombers[1].building, 3 - b);
}

// However many buildings stand, the airstrike keeps at most its six bombers out.
TEST(UnitsUpdate, AnAirstrikeSendsAtMostItsBomberCount) {
  UnitsFixture f;
  f.open();
  units_set_airstrike(f.units, 1);
  f.units->airstrike.start_request = 0;
  ModuleBuildingView blocks[10];
  for (int i = 0; i < 10; i++) blocks[i] = building(-100.0f + 20.0f * (float)i, 40);
  int most = 0;
  for (int s = 0; s < 20; s++) {
    f.step(1.1f, blocks, 10);
    // Spent bombers: none of them keeps the next waiting.
    for (int i = 0; i < f.units->unit_count; i++)
      for (int k = 0; k < f.unit(i)->weapon_count; k++) f.unit(i)->weapons[k].ammo_left = 0;
    most = std::max(most, f.units->airstrike.bomber_count);
    ASSERT_LE(f.units->airstrike.bomber_count, UNITS_AIRSTRIKE_BOMBERS);
  }
  EXPECT_EQ(most, UNITS_AIRSTRIKE_BOMBERS);
  int bombers = 0;
  for (int i = 0; i < f.units->unit_count; i++) bombers += f.unit(i)->state != UNIT_GONE;
  EXPECT_LE(bombers, UNITS_AIRSTRIKE_BOMBERS);
}

TEST(UnitsUpdate, ACollapsingTallBuildingStopsTheAirstrike) {
  UnitsFixture f;
  f.open();
  units_set_airstrike(f.units, 1);
  f.units->airstrike.start_request = 0;
  const ModuleBuildingView blocks[3] = {building(-40, 30), building(-20, 42, 10, 1), building(0, 50, 4, 1, 1)};
  f.step(0.5f, blocks, 3);
  EXPECT_EQ(units_count(f.units), 0);
  const ModuleBuildingView low[2] = {building(-40, 30), building(-20, 42, 8, 1)};
  f.step(0.5f, low, 2);
  ASSERT_EQ(units_count(f.units), 1);
  EXPECT_EQ(f.units->airstrike.bombers[0].building, 1);  // a falling building of 8 storeys still counts
  EXPECT_EQ(f.units->bomb_height_scratch, 62);
}

TEST(UnitsUpdate, ViewsKeptAndThePoolTrimmed) {
  UnitsFixture f;
  f.open();
  ModuleMonsterView six[6] = {};
  units_update(f.units, 0.1f, six, 6, nullptr, 3);
  EXPECT_EQ(f.units->monster_count, 4);
  EXPECT_EQ(f.units->building_count, 0);
  units_update(f.units, 0.1f, nullptr, 2, nullptr, 0);
  EXPECT_EQ(f.units->monster_count, 0);
  EXPECT_FLOAT_EQ(f.units->time, 0.2f);
  for (int k = 0; k < 3; k++) f.make("Statue");
  unit_remove(f.units, f.unit(1));
  unit_remove(f.units, f.unit(2));
  f.step(0.1f);
  EXPECT_EQ(units_count(f.units), 1);
}

// A projectile at the origin flying along +x at 10 units a second.
Shot* projectile(UnitsFixture* f, float life_time, int target) {
  f->units->shot_count = 1;
  Shot* s = &f->units->shots[0];
  *s = Shot{};
  s->in_use = 1;
  s->life_time = life_time;
  s->direction = vec3(1, 0, 0);
  s->speed = s->top_speed = 10.0f;
  s->target_monster = target;
  return s;
}

TEST(UnitsUpdate, ProjectileEndsAtItsLifeTime) {
  UnitsFixture f;
  f.open();
  Shot* s = projectile(&f, 1.0f, -1);
  s->impact_effect = "flash";
  f.step(0.5f);
  EXPECT_FLOAT_EQ(s->position.x, 5.0f);
  EXPECT_EQ(s->in_use, 1);
  f.step(0.5f);
  EXPECT_EQ(s->in_use, 0);
  EXPECT_TRUE(drain(f.units).empty());
  EXPECT_EQ(shots_get(f.units, 0), s);
  EXPECT_EQ(shots_get(f.units, 1), nullptr);
}

TEST(UnitsUpdate, ProjectileTurnsTowardItsTarget) {
  UnitsFixture f;
  f.open();
  f.add_monster(0, 50, 0);
  Shot* s = projectile(&f, 10.0f, 0);
  s->turn_rate = 100.0f;
  f.step(0.1f);
  EXPECT_NEAR(s->direction.x, 0.0f, 1e-5f);  // a fast turn takes the wanted direction at once
  EXPECT_GT(s->direction.y, 0.9f);
}

}  // namespace

// A step whose result is not a finite place (a path whose points lie at the ends of the float
// range: their difference is inf) keeps the unit where it was; a finite step still moves it.
TEST(UnitsUpdate, AStepThatIsNotFiniteKeepsTheLastPlace) {
  UnitsFixture f;
  f.open();
  const int far = f.make("Statue", 1, 2, 3);
  set_path(f.unit(far), UNIT_MOVE_POLYLINE, {{-3e38f, 0, 0}, {3e38f, 0, 0}}, 1.0f);
  const int near = f.make("Statue");
  set_path(f.unit(near), UNIT_MOVE_POLYLINE, {{0, 0, 0}, {0, 4, 0}}, 1.0f);
  for (int k = 0; k < 3; k++) {
    f.step(0.5f);
    const Vec3 now = f.unit(far)->position;
    ASSERT_TRUE(std::isfinite(now.x) && std::isfinite(now.y) && std::isfinite(now.z))
        << "step " << k << ": " << now.x << " " << now.y << " " << now.z;
  }
  EXPECT_FLOAT_EQ(f.unit(near)->position.y, 1.5f);
}
