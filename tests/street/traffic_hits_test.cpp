// Vehicles as bodies: their registration, blows, shots, impacts, landings, wrecks and awards;
// and vehicles in monster hands.
#include "tests/street/traffic_fixture.h"

#include <cmath>

#include "street/traffic_internal.h"
#include "tests/forge/forge_buildings.h"
#include "world/collision.h"

namespace {

// A landing on the street, as the rigid-body step reports it.
void land(TrafficWorld* w, int i) {
  TrafficContact c{w->traffic, w->v(i)};
  const Vec3 at = w->v(i)->position, up = vec3(0.0f, 0.0f, 1.0f);
  traffic_contact(&c, -1, &at, &up);
}

// One slow tick of the vehicle, run by the next step.
void tick(TrafficWorld* w, int i) {
  Vehicle* v = w->v(i);
  v->tick_accumulator = v->tick_interval;
  v->physics = 0;
  w->steps(1);
}

// The hand frame: its axes the columns of a rotation by `turn` about z, at `at`.
Mat4 hand(float turn, Vec3 at) {
  Mat4 m;
  mat4_from_z_rotation(&m, at.x, at.y, at.z, turn);
  return m;
}

}  // namespace

TEST(TrafficBodies, VehiclesRegisterTheirBodiesWithTheirFlags) {
  TrafficWorld w;
  w.car("Car", {{"CollisionRadius", 2.5f}});
  w.car("Ghost", {{"IsHidden", 1.0f}});
  w.open();
  CollisionWorld* world = collworld_create();
  ASSERT_TRUE(world);
  const int parked = w.spawn("Car", 10.0f, 0.0f);
  const int held = w.spawn("Car", 20.0f, 0.0f);
  const int ghost = w.spawn("Ghost");
  const int gone = w.spawn("Car");
  traffic_pick_up(w.traffic, held, 0, 0.0f);
  w.v(held)->flags |= PushOutMonsters;
  traffic_remove_vehicle(w.traffic, w.v(gone));
  EXPECT_EQ(traffic_register_bodies(w.traffic, world), 4);
  ASSERT_EQ(world->body_count, 2);
  EXPECT_EQ(w.v(ghost)->collider, -1);
  EXPECT_EQ(w.v(gone)->collider, -1);
  const CollisionBody* a = &world->bodies[w.v(parked)->collider];
  EXPECT_EQ(a->owner, collider_id(COLLIDER_VEHICLE, parked));
  EXPECT_EQ(a->mask, Pickupable | OnlyHitWithEffNodes | COLL_BODY);
  EXPECT_EQ(coll_volume_radius(&a->volume), 2.5f);
  EXPECT_EQ(a->pose.position.x, 10.0f);
  EXPECT_EQ(a->rigid_body, nullptr);  // a parked vehicle has only its volume
  const CollisionBody* b = &world->bodies[w.v(held)->collider];
  EXPECT_EQ(b->mask, OnlyHitWithEffNodes | COLL_BODY);  // no BeingHeld, no PushOutMonsters
  EXPECT_EQ(b->rigid_body, &w.v(held)->body);
  EXPECT_EQ(w.v(held)->body.is_static, 1);
  // Without a collision world nothing registers.
  EXPECT_EQ(traffic_register_bodies(w.traffic, nullptr), 4);
  EXPECT_EQ(w.v(parked)->collider, -1);
  collworld_destroy(world);
}

