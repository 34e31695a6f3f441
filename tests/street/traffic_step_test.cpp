// The traffic module's fixed step, its street rows and releases, removal, the matrix for
// drawing, and the creation of vehicles by name.
#include "tests/street/traffic_fixture.h"

#include "street/traffic_internal.h"
#include "world/attachments.h"

#include <algorithm>
#include <cmath>

namespace {

// A spawned car given a path along x at 15 units per second.
int driving_car(TrafficWorld* w, float speed = 15.0f) {
  const int i = w->spawn("Car");
  Vehicle* v = w->v(i);
  v->path.start = vec3(0.0f, 0.0f, 0.0f);
  v->path.target = vec3(150.0f, 0.0f, 0.0f);
  v->path.speed = speed;
  v->path.moving = 1;
  v->path.response_dist_sq = -1.0f;
  return i;
}

// The zone's rows flagged started, so that later steps run the timers.
void started(TrafficWorld* w) { w->traffic->zones_started = 1; }

}  // namespace

TEST(TrafficStep, OnlyWholeStepsMoveTheVehicles) {
  TrafficWorld w;
  w.car("Car");
  w.open();
  const int i = driving_car(&w);
  // A frame shorter than the step moves nothing.
  w.update(0.01f);
  EXPECT_EQ(w.v(i)->position.x, 0.0f);
  // The frame that completes a step moves by exactly one step.
  w.update(0.03f);
  EXPECT_NEAR(w.v(i)->position.x, 15.0f * TRAFFIC_TEST_STEP, 1e-5f);
  EXPECT_NEAR(w.traffic->accumulator, 0.04f - TRAFFIC_TEST_STEP, 1e-6f);
  // A long frame runs at most 0.25 s of steps (7) and keeps the rest.
  const float before = w.v(i)->position.x;
  w.update(1.0f);
  EXPECT_NEAR(w.v(i)->position.x - before, 7.0f * 15.0f * TRAFFIC_TEST_STEP, 1e-4f);
  EXPECT_NEAR(w.traffic->accumulator, 0.25f - 7.0f * TRAFFIC_TEST_STEP, 1e-5f);
}

TEST(TrafficStep, StreetRowsLoadWithTheirCounts) {
  TrafficWorld w;
  w.car("Car");
  ForgeTrafficDef seven;
  seven.max_vehicles = 7.0f;
  seven.rows = {{"Car", std::nullopt, std::nullopt}, {"", 3.0f, 2.0f}, {"Car", 2.0f, 0.5f}};
  w.block("Seven", seven);
  ForgeTrafficDef plain;
  plain.rows = {{"Car", std::nullopt, std::nullopt}};
  w.block("Plain", plain);
  forge_props_add_set(&w.fp, "NoTraffic");
  w.open();
  struct Case {
    const char* block;
    unsigned zone;
    int rows;
    int max_vehicles;
  } cases[] = {{"Seven", 0, 2, 7}, {"Seven", 2, 2, 3}, {"Plain", 1, 1, 5}, {"Plain", 0, 1, 7}};
  for (const Case& c : cases) {
    EXPECT_EQ(traffic_load_zone(w.traffic, c.zone, w.set(c.block)), c.rows) << c.block << " " << c.zone;
    const TrafficZone* z = &w.traffic->zones[c.zone];
    EXPECT_EQ(z->enabled, 1);
    EXPECT_EQ(z->max_vehicles, c.max_vehicles) << c.block << " " << c.zone;
  }
  // The row without a name is skipped; the others take their values and defaults.
  const TrafficZone* z = &w.traffic->zones[2];
  EXPECT_EQ(z->rows[0].max_count, 10000);
  EXPECT_EQ(z->rows[0].frequency, 1.0f);
  EXPECT_EQ(z->rows[1].max_count, 2);
  EXPECT_EQ(z->rows[1].frequency, 0.5f);
  EXPECT_EQ(w.traffic->zone_count, 3);
  // A block without "TrafficDef" and a zone above 2 load nothing.
  EXPECT_EQ(traffic_load_zone(w.traffic, 1, w.set("NoTraffic")), 0);
  EXPECT_EQ(w.traffic->zones[1].enabled, 0);
  EXPECT_EQ(traffic_load_zone(w.traffic, 3, w.set("Seven")), 0);
}

