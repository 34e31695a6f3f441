// The parade: kinds by script name, loading the block's rows, spawning balloons, carts on their
// stands and bikers, the bikers' rides and throws, delayed and chained spawns, the balloons'
// drift, and the reuse of removed records.
#include "tests/street/parade_fixture.h"
#include "world/rigid_body.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr float STEP = 1.0f / 30.0f;

TEST(Parade, KindsByScriptPrefix) {
  struct Case {
    const char* script;
    int kind;
  } cases[] = {
      {"ParadeBalloon.bsf", PARADE_BALLOON}, {"paradeballoon.x", PARADE_BALLOON}, {"BIKER.bsf", PARADE_BIKER},
      {"biker.", PARADE_BIKER},              {"bikers.bsf", -1},                 {"Bike.bsf", PARADE_BIKE},
      {"bike", -1},                          {"GroundCart.bsf", PARADE_CART},    {"Biker", -1},
      {"", -1},                              {nullptr, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parade_kind_of(c.script), c.kind) << (c.script ? c.script : "null");
    EXPECT_EQ(parade_is_parade_object(c.script), c.kind >= 0 ? 1 : 0);
  }
}

TEST(Parade, LoadMakesBalloonsCartsAndBikers) {
  ParadeWorld w;
  ForgeParadeTemplate balloon = parade_template("Balloon", "ParadeBalloon.bsf", "balloon");
  balloon.numbers = {{"HitPoints", 4.7f}, {"RenderScale", 2.0f}};
  forge_parade_template(&w.fp, balloon);
  forge_parade_template(&w.fp, parade_template("Cart", "groundcart.bsf"));
  forge_parade_template(&w.fp, parade_template("Biker", "biker.bsf"));
  forge_parade_template(&w.fp, parade_template("Bike", "bike.bsf"));
  w.row("ObjectInstance|", "B1", "Balloon", {10, -12, 14}, 90);
  w.row("XObjectInstance|", "C1", "Cart", {1, 2});  // two numbers: at the origin
  w.row("AttackObjectInstance|", "K1", "Bike", {0, 0, 0});  // bikes are not placed
  w.row("ObjectInstance|", "N1", "Nothing", {0, 0, 0});
  ForgeActor now;
  now.row = "Now";
  now.name = "Biker";
  now.at[0] = -3;
  forge_actor_instance(&w.fp, w.def, now);
  ForgeActor later = now;
  later.row = "Later";
  later.numbers = {{"SpawnDelay", 2.0f}};
  forge_actor_instance(&w.fp, w.def, later);
  ForgeActor item = now;
  item.row = "Item";
  item.spawned_item = 1;
  forge_actor_instance(&w.fp, w.def, item);
  ForgeActor balloon_actor = now;
  balloon_actor.row = "NotABiker";
  balloon_actor.name = "Balloon";
  forge_actor_instance(&w.fp, w.def, balloon_actor);
  w.open(0);
  EXPECT_EQ(parade_load(w.m, w.set("Block")), 4);
  ASSERT_EQ(parade_count(w.m), 3);
  const ParadeObject* b = w.object(0);
  EXPECT_EQ(b->kind, PARADE_BALLOON);
  EXPECT_EQ(b->hit_points, 4);
  EXPECT_FLOAT_EQ(b->render_scale, 2.0f);
  EXPECT_STREQ(b->shape, "balloon");
  EXPECT_FLOAT_EQ(b->pitch, 1.0471976f);
  EXPECT_FLOAT_EQ(b->heading, -1.5707964f);
  EXPECT_EQ(b->flags, (uint32_t)(PushOutMonsters | OnlyHitWithEffNodes));
  EXPECT_FLOAT_EQ(b->home.z, 14.0f);
  const ParadeObject* c = w.object(1);
  EXPECT_EQ(c->kind, PARADE_CART);
  EXPECT_FLOAT_EQ(c->position.x, 0.0f);
  EXPECT_EQ(c->link, -1);  // no stand: it stays where it was placed
  EXPECT_EQ(c->flags, 0x9c000u);
  const ParadeObject* k = w.object(2);
  EXPECT_EQ(k->kind, PARADE_BIKER);
  EXPECT_FLOAT_EQ(k->position.x, -80.0f);  // bikers wait at the block's edge
  EXPECT_EQ(w.m->delayed_count, 1);
  // Each object its own look; a new animation (shape and clip) is a new look.
  EXPECT_NE(b->look, 0u);
  EXPECT_NE(c->look, b->look);
  const uint64_t riding = k->look;
  parade_set_anim(w.m, 2, "Biker_Held", 0);
  EXPECT_NE(k->look, riding);
  EXPECT_EQ(parade_load(w.m, PropertySet{}), 0);
  EXPECT_EQ(parade_count(w.m), 0);
}