// Several steps in one update may fill a removed vehicle's record again while the step's
// collision world still has its body: the body stays, no longer pointing into the record.
TEST(TrafficBodies, ARecordFilledAgainLeavesTheBodyOfTheStep) {
  TrafficWorld w;
  w.car("Car");
  w.open();
  CollisionWorld* world = collworld_create();
  traffic_set_physics_world(w.traffic, world);
  const int held = w.spawn("Car", 20.0f, 0.0f);
  traffic_pick_up(w.traffic, held, 0, 0.0f);
  traffic_register_bodies(w.traffic, world);
  const CollisionBody* b = &world->bodies[w.v(held)->collider];
  ASSERT_EQ(b->rigid_body, &w.v(held)->body);
  traffic_remove_vehicle(w.traffic, w.v(held));
  w.v(held)->removed_age = 2;
  ASSERT_EQ(w.spawn("Car", -20.0f, 0.0f), held);
  EXPECT_EQ(b->owner, collider_id(COLLIDER_VEHICLE, held));
  EXPECT_EQ(b->rigid_body, nullptr);
  EXPECT_EQ(b->live_pose, &b->pose);
  collworld_destroy(world);
}

TEST(TrafficBodies, ALandingCountsBouncesUntilTheCarExplodes) {
  TrafficWorld w;
  w.car("Car", {}, {{"Effect|DamageEffect", "sparks"}, {"Effect|ExplodeEffect", "boom"}});
  w.open();
  const int i = w.spawn("Car", 3.0f, 4.0f);
  Vehicle* v = w.v(i);
  v->state = VEHICLE_KNOCKED | VEHICLE_LANDING_EFFECT;
  // The first landing counts 5 and shows the damage effect that was due.
  land(&w, i);
  EXPECT_EQ(v->bounce_count, 5);
  EXPECT_EQ(v->state, VEHICLE_KNOCKED | VEHICLE_LANDED);
  EXPECT_EQ(names_of(w.events(), TRAFFIC_EVENT_EFFECT_START), std::vector<std::string>{"sparks"});
  // While the landed bit stays, each landing counts 1: the 37th reaches 41.
  for (int n = 2; n <= 36; n++) land(&w, i);
  EXPECT_EQ(v->bounce_count, 40);
  EXPECT_FALSE(v->state & VEHICLE_WRECKED);
  land(&w, i);
  EXPECT_EQ(v->bounce_count, 41);
  EXPECT_TRUE(v->state & VEHICLE_WRECKED);
  // The next tick explodes it where it is.
  w.events();
  tick(&w, i);
  EXPECT_EQ(v->mode, VEHICLE_REMOVED);
  const std::vector<VehicleEvent> e = w.seen;
  ASSERT_GE(e.size(), 1u);
  bool boom = false;
  for (const VehicleEvent& x : w.events())
    if (x.kind == TRAFFIC_EVENT_EFFECT_START && std::string(x.name) == "boom") {
      boom = true;
      EXPECT_EQ(x.object, -1);
      EXPECT_EQ(x.position.x, 3.0f);
    }
  EXPECT_TRUE(boom);
}

TEST(TrafficBodies, TicksOfAKnockedCarClearOrSetItsLandingBits) {
  TrafficWorld w;
  w.car("Car");
  w.open();
  const int i = w.spawn("Car");
  Vehicle* v = w.v(i);
  v->state = VEHICLE_KNOCKED | VEHICLE_LANDED | VEHICLE_LANDING_EFFECT;
  v->knock_countdown = 5.0f;
  v->tick_interval = 0.5f;
  tick(&w, i);
  EXPECT_EQ(v->state, VEHICLE_KNOCKED);
  EXPECT_EQ(v->knock_countdown, 4.5f);
  tick(&w, i);
  EXPECT_EQ(v->state, VEHICLE_KNOCKED | VEHICLE_LANDING_EFFECT);
  v->knock_countdown = 0.5f;
  tick(&w, i);
  EXPECT_EQ(v->mode, VEHICLE_REMOVED);
}

