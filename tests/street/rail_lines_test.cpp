// Subway trains, cable cars, the freighter and the background trains.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/street/rail_fixture.h"

namespace {

// Collects the live subway cars in object-index order. The tests rely on that order: the engine is
// created before its cars, so element 0 is the engine and 1 to 3 are the cars counted back from
// it. Slots in RAIL_REMOVED mode stay in the rail's list and have to be skipped. The pointers
// refer to the fixture's own objects, so they must not outlive it.
std::vector<RailObject*> subway_cars(RailFixture* f) {
  std::vector<RailObject*> out;
  for (int i = 0; i < f->rail->count; i++)
    if (f->object(i)->kind == RAIL_SUBWAY_CAR && f->object(i)->mode != RAIL_REMOVED) out.push_back(f->object(i));
  return out;
}

TEST(RailSubway, ASlowTrainOfFourIsFlatcarTankerFlatcarBehindTheEngine) {
  RailFixture f;
  f.open();
  RailObject* c = f.spawn("SubwayController");
  f.step();  // the first think comes at the first step
  const std::vector<RailObject*> cars = subway_cars(&f);
  ASSERT_EQ(cars.size(), 4u);
  EXPECT_STREQ(cars[0]->name, "SubwayEngine");
  EXPECT_TRUE(cars[0]->rail_flags & RAIL_SUBWAY_ENGINE);
  EXPECT_EQ(cars[0]->position.x, -100.0f);
  EXPECT_EQ(cars[0]->position.y, -12.5f);
  EXPECT_FLOAT_EQ(cars[0]->heading, -RAIL_HALF_PI);
  const char* names[] = {"SubwayFlatcar", "SubwayTanker", "SubwayFlatcar"};
  // Distances behind the engine: 14.5 to the first car, then 12 more per car. The engine starts at
  // x = -100 and runs toward +x, so the cars trail on the minus side and the last one stands at
  // -138.5.
  const float gaps[] = {14.5f, 26.5f, 38.5f};
  for (int k = 0; k < 3; k++) {
    const RailObject* car = cars[k + 1];
    EXPECT_STREQ(car->name, names[k]);
    EXPECT_FLOAT_EQ(car->position.x, -100.0f - gaps[k]);
    EXPECT_EQ(car->position.y, -12.5f);
    EXPECT_FLOAT_EQ(car->heading, cars[0]->heading);
    EXPECT_FALSE(car->rail_flags & ((uint32_t)RAIL_SUBWAY_ENGINE | (uint32_t)RAIL_CAR_FAST));
    // The tanker flag has to agree with the middle position, so the flatcars are checked for its
    // absence as well.
    EXPECT_EQ((car->rail_flags & RAIL_SUBWAY_TANKER) != 0, k == 1);
  }
  EXPECT_EQ(c->state, 1);
  EXPECT_FLOAT_EQ(c->think_interval, 1.0f);
  // The controller remembers the engine by object index in its lane slot; the test with a missing
  // engine expects -1 in the same slot.
  EXPECT_EQ(c->lanes[0][0].index, rail_index_of(f.rail, cars[0]));
  // The train runs to the other end; the controller sends the next once the engine is gone.
  f.step(30 * 25);
  // The events are not cleared in this test, so the count of two is the first engine's light plus
  // that of the one that followed it.
  EXPECT_EQ(f.count(RAIL_EVENT_EFFECT_START, "SubwayEngine_LightEffect"), 2);
}

// Every car of a subway train takes the engine's heading and its rotation, whichever way the
// train runs.
TEST(RailSubway, TheCarsTakeTheEnginesOrientation) {
  // Both directions are run because an orientation that was fixed, rather than copied from the
  // engine, would pass for one heading and fail for the other.
  for (const float heading : {RAIL_HALF_PI, -RAIL_HALF_PI}) {
    RailFixture f;
    f.open();
    RailObject* c = f.spawn("SubwayController");
    // Calling the spawn function directly fixes the lane position and heading, which leaves
    // nothing to the controller's own draws.
    RailObject* engine = rail_spawn_ny_train(f.rail, c, 0, vec3(0.0f, -12.5f, 0.0f), heading);
    ASSERT_TRUE(engine);
    const std::vector<RailObject*> cars = subway_cars(&f);
    ASSERT_EQ(cars.size(), 4u);
    for (const RailObject* car : cars) {
      EXPECT_FLOAT_EQ(car->heading, heading) << car->name;
      for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(car->rotation[k].x, engine->rotation[k].x, 1e-6f) << car->name;
        EXPECT_NEAR(car->rotation[k].y, engine->rotation[k].y, 1e-6f) << car->name;
      }
    }
  }
}

