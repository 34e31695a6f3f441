// A monster's state stays in the finite numbers however large or unnumbered what it is handed:
// a knock-back of a weapon too strong for a float launches it, it lands where it was and plays
// on; a playing speed that is no number holds its moves for the speed's time, after which they
// go on; a root motion that is not finite leaves it where it stood. Each through the running
// game's step, for a player who presses nothing and a computer monster.
#include "game/world_step.h"
#include "monster/health.h"
#include "tests/monster/sample_block.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

const float INF_F = std::numeric_limits<float>::infinity();
const float NAN_F = std::numeric_limits<float>::quiet_NaN();
const float DT = 1.0f / 30.0f;

struct FiniteState : SampleBlockGame {
  void SetUp() override { load(2, 1); }
  Game* game() { return &g_game.play; }
  MonsterSlot* slot(int k) { return &g_game.play.slots[k]; }
  static bool finite(const MonsterSlot* s) {
    return std::isfinite(s->x) && std::isfinite(s->y) && std::isfinite(s->z) && std::isfinite(s->heading) &&
           std::isfinite(s->velocity[0]) && std::isfinite(s->velocity[1]) && std::isfinite(s->velocity[2]) &&
           std::isfinite(s->player.time);
  }
  // Steps the game, each step checking both monsters' state; false at the first that is not
  // finite.
  bool steps(int n) {
    for (int i = 0; i < n; i++) {
      world_step(game(), DT, 0.75f);
      for (int k = 0; k < 2; k++)
        if (!finite(slot(k))) {
          ADD_FAILURE() << "monster " << k << " not finite at step " << i;
          return false;
        }
    }
    return true;
  }
};

TEST_F(FiniteState, AnInfiniteKnockbackLandsAndANanSpeedMovesOn) {
  ASSERT_TRUE(steps(30));
  for (int k = 0; k < 2; k++) {
    MonsterSlot* s = slot(k);
    const float push[3] = {INF_F, 0.0f, INF_F};
    const float from[3] = {s->x - 1.0f, s->y, s->z};
    monster_take_hit(s, &game()->world, "Tank", 1.0f, 2, push, from);
    // The power-up's speed factor, for its 20 seconds.
    monster_energy_set_pair(&s->energy_state, NAN_F, 20.0f);
  }
  ASSERT_TRUE(steps(3 * 30));
  for (int k = 0; k < 2; k++) EXPECT_NE(slot(k)->mode, 1) << "monster " << k << " still in the air";
  // Past the speed's time the moves go on: the move time runs again.
  ASSERT_TRUE(steps(18 * 30));
  float times[2];
  int nodes[2];
  for (int k = 0; k < 2; k++) times[k] = slot(k)->player.time, nodes[k] = slot(k)->player.node;
  ASSERT_TRUE(steps(3 * 30));
  for (int k = 0; k < 2; k++)
    EXPECT_TRUE(slot(k)->player.time != times[k] || slot(k)->player.node != nodes[k]) << "monster " << k;
}

TEST_F(FiniteState, ARootMotionThatIsNotFiniteKeepsThePlace) {
  ASSERT_TRUE(steps(30));
  MonsterSlot* s = slot(0);
  s->root_motion[0] = INF_F;
  s->root_motion[2] = NAN_F;
  const float x = s->x, z = s->z;
  ASSERT_TRUE(steps(1));
  EXPECT_NEAR(s->x, x, 1.0f);
  EXPECT_NEAR(s->z, z, 1.0f);
}

}  // namespace
