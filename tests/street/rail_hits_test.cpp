// Blows, touches, impacts, contacts, awards, the knock-off of a train's cars, the bodies of a
// world step and the grab members.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>

#include "tests/street/rail_fixture.h"

namespace {

// A train of `cars` slow elevated cars running toward -x, its lead at x, each with `hp` hit points.
std::vector<RailObject*> train(RailFixture* f, float x, int cars, int hp, const char* type = "ElevatedSlowCar") {
  // The train is set up by hand, without a controller, so the tests choose its place, direction
  // and hit points and no lane keeps track of it.
  RailObject* lead = f->spawn(type);
  lead->position = vec3(x, 3.0f, 10.0f);
  lead->heading = RAIL_HALF_PI;
  lead->car_type = type;
  lead->rail_flags |= RAIL_CAR_LEAD | RAIL_CAR_TOWARD_MINUS_X;
  // Position and heading were written straight into the record, so the rotation and then the
  // matrix are rebuilt before blows and touches read them.
  rail_rebuild_rotation(lead);
  rail_update_matrix(lead);
  rail_chain_cars(f->rail, lead, cars - 1);
  std::vector<RailObject*> out;
  // Every car of the chain gets the hit points and the running state. The think interval of 0
  // stops its thinks, so the state changes only through what a test does to it.
  for (RailObject* c = lead; c; c = (c->rail_flags & RAIL_CAR_LINKED) ? rail_linked(f->rail, c->next) : nullptr) {
    c->int_a = hp;
    c->state = RAIL_CAR_RUNNING;
    c->think_interval = 0.0f;
    out.push_back(c);
  }
  return out;
}

// A collision world the module's falls step in; the caller destroys it.
CollisionWorld* physics_world(RailFixture* f) {
  // The module keeps using this world in its updates, so the tests that step or touch objects
  // after destroying it must first set the module's world back to null.
  CollisionWorld* world = collworld_create();
  rail_set_physics_world(f->rail, world);
  return world;
}

TEST(RailBlows, OneSphereOnTwoCarsStrikesBothAndEachCarBehindLosesAPointPerStruckCar) {
  RailFixture f;
  f.open();
  // The cars stand at x 0, 14 and 28 and so cover -6 to 6, 8 to 20 and 22 to 34. The sphere spans
  // 5.5 to 8.5, which reaches the first two and not the third.
  const std::vector<RailObject*> cars = train(&f, 0.0f, 3, 5);
  f.add_monster(7.0f, -3.0f, 10.0f);
  // The cars' bodies reach 6 along x: a sphere at x 7 of radius 1.5 touches the first two.
  EXPECT_EQ(rail_apply_blow(f.rail, 0, vec3(7.0f, 3.0f, 11.0f), 1.5f), 2);
  // The hit on car 0 takes a point from all three (4, 4, 4). The hit on car 1 takes one from
  // itself and the car behind it, which leaves 4, 3, 3.
  EXPECT_EQ(cars[0]->int_a, 4);
  EXPECT_EQ(cars[1]->int_a, 3);
  EXPECT_EQ(cars[2]->int_a, 3);
  // Not twice in one step; again in the next.
  EXPECT_EQ(rail_apply_blow(f.rail, 0, vec3(7.0f, 3.0f, 11.0f), 1.5f), 0);
  f.step();
  EXPECT_EQ(rail_apply_blow(f.rail, 0, vec3(7.0f, 3.0f, 11.0f), 1.5f), 2);
  // The second blow again counts twice for the last car, so its 3 points drop to 1.
  EXPECT_EQ(cars[2]->int_a, 1);
  EXPECT_EQ(rail_apply_blow(nullptr, 0, vec3(0, 0, 0), 1.0f), 0);
}

TEST(RailBlows, AMonsterOutsideTheListDoesNothing) {
  RailFixture f;
  f.open();
  const std::vector<RailObject*> cars = train(&f, 0.0f, 1, 5);
  f.add_monster(0.0f, 0.0f, 0.0f);
  // With one monster in the list only index 0 is valid. Index 1 is one past the end and -1 is no
  // monster, and neither may cost the car a point.
  rail_hit(f.rail, cars[0], 1, 0);
  rail_hit(f.rail, cars[0], -1, 0);
  EXPECT_EQ(cars[0]->int_a, 5);
  rail_hit(f.rail, cars[0], 0, 0);
  EXPECT_EQ(cars[0]->int_a, 4);
}

TEST(RailBlows, TheBlowThatEmptiesATrainPaysItsDirectionOnce) {
  RailFixture f;
  f.open();
  // With one hit point each, the first hit empties the struck car and the one behind it together.
  // The second hit finds the direction's latch closed and pays nothing.
  const std::vector<RailObject*> cars = train(&f, 0.0f, 2, 1);
  f.add_monster(0.0f, 0.0f, 0.0f);
  rail_hit(f.rail, cars[0], 0, 0);
  rail_hit(f.rail, cars[1], 0, 0);
  f.drain();
  ASSERT_EQ(f.count(RAIL_EVENT_AWARD), 1);
  const VehicleEvent* e = f.first(RAIL_EVENT_AWARD);
  EXPECT_EQ(e->object, rail_index_of(f.rail, cars[0]));
  EXPECT_EQ(e->monster, 0);
  EXPECT_EQ(e->parameter, 2);
  EXPECT_FLOAT_EQ(e->value, 100.0f);
  EXPECT_FLOAT_EQ(e->a, 5.0f);
  EXPECT_FLOAT_EQ(e->b, 7.0f);
  EXPECT_EQ(e->id, 0);  // no unit manager scored it
  // Each direction has its own latch. This train runs toward -x and closes the first; the other
  // stays open.
  EXPECT_EQ(f.rail->award_latch[0], 1);
  EXPECT_EQ(f.rail->award_latch[1], 0);
  // A new car of that direction opens the latch again.
  rail_chain_cars(f.rail, cars[1], 1);
  EXPECT_EQ(f.rail->award_latch[0], 0);
}

TEST(RailBlows, KnockingATrainOffDrawsAndStartsTheDamageEffectOncePerCar) {
  RailFixture f;
  f.open();
  const std::vector<RailObject*> cars = train(&f, 0.0f, 4, 1);
  f.add_monster(0.0f, 0.0f, 0.0f);
  f.drain();
  // Spawning and chaining have already queued events. They are drained and dropped so that the
  // counts below hold only what the hit causes.
  f.events.clear();
  const uint32_t before = *rng_seed_ptr();
  rail_hit(f.rail, cars[0], 0, 0);
  f.drain();
  // Each knock-off draws three numbers, two for the spin and one for the sideways speed, so four
  // cars use twelve. A car knocked off twice would show up here as fifteen.
  EXPECT_EQ(RailFixture::draws_since(before), 4 * 3);
  for (RailObject* car : cars) {
    EXPECT_EQ(car->state, RAIL_CAR_CRASHING);
    EXPECT_EQ(car->motion, RAIL_MOTION_FALL);
    int effects = 0;
    for (const VehicleEvent& e : f.events)
      if (e.kind == RAIL_EVENT_EFFECT_START && e.name && std::string(e.name) == "ElevatedSlowCar_DamageEffect" &&
          e.object == rail_index_of(f.rail, car))
        effects++;
    // The struck car shows the blow's effect too.
    EXPECT_EQ(effects, car == cars[0] ? 2 : 1) << rail_index_of(f.rail, car);
  }
  // A falling car stays as it is when the train is struck again.
  f.step();
  const uint32_t again = *rng_seed_ptr();
  // The struck car and the one behind it are falling already. No draw means that neither was given
  // a new velocity and spin.
  rail_hit(f.rail, cars[2], 0, 0);
  EXPECT_EQ(RailFixture::draws_since(again), 0);
  // The step in between has built the falling car's rigid body, and the second hit must leave it
  // ready instead of asking for a new one.
  EXPECT_EQ(cars[3]->body_ready, 1);
}

// The flags alone decide the forward part: 10 for a slow car and 18 for a fast one, negative
// toward -x. The sign of spin.x follows the direction and the sign of spin.y the speed.
TEST(RailBlows, KnockOffVelocityAndSpin) {
  struct Case {
    uint32_t flags;
    float vx, sx_sign, sy_sign;
  };
  const Case cases[] = {
      {RAIL_CAR_TOWARD_MINUS_X, -10.0f, -1.0f, 1.0f},
      {0, 10.0f, 1.0f, 1.0f},
      {RAIL_CAR_FAST, 18.0f, 1.0f, -1.0f},
      {(uint32_t)RAIL_CAR_FAST | (uint32_t)RAIL_CAR_TOWARD_MINUS_X, -18.0f, -1.0f, -1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    RailFixture f;
    f.open();
    RailObject* car = f.spawn("ElevatedSlowCar");
    // Assigns the flags instead of adding to them, so nothing set by the spawn can affect the
    // signs.
    car->rail_flags = c.flags;
    car->state = RAIL_CAR_STOPPED;
    const std::vector<float> r = RailFixture::upcoming_draws(3);
    // The return value is the state the car had before the call, while the car itself is now
    // crashing.
    EXPECT_EQ(rail_knock_off(car), RAIL_CAR_STOPPED);
    EXPECT_EQ(car->velocity.x, c.vx);
    // The draws are used in the order spin.x, spin.y, velocity.y. With all three at 0.5 the
    // sideways speed is -7.5 * 1.5 = -11.25, and the spins are about 0.59 and 0.20 in size.
    EXPECT_FLOAT_EQ(car->velocity.y, -7.5f * (1.0f + r[2]));
    EXPECT_FLOAT_EQ(car->spin.x, c.sx_sign * (1.0f + r[0]) * RAIL_PI / 8.0f);
    EXPECT_FLOAT_EQ(car->spin.y, c.sy_sign * (1.0f + r[1]) * RAIL_PI / 24.0f);
    EXPECT_EQ(car->state, RAIL_CAR_CRASHING);
    EXPECT_EQ(car->orientation_fixed, 1);
    // An exploding car must not go back to crashing; the call reports the state and leaves it.
    car->state = RAIL_CAR_EXPLODING;
    EXPECT_EQ(rail_knock_off(car), RAIL_CAR_EXPLODING);
    EXPECT_EQ(car->state, RAIL_CAR_EXPLODING);
  }
}

TEST(RailTouches, AFastTrainRunsOverAMonsterLyingOnTheTrackButASlowOneDoesNot) {
  struct Case {
    const char* type;
    const char* move;
    float z;
    bool run_over;
  };
  // Three things must hold together: a fast car, a move of lying down and a monster up at the
  // track's height. Each of the last three rows breaks one of them.
  const Case cases[] = {
      {"ElevatedFastCar", "LieGroundFront", 10.0f, true},
      {"ElevatedFastCar", "Faceup", 10.0f, true},
      {"ElevatedFastCar", "Idle", 10.0f, false},
      {"ElevatedFastCar", "LieGroundFront", 2.0f, false},
      {"ElevatedSlowCar", "LieGroundFront", 10.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.move);
    RailFixture f;
    f.open();
    const std::vector<RailObject*> cars = train(&f, 0.0f, 1, 5, c.type);
    cars[0]->rail_flags |= RAIL_CAR_FAST;
    const int m = f.add_monster(-4.0f, 3.0f, c.z, c.move);
    f.step();
    EXPECT_EQ(f.count(RAIL_EVENT_KNOCK_DOWN), c.run_over ? 1 : 0);
    // Without a run-over there are no velocity or health events, and first() would return null
    // below.
    if (!c.run_over) continue;
    const VehicleEvent* v = f.first(RAIL_EVENT_MONSTER_VELOCITY);
    EXPECT_EQ(v->monster, m);
    EXPECT_EQ(v->a, -10.0f);
    EXPECT_EQ(v->b, -20.0f);
    EXPECT_EQ(v->c, 30.0f);
    EXPECT_EQ(f.first(RAIL_EVENT_MONSTER_HEALTH)->value, -20.0f);
    EXPECT_EQ(cars[0]->int_a, 5);  // a touch is no blow
  }
}

TEST(RailTouches, OnlyHitWithEffNodesObjectsAreNotTouched) {
  RailFixture f;
  f.open();
  RailObject* car = f.spawn("CableCar");
  // Car and monster share the same place, so only the car's OnlyHitWithEffNodes flag keeps the
  // touch from counting.
  car->position = vec3(0.0f, 0.0f, 0.0f);
  // Without thinks the car can leave its new state only by being struck, so the state shows
  // whether the touch got through.
  car->think_interval = 0.0f;
  rail_update_matrix(car);
  f.add_monster(0.0f, 0.0f, 0.0f);
  f.step(3);
  EXPECT_EQ(car->state, RAIL_CABLE_NEW);
  EXPECT_EQ(f.count(RAIL_EVENT_AWARD), 0);
}

// A monster's touch reaches the track vehicles and the freighter: a fast subway engine runs
// over a lying monster, a freighter open to touches is struck and sinks.
TEST(RailTouches, TouchesReachTheSubwayEngineAndTheFreighter) {
  {
    RailFixture f;
    f.open();
    RailObject* engine = f.spawn("SubwayEngine");
    engine->position = vec3(0.0f, 0.0f, 0.0f);
    engine->rail_flags |= (uint32_t)RAIL_SUBWAY_ENGINE | (uint32_t)RAIL_CAR_FAST;
    engine->state = 1;
    // A think 100 s away cannot come within the single step, so whatever happens is the work of
    // the touch.
    engine->think_interval = 100.0f;
    rail_update_matrix(engine);
    f.add_monster(0.0f, 0.0f, 0.0f, "LieGroundFront");
    f.step();
    EXPECT_EQ(f.count(RAIL_EVENT_KNOCK_DOWN), 1);
  }
  {
    RailFixture f;
    f.open();
    RailObject* ship = f.spawn("Freighter");
    // The freighter normally refuses touches through this flag; clearing it opens the way to the
    // same hit a blow would cause.
    ship->flags &= ~OnlyHitWithEffNodes;
    ship->think_interval = 100.0f;
    f.add_monster(ship->position.x, ship->position.y, ship->position.z);
    f.step();
    EXPECT_EQ(ship->state, RAIL_SHIP_SINKING);
    EXPECT_EQ(f.count(RAIL_EVENT_AWARD), 1);
  }
}

// A monster given by its body spheres touches an object when one of them does, whichever it is
// and whichever monster of the list it belongs to; spheres all off the object touch nothing.
TEST(RailTouches, AMonsterTouchesThroughAnyOfItsSpheres) {
  struct Case {
    const char* what;
    int monsters;         // each with the same three spheres but the last
    float last_offset;    // the last monster's last sphere, along x from the ship
    bool struck;
  };
  const Case cases[] = {
      {"one monster, its last sphere on the ship", 1, 0.0f, true},
      {"one monster, every sphere off the ship", 1, 60.0f, false},
      {"the second monster's last sphere on the ship", 2, 0.0f, true},
      {"two monsters, every sphere off the ship", 2, 60.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RailFixture f;
    f.open();
    RailObject* ship = f.spawn("Freighter");
    ship->flags &= ~OnlyHitWithEffNodes;
    ship->think_interval = 100.0f;
    const Vec3 at = ship->position;
    float spheres[2][3][4];
    for (int m = 0; m < c.monsters; m++) {
      for (int k = 0; k < 3; k++) {
        // The spheres lie 60, 70 and 80 from the ship. Only the last sphere of the last monster
        // takes the case's offset, so a search that stops at the first sphere or the first monster
        // misses it.
        const float off = m == c.monsters - 1 && k == 2 ? c.last_offset : 60.0f + 10.0f * (float)k;
        const float sphere[4] = {at.x + off, at.y, at.z + 1.0f, 1.5f};
        for (int j = 0; j < 4; j++) spheres[m][k][j] = sphere[j];
      }
      // The monster's own position and box are kept 60 away too, so that a touch can come only
      // from a sphere.
      f.add_monster(at.x + 60.0f, at.y, at.z);
      // add_monster resets the view, so the spheres are set after it. The view only points at the
      // array, which must stay alive through the step.
      f.monsters[m].spheres = spheres[m];
      f.monsters[m].sphere_count = 3;
    }
    f.step();
    EXPECT_EQ(ship->state == RAIL_SHIP_SINKING, c.struck);
    EXPECT_EQ(f.count(RAIL_EVENT_AWARD), c.struck ? 1 : 0);
  }
}

// Whether a monster's touch reaches an object is the answer of the full sphere test for any of
// its spheres, however the object's volume is offset, turned or scaled and however far the
// monster's other spheres lie: spheres are put just inside and just outside a volume's corners
// and faces, and each step's touch is compared with the full test made here.
TEST(RailTouches, ATouchIsTheFullTestOfAnySphereWhereverTheVolumeAndSpheresLie) {
  RailFixture f;
  f.open();
  RailObject* ship = f.spawn("Freighter");
  ship->flags &= ~OnlyHitWithEffNodes;
  ship->think_interval = 100.0f;
  // Without motion the step leaves the ship in the pose set below, the same pose the full test
  // uses.
  ship->motion = RAIL_MOTION_NONE;
  // A generator of its own makes the trials the same on each run and leaves the shared one, from
  // which the module draws, untouched.
  uint32_t seed = 12345u;
  auto uniform = [&seed](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    // Dropping the low eight bits leaves 24, which a float holds exactly; scaled by 2^-24 they
    // give a fraction from 0 to just under 1.
    return lo + (hi - lo) * (float)(seed >> 8) * 0x1p-24f;
  };
  auto unit = [](Vec3 a) { return vec3_scale(a, 1.0f / vec3_length(a)); };
  float spheres[2][3][4];
  int touched = 0;
  const int trials = 600;
  for (int trial = 0; trial < trials; trial++) {
    // The volume: a box (or now and then a sphere) with its centre off the object's origin.
    BoundingVolume v{};
    // Trials 4, 9, 14 and so on use a sphere, the other four of every five a box.
    v.kind = trial % 5 == 4 ? BOUND_SPHERE : BOUND_BOX;
    v.centre = vec3(uniform(-4.0f, 4.0f), uniform(-4.0f, 4.0f), uniform(-2.0f, 2.0f));
    v.half_extents = vec3(uniform(0.2f, 9.0f), uniform(0.2f, 3.0f), uniform(0.2f, 3.0f));
    // The first extent can be up to 9 and the others up to 3; swapping in every third trial lets
    // the long side lie along y as well.
    if (trial % 3 == 0) std::swap(v.half_extents.x, v.half_extents.y);
    // A box gets half its diagonal as radius, the smallest sphere round its centre that holds it.
    // A shortcut that compares radii first relies on this being no smaller.
    v.radius = v.kind == BOUND_BOX ? vec3_length(v.half_extents) : uniform(0.5f, 6.0f);
    ship->volume = v;
    // Marks the volume as made, so that the module uses this one instead of building the ship's
    // own.
    ship->volume_ready = 1;
    // Turned every way; the axes scaled by 0.75 to 1.3.
    const float scale = uniform(0.75f, 1.3f);
    ship->heading = uniform(-3.2f, 3.2f);
    ship->angle_x = uniform(-0.6f, 0.6f);
    ship->angle_y = uniform(-0.6f, 0.6f);
    // The flag is cleared so that the rebuild takes the three angles, and set again so that the
    // scaled axes below are not replaced by unscaled ones.
    ship->orientation_fixed = 0;
    rail_rebuild_rotation(ship);
    ship->orientation_fixed = 1;
    for (Vec3& axis : ship->rotation) axis = vec3_scale(axis, scale);
    ship->position = vec3(uniform(-50.0f, 50.0f), uniform(-50.0f, 50.0f), uniform(-5.0f, 5.0f));
    rail_update_matrix(ship);
    const float* mx = ship->matrix.m;
    // The matrix holds its axes in elements 0 to 2, 4 to 6 and 8 to 10. They already contain the
    // scale, so a local length of 1 becomes `scale` in the world.
    const Vec3 axes[3] = {vec3(mx[0], mx[1], mx[2]), vec3(mx[4], mx[5], mx[6]), vec3(mx[8], mx[9], mx[10])};
    auto world = [&](Vec3 p) {
      return vec3_add(ship->position,
                      vec3_add(vec3_add(vec3_scale(axes[0], p.x), vec3_scale(axes[1], p.y)), vec3_scale(axes[2], p.z)));
    };
    // The near sphere: past a corner along a slanting direction, or past a face, by about its
    // radius; the others of both monsters out of reach.
    f.monster_count = 0;
    // The pair of monster and sphere goes through all six combinations in six trials, so the one
    // that matters is found in each position.
    const int near_monster = trial % 2, near_sphere = trial % 3;
    for (int m = 0; m < 2; m++) {
      for (int k = 0; k < 3; k++) {
        const float r = uniform(0.3f, 4.0f);
        Vec3 local;
        if (m == near_monster && k == near_sphere) {
          // Random signs pick one of the eight corners or, for a sphere volume, one of the eight
          // octants.
          const Vec3 sign = vec3(uniform(-1, 1) < 0 ? -1.0f : 1.0f, uniform(-1, 1) < 0 ? -1.0f : 1.0f,
                                 uniform(-1, 1) < 0 ? -1.0f : 1.0f);
          // The length is 0.9 to 1.1 times the sphere's radius, divided by the scale to make it
          // local. With r 2 and scale 1.25 it runs from 1.44 to 1.76, which is 1.8 to 2.2 in the
          // world: just touching or just missing.
          const Vec3 slant = vec3_scale(unit(vec3(uniform(0.1f, 1), uniform(0.1f, 1), uniform(0.1f, 1))),
                                        r * uniform(0.9f, 1.1f) / scale);
          const int face = trial % 4;  // 3: slanting past a corner; else past face x, y or z
          // For a face only one component is kept, so the sphere's centre moves straight out from
          // the corner along that axis and ends up nearer than on the slant.
          const Vec3 out = face == 3 ? slant
                                     : vec3(face == 0 ? slant.x : 0.0f, face == 1 ? slant.y : 0.0f,
                                            face == 2 ? slant.z : 0.0f);
          // A sphere volume has no corners: its radius is divided by the scale so that it measures
          // v.radius in the world, and the extra length is added in the same direction.
          const Vec3 reach = v.kind == BOUND_BOX ? vec3_add(v.half_extents, out)
                                                 : vec3_scale(unit(slant), v.radius / scale + vec3_length(out));
          local = vec3_add(v.centre, vec3(sign.x * reach.x, sign.y * reach.y, sign.z * reach.z));
        } else {
          // In the world this centre is v.radius + r plus 2 to 40 times the scale from the
          // volume's centre, a gap of at least 1.5 beyond the two radii.
          local = vec3_add(v.centre, vec3_scale(unit(vec3(uniform(-1, 1), uniform(-1, 1), uniform(0, 1))),
                                                v.radius / scale + r / scale + uniform(2.0f, 40.0f)));
        }
        const Vec3 c = world(local);
        const float sphere[4] = {c.x, c.y, c.z, r};
        for (int j = 0; j < 4; j++) spheres[m][k][j] = sphere[j];
      }
      f.add_monster(spheres[m][0][0], spheres[m][0][1], spheres[m][0][2]);
      f.monsters[m].spheres = spheres[m];
      f.monsters[m].sphere_count = 3;
    }
    f.step();
    CollisionBody body{};
    body.volume = v;
    // The comparison body takes the same volume and the ship's matrix, so any difference in the
    // answers comes from the module's way of finding touches.
    pose_from_mat4(&body.pose, &ship->matrix);
    bool full = false;
    for (int m = 0; m < 2; m++)
      for (int k = 0; k < 3; k++) {
        Vec3 normal, point, depth;
        const Vec3 c = vec3(spheres[m][k][0], spheres[m][k][1], spheres[m][k][2]);
        // `full` stands first, so once one sphere touches the remaining ones are not tested.
        full = full || coll_body_sphere(&body, &c, spheres[m][k][3], &normal, &point, &depth);
      }
    // The ship is the same in all trials and stays struck after its first touch, so its state
    // tells nothing. The stamp equals the step counter only if this very step touched it.
    EXPECT_EQ(ship->hit_stamp == f.rail->step_counter, full) << "trial " << trial;
    touched += full;
  }
  // Both answers come up often.
  EXPECT_GT(touched, trials / 5);
  // Of the 600 trials more than 120 and fewer than 480 must touch; otherwise a module giving one
  // fixed answer could agree with nearly all of them.
  EXPECT_LT(touched, trials * 4 / 5);
}

// However often its train is struck, a car pays its award once, even after a new car of its
// direction opened the train's latch again.
TEST(RailBlows, ACarIsAwardedOnce) {
  RailFixture f;
  f.open();
  const std::vector<RailObject*> cars = train(&f, 0.0f, 2, 1);
  f.add_monster(0.0f, 0.0f, 0.0f);
  // This hit empties the train and pays. Chaining a new car then opens the direction's latch, so
  // the latch cannot be what stops a second payment.
  rail_hit(f.rail, cars[0], 0, 0);
  rail_chain_cars(f.rail, cars[1], 1);
  ASSERT_EQ(f.rail->award_latch[0], 0);
  // The award is held back by what the car itself remembers, since the latch was just shown to be
  // open.
  rail_hit(f.rail, cars[0], 0, 0);
  f.drain();
  EXPECT_EQ(f.count(RAIL_EVENT_AWARD), 1);
}

TEST(RailCableCarHits, ABlowKnocksTheCarAwayAndPaysTheStriker) {
  RailFixture f;
  f.open();
  RailObject* car = f.spawn("CableCar");
  car->position = vec3(10.0f, 0.0f, 5.0f);
  rail_update_matrix(car);
  f.add_monster(0.0f, 0.0f, 0.0f);
  // The striker is the second monster, so an award that went to index 0 by default would be
  // noticed.
  const int striker = f.add_monster(7.0f, 0.0f, 0.0f);
  f.drain();
  // The first hit decides who is paid; the hit by monster 0 right after it adds no award.
  rail_hit(f.rail, car, striker, 0);
  rail_hit(f.rail, car, 0, 0);
  f.drain();
  ASSERT_EQ(f.count(RAIL_EVENT_AWARD), 1);
  EXPECT_EQ(f.first(RAIL_EVENT_AWARD)->monster, striker);
  EXPECT_FLOAT_EQ(f.first(RAIL_EVENT_AWARD)->value, 75.0f);
  EXPECT_EQ(car->motion, RAIL_MOTION_FALL);
  // The push runs from a point 4 above the striker's feet to the car: 10 - 7 = 3 along x and 5 - 4
  // = 1 along z. At speed 25 that gives about 23.7 and 7.9.
  const float d = std::sqrt(9.0f + 1.0f);
  EXPECT_NEAR(car->velocity.x, 25.0f * 3.0f / d, 1e-4f);
  EXPECT_NEAR(car->velocity.z, 25.0f * 1.0f / d, 1e-4f);
  EXPECT_TRUE(car->state & RAIL_CABLE_KNOCKED);
  EXPECT_FALSE(car->flags & (Pickupable | OnlyHitWithEffNodes));
  EXPECT_EQ(f.count(RAIL_EVENT_SHAPE, "CableCarWreck"), 1);
  EXPECT_EQ(f.count(RAIL_EVENT_EFFECT_STOP), 1);  // the ambient effect
  EXPECT_EQ(f.count(RAIL_EVENT_EFFECT_START, "CableCar_DamageSound"), 1);
  // It is struck at its next think, explodes and goes.
  f.step(30 * 5);
  EXPECT_EQ(car->mode, RAIL_REMOVED);
  EXPECT_EQ(f.count(RAIL_EVENT_EFFECT_START, "CableCar_HitEffect1"), 1);
  EXPECT_EQ(f.count(RAIL_EVENT_EFFECT_START, "CableCar_ExplodeEffect"), 1);
}

TEST(RailCableCarHits, AThrowPaysTheThrower) {
  RailFixture f;
  f.open();
  RailObject* car = f.spawn("CableCar");
  f.add_monster(0.0f, 0.0f, 0.0f);
  // Both monsters stand at the same place, so the award can be told apart only by the index handed
  // to the calls.
  const int thrower = f.add_monster(0.0f, 0.0f, 0.0f);
  rail_pick_up(f.rail, 0, thrower, 0.1f);
  f.drain();
  EXPECT_EQ(car->state, RAIL_CABLE_IN_HAND);
  EXPECT_EQ(f.count(RAIL_EVENT_SOUND_START, "CableCar_PickupSound"), 1);
  EXPECT_EQ(f.count(RAIL_EVENT_EFFECT_START, "CableCar_PourEffect"), 1);
  EXPECT_EQ(f.count(RAIL_EVENT_SOUND_START, "CableCar_ScreamSound"), 1);
  EXPECT_EQ(f.count(RAIL_EVENT_SOUND_START, "CableCar_ShakerSound"), 1);
  // Picking up starts sounds and an effect but pays nothing; the award waits for the release.
  EXPECT_EQ(f.count(RAIL_EVENT_AWARD), 0);
  const Vec3 v = vec3(0.0f, 10.0f, 10.0f);
  rail_release(f.rail, 0, thrower, 0, &v);
  f.drain();
  ASSERT_EQ(f.count(RAIL_EVENT_AWARD), 1);
  EXPECT_EQ(f.first(RAIL_EVENT_AWARD)->monster, thrower);
  EXPECT_EQ(car->mode, RAIL_FREE);
  EXPECT_EQ(car->motion, RAIL_MOTION_FALL);
  EXPECT_EQ(car->velocity.y, 10.0f);
  // A thrown cable car falls as a sphere, whatever volume it had in the hand.
  EXPECT_EQ(car->volume.kind, BOUND_SPHERE);
  EXPECT_TRUE(car->state & RAIL_CABLE_KNOCKED);
  // A drop by no monster pays nothing.
  RailObject* other = f.spawn("CableCar");
  rail_pick_up(f.rail, rail_index_of(f.rail, other), 0, 0.1f);
  // With monster -1 and no velocity the car is merely let go: no one is paid and it starts falling
  // from rest.
  rail_release(f.rail, rail_index_of(f.rail, other), -1, 0, nullptr);
  f.drain();
  EXPECT_EQ(f.count(RAIL_EVENT_AWARD), 1);
  EXPECT_EQ(other->velocity.z, 0.0f);
}

TEST(RailImpacts, ACableCarIsStruckAndAnElevatedCarKnockedOff) {
  RailFixture f;
  f.open();
  RailObject* cable = f.spawn("CableCar");
  const std::vector<RailObject*> cars = train(&f, 0.0f, 1, 5);
  RailObject* ship = f.spawn("Freighter");
  rail_mark_impact(f.rail, rail_index_of(f.rail, cable));
  rail_mark_impact(f.rail, rail_index_of(f.rail, cars[0]));
  // The freighter takes no notice of an impact, and index 99, beyond the three objects, is
  // ignored.
  rail_mark_impact(f.rail, rail_index_of(f.rail, ship));
  rail_mark_impact(f.rail, 99);
  EXPECT_TRUE(cable->state & RAIL_CABLE_STRUCK);
  // The impact only marks the cable car; the explosion is left to its next think, 0.375 s later.
  EXPECT_FLOAT_EQ(cable->think_interval, 0.375f);
  EXPECT_EQ(cars[0]->state, RAIL_CAR_CRASHING);
  EXPECT_EQ(ship->state, RAIL_SHIP_CRUISING);
  // A held object takes no impact.
  RailObject* held = f.spawn("CableCar");
  // The pick-up comes before the impact here, so it is the hold that keeps the mark from being
  // set.
  rail_pick_up(f.rail, rail_index_of(f.rail, held), 0, 0.1f);
  rail_mark_impact(f.rail, rail_index_of(f.rail, held));
  EXPECT_FALSE(held->state & RAIL_CABLE_STRUCK);
}

TEST(RailContacts, AnElevatedCarChangesOnlyAtItsFirstTouchOfTheStreet) {
  RailFixture f;
  f.open();
  const std::vector<RailObject*> cars = train(&f, 0.0f, 1, 5);
  RailContact c{f.rail, cars[0]};
  const Vec3 p = vec3(0, 0, 0), n = vec3(0, 0, 1);
  // A body index of -1 stands for the street, which has no body in the collision world.
  rail_contact(&c, -1, &p, &n);
  f.drain();
  // The total number of events is kept, so the second contact fails the check if it adds an event
  // of any kind.
  const size_t first = f.events.size();
  EXPECT_EQ(f.count(RAIL_EVENT_SHAPE, "ElevatedSlowCarWreck"), 1);
  EXPECT_EQ(f.count(RAIL_EVENT_EFFECT_START, "ElevatedSlowCar_PickupSound"), 1);
  EXPECT_EQ(f.count(RAIL_EVENT_EFFECT_START, "ElevatedSlowCar_DamageEffect"), 1);
  EXPECT_EQ(cars[0]->state, RAIL_CAR_CRASHING);
  EXPECT_TRUE(cars[0]->rail_flags & RAIL_CAR_TOUCHED_STREET);
  rail_contact(&c, -1, &p, &n);
  f.drain();
  EXPECT_EQ(f.events.size(), first);
}

// A car already exploding when it first meets the street goes on exploding.
TEST(RailContacts, AnExplodingCarStaysExplodingOnTheStreet) {
  RailFixture f;
  f.open();
  const std::vector<RailObject*> cars = train(&f, 0.0f, 1, 5);
  // The state is set before the first contact, since that is the one which otherwise turns a car
  // to crashing. The touch itself is still recorded.
  cars[0]->state = RAIL_CAR_EXPLODING;
  RailContact c{f.rail, cars[0]};
  const Vec3 p = vec3(0, 0, 0), n = vec3(0, 0, 1);
  rail_contact(&c, -1, &p, &n);
  EXPECT_TRUE(cars[0]->rail_flags & RAIL_CAR_TOUCHED_STREET);
  EXPECT_EQ(cars[0]->state, RAIL_CAR_EXPLODING);
}

TEST(RailContacts, ACableCarOnTheStreetCountsBouncesUntilItIsStruck) {
  RailFixture f;
  f.open();
  RailObject* car = f.spawn("CableCar");
  RailContact c{f.rail, car};
  const Vec3 p = vec3(0, 0, 0), n = vec3(0, 0, 1);
  rail_contact(&c, -1, &p, &n);
  // The first touch puts the count at 5, and each later one adds 1.
  EXPECT_EQ(car->bounces, 5);
  EXPECT_TRUE(car->state & RAIL_CABLE_BOUNCED);
  // 35 more touches bring the count from 5 to 40, which is not yet enough; the next one passes 40
  // and strikes the car.
  for (int i = 0; i < 35; i++) rail_contact(&c, -1, &p, &n);
  EXPECT_EQ(car->bounces, 40);
  EXPECT_FALSE(car->state & RAIL_CABLE_STRUCK);
  rail_contact(&c, -1, &p, &n);
  EXPECT_TRUE(car->state & RAIL_CABLE_STRUCK);
}

TEST(RailContacts, OtherBodiesKnockOffAndPassTheContactOn) {
  RailFixture f;
  f.open();
  CollisionWorld* world = physics_world(&f);
  const std::vector<RailObject*> cars = train(&f, 0.0f, 1, 5);
  RailObject* other = f.spawn("CableCar");
  f.drain();
  f.events.clear();
  collworld_clear(world, -1.0f);
  BoundingVolume v;
  const Vec3 o = vec3(0, 0, 0);
  coll_make_sphere(&v, &o, 1.0f);
  BodyPose pose;
  pose_from_yaw(&pose, 0.0f, &o);
  // All three bodies share one volume and pose, as the contacts are reported by hand and only the
  // owner of each body matters.
  const int building = collworld_add_body(world, &v, &pose, 0x2004, collider_id(COLLIDER_BUILDING, 3), 0);
  const int unit = collworld_add_body(world, &v, &pose, 0x4, collider_id(COLLIDER_UNIT, 9), 4);
  // The owner holds the index of the other cable car, which is how the contact finds the object to
  // strike.
  const int rail_body = collworld_add_body(world, &v, &pose, 0x4, collider_id(COLLIDER_RAIL, rail_index_of(f.rail, other)), 0);
  RailContact c{f.rail, cars[0]};
  const Vec3 p = vec3(1, 2, 3), n = vec3(0, 1, 0);
  rail_contact(&c, unit, &p, &n);
  f.drain();
  EXPECT_EQ(cars[0]->state, RAIL_CAR_CRASHING);
  ASSERT_EQ(f.count(RAIL_EVENT_CONTACT), 1);
  const VehicleEvent* e = f.first(RAIL_EVENT_CONTACT);
  // The event carries the owner and second id of the body that was met, so the receiver can find
  // the unit without the collision world.
  EXPECT_EQ((uint32_t)e->id, collider_id(COLLIDER_UNIT, 9));
  EXPECT_EQ(e->parameter, 4);
  EXPECT_EQ(e->position.y, 2.0f);
  EXPECT_EQ(e->direction.y, 1.0f);
  rail_contact(&c, building, &p, &n);
  f.drain();
  EXPECT_EQ(f.count(RAIL_EVENT_CONTACT), 2);
  // Before the car touched the street the building's contact was passed on. With this flag set the
  // same contact adds no event.
  cars[0]->rail_flags |= RAIL_CAR_TOUCHED_STREET;
  rail_contact(&c, building, &p, &n);
  // A contact with another rail object is not passed on as an event: that object takes an impact
  // directly and is marked as struck.
  rail_contact(&c, rail_body, &p, &n);
  f.drain();
  EXPECT_EQ(f.count(RAIL_EVENT_CONTACT), 2);
  EXPECT_TRUE(other->state & RAIL_CABLE_STRUCK);
  rail_set_physics_world(f.rail, nullptr);
  // Without a world the body index cannot be looked up, so the contact is dropped. The module is
  // also parted from the world before the world is destroyed.
  rail_contact(&c, unit, &p, &n);
  f.drain();
  EXPECT_EQ(f.count(RAIL_EVENT_CONTACT), 2);
  collworld_destroy(world);
}

TEST(RailBodies, RegisteredAsRailBodiesWithTheirMasksAndRigidBodies) {
  RailFixture f;
  f.open();
  CollisionWorld* world = collworld_create();
  collworld_clear(world, -1.0f);
  f.spawn("ElevatedController");
  const std::vector<RailObject*> cars = train(&f, 0.0f, 1, 5);
  cars[0]->motion = RAIL_MOTION_RUN;
  RailObject* held = f.spawn("CableCar");
  rail_pick_up(f.rail, rail_index_of(f.rail, held), 0, 0.1f);
  RailObject* gone = f.spawn("Freighter");
  rail_remove(f.rail, gone);
  f.spawn("BackgroundTrain");  // its "Shape" is a crate: not invisible
  // The return value counts all five records, while only three get a body: the controller has none
  // and the freighter is removed. Callers must not take it for the number of bodies.
  EXPECT_EQ(rail_register_bodies(f.rail, world), 5);
  ASSERT_EQ(world->body_count, 3);
  EXPECT_EQ(f.object(0)->collider, -1);
  EXPECT_EQ(gone->collider, -1);
  const CollisionBody* car = &world->bodies[cars[0]->collider];
  EXPECT_EQ(car->owner, collider_id(COLLIDER_RAIL, 1));
  EXPECT_EQ(car->second_id, 0);
  // The mask is the object's own flags with COLL_BODY added, so flags such as PushOutMonsters
  // reach the collision tests unchanged.
  EXPECT_EQ(car->mask, cars[0]->flags | COLL_BODY);
  EXPECT_TRUE(car->mask & PushOutMonsters);
  EXPECT_EQ(car->rigid_body, &cars[0]->body);
  EXPECT_EQ(cars[0]->body.is_static, 1);
  const CollisionBody* h = &world->bodies[held->collider];
  // A held object keeps a body but loses PushOutMonsters, or it would push away the monster that
  // carries it.
  EXPECT_FALSE(h->mask & (BeingHeld | PushOutMonsters));
  EXPECT_TRUE(h->mask & COLL_BODY);
  EXPECT_EQ(rail_register_bodies(f.rail, nullptr), 5);
  // Registering with no world resets the collider indices, so none is left pointing into a world
  // that is about to go.
  EXPECT_EQ(cars[0]->collider, -1);
  collworld_destroy(world);
}

// Several steps in one update may fill a removed object's record again while the step's
// collision world still has its body: the body stays, no longer pointing into the record.
TEST(RailBodies, ARecordFilledAgainLeavesTheBodyOfTheStep) {
  RailFixture f;
  f.open();
  CollisionWorld* world = collworld_create();
  rail_set_physics_world(f.rail, world);
  RailObject* held = f.spawn("CableCar");
  rail_pick_up(f.rail, rail_index_of(f.rail, held), 0, 0.1f);
  rail_register_bodies(f.rail, world);
  const CollisionBody* b = &world->bodies[held->collider];
  ASSERT_EQ(b->rigid_body, &held->body);
  rail_remove(f.rail, held);
  // The age is set by hand so that the record counts as free for the next spawn, which would
  // otherwise take a new one.
  held->removed_age = 2;
  ASSERT_EQ(f.spawn("Freighter"), held);
  EXPECT_EQ(b->owner, collider_id(COLLIDER_RAIL, rail_index_of(f.rail, held)));
  // The link to the rigid body is cut, because the record now belongs to the freighter. The pose
  // falls back to the copy inside the body, so the step can finish with where the car was.
  EXPECT_EQ(b->rigid_body, nullptr);
  EXPECT_EQ(b->live_pose, &b->pose);
  collworld_destroy(world);
}

// The static body a running, held or path-following object hands the world is the one its
// numbers make, step after step, also after a fall wrote the body and a hand picked it up.
TEST(RailBodies, AStaticBodyIsTheOneItsNumbersMakeAfterAFallToo) {
  RailFixture f;
  f.open();
  CollisionWorld* world = physics_world(&f);
  const std::vector<RailObject*> cars = train(&f, 0.0f, 2, 5);
  for (RailObject* car : cars) car->motion = RAIL_MOTION_RUN;
  for (int k = 0; k < 12; k++) {
    // Car 0 runs for rounds 0 to 2, falls in rounds 3 to 7 and is held from round 8 on. The rounds
    // after the pick-up show that nothing the fall wrote is left in its static body.
    if (k == 3) rail_knock_off(cars[0]);
    if (k == 8) rail_pick_up(f.rail, rail_index_of(f.rail, cars[0]), 0, 0.1f);
    collworld_clear(world, -1.0f);
    rail_register_bodies(f.rail, world);
    for (RailObject* car : cars) {
      // A falling car's body is live and differs from the static one, so it is left out of the
      // comparison.
      if (car->motion == RAIL_MOTION_FALL) continue;
      RigidBody fresh;
      // A body made afresh from the same numbers is the measure, compared byte by byte so that no
      // field can be overlooked.
      rb_init_static_numbers(&fresh, &car->numbers);
      EXPECT_EQ(std::memcmp(&car->body, &fresh, sizeof fresh), 0) << "step " << k << " car " << car->serial;
    }
    f.step();
  }
  EXPECT_EQ(cars[0]->motion, RAIL_MOTION_HELD);
  rail_set_physics_world(f.rail, nullptr);
  collworld_destroy(world);
}

// A falling car hands its live body, pose and velocity to the collision world at each
// registration, so the world's bodies move with it step after step.
TEST(RailBodies, AFallingCarHandsItsLiveBodyToTheWorldEveryStep) {
  RailFixture f;
  f.open();
  CollisionWorld* world = collworld_create();
  const std::vector<RailObject*> cars = train(&f, 0.0f, 1, 5);
  rail_knock_off(cars[0]);
  ASSERT_EQ(cars[0]->motion, RAIL_MOTION_FALL);
  rail_set_physics_world(f.rail, world);
  for (int k = 0; k < 3; k++) {
    // The world is filled before the step, since the fall tests against its bodies, and filled
    // again after it to look at what the moved car hands over.
    collworld_clear(world, -1.0f);
    rail_register_bodies(f.rail, world);
    f.step();
    ASSERT_EQ(cars[0]->body_ready, 1);
    collworld_clear(world, -1.0f);
    rail_register_bodies(f.rail, world);
    ASSERT_GE(cars[0]->collider, 0);
    const CollisionBody* b = &world->bodies[cars[0]->collider];
    // The world gets the addresses of the car's own body, pose and velocity, not copies, so what
    // the fall writes is seen there at once. The record must keep its place while the body is in
    // use.
    EXPECT_EQ(b->rigid_body, &cars[0]->body) << k;
    EXPECT_EQ(b->live_pose, &cars[0]->body_pose) << k;
    EXPECT_EQ(b->velocity, &cars[0]->velocity.x) << k;
  }
  rail_set_physics_world(f.rail, nullptr);
  collworld_destroy(world);
}

TEST(RailGrab, TheNearestPickupableFreeObjectInReachAndInFront) {
  RailFixture f;
  f.open();
  const std::vector<RailObject*> slow = train(&f, 5.0f, 1, 5);                      // pickupable
  const std::vector<RailObject*> fast = train(&f, 4.0f, 1, 5, "ElevatedFastCar");  // runs over: not
  RailObject* cable = f.spawn("CableCar");
  cable->position = vec3(0.0f, 10.0f, 5.0f);
  EXPECT_FALSE(fast[0]->flags & Pickupable);
  const Vec3 hand = vec3(0.0f, 2.0f, 5.0f), origin = vec3(0.0f, 0.0f, 0.0f), facing = vec3(0.0f, 1.0f, 0.0f);
  const int s = rail_index_of(f.rail, slow[0]), c = rail_index_of(f.rail, cable);
  // The slow car is sqrt(25 + 1 + 25), about 7.14, from the hand and the cable car 8. The fast car
  // is nearer than both at about 6.48 but cannot be picked up, so the slow one wins.
  const float d = vec3_length(vec3_sub(slow[0]->position, hand));
  EXPECT_EQ(rail_find_grab_target(f.rail, hand, origin, facing, 15.0f), s);
  EXPECT_EQ(rail_find_grab_target(f.rail, hand, origin, facing, d), s);  // exactly at the reach
  // A reach of 7 falls just short of 7.14, so nothing is found.
  EXPECT_EQ(rail_find_grab_target(f.rail, hand, origin, facing, 7.0f), -1);
  // Behind the monster, and exactly beside it, nothing counts.
  EXPECT_EQ(rail_find_grab_target(f.rail, hand, origin, vec3(-1.0f, 0.0f, 0.0f), 15.0f), -1);
  // Once held, the slow car is no longer free, and the cable car becomes the nearest.
  rail_pick_up(f.rail, s, 0, 0.1f);
  EXPECT_EQ(rail_find_grab_target(f.rail, hand, origin, facing, 15.0f), c);
  EXPECT_EQ(rail_find_grab_target(nullptr, hand, origin, facing, 15.0f), -1);
}

// A grabbed car moves from where it stood into the hand over its blend: half-way after half
// the blend time, in the hand at its end.
TEST(RailGrab, AGrabbedCarBlendsFromItsOwnPoseIntoTheHand) {
  RailFixture f;
  f.open();
  RailObject* cable = f.spawn("CableCar");
  cable->position = vec3(0.0f, 10.0f, 4.0f);
  // The position was written directly, so the matrix is brought up to date before the pick-up,
  // which starts the blend from where the car stands.
  rail_update_matrix(cable);
  const int i = rail_index_of(f.rail, cable);
  rail_pick_up(f.rail, i, 0, 0.1f);
  Mat4 hand;
  mat4_identity(&hand);
  // Elements 12 to 14 hold the hand's position: 10 away along x and level with the car in y and z,
  // so only x should change.
  hand.m[12] = 10.0f;
  hand.m[13] = 10.0f;
  hand.m[14] = 4.0f;
  rail_hold(f.rail, i, &hand, 0, 0.05f);
  EXPECT_NEAR(cable->position.x, 5.0f, 0.3f);
  EXPECT_NEAR(cable->position.y, 10.0f, 0.3f);
  // The second 0.05 s completes the blend of 0.1 s, and the car sits on the hand at x 10.
  rail_hold(f.rail, i, &hand, 0, 0.05f);
  EXPECT_NEAR(cable->position.x, 10.0f, 1e-3f);
}

TEST(RailGrab, PickingUpAnElevatedCarDropsTheCarsBehind) {
  RailFixture f;
  f.open();
  const std::vector<RailObject*> cars = train(&f, 0.0f, 3, 5);
  rail_pick_up(f.rail, rail_index_of(f.rail, cars[0]), 0, 0.1f);
  f.drain();
  EXPECT_EQ(cars[0]->state, RAIL_CAR_HELD);
  EXPECT_EQ(cars[0]->mode, RAIL_HELD);
  EXPECT_EQ(cars[0]->motion, RAIL_MOTION_HELD);
  // Being held replaces the other two flags: the car can neither be grabbed a second time nor push
  // monsters out.
  EXPECT_EQ(cars[0]->flags & (BeingHeld | Pickupable | PushOutMonsters), BeingHeld);
  EXPECT_EQ(cars[1]->state, RAIL_CAR_CRASHING);
  EXPECT_EQ(cars[2]->state, RAIL_CAR_CRASHING);
  // Only the car in the hand changes to its wreck shape here; the two behind it do so when they
  // touch the street.
  EXPECT_EQ(f.count(RAIL_EVENT_SHAPE, "ElevatedSlowCarWreck"), 1);
  EXPECT_EQ(f.count(RAIL_EVENT_EFFECT_START, "ElevatedSlowCar_PickupSound"), 1);
  rail_pick_up(f.rail, rail_index_of(f.rail, cars[0]), 0, 0.1f);  // held already
  f.drain();
  EXPECT_EQ(f.count(RAIL_EVENT_SHAPE), 1);
  const Vec3 v = vec3(1.0f, 2.0f, 3.0f);
  rail_release(f.rail, rail_index_of(f.rail, cars[0]), 0, 1, &v);
  f.drain();
  EXPECT_EQ(cars[0]->state, RAIL_CAR_CRASHING);
  // The award comes with the release, although the pick-up already knocked the rest of the train
  // off.
  EXPECT_EQ(f.count(RAIL_EVENT_AWARD), 1);
}

TEST(RailGrab, TheMajorAxisFollowsTheHandsZAxis) {
  struct Case {
    float axis;
    int column;
  };
  // Axes 0, 1 and 2 choose that column; 5 and -1 are out of range and fall back to 2.
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{5, 2}, Case{-1, 2}}) {
    SCOPED_TRACE(c.axis);
    RailFixture f;
    f.set_number("CableCar", "MajorAxis", c.axis);
    f.kind("CableCar").hold_offset = {1.0f, 2.0f, 3.0f};
    f.kind("CableCar").mirrored_hold_offset = {-1.0f, 2.0f};  // not three: none
    f.open();
    RailObject* car = f.spawn("CableCar");
    // A blend time of 0 puts the car fully into the hand at the first hold, so the exact values
    // can be compared.
    rail_pick_up(f.rail, 0, 0, 0.0f);
    Mat4 hand;
    mat4_identity(&hand);
    // Hand axes: x -> (0, 1, 0), y -> (0, 0, 1), z -> (1, 0, 0); origin (10, 20, 30).
    const float cols[3][3] = {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
    for (int k = 0; k < 3; k++)
      for (int r = 0; r < 3; r++) hand.m[4 * k + r] = cols[k][r];
    hand.m[12] = 10.0f;
    hand.m[13] = 20.0f;
    hand.m[14] = 30.0f;
    rail_hold(f.rail, 0, &hand, 0, 0.05f);
    // The chosen column takes the hand's z axis (1, 0, 0) and the one after it, wrapping from 2 to
    // 0, the hand's y axis (0, 0, 1).
    EXPECT_EQ(car->rotation[c.column].x, 1.0f);
    EXPECT_EQ(car->rotation[(c.column + 1) % 3].z, 1.0f);
    // The offset (1, 2, 3) is measured along the hand's axes: 1 along (0, 1, 0), 2 along (0, 0, 1)
    // and 3 along (1, 0, 0) add up to (3, 1, 2), which gives 13, 21, 32.
    EXPECT_EQ(car->position.x, 10.0f + 3.0f);
    EXPECT_EQ(car->position.y, 20.0f + 1.0f);
    EXPECT_EQ(car->position.z, 30.0f + 2.0f);
    EXPECT_EQ(car->matrix.m[12], car->previous.m[12]);
    // The mirrored hold uses the other offset list. Its two numbers are not a full vector, so no
    // offset is applied and the car sits at the hand's origin.
    rail_hold(f.rail, 0, &hand, 1, 0.05f);
    EXPECT_EQ(car->position.x, 10.0f);
  }
}

}  // namespace