TEST(RailSubway, AFastTrainIsFreightCarsAndRunsAtTwenty) {
  RailFixture f;
  f.open();
  RailObject* c = f.spawn("SubwayController");
  // The argument 1 asks for the fast train, where the test above passes 0 for the slow one.
  // Starting at x = 100 with a heading of +RAIL_HALF_PI makes it run toward -x, so its cars trail
  // at 114.5 to 138.5.
  RailObject* engine = rail_spawn_ny_train(f.rail, c, 1, vec3(100.0f, -12.5f, 0.0f), RAIL_HALF_PI);
  ASSERT_NE(engine, nullptr);
  EXPECT_TRUE(engine->rail_flags & RAIL_CAR_TOWARD_MINUS_X);
  const std::vector<RailObject*> cars = subway_cars(&f);
  ASSERT_EQ(cars.size(), 4u);
  for (int k = 1; k < 4; k++) {
    EXPECT_STREQ(cars[k]->name, "SubwayFreight");
    EXPECT_TRUE(cars[k]->rail_flags & RAIL_CAR_FAST);
    EXPECT_FALSE(cars[k]->rail_flags & RAIL_SUBWAY_TANKER);
  }
  EXPECT_FLOAT_EQ(cars[1]->position.x, 114.5f);
  EXPECT_FLOAT_EQ(cars[3]->position.x, 138.5f);
  c->state = 1;
  c->think_interval = 1000.0f;  // no new train while this one runs
  // 23 steps are under a second, and the 200 units to x = -100 take ten seconds at speed 20, so
  // the engine is still on its run when it is checked.
  f.step(23);
  EXPECT_EQ(engine->run_speed, 20.0f);
  EXPECT_EQ(engine->run_end.x, -100.0f);
}

TEST(RailSubway, AMissingEngineIsAskedForAgainEverySecond) {
  RailFixture f;
  // Replacing the text has to come before open(), and it names an engine kind that does not exist,
  // so the spawn fails while the controller itself still works.
  f.kind("SubwayController").texts = {{"TrainNYEngine", "NoSuchEngine"}};
  f.open();
  RailObject* c = f.spawn("SubwayController");
  f.step();
  EXPECT_EQ(c->state, 1);
  EXPECT_EQ(c->lanes[0][0].index, -1);
  // The seed is taken after the first think, so the draws of that think are left out of the count
  // below.
  const uint32_t before = *rng_seed_ptr();
  // Five seconds plus ten steps: the extra steps keep the fifth think clear of the boundary
  // without reaching a sixth. Five thinks with two draws each give the ten expected.
  f.step(30 * 5 + 10);
  EXPECT_EQ(RailFixture::draws_since(before), 2 * 5);  // two draws a second
  // The controller is the one object in the list, so the failed attempts left no cars without an
  // engine.
  EXPECT_EQ(f.rail->count, 1);
}

TEST(RailSubway, TheEngineHonksOnceAtAMonsterNear) {
  RailFixture f;
  f.open();
  f.spawn("SubwayController");
  // The monster stands 40 units ahead of the engine's start at x = -100, in the train's own lane,
  // so the engine comes near it within the four seconds.
  f.add_monster(-60.0f, -12.5f, 0.0f);
  f.step(30 * 4);
  EXPECT_EQ(f.count(RAIL_EVENT_SOUND_START, "SubwayEngine_HornSound"), 1);
  EXPECT_EQ(f.count(RAIL_EVENT_SOUND_START, "SubwayFlatcar_HornSound"), 0);
}

