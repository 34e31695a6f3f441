// The rail module's frame: kinds by script name, spawners, the fixed steps, record reuse and
// the table's capacity, straight runs, spline paths, the think timer, the drawing matrix and
// the building check of elevated cars.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "street/rail_internal.h"
#include "tests/street/rail_fixture.h"
#include "world/attachments.h"

namespace {

// Drives the rail module through a fixture that stands in for the game around it, and reads the
// module's own records, counters and events to see what happened. A test first fills in templates
// and property sets, then calls open(), then makes objects and advances time in steps of 1/30 s,
// so waits are written as step counts. Templates and spawner sets are filled in before open(),
// while monsters and footprints are added to the open module. Many tests write an object's fields
// directly to reach a state at once, so they depend on how those fields work together. Events are
// looked up after a drain().
TEST(RailKinds, ScriptNamesPickTheKindWholeAndIgnoringCase) {
  struct Case {
    const char* script;
    int kind;
  };
  const Case cases[] = {
      {"ElevatedTrainController.bsf", RAIL_ELEVATED_CONTROLLER},
      {"ElevatedTrain.bsf", RAIL_ELEVATED_CAR},
      {"NewYorkTrainController.bsf", RAIL_SUBWAY_CONTROLLER},
      {"NewYorkTrain.bsf", RAIL_SUBWAY_CAR},
      {"CableCarController.bsf", RAIL_CABLE_CONTROLLER},
      {"CableCar.bsf", RAIL_CABLE_CAR},
      {"freighter.bsf", RAIL_FREIGHTER},
      {"Train.bsf", RAIL_TRAIN},
      {"FREIGHTER.BSF", RAIL_FREIGHTER},
      {"elevatedtrain.bsf", RAIL_ELEVATED_CAR},
      {"Train.bsf ", -1},
      {" Train.bsf", -1},
      {"Train", -1},
      {"Vehicle.bsf", -1},
      {"", -1},
  };
  RailFixture f;
  f.kinds.clear();
  int i = 0;
  for (const Case& c : cases) {
    ForgeRailTemplate t;
    // The names are neutral numbers, so a kind can come from the script text alone. The loop below
    // counts from 0 again to rebuild the same names.
    t.name = "Object" + std::to_string(i++);
    t.script = c.script;
    f.kinds.push_back(t);
  }
  ForgeRailTemplate none;
  none.name = "NoScript";
  f.kinds.push_back(none);
  f.open();
  i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(rail_kind_of(f.rail, ("Object" + std::to_string(i++)).c_str()), c.kind);
    EXPECT_EQ(rail_is_rail_script(c.script), c.kind >= 0 ? 1 : 0);
  }
  EXPECT_EQ(rail_kind_of(f.rail, "NoScript"), -1);
  EXPECT_EQ(rail_kind_of(f.rail, "NoSuchSet"), -1);
  EXPECT_EQ(rail_kind_of(f.rail, nullptr), -1);
  EXPECT_EQ(f.create("Object0"), 0);
  // Object10 carries "Train.bsf " with its trailing space, so it has no kind and gets no record,
  // while Object0 takes record 0.
  EXPECT_EQ(f.create("Object10"), -1);
  EXPECT_EQ(rail_is_rail_script(nullptr), 0);
}

TEST(RailKinds, WithoutTheSetLookupNothingIsRail) {
  RailFixture f;
  // With the lookup absent, a name that is otherwise a rail template must fail quietly: kind -1,
  // record -1 and a null object.
  f.open(true);
  EXPECT_EQ(rail_kind_of(f.rail, "CableCar"), -1);
  EXPECT_EQ(f.create("CableCar"), -1);
  EXPECT_EQ(f.spawn("CableCar"), nullptr);
}

TEST(RailKinds, ControllersAndInvisShapesAreInvisible) {
  RailFixture f;
  f.kind("BackgroundTrain").shape = "invisshape";
  f.open();
  // The three controllers are invisible by kind and the background train by its shape name, set
  // above. The freighter is the counterexample that stays visible. Serials start at 1 and go up by
  // one with each object made.
  const char* names[] = {"ElevatedController", "SubwayController", "CableController", "BackgroundTrain", "Freighter"};
  const int invisible[] = {1, 1, 1, 1, 0};
  for (int i = 0; i < 5; i++) {
    RailObject* o = f.spawn(names[i]);
    ASSERT_NE(o, nullptr) << names[i];
    EXPECT_EQ(o->invisible, invisible[i]) << names[i];
    EXPECT_EQ(o->serial, i + 1) << names[i];
  }
}