TEST(TrafficBodies, BlowsWreckFlingAwardOrIgnite) {
  TrafficWorld w;
  w.car("Car", {{"Points", 150.0f}, {"Health", 4.5f}, {"Energy", 12.0f}},
        {{"Shape|DamageShape", "wreck"}, {"Effect|AmbientEffect", "glow"}, {"Sound|DamageSound", "crunch"}});
  ForgeVehicleTemplate truck;
  truck.name = "Truck";
  truck.script = "Vehicle_FireTruck.bsf";
  truck.numbers = {{"Points", 300.0f}};
  forge_vehicle_template(&w.fp, truck);
  w.open();
  w.add_monster(25.0f, 25.0f, 0.0f, 0.3f);
  const int car = w.spawn("Car", 25.0f, 25.0f);
  const int other = w.spawn("Car", 0.0f, 30.0f);
  const int fire = w.spawn("Truck");
  w.update(0.0f);  // hands the module the monster views
  w.events();
  const uint64_t whole = w.v(car)->look;
  EXPECT_NE(whole, 0u);
  EXPECT_NE(w.v(other)->look, whole);  // each vehicle its own look
  // A wreck under the monster flies off at (25, 25, 0).
  EXPECT_EQ(traffic_apply_blow(w.traffic, 0, vec3(25.0f, 25.0f, 1.0f), 2.0f), 1);
  Vehicle* v = w.v(car);
  EXPECT_NE(v->look, whole);  // the wreck's shape is a new look
  EXPECT_EQ(v->velocity.x, 25.0f);
  EXPECT_EQ(v->velocity.y, 25.0f);
  EXPECT_EQ(v->velocity.z, 0.0f);
  EXPECT_EQ(v->physics, 1);
  EXPECT_STREQ(v->shape, "wreck");
  EXPECT_EQ(v->state, VEHICLE_WRECKED | VEHICLE_KNOCKED);
  EXPECT_EQ(v->flags & (Pickupable | OnlyHitWithEffNodes), 0u);
  std::vector<VehicleEvent> e = w.events();
  std::vector<int> kinds;
  for (const VehicleEvent& x : e) kinds.push_back(x.kind);
  EXPECT_EQ(kinds, (std::vector<int>{TRAFFIC_EVENT_SHAPE, TRAFFIC_EVENT_EFFECT_STOP, TRAFFIC_EVENT_EFFECT_START,
                                     TRAFFIC_EVENT_AWARD}));
  const VehicleEvent& award = e.back();
  EXPECT_EQ(award.monster, 0);
  EXPECT_EQ(award.parameter, TRAFFIC_AWARD_SMASHED);
  EXPECT_EQ(award.value, 150.0f);
  EXPECT_EQ(award.a, 4.0f);
  EXPECT_EQ(award.b, 12.0f);
  EXPECT_EQ(award.id, 0);  // no military scoring to hand it to
  // A second blow on the wrecked car does nothing and counts 0.
  EXPECT_EQ(traffic_apply_blow(w.traffic, 0, vec3(25.0f, 25.0f, 1.0f), 2.0f), 0);
  // A blow without a monster sends the car along the vector from the car to the blow.
  EXPECT_EQ(traffic_apply_blow(w.traffic, -1, vec3(0.0f, 28.0f, 0.0f), 2.0f), 1);
  EXPECT_EQ(w.v(other)->velocity.y, -25.0f);
  EXPECT_EQ(w.v(other)->awarded, 0);  // no monster, no award
  // A fire truck counts with or without a monster, and is awarded once.
  const Vec3 at = w.v(fire)->position;
  EXPECT_EQ(traffic_apply_blow(w.traffic, -1, at, 1.0f), 1);
  EXPECT_EQ(w.count(TRAFFIC_EVENT_AWARD), 1);
  EXPECT_EQ(traffic_apply_blow(w.traffic, 1, at, 1.0f), 1);
  EXPECT_EQ(traffic_apply_blow(w.traffic, 1, at, 1.0f), 1);
  EXPECT_EQ(w.count(TRAFFIC_EVENT_AWARD), 2);
  EXPECT_EQ(w.v(fire)->mode, VEHICLE_FREE);
}