TEST(RailSubway, AHitTankerPaysNothingAndExplodesAThreeQuarterSecondLaterThrowingTheNearestMonster) {
  RailFixture f;
  f.open();
  RailObject* c = f.spawn("SubwayController");
  f.step();
  // A long interval keeps the controller from sending another train, whose cars and events would
  // disturb the counts.
  c->think_interval = 1000.0f;
  RailObject* tanker = subway_cars(&f)[2];
  ASSERT_TRUE(tanker->rail_flags & RAIL_SUBWAY_TANKER);
  // The far monster is added first, so a search that simply took the first monster in the list
  // would throw the wrong one.
  const int far = f.add_monster(tanker->position.x + 30.0f, -12.5f, 0.0f);
  // 3 along x and 2 along y put it about 3.6 units from the tanker, against 30 for the other.
  const int near = f.add_monster(tanker->position.x + 3.0f, -10.5f, 0.0f);
  (void)far;
  f.events.clear();
  rail_hit(f.rail, tanker, 0, 0);
  f.drain();
  EXPECT_EQ(f.count(RAIL_EVENT_AWARD), 0);
  EXPECT_EQ(f.count(RAIL_EVENT_SHAPE, "SubwayTankerWreck"), 1);
  EXPECT_EQ(f.count(RAIL_EVENT_EFFECT_START, "SubwayTanker_HitEffect"), 1);
  EXPECT_EQ(tanker->state, 2);
  // Three quarters of a second is 22.5 steps. With the one step before the hit, 21 more make 22,
  // just short of the explosion; the two after that make 24 and pass it.
  f.step(21);  // its think timer had run one step
  EXPECT_EQ(f.count(RAIL_EVENT_EFFECT_START, "SubwayTanker_ExplodeEffect"), 0);
  f.step(2);
  ASSERT_EQ(f.count(RAIL_EVENT_EFFECT_START, "SubwayTanker_ExplodeEffect"), 1);
  // An object of -1 means the effect is not tied to the tanker, unlike an ambient effect, which
  // carries its object's index.
  EXPECT_EQ(f.first(RAIL_EVENT_EFFECT_START, "SubwayTanker_ExplodeEffect")->object, -1);
  const VehicleEvent* v = f.first(RAIL_EVENT_MONSTER_VELOCITY);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->monster, near);
  // The test fixes the speed of the throw at 30 and requires an upward part, but leaves the
  // horizontal direction open.
  EXPECT_NEAR(std::sqrt(v->a * v->a + v->b * v->b + v->c * v->c), 30.0f, 1e-3f);
  EXPECT_GT(v->c, 0.0f);
  ASSERT_NE(f.first(RAIL_EVENT_KNOCK_DOWN), nullptr);
  EXPECT_EQ(f.first(RAIL_EVENT_KNOCK_DOWN)->parameter, 2);
  EXPECT_FLOAT_EQ(f.first(RAIL_EVENT_MONSTER_HEALTH)->value, -15.0f);
  EXPECT_EQ(tanker->state, 1);
  // A second blow changes nothing: the car was hit already.
  rail_hit(f.rail, tanker, 0, 0);
  f.drain();
  EXPECT_EQ(f.count(RAIL_EVENT_EFFECT_START, "SubwayTanker_HitEffect"), 1);
}