// The second object of a template takes the shape and body constants kept from the first: they
// equal what a module whose table of kept templates is full reads for each object.
TEST(RailKinds, KeptTemplateReadingsEqualFreshReadings) {
  RailFixture f;
  f.set_number("Freighter", "Mass", 9.0f);
  f.set_number("Freighter", "Restitution", 0.125f);
  f.kind("BackgroundTrain").shape = "background";
  // The fillers use up the second module's table of kept templates. Any other name spawned there
  // has to be read from its template each time, which gives the fresh side of the comparison.
  for (int k = 0; k < RAIL_TEMPLATE_READINGS; k++) {
    ForgeRailTemplate filler = f.kind("BackgroundTrain");
    filler.name = "Filler" + std::to_string(k);
    f.kinds.push_back(filler);
  }
  f.open();
  // The second module shares the first one's ops, so both read the same templates and differ only
  // in what they have kept.
  Rail* fresh = rail_new(&f.rail->ops);
  ASSERT_TRUE(fresh);
  for (int k = 0; k < RAIL_TEMPLATE_READINGS; k++)
    ASSERT_NE(rail_spawn_named(fresh, ("Filler" + std::to_string(k)).c_str()), nullptr);
  ASSERT_EQ(fresh->template_reading_count, RAIL_TEMPLATE_READINGS);
  const char* names[] = {"Freighter", "BackgroundTrain", "CableCar"};
  for (int round = 0; round < 2; round++)
    for (const char* name : names) {
      SCOPED_TRACE(std::string(name) + (round ? " (kept)" : " (first)"));
      const RailObject* kept = rail_spawn_named(f.rail, name);
      const RailObject* read = rail_spawn_named(fresh, name);
      ASSERT_NE(kept, nullptr);
      ASSERT_NE(read, nullptr);
      EXPECT_EQ(kept->shape, read->shape);
      EXPECT_NE(kept->look, 0u);  // each object its own look, whichever way its shape was read
      EXPECT_NE(kept->look, read->look);
      EXPECT_EQ(std::memcmp(&kept->numbers, &read->numbers, sizeof kept->numbers), 0);
      EXPECT_EQ(kept->invisible, read->invisible);
    }
  EXPECT_STREQ(rail_get(f.rail, 1)->shape, "background");
  // Six objects were made from three names, so the second round added no entry to the table.
  EXPECT_EQ(f.rail->template_reading_count, 3);
  // A wreck's shape is a new look for the attachment pass.
  RailObject* cable = rail_get(f.rail, 2);
  const uint64_t whole = cable->look;
  rail_damage_shape(f.rail, cable);
  EXPECT_STREQ(cable->shape, "CableCarWreck");
  EXPECT_NE(cable->look, whole);
  rail_free(fresh);
}

// A spawner of a background train that turns up after 1 s (its offset 0).
int add_spawner(RailFixture* f, int block, const char* name, float most) {
  ForgeSpawner s;
  s.name = name;
  s.min_delay = 1.0f;
  s.offset_delay = 0.0f;
  s.respawn_delay = 1.0f;
  // A count of zero or less leaves the spawner's default in place, so a negative limit cannot be
  // set through this helper.
  if (most > 0.0f) s.max_occurances = most;
  return forge_ai_instance(&f->fp, forge_ai_def(&f->fp, block), std::string(name) + "Spawner", s);
}

TEST(RailSpawners, OnlyRailNamesAreReadAndAtMostEight) {
  RailFixture f;
  const int block = forge_props_add_set(&f.fp, "Block");
  add_spawner(&f, block, "BackgroundTrain", 1.0f);
  add_spawner(&f, block, "Tank", 1.0f);          // no rail object
  ForgeSpawner nameless;
  forge_ai_instance(&f.fp, forge_ai_def(&f.fp, block), "Nameless", nameless);
  for (int i = 0; i < 9; i++) add_spawner(&f, block, "Freighter", 1.0f);
  f.open();
  // Ten of the twelve spawners name a rail object. The first eight in order are kept, the
  // background train and seven freighters; the tank and the nameless one take no place.
  EXPECT_EQ(rail_load_spawners(f.rail, f.set("Block")), RAIL_MAX_SPAWNERS);
  EXPECT_STREQ(f.rail->spawners[0].name, "BackgroundTrain");
  EXPECT_STREQ(f.rail->spawners[1].name, "Freighter");
  EXPECT_EQ(f.rail->spawners_enabled, 0);
  // An empty set is no error: it simply yields no spawners.
  EXPECT_EQ(rail_load_spawners(f.rail, PropertySet{}), 0);
}

TEST(RailSpawners, MaxOccurancesOneMakesOneObjectInAll) {
  RailFixture f;
  const int block = forge_props_add_set(&f.fp, "Block");
  add_spawner(&f, block, "Freighter", 1.0f);
  f.open();
  ASSERT_EQ(rail_load_spawners(f.rail, f.set("Block")), 1);
  EXPECT_FLOAT_EQ(f.rail->spawners[0].countdown, 1.0f);
  // Two seconds pass with the spawners off, and the countdown of 1 s must not run meanwhile;
  // otherwise a ship would turn up during the 29 steps after they are enabled.
  f.step(60);
  EXPECT_EQ(f.rail->count, 0);  // spawners are off until enabled
  rail_enable_spawners(f.rail, 1);
  f.step(29);
  EXPECT_EQ(f.rail->count, 0);
  // The delay of 1 s is 30 steps. Checking at 29 and 31 steps keeps the test clear of rounding at
  // exactly 30.
  f.step(2);
  ASSERT_EQ(f.live_objects(RAIL_FREIGHTER), 1);
  EXPECT_EQ(f.rail->spawners[0].remaining, 0);
  // Sinking it frees the spawner, but it has no turn left.
  rail_hit(f.rail, f.object(0), f.add_monster(0, 0, 0), 0);
  // Ten seconds cover the sinking and several respawn delays, so a spawner that still had a turn
  // would have shown a new ship by now.
  f.step(300);
  EXPECT_EQ(f.object(0)->mode, RAIL_REMOVED);
  EXPECT_EQ(f.rail->spawners[0].live, 0);
  EXPECT_EQ(f.live_objects(RAIL_FREIGHTER), 0);
}

