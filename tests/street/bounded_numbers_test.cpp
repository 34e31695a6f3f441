// Counts, points and positions of the street data are read bounded where they enter: a
// balloon's, a train's and a rail car's counts at the lowest int counted down, an eaten person's
// points beyond any int (which the monster turns into a whole number), and placements and hold
// offsets that are no number or infinite all stay within the game's range, and switches that
// are no number read as missing ones (run under the sanitizers: each case failed with the
// reading it replaces).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/forge/forge_buildings.h"
#include "tests/forge/hostile_numbers.h"
#include "tests/street/edibles_fixture.h"
#include "tests/street/parade_fixture.h"
#include "tests/street/people_fixture.h"
#include "tests/street/rail_fixture.h"
#include "tests/street/street_fixture.h"
#include "tests/street/traffic_fixture.h"

namespace {

// The elevated controller's first train in lane A, its chain count read as given.
void elevated_train(float chained) {
  RailFixture f;
  f.set_number("ElevatedController", "NumChainedTrain", chained);
  f.open();
  RailObject* c = f.spawn("ElevatedController");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->int_a, -WHOLE_DATA_MAX);
  c->float_a = -1.0f;
  c->float_b = 100.0f;
  rail_elevated_controller_think(f.rail, c);
  EXPECT_EQ(c->lane_counts[0], 1);  // a train of one car
}

// A car of the elevated train whose hit points are read as given, damaged along its chain.
void damaged_car(float hit_points) {
  RailFixture f;
  f.set_number("ElevatedSlowCar", "HitPoints", hit_points);
  f.open();
  RailObject* car = f.spawn("ElevatedSlowCar");
  ASSERT_NE(car, nullptr);
  EXPECT_EQ(car->int_a, -DATA_COUNT_MAX);
  rail_chain_damage(f.rail, car);
  EXPECT_EQ(car->int_a, -DATA_COUNT_MAX - 1);
}

// A balloon whose hit points are read as given, in the parade's first row with a monster
// beside it, after the first step.
void open_balloon(ParadeWorld* w, float hit_points) {
  ForgeParadeTemplate b = parade_template("Balloon", "ParadeBalloon.bsf");
  b.numbers = {{"HitPoints", hit_points}, {"CollisionRadius", 2.0f}};
  forge_parade_template(&w->fp, b);
  w->row("ObjectInstance|", "B1", "Balloon", {0, 0, 10});
  w->open();
  w->monster(5, 0, 0);
  w->update(1.0f / 30.0f);
}

// A held thing's position: a finite point within the data's range of the hand at (3, 4, 5).
void held_within(Vec3 p) {
  for (float v : {p.x, p.y, p.z}) {
    EXPECT_TRUE(std::isfinite(v)) << v;
    EXPECT_LE(std::fabs(v), 2.0f * DATA_DISTANCE_MAX) << v;
  }
}

