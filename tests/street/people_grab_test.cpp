// People in monster hands and under monster blows: the grab search, the pick-up of each kind,
// the hold blend, eating and throwing, launches, blows, flights and the collision bodies.
#include "tests/street/people_fixture.h"
#include "world/collision.h"

#include <cmath>
#include <memory>

namespace {

constexpr float STEP = 1.0f / 30.0f;

// Every kind, pickable, in a row along +y.
struct GrabWorld : PeopleWorld {
  GrabWorld() {
    ForgePerson walker = forge_person_of_kind(FORGE_PERSON_WALKER, "Walker");
    walker.flags = "Pickupable|PushOutMonsters";
    forge_person(&fp, walker);
    ForgePerson stationary = forge_person_of_kind(FORGE_PERSON_STATIONARY, "Statue");
    stationary.texts.push_back({"Effect|EatEffect", "crunch"});
    stationary.texts.push_back({"EatEffectNode", "fxNode_Mouth"});
    stationary.texts.push_back({"Effect|IdleEffect", "idle"});
    forge_person(&fp, stationary);
    ForgePerson plain;
    plain.name = "Plain";
    plain.flags = "Pickupable";
    forge_person(&fp, plain);
    open();
  }
};

TEST(PeopleGrab, TheSearchFindsTheNearestPickablePersonInFront) {
  struct Case {
    const char* what;
    std::vector<Vec3> people;
    int held, removed, flying;  // indices made held, removed or knocked flying, -1 none
    float reach;
    int found;
  } cases[] = {
      {"exactly at the reach", {vec3(0, 15, 0)}, -1, -1, -1, 15, 0},
      {"just beyond", {vec3(0, 15.01f, 0)}, -1, -1, -1, 15, -1},
      {"beside the monster: dot product 0", {vec3(10, -5, 0)}, -1, -1, -1, 15, -1},
      {"equal distances: the lower index", {vec3(-3, 4, 0), vec3(3, 4, 0)}, -1, -1, -1, 15, 0},
      {"the nearer one", {vec3(0, 9, 0), vec3(0, 4, 0)}, -1, -1, -1, 15, 1},
      {"a held one is not offered", {vec3(0, 4, 0), vec3(0, 9, 0)}, 0, -1, -1, 15, 1},
      {"a removed one neither", {vec3(0, 4, 0), vec3(0, 9, 0)}, -1, 0, -1, 15, 1},
      {"nor one knocked flying", {vec3(0, 4, 0), vec3(0, 9, 0)}, -1, -1, 0, 15, 1},
      {"no people", {}, -1, -1, -1, 15, -1},
  };
  for (const Case& c : cases) {
    GrabWorld w;
    for (const Vec3& at : c.people) w.spawn("Plain", at.x, at.y, at.z);
    if (c.held >= 0) people_pick_up(w.people, c.held, 0.0f);
    if (c.removed >= 0) people_remove(w.people, c.removed);
    if (c.flying >= 0) people_launch(w.people, c.flying, 0.0f);  // still where it stood
    const Vec3 hand = vec3(0, 0, 0), monster = vec3(0, -5, 0), facing = vec3(0, 1, 0);
    EXPECT_EQ(people_find_grab_target(w.people, &hand, &monster, &facing, c.reach), c.found) << c.what;
  }
  // Without "Pickupable" nobody is offered.
  GrabWorld w;
  w.spawn(nullptr, 0, 3);
  const Vec3 hand = vec3(0, 0, 0), monster = vec3(0, -5, 0), facing = vec3(0, 1, 0);
  EXPECT_EQ(people_find_grab_target(w.people, &hand, &monster, &facing, 15), -1);
}

TEST(PeopleGrab, APickUpHoldsThePersonAndEachKindReacts) {
  GrabWorld w;
  const int walker = w.spawn("Walker", 0, 5);
  const int statue = w.spawn("Statue", 2, 5);
  ASSERT_TRUE(w.person(walker)->flags & PushOutMonsters);
  w.events();
  people_pick_up(w.people, walker, 0.1f);
  const Person* p = w.person(walker);
  EXPECT_EQ(p->mode, PERSON_HELD);
  EXPECT_EQ(p->flags & (Pickupable | BeingHeld | PushOutMonsters), BeingHeld);
  EXPECT_EQ(p->path_active, 0);
  EXPECT_EQ(p->state, 2);
  EXPECT_STREQ(p->anim, "PickedUp");
  EXPECT_TRUE(p->flags2 & PERSON_VOICE_PLAYED);
  EXPECT_FLOAT_EQ(p->hold.duration, 0.1f);
  std::vector<PeopleEvent> e = w.events();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_STREQ(e[0].name, "SampleBeep");
  EXPECT_FLOAT_EQ(e[0].value, 1.0f);
  people_pick_up(w.people, statue, 0.001f);
  EXPECT_FLOAT_EQ(w.person(statue)->hold.duration, 0.0f);  // no blend
  e = w.events();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].kind, PEOPLE_EVENT_EFFECT_STOP);  // the idle effect
  EXPECT_EQ(e[0].param, 2);
  EXPECT_EQ(e[1].kind, PEOPLE_EVENT_NODE_EFFECT);
  EXPECT_FLOAT_EQ(e[1].position[2], 5.0f);
  EXPECT_EQ(e[2].kind, PEOPLE_EVENT_SOUND);
  EXPECT_FLOAT_EQ(e[2].value, 0.0f);
}