TEST(RailSpawners, NoSecondObjectWhileTheFirstIsLiveThenOneAfterItSank) {
  RailFixture f;
  const int block = forge_props_add_set(&f.fp, "Block");
  add_spawner(&f, block, "Freighter", -1.0f);
  f.open();
  rail_load_spawners(f.rail, f.set("Block"));
  rail_enable_spawners(f.rail, 1);
  f.step(31);
  ASSERT_EQ(f.live_objects(RAIL_FREIGHTER), 1);
  EXPECT_EQ(f.rail->spawners[0].live, 1);
  // These 200 steps are more than six respawn delays, so the live ship is what holds the next one
  // back, not the timer.
  f.step(200);
  EXPECT_EQ(f.live_objects(RAIL_FREIGHTER), 1);
  rail_hit(f.rail, f.object(0), f.add_monster(0, 0, 0), 0);
  // Sinking takes about 75 of these 100 steps. The 25 left are fewer than the 30 of the respawn
  // delay, so the spawner is free but has not made the next ship yet; the 31 steps after that
  // bring it.
  f.step(100);  // sunk after 2.5 s of sinking
  EXPECT_EQ(f.rail->spawners[0].live, 0);
  f.step(31);
  EXPECT_EQ(f.live_objects(RAIL_FREIGHTER), 1);
  // With no limit given the count starts at 9999, and two ships have been made.
  EXPECT_EQ(f.rail->spawners[0].remaining, 9999 - 2);
}

// A negative MaxOccurances never runs out, also one below the whole numbers' range (read as the
// lowest whole number): the count stays negative through every spawn.
TEST(RailSpawners, ANegativeMaxOccurancesNeverRunsOut) {
  for (const float most : {-3.0f, -1e30f}) {
    RailFixture f;
    const int block = forge_props_add_set(&f.fp, "Block");
    // Filled in here because add_spawner passes on positive counts only.
    ForgeSpawner s;
    s.name = "Freighter";
    s.min_delay = s.respawn_delay = 1.0f;
    s.offset_delay = 0.0f;
    s.max_occurances = most;
    forge_ai_instance(&f.fp, forge_ai_def(&f.fp, block), "FreighterSpawner", s);
    f.open();
    ASSERT_EQ(rail_load_spawners(f.rail, f.set("Block")), 1);
    rail_enable_spawners(f.rail, 1);
    for (int spawn = 0; spawn < 2; spawn++) {
      f.step(31);
      ASSERT_EQ(f.live_objects(RAIL_FREIGHTER), 1) << most << " spawn " << spawn;
      // Counting down from the lowest whole number would overflow, and a count that wrapped round
      // to a positive one fails here.
      EXPECT_LT(f.rail->spawners[0].remaining, 0) << most << " spawn " << spawn;
      // The second ship need not sit in the first one's record, so the live freighter is searched
      // for rather than taken from a fixed index.
      for (int i = 0; i < f.rail->count; i++)
        if (f.object(i)->kind == RAIL_FREIGHTER && f.object(i)->mode != RAIL_REMOVED)
          rail_hit(f.rail, f.object(i), f.add_monster(0, 0, 0), 0);
      f.step(100);  // sunk
      ASSERT_EQ(f.rail->spawners[0].live, 0) << most << " spawn " << spawn;
    }
  }
}

TEST(RailSpawners, AnObjectThatCannotBeMadeLeavesTheSpawnerFree) {
  RailFixture f;
  const int block = forge_props_add_set(&f.fp, "Block");
  add_spawner(&f, block, "Freighter", 5.0f);
  f.open();
  rail_load_spawners(f.rail, f.set("Block"));
  rail_enable_spawners(f.rail, 1);
  // Background trains fill the whole table, so the spawner's turn comes when no record is left.
  for (int i = 0; i < RAIL_MAX_OBJECTS; i++) ASSERT_EQ(f.create("BackgroundTrain"), i);
  f.step(31);
  EXPECT_EQ(f.rail->spawners[0].remaining, 4);  // the turn is used up
  EXPECT_EQ(f.rail->spawners[0].live, 0);       // but nothing is live
  // Record 7 becomes the one free place. It can be reused after two steps, well before the
  // spawner's next turn about 30 steps later, so the ship must land there.
  rail_remove(f.rail, f.object(7));
  f.step(31);
  ASSERT_EQ(f.live_objects(RAIL_FREIGHTER), 1);
  EXPECT_EQ(f.object(7)->kind, RAIL_FREIGHTER);
  EXPECT_EQ(f.rail->spawners[0].live, 1);
  EXPECT_EQ(f.rail->spawners[0].remaining, 3);
}