TEST(RailSubway, AHitFlatcarIsAwardedOnceAndTheEngineTakesNoHit) {
  RailFixture f;
  f.open();
  RailObject* c = f.spawn("SubwayController");
  f.step();
  // Holds back the next train, so that the cars found above are the ones the hits concern.
  c->think_interval = 1000.0f;
  const std::vector<RailObject*> cars = subway_cars(&f);
  f.add_monster(0.0f, 0.0f, 0.0f);
  f.events.clear();
  rail_hit(f.rail, cars[0], 0, 0);
  rail_hit(f.rail, cars[1], 0, 0);
  rail_hit(f.rail, cars[1], 0, 0);
  f.drain();
  EXPECT_EQ(f.count(RAIL_EVENT_AWARD), 1);
  EXPECT_EQ(f.first(RAIL_EVENT_AWARD)->object, rail_index_of(f.rail, cars[1]));
  EXPECT_FLOAT_EQ(f.first(RAIL_EVENT_AWARD)->value, 50.0f);
  // Three hits give a single shape change: the engine's hit makes none, and neither does the
  // second blow to the flatcar.
  EXPECT_EQ(f.count(RAIL_EVENT_SHAPE), 1);
}

TEST(RailCableCar, WithoutTurnaroundItRunsFromAHundredToMinusAHundredAtSixAndGoes) {
  RailFixture f;
  f.open();
  RailObject* c = f.spawn("CableController");
  c->position = vec3(0.0f, 20.0f, 0.0f);
  c->think_interval = 1000.0f;
  // The think is called by hand to get a car at once; the long interval set before it keeps a
  // second car from joining during the run. The car appears at x = 100 and 7.2 below the
  // controller: 20 - 7.2 = 12.8.
  rail_cable_controller_think(f.rail, c);
  RailObject* car = f.object(1);
  ASSERT_EQ(car->kind, RAIL_CABLE_CAR);
  EXPECT_EQ(car->position.x, 100.0f);
  EXPECT_FLOAT_EQ(car->position.y, 12.8f);
  f.step(1);
  // With no turnaround there is no station to stop at, so the first step puts the car straight
  // into its last state, with a run to x = -100 and no further thinks.
  EXPECT_EQ(car->state, RAIL_CABLE_FINAL);
  EXPECT_EQ(car->run_end.x, -100.0f);
  EXPECT_EQ(car->think_interval, 0.0f);
  f.step(30 * 10);
  // Ten seconds at speed 6 bring it from 100 to about 40. One step is 0.2 units, so the tolerance
  // of 0.5 allows for a step or two of offset.
  EXPECT_NEAR(car->position.x, 100.0f - 6.0f * 10.0f, 0.5f);
  EXPECT_FLOAT_EQ(car->heading, RAIL_HALF_PI);  // facing along the run
  // 200 units at speed 6 take about 33.3 seconds, and the steps so far add up to just over 34, so
  // the car has arrived and been removed.
  f.step(30 * 24);
  EXPECT_EQ(car->mode, RAIL_REMOVED);
  EXPECT_EQ(f.count(RAIL_EVENT_REMOVED, "CableCar"), 1);
  EXPECT_EQ(f.count(RAIL_EVENT_EFFECT_STOP), 1);  // its ambient effect
}

TEST(RailCableCar, APlacedControllerMakesItsFirstCarAtOnceThenOneEveryInterval) {
  RailFixture f;
  f.open();
  // The draw has to be read ahead of create(), which uses it up when it places the first car.
  const std::vector<float> r = RailFixture::upcoming_draws(1);
  ASSERT_EQ(f.create("CableController", 0.0f, 20.0f, 0.0f), 0);
  RailObject* first = f.object(1);
  ASSERT_EQ(first->kind, RAIL_CABLE_CAR);
  // The first car starts partway along the line, between x = 45 and 55 depending on the draw,
  // whereas a later car starts at 100.
  EXPECT_FLOAT_EQ(first->position.x, 45.0f + 10.0f * r[0]);
  EXPECT_FLOAT_EQ(first->position.y, 12.8f);
  EXPECT_FLOAT_EQ(f.object(0)->think_interval, 5.0f);
  // One step beyond the five-second interval, which is enough for the second car while the first
  // is still running.
  f.step(30 * 5 + 1);
  EXPECT_EQ(f.live_objects(RAIL_CABLE_CAR), 2);
}