TEST(TrafficBodies, ShotsWreckAndImpactsMarkOrdinaryVehiclesOnly) {
  TrafficWorld w;
  w.car("Car");
  w.car("Ghost", {{"IsHidden", 1.0f}});
  w.open();
  const int car = w.spawn("Car");
  const int held = w.spawn("Car");
  const int ghost = w.spawn("Ghost");
  traffic_pick_up(w.traffic, held, 0, 0.0f);
  traffic_vehicle_shot(w.traffic, ghost, vec3(1.0f, 0.0f, 0.0f));
  traffic_vehicle_shot(w.traffic, held, vec3(1.0f, 0.0f, 0.0f));
  traffic_vehicle_shot(w.traffic, 99, vec3(1.0f, 0.0f, 0.0f));
  EXPECT_EQ(w.v(ghost)->state & VEHICLE_WRECKED, 0u);
  EXPECT_EQ(w.v(held)->state & VEHICLE_WRECKED, 0u);
  traffic_vehicle_shot(w.traffic, car, vec3(0.0f, 2.0f, 0.0f));
  EXPECT_EQ(w.v(car)->state, VEHICLE_WRECKED);  // no monster: no outcome
  EXPECT_EQ(w.v(car)->velocity.y, 25.0f);
  EXPECT_EQ(w.count(TRAFFIC_EVENT_AWARD), 0);
  // An impact marks any ordinary vehicle that is still there, held ones too.
  traffic_mark_impact(w.traffic, held);
  EXPECT_TRUE(w.v(held)->state & VEHICLE_WRECKED);
  traffic_mark_impact(w.traffic, -1);
}

TEST(TrafficBodies, ContactsWreckBothVehiclesOrHitTheOtherBody) {
  TrafficWorld w;
  w.car("Car", {{"Mass", 3.0f}});
  w.open();
  CollisionWorld* world = collworld_create();
  ASSERT_TRUE(world);
  traffic_set_physics_world(w.traffic, world);
  const int a = w.spawn("Car");
  const int b = w.spawn("Car", 5.0f);
  collworld_clear(world, -1.0f);
  traffic_register_bodies(w.traffic, world);
  const float lo[3] = {10.0f, 0.0f, 0.0f}, hi[3] = {20.0f, 10.0f, 30.0f};
  collworld_add_block(world, lo, hi, 0, 1, 0, collider_id(COLLIDER_BUILDING, 2));
  const int building_body = world->regions[0].body;
  ASSERT_GE(building_body, 0);
  w.v(a)->body.mass = 3.0f;
  TrafficContact c{w.traffic, w.v(a)};
  const Vec3 at = vec3(1.0f, 2.0f, 3.0f), n = vec3(0.0f, 1.0f, 0.0f);
  traffic_contact(&c, w.v(b)->collider, &at, &n);
  EXPECT_TRUE(w.v(a)->state & VEHICLE_WRECKED);
  EXPECT_TRUE(w.v(b)->state & VEHICLE_WRECKED);
  EXPECT_EQ(w.events().size(), 0u);
  traffic_contact(&c, building_body, &at, &n);
  const std::vector<VehicleEvent> e = w.events();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].kind, TRAFFIC_EVENT_CONTACT);
  EXPECT_EQ((uint32_t)e[0].id, collider_id(COLLIDER_BUILDING, 2));
  EXPECT_EQ(e[0].parameter, -1);
  EXPECT_EQ(e[0].position.z, 3.0f);
  EXPECT_EQ(e[0].direction.y, 1.0f);
  EXPECT_EQ(e[0].value, 3.0f);
  collworld_destroy(world);
}

TEST(TrafficBodies, AThrownCarFliesAndLandsOnTheStreet) {
  TrafficWorld w;
  w.car("Car");
  w.open();
  const int i = w.spawn("Car", 0.0f, 0.0f, 4.0f);
  traffic_pick_up(w.traffic, i, 0, 0.0f);
  const Vec3 throw_velocity = vec3(0.0f, 10.0f, 5.0f);
  traffic_release(w.traffic, i, 0, 0, &throw_velocity, 0.0f);
  Vehicle* v = w.v(i);
  EXPECT_EQ(v->mode, VEHICLE_FREE);
  EXPECT_EQ(v->state, VEHICLE_KNOCKED);
  EXPECT_EQ(v->volume.kind, BOUND_SPHERE);  // it flies as its bounding sphere
  EXPECT_EQ(v->knock_countdown, 5.0f);
  float lowest = v->position.z;
  for (int k = 0; k < 60; k++) {
    w.steps(1);
    lowest = std::fmin(lowest, v->position.z);
  }
  EXPECT_GT(v->position.y, 5.0f);
  EXPECT_LT(lowest, 2.5f);  // down on the street, where it bounced
  EXPECT_GT(v->bounce_count, 0);
}