// A block whose one street row releases "Car", opened, and its first step run.
void fill_car_row(TrafficWorld& w) {
  ForgeTrafficDef d;
  d.rows = {{"Car", std::nullopt, std::nullopt}};
  w.block("Block", d);
  w.open();
  traffic_load_zone(w.traffic, 0, w.set("Block"));
  w.steps(1);
}

TEST(TrafficStep, TheInitialFillPlacesFrontCarsAlongTheLane) {
  TrafficWorld w;
  w.car("Car", {{"MonsterResponseDist", 4.0f}});
  fill_car_row(w);
  ASSERT_GT(w.live("Car"), 0);
  EXPECT_EQ(w.traffic->zones[0].rows[0].live, w.live("Car"));
  EXPECT_EQ(w.traffic->release_steps, 1);
  for (int i = 0; i < w.traffic->count; i++) {
    const Vehicle* v = w.v(i);
    EXPECT_EQ(v->zone, 0);
    EXPECT_EQ(v->zone_row, 1);
    EXPECT_EQ(v->path.response_dist_sq, 16.0f);
    const bool front = v->path.start.x < 0.0f;
    EXPECT_EQ(v->position.y, front ? -12.5f : -7.5f);
    EXPECT_NEAR(v->heading, front ? -1.5707964f : 1.5707964f, 1e-6f);
    // The car drives towards its target: its y axis points along its path.
    EXPECT_NEAR(v->rotation[1].x, front ? 1.0f : -1.0f, 1e-6f);
  }
}

// A car with a horn sounds it at a monster in its reach, then waits three ticks; one without
// a horn stays quiet.
TEST(TrafficStep, ACarHonksAtAMonsterInReach) {
  for (bool horn : {true, false}) {
    TrafficWorld w;
    if (horn) w.car("Car", {{"MonsterResponseDist", 4.0f}}, {{"Sound|HornSound", "beep"}});
    else w.car("Car", {{"MonsterResponseDist", 4.0f}});
    fill_car_row(w);
    ASSERT_GT(w.live("Car"), 0);
    w.events();
    const Vehicle* v = w.v(0);
    w.add_monster(v->position.x, v->position.y + 1.0f, 0.0f);
    w.steps(1);
    const std::vector<std::string> sounds = names_of(w.events(), TRAFFIC_EVENT_SOUND);
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), std::string("beep")), horn ? 1 : 0);
    EXPECT_EQ(v->horn_cooldown, horn ? 3 : 0);
  }
}

TEST(TrafficStep, RowWeightsChooseTheCarAndCapTheCounts) {
  TrafficWorld w;
  w.car("Big");
  w.car("Small");
  ForgeTrafficDef d;
  d.rows = {{"Big", std::nullopt, std::nullopt}, {"Small", 5.0f, 1.0f}};
  w.block("Block", d);
  ForgeTrafficDef idle;
  idle.rows = {{"Big", std::nullopt, 0.0f}, {"Small", 5.0f, 0.0f}};
  w.block("Idle", idle);
  w.open();
  traffic_load_zone(w.traffic, 0, w.set("Block"));
  started(&w);
  // "MaxCount" 10000 weighs as 5: with five of its cars out it is never chosen.
  TrafficZone* z = &w.traffic->zones[0];
  for (int k = 0; k < 12; k++) {
    z->rows[0].live = 5;
    z->rows[1].live = 0;
    z->front_timer = 0.001f;
    w.steps(1);
  }
  EXPECT_EQ(w.live("Big"), 0);
  EXPECT_EQ(w.live("Small"), 12);
  // Rows that all weigh nothing draw nothing from the additive generator and release nothing.
  traffic_load_zone(w.traffic, 1, w.set("Idle"));
  w.traffic->zones[0].enabled = 0;
  int32_t a[3], b[3];
  rng_additive_state(&a[0], &a[1], &a[2]);
  const int before = w.traffic->count;
  w.traffic->zones[1].front_timer = 0.001f;
  w.steps(1);
  rng_additive_state(&b[0], &b[1], &b[2]);
  EXPECT_EQ(std::vector<int32_t>(a, a + 3), std::vector<int32_t>(b, b + 3));
  EXPECT_EQ(w.traffic->count, before);
  EXPECT_EQ(w.traffic->release_steps, 1);  // the timer's step counts all the same
}