TEST(RailUpdate, OneSecondRunsAQuarterSecondOfSteps) {
  RailFixture f;
  f.open();
  // The frame time is cut to 0.25 s, so a long pause cannot set off a long run of steps. Seven
  // steps of 1/30 s take 0.2333 s, and the remaining 0.0167 s waits in the accumulator.
  rail_update(f.rail, 1.0f, nullptr, 0, nullptr, 0);
  EXPECT_EQ(f.rail->step_counter, 7);
  EXPECT_NEAR(f.rail->accumulator, 0.25f - 7.0f / 30.0f, 1e-5f);
  EXPECT_NEAR(f.rail->clock, 7.0f / 30.0f, 1e-5f);
  rail_update(f.rail, 0.0f, nullptr, 0, nullptr, 0);
  EXPECT_EQ(f.rail->step_counter, 7);
  // The 0.0167 s left over and these 0.02 s make 0.0367 s, just more than one step, so exactly one
  // step runs.
  rail_update(f.rail, 0.02f, nullptr, 0, nullptr, 0);
  EXPECT_EQ(f.rail->step_counter, 8);
  sim_set_step_time(0.0f);
  rail_update(f.rail, 1.0f, nullptr, 0, nullptr, 0);  // no step time: no steps, no hang
  EXPECT_EQ(f.rail->step_counter, 8);
}

TEST(RailUpdate, ARemovedRecordIsReusedOnlyTwoStepsLater) {
  RailFixture f;
  f.open();
  ASSERT_EQ(f.create("BackgroundTrain"), 0);
  ASSERT_EQ(f.create("BackgroundTrain"), 1);
  // The wait is counted in steps, not in creations: records 2 and 3 are taken while record 0 is
  // still resting.
  rail_remove(f.rail, f.object(0));
  EXPECT_EQ(f.create("BackgroundTrain"), 2);  // the same step
  f.step();
  EXPECT_EQ(f.create("BackgroundTrain"), 3);  // the next one
  f.step();
  EXPECT_EQ(f.create("BackgroundTrain"), 0);  // two steps later
  EXPECT_EQ(f.object(0)->mode, RAIL_FREE);
  // This is the fifth object made. Serials go on counting over reused records, so a serial tells
  // the new object from the one that had the record before.
  EXPECT_EQ(f.object(0)->serial, 5);
}

TEST(RailUpdate, The129thObjectIsRefused) {
  RailFixture f;
  f.open();
  for (int i = 0; i < RAIL_MAX_OBJECTS; i++) ASSERT_EQ(f.create("BackgroundTrain"), i);
  // Creating by index reports a full table with -1, and spawning by name reports it with a null
  // pointer; neither changes the count.
  EXPECT_EQ(f.create("BackgroundTrain"), -1);
  EXPECT_EQ(f.spawn("BackgroundTrain"), nullptr);
  EXPECT_EQ(rail_count(f.rail), RAIL_MAX_OBJECTS);
}

TEST(RailUpdate, RemovalStopsTheObjectsSoundsAndEffectsAndSaysSo) {
  RailFixture f;
  f.open();
  RailObject* ship = f.spawn("Freighter");
  ASSERT_NE(ship, nullptr);
  f.drain();
  const VehicleEvent* sound = f.first(RAIL_EVENT_SOUND_START, "Freighter_EntranceSound");
  const VehicleEvent* effect = f.first(RAIL_EVENT_EFFECT_START, "Freighter_AmbientEffect");
  ASSERT_TRUE(sound && effect);
  // The ids are copied out before the next drain, as the two pointers come from the events of this
  // one.
  const int32_t sound_id = sound->id, effect_id = effect->id;
  rail_remove(f.rail, ship);
  // The second call must add nothing, hence the counts of exactly one stop for the sound, one for
  // the effect and one removal below.
  rail_remove(f.rail, ship);  // once only
  f.drain();
  ASSERT_EQ(f.count(RAIL_EVENT_SOUND_STOP), 1);
  EXPECT_EQ(f.first(RAIL_EVENT_SOUND_STOP)->id, sound_id);
  ASSERT_EQ(f.count(RAIL_EVENT_EFFECT_STOP), 1);
  EXPECT_EQ(f.first(RAIL_EVENT_EFFECT_STOP)->id, effect_id);
  EXPECT_EQ(f.first(RAIL_EVENT_EFFECT_STOP)->object, -1);
  ASSERT_EQ(f.count(RAIL_EVENT_REMOVED, "Freighter"), 1);
  EXPECT_EQ(f.first(RAIL_EVENT_REMOVED)->object, 0);
  // The record can still be read after its removal: it stays in the table with its flags and
  // motion cleared.
  EXPECT_EQ(ship->flags, 0u);
  EXPECT_EQ(ship->motion, RAIL_MOTION_NONE);
}