TEST(TrafficHands, GrabCandidatesArePickupableFreeVehiclesInFront) {
  TrafficWorld w;
  w.car("Car");
  ForgeVehicleTemplate truck;
  truck.name = "Truck";
  truck.script = "Vehicle_FireTruck.bsf";
  forge_vehicle_template(&w.fp, truck);
  forge_rocket_templates(&w.fp, "Rocket", "Base", "Pipe");
  w.open();
  const Vec3 monster = vec3(0.0f, 0.0f, 0.0f), facing = vec3(0.0f, 1.0f, 0.0f), hand = vec3(0.0f, 2.0f, 3.0f);
  const int behind = w.spawn("Car", 0.0f, -1.0f);
  const int far = w.spawn("Car", 0.0f, 9.0f);
  EXPECT_EQ(traffic_find_grab_target(w.traffic, hand, monster, facing, 15.0f), far);
  const int near = w.spawn("Car", 1.0f, 3.0f);
  EXPECT_EQ(traffic_find_grab_target(w.traffic, hand, monster, facing, 15.0f), near);
  EXPECT_EQ(traffic_find_grab_target(w.traffic, hand, monster, facing, 2.0f), -1);
  const int twin = w.spawn("Car", 1.0f, 3.0f);
  EXPECT_EQ(traffic_find_grab_target(w.traffic, hand, monster, facing, 15.0f), near);  // the lower index
  (void)twin;
  (void)behind;
  // Fire trucks, rockets and their parts, wrecked and held vehicles are never candidates.
  TrafficWorld o;
  o.car("Car");
  o.fp = w.fp;
  o.open();
  o.spawn("Truck", 0.0f, 3.0f);
  o.spawn("Rocket", 0.0f, 3.0f);
  const int wrecked = o.spawn("Car", 0.0f, 3.0f);
  traffic_vehicle_shot(o.traffic, wrecked, vec3(1.0f, 0.0f, 0.0f));
  const int held = o.spawn("Car", 0.0f, 3.0f);
  traffic_pick_up(o.traffic, held, 0, 0.0f);
  EXPECT_EQ(o.traffic->count, 6);
  EXPECT_EQ(traffic_find_grab_target(o.traffic, hand, monster, facing, 15.0f), -1);
}

TEST(TrafficHands, APickUpShowsTheDamageAndShakesShakers) {
  TrafficWorld w;
  w.car("Car", {{"IsShaker", 1.0f}},
        {{"Shape|DamageShape", "wreck"}, {"Sound|PickupSound", "lift"}, {"Effect|DamageEffect", "sparks"},
         {"Effect|PourEffect", "pour"}, {"Sound|ScreamSound", "scream"}, {"Sound|ShakerSound", "rattle"}});
  w.open();
  const int i = w.spawn("Car");
  Vehicle* v = w.v(i);
  v->flags |= PushOutMonsters;
  v->physics = 1;
  w.events();
  traffic_pick_up(w.traffic, i, 3, 0.2f);
  EXPECT_EQ(v->mode, VEHICLE_HELD);
  EXPECT_EQ(v->flags, OnlyHitWithEffNodes | BeingHeld);
  EXPECT_EQ(v->physics, 0);
  const std::vector<VehicleEvent> e = w.events();
  std::vector<std::pair<int, std::string>> got;
  for (const VehicleEvent& x : e) got.push_back({x.kind, x.name});
  const std::vector<std::pair<int, std::string>> want = {{TRAFFIC_EVENT_SHAPE, "wreck"},
                                                         {TRAFFIC_EVENT_EFFECT_START, "lift"},
                                                         {TRAFFIC_EVENT_EFFECT_START, "sparks"},
                                                         {TRAFFIC_EVENT_EFFECT_START, "pour"},
                                                         {TRAFFIC_EVENT_SOUND, "scream"},
                                                         {TRAFFIC_EVENT_SOUND, "rattle"}};
  EXPECT_EQ(got, want);
  // A second pick-up of a held vehicle does nothing.
  traffic_pick_up(w.traffic, i, 3, 0.2f);
  EXPECT_EQ(w.events().size(), 0u);
}