// A released car takes its row at random, each row weighing (min(MaxCount, 5) - live) x
// Frequency: here 3 x 2 against 1 x 2, so one car in four is of the second row.
TEST(TrafficStep, ARowIsDrawnByItsRoomLeftTimesItsFrequency) {
  TrafficWorld w;
  w.car("Few");
  w.car("Many");
  ForgeTrafficDef d;
  d.rows = {{"Many", std::nullopt, 2.0f}, {"Few", 3.0f, 2.0f}};
  w.block("Block", d);
  w.open();
  traffic_load_zone(w.traffic, 0, w.set("Block"));
  started(&w);
  TrafficZone* z = &w.traffic->zones[0];
  int few = 0, many = 0;
  for (int k = 0; k < 600; k++) {
    z->rows[0].live = 2;
    z->rows[1].live = 2;
    z->front_timer = 0.001f;
    z->rear_timer = 100.0f;
    w.steps(1);
    few += w.live("Few");
    many += w.live("Many");
    for (int i = 0; i < w.traffic->count; i++)
      if (w.v(i)->mode != VEHICLE_REMOVED) traffic_remove_vehicle(w.traffic, w.v(i));
  }
  ASSERT_EQ(few + many, 600);
  EXPECT_NEAR(few / 600.0, 0.25, 0.06);
}

TEST(TrafficStep, TheTimersReleaseOneCarPerStep) {
  TrafficWorld w;
  w.car("Car");
  ForgeTrafficDef d;
  d.rows = {{"Car", std::nullopt, std::nullopt}};
  w.block("Block", d);
  ForgeTrafficDef no_front = d;
  no_front.no_front = 1.0f;
  w.block("NoFront", no_front);
  w.open();
  traffic_load_zone(w.traffic, 0, w.set("Block"));
  traffic_load_zone(w.traffic, 1, w.set("Block"));
  started(&w);
  TrafficZone* z = w.traffic->zones;
  // Both timers of zone 0 run out in one step: only the front car goes; the rear one follows.
  z[0].front_timer = z[0].rear_timer = 0.001f;
  z[1].front_timer = z[1].rear_timer = 3.0f;
  w.steps(1);
  ASSERT_EQ(w.traffic->count, 1);
  EXPECT_EQ(w.v(0)->position.y, -12.5f);
  EXPECT_NEAR(w.v(0)->position.x, -75.0f + 15.0f * TRAFFIC_TEST_STEP, 1e-4f);
  // The zone pass ended with zone 0: zone 1's timers did not run.
  EXPECT_EQ(z[1].front_timer, 3.0f);
  EXPECT_EQ(z[1].rear_timer, 3.0f);
  EXPECT_GE(z[0].front_timer, 2.0f);
  w.steps(1);
  ASSERT_EQ(w.traffic->count, 2);
  EXPECT_EQ(w.v(1)->position.y, -7.5f);
  EXPECT_EQ(w.v(1)->heading, 1.5707964f);
  EXPECT_EQ(z[1].front_timer, 3.0f);  // the rear timer ended this pass as well
  // A timer that fires without a release (NoFrontTraffic) ends the pass too.
  traffic_load_zone(w.traffic, 0, w.set("NoFront"));
  z[0].front_timer = 0.001f;
  z[0].rear_timer = z[1].front_timer = z[1].rear_timer = 3.0f;
  w.steps(1);
  EXPECT_EQ(w.traffic->count, 2);
  EXPECT_EQ(z[1].front_timer, 3.0f);
  EXPECT_EQ(w.traffic->release_steps, 1);
  EXPECT_EQ(traffic_stepped_time(w.traffic), TRAFFIC_TEST_STEP);
  EXPECT_EQ(traffic_stepped_time(nullptr), 0.0f);
}