TEST(RailUpdate, AFullQueueLosesEventsButTheIdsAreTaken) {
  RailFixture f;
  f.open();
  // The five are a sound start and stop, an effect start and stop, and the removal. Nothing drains
  // the queue here, so it is full long before the last ship.
  const int ships = VEHICLE_EVENT_CAPACITY + 10;  // five events each
  for (int i = 0; i < ships; i++) {
    RailObject* ship = f.spawn("Freighter");
    ASSERT_NE(ship, nullptr);
    rail_remove(f.rail, ship);
    // Passes the record off as two steps old, so the next ship can take it at once and the loop
    // does not fill the object table.
    ship->removed_age = 2;
  }
  EXPECT_EQ(f.rail->events.count, VEHICLE_EVENT_CAPACITY);
  // Ids start at 1 and each ship takes one of each sort, so the next is ships + 1 even though the
  // later start events were dropped.
  EXPECT_EQ(f.rail->next_effect_id, ships + 1);
  EXPECT_EQ(f.rail->next_sound_id, ships + 1);
}

// A background train put on a run that starts where it ends, at the origin.
RailObject* parked_train(RailFixture* f) {
  RailObject* t = f->spawn("BackgroundTrain");
  // With start and end equal, the run itself moves nothing though the train still counts as
  // running. Any change of position in a test then has another cause.
  t->run_start = t->run_end = t->position = vec3(0.0f, 0.0f, 0.0f);
  t->run_t = 0.5f;
  return t;
}

// A placed object's own texts win over its template's; texts it lacks come from the template.
TEST(RailKinds, APlacementsTextsComeBeforeItsTemplates) {
  RailFixture f;
  const int place = forge_props_add_set(&f.fp, "PlacedController");
  // The placed set gives a slow type that differs from the template's and leaves out the fast
  // type. One object therefore shows both sources: its slow type from the placement, its fast type
  // from the template.
  forge_props_string(&f.fp, place, "SlowTrainType", "ElevatedFastCar");
  f.open();
  const int i = f.create("ElevatedController", 0, 0, 0, 0, f.set("PlacedController"));
  ASSERT_GE(i, 0);
  EXPECT_STREQ(f.object(i)->slow_type, "ElevatedFastCar");
  EXPECT_STREQ(f.object(i)->fast_type, "ElevatedFastCar");
  const int plain = f.create("ElevatedController");
  EXPECT_STREQ(f.object(plain)->slow_type, "ElevatedSlowCar");
}

// A run that faces along its way turns the object itself, not only its heading.
TEST(RailRuns, AFacingRunTurnsTheObject) {
  RailFixture f;
  f.open();
  RailObject* t = parked_train(&f);
  t->orientation_fixed = 1;  // as a path that oriented it leaves it
  rail_start_run(t, vec3(0, 0, 0), vec3(10, 10, 0), 5.0f, RAIL_RUN_FACE);
  f.step();
  // Heading 0 faces +y and -90 degrees faces +x, so the way (10, 10) is -45 degrees, or
  // -0.7853982. The second axis of the rotation points forward and becomes (0.7071, 0.7071), and
  // the matrix holds its x in element 4.
  EXPECT_NEAR(t->heading, -0.7853982f, 1e-5f);
  EXPECT_NEAR(t->rotation[1].x, 0.7071068f, 1e-5f);
  EXPECT_NEAR(t->rotation[1].y, 0.7071068f, 1e-5f);
  EXPECT_NEAR(t->matrix.m[4], 0.7071068f, 1e-5f);
}

// The rotation rebuilt from unchanged angles is kept; it equals the rotation a fresh object
// builds from the same angles after every change: of one angle, of the rotation set by a path,
// a fall or a grab in between, of a zero's sign, and for angles that are not numbers.
TEST(RailRuns, KeptRotationEqualsFreshRotation) {
  const float nan = std::nanf("");
  struct Turn {
    float x, y, heading;
    bool overwrite;  // the rotation set otherwise before the rebuild
  };
  // One object goes through these rows in order, so each row is a change from the one before. Row
  // 2 repeats the angles, row 3 repeats them after an overwrite, and rows 5 to 7 change the
  // heading, y and x singly. Row 9 changes just the sign of a zero, which a plain == would miss,
  // and row 12 repeats a NaN, which never equals itself.
  const Turn turns[] = {
      {0.1f, -0.2f, 1.3f, false}, {0.1f, -0.2f, 1.3f, false}, {0.1f, -0.2f, 1.3f, true},
      {0.1f, -0.2f, 1.3f, false}, {0.1f, -0.2f, 2.0f, false}, {0.1f, 0.4f, 2.0f, false},
      {-0.3f, 0.4f, 2.0f, false}, {0.0f, 0.0f, 0.0f, false},  {0.0f, 0.0f, -0.0f, false},
      {0.0f, 0.0f, -0.0f, true},  {nan, 0.0f, 1.0f, false},   {nan, 0.0f, 1.0f, false},
      {0.1f, -0.2f, 1.3f, false},
  };
  RailObject kept{};
  for (const Turn& t : turns) {
    kept.angle_x = t.x;
    kept.angle_y = t.y;
    kept.heading = t.heading;
    if (t.overwrite) {
      // As a path, a fall or a hand writes it (the test below has the module write it).
      for (Vec3& axis : kept.rotation) axis = vec3(0.5f, 0.25f, -1.0f);
      // Zero marks the rotation as no longer made from the angles. Code that writes the axes
      // itself has to clear this, or a rebuild from the same angles would keep the foreign axes.
      kept.rotation_of_turns = 0;
    }
    rail_rebuild_rotation(&kept);
    RailObject fresh{};
    fresh.angle_x = t.x;
    fresh.angle_y = t.y;
    fresh.heading = t.heading;
    rail_rebuild_rotation(&fresh);
    // Compared byte by byte, because == would let zeros of different sign pass and would fail on
    // equal NaNs.
    EXPECT_EQ(std::memcmp(kept.rotation, fresh.rotation, sizeof kept.rotation), 0)
        << t.x << " " << t.y << " " << t.heading << (t.overwrite ? " after an overwrite" : "");
  }
}