TEST(TrafficHands, TheMajorAxisLiesAlongTheHandsThirdAxis) {
  const struct {
    float major;
    int k;
  } cases[] = {{0.0f, 0}, {1.0f, 1}, {2.0f, 2}, {5.0f, 2}, {-1.0f, 2}};
  for (const auto& c : cases) {
    TrafficWorld w;
    const int car = w.car("Car", {{"MajorAxis", c.major}});
    forge_number_list(&w.fp, car, "HoldOffset", {1.0f, 2.0f, 3.0f});
    w.open();
    const int i = w.spawn("Car");
    traffic_pick_up(w.traffic, i, 0, 0.0f);
    const Mat4 h = hand(90.0f, vec3(10.0f, 20.0f, 30.0f));
    traffic_hold(w.traffic, i, &h, 0, TRAFFIC_TEST_STEP);
    const Vehicle* v = w.v(i);
    const Vec3 col1 = vec3(h.m[4], h.m[5], h.m[6]), col2 = vec3(h.m[8], h.m[9], h.m[10]);
    for (int r = 0; r < 3; r++) {
      EXPECT_NEAR(vec3_get(v->rotation[c.k], r), vec3_get(col2, r), 1e-5f) << c.major;
      EXPECT_NEAR(vec3_get(v->rotation[(c.k + 1) % 3], r), vec3_get(col1, r), 1e-5f) << c.major;
      EXPECT_NEAR(vec3_get(v->rotation[(c.k + 2) % 3], r), vec3_get(vec3_cross(col2, col1), r), 1e-5f) << c.major;
    }
    // The offset lies along the hand's axes: x along (0, 1, 0), y along (-1, 0, 0), z up.
    EXPECT_NEAR(v->position.x, 10.0f - 2.0f, 1e-4f);
    EXPECT_NEAR(v->position.y, 20.0f + 1.0f, 1e-4f);
    EXPECT_NEAR(v->position.z, 30.0f + 3.0f, 1e-4f);
    // A held vehicle keeps matching step matrices and is drawn at the current one.
    EXPECT_EQ(std::memcmp(&v->previous, &v->matrix, sizeof(Mat4)), 0);
    w.steps(1);
    traffic_hold(w.traffic, i, &h, 0, TRAFFIC_TEST_STEP);
    w.traffic->accumulator = 0.5f * TRAFFIC_TEST_STEP;
    Mat4 drawn;
    traffic_render_matrix(w.traffic, i, &drawn);
    EXPECT_EQ(std::memcmp(&drawn, &v->matrix, sizeof(Mat4)), 0);
  }
}

TEST(TrafficHands, TheMirroredOffsetAndOffsetsOfOtherLengths) {
  TrafficWorld w;
  const int s = w.car("Car");
  forge_number_list(&w.fp, s, "HoldOffset", {1.0f, 2.0f});
  forge_number_list(&w.fp, s, "MirroredHoldOffset", {0.0f, 0.0f, 4.0f});
  w.open();
  const int i = w.spawn("Car");
  traffic_pick_up(w.traffic, i, 0, 0.0f);
  const Mat4 h = hand(0.0f, vec3(1.0f, 1.0f, 1.0f));
  traffic_hold(w.traffic, i, &h, 0, TRAFFIC_TEST_STEP);
  EXPECT_EQ(w.v(i)->position.x, 1.0f);  // a list of two numbers is no offset
  traffic_hold(w.traffic, i, &h, 1, TRAFFIC_TEST_STEP);
  EXPECT_EQ(w.v(i)->position.z, 5.0f);
}