// Hits that blows use up, one a blow, read as 1e30 or infinity: held at DATA_COUNT_MAX, and
// that many blows pop the balloon, knock the elevated car off its track and throw the forklift,
// each by the last blow and not before (a float count at 2^30 was not changed by a blow).
TEST(StreetBoundedNumbers, HitsAtTheCountRangesEndAreUsedUpByBlows) {
  const struct {
    const char* what;
    std::function<void()> run;
  } cases[] = {
      {"a balloon of infinite hit points",
       [] {
         ParadeWorld w;
         open_balloon(&w, INFINITY);
         ASSERT_NE(w.object(0), nullptr);
         EXPECT_EQ(w.object(0)->hit_points, DATA_COUNT_MAX);
         int blows = 0;
         while (blows < DATA_COUNT_MAX && w.object(0)->mode != PARADE_REMOVED) {
           const Vec3 fist = w.object(0)->position;
           ASSERT_EQ(parade_apply_blow(w.m, 0, &fist, 1.0f, 100u + (uint32_t)blows), 1) << blows;
           blows++;
         }
         EXPECT_EQ(w.object(0)->mode, PARADE_REMOVED);
         EXPECT_EQ(blows, DATA_COUNT_MAX);
       }},
      {"an elevated car of 1e30 hit points",
       [] {
         RailFixture f;
         f.set_number("ElevatedSlowCar", "HitPoints", 1e30f);
         f.open();
         RailObject* car = f.spawn("ElevatedSlowCar");
         ASSERT_NE(car, nullptr);
         EXPECT_EQ(car->int_a, DATA_COUNT_MAX);
         for (int i = 0; i < DATA_COUNT_MAX - 1; i++) rail_chain_damage(f.rail, car);
         EXPECT_NE(car->state, RAIL_CAR_CRASHING);
         rail_chain_damage(f.rail, car);
         EXPECT_EQ(car->state, RAIL_CAR_CRASHING);
       }},
      {"a forklift of 1e30 hit points",
       [] {
         StreetWorld w;
         ForgeStreetObject fork = forge_street_object_of_kind(FORGE_STREET_FORKLIFT, "Fork");
         std::erase_if(fork.numbers, [](const auto& n) { return n.first == "HitPoints"; });
         fork.numbers.push_back({"HitPoints", 1e30f});
         w.add(fork);
         w.open();
         w.spawn("Fork", 0, 0, 0);
         EXPECT_EQ(w.get(0)->hit_points, (float)DATA_COUNT_MAX);
         for (int i = 1; i <= DATA_COUNT_MAX; i++) {
           ASSERT_EQ(w.blow(0, 10, i), 1) << i;
           ASSERT_EQ(w.get(0)->rigid, i == DATA_COUNT_MAX ? 1 : 0) << i;
           w.update(1.0f / 30.0f);
         }
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.run();
  }
}

TEST(StreetBoundedNumbers, HostileNumbersOfTheDataStayWithinTheGamesRange) {
  const struct {
    const char* what;
    std::function<void()> run;
  } cases[] = {
      {"a balloon of minus infinity hit points, struck",
       [] {
         ParadeWorld w;
         open_balloon(&w, -INFINITY);
         ASSERT_NE(w.object(0), nullptr);
         EXPECT_EQ(w.object(0)->hit_points, -DATA_COUNT_MAX);
         const Vec3 fist = w.object(0)->position;
         EXPECT_EQ(parade_apply_blow(w.m, 0, &fist, 1.0f, 7), 1);
         EXPECT_EQ(w.object(0)->hit_points, -DATA_COUNT_MAX - 1);  // knocked away, never popped
       }},
      {"an elevated train chaining minus infinity cars", [] { elevated_train(-INFINITY); }},
      {"an elevated car of minus 1e30 hit points, damaged", [] { damaged_car(-1e30f); }},
      {"an eaten person worth 1e30 points",
       [] {
         PeopleWorld w;
         ForgePerson statue = forge_person_of_kind(FORGE_PERSON_STATIONARY, "Statue");
         for (auto& n : statue.numbers)
           if (n.first == "Points") n.second = 1e30f;
         forge_person(&w.fp, statue);
         w.open();
         const int i = w.spawn("Statue", 0, 5);
         ASSERT_GE(i, 0);
         people_pick_up(w.people, i, 0.1f);
         const EatResult r = people_eat(w.people, i, 0);
         EXPECT_EQ(r.points, (float)WHOLE_DATA_MAX);  // a whole number the monster may count
       }},
      {"a parade row placed at a point that is no number",
       [] {
         ParadeWorld w;
         forge_parade_template(&w.fp, parade_template("Balloon", "ParadeBalloon.bsf"));
         w.row("ObjectInstance|", "B1", "Balloon", {NAN, 0, 10});
         w.open();
         ASSERT_NE(w.object(0), nullptr);
         EXPECT_EQ(w.object(0)->home.x, 0.0f);
       }},
      {"a biker of an infinite hold offset, held",
       [] {
         ParadeWorld w;
         ForgeParadeTemplate b = parade_template("Biker", "biker.bsf", "biker");
         b.lists = {{"HoldOffset", {0, 0, INFINITY}}};
         forge_parade_template(&w.fp, b);
         ForgeActor a;
         a.row = "Rider";
         a.name = "Biker";
         forge_actor_instance(&w.fp, w.def, a);
         w.open();
         w.monster(0, 0, 0);
         w.update(1.0f / 30.0f);
         parade_pick_up(w.m, 0, 0, 0.0f);
         const Mat4 hand = hand_at(3, 4, 5);
         parade_hold(w.m, 0, &hand, 0, 1.0f / 30.0f);
         held_within(w.object(0)->position);
       }},
      {"a person of a hold offset that is no number, held",
       [] {
         PeopleWorld w;
         ForgePerson held = forge_person_of_kind(FORGE_PERSON_STATIONARY, "Held");
         held.lists = {{"HoldOffset", {NAN, 2, 3}}};
         forge_person(&w.fp, held);
         w.open();
         const int i = w.spawn("Held", 0, 5);
         ASSERT_GE(i, 0);
         people_pick_up(w.people, i, 0.0f);
         const Mat4 hand = hand_at(3, 4, 5);
         people_hold(w.people, i, &hand, 0, 1.0f / 30.0f);
         held_within(w.person(i)->position);
       }},
      {"a cable car of an infinite hold offset, held",
       [] {
         RailFixture f;
         f.kind("CableCar").hold_offset = {-INFINITY, 0, 0};
         f.open();
         ASSERT_NE(f.spawn("CableCar"), nullptr);
         rail_pick_up(f.rail, 0, 0, 0.0f);
         const Mat4 hand = hand_at(3, 4, 5);
         rail_hold(f.rail, 0, &hand, 0, RAIL_TEST_STEP);
         held_within(f.object(0)->position);
       }},
      {"a vehicle of a hold offset that is no number, held",
       [] {
         TrafficWorld w;
         const int car = w.car("Car");
         forge_number_list(&w.fp, car, "HoldOffset", {1.0f, NAN, 3.0f});
         w.open();
         const int i = w.spawn("Car");
         ASSERT_GE(i, 0);
         traffic_pick_up(w.traffic, i, 0, 0.0f);
         const Mat4 hand = hand_at(3, 4, 5);
         traffic_hold(w.traffic, i, &hand, 0, TRAFFIC_TEST_STEP);
         held_within(w.v(i)->position);
       }},
      {"a vehicle whose switches are no number, as a plain one",
       [] {
         TrafficWorld w;
         w.car("Odd", {{"Animates", HOSTILE_NAN}, {"IsHidden", HOSTILE_NAN}, {"Edible", HOSTILE_NAN}});
         w.car("Plain");
         w.open();
         const int odd = w.spawn("Odd"), plain = w.spawn("Plain");
         ASSERT_GE(odd, 0);
         ASSERT_GE(plain, 0);
         EXPECT_EQ(w.v(odd)->hidden, 0);
         EXPECT_EQ(w.v(odd)->flags, w.v(plain)->flags);
       }},
      {"a street object of an infinite hold offset, held",
       [] {
         StreetWorld w;
         ForgeStreetObject prop = forge_street_object_of_kind(FORGE_STREET_PLAIN, "Prop");
         prop.lists = {{"HoldOffset", {0, INFINITY, 0}}};
         w.add(prop);
         w.open();
         w.spawn("Prop", 0, 6, 3);
         streetobj_pick_up(w.m, 0, 0.0f);
         const Mat4 hand = hand_at(3, 4, 5);
         streetobj_hold(w.m, 0, &hand, 0, 0.1f);
         held_within(w.position(0));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.run();
  }
}

// A parade row's heading and its template's render scale at each hostile number are read held
// (the heading within a hundred turns, the scale finite, no number as the default) and the
// object steps with a heading and a size that are numbers.
TEST(StreetBoundedNumbers, HostileParadeHeadingAndScaleReadHeld) {
  for (float v : HOSTILE_FLOATS) {
    SCOPED_TRACE(v);
    ParadeWorld w;
    ForgeParadeTemplate b = parade_template("Balloon", "ParadeBalloon.bsf");
    b.numbers.push_back({"RenderScale", v});
    forge_parade_template(&w.fp, b);
    w.row("ObjectInstance|", "B1", "Balloon", {0, 0, 10}, v);
    w.open();
    const ParadeObject* o = w.object(0);
    ASSERT_NE(o, nullptr);
    for (int k = 0; k < 10; k++) w.update(1.0f / 30.0f);
    EXPECT_TRUE(std::isfinite(o->heading)) << o->heading;
    EXPECT_TRUE(std::fabs(o->render_scale) <= DATA_DISTANCE_MAX) << o->render_scale;
    if (std::isnan(v)) {
      EXPECT_EQ(o->render_scale, 1.0f);
    }
  }
}

// Whether x is a number within +-most.
bool within(float x, float most) { return std::fabs(x) <= most; }

}  // namespace

// The number `key` of a list of named numbers set to v, added when it is not there.
void set_number(std::vector<std::pair<std::string, float>>* numbers, const std::string& key, float v) {
  for (auto& n : *numbers)
    if (n.first == key) {
      n.second = v;
      return;
    }
  numbers->push_back({key, v});
}

// A person's and a parade object's numbers, and a dropped item's, at each hostile number are
// read held, each key within what its use can take (distances, speeds, seconds, angles, the
// body's constants, gains), no number as the key's default.
TEST(StreetBoundedNumbers, HostilePersonAndParadeNumbersReadHeld) {
  for (float v : HOSTILE_FLOATS) {
    SCOPED_TRACE(v);
    const bool nan = std::isnan(v);
    PeopleWorld w;
    ForgePerson walker = forge_person_of_kind(FORGE_PERSON_WALKER, "Walker");
    for (const char* key : {"WalkRange", "WalkSpeed", "CollisionRadius", "Gravity", "Mass", "Restitution",
                            "SlidingFriction", "InertiaSolidity", "Health", "Energy"})
      set_number(&walker.numbers, key, v);
    forge_person(&w.fp, walker);
    forge_person(&w.fp, forge_person_of_kind(FORGE_PERSON_TOURIST, "Tourist"));
    const int def = forge_props_add_set(&w.fp, "BlockDef");
    forge_actor_instance(&w.fp, def, actor_row("Dropper", "Walker", {"Drop1", "Drop2"}));
    ForgeActor drop1 = actor_row("Drop1", "Walker");
    drop1.spawned_item = 1;
    drop1.heading = v;
    drop1.numbers = {{"DelayedSpawn", v}};
    forge_actor_instance(&w.fp, def, drop1);
    ForgeActor drop2 = actor_row("Drop2", "Tourist");
    drop2.spawned_item = 1;
    drop2.numbers = {{"Velocity", v}};
    forge_actor_instance(&w.fp, def, drop2);
    w.open();
    const PropertySet block = w.set("BlockDef");
    people_set_actor_set(w.people, block);
    const int i = w.spawn("Walker", 0, 5);
    ASSERT_GE(i, 0);
    const Person* p = w.person(i);
    EXPECT_TRUE(within(p->walk_range, DATA_DISTANCE_MAX)) << p->walk_range;
    EXPECT_TRUE(within(p->walk_speed, DATA_SPEED_MAX)) << p->walk_speed;
    EXPECT_TRUE(within(p->body_radius, DATA_DISTANCE_MAX)) << p->body_radius;
    const RbNumbers& n = p->numbers;
    for (float c : {n.gravity, n.mass, n.restitution, n.sliding_friction, n.inertia_solidity})
      EXPECT_TRUE(within(c, DATA_DISTANCE_MAX)) << c;
    if (nan) {
      EXPECT_EQ(p->walk_range, 5.0f);
      EXPECT_EQ(p->walk_speed, 4.0f);
      EXPECT_EQ(n.gravity, RB_DEFAULT_GRAVITY);
      EXPECT_EQ(n.mass, RB_DEFAULT_MASS);
    }
    people_pick_up(w.people, i, 0.1f);
    const EatResult r = people_eat(w.people, i, 0);
    for (float gain : {r.health, r.energy}) EXPECT_TRUE(within(gain, (float)WHOLE_DATA_MAX)) << gain;
    if (nan) {
      EXPECT_EQ(r.health, 0.0f);
    }

    // The dropper's items: a walker turned and waiting by v, a tourist running at v.
    const int dropper = w.spawn("Walker", 0, 0);
    people_set_spawn_props(w.people, dropper, props_find_set(block, "ActorInstance|Dropper"));
    people_remove(w.people, dropper);
    w.update(1.0f / 30.0f);
    const Person* dropped = nullptr;
    const Person* tourist = nullptr;
    const uint32_t drop1_at = props_find_set(block, "ActorInstance|Drop1").offset;
    for (int k = 0; k < people_count(w.people); k++) {
      const Person* q = w.person(k);
      if (q && q->kind == PERSON_TOURIST) tourist = q;
      if (q && q->kind == PERSON_WALKER && q->own_actor_set.offset == drop1_at) dropped = q;
    }
    ASSERT_NE(dropped, nullptr);
    ASSERT_NE(tourist, nullptr);
    EXPECT_TRUE(within(dropped->tick_interval, DATA_SECONDS_MAX)) << dropped->tick_interval;
    EXPECT_TRUE(within(tourist->speed, DATA_SPEED_MAX)) << tourist->speed;
    for (int k = 0; k < 5; k++) w.update(1.0f / 30.0f);
    for (float x : {dropped->position.x, dropped->position.y, tourist->position.x, tourist->position.y})
      EXPECT_TRUE(std::isfinite(x)) << x;
    if (nan) {
      EXPECT_EQ(tourist->speed, 6.0f);
    }

    // A biker's speed and range, and a balloon's hit points.
    ParadeWorld pw;
    ForgeParadeTemplate biker = parade_template("Biker", "biker.bsf", "biker");
    biker.numbers = {{"WalkSpeed", v}, {"ThrowingRange", v}, {"HasThrow", v}};
    forge_parade_template(&pw.fp, biker);
    ForgeParadeTemplate balloon = parade_template("Balloon", "ParadeBalloon.bsf");
    balloon.numbers = {{"HitPoints", v}, {"CollisionRadius", 2.0f}};
    forge_parade_template(&pw.fp, balloon);
    pw.row("ObjectInstance|", "B1", "Balloon", {0, 0, 10});
    ForgeActor rider;
    rider.row = "Rider";
    rider.name = "Biker";
    forge_actor_instance(&pw.fp, pw.def, rider);
    pw.open();
    pw.update(1.0f / 30.0f);
    const ParadeObject* b = nullptr;
    const ParadeObject* ball = nullptr;
    for (int k = 0; k < 4; k++) {
      const ParadeObject* o = pw.object(k);
      if (o && o->kind == PARADE_BIKER) b = o;
      if (o && o->kind == PARADE_BALLOON) ball = o;
    }
    ASSERT_NE(b, nullptr);
    ASSERT_NE(ball, nullptr);
    EXPECT_TRUE(within(b->walk_speed, DATA_SPEED_MAX)) << b->walk_speed;
    EXPECT_TRUE(within(b->throwing_range, DATA_DISTANCE_MAX)) << b->throwing_range;
    if (nan) {
      EXPECT_EQ(b->walk_speed, 4.0f);
      EXPECT_EQ(b->has_throw, 1);
      EXPECT_EQ(ball->hit_points, 3);
    }
  }
}

// A walker's and a biker's "WalkSpeed" is a pace: at each end of its use as it is; just outside
// it, 0, below 0 and at the old range's low end as the default 4. Held at 0 or below, the person
// and the biker never reached the end of a walk or a ride, or walked and rode away for good.
TEST(StreetBoundedNumbers, AWalkSpeedOutsideItsUseReadsAsItsDefault) {
  const struct {
    float value, read;
  } rows[] = {{PEOPLE_WALK_SPEED_MIN, PEOPLE_WALK_SPEED_MIN},
              {DATA_SPEED_MAX, DATA_SPEED_MAX},
              {std::nextafter(PEOPLE_WALK_SPEED_MIN, 0.0f), 4.0f},
              {std::nextafter(DATA_SPEED_MAX, 1e30f), 4.0f},
              {0.0f, 4.0f},
              {-4.0f, 4.0f},
              {-DATA_SPEED_MAX, 4.0f}};
  static_assert(PEOPLE_WALK_SPEED_MIN == PARADE_WALK_SPEED_MIN);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.value);
    PeopleWorld w;
    ForgePerson walker = forge_person_of_kind(FORGE_PERSON_WALKER, "Walker");
    set_number(&walker.numbers, "WalkSpeed", r.value);
    forge_person(&w.fp, walker);
    w.open();
    const int i = w.spawn("Walker", 0, 5);
    ASSERT_GE(i, 0);
    EXPECT_EQ(w.person(i)->walk_speed, r.read);

    ParadeWorld pw;
    ForgeParadeTemplate biker = parade_template("Biker", "biker.bsf", "biker");
    biker.numbers = {{"WalkSpeed", r.value}};
    forge_parade_template(&pw.fp, biker);
    ForgeActor rider;
    rider.row = "Rider";
    rider.name = "Biker";
    forge_actor_instance(&pw.fp, pw.def, rider);
    pw.open();
    pw.update(1.0f / 30.0f);
    const ParadeObject* b = pw.object(0);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->kind, PARADE_BIKER);
    EXPECT_EQ(b->walk_speed, r.read);
  }
}