// A pick-up or a blow stops a person's running effects (all three for a stationary figure,
// which also plays its picked-up effect; the two pick effects for the others).
TEST(PeopleGrab, APickUpOrABlowStopsThePersonsEffects) {
  const struct {
    const char* name;
    bool blow;
    std::vector<int> stopped;  // the effect bits stopped, in order
    bool picked_effect;
  } cases[] = {
      {"Walker", false, {0, 1}, false},
      {"Walker", true, {0, 1}, false},
      {"Statue", false, {0, 1, 2}, true},
      {"Statue", true, {2, 0, 1}, true},
  };
  for (const auto& c : cases) {
    GrabWorld w;
    const int i = w.spawn(c.name, 0, 5);
    w.person(i)->effect_bits = 7;
    w.events();
    const float at[3] = {0, 5, 1};
    if (c.blow)
      ASSERT_EQ(people_apply_blow(w.people, 0, at, 1.0f, 0.0f, "Punch"), 1) << c.name;
    else
      people_pick_up(w.people, i, 0.1f);
    std::vector<int> stopped;
    bool picked_effect = false;
    for (const PeopleEvent& e : w.events()) {
      if (e.kind == PEOPLE_EVENT_EFFECT_STOP) stopped.push_back(e.param);
      picked_effect |= e.kind == PEOPLE_EVENT_NODE_EFFECT;
    }
    EXPECT_EQ(stopped, c.stopped) << c.name << (c.blow ? " blow" : " pick-up");
    EXPECT_EQ(picked_effect, c.picked_effect) << c.name << (c.blow ? " blow" : " pick-up");
    EXPECT_EQ(w.person(i)->effect_bits, c.picked_effect ? 0u : 4u) << c.name;
  }
}

// The held person is carried from where it stood into the hand: half-way after 0.05 s of a
// 0.1 s blend, in the hand after the second step; its axes follow "MajorAxis" and its place
// "HoldOffset" in the hand's frame.
TEST(PeopleGrab, TheHoldBlendCarriesThePersonIntoTheHand) {
  GrabWorld w;
  const int i = w.spawn("Plain", 4, 6, 0);
  people_pick_up(w.people, i, 0.1f);
  Mat4 hand;
  mat4_from_z_rotation(&hand, 0, 2, 10, 90.0f);  // X = +y, Y = -x, Z = +z, at (0, 2, 10)
  people_hold(w.people, i, &hand, 0, 0.05f);
  const Person* p = w.person(i);
  EXPECT_NEAR(p->position.x, 2.0f, 1e-4f);
  EXPECT_NEAR(p->position.y, 4.0f, 1e-4f);
  EXPECT_NEAR(p->position.z, 5.0f, 1e-4f);
  people_hold(w.people, i, &hand, 0, 0.05f);
  EXPECT_NEAR(p->position.x, 0.0f, 1e-4f);
  EXPECT_NEAR(p->position.z, 10.0f, 1e-4f);
  // MajorAxis 2: the person's z is the hand's Z, its x the hand's Y.
  EXPECT_NEAR(p->world.m[0], -1.0f, 1e-5f);
  EXPECT_NEAR(p->world.m[10], 1.0f, 1e-5f);
  people_hold(w.people, i, &hand, 0, 0.05f);  // done: the hand pose itself
  EXPECT_NEAR(p->position.y, 2.0f, 1e-4f);

  PeopleWorld o;
  ForgePerson held;
  held.name = "Offset";
  held.numbers = {{"MajorAxis", 0.0f}};
  held.lists = {{"HoldOffset", {1, 2, 3}}, {"MirroredHoldOffset", {1, 2}}};
  forge_person(&o.fp, held);
  o.open();
  const int j = o.spawn("Offset", 0, 0);
  people_pick_up(o.people, j, 0.0f);
  people_hold(o.people, j, &hand, 0, STEP);
  const Person* q = o.person(j);
  EXPECT_NEAR(q->position.x, -2.0f, 1e-4f);  // + 1 X + 2 Y + 3 Z
  EXPECT_NEAR(q->position.y, 3.0f, 1e-4f);
  EXPECT_NEAR(q->position.z, 13.0f, 1e-4f);
  EXPECT_NEAR(q->world.m[2], 1.0f, 1e-5f);  // person axis 0 = hand Z
  people_hold(o.people, j, &hand, 1, STEP);  // two numbers are no offset
  EXPECT_NEAR(q->position.z, 10.0f, 1e-4f);
}