TEST(RailCableCar, AnAmbientEffectStartsWhereItsCarOrShipStands) {
  struct Case {
    const char* what;
    const char* effect;
  };
  const Case cases[] = {
      {"a placed controller's first car", "CableCar_AmbientEffect"},
      {"a controller's later car", "CableCar_AmbientEffect"},
      {"a ship", "Freighter_AmbientEffect"},
  };
  for (int c = 0; c < 3; c++) {
    SCOPED_TRACE(cases[c].what);
    RailFixture f;
    f.open();
    RailObject* o = nullptr;
    // The three ways an object with an ambient effect comes into being: placed through create(),
    // made by a controller's think, and spawned directly. In the first two the controller is
    // object 0 and the car object 1.
    if (c == 0) {
      ASSERT_EQ(f.create("CableController", 0.0f, 20.0f, 0.0f), 0);
      o = f.object(1);
    } else if (c == 1) {
      RailObject* controller = f.spawn("CableController");
      controller->position = vec3(0.0f, 20.0f, 0.0f);
      rail_cable_controller_think(f.rail, controller);
      o = f.object(1);
    } else {
      o = f.spawn("Freighter");
    }
    ASSERT_NE(o, nullptr);
    // No step has run since the object was made, so its events are drained by hand before they are
    // searched.
    f.drain();
    const VehicleEvent* e = f.first(RAIL_EVENT_EFFECT_START, cases[c].effect);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->object, rail_index_of(f.rail, o));
    // The object keeps the effect's id, so that it can later stop the same effect.
    EXPECT_EQ(e->id, o->ambient_effect);
    // The host keeps the effect where it started from the object: on it, not trailing it.
    EXPECT_FLOAT_EQ(e->position.x, o->position.x);
    EXPECT_FLOAT_EQ(e->position.y, o->position.y);
    EXPECT_FLOAT_EQ(e->position.z, o->position.z);
  }
}

TEST(RailCableCar, TwoMonstersNearWithinTwoSecondsMakeOneHorn) {
  RailFixture f;
  f.open();
  RailObject* car = f.spawn("CableCar");
  car->position = vec3(100.0f, 0.0f, 0.0f);
  f.add_monster(95.0f, 2.0f, 0.0f);   // near from the start
  f.add_monster(80.0f, -2.0f, 0.0f);  // near before the car leaves the first
  // Horn counts are checked after 31, 61 and 92 steps. Two seconds are 60 steps, so the second
  // monster, though near earlier, gets its horn only between the last two checks.
  f.step(30 + 1);
  EXPECT_EQ(f.count(RAIL_EVENT_SOUND_START, "CableCar_HornSound"), 1);
  f.step(30);
  EXPECT_EQ(f.count(RAIL_EVENT_SOUND_START, "CableCar_HornSound"), 1);
  f.step(31);
  EXPECT_EQ(f.count(RAIL_EVENT_SOUND_START, "CableCar_HornSound"), 2);
}

TEST(RailCableCar, WithTurnaroundItTakesTheStationTurnsAndLeaves) {
  RailFixture f;
  // The number belongs to the kind's data and is set before open(), ahead of any car being
  // spawned.
  f.set_number("CableCar", "Turnaround", 1.0f);
  f.open();
  RailObject* car = f.spawn("CableCar");
  // The position is set before the first step, because that step is where the car enters its
  // approach and its run to x = 30 is laid out.
  car->position = vec3(100.0f, 0.0f, 0.0f);
  f.step();
  EXPECT_EQ(car->state, RAIL_CABLE_APPROACH);
  EXPECT_EQ(car->run_end.x, 30.0f);
  EXPECT_EQ(car->sections[0][4].y, 16.6f);
  // One bit per state seen after a step, so a state of value 3 sets bit 8. The order of the states
  // is not checked, just that the listed ones occurred.
  int seen = 0;
  // The limit of 120 seconds makes a car that gets stuck fail the check on its mode instead of
  // looping forever.
  for (int k = 0; k < 30 * 120 && car->mode != RAIL_REMOVED; k++) {
    f.step();
    seen |= 1 << (car->state & 0x7F);
    if (car->state == RAIL_CABLE_TURNING) {
      // During the turn no run or path moves the car.
      EXPECT_EQ(car->motion, RAIL_MOTION_NONE);
    }
  }
  EXPECT_EQ(car->mode, RAIL_REMOVED);
  // The car is ready for the second section only within the think that ends its turn.
  for (int state : {RAIL_CABLE_SECTION_0, RAIL_CABLE_TURNING, RAIL_CABLE_SECTION_1, RAIL_CABLE_FINAL})
    EXPECT_TRUE(seen & (1 << state)) << state;
}