// A fire truck's, a traffic zone's, a rail spawner's, an elevated controller's and a crane's
// numbers at each hostile number are read held, each key within what its use can take
// (distances, seconds, speeds, turns in half turns, whole counts), no number as the key's default.
TEST(StreetBoundedNumbers, HostileTrafficRailAndCraneNumbersReadHeld) {
  for (float v : HOSTILE_FLOATS) {
    SCOPED_TRACE(v);
    const bool nan = std::isnan(v);

    TrafficWorld tw;
    ForgeVehicleTemplate truck;
    truck.name = "Truck";
    truck.script = "Vehicle_FireTruck.bsf";
    truck.numbers = {{"TargetDistance", v}, {"FireDuration", v}, {"MaxVelocity", v}};
    forge_vehicle_template(&tw.fp, truck);
    ForgeTrafficDef d;
    d.max_vehicles = v;
    d.rows = {{"Truck", v, v}};
    tw.block("Block", d);
    tw.open();
    const int i = tw.spawn("Truck");
    ASSERT_GE(i, 0);
    const FireTruck& f = tw.v(i)->truck;
    EXPECT_TRUE(within(f.target_distance, DATA_DISTANCE_MAX)) << f.target_distance;
    EXPECT_TRUE(within(f.fire_duration, DATA_SECONDS_MAX)) << f.fire_duration;
    EXPECT_TRUE(within(f.max_velocity, DATA_SPEED_MAX)) << f.max_velocity;
    ASSERT_EQ(traffic_load_zone(tw.traffic, 0, tw.set("Block")), 1);
    const TrafficZone& z = tw.traffic->zones[0];
    EXPECT_TRUE(std::isfinite(z.rows[0].frequency)) << z.rows[0].frequency;
    if (nan) {
      EXPECT_EQ(f.target_distance, 5.0f);
      EXPECT_EQ(f.fire_duration, 5.0f);
      EXPECT_EQ(f.max_velocity, 8.0f);
      EXPECT_EQ(z.max_vehicles, 7);
      EXPECT_EQ(z.rows[0].max_count, 10000);
      EXPECT_EQ(z.rows[0].frequency, 1.0f);
    }

    RailFixture rf;
    rf.set_number("ElevatedController", "AvgSpawnTrainLatency", v);
    const int block = forge_props_add_set(&rf.fp, "Block");
    ForgeSpawner s;
    s.name = "Freighter";
    s.min_delay = s.respawn_delay = s.offset_delay = s.max_occurances = v;
    forge_ai_instance(&rf.fp, forge_ai_def(&rf.fp, block), "FreighterSpawner", s);
    rf.open();
    ASSERT_EQ(rail_load_spawners(rf.rail, rf.set("Block")), 1);
    const RailSpawner& sp = rf.rail->spawners[0];
    for (float x : {sp.min_delay, sp.respawn_delay, sp.offset_delay, sp.countdown})
      EXPECT_TRUE(within(x, 2.0f * DATA_SECONDS_MAX)) << x;
    const RailObject* c = rf.spawn("ElevatedController");
    ASSERT_NE(c, nullptr);
    for (float x : {c->float_a, c->float_b}) EXPECT_TRUE(within(x, DATA_SECONDS_MAX)) << x;
    if (nan) {
      EXPECT_EQ(sp.min_delay, 10.0f);
      EXPECT_EQ(sp.offset_delay, 5.0f);
      EXPECT_EQ(sp.remaining, 9999);
    }

    StreetWorld sw;
    ForgeStreetObject crane = forge_street_object_of_kind(FORGE_STREET_CRANE, "Crane");
    for (const char* key : {"HitPoints", "MinRotation", "MaxRotation", "RotationVel", "SlideVel", "CargoZRotOffset"})
      set_number(&crane.numbers, key, v);
    sw.add(crane);
    sw.open();
    ASSERT_EQ(sw.spawn("Crane", 0, 0), 0);
    const StreetObject* o = sw.get(0);
    EXPECT_TRUE(within(o->hit_points, (float)WHOLE_DATA_MAX)) << o->hit_points;
    for (float turn : {o->min_rotation, o->max_rotation, o->cargo_yaw_offset})
      EXPECT_TRUE(within(turn, DATA_ANGLE_MAX)) << turn;  // radians, within as many half turns
    for (float speed : {o->turn_speed, o->crane_slide_speed}) EXPECT_TRUE(within(speed, DATA_SPEED_MAX)) << speed;
    if (nan) {
      EXPECT_EQ(o->hit_points, 40.0f);
      EXPECT_FLOAT_EQ(o->max_rotation, 3.14159265f);
      EXPECT_EQ(o->turn_speed, 1.0f);
      EXPECT_EQ(o->cargo_yaw_offset, 0.0f);
    }
  }
}

