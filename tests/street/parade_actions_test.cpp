// Parade objects under monster action: blows on balloons, bikers and carts, the grab search,
// pick-up, hold and release (thrown or eaten, with the timed fart), flight and landing, contacts
// and the collision bodies.
#include "tests/street/parade_fixture.h"

#include <cmath>

namespace {

constexpr float STEP = 1.0f / 30.0f;

void balloon_world(ParadeWorld* w, float hit_points, const float at[3]) {
  ForgeParadeTemplate b = parade_template("Balloon", "ParadeBalloon.bsf");
  b.numbers = {{"HitPoints", hit_points}, {"CollisionRadius", 2.0f}, {"Points", 150.0f}, {"Health", 3.0f}};
  b.texts = {{"Sound|HitSound", "bump"}, {"Sound|PopSound", "pop"}, {"Effect|HitEffect", "burst"}};
  forge_parade_template(&w->fp, b);
  w->row("ObjectInstance|", "B1", "Balloon", {at[0], at[1], at[2]});
}

TEST(ParadeBlows, ABalloonPopsOnItsSecondDistinctBlow) {
  const float at[3] = {0, 0, 10};
  ParadeWorld w;
  balloon_world(&w, 2, at);
  w.open();
  w.monster(5, 0, 0);
  w.update(STEP);
  w.events();
  const Vec3 fist = vec3(0, 0, 10);
  EXPECT_EQ(parade_apply_blow(w.m, 0, &fist, 1.0f, 7), 1);
  EXPECT_EQ(w.object(0)->hit_points, 1);
  EXPECT_EQ(w.object(0)->phase, 4);
  // Knocked away from the monster, 7 up, with a big sway.
  EXPECT_FLOAT_EQ(w.object(0)->move_end.x, w.object(0)->move_start.x - 5.0f);
  EXPECT_FLOAT_EQ(w.object(0)->move_end.z, w.object(0)->move_start.z + 7.0f);
  EXPECT_FLOAT_EQ(w.object(0)->sway_amplitude, 20.0f);
  auto e = w.events();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].kind, PARADE_EVENT_SOUND);
  EXPECT_STREQ(e[0].name, "bump");
  EXPECT_EQ(e[0].param, 0);
  // The same attack again counts once; another monster's attack of the same serial counts.
  Vec3 there = w.object(0)->position;
  EXPECT_EQ(parade_apply_blow(w.m, 0, &there, 1.0f, 7), 0);
  w.monster(-5, 0, 0);
  w.update(0.0f);
  w.events();
  there = w.object(0)->position;
  EXPECT_EQ(parade_apply_blow(w.m, 1, &there, 1.0f, 7), 1);
  EXPECT_EQ(w.object(0)->mode, PARADE_REMOVED);
  e = w.events();
  std::vector<int> kinds;
  for (const ParadeEvent& x : e) kinds.push_back(x.kind);
  EXPECT_EQ(kinds, (std::vector<int>{1, 1, 0, 2, 3, 7}));
  EXPECT_STREQ(e[3].name, "APE_CHUCKLE_HELIUM");
  EXPECT_EQ(e[3].monster, 1);
  EXPECT_FLOAT_EQ(e[3].position.x, -5.0f);
  EXPECT_EQ(e[4].monster, 1);
  EXPECT_EQ(e[4].param, 0);
  EXPECT_FLOAT_EQ(e[4].value, 150.0f);
  EXPECT_FLOAT_EQ(e[4].floats[0], 3.0f);
}

