// A monster's body spheres are kept between the step's readers until the body's pose changes:
// what a reader gets must be, to the bit, what working them out afresh gives, through the world
// steps (the monsters walk, turn and grow) and the animation passes between them.
#include "game/game_animate.h"
#include "game/world_step.h"
#include "monster/bot_behaviour.h"
#include "tests/monster/sample_block.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr float STEP = 1.0f / 30.0f;

struct Spheres {
  int count;
  float s[MONSTER_BODY_SPHERES][4];
};

// The spheres worked out from nothing, leaving what the slot keeps as it was.
Spheres fresh_spheres(const MonsterSlot* slot, const World* w) {
  const KeptBodySpheres kept = slot->kept_spheres;
  slot->kept_spheres.instance = nullptr;
  Spheres f{};
  f.count = monster_body_spheres(slot, w, f.s);
  slot->kept_spheres = kept;
  return f;
}

struct KeptSpheres : SampleBlockGame {
  void SetUp() override { load(2, 1); }
};

TEST_F(KeptSpheres, EqualTheFreshOnesThroughStepsAndAnimation) {
  Game* g = &g_game.play;
  World* w = &g->world;
  MonsterSlot* slots = g->slots;
  slots[1].planner_driven = 1;
  ASSERT_EQ(movectl_respawn(&slots[1].moves, &slots[1].graph), 0);
  int compared = 0, moved = 0;
  float last[2][3] = {};
  auto check = [&](int frame, const char* where) {
    for (int i = 0; i < 2; i++) {
      Spheres kept{};
      kept.count = monster_body_spheres(&slots[i], w, kept.s);
      const Spheres f = fresh_spheres(&slots[i], w);
      ASSERT_GT(f.count, 0) << frame << where << i;
      ASSERT_EQ(kept.count, f.count) << frame << where << i;
      ASSERT_EQ(std::memcmp(kept.s, f.s, sizeof kept.s[0] * (size_t)f.count), 0) << frame << where << " slot " << i;
      compared++;
    }
  };
  for (int frame = 0; frame < 30 * 8; frame++) {
    if (frame == 30 * 3) slots[0].scale = 1.5f;  // the body's world matrix is sized from now on
    if (frame == 30 * 5) slots[0].mirrored = 1;
    world_step(g, STEP, 0.75f);
    check(frame, " after the step, ");
    instances_animate(g, (double)(frame + 1) * STEP);
    check(frame, " after the animation, ");
    for (int i = 0; i < 2; i++) {
      if (slots[i].x != last[i][0] || slots[i].y != last[i][1] || slots[i].z != last[i][2]) moved++;
      last[i][0] = slots[i].x, last[i][1] = slots[i].y, last[i][2] = slots[i].z;
    }
  }
  EXPECT_EQ(compared, 30 * 8 * 4);
  EXPECT_GT(moved, 30);  // the bodies did move between the checks
}

// A body without a pose serial yet (0) keeps nothing: moved by a writer that hands out no
// serial, its spheres follow it.
TEST_F(KeptSpheres, ABodyWithoutAPoseSerialKeepsNothing) {
  World* w = &g_game.play.world;
  const MonsterSlot* s = &g_game.play.slots[0];
  ModelInstance* inst = &w->scene.render.models.instances[w->scene.monster_rows[0].body];
  inst->pose_generation = 0;
  Spheres before{};
  before.count = monster_body_spheres(s, w, before.s);
  ASSERT_GT(before.count, 0);
  inst->world_matrix.m[12] += 10.0f;
  Spheres after{};
  after.count = monster_body_spheres(s, w, after.s);
  ASSERT_EQ(after.count, before.count);
  EXPECT_FLOAT_EQ(after.s[0][0], before.s[0][0] + 10.0f);
  const Spheres f = fresh_spheres(s, w);
  EXPECT_EQ(std::memcmp(after.s, f.s, sizeof f.s[0] * (size_t)f.count), 0);
}

}  // namespace