// Whichever writer set the rotation last (a path that orients the object, a fall, a monster's
// hand), a step that rebuilds it from the same angles as the rebuild before gives the rotation a
// fresh object makes of those angles.
TEST(RailRuns, ARotationAPathAFallOrAHandSetIsRebuiltFromTheAngles) {
  enum Writer { PATH, FALL, HAND };
  for (const Writer writer : {PATH, FALL, HAND}) {
    SCOPED_TRACE(writer);
    RailFixture f;
    f.open();
    RailObject* car = f.spawn("ElevatedSlowCar");
    const int index = rail_index_of(f.rail, car);
    // An interval of 0 stops the car's thinking, so its own driving does not interfere with the
    // writer under test.
    car->think_interval = 0.0f;
    car->position = vec3(0.0f, 0.0f, 10.0f);
    car->angle_x = 0.1f;
    car->angle_y = -0.2f;
    car->heading = 1.3f;
    car->orientation_fixed = 0;
    // This rebuild makes the module remember these angles. The step at the end uses the same ones,
    // which is when a stale rotation could be kept by mistake.
    rail_rebuild_rotation(car);
    const Vec3 before = car->rotation[1];
    switch (writer) {
      case PATH:
        rail_clear_path(car);
        car->motion = RAIL_MOTION_PATH;
        car->path[0].position = car->position;
        car->path[1].position = vec3(15.0f, 5.0f, 10.0f);
        car->path[1].mark = 3.0f;
        car->path_count = 2;
        car->path_speed = 0.8f;
        car->path_flags = RAIL_PATH_ORIENT;
        f.step();
        break;
      case FALL:
        rail_start_fall(car, vec3(0.0f, 0.0f, 5.0f), vec3(2.0f, -1.0f, 3.0f), 1);
        f.step(3);
        break;
      case HAND: {
        rail_pick_up(f.rail, index, 0, 0.0f);
        Mat4 hand;
        mat4_identity(&hand);
        rail_hold(f.rail, index, &hand, 0, 0.05f);
        // Set free again by hand, so that the last step treats the car as an ordinary object and
        // not as one still held.
        car->mode = RAIL_FREE;
        break;
      }
    }
    // If the writer had left the forward axis alone, the comparison at the end would hold without
    // any rebuild and prove nothing.
    ASSERT_NE(std::memcmp(&car->rotation[1], &before, sizeof before), 0) << "the writer left the rotation";
    // The writers may have changed the motion and the angles, so all are put back. The fixed
    // orientation is cleared as well, since a path leaves it set and the step is meant to turn the
    // car by its angles.
    car->motion = RAIL_MOTION_NONE;
    car->angle_x = 0.1f;
    car->angle_y = -0.2f;
    car->heading = 1.3f;
    car->orientation_fixed = 0;
    f.step();
    RailObject fresh{};
    fresh.angle_x = 0.1f;
    fresh.angle_y = -0.2f;
    fresh.heading = 1.3f;
    rail_rebuild_rotation(&fresh);
    EXPECT_EQ(std::memcmp(car->rotation, fresh.rotation, sizeof fresh.rotation), 0);
  }
}

TEST(RailRuns, AZeroLengthRunNeverArrives) {
  RailFixture f;
  f.open();
  RailObject* t = parked_train(&f);
  // In ten seconds the progress must neither reach the end nor turn into something that is not a
  // number, as dividing by a length of 0 could make it.
  f.step(300);
  EXPECT_EQ(t->motion, RAIL_MOTION_RUN);
  EXPECT_FLOAT_EQ(t->run_t, 0.5f);
  EXPECT_EQ(t->position.x, 0.0f);
}

TEST(RailRuns, AMonsterExactlyAtTheResponseDistanceIsNotNear) {
  struct Case {
    float x;
    bool restarts;
  };
  // The distance is 5 and the comparison is strict: 5.0 is outside, while 4.99 on either side is
  // inside.
  for (const Case& c : {Case{5.0f, false}, Case{4.99f, true}, Case{-4.99f, true}}) {
    SCOPED_TRACE(c.x);
    RailFixture f;
    f.open();
    RailObject* t = parked_train(&f);
    f.add_monster(c.x, 0.0f, 0.0f);
    f.step();
    // A monster near makes the train start its run again from x = 150 x direction (-1).
    EXPECT_EQ(t->position.x, c.restarts ? -150.0f : 0.0f);
  }
}