TEST(ParadeBlows, BlowCases) {
  struct Case {
    const char* what;
    float hit_points;
    int monster;
    float distance;  // of the fist from the balloon
    int hits;
  } cases[] = {
      {"a hit", 3, 0, 0.5f, 1},
      {"just beyond its radius", 3, 0, 3.2f, 0},
      {"a monster the step does not know", 3, 2, 0.0f, 0},
      {"a negative monster", 3, -1, 0.0f, 0},
      {"no hit points: knocked away, never popped", 0, 0, 0.0f, 1},
  };
  for (const Case& c : cases) {
    const float at[3] = {0, 0, 10};
    ParadeWorld w;
    balloon_world(&w, c.hit_points, at);
    w.open();
    w.monster(5, 0, 0);
    w.monster(6, 0, 0);
    w.update(STEP);
    const Vec3 fist = vec3(w.object(0)->position.x + c.distance, w.object(0)->position.y, w.object(0)->position.z);
    EXPECT_EQ(parade_apply_blow(w.m, c.monster, &fist, 1.0f, 3), c.hits) << c.what;
    if (c.hit_points == 0) {
      for (uint32_t serial = 4; serial < 8; serial++) {
        const Vec3 p = w.object(0)->position;
        parade_apply_blow(w.m, 0, &p, 1.0f, serial);
      }
      EXPECT_EQ(w.object(0)->mode, PARADE_FREE) << c.what;
    }
  }
  // Without monster views nothing is hit.
  const float at[3] = {0, 0, 10};
  ParadeWorld w;
  balloon_world(&w, 3, at);
  w.open();
  const Vec3 fist = vec3(0, 0, 10);
  EXPECT_EQ(parade_apply_blow(w.m, 0, &fist, 5.0f, 1), 0);
}

TEST(ParadeBlows, ABalloonDriftsHomeWithinItsLimits) {
  const float at[3] = {0, 0, 10};
  ParadeWorld w;
  balloon_world(&w, 100, at);
  w.open();
  w.monster(50, 0, 0);
  for (int hit = 0; hit < 6; hit++) {
    // Knocked far from home, then left to drift back and about.
    const Vec3 p = w.object(0)->position;
    parade_apply_blow(w.m, 0, &p, 1.0f, (uint32_t)hit);
    for (int k = 0; k < 30 * 12; k++) w.update(STEP);
  }
  float worst[3] = {0, 0, 0};
  for (int k = 0; k < 30 * 60; k++) {
    w.update(STEP);
    const ParadeObject* b = w.object(0);
    worst[0] = std::fmax(worst[0], std::fabs(b->position.x - b->home.x));
    worst[1] = std::fmax(worst[1], std::fabs(b->position.y - b->home.y));
    worst[2] = std::fmax(worst[2], std::fabs(b->position.z - b->home.z));
  }
  EXPECT_LE(worst[0], 10.0f);
  EXPECT_LE(worst[1], 5.0f);
  EXPECT_LE(worst[2], 2.5f);
  EXPECT_GT(worst[0] + worst[1] + worst[2], 0.5f);  // it does drift
}

// A cart and its stand; the monster stands in front of it.
void cart_world(ParadeWorld* w, int with_stand) {
  ForgeParadeTemplate cart = parade_template("Cart", "groundcart.bsf");
  if (with_stand) cart.attachment = "Stand";
  cart.numbers = {{"Points", 80.0f}, {"CollisionRadius", 2.0f}};
  cart.texts = {{"Effect|HitEffect", "crash"}, {"Effect|HitEffectBase", "dust"}};
  forge_parade_template(&w->fp, cart);
  forge_parade_template(&w->fp, parade_template("Stand", "", "Another"));
  w->row("ObjectInstance|", "C1", "Cart", {0, 0, 0});
}