// A flung vehicle's body starts turning with the spin its launch drew.
TEST(TrafficHands, AFlungVehiclesBodyStartsWithItsSpin) {
  TrafficWorld w;
  w.car("Snack", {{"Edible", 1.0f}});
  w.open();
  const int snack = w.spawn("Snack", 0, 0, 20);
  traffic_pick_up(w.traffic, snack, 0, 0.0f);
  traffic_release(w.traffic, snack, 0, 0, nullptr, 0.0f);
  const Vec3 spin = w.v(snack)->spin;
  ASSERT_GT(vec3_length(spin), 6.0f);
  w.steps(1);
  const RigidBody* b = &w.v(snack)->body;
  EXPECT_NEAR(b->spin_rate, vec3_length(spin), 1e-3f);
  EXPECT_NEAR(vec3_dot(b->spin_axis, spin) / vec3_length(spin), 1.0f, 1e-3f);
}

TEST(TrafficHands, ReleasesThrowEatOrFlingTheVehicle) {
  TrafficWorld w;
  w.car("Car", {{"Points", 10.0f}});
  w.car("Snack", {{"Edible", 1.0f}, {"Points", 30.0f}}, {{"Sound|FlyingSound", "whee"}});
  ForgeTrafficDef d;
  d.rows = {{"Snack", std::nullopt, std::nullopt}};
  w.block("Block", d);
  w.open();
  // Releasing an index that is not held does nothing.
  const int loose = w.spawn("Car");
  const Vec3 fast = vec3(0.0f, 40.0f, 10.0f);
  traffic_release(w.traffic, loose, 0, 0, &fast, 0.0f);
  EXPECT_EQ(w.v(loose)->physics, 0);
  // An edible vehicle let go is flung with its own random velocity, not the throw's.
  const int snack = w.spawn("Snack");
  traffic_pick_up(w.traffic, snack, 0, 0.0f);
  traffic_release(w.traffic, snack, 0, 0, &fast, 0.0f);
  const Vehicle* v = w.v(snack);
  EXPECT_EQ(v->state, VEHICLE_FLUNG);
  EXPECT_EQ(v->tick_interval, 0.25f);
  EXPECT_EQ(v->spin_set, 1);
  EXPECT_NEAR(std::sqrt(v->velocity.x * v->velocity.x + v->velocity.y * v->velocity.y), 15.0f, 1e-3f);
  EXPECT_GE(v->velocity.z, 12.0f);
  EXPECT_LE(v->velocity.z, 19.5f);
  EXPECT_GE(std::fabs(v->spin.x), 6.2831855f);
  EXPECT_EQ(names_of(w.events(), TRAFFIC_EVENT_SOUND), std::vector<std::string>{"whee"});
  EXPECT_EQ(w.count(TRAFFIC_EVENT_AWARD), 0);
  // Its flight timer runs out a quarter second a tick: gone at the 13th.
  Vehicle* flying = w.v(snack);
  for (int k = 0; k < 12; k++) {
    flying->physics = 0;
    flying->tick_accumulator = flying->tick_interval;
    w.steps(1);
  }
  EXPECT_EQ(flying->mode, VEHICLE_FREE);
  flying->tick_accumulator = flying->tick_interval;
  w.steps(1);
  EXPECT_EQ(flying->mode, VEHICLE_REMOVED);
  // An eaten edible vehicle is awarded as eaten and removed; its row count goes back.
  traffic_load_zone(w.traffic, 0, w.set("Block"));
  w.traffic->zones_started = 1;
  w.traffic->zones[0].front_timer = 0.001f;
  w.traffic->zones[0].rear_timer = 3.0f;
  w.steps(1);
  int eaten = -1;
  for (int k = 0; k < w.traffic->count; k++)
    if (w.v(k)->zone == 0 && w.v(k)->mode == VEHICLE_FREE) eaten = k;
  ASSERT_GE(eaten, 0);
  traffic_pick_up(w.traffic, eaten, 2, 0.0f);
  w.events();
  traffic_release(w.traffic, eaten, 2, 1, nullptr, 0.0f);
  EXPECT_EQ(w.v(eaten)->mode, VEHICLE_REMOVED);
  EXPECT_EQ(w.traffic->zones[0].rows[0].live, 0);
  const std::vector<VehicleEvent> e = w.events();
  ASSERT_FALSE(e.empty());
  EXPECT_EQ(e[0].kind, TRAFFIC_EVENT_AWARD);
  EXPECT_EQ(e[0].parameter, TRAFFIC_AWARD_EATEN);
  EXPECT_EQ(e[0].monster, 2);
  EXPECT_EQ(e[0].value, 30.0f);
}