TEST(PeopleGrab, EatingPaysOnceAndASpentWalkerIsDroppedAndGivesNothing) {
  GrabWorld w;
  const int walker = w.spawn("Walker", 0, 5);
  EXPECT_FLOAT_EQ(people_eat(w.people, walker, 0).health, 0.0f);  // not held: alive
  EXPECT_EQ(w.person(walker)->mode, PERSON_FREE);
  people_pick_up(w.people, walker, 0.1f);
  people_throw(w.people, walker, 0.0f);
  EXPECT_EQ(w.person(walker)->mode, PERSON_FLYING);
  people_pick_up(w.people, walker, 0.1f);
  people_throw(w.people, walker, 0.0f);
  EXPECT_EQ(w.person(walker)->mode, PERSON_FREE);  // dropped where it is
  EXPECT_FALSE(w.person(walker)->flags & BeingHeld);
  people_pick_up(w.people, walker, 0.1f);
  const uint32_t before = *rng_seed_ptr();
  const EatResult spent = people_eat(w.people, walker, 0);
  EXPECT_EQ(*rng_seed_ptr(), before);
  EXPECT_FLOAT_EQ(spent.energy, 0.0f);
  EXPECT_EQ(w.person(walker)->mode, PERSON_GONE);

  const int statue = w.spawn("Statue", 0, 5);
  people_pick_up(w.people, statue, 0.1f);
  const EatResult r = people_eat(w.people, statue, 1);
  EXPECT_FLOAT_EQ(r.health, 5.0f);
  EXPECT_FLOAT_EQ(r.energy, 4.0f);
  EXPECT_FLOAT_EQ(r.points, 25.0f);
  EXPECT_STREQ(r.effect, "crunch");
  EXPECT_STREQ(r.effect_node, "fxNode_Mouth1");
  EXPECT_TRUE(w.person(statue)->flags & PERSON_PAID_OUT);
  EXPECT_EQ(w.person(statue)->mode, PERSON_GONE);

  float health = 199.0f, energy = 98.0f;
  people_apply_eat_result(&r, &health, 200.0f, &energy);
  EXPECT_FLOAT_EQ(health, 200.0f);
  EXPECT_FLOAT_EQ(energy, 100.0f);
  EatResult bad = r;
  bad.health = -50.0f;
  bad.energy = -200.0f;
  health = 10.0f;
  people_apply_eat_result(&bad, &health, 200.0f, &energy);
  EXPECT_FLOAT_EQ(health, 1.0f);
  EXPECT_FLOAT_EQ(energy, 0.0f);
  health = 0.0f;  // a dead monster gains nothing
  people_apply_eat_result(&r, &health, 200.0f, &energy);
  EXPECT_FLOAT_EQ(health, 0.0f);
}