TEST(TrafficStep, TheDrawingMatrixIsInterpolatedOnlyBetweenNearSteps) {
  TrafficWorld w;
  w.car("Car");
  w.open();
  const int i = driving_car(&w, 30.0f);
  Mat4 m;
  // The animation pass reads the same matrix, also when a vehicle at rest keeps it.
  auto drawn = [&] {
    traffic_render_matrix(w.traffic, i, &m);
    for (int pass = 0; pass < 2; pass++) {
      AttachObject seen{};
      ASSERT_EQ(traffic_attach_object(w.traffic, i, &seen), 0);
      EXPECT_EQ(std::memcmp(&seen.matrix, &m, sizeof m), 0) << pass;
    }
  };
  // A vehicle made since the last step is drawn at its current matrix.
  drawn();
  EXPECT_EQ(m.m[12], 0.0f);
  w.update(1.5f * TRAFFIC_TEST_STEP);  // one step and half a step left over
  drawn();
  EXPECT_NEAR(m.m[12], 0.5f, 1e-4f);    // halfway between 0 and 1
  // At rest: the same matrix at both steps, drawn rebuilt from it.
  const Mat4 moving = w.v(i)->previous;
  w.v(i)->previous = w.v(i)->matrix;
  drawn();
  EXPECT_NEAR(m.m[12], w.v(i)->matrix.m[12], 1e-4f);
  w.v(i)->previous = moving;
  drawn();
  EXPECT_NEAR(m.m[12], 0.5f, 1e-4f);
  // More than 8 units between the two steps: the current matrix.
  w.v(i)->previous.m[12] = w.v(i)->matrix.m[12] - 8.5f;
  drawn();
  EXPECT_EQ(m.m[12], w.v(i)->matrix.m[12]);
  // An index outside the records in use gives the identity.
  for (int bad : {-1, w.traffic->count, 1000}) {
    traffic_render_matrix(w.traffic, bad, &m);
    Mat4 id;
    mat4_identity(&id);
    EXPECT_EQ(std::memcmp(&m, &id, sizeof m), 0) << bad;
  }
}

TEST(TrafficStep, RemovalQueuesOneEventAndFreesTheSlotTwoStepsLater) {
  TrafficWorld w;
  w.car("Car", {}, {{"Effect|AmbientEffect", "glow"}});
  w.open();
  const int i = w.spawn("Car");
  ASSERT_GE(w.v(i)->ambient_effect, 1);
  w.events();
  traffic_remove_vehicle(w.traffic, w.v(i));
  traffic_remove_vehicle(w.traffic, w.v(i));
  const std::vector<VehicleEvent> e = w.events();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].kind, TRAFFIC_EVENT_EFFECT_STOP);
  EXPECT_EQ(e[1].kind, TRAFFIC_EVENT_REMOVED);
  EXPECT_EQ(e[1].object, i);
  EXPECT_STREQ(e[1].name, "Car");
  EXPECT_EQ(w.v(i)->ambient_effect, -1);
  // The record is not reused before it has aged two steps.
  w.steps(1);
  EXPECT_EQ(w.spawn("Car"), 1);
  w.steps(1);
  EXPECT_EQ(w.spawn("Car"), i);
}

TEST(TrafficStep, ARowCountGoesBackToTheCarsOwnRowOnce) {
  TrafficWorld w;
  w.car("Car");
  ForgeTrafficDef d;
  d.rows = {{"Car", std::nullopt, std::nullopt}};
  w.block("Block", d);
  w.open();
  traffic_load_zone(w.traffic, 0, w.set("Block"));
  traffic_load_zone(w.traffic, 1, w.set("Block"));
  started(&w);
  TrafficZone* z = w.traffic->zones;
  z[0].front_timer = 0.001f;
  z[0].rear_timer = z[1].front_timer = z[1].rear_timer = 3.0f;
  w.steps(1);
  ASSERT_EQ(z[0].rows[0].live, 1);
  z[1].rows[0].live = 1;
  // Thrown into the next row's y, it still gives its count back to its own row, once.
  Vehicle* car = w.v(0);
  car->position.y = 45.0f;
  traffic_forget_zone_slot(w.traffic, car);
  traffic_forget_zone_slot(w.traffic, car);
  EXPECT_EQ(z[0].rows[0].live, 0);
  EXPECT_EQ(z[1].rows[0].live, 1);
  // A listed car never counted in a row leaves the counts alone, also where its y lies.
  const int listed = w.spawn("Car", 0.0f, -12.5f);
  traffic_forget_zone_slot(w.traffic, w.v(listed));
  EXPECT_EQ(z[0].rows[0].live, 0);
  EXPECT_EQ(z[1].rows[0].live, 1);
  // A count is never taken below 0.
  w.v(0)->zone_row = 1;
  traffic_forget_zone_slot(w.traffic, w.v(0));
  EXPECT_EQ(z[0].rows[0].live, 0);
}