TEST(Parade, StandOffsetsByShapeName) {
  struct Case {
    const char* shape;
    float y, z;
  } cases[] = {
      {"FoodCart_Hotdog", 0.417f, 4.778f}, {"FOODCART_HOTDOG", 0.417f, 4.778f}, {"Food_Cart_Burger", 0.0f, 5.0736f},
      {"icecream_stand", 0.0f, 4.005f},    {"Another", 0.0f, 3.6f},             {"", 0.0f, 3.6f},
  };
  for (const Case& c : cases) {
    ParadeWorld w;
    ForgeParadeTemplate cart = parade_template("Cart", "groundcart.bsf");
    cart.attachment = "Stand";
    forge_parade_template(&w.fp, cart);
    forge_parade_template(&w.fp, parade_template("Stand", "", c.shape));
    w.row("ObjectInstance|", "C1", "Cart", {1, 2, 3});
    w.open();
    ASSERT_EQ(parade_count(w.m), 2) << c.shape;
    const ParadeObject* o = w.object(0);
    const ParadeObject* s = w.object(1);
    EXPECT_EQ(s->kind, PARADE_STAND);
    EXPECT_EQ(o->link, 1);
    EXPECT_EQ(s->link, 0);
    EXPECT_FLOAT_EQ(s->position.z, 3.0f);
    EXPECT_FLOAT_EQ(o->position.y, 2.0f + c.y) << c.shape;
    EXPECT_FLOAT_EQ(o->position.z, 3.0f + c.z) << c.shape;
    EXPECT_FLOAT_EQ(o->world.m[14], 3.0f + c.z);
  }
}

// A biker with its bike and rifle, with or without a throw.
void biker_templates(ParadeWorld* w, float has_throw) {
  ForgeParadeTemplate biker = parade_template("Biker", "biker.bsf", "biker");
  biker.attachment = "Bike";
  biker.weapon = "Rifle";
  biker.numbers = {{"WalkSpeed", 10.0f}, {"ThrowingRange", 30.0f}};
  if (has_throw >= 0) biker.numbers.push_back({"HasThrow", has_throw});
  biker.texts = {{"Sound|VisibleSound", "hey"}, {"Effect|ChallengeEffect", "marker"}};
  biker.anims = {{"Ride", NAN, 1, "Biker_Riding", ""}, {"Throw", 0.7f, 0, "", ""}};
  forge_parade_template(&w->fp, biker);
  forge_parade_template(&w->fp, parade_template("Bike", "bike.bsf", "bike"));
}

// One biker on the block's "Rider" row, the module open.
void one_biker(ParadeWorld* w, float has_throw) {
  biker_templates(w, has_throw);
  ForgeActor a;
  a.row = "Rider";
  a.name = "Biker";
  forge_actor_instance(&w->fp, w->def, a);
  w->open();
}

TEST(Parade, BikersRideAcrossWithTheirBikesAndThrowAhead) {
  ParadeWorld w;
  biker_templates(&w, -1);
  ForgeActor a;
  a.row = "Rider";
  a.name = "Biker";
  a.at[0] = 5;
  a.at[1] = -20;
  forge_actor_instance(&w.fp, w.def, a);
  w.open();
  auto e = w.events();
  ASSERT_EQ(count_kind(e, PARADE_EVENT_CHALLENGE_EFFECT), 1);  // the marker goes on
  EXPECT_EQ(e[0].param, 1);
  EXPECT_STREQ(e[0].name, "marker");
  const ParadeObject* b = w.object(0);
  EXPECT_FLOAT_EQ(b->anim_length, 0.1f);  // "Biker_Riding" without a duration
  EXPECT_FLOAT_EQ(b->position.x, 80.0f);
  // The first think starts a ride from the right side towards -80, its bike beside it.
  w.monster(300, -20);  // far away: not within the range
  w.update(STEP, 0.0f);
  ASSERT_EQ(parade_count(w.m), 2);
  b = w.object(0);
  const ParadeObject* bike = w.object(1);
  EXPECT_EQ(b->phase, 1);
  EXPECT_GE(b->move_start.x, 80.0f);
  EXPECT_LE(b->move_start.x, 82.0f);
  EXPECT_FLOAT_EQ(b->move_end.x, -80.0f);
  EXPECT_FLOAT_EQ(b->heading, 1.5707964f);
  EXPECT_EQ(bike->kind, PARADE_BIKE);
  EXPECT_EQ(b->link, 1);
  EXPECT_EQ(bike->link, 0);
  // It rides at its walk speed, its looping ride wrapping at its length of 0.1 s.
  const float x0 = b->position.x;
  int wraps = 0;
  for (int k = 0; k < 30; k++) {
    const float before = b->anim_time;
    w.update(STEP, 0.0f);
    EXPECT_LT(b->anim_time, 0.1f);
    wraps += b->anim_time < before;
  }
  EXPECT_GE(wraps, 9);
  EXPECT_NEAR(x0 - b->position.x, 10.0f, 0.5f);
  EXPECT_NEAR(bike->position.x, b->position.x, 0.5f);
  // A monster ahead within the throwing range: the rifle comes out against it.
  w.events();
  w.monsters[0].position = vec3(b->position.x - 20.0f, -20.0f, 0.0f);
  for (int k = 0; k < 16; k++) w.update(STEP, b->position.x);
  e = w.events();
  ASSERT_GE(count_kind(e, PARADE_EVENT_BIKER_WEAPON), 1);
  const ParadeEvent* draw = nullptr;
  for (const ParadeEvent& x : e)
    if (x.kind == PARADE_EVENT_BIKER_WEAPON && !draw) draw = &x;
  EXPECT_STREQ(draw->name, "Rifle");
  EXPECT_EQ(draw->monster, 0);
  EXPECT_EQ(w.object(0)->phase, 4);
  EXPECT_EQ(w.object(0)->weapon_out, 1);
  // Two seconds later it puts the rifle away and rides on.
  for (int k = 0; k < 61; k++) w.update(STEP, 0.0f);
  EXPECT_EQ(w.object(0)->weapon_out, 0);
}