TEST(ParadeBlows, ACartIsKnockedOffItsStandAndVanishesAfterItsCountdown) {
  ParadeWorld w;
  cart_world(&w, 1);
  w.open();
  w.monster(0, -5, 0, 0.0f);
  w.update(STEP);
  w.events();
  const Vec3 fist = w.object(0)->position;
  EXPECT_EQ(parade_apply_blow(w.m, 0, &fist, 1.0f, 1), 1);
  const ParadeObject* cart = w.object(0);
  EXPECT_EQ(cart->mode, PARADE_FLYING);
  EXPECT_EQ(cart->phase, 2);
  EXPECT_EQ(cart->flags & Pickupable, 0u);
  EXPECT_EQ(w.object(1)->mode, PARADE_REMOVED);
  auto e = w.events();
  std::vector<int> kinds;
  for (const ParadeEvent& x : e) kinds.push_back(x.kind);
  // Hit effect, the stand's base effect at the stand, the stand removed, the cart's own hit
  // effect as it is knocked, and the score count.
  EXPECT_EQ(kinds, (std::vector<int>{0, 0, 7, 0, 4}));
  EXPECT_EQ(e[1].object, 1);
  EXPECT_STREQ(e[1].name, "dust");
  EXPECT_FLOAT_EQ(e[4].value, 80.0f);
  EXPECT_EQ(e[4].param, 0);
  // After its countdown of 3 s, counted down 0.25 at each think, it is gone with its hit effect.
  for (int k = 0; k < 88; k++) w.update(STEP);
  EXPECT_NE(w.object(0)->mode, PARADE_REMOVED);
  for (int k = 0; k < 12; k++) w.update(STEP);
  EXPECT_EQ(w.object(0)->mode, PARADE_REMOVED);
  e = w.events();
  ASSERT_GE(e.size(), 2u);
  EXPECT_EQ(e[e.size() - 2].kind, PARADE_EVENT_EFFECT);
  EXPECT_EQ(e.back().kind, PARADE_EVENT_REMOVED);
}

TEST(ParadeBlows, ACartWithoutAStandCannotBeHitButCanBeGrabbed) {
  ParadeWorld w;
  cart_world(&w, 0);
  w.open();
  w.monster(0, -5, 0);
  w.update(STEP);
  const Vec3 fist = w.object(0)->position;
  EXPECT_EQ(parade_apply_blow(w.m, 0, &fist, 2.0f, 1), 0);
  const Vec3 hand = vec3(0, -2, 1), origin = vec3(0, -5, 0), facing = vec3(0, 1, 0);
  EXPECT_EQ(parade_find_grab_target(w.m, &hand, &origin, &facing, 15.0f), 0);
}

TEST(ParadeGrab, TheNearestPickableObjectInFrontWithinReach) {
  ParadeWorld w;
  forge_parade_template(&w.fp, parade_template("Cart", "groundcart.bsf"));
  forge_parade_template(&w.fp, parade_template("Balloon", "ParadeBalloon.bsf"));
  w.row("ObjectInstance|", "C1", "Cart", {0, 10, 0});
  w.row("ObjectInstance|", "C2", "Cart", {0, 4, 0});
  w.row("ObjectInstance|", "C3", "Cart", {0, -4, 0});  // behind the monster
  w.row("ObjectInstance|", "B1", "Balloon", {0, 2, 0});  // not pickable
  w.open();
  const Vec3 hand = vec3(0, 1, 0), origin = vec3(0, 0, 0), facing = vec3(0, 1, 0);
  EXPECT_EQ(parade_find_grab_target(w.m, &hand, &origin, &facing, 15.0f), 1);
  EXPECT_EQ(parade_find_grab_target(w.m, &hand, &origin, &facing, 3.0f), 1);  // exactly at the reach
  EXPECT_EQ(parade_find_grab_target(w.m, &hand, &origin, &facing, 2.9f), -1);
  parade_pick_up(w.m, 1, 0, 0.1f);
  EXPECT_EQ(parade_find_grab_target(w.m, &hand, &origin, &facing, 15.0f), 0);  // held ones fail
  EXPECT_EQ(w.object(1)->flags & (PushOutMonsters | Pickupable | BeingHeld), (uint32_t)BeingHeld);
  parade_launch(w.m, 0, 0.0f);  // flying with Pickupable kept, as a knocked biker
  EXPECT_EQ(parade_find_grab_target(w.m, &hand, &origin, &facing, 15.0f), -1);
}