// People always fly toward -y: facing +y (heading 0) between 210 and 230 degrees, facing -y
// (heading 180) anywhere between 210 and 330.
TEST(PeopleLaunch, LaunchYawsForHeadings0And180) {
  struct Case {
    float heading, low, high;
  } cases[] = {{0.0f, 210.0f, 230.0f}, {180.0f, 210.0f, 330.0f}};
  for (const Case& c : cases) {
    GrabWorld w;
    float lowest = 360.0f, highest = 0.0f;
    for (int k = 0; k < 200; k++) {
      const int i = w.spawn("Plain", 0, 0, 0);
      people_launch(w.people, i, c.heading);
      const Person* p = w.person(i);
      float yaw = std::atan2(p->launch_velocity[1], p->launch_velocity[0]) * 57.29578f;
      if (yaw < 0.0f) yaw += 360.0f;
      EXPECT_GE(yaw, c.low - 1e-3f) << c.heading;
      EXPECT_LE(yaw, c.high + 1e-3f) << c.heading;
      lowest = std::fmin(lowest, yaw);
      highest = std::fmax(highest, yaw);
      EXPECT_NEAR(std::hypot(p->launch_velocity[0], p->launch_velocity[1]), 15.0f, 1e-3f);
      EXPECT_GE(p->launch_vertical, 12.0f);
      EXPECT_LE(p->launch_vertical, 19.5f);
      EXPECT_EQ(p->mode, PERSON_FLYING);
      EXPECT_FLOAT_EQ(p->body.velocity.z, p->launch_vertical);
    }
    EXPECT_LT(lowest, c.low + 0.1f * (c.high - c.low)) << c.heading;
    EXPECT_GT(highest, c.high - 0.1f * (c.high - c.low)) << c.heading;
  }
}

TEST(PeopleBlows, WhoABlowKnocksFlying) {
  PeopleWorld w;
  forge_person(&w.fp, forge_person_of_kind(FORGE_PERSON_WALKER, "Walker"));
  forge_person(&w.fp, forge_person_of_kind(FORGE_PERSON_WINDOW, "Window"));
  forge_person(&w.fp, forge_person_of_kind(FORGE_PERSON_CHILD, "Child"));
  forge_person(&w.fp, forge_person_of_kind(FORGE_PERSON_BAND, "Drummer"));
  w.open();
  const float at[3] = {0, 0, 0};
  const int walker = w.spawn("Walker", 0, 0, 5);
  const float below[3] = {0, 0, 4};  // radius 0 one unit below its feet: dz = 2, the reach of 2
  EXPECT_EQ(people_apply_blow(w.people, 3, below, 0.0f, 0.0f, "Punch"), 1);
  EXPECT_EQ(w.person(walker)->mode, PERSON_FLYING);
  EXPECT_EQ(w.person(walker)->state, 6);
  const std::vector<PeopleEvent> e = w.events();
  ASSERT_FALSE(e.empty());
  EXPECT_EQ(e.back().monster, 3);  // events during a blow carry its monster
  EXPECT_EQ(w.people->blow_monster, 0);
  EXPECT_EQ(people_apply_blow(w.people, 3, below, 0.0f, 0.0f, "Punch"), 0);  // flying: not again
  // Measured from one unit above its feet: a blow three units above them still reaches it.
  const int standing = w.spawn("Walker", 100, 0, 0);
  const float just_over[3] = {100, 0, 3.01f}, over[3] = {100, 0, 3};
  EXPECT_EQ(people_apply_blow(w.people, 3, just_over, 0.0f, 0.0f, "Punch"), 0);
  EXPECT_EQ(people_apply_blow(w.people, 3, over, 0.0f, 0.0f, "Punch"), 1);
  EXPECT_EQ(w.person(standing)->mode, PERSON_FLYING);

  const float window_at[3] = {20, 0, 0};
  const int window = people_spawn_window_person(w.people, w.set("Window"), window_at, 0, 1, 1);
  const float window_blow[3] = {20, 0, 1};
  EXPECT_EQ(people_apply_blow(w.people, 0, window_blow, 1.0f, 0.0f, "Punch"), 0);  // still at its window
  w.person(window)->state = 7;  // running off after its fall
  EXPECT_EQ(people_apply_blow(w.people, 0, window_blow, 1.0f, 0.0f, "Punch"), 1);
  EXPECT_EQ(w.person(window)->state, 22);

  const int child = w.spawn("Child", 40, 0);
  const float child_blow[3] = {40, 0, 1};
  w.events();
  EXPECT_EQ(people_apply_blow(w.people, 2, child_blow, 1.0f, 0.0f, "Punch"), 0);
  EXPECT_TRUE(w.events().empty());
  EXPECT_EQ(people_apply_blow(w.people, 2, child_blow, 1.0f, 0.0f, "GroundStomp"), 0);
  const std::vector<PeopleEvent> k = w.events();
  ASSERT_EQ(k.size(), 1u);
  EXPECT_EQ(k[0].kind, PEOPLE_EVENT_KNOCK_DOWN);
  EXPECT_EQ(k[0].monster, 2);
  EXPECT_FLOAT_EQ(k[0].position[1], -20.0f);
  EXPECT_FLOAT_EQ(k[0].position[2], 30.0f);
  EXPECT_EQ(w.person(child)->mode, PERSON_FREE);

  const int held = w.spawn("Walker", 60, 0);
  const int gone = w.spawn("Walker", 60, 0);
  const int drummer = w.spawn("Drummer", 60, 0);
  people_pick_up(w.people, held, 0.1f);
  people_remove(w.people, gone);
  const float crowd_blow[3] = {60, 0, 1};
  EXPECT_EQ(people_apply_blow(w.people, 0, crowd_blow, 1.0f, 0.0f, "Punch"), 1);  // only the drummer
  EXPECT_EQ(w.person(drummer)->state, 16);
  EXPECT_EQ(w.people->band_playing, 1);
  (void)at;
}

