// The people in the running game on the sample block: the block load makes the module with
// its actors, bands and guard hut; a monster driven through its PlayerInput grabs a person in
// front of it, carries it into its hand with the hold blend, throws it toward -y and watches
// it bounce and go; a blow on the guard hut sends its guard running off.
#include "monster/monster_nodes.h"
#include "street/guard_huts.h"
#include "street/people.h"
#include "game/world_step.h"
#include "game/block_setup.h"
#include "game/street_step.h"
#include "render/fx/effect_manager.h"
#include "tests/forge/forge_effects.h"
#include "tests/monster/sample_block.h"

#include <cmath>

namespace {

constexpr float DT = 0.05f;
constexpr float PRESS_DT = 1.0f / 30.0f;  // a press stays fresh for 0.1 s: two monster passes of 0.05 s use it up
constexpr int R2 = 10, L2 = 11;  // the sample monster's grab and throw buttons

struct PeopleStep : SampleBlockGame {
  World* w = &g_game.play.world;
  MonsterSlot* s = &g_game.play.slots[0];
  People* people() { return w->scene.people; }
  void step(int button = -1, float dt = DT) {
    std::memset(s->input.pressed, 0, sizeof s->input.pressed);
    if (button >= 0) s->input.pressed[button] = 1;
    world_step(&g_game.play, dt, 0.75f);
  }
  // The button pressed until the monster plays the node.
  void press(int button, const char* node) {
    for (int k = 0; k < 10 && std::strcmp(s->graph.nodes[s->player.node].name, node) != 0; k++) step(button, PRESS_DT);
    ASSERT_STREQ(s->graph.nodes[s->player.node].name, node);
  }
  // Nobody else of the block comes near: the actors and runners go, the band stays away.
  void clear_people() {
    for (int i = 0; i < people_count(people()); i++) people_remove(people(), i);
    for (int k = 0; k < people()->prop_slot_count; k++)
      if (!people()->prop_slots[k].is_hut) people()->prop_slots[k].state = PROP_SLOT_REMOVED;
  }
};

TEST_F(PeopleStep, TheBlockLoadMakesItsPeople) {
  ASSERT_NE(people(), nullptr);
  EXPECT_EQ(w->scene.people_count, people_count(people()));
  int walkers = 0;
  for (int i = 0; i < people_count(people()); i++) walkers += std::strcmp(people_get(people(), i)->name, "SampleWalker") == 0;
  EXPECT_EQ(walkers, 2);
  EXPECT_EQ(people()->prop_slot_count, 2);  // the guard hut and the band
  EXPECT_EQ(people()->droppable_count, 2);
  EXPECT_FLOAT_EQ(people()->drop_chance, 0.3f);
  EXPECT_EQ(people()->shared_band_latch, &w->band_sound_flag);
  EXPECT_NE(people()->view_test, nullptr);
  // The people are stepped, registered and drawn with the world.
  for (int k = 0; k < 10; k++) step();
  int bodies = 0;
  for (int b = 0; b < w->collision.body_count; b++) bodies += collider_kind(w->collision.bodies[b].owner) == COLLIDER_PERSON;
  EXPECT_GT(bodies, 0);
}

TEST_F(PeopleStep, AMonsterGrabsAPersonInFrontThrowsItAndItGoes) {
  ASSERT_EQ(s->set_up, 1);
  clear_people();
  for (int k = 0; k < 10; k++) step();
  // Where the level's start put the monster: facing -y (heading 180), a person just before it.
  ASSERT_FLOAT_EQ(s->heading, 180.0f);
  const float at[3] = {s->x - 2.0f, s->y - 6.0f, 0.0f};
  PropertySet stationary;
  world_files_find_set(&stationary, w->files, "SampleStationary");
  const int i = people_spawn(people(), stationary, at, 180.0f);
  ASSERT_GE(i, 0);
  press(R2, "Grab");
  int steps = 0;
  while (s->holds[HOLD_PERSON] < 0 && steps++ < 40) step();
  ASSERT_EQ(s->holds[HOLD_PERSON], i);
  const Person* p = people_get(people(), i);
  EXPECT_EQ(p->mode, PERSON_HELD);
  // Picked up in this step and held once: half-way into the hand after 0.05 of 0.1 s.
  Mat4 hand;
  ASSERT_EQ(monster_lift_point(s, w, &hand), 0);
  const Vec3 target = vec3(hand.m[12], hand.m[13], hand.m[14]);
  const float start = vec3_length(vec3_sub(p->hold.start_position, target));
  ASSERT_GT(start, 1.0f);
  EXPECT_NEAR(vec3_length(vec3_sub(p->position, target)), 0.5f * start, 1e-3f);
  step();
  ASSERT_EQ(monster_lift_point(s, w, &hand), 0);
  EXPECT_NEAR(vec3_length(vec3_sub(p->position, vec3(hand.m[12], hand.m[13], hand.m[14]))), 0.0f, 1e-3f);

  // Thrown along the monster's heading 180: toward -y, between yaw 210 and 330 degrees.
  press(L2, "Throw");
  steps = 0;
  while (s->holds[HOLD_PERSON] >= 0 && steps++ < 40) step();
  p = people_get(people(), i);
  ASSERT_EQ(p->mode, PERSON_FLYING);
  float yaw = std::atan2(p->launch_velocity[1], p->launch_velocity[0]) * 57.29578f;
  if (yaw < 0.0f) yaw += 360.0f;
  EXPECT_GE(yaw, 210.0f);
  EXPECT_LE(yaw, 330.0f);
  EXPECT_LT(p->launch_velocity[1], 0.0f);
  float low = 100.0f;
  int bounced = 0;
  for (steps = 0; steps < 200 && people_get(people(), i)->mode == PERSON_FLYING; steps++) {
    step();
    p = people_get(people(), i);
    if (p->position.z < low) low = p->position.z;
    if (low < 3.0f && p->launch_vertical > 1.0f) bounced = 1;
  }
  EXPECT_EQ(bounced, 1);
  EXPECT_EQ(people_get(people(), i)->mode, PERSON_GONE);
  EXPECT_NEAR(steps * DT, 4.0f, 1.1f);  // its fade of 3 runs down a second at a time
}

// A guard that finds its hut knocked off at the end of its round runs off the other way.
TEST_F(PeopleStep, ABlowOnTheGuardHutSendsItsGuardRunningOff) {
  clear_people();
  s->x = -40.0f;
  s->y = -30.0f;
  const GuardHut* hut = &w->scene.huts[0];
  ASSERT_EQ(hut->hut, 1);
  const PeoplePropSlot* slot = &people()->prop_slots[hut->people_slot];
  for (int k = 0; k < 100 && slot->person < 0; k++) step();
  const int guard = slot->person;
  ASSERT_GE(guard, 0);
  PropertySet hit[4];
  EXPECT_EQ(huts_hit_sphere(&w->scene, hut->position, 1.0f, hit, 4), 1);
  EXPECT_EQ(people_get(people(), guard)->hut_knocked, 1);
  int states = 0, ran_off = 0;
  for (int k = 0; k < 30 * 40 && people_get(people(), guard)->mode != PERSON_GONE; k++) {
    step();
    const Person* g = people_get(people(), guard);
    states |= g->state;
    if (g->state == 256 && !ran_off) {
      ran_off = 1;
      EXPECT_FLOAT_EQ(g->heading, g->march_direction * 90.0f);
      EXPECT_FLOAT_EQ(g->path[1].x - g->path[0].x, -80.0f * g->march_direction);
    }
  }
  EXPECT_EQ(states & (16 | 512 | 32 | 64 | 128), 16 | 512 | 32 | 64 | 128);
  EXPECT_EQ(ran_off, 1);
}

// The level goes on into its next block: the people are new, so the effects that followed the
// last block's people stay where they were instead of jumping onto whoever has the same index,
// and nobody of the new block counts as armed.
TEST_F(PeopleStep, TheNextBlockForgetsTheLastBlocksPeople) {
  ForgeSampleEffects fx;
  ASSERT_NE(fx.manager, nullptr);
  w->effect_manager = fx.manager;
  ASSERT_NE(people_get(people(), 0), nullptr);
  const float away[3] = {200.0f, 200.0f, 50.0f};
  const EffectHandle h = fx_start(fx.manager, "smoke_puff", away, nullptr, 1.0f);
  ASSERT_GE(h, 0);
  PeopleStepState* st = &g_game.play.people_step;
  st->effects[st->effect_count++] = PersonEffect{h, 0, 0, 1, {0.0f, 0.0f, 0.0f}};
  st->armed[st->armed_count++] = 0;
  w->continuing = 1;
  w->left_block = w->current_block;  // chained from this block
  world_setup_block(&g_game.play);
  w->continuing = 0;
  w->left_block = -1;
  EXPECT_EQ(st->effect_count, 0);
  EXPECT_EQ(st->armed_count, 0);
  ASSERT_NE(people_get(people(), 0), nullptr);
  step();
  ASSERT_TRUE(fx_is_alive(fx.manager, h));
  EXPECT_FLOAT_EQ(fx.manager->instances[h & 0xff].position[0], away[0]);
  EXPECT_FLOAT_EQ(fx.manager->instances[h & 0xff].position[1], away[1]);
  w->effect_manager = nullptr;
}

}  // namespace