// A biker picked up, held, then eaten or thrown.
void biker_world(ParadeWorld* w) {
  ForgeParadeTemplate b = parade_template("Biker", "biker.bsf", "biker");
  b.numbers = {{"Points", 120.0f}, {"CollisionRadius", 1.0f}, {"Health", 15.0f}};
  b.texts = {{"Sound|Voice", "yell"}, {"Sound|FlyingSound", "whee"}, {"Effect|ChallengeEffect", "marker"}};
  b.lists = {{"HoldOffset", {0, 0, 1}}, {"MirroredHoldOffset", {0, 0, -1}}};
  forge_parade_template(&w->fp, b);
  ForgeActor a;
  a.row = "Rider";
  a.name = "Biker";
  forge_actor_instance(&w->fp, w->def, a);
}

TEST(ParadeGrab, AHeldBikerFollowsTheHandAndIsEatenWithAnAward) {
  ParadeWorld w;
  biker_world(&w);
  w.open();
  w.monster(0, 0, 0);
  w.update(STEP);
  w.events();
  parade_pick_up(w.m, 0, 0, 0.0f);
  ParadeObject* b = w.object(0);
  EXPECT_EQ(b->mode, PARADE_HELD);
  EXPECT_EQ(b->phase, 2);
  auto e = w.events();
  EXPECT_EQ(count_kind(e, PARADE_EVENT_CHALLENGE_EFFECT), 1);  // the marker goes off
  EXPECT_EQ(count_kind(e, PARADE_EVENT_SOUND), 1);  // its voice
  // Without a blend it sits at the hand plus its hold offset along the hand's third axis.
  const Mat4 hand = hand_at(3, 4, 5);
  parade_hold(w.m, 0, &hand, 0, STEP);
  EXPECT_FLOAT_EQ(b->world.m[14], 6.0f);
  parade_hold(w.m, 0, &hand, 1, STEP);
  EXPECT_FLOAT_EQ(b->world.m[14], 4.0f);
  EXPECT_FLOAT_EQ(b->position.x, 3.0f);
  // A held object is skipped by the update and by blows.
  w.update(STEP);
  EXPECT_FLOAT_EQ(b->position.x, 3.0f);
  // Eaten: the award in category 1; the fart follows with a draw of at most 0.2.
  uint32_t state = *rng_seed_ptr();
  const float draw = (float)rng_next_state(&state) * 4.656612875e-10f;
  parade_release(w.m, 0, 0, 1, 0.0f);
  EXPECT_EQ(b->mode, PARADE_REMOVED);
  e = w.events();
  const ParadeEvent* award = nullptr;
  for (const ParadeEvent& x : e)
    if (x.kind == PARADE_EVENT_AWARD) award = &x;
  ASSERT_TRUE(award);
  EXPECT_EQ(award->param, 1);
  EXPECT_FLOAT_EQ(award->value, 120.0f);
  EXPECT_EQ(w.m->timed_count, draw <= 0.2f ? 1 : 0);
}

TEST(ParadeGrab, EatenCartsAlwaysGiveTheFartTwoSecondsLater) {
  ParadeWorld w;
  cart_world(&w, 1);
  w.open();
  w.monster(0, -5, 0);
  w.monster(1, -5, 0);
  w.update(STEP);
  parade_pick_up(w.m, 0, 1, 0.1f);
  EXPECT_EQ(w.object(1)->mode, PARADE_REMOVED);  // it loses its stand
  parade_release(w.m, 0, 1, 1, 0.0f);
  EXPECT_EQ(w.object(0)->mode, PARADE_REMOVED);
  w.events();
  for (int k = 0; k < 59; k++) w.update(STEP);
  EXPECT_EQ(count_kind(w.events(), PARADE_EVENT_FART), 0);
  for (int k = 0; k < 2; k++) w.update(STEP);
  const auto e = w.events();
  ASSERT_EQ(count_kind(e, PARADE_EVENT_FART), 1);
  EXPECT_EQ(e[0].monster, 1);
  EXPECT_EQ(e[0].object, -1);
  EXPECT_STREQ(e[0].name, "Monsters::timedDoFart");
  // A player the step does not know earns nothing.
  ParadeWorld v;
  cart_world(&v, 1);
  v.open();
  v.monster(0, -5, 0);
  v.update(STEP);
  parade_pick_up(v.m, 0, 3, 0.1f);
  parade_release(v.m, 0, 3, 1, 0.0f);
  EXPECT_EQ(v.m->timed_count, 0);
  EXPECT_EQ(count_kind(v.events(), PARADE_EVENT_AWARD), 0);
}