// Thrown people fly, bounce, and go when their fade runs out; children and others stay bodies.
TEST(PeopleFlight, AThrownPersonBouncesAndGoesWhenItsFadeRunsOut) {
  PeopleWorld w;
  forge_person(&w.fp, forge_person_of_kind(FORGE_PERSON_WALKER, "Walker"));
  forge_person(&w.fp, forge_person_of_kind(FORGE_PERSON_GUARD, "Guard"));
  w.open();
  const int walker = w.spawn("Walker", 0, 0, 0);
  const int guard = w.spawn("Guard", 10, 0, 0);
  const int other = w.spawn(nullptr, 20, 0, 0);
  for (int i : {walker, guard, other}) {
    people_pick_up(w.people, i, 0.1f);
    people_throw(w.people, i, 0.0f);
  }
  float top = 0.0f, low_after_top = 100.0f, rebound = 0.0f;
  float guard_gone_at = -1.0f, walker_gone_at = -1.0f;
  for (int k = 1; k <= 30 * 6; k++) {
    w.update(STEP);
    const Person* p = w.person(walker);
    if (p->mode == PERSON_FLYING) {
      top = std::fmax(top, p->position.z);
      if (top > p->position.z + 1.0f) low_after_top = std::fmin(low_after_top, p->position.z);
      if (low_after_top < 3.0f && p->launch_vertical > 0.0f) rebound = 1.0f;
    }
    if (walker_gone_at < 0.0f && p->mode == PERSON_GONE) walker_gone_at = k * STEP;
    if (guard_gone_at < 0.0f && w.person(guard)->mode == PERSON_GONE) guard_gone_at = k * STEP;
  }
  EXPECT_GT(top, 5.0f);
  EXPECT_EQ(rebound, 1.0f);
  EXPECT_NEAR(walker_gone_at, 4.0f, 0.2f);  // a fade of 3 run down a second at a time
  EXPECT_GT(guard_gone_at, 0.0f);
  EXPECT_LE(guard_gone_at, 1.05f);
  EXPECT_EQ(w.person(other)->mode, PERSON_FLYING);
}

TEST(PeopleBodies, EveryPersonRegistersItsSphereWithItsBody) {
  PeopleWorld w;
  ForgePerson big;
  big.name = "Big";
  big.numbers = {{"CollisionRadius", 3.0f}};
  forge_person(&w.fp, big);
  forge_person(&w.fp, forge_person_of_kind(FORGE_PERSON_WALKER, "Walker"));
  w.open();
  std::unique_ptr<CollisionWorld, void (*)(CollisionWorld*)> cw(collworld_create(), collworld_destroy);
  const int plain = w.spawn(nullptr, 0, 0, 2);
  const int large = w.spawn("Big", 5, 0, 0);
  const int walking = w.spawn("Walker", 10, 0, 0);
  people_walker_retarget(w.person(walking));
  const int flying = w.spawn("Walker", 15, 0, 0);
  people_launch(w.people, flying, 0.0f);
  const int gone = w.spawn(nullptr, 20, 0, 0);
  people_remove(w.people, gone);
  people_register_bodies(w.people, cw.get());
  EXPECT_EQ(w.people->collision, cw.get());
  ASSERT_EQ(cw->body_count, 4);
  const CollisionBody* b = &cw->bodies[w.person(plain)->body_id];
  EXPECT_FLOAT_EQ(coll_volume_radius(&b->volume), 1.0f);  // 1 for the sphere, 2 for blows
  EXPECT_FLOAT_EQ(coll_body_centre(b).z, 2.5f);
  EXPECT_EQ(b->mask, OBJF_EDIBLE | COLL_BODY);
  EXPECT_EQ(b->owner, collider_id(COLLIDER_PERSON, plain));
  EXPECT_EQ(b->second_id, 0);
  EXPECT_EQ(b->rigid_body, nullptr);  // standing still: no body
  EXPECT_FLOAT_EQ(coll_volume_radius(&cw->bodies[w.person(large)->body_id].volume), 3.0f);
  const CollisionBody* wb = &cw->bodies[w.person(walking)->body_id];
  ASSERT_EQ(wb->rigid_body, &w.person(walking)->body);
  EXPECT_EQ(wb->rigid_body->is_static, 1);
  const CollisionBody* fb = &cw->bodies[w.person(flying)->body_id];
  EXPECT_EQ(fb->rigid_body, &w.person(flying)->body);
  EXPECT_EQ(fb->live_pose, &w.person(flying)->pose);
  EXPECT_EQ(w.person(gone)->body_id, -1);
  // A full world refuses: no body this step.
  cw->body_count = COLLWORLD_MAX_BODIES;
  people_register_bodies(w.people, cw.get());
  EXPECT_EQ(w.person(plain)->body_id, -1);
  w.update(STEP);  // the flight runs without the world
  EXPECT_EQ(w.person(flying)->mode, PERSON_FLYING);
}