// A vehicle keeps its rotation and matrix while its heading and place stay: whenever it does, they
// must be what a rebuild from them gives. Parked, driving, held, thrown and shaking vehicles.
TEST(TrafficBodies, AKeptMatrixIsWhatARebuildFromTheHeadingAndPlaceGives) {
  TrafficWorld w;
  w.car("Car");
  forge_rocket_templates(&w.fp, "Rocket", "Base", "Pipe", 1.0f, -1.0f, {{"Damage", 25.0f}});
  w.open();
  w.spawn("Car", -20.0f, 3.0f, 0.0f, 0.5f);
  const int driving = w.spawn("Car", 0.0f, -4.0f, 0.0f, 1.0f);
  Vehicle* d = w.v(driving);
  d->path.start = d->position;
  d->path.target = vec3(60.0f, -4.0f, 0.0f);
  d->path.speed = 15.0f;
  d->path.moving = 1;
  d->path.response_dist_sq = -1.0f;
  const int thrown = w.spawn("Car", 5.0f, 0.0f, 4.0f, -0.3f);
  w.spawn("Rocket", 10.0f, 5.0f, 16.0f, 0.0f, 4);
  int checked = 0, kept = 0;
  auto step = [&](int n) {
    for (int k = 0; k < n; k++, checked++) {
      w.steps(1);
      for (int i = 0; i < traffic_count(w.traffic); i++) {
        const Vehicle* v = w.v(i);
        if (v->mode == VEHICLE_REMOVED || !v->matrix_of_heading) continue;
        Vehicle fresh = *v;
        std::memset(fresh.rotation, 0, sizeof fresh.rotation);
        std::memset(&fresh.matrix, 0, sizeof fresh.matrix);
        traffic_rotation_from_heading(&fresh);
        traffic_build_matrix(&fresh);
        EXPECT_EQ(std::memcmp(fresh.rotation, v->rotation, sizeof v->rotation), 0) << "vehicle " << i << " step " << checked;
        EXPECT_EQ(std::memcmp(&fresh.matrix, &v->matrix, sizeof(Mat4)), 0) << "vehicle " << i << " step " << checked;
        kept++;
      }
    }
  };
  step(5);
  traffic_apply_blow(w.traffic, 0, vec3(10.0f, 5.0f, 17.0f), 1.0f);  // the rocket shakes, then lifts off
  step(5);
  traffic_pick_up(w.traffic, thrown, 0, 0.2f);
  for (int k = 0; k < 5; k++) {
    const Mat4 h = hand(0.4f * (float)k, vec3(5.0f + (float)k, 1.0f, 6.0f));
    traffic_hold(w.traffic, thrown, &h, k & 1, TRAFFIC_TEST_STEP);
    step(1);
  }
  const Vec3 throw_velocity = vec3(0.0f, 10.0f, 5.0f);
  traffic_release(w.traffic, thrown, 0, 0, &throw_velocity, 0.0f);
  step(120);
  EXPECT_GT(kept, 100);  // the parked car at least keeps its matrix
}