TEST(RailRuns, ABackgroundTrainRunsEndToEndForever) {
  RailFixture f;
  f.open();
  RailObject* t = f.spawn("BackgroundTrain");
  ASSERT_NE(t, nullptr);
  EXPECT_FLOAT_EQ(t->heading, -RAIL_HALF_PI);  // "Direction" -1 by default: facing +x, its way
  EXPECT_EQ(t->run_start.x, -150.0f);
  EXPECT_EQ(t->run_end.x, 150.0f);
  // The train starts somewhere along its run, so the progress is read and the expected values are
  // worked out from it.
  const float t0 = t->run_t;
  EXPECT_NEAR(t->position.x, -150.0f + 300.0f * t0, 1e-3f);
  // The train covers 1 unit a step on a run of 300. From a progress of 0.25, for example, 225
  // steps reach the end and one more makes sure that it has started over.
  const int steps = (int)std::ceil((1.0f - t0) * 300.0f) + 1;
  f.step(steps);
  EXPECT_LT(t->position.x, -140.0f);  // back at the start
  EXPECT_EQ(t->motion, RAIL_MOTION_RUN);
  f.step(30);
  // The tolerance allows for the distance already covered between the restart and the check above.
  EXPECT_NEAR(t->position.x, t->run_start.x + 30.0f, 1.5f);
}

TEST(RailPaths, OnePointKeepsTheObjectThereAndArrivesOnceItsMarkIsPassed) {
  RailFixture f;
  f.open();
  RailObject* car = f.spawn("ElevatedSlowCar");
  car->think_interval = 0.0f;
  car->state = RAIL_CAR_BRAKING;
  car->rail_flags |= RAIL_CAR_BRAKING_PATH;
  rail_clear_path(car);
  car->motion = RAIL_MOTION_PATH;
  car->path[0].position = vec3(5.0f, 6.0f, 7.0f);
  // At speed 1 the path time grows by 1/30 a step: 0.1 after three steps, still short of 0.11, and
  // 0.133 after the fourth, when the braking car stops.
  car->path[0].mark = 0.11f;
  car->path_count = 1;
  car->path_speed = 1.0f;
  for (int k = 1; k <= 3; k++) {
    f.step();
    EXPECT_EQ(car->state, RAIL_CAR_BRAKING) << k;
    EXPECT_EQ(car->position.x, 5.0f);
    EXPECT_EQ(car->position.z, 7.0f);
  }
  f.step();
  EXPECT_EQ(car->state, RAIL_CAR_STOPPED);
  EXPECT_EQ(car->position.y, 6.0f);
}

TEST(RailPaths, ATwoPointPathRunsFromStartToEndAlongTheHermiteCurve) {
  RailFixture f;
  f.open();
  RailObject* car = f.spawn("ElevatedSlowCar");
  car->think_interval = 0.0f;
  rail_clear_path(car);
  car->motion = RAIL_MOTION_PATH;
  car->path[0].position = vec3(0.0f, 0.0f, 10.0f);
  car->path[1].position = vec3(15.0f, 0.0f, 10.0f);
  car->path[1].mark = 3.0f;
  car->path_count = 2;
  car->path_speed = 0.8f;
  car->path_flags = RAIL_PATH_ORIENT;
  float last = -1.0f;
  // At speed 0.8 the mark of 3 is reached after 3.75 s, or 112.5 steps. The last steps of the 120
  // check that the car stays at the end point without overshooting.
  for (int k = 0; k < 120; k++) {
    f.step();
    EXPECT_GE(car->position.x, last);
    last = car->position.x;
  }
  EXPECT_FLOAT_EQ(car->position.x, 15.0f);
  // The tangents (7.5, 0, 0) at both ends face the object along +x.
  EXPECT_NEAR(car->heading, -RAIL_HALF_PI, 1e-5f);
  EXPECT_NEAR(car->rotation[1].x, 1.0f, 1e-5f);
  EXPECT_EQ(car->orientation_fixed, 1);
}

TEST(RailThink, AThinkIntervalBelowAHundredthNeverThinks) {
  struct Case {
    float interval;
    bool thinks;
  };
  for (const Case& c : {Case{0.005f, false}, Case{0.0f, false}, Case{0.01f, true}}) {
    SCOPED_TRACE(c.interval);
    RailFixture f;
    f.open();
    RailObject* ctrl = f.spawn("CableController");  // sends a car at each think
    ctrl->think_interval = c.interval;
    f.step(30);
    // One think a step is the most there can be: 0.01 s fits three times into a step of 1/30 s,
    // yet 30 steps send 30 cars and not 90.
    EXPECT_EQ(f.live_objects(RAIL_CABLE_CAR), c.thinks ? 30 : 0);
  }
}

