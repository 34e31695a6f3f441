// Elevated trains: the controller's set-up, releases, chains and the blocked track; the lead
// car's horn; braking before a destroyed building; the knock-off, crash, explosion and removal.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/street/rail_fixture.h"

namespace {

// Walks from the lead to the last car. `next` is followed only while RAIL_CAR_LINKED is set, and a
// null from rail_linked ends the walk as well.
std::vector<RailObject*> train_of(RailFixture* f, RailObject* lead) {
  std::vector<RailObject*> cars;
  for (RailObject* c = lead; c; c = (c->rail_flags & RAIL_CAR_LINKED) ? rail_linked(f->rail, c->next) : nullptr)
    cars.push_back(c);
  return cars;
}

// Finds the live lead car after `skip` others, in table order. `skip--` stands last in the
// condition, so it counts down only for records that passed the other checks: with skip 1 the
// first lead is passed over and the second returned.
RailObject* lead_car(RailFixture* f, int skip = 0) {
  for (int i = 0; i < f->rail->count; i++) {
    RailObject* o = f->object(i);
    if (o->kind == RAIL_ELEVATED_CAR && (o->rail_flags & RAIL_CAR_LEAD) && o->mode != RAIL_REMOVED && skip-- == 0)
      return o;
  }
  return nullptr;
}

TEST(RailElevatedController, SetUpDrawsTheDirectionThenLaneBThenLaneA) {
  RailFixture f;
  f.set_number("ElevatedController", "AvgSpawnTrainLatency", 8.0f);
  f.open();
  // The draws are read from a copy of the generator's state right before the spawn. Anything drawn
  // in between would shift them against what the set-up really uses.
  const std::vector<float> r = RailFixture::upcoming_draws(3);
  RailObject* c = f.spawn("ElevatedController");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ((c->rail_flags & RAIL_CTRL_LANE_A_BIT) != 0, r[0] > 0.5f);
  // With a draw of 0.5 and a latency of 8 the first wait is 1.5 * 8 * 0.25 = 3 s; over the draw's
  // range it runs from 2 to 4 s. Lane B takes the second draw and lane A the third.
  EXPECT_FLOAT_EQ(c->float_b, (r[1] + 1.0f) * 8.0f * 0.25f);
  EXPECT_FLOAT_EQ(c->float_a, (r[2] + 1.0f) * 8.0f * 0.25f);
  EXPECT_EQ(c->rail_flags & (RAIL_CTRL_LANE_A_ON | RAIL_CTRL_LANE_B_ON), RAIL_CTRL_LANE_A_ON | RAIL_CTRL_LANE_B_ON);
  EXPECT_FLOAT_EQ(c->think_interval, 0.4f);
  EXPECT_STREQ(c->slow_type, "ElevatedSlowCar");
  EXPECT_STREQ(c->fast_type, "ElevatedFastCar");
}

TEST(RailElevatedController, TrainsOfOneAndOfFourCarsFourteenApart) {
  for (int n : {1, 4}) {
    SCOPED_TRACE(n);
    RailFixture f;
    f.set_number("ElevatedController", "NumChainedTrain", (float)n);
    f.open();
    RailObject* c = f.spawn("ElevatedController");
    // Lane A is due at once and lane B is 100 s away, so the think below releases one train and
    // the lists of lane A describe all of it.
    c->float_a = -1.0f;
    c->float_b = 100.0f;
    // The think's first draw picks the speed: above 0.5 the train is fast. It must be read before
    // the think uses it up.
    const float r = RailFixture::upcoming_draws(1)[0];
    rail_elevated_controller_think(f.rail, c);
    RailObject* lead = lead_car(&f);
    ASSERT_NE(lead, nullptr);
    const std::vector<RailObject*> cars = train_of(&f, lead);
    ASSERT_EQ((int)cars.size(), n);
    EXPECT_EQ(f.live_objects(RAIL_ELEVATED_CAR), n);
    ASSERT_EQ(c->lane_counts[0], n);
    EXPECT_TRUE(c->rail_flags & RAIL_CTRL_LANE_A_TRAIN);
    const bool back = (lead->rail_flags & RAIL_CAR_TOWARD_MINUS_X) != 0;
    EXPECT_EQ(back, (c->rail_flags & RAIL_CTRL_LANE_A_BIT) == 0);
    // A train enters at the end it runs away from: x 100 when it heads toward -x, x -100
    // otherwise.
    EXPECT_EQ(lead->position.x, back ? 100.0f : -100.0f);
    EXPECT_FLOAT_EQ(lead->heading, back ? RAIL_HALF_PI : -RAIL_HALF_PI);
    EXPECT_EQ((lead->rail_flags & RAIL_CAR_FAST) != 0, r > 0.5f);
    for (int k = 0; k < n; k++) {
      const RailObject* car = cars[k];
      EXPECT_EQ(c->lanes[0][k].index, rail_index_of(f.rail, car));
      // The cars trail behind the lead, against its direction. Toward -x four cars stand at 100,
      // 114, 128 and 142; the other way at -100, -114, -128 and -142.
      EXPECT_FLOAT_EQ(car->position.x, lead->position.x + (back ? 14.0f : -14.0f) * (float)k);
      EXPECT_EQ(car->position.y, 3.0f);
      EXPECT_EQ(car->position.z, 10.0f);
      EXPECT_EQ(car->rail_flags & (RAIL_CAR_TOWARD_MINUS_X | RAIL_CAR_FAST),
                lead->rail_flags & (RAIL_CAR_TOWARD_MINUS_X | RAIL_CAR_FAST));
      EXPECT_EQ((car->rail_flags & RAIL_CAR_LEAD) != 0, k == 0);
      EXPECT_EQ(car->car_type, lead->car_type);
      EXPECT_FLOAT_EQ(car->heading, lead->heading);
    }
    EXPECT_STREQ(lead->name, r > 0.5f ? "ElevatedFastCar" : "ElevatedSlowCar");
  }
}

TEST(RailElevatedController, WithoutASlowTypeASlowDrawMakesNothingButMarksTheLaneForOneThink) {
  RailFixture f;
  // Replaces the whole list of texts, so the slow type is missing instead of being an empty name.
  f.kind("ElevatedController").texts = {{"SpeedingTrainType", "ElevatedFastCar"}};
  f.open();
  RailObject* c = f.spawn("ElevatedController");
  c->float_b = 1000.0f;
  int slow = 0, fast = 0;
  // Twelve rounds are enough for both outcomes of the draw to come up from the fixed start state;
  // the two counts at the end check that they did.
  for (int round = 0; round < 12; round++) {
    c->float_a = -1.0f;
    // The lane is freed by hand although cars of earlier rounds are still alive. That is why each
    // round compares the number of live cars before and after its think.
    c->lane_counts[0] = 0;
    c->rail_flags &= ~RAIL_CTRL_LANE_A_TRAIN;
    const std::vector<float> r = RailFixture::upcoming_draws(2);
    const int cars = f.live_objects(RAIL_ELEVATED_CAR);
    rail_elevated_controller_think(f.rail, c);
    EXPECT_TRUE(c->rail_flags & RAIL_CTRL_LANE_A_TRAIN);
    // The wait for the next train is drawn even when no car was made. With a draw of 0.5 it is 1.5
    // * 6 * 0.5 = 4.5 s.
    EXPECT_FLOAT_EQ(c->float_a, (r[1] + 1.0f) * 6.0f * 0.5f);
    EXPECT_EQ(f.live_objects(RAIL_ELEVATED_CAR) - cars, r[0] > 0.5f ? 1 : 0);
    if (r[0] > 0.5f) {
      fast++;
      continue;
    }
    slow++;
    EXPECT_EQ(c->lane_counts[0], 0);
    // The next think finds no car listed: the lane is free again and its timer runs.
    rail_elevated_controller_think(f.rail, c);
    EXPECT_FALSE(c->rail_flags & RAIL_CTRL_LANE_A_TRAIN);
    // The freed lane's timer loses one think interval of 0.4 s, so the 4.5 s of the example become
    // 4.1 s.
    EXPECT_FLOAT_EQ(c->float_a, (r[1] + 1.0f) * 3.0f - 0.4f);
  }
  EXPECT_GT(slow, 0);
  EXPECT_GT(fast, 0);
}

TEST(RailElevatedController, ABusyLaneWaitsForItsTrain) {
  RailFixture f;
  f.open();
  RailObject* c = f.spawn("ElevatedController");
  c->float_a = -1.0f;
  c->float_b = 1000.0f;
  rail_elevated_controller_think(f.rail, c);
  ASSERT_EQ(f.live_objects(RAIL_ELEVATED_CAR), 1);
  // The timer is put below zero again while the first train is still on the track, so only the
  // busy lane holds the next release back.
  c->float_a = -1.0f;
  const uint32_t before = *rng_seed_ptr();
  rail_elevated_controller_think(f.rail, c);
  EXPECT_EQ(f.live_objects(RAIL_ELEVATED_CAR), 1);
  EXPECT_EQ(c->float_a, -1.0f);  // a busy lane's timer does not run
  EXPECT_EQ(RailFixture::draws_since(before), 1);  // the release still draws its number
  // Once the car is removed the lane is free and its timer is still below zero, so the same think
  // releases a new train. live_objects skips removed records, so the one car counted is the new
  // one.
  rail_remove(f.rail, lead_car(&f));
  rail_elevated_controller_think(f.rail, c);
  EXPECT_EQ(f.live_objects(RAIL_ELEVATED_CAR), 1);
}

TEST(RailElevatedController, ABlockedTrackGetsOneMoreTrainPerLaneThenTheControllerGoes) {
  RailFixture f;
  f.open();
  ASSERT_EQ(f.create("ElevatedController"), 0);
  // The rubble lies under the track, whose y of 3 is within the footprint's 0 to 10, and covers x
  // from -60 to 60 without a gap.
  f.add_footprint(-60.0f, 0.0f, 60.0f, 10.0f, 1, 0);
  f.step(30 * 12);
  // A train here is a single car, and each car starts one ambient sound, so the starts count the
  // trains, including those already gone.
  int trains = 0;
  for (const VehicleEvent& e : f.events)
    if (e.kind == RAIL_EVENT_SOUND_START && e.name && std::string(e.name).find("AmbientSound") != std::string::npos)
      trains++;
  EXPECT_EQ(trains, 2);
  // create() returned index 0, so object 0 is the controller; its record can still be read after
  // the removal.
  EXPECT_EQ(f.object(0)->mode, RAIL_REMOVED);
  EXPECT_TRUE(f.object(0)->rail_flags & RAIL_CTRL_BLOCKED);
  EXPECT_EQ(f.count(RAIL_EVENT_REMOVED, "ElevatedController"), 1);
}

TEST(RailElevatedController, OnlyRubbleBlocksTheTrackAndTheSamplingStopsAtAGap) {
  struct Case {
    const char* what;
    float gap_x;   // the footprint starts here (from -48 on nothing is under the track)
    int rubble, sinking;
    bool blocked;
  };
  const Case cases[] = {
      {"rubble from the first point", -50.0f, 1, 0, true},
      {"a sinking building", -50.0f, 0, 1, false},
      {"rubble after a gap", -40.0f, 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RailFixture f;
    f.open();
    RailObject* ctrl = f.spawn("ElevatedController");
    f.add_footprint(c.gap_x, 0.0f, 60.0f, 10.0f, c.rubble, c.sinking);
    // The update hands the footprints to the module. Without it the think called directly below
    // would have no building to look at.
    f.step();
    rail_elevated_controller_think(f.rail, ctrl);
    EXPECT_EQ((ctrl->rail_flags & RAIL_CTRL_BLOCKED) != 0, c.blocked);
  }
}

// A lead car of the slow type with the car behind it, running toward -x from x.
RailObject* running_train(RailFixture* f, float x, int cars = 2) {
  // The lead is set up by hand as a controller would do it. Its flags, type and rotation come
  // before rail_chain_cars, which makes the cars behind from the lead; `cars` counts the lead, so
  // one car fewer is chained.
  RailObject* lead = f->spawn("ElevatedSlowCar");
  lead->position = vec3(x, 3.0f, 10.0f);
  lead->heading = RAIL_HALF_PI;
  lead->car_type = "ElevatedSlowCar";
  lead->rail_flags |= RAIL_CAR_LEAD | RAIL_CAR_TOWARD_MINUS_X;
  rail_rebuild_rotation(lead);
  rail_chain_cars(f->rail, lead, cars - 1);
  return lead;
}

TEST(RailElevatedCar, TheLeadCarHonksOnceAThinkAfterAMonsterCameNear) {
  RailFixture f;
  f.open();
  RailObject* lead = running_train(&f, 40.0f);
  // With the lead at x 40, y 3, z 10 the monster is about 47 away, inside the horn's distance of
  // 60 from the start.
  f.add_monster(0.0f, -20.0f, 0.0f);
  f.step(5);  // the first think starts the runs
  ASSERT_EQ(lead->state, RAIL_CAR_RUNNING);
  f.step(5);  // within 60 at the second think: the timer runs out
  EXPECT_EQ(f.count(RAIL_EVENT_SOUND_START, "ElevatedSlowCar_HornSound"), 0);
  f.step(5);
  EXPECT_EQ(f.count(RAIL_EVENT_SOUND_START, "ElevatedSlowCar_HornSound"), 1);
  EXPECT_EQ(f.first(RAIL_EVENT_SOUND_START, "ElevatedSlowCar_HornSound")->object, rail_index_of(f.rail, lead));
  // Six more seconds take the train some 60 units on, past the monster, and the horn must not
  // sound a second time.
  f.step(30 * 6);
  EXPECT_EQ(f.count(RAIL_EVENT_SOUND_START, "ElevatedSlowCar_HornSound"), 1);
}

TEST(RailElevatedCar, RunsEndToEndAndGoesAtTheEnd) {
  RailFixture f;
  f.open();
  RailObject* lead = running_train(&f, 100.0f, 1);
  f.step(5);
  EXPECT_EQ(lead->state, RAIL_CAR_RUNNING);
  EXPECT_EQ(lead->run_end.x, -100.0f);
  EXPECT_EQ(lead->run_speed, 10.0f);
  ASSERT_EQ(f.count(RAIL_EVENT_SOUND_START, "ElevatedSlowCar_AmbientSound"), 1);
  // The run of 200 units at speed 10 takes 20 s, or 600 steps; the ten extra steps leave room for
  // the think that removes the car.
  f.step(30 * 20 + 10);
  EXPECT_EQ(lead->mode, RAIL_REMOVED);
  EXPECT_EQ(f.count(RAIL_EVENT_SOUND_STOP), 1);
}

TEST(RailElevatedCar, ATrainBrakesWithSparksBeforeADestroyedBuildingAndStops) {
  RailFixture f;
  f.open();
  RailObject* lead = running_train(&f, 30.0f);
  const std::vector<RailObject*> cars = train_of(&f, lead);
  ASSERT_EQ(cars.size(), 2u);
  // The building is sinking and not yet rubble, so the train brakes ahead of it instead of being
  // knocked off.
  f.add_footprint(0.0f, 0.0f, 9.0f, 10.0f, 0, 1);
  f.step(10);
  for (RailObject* car : cars) {
    EXPECT_EQ(car->state, RAIL_CAR_BRAKING);
    EXPECT_EQ(car->motion, RAIL_MOTION_PATH);
    EXPECT_TRUE(car->rail_flags & RAIL_CAR_SPARKS);
    EXPECT_EQ(car->path_count, 2);
    // The braking path has two points 15 apart along -x, each car starting from its own place, so
    // the train keeps its spacing as it slows.
    EXPECT_FLOAT_EQ(car->path[1].position.x, car->path[0].position.x - 15.0f);
  }
  EXPECT_EQ(f.count(RAIL_EVENT_EFFECT_START, "ElevatedSlowCar_SparksEffect"), 2);
  const VehicleEvent* sparks = f.first(RAIL_EVENT_EFFECT_START, "ElevatedSlowCar_SparksEffect");
  EXPECT_NEAR(sparks->position.z, 10.6f, 1e-4f);
  f.step(5);
  EXPECT_EQ(f.count(RAIL_EVENT_SOUND_START, "ElevatedSlowCar_StoppingSound"), 2);
  f.step(30 * 4 + 10);
  for (RailObject* car : cars) {
    EXPECT_EQ(car->state, RAIL_CAR_STOPPED);
    EXPECT_FALSE(car->rail_flags & RAIL_CAR_SPARKS);
    EXPECT_EQ(car->stopping_sound, -1);
    EXPECT_EQ(car->ambient_sound, -1);
    EXPECT_EQ(car->sound_count, 0);
  }
  // The lead runs from 30 for about five steps at speed 10, begins to brake near 28.3 and stops 15
  // further on, near 13.3.
  EXPECT_NEAR(lead->position.x, 13.5f, 0.5f);  // 15 on from where it began to brake
  EXPECT_EQ(f.count(RAIL_EVENT_SOUND_STOP), 4);   // the stopping and the ambient sound of each
  EXPECT_EQ(f.count(RAIL_EVENT_EFFECT_STOP), 2);  // the sparks
}

TEST(RailElevatedCar, ABrakingTrainLeavesACarAlreadyKnockedOffFalling) {
  RailFixture f;
  f.open();
  RailObject* lead = running_train(&f, 30.0f, 3);
  const std::vector<RailObject*> cars = train_of(&f, lead);
  ASSERT_EQ(cars.size(), 3u);
  f.step(5);
  ASSERT_EQ(lead->state, RAIL_CAR_RUNNING);
  // Only the middle car is knocked off; it stays linked, so the lead's braking still reaches it on
  // the way to the last car.
  rail_knock_off(cars[1]);
  f.step(5);  // its first crash think: the fire is on
  ASSERT_TRUE(cars[1]->rail_flags & RAIL_CAR_FIRE);
  f.add_footprint(0.0f, 0.0f, 9.0f, 10.0f, 0, 1);
  f.step(5);
  ASSERT_EQ(lead->state, RAIL_CAR_BRAKING);
  // The height is taken once the lead is braking, so the drop checked below shows that braking did
  // not halt the fall.
  const float z = cars[1]->position.z;
  f.step(5);
  EXPECT_EQ(cars[1]->motion, RAIL_MOTION_FALL);
  EXPECT_EQ(cars[1]->state, RAIL_CAR_CRASHING);
  EXPECT_FALSE(cars[1]->rail_flags & RAIL_CAR_BRAKING_PATH);
  EXPECT_LT(cars[1]->position.z, z - 0.5f);
  // The car behind it is still on the track and brakes with the lead.
  EXPECT_EQ(cars[2]->state, RAIL_CAR_BRAKING);
  EXPECT_EQ(cars[2]->motion, RAIL_MOTION_PATH);
  EXPECT_EQ(f.count(RAIL_EVENT_EFFECT_START, "ElevatedSlowCar_SparksEffect"), 2);
}

TEST(RailElevatedCar, AKnockedOffCarCrashesBurnsExplodesAndGoes) {
  RailFixture f;
  f.open();
  RailObject* lead = running_train(&f, 20.0f, 1);
  // An intact building under the car changes nothing: the first think starts the run as usual.
  f.add_footprint(0.0f, 0.0f, 30.0f, 10.0f, 0, 0);
  f.step(5);
  ASSERT_EQ(lead->state, RAIL_CAR_RUNNING);
  // When the building becomes rubble the car is knocked off within a single step, without waiting
  // for its next think five steps later.
  f.footprints[0].rubble = 1;
  f.step();
  EXPECT_EQ(lead->state, RAIL_CAR_CRASHING);
  EXPECT_EQ(lead->motion, RAIL_MOTION_FALL);
  EXPECT_LT(lead->velocity.x, 0.0f);
  EXPECT_FALSE(lead->flags & Pickupable);
  f.step(30);
  EXPECT_LT(lead->position.z, 9.0f);
  EXPECT_EQ(f.count(RAIL_EVENT_SOUND_START, "ElevatedSlowCar_CrashingSound"), 1);
  EXPECT_EQ(f.count(RAIL_EVENT_EFFECT_START, "ElevatedSlowCar_FireEffect"), 1);
  f.step(30 * 3);
  EXPECT_EQ(f.count(RAIL_EVENT_SHAPE, "ElevatedSlowCarWreck"), 1);  // its first touch of the street
  EXPECT_TRUE(lead->rail_flags & RAIL_CAR_TOUCHED_STREET);
  EXPECT_EQ(f.count(RAIL_EVENT_EFFECT_START, "ElevatedSlowCar_ExplodeEffect"), 1);
  EXPECT_EQ(lead->mode, RAIL_REMOVED);
  EXPECT_EQ(f.count(RAIL_EVENT_REMOVED, "ElevatedSlowCar"), 1);
  EXPECT_EQ(f.count(RAIL_EVENT_SOUND_STOP), 2);   // ambient and crash
  EXPECT_EQ(f.count(RAIL_EVENT_EFFECT_STOP), 1);  // the fire
}

}  // namespace