TEST(TrafficStep, ACarAtTheEndOfItsLaneGivesItsCountBack) {
  TrafficWorld w;
  w.car("Car");
  ForgeTrafficDef d;
  d.rows = {{"Car", 1.0f, 1.0f}};
  w.block("Block", d);
  w.open();
  traffic_load_zone(w.traffic, 0, w.set("Block"));
  started(&w);
  TrafficZone* z = &w.traffic->zones[0];
  z->front_timer = 0.001f;
  z->rear_timer = 3.0f;
  w.steps(1);
  ASSERT_EQ(z->rows[0].live, 1);
  // The row is full (MaxCount 1): the next timer releases nothing.
  z->front_timer = 0.001f;
  w.steps(1);
  EXPECT_EQ(w.traffic->count, 1);
  w.v(0)->path.t = 0.999f;
  w.steps(1);
  EXPECT_EQ(w.v(0)->mode, VEHICLE_REMOVED);
  EXPECT_EQ(z->rows[0].live, 0);
  EXPECT_EQ(w.count(TRAFFIC_EVENT_REMOVED), 1);
  z->front_timer = 0.001f;
  z->rear_timer = 3.0f;
  w.steps(1);
  EXPECT_EQ(w.live("Car"), 1);
}

TEST(TrafficStep, VehiclesAreMadeByNameAndKind) {
  TrafficWorld w;
  w.car("Car", {{"Animates", 1.0f}});
  w.car("Snack", {{"Edible", 1.0f}});
  w.car("Plain");
  ForgeVehicleTemplate odd;
  odd.name = "Odd";
  odd.script = "Statue.bsf";
  forge_vehicle_template(&w.fp, odd);
  odd.name = "NoScript";
  odd.script = "";
  forge_vehicle_template(&w.fp, odd);
  ForgeVehicleTemplate part;
  part.name = "Part";
  part.script = "rocketbase.BSF";
  forge_vehicle_template(&w.fp, part);
  w.open();
  struct Case {
    const char* name;
    int kind;
    uint32_t flags;
  } cases[] = {{"Car", VEHICLE_ORDINARY, 0x8098000u},
               {"Snack", VEHICLE_ORDINARY, 0x98000u},
               {"Plain", VEHICLE_ORDINARY, 0x18000u},
               {"Part", VEHICLE_ROCKET_PART, 0u},
               {"Odd", -1, 0u},
               {"NoScript", -1, 0u},
               {"Missing", -1, 0u}};
  for (const Case& c : cases) {
    EXPECT_EQ(traffic_kind_of_object(w.traffic, c.name), c.kind) << c.name;
    const int i = w.spawn(c.name, 1.0f, 2.0f, 3.0f, 0.5f);
    if (c.kind < 0) {
      EXPECT_EQ(i, -1) << c.name;
      continue;
    }
    ASSERT_GE(i, 0) << c.name;
    const Vehicle* v = w.v(i);
    EXPECT_EQ(v->flags, c.flags) << c.name;
    EXPECT_EQ(v->zone, -1);
    EXPECT_EQ(v->matrix.m[12], 1.0f);
    EXPECT_EQ(v->matrix.m[14], 3.0f);
    EXPECT_NEAR(v->matrix.m[4], -std::sin(0.5f), 1e-6f);  // the y axis faces (-sin h, cos h)
  }
  EXPECT_EQ(w.v(3)->tick_interval, 1.0f);  // a part ticks once a second
  // A missing set lookup makes nothing.
  TrafficWorld bare;
  bare.car("Car");
  bare.open(true);
  EXPECT_EQ(bare.spawn("Car"), -1);
}