TEST(RailCableCar, TheSectionsAreSplinesWithMarksByTheRootOfTheLengths) {
  // A zeroed object without a fixture is enough, since the path is built from the car's own
  // section points.
  RailObject car{};
  for (int i = 0; i < RAIL_SECTION_POINTS; i++) car.sections[0][i] = vec3(-10.0f * (float)i, 0.0f, 0.0f);
  rail_cable_path(&car, 0);
  EXPECT_EQ(car.motion, RAIL_MOTION_PATH);
  EXPECT_EQ(car.path_flags, RAIL_PATH_ORIENT);
  EXPECT_EQ(car.path_count, 5);
  // The points lie 0, 10, 20, 30 and 40 from the first one. Those distances sum to 100, whose root
  // is 10, so the marks come out as 0, 1, 2, 3 and 4.
  const float n = std::sqrt(10.0f + 20.0f + 30.0f + 40.0f);
  for (int i = 0; i < 5; i++) EXPECT_FLOAT_EQ(car.path[i].mark, 10.0f * (float)i / n);
  EXPECT_EQ(car.path[3].tension, 0.0f);
  EXPECT_FLOAT_EQ(car.path[4].tension, 0.2f);
  EXPECT_FLOAT_EQ(car.path_speed, 0.5f);
}

TEST(RailFreighter, WithoutAResponseDistanceItNeverHonksOrNudges) {
  for (bool with : {false, true}) {
    SCOPED_TRACE(with);
    RailFixture f;
    if (!with) {
      auto& numbers = f.kind("Freighter").numbers;
      // This removes the first entry, so it depends on the response distance staying first in the
      // fixture's list of numbers for the freighter.
      numbers.erase(numbers.begin());  // "MonsterResponseDist"
    }
    f.open();
    RailObject* ship = f.spawn("Freighter");
    ASSERT_NE(ship, nullptr);
    // The distance is kept squared: 12 gives 144. Without one the field holds -1, which no squared
    // distance can be below.
    EXPECT_EQ(ship->response_sq, with ? 144.0f : -1.0f);
    // The ship starts at x = 100 or -100, so the monster is put 20 units ahead of it on whichever
    // side that is.
    const float x = ship->position.x > 0.0f ? 80.0f : -80.0f;
    f.add_monster(x, -10.0f, 0.0f, "LieGroundBack");
    f.step(30 * 5);
    EXPECT_EQ(f.count(RAIL_EVENT_SOUND_START, "Freighter_HornSound") > 0, with);
    // Without a placement the template's distance is the nudge distance too.
    EXPECT_EQ(f.count(RAIL_EVENT_PUSH) > 0, with);
  }
}

TEST(RailFreighter, CruisesTurnsAroundAndNudgesALyingMonster) {
  RailFixture f;
  f.open();
  RailObject* ship = f.spawn("Freighter");
  // The starting side can be either one, so the expectations below are mirrored by this sign. A
  // ship at +100 has heading +RAIL_HALF_PI and runs toward -x.
  const float side = ship->position.x > 0.0f ? 1.0f : -1.0f;
  EXPECT_EQ(ship->position.x, 100.0f * side);
  EXPECT_FLOAT_EQ(ship->position.y, -7.2f);
  EXPECT_FLOAT_EQ(ship->position.z, -0.5f);
  EXPECT_FLOAT_EQ(ship->heading, side * RAIL_HALF_PI);
  f.step(30 * 34);
  EXPECT_FLOAT_EQ(ship->heading, -side * RAIL_HALF_PI);
  // After the turn the run ends where the ship first started, which shows that the ends were
  // exchanged.
  EXPECT_EQ(ship->run_end.x, 100.0f * side);
  EXPECT_NE(ship->angle_x, 0.0f);  // it sways
}