namespace {

// A parade balloon's animation "Spin" of that "Duration", started: the length it plays for
// (the clip's length, 1.25 s, when the duration is none).
float parade_animation_length(float duration) {
  ParadeWorld w;
  const int balloon = forge_parade_template(&w.fp, parade_template("Balloon", "ParadeBalloon.bsf"));
  const int spin = forge_props_add_set(&w.fp, "BalloonSpin", 0);
  forge_props_ref(&w.fp, balloon, "ActorAnimShape|Spin", spin);
  forge_props_string(&w.fp, spin, "Anim|AnimName", "spin");
  forge_props_float(&w.fp, spin, "Duration", duration);
  w.row("ObjectInstance|", "B1", "Balloon", {0, 0, 10});
  w.open();
  w.m->ops.clip_length = [](void*, const char*, const char*) { return 1.25f; };
  parade_set_anim(w.m, 0, "Spin", 0);
  const ParadeObject* o = w.object(0);
  return o ? o->anim_length : HOSTILE_NAN;
}

// An item whose default shape has that "Duration", released from its window: how long it stays
// out (-1 for as long as it is not taken).
float item_duration(float duration) {
  EdiblesWorld w;
  ForgeItem it;
  it.name = "Edible_Burger";
  const int item = forge_item(&w.fp, it);
  const int shape = forge_props_add_set(&w.fp, "BurgerDefault", 0);
  forge_props_ref(&w.fp, item, "ActorAnimShape|Default", shape);
  forge_props_string(&w.fp, shape, "Shape|ShapeName", "burger");
  forge_props_float(&w.fp, shape, "Duration", duration);
  w.open();
  w.load();
  edibles_set_cell_item(w.m, 0, 2, 1, "Edible_Burger");
  w.damage(0, 2, 1, 2);
  const PowerupActor* a = edibles_actor_count(w.m) == 1 ? w.actor(0) : nullptr;
  return a ? a->duration : HOSTILE_NAN;
}

}  // namespace

// A parade animation's and a released item's "Duration" at each hostile number are read held
// within the data's seconds, no number as the reader's default: no length that never ends.
TEST(StreetBoundedNumbers, HostileAnimationAndItemDurationsReadHeld) {
  const struct {
    const char* what;
    float (*length)(float duration);
    float none;  // what a duration of no number gives
  } cases[] = {
      {"a parade animation", parade_animation_length, 1.25f},
      {"a released item", item_duration, -1.0f},
  };
  for (const auto& c : cases)
    for (float v : HOSTILE_FLOATS) {
      SCOPED_TRACE(::testing::Message() << c.what << " of duration " << v);
      const float length = c.length(v);
      EXPECT_TRUE(std::fabs(length) <= DATA_SECONDS_MAX) << length;
      if (std::isnan(v)) {
        EXPECT_EQ(length, c.none);
      }
    }
}