// The second car of a set takes the set-up readings kept from the first: flags, the hidden
// mark and the effect and sound it starts equal what a module whose table of kept sets is full
// reads from the set for each car.
TEST(TrafficStep, KeptSetReadingsEqualFreshReadings) {
  TrafficWorld w;
  w.car("Runner", {{"Animates", 1.0f}, {"IsHidden", 1.0f}, {"Mass", 3.0f}},
        {{"AmbientEffect", "Smoke"}, {"EntranceSound", "Honk"}});
  w.car("Snack", {{"Edible", 1.0f}, {"Mass", 7.0f}}, {{"EntranceSound", "Crunch"}});
  w.car("Plain");
  for (int k = 0; k < TRAFFIC_ORDINARY_SETS; k++) w.car("Filler" + std::to_string(k));
  w.open();
  Traffic* fresh = traffic_new(&w.traffic->ops);
  ASSERT_TRUE(fresh);
  for (int k = 0; k < TRAFFIC_ORDINARY_SETS; k++)
    ASSERT_TRUE(traffic_spawn_vehicle(fresh, ("Filler" + std::to_string(k)).c_str(), vec3(0, 0, 0), 0.0f, -1) >= 0);
  ASSERT_EQ(fresh->ordinary_set_count, TRAFFIC_ORDINARY_SETS);
  std::vector<VehicleEvent> fresh_events(VEHICLE_EVENT_CAPACITY);
  traffic_pop_events(fresh, fresh_events.data(), VEHICLE_EVENT_CAPACITY);

  const char* names[] = {"Runner", "Snack", "Plain"};
  for (int round = 0; round < 2; round++)
    for (const char* name : names) {
      SCOPED_TRACE(std::string(name) + (round ? " (kept)" : " (first)"));
      const int a = w.spawn(name);
      const int b = traffic_spawn_vehicle(fresh, name, vec3(0, 0, 0), 0.0f, -1);
      ASSERT_GE(a, 0);
      ASSERT_GE(b, 0);
      const Vehicle* kept = w.v(a);
      const Vehicle* read = &fresh->vehicles[b];
      EXPECT_EQ(kept->flags, read->flags);
      EXPECT_EQ(kept->hidden, read->hidden);
      EXPECT_EQ(kept->state, read->state);
      EXPECT_FLOAT_EQ(kept->numbers.mass, read->numbers.mass);
      EXPECT_EQ(kept->ambient_effect >= 0, read->ambient_effect >= 0);
      const std::vector<VehicleEvent> ours = w.events();
      fresh_events.resize(VEHICLE_EVENT_CAPACITY);
      fresh_events.resize((size_t)traffic_pop_events(fresh, fresh_events.data(), VEHICLE_EVENT_CAPACITY));
      ASSERT_EQ(ours.size(), fresh_events.size());
      for (size_t e = 0; e < ours.size(); e++) {
        EXPECT_EQ(ours[e].kind, fresh_events[e].kind);
        EXPECT_EQ(ours[e].name, fresh_events[e].name);
      }
    }
  EXPECT_EQ(w.v(0)->flags, 0x8088000u);  // the runner animates, and being hidden, cannot be picked up
  EXPECT_EQ(w.v(0)->hidden, 1);
  EXPECT_FLOAT_EQ(w.v(0)->numbers.mass, 3.0f);  // two types of one file, each with its own body numbers
  EXPECT_FLOAT_EQ(w.v(1)->numbers.mass, 7.0f);
  int sounds = 0, smoke = 0;
  for (const VehicleEvent& e : w.seen) {
    sounds += e.kind == TRAFFIC_EVENT_SOUND && e.name && (std::string(e.name) == "Honk" || std::string(e.name) == "Crunch");
    smoke += e.kind == TRAFFIC_EVENT_EFFECT_START && e.name && std::string(e.name) == "Smoke";
  }
  EXPECT_EQ(sounds, 4);  // each entrance sound, twice
  EXPECT_EQ(smoke, 2);
  EXPECT_EQ(w.traffic->ordinary_set_count, 3);
  traffic_free(fresh);
}

TEST(TrafficStep, AFullPoolRefusesVehiclesAndReleases) {
  TrafficWorld w;
  w.car("Car");
  ForgeTrafficDef d;
  d.rows = {{"Car", std::nullopt, std::nullopt}};
  w.block("Block", d);
  w.open();
  for (int i = 0; i < TRAFFIC_MAX_VEHICLES; i++) ASSERT_EQ(w.spawn("Car"), i);
  EXPECT_EQ(w.spawn("Car"), -1);
  traffic_load_zone(w.traffic, 0, w.set("Block"));
  w.steps(1);
  EXPECT_EQ(w.traffic->count, TRAFFIC_MAX_VEHICLES);
  EXPECT_EQ(w.traffic->zones[0].rows[0].live, 0);
}

TEST(TrafficStep, ClearingRemovesEverythingAndForgetsTheRows) {
  TrafficWorld w;
  w.car("Car");
  ForgeTrafficDef d;
  d.rows = {{"Car", std::nullopt, std::nullopt}};
  w.block("Block", d);
  w.open();
  traffic_load_zone(w.traffic, 1, w.set("Block"));
  w.steps(1);
  const int n = w.traffic->count;
  ASSERT_GT(n, 0);
  w.events();
  w.traffic->accumulator = 0.02f;
  traffic_clear(w.traffic);
  EXPECT_EQ(w.count(TRAFFIC_EVENT_REMOVED), n);
  EXPECT_EQ(w.traffic->count, n);
  EXPECT_EQ(w.traffic->zone_count, 0);
  EXPECT_EQ(w.traffic->zones_started, 0);
  EXPECT_EQ(w.traffic->zones[1].enabled, 0);
  EXPECT_EQ(w.traffic->accumulator, 0.0f);
}