// A biker throws only at a monster ahead of it, whichever way it rides.
TEST(Parade, ABikerThrowsOnlyAtAMonsterAhead) {
  const float half_pi = 1.5707964f;
  const struct {
    float heading, dx;  // its heading, and where the monster stands from it
    int throws;
  } cases[] = {{half_pi, -20, 1}, {half_pi, 20, 0}, {-half_pi, 20, 1}, {-half_pi, -20, 0}};
  for (const auto& c : cases) {
    ParadeWorld w;
    one_biker(&w, -1);
    w.monster(300, 0);
    w.update(STEP, 0.0f);  // its ride starts
    ParadeObject* b = w.object(0);
    ASSERT_EQ(b->phase, 1);
    b->heading = c.heading;
    w.monsters[0].position = vec3(b->position.x + c.dx, b->position.y, 0.0f);
    w.events();
    for (int k = 0; k < 16; k++) w.update(STEP, 0.0f);
    EXPECT_EQ(count_kind(w.events(), PARADE_EVENT_BIKER_WEAPON) > 0, c.throws == 1)
        << "heading " << c.heading << ", monster at " << c.dx;
  }
}

// A blow knocks a biker off its bike: rider and bike are launched one after the other, the
// bike along the heading of the monster nearest to it, not along the rider's.
TEST(Parade, AKnockedBikersBikeFliesAlongTheMonstersHeading) {
  const float half_pi = 1.5707964f;
  for (const float heading : {-half_pi, half_pi, 0.0f}) {
    ParadeWorld w;
    one_biker(&w, 0);
    w.monster(300, 0, 0, heading);
    w.update(STEP, 0.0f);  // its ride starts, heading +pi/2, the bike beside it
    ASSERT_EQ(parade_count(w.m), 2);
    const Vec3 at = w.object(0)->position;
    w.monsters[0].position = vec3(at.x, at.y - 3.0f, 0.0f);
    const uint32_t before = *rng_seed_ptr();
    ASSERT_EQ(parade_apply_blow(w.m, 0, &at, 1.0f, 1), 1);
    const ParadeObject* bike = w.object(1);
    ASSERT_EQ(bike->kind, PARADE_BIKE);
    EXPECT_EQ(bike->mode, PARADE_FLYING) << heading;
    // The same two launches drawn again from where the blow found the generator.
    *rng_seed_ptr() = before;
    Vec3 velocity, spin;
    rb_launch_draw(heading, &velocity, &spin);  // the rider
    rb_launch_draw(heading, &velocity, &spin);  // the bike
    EXPECT_FLOAT_EQ(bike->velocity.x, velocity.x) << heading;
    EXPECT_FLOAT_EQ(bike->velocity.y, velocity.y) << heading;
  }
}

TEST(Parade, ABikerWithoutAThrowRidesButNeverThrowsNorCalls) {
  ParadeWorld w;
  one_biker(&w, 0);
  w.events();
  w.monster(60, 0);
  int weapons = 0, sounds = 0, rides = 0;
  float last_heading = 0.0f;
  for (int k = 0; k < 30 * 40; k++) {
    // A monster always just ahead of it and the camera on it.
    const ParadeObject* b = w.object(0);
    w.monsters[0].position = vec3(b->position.x + (b->heading > 0 ? -5.0f : 5.0f), 0.0f, 0.0f);
    w.update(STEP, b->position.x);
    for (const ParadeEvent& e : w.events()) {
      weapons += e.kind == PARADE_EVENT_BIKER_WEAPON;
      sounds += e.kind == PARADE_EVENT_SOUND;
    }
    if (w.object(0)->heading != last_heading) rides++;
    last_heading = w.object(0)->heading;
  }
  EXPECT_EQ(weapons, 0);
  EXPECT_EQ(sounds, 0);
  EXPECT_GE(rides, 3);  // back and forth across the block
}