TEST(RailFreighter, ANudgeGoesOnlyToLyingMonstersInItsLane) {
  struct Case {
    const char* what;
    // dx and dy are the monster's offset from the ship; px and py are the push expected. The x
    // part is 0.5 toward the monster's side and drops to 0 when it is almost level, as at 0.2,
    // while the y part is 0.6 in all the pushed cases. 12.5 lies just beyond the distance of 12.
    float dx, dy;
    const char* move;
    bool pushed;
    float px, py;
  };
  const Case cases[] = {
      {"ahead along x, in the lane", 3.0f, 0.5f, "LieGround", true, 0.5f, 0.6f},
      {"behind along x", -3.0f, 0.0f, "LieGround", true, -0.5f, 0.6f},
      {"standing", 3.0f, 0.0f, "Idle", false, 0, 0},
      {"beside, in the lane", 0.2f, 0.9f, "LieGround", true, 0.0f, 0.6f},
      {"beside, out of the lane", 0.0f, 5.0f, "LieGround", false, 0, 0},
      {"beyond the distance", 12.5f, 0.0f, "LieGround", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RailFixture f;
    f.open();
    RailObject* ship = f.spawn("Freighter");
    const int m = f.add_monster(ship->position.x + c.dx, ship->position.y + c.dy, 0.0f, c.move);
    ship->placement_set = f.set("Freighter");  // 12 from the template as the placement's distance
    // Drops whatever spawning produced, so the counts below belong to the one call that follows.
    f.events.clear();
    // The near result is delivered by hand, so the offsets in the table hold exactly and no
    // movement alters them.
    rail_freighter_arrival(f.rail, ship, RAIL_RESULT_NEAR);
    f.drain();
    ASSERT_EQ(f.count(RAIL_EVENT_PUSH), c.pushed ? 1 : 0);
    // The horn does not depend on the push: it sounds in all the cases, even for a monster
    // standing up or out of range.
    EXPECT_EQ(f.count(RAIL_EVENT_SOUND_START, "Freighter_HornSound"), 1);
    if (!c.pushed) continue;
    const VehicleEvent* e = f.first(RAIL_EVENT_PUSH);
    EXPECT_EQ(e->monster, m);
    EXPECT_NEAR(e->a, c.px, 1e-5f);
    EXPECT_NEAR(e->b, c.py, 1e-5f);
    EXPECT_EQ(e->c, 0.0f);
  }
}

TEST(RailFreighter, AHitShipSinksAndIsGone) {
  RailFixture f;
  f.open();
  RailObject* ship = f.spawn("Freighter");
  f.add_monster(0.0f, 0.0f, 0.0f);
  f.step();
  rail_hit(f.rail, ship, 0, 0);
  // The second hit must change nothing; the single award and single wreck shape below would be
  // doubled otherwise.
  rail_hit(f.rail, ship, 0, 0);
  f.drain();
  EXPECT_EQ(ship->state, RAIL_SHIP_SINKING);
  EXPECT_EQ(f.count(RAIL_EVENT_AWARD), 1);
  EXPECT_EQ(f.count(RAIL_EVENT_SHAPE, "FreighterWreck"), 1);
  EXPECT_EQ(f.count(RAIL_EVENT_EFFECT_START, "Freighter_DamageSound"), 1);
  EXPECT_EQ(f.first(RAIL_EVENT_EFFECT_START, "Freighter_DamageEffect")->object, -1);
  // The ship lets go of its ambient effect when it is hit, and -1 marks that it holds none.
  EXPECT_EQ(ship->ambient_effect, -1);
  const float z = ship->position.z;
  // Two seconds in, the ship is well below its old height but still present. It is removed during
  // the third second, with a second damage effect as it goes.
  f.step(30 * 2);
  EXPECT_LT(ship->position.z, z - 5.0f);
  EXPECT_EQ(ship->mode, RAIL_FREE);
  f.step(30);
  EXPECT_EQ(ship->mode, RAIL_REMOVED);
  EXPECT_EQ(f.count(RAIL_EVENT_EFFECT_START, "Freighter_DamageEffect"), 2);
}

TEST(RailFreighter, AHitShipSinksOnAlongItsWay) {
  for (float way : {-1.0f, 1.0f}) {
    SCOPED_TRACE(way);
    RailFixture f;
    f.open();
    RailObject* ship = f.spawn("Freighter");
    // The spawn may pick either direction. A run from 100 to -100 has a difference of -200, so for
    // a way of +1 the product is negative and the ship has to be turned first.
    if ((ship->run_end.x - ship->run_start.x) * way < 0.0f) {
      // Turned around at the far end of its run.
      ship->position = ship->run_end;
      // Reporting the arrival by hand, with the ship set at its run's end, makes it turn around
      // without waiting for the crossing.
      rail_freighter_arrival(f.rail, ship, RAIL_RESULT_ARRIVED);
    }
    ASSERT_GT((ship->run_end.x - ship->run_start.x) * way, 0.0f);
    f.add_monster(0.0f, 0.0f, 0.0f);
    f.step();
    rail_hit(f.rail, ship, 0, 0);
    rail_hit(f.rail, ship, 0, 0);
    // The hit alone does not lay out the sinking run; the next step does, and sets the flag
    // checked below.
    f.step();
    ASSERT_TRUE(ship->rail_flags & RAIL_SHIP_SINK_STARTED);
    // 30 along the old direction and 30 down, so the ship goes under at 45 degrees while still
    // moving forward.
    EXPECT_FLOAT_EQ(ship->run_end.x - ship->run_start.x, 30.0f * way);
    EXPECT_FLOAT_EQ(ship->run_end.z - ship->run_start.z, -30.0f);
  }
}

TEST(RailBackgroundTrain, ItFacesAlongItsRun) {
  for (float d : {-1.0f, 1.0f}) {
    SCOPED_TRACE(d);
    RailFixture f;
    // Set before open(), since the train takes its direction from the kind's data when it is
    // spawned.
    f.set_number("BackgroundTrain", "Direction", d);
    f.open();
    RailObject* t = f.spawn("BackgroundTrain");
    const float way = d < 0.0f ? 1.0f : -1.0f;  // "Direction" -1 runs toward +x
    EXPECT_FLOAT_EQ(t->run_end.x - t->run_start.x, 300.0f * way);
    f.step(30);
    // The model's front, its y axis, points the way the train goes.
    Mat4 drawn;
    rail_render_matrix(f.rail, rail_index_of(f.rail, t), &drawn);
    EXPECT_NEAR(drawn.m[4], way, 1e-5f);
    EXPECT_NEAR(drawn.m[5], 0.0f, 1e-5f);
  }
}

TEST(RailBackgroundTrain, ItStartsItsRunAgainWhenAMonsterComesNear) {
  RailFixture f;
  f.open();
  RailObject* t = f.spawn("BackgroundTrain");
  const float x = t->position.x;
  // With a start at x = -150 the monster stands at -140, and the train turns back about 5 units
  // before it, near -145.
  f.add_monster(x + 10.0f, 0.0f, 0.0f);
  f.step(30 * 8);
  // It ran up to 5 units from the monster and went back to x = -150 each time.
  EXPECT_LT(t->position.x, x + 10.0f - 4.0f);
  EXPECT_GE(t->position.x, -150.0f);
}

}  // namespace