TEST(RailRender, BetweenTwoStepsUnlessMoreThanEightUnitsApartOrHeld) {
  struct Case {
    float moved;
    int held;
    int valid;
    float drawn_x;
  };
  // Half a step has passed, so a blended object is drawn halfway: 8 gives 4 and -6 gives -3.
  // Exactly 8 units still blends, while 8.01 is drawn at its new place, as are a held object and
  // one without a valid previous matrix.
  const Case cases[] = {{8.0f, 0, 1, 4.0f},  {8.01f, 0, 1, 8.01f}, {4.0f, 1, 1, 4.0f},
                        {4.0f, 0, 0, 4.0f},  {-6.0f, 0, 1, -3.0f}, {0.0f, 0, 1, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moved);
    RailFixture f;
    f.open();
    RailObject* o = f.spawn("BackgroundTrain");
    mat4_identity(&o->previous);
    mat4_identity(&o->matrix);
    o->matrix.m[12] = c.moved;
    o->previous_valid = c.valid;
    o->mode = c.held ? RAIL_HELD : RAIL_FREE;
    f.rail->accumulator = RAIL_TEST_STEP / 2.0f;
    Mat4 m;
    rail_render_matrix(f.rail, 0, &m);
    EXPECT_NEAR(m.m[12], c.drawn_x, 1e-4f);
    // The animation pass reads the same matrix, also when an object at rest keeps it.
    for (int pass = 0; pass < 2; pass++) {
      AttachObject seen{};
      ASSERT_EQ(rail_attach_object(f.rail, 0, &seen), 0);
      EXPECT_EQ(std::memcmp(&seen.matrix, &m, sizeof m), 0) << pass;
    }
  }
}

TEST(RailRender, AnIndexOutsideTheRecordsGivesTheIdentity) {
  RailFixture f;
  f.open();
  RailObject* o = f.spawn("BackgroundTrain");
  // The one record is moved away from the origin, so a bad index that fell back to it would not
  // look like the identity. Index 1 is the first one past the count.
  o->matrix.m[12] = 40.0f;
  for (int index : {-1, 1, RAIL_MAX_OBJECTS, 100000}) {
    Mat4 m;
    // Filled with a pattern first, so a call that returned without writing the matrix would be
    // noticed.
    std::memset(&m, 0x7F, sizeof m);
    rail_render_matrix(f.rail, index, &m);
    Mat4 identity;
    mat4_identity(&identity);
    EXPECT_EQ(std::memcmp(&m, &identity, sizeof m), 0) << index;
  }
  Mat4 m;
  rail_render_matrix(nullptr, 0, &m);
  EXPECT_EQ(m.m[0], 1.0f);
}

TEST(RailBuildingCheck, StopsAtItsFirstPointWhenNoBuildingIsUnder) {
  struct Case {
    const char* what;
    float x;
    float lo, hi;  // the footprint's x range
    int rubble, sinking;
    float lo2, hi2;  // a rubble footprint after it when lo2 < hi2
    bool knocked;
  };
  // With the car at x = 0 the points are -3 and then 3. In row 3 nothing lies under -3, so the
  // rubble under 3 is not looked at; in row 4 a standing building under -3 lets the check go on to
  // 3. In row 5 the points are -53.5 and -47.5, and the car still falls. Row 6 has a footprint of
  // no width exactly at -3.
  const Case cases[] = {
      {"rubble under x - 3", 0.0f, -5.0f, -1.0f, 1, 0, 0, 0, true},
      {"sinking under x - 3", 0.0f, -5.0f, -1.0f, 0, 1, 0, 0, true},
      {"rubble only under x + 3", 0.0f, 1.0f, 5.0f, 1, 0, 0, 0, false},
      {"standing under x - 3, rubble under x + 3", 0.0f, -5.0f, 5.0f, 0, 0, 1.0f, 5.0f, true},
      {"x - 3 beyond the track's end, x + 3 on rubble", -50.5f, -50.0f, -45.0f, 1, 0, 0, 0, true},
      {"the edges count", 0.0f, -3.0f, -3.0f, 1, 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RailFixture f;
    f.open();
    RailObject* car = f.spawn("ElevatedSlowCar");
    car->think_interval = 0.0f;
    car->state = RAIL_CAR_RUNNING;
    car->position = vec3(c.x, 3.0f, 10.0f);
    f.add_footprint(c.lo, 0.0f, c.hi, 10.0f, c.rubble, c.sinking);
    if (c.lo2 < c.hi2) f.add_footprint(c.lo2, 0.0f, c.hi2, 10.0f, 1, 0);
    f.step();
    EXPECT_EQ(car->state == RAIL_CAR_CRASHING, c.knocked);
    EXPECT_EQ(car->motion == RAIL_MOTION_FALL, c.knocked);
  }
}

TEST(RailBuildingCheck, TheLastFootprintInTheListDecides) {
  RailFixture f;
  f.open();
  RailObject* car = f.spawn("ElevatedSlowCar");
  car->think_interval = 0.0f;
  car->state = RAIL_CAR_STOPPED;
  car->position = vec3(0.0f, 3.0f, 10.0f);
  // Both footprints cover the same ground. The standing one comes later in the list and hides the
  // rubble, so the car stays; once that later one sinks, the car crashes.
  f.add_footprint(-10.0f, 0.0f, 10.0f, 10.0f, 1, 0);
  f.add_footprint(-10.0f, 0.0f, 10.0f, 10.0f, 0, 0);
  f.step();
  EXPECT_EQ(car->state, RAIL_CAR_STOPPED);
  f.footprints[1].sinking = 1;
  f.step();
  EXPECT_EQ(car->state, RAIL_CAR_CRASHING);
}

}  // namespace