TEST(Parade, DelayedRowsWaitForTheSpawnSwitchAndChainedRowsFollowARemovedBiker) {
  ParadeWorld w;
  forge_parade_template(&w.fp, parade_template("Biker", "biker.bsf"));
  ForgeActor first;
  first.row = "First";
  first.name = "Biker";
  first.spawns = {"Second", "Missing", "Second"};
  first.numbers = {{"SpawnDelay", 1.0f}};
  forge_actor_instance(&w.fp, w.def, first);
  ForgeActor second;
  second.row = "Second";
  second.name = "Biker";
  second.spawned_item = 1;
  second.spawns = {"Second"};  // a row naming itself
  second.numbers = {{"DelayedSpawn", 0.5f}};
  forge_actor_instance(&w.fp, w.def, second);
  w.open();
  EXPECT_EQ(parade_count(w.m), 0);
  for (int k = 0; k < 60; k++) w.update(STEP);
  EXPECT_EQ(parade_count(w.m), 0);  // spawns are off
  parade_enable_spawns(w.m, 1);
  for (int k = 0; k < 31; k++) w.update(STEP);
  ASSERT_EQ(parade_count(w.m), 1);
  // Removed while the level plays: the rows it names come in turn (a missing name is skipped).
  parade_remove(w.m, 0);
  ASSERT_EQ(parade_count(w.m), 3);
  EXPECT_FLOAT_EQ(w.object(1)->think_interval, 0.5f);
  EXPECT_EQ(w.object(1)->phase, 0);
  // Outside play nothing follows; in play a row naming itself brings one more.
  parade_set_flow_state(w.m, 7);
  parade_remove(w.m, 1);
  EXPECT_EQ(parade_count(w.m), 3);
  parade_set_flow_state(w.m, 6);
  parade_remove(w.m, 2);
  EXPECT_EQ(parade_count(w.m), 4);
  parade_remove(w.m, 2);  // already removed: nothing
  EXPECT_EQ(parade_count(w.m), 4);
}

TEST(Parade, RemovedRecordsAreReusedAfter120Steps) {
  // 254 balloons and two bikers fill the pool; each biker names a row that follows it.
  ParadeWorld w;
  forge_parade_template(&w.fp, parade_template("Balloon", "ParadeBalloon.bsf"));
  forge_parade_template(&w.fp, parade_template("Biker", "biker.bsf"));
  for (int i = 0; i < PARADE_MAX_OBJECTS - 2; i++) {
    char row[16];
    std::snprintf(row, sizeof row, "B%d", i);
    w.row("ObjectInstance|", row, "Balloon", {(float)i, 0, 10});
  }
  for (const char* name : {"RiderA", "RiderB"}) {
    ForgeActor a;
    a.row = name;
    a.name = "Biker";
    a.spawns = {"Follower"};
    forge_actor_instance(&w.fp, w.def, a);
  }
  ForgeActor f;
  f.row = "Follower";
  f.name = "Biker";
  f.spawned_item = 1;
  forge_actor_instance(&w.fp, w.def, f);
  w.open();
  ASSERT_EQ(parade_count(w.m), PARADE_MAX_OBJECTS);
  parade_remove(w.m, 7);
  const auto e = w.events();
  EXPECT_EQ(e.back().kind, PARADE_EVENT_REMOVED);
  EXPECT_EQ(e.back().object, 7);
  for (int k = 0; k < PARADE_REUSE_STEPS - 1; k++) w.update(STEP);
  // 119 steps: the follower of the first biker finds no record.
  parade_remove(w.m, PARADE_MAX_OBJECTS - 2);
  EXPECT_EQ(w.object(7)->mode, PARADE_REMOVED);
  EXPECT_EQ(w.object(7)->kind, PARADE_BALLOON);
  // One step later the second's follower takes it.
  w.update(STEP);
  parade_remove(w.m, PARADE_MAX_OBJECTS - 1);
  EXPECT_EQ(w.object(7)->mode, PARADE_FREE);
  EXPECT_EQ(w.object(7)->kind, PARADE_BIKER);
  EXPECT_EQ(w.m->removed_age[7], 0);
  // Ages stop counting at 1000.
  for (int k = 0; k < 1100; k++) w.update(STEP);
  EXPECT_EQ(w.m->removed_age[PARADE_MAX_OBJECTS - 2], PARADE_AGE_CAP);
}

}  // namespace