TEST(ParadeFlight, AThrownBikerFliesAndIsRemovedOnLanding) {
  ParadeWorld w;
  biker_world(&w);
  w.open();
  w.monster(0, 0, 0);
  w.update(STEP);
  parade_pick_up(w.m, 0, 0, 0.0f);
  const Mat4 hand = hand_at(0, 0, 8);
  parade_hold(w.m, 0, &hand, 0, STEP);
  w.events();
  parade_release(w.m, 0, 0, 0, 0.0f);
  ParadeObject* b = w.object(0);
  EXPECT_EQ(b->mode, PARADE_FLYING);
  EXPECT_EQ(b->phase, 5);
  EXPECT_NEAR(std::sqrt(b->velocity.x * b->velocity.x + b->velocity.y * b->velocity.y), 15.0f, 1e-3f);
  EXPECT_GT(b->velocity.z, 11.9f);
  // At heading 0 the throw goes out between 210 and 230 degrees.
  EXPECT_LT(b->velocity.y, 0.0f);
  EXPECT_LT(b->velocity.x, 0.0f);
  EXPECT_EQ(count_kind(w.events(), PARADE_EVENT_SOUND), 1);
  int steps = 0;
  while (b->mode != PARADE_REMOVED && steps < 300) {
    w.register_bodies();
    w.update(STEP);
    steps++;
  }
  EXPECT_LT(steps, 300);
  EXPECT_GT(steps, 30);
  // It fell to the street before it went.
  EXPECT_LT(b->position.z, 3.0f);
}

TEST(ParadeFlight, ParadeObjectsMeetingEachOtherQueueNoContact) {
  ParadeWorld w;
  forge_parade_template(&w.fp, parade_template("Cart", "groundcart.bsf"));
  w.row("ObjectInstance|", "C1", "Cart", {0, 0, 0});
  w.row("ObjectInstance|", "C2", "Cart", {0.5f, 0, 6});
  w.open();
  w.monster(0, -5, 0);
  w.update(STEP);
  // The upper cart is thrown straight into the lower one.
  parade_pick_up(w.m, 1, 0, 0.0f);
  parade_release(w.m, 1, 0, 0, 0.0f);
  w.object(1)->velocity = vec3(0, 0, -10);
  w.events();
  for (int k = 0; k < 60; k++) {
    w.register_bodies();
    w.update(STEP);
  }
  EXPECT_EQ(count_kind(w.events(), PARADE_EVENT_CONTACT), 0);
}

TEST(ParadeBodies, MasksAndUserBodies) {
  ParadeWorld w;
  cart_world(&w, 1);
  forge_parade_template(&w.fp, parade_template("Balloon", "ParadeBalloon.bsf"));
  w.row("ObjectInstance|", "B1", "Balloon", {10, 0, 10});
  w.open();
  w.monster(0, -5, 0);
  w.update(STEP);
  w.register_bodies();
  ASSERT_EQ(w.world->body_count, 3);
  const CollisionBody* cart = &w.world->bodies[0];
  EXPECT_EQ(cart->owner, collider_id(COLLIDER_PARADE, 0));
  EXPECT_EQ(cart->mask, (uint32_t)(0x9c000 | COLL_BODY));
  EXPECT_EQ(cart->second_id, 0);
  EXPECT_EQ(w.object(0)->collider_slot, 0);
  // The drifting balloon is on a move: a static body; the cart standing still has none.
  EXPECT_EQ(cart->rigid_body, nullptr);
  EXPECT_NE(w.world->bodies[2].rigid_body, nullptr);
  // Held: never pushes its holder, and the awarded bit never reaches the mask.
  parade_pick_up(w.m, 0, 0, 0.0f);
  w.object(0)->flags |= PARADE_AWARDED | PushOutMonsters;
  w.register_bodies();
  EXPECT_EQ(w.world->bodies[0].mask & (PushOutMonsters | PARADE_AWARDED | BeingHeld), 0u);
  EXPECT_NE(w.world->bodies[0].rigid_body, nullptr);
  // A removed object registers nothing.
  parade_remove(w.m, 2);
  w.register_bodies();
  EXPECT_EQ(w.object(2)->collider_slot, -1);
  EXPECT_EQ(parade_is_edible(w.m, 0), 1);
  EXPECT_EQ(parade_is_edible(w.m, 2), 0);
  EXPECT_EQ(parade_is_edible(w.m, 99), 0);
}

}  // namespace