// The collision world keeps pointers to the people's bodies and poses for the whole step, and
// people spawned later in that step (here a removed actor's item, at the update's start) may
// grow the person array. Two flying people meet in that step, each writing into the other's
// body through the world: they fly as they do when the spawn needs no growth.
TEST(PeopleBodies, AGrowthAfterTheRebuildKeepsTheBodiesTheWorldPointsAt) {
  struct Flight {
    Vec3 position[2];
    Vec3 velocity[2];
  };
  const auto fly = [](int spawned_before) {
    PeopleWorld w;
    forge_person(&w.fp, forge_person_of_kind(FORGE_PERSON_WALKER, "Walker"));
    const int def = forge_props_add_set(&w.fp, "BlockDef");
    forge_actor_instance(&w.fp, def, actor_row("Dropper", "Walker", {"Drop"}));
    ForgeActor drop = actor_row("Drop", "Walker");
    drop.spawned_item = 1;
    forge_actor_instance(&w.fp, def, drop);
    w.open();
    people_set_actor_set(w.people, w.set("BlockDef"));
    const float speed[2] = {6.0f, -6.0f};
    for (int i = 0; i < 2; i++) {
      EXPECT_EQ(w.spawn("Walker", 1.2f * (float)i, 0, 5), i);
      people_launch(w.people, i, 0.0f);
      w.person(i)->body.velocity = vec3(speed[i], 0, 0);
    }
    const int dropper = w.spawn("Walker", -50, 0);
    people_set_spawn_props(w.people, dropper, props_find_set(w.set("BlockDef"), "ActorInstance|Dropper"));
    people_remove(w.people, dropper);
    while (people_count(w.people) < spawned_before) w.spawn(nullptr, 100.0f + (float)people_count(w.people), 50);
    std::unique_ptr<CollisionWorld, void (*)(CollisionWorld*)> cw(collworld_create(), collworld_destroy);
    people_register_bodies(w.people, cw.get());
    const int capacity = w.people->capacity;
    w.update(STEP);
    EXPECT_EQ(people_count(w.people), spawned_before + 1);  // the item
    EXPECT_EQ(w.people->capacity > capacity, spawned_before == capacity);
    Flight f;
    for (int i = 0; i < 2; i++) {
      EXPECT_EQ(w.person(i)->mode, PERSON_FLYING);
      f.position[i] = w.person(i)->position;
      f.velocity[i] = w.person(i)->body.velocity;
    }
    return f;
  };
  const Flight room = fly(63), grown = fly(64);
  EXPECT_LT(room.velocity[0].x, 0.0f);  // they met and bounced apart
  EXPECT_GT(room.velocity[1].x, 0.0f);
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(grown.position[i].x, room.position[i].x) << i;
    EXPECT_EQ(grown.position[i].z, room.position[i].z) << i;
    EXPECT_EQ(grown.velocity[i].x, room.velocity[i].x) << i;
    EXPECT_EQ(grown.velocity[i].z, room.velocity[i].z) << i;
  }
}

}  // namespace