// The matrix an object keeps while its turns and place stay must be the one a rebuild from them
// gives: after every step of swaying, drifting, riding, holding, throwing and landing.
TEST(ParadeMatrix, AKeptMatrixIsWhatARebuildFromTheTurnsAndPlaceGives) {
  ParadeWorld w;
  cart_world(&w, 1);
  biker_world(&w);
  ForgeParadeTemplate balloon = parade_template("Balloon", "ParadeBalloon.bsf");
  balloon.numbers = {{"HitPoints", 5.0f}};
  forge_parade_template(&w.fp, balloon);
  w.row("ObjectInstance|", "B1", "Balloon", {10, 0, 10});
  w.row("ObjectInstance|", "C2", "Cart", {-6, 3, 0});
  w.open();
  w.monster(0, -5, 0);
  int checked = 0, kept = 0;
  auto step = [&](int n) {
    for (int k = 0; k < n; k++) {
      w.register_bodies();
      w.update(STEP);
      for (int i = 0; i < parade_count(w.m); i++) {
        const ParadeObject* o = w.object(i);
        if (o->mode == PARADE_HELD || o->mode == PARADE_REMOVED) continue;
        ParadeObject fresh = *o;
        fresh.world_of_turns = 0;
        std::memset(&fresh.world, 0, sizeof fresh.world);
        parade_update_matrix(&fresh);
        EXPECT_EQ(std::memcmp(&fresh.world, &o->world, sizeof(Mat4)), 0) << "object " << i << " (kind " << o->kind
                                                                         << ") after step " << checked;
        kept += o->world_of_turns;
      }
      checked++;
    }
  };
  step(20);
  int balloon_index = -1, lone_cart = -1, biker = -1;
  for (int i = 0; i < parade_count(w.m); i++) {
    const ParadeObject* o = w.object(i);
    if (o->kind == PARADE_BALLOON) balloon_index = i;
    if (o->kind == PARADE_CART) lone_cart = i;  // the second cart
    if (o->kind == PARADE_BIKER) biker = i;
  }
  ASSERT_GE(balloon_index, 0);
  ASSERT_GE(lone_cart, 0);
  ASSERT_GE(biker, 0);
  const Vec3 fist = w.object(balloon_index)->position;
  EXPECT_EQ(parade_apply_blow(w.m, 0, &fist, 1.0f, 1), 1);  // it drifts away and back
  step(10);
  // The second cart is taken off its stand, carried about and thrown.
  parade_pick_up(w.m, lone_cart, 0, 0.2f);
  for (int k = 0; k < 6; k++) {
    const Mat4 hand = hand_at(-6.0f + (float)k, 2.0f, 3.0f + 0.5f * (float)k);
    parade_hold(w.m, lone_cart, &hand, k & 1, STEP);
    step(1);
  }
  parade_release(w.m, lone_cart, 0, 0, 0.7f);
  step(10);
  parade_pick_up(w.m, biker, 0, 0.0f);
  const Mat4 hand = hand_at(0, 0, 8);
  parade_hold(w.m, biker, &hand, 0, STEP);
  step(1);
  parade_release(w.m, biker, 0, 0, 0.0f);
  step(150);
  EXPECT_GT(kept, 100);  // the objects at rest did keep their matrices
}
