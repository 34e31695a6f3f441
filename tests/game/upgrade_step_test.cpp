// The upgrade power-up in the world step on the sample block: put on offer once the challenge
// is met, taken by a touch of a monster's body sphere for player 0's character after its delay,
// its banner time running out afterwards.
#include "game/upgrade.h"
#include "tests/monster/sample_block.h"
#include "world/challenge.h"

namespace {

TEST_F(SampleBlockGame, UpgradeOnOfferIsTakenByATouchAfterItsDelay) {
  Game* g = &g_game.play;
  World* w = &g->world;
  float spheres[MONSTER_BODY_SPHERES][4];
  ASSERT_GT(monster_body_spheres(&g->slots[0], w, spheres), 0);
  challenge_reset(&w->challenge);  // the power-up with its 1.5 s delay
  w->challenge.offered_upgrade = UPGRADE_DOUBLE_JUMP;
  w->upgrade_effect = -1;
  const int character = g->slots[0].monster_index;
  ASSERT_GE(character, 0);
  w->owned_upgrades[character] = 0;

  // No goals: met at once and put on offer, far from the monster.
  w->challenge.position[0] = spheres[0][0] + 500.0f;
  world_step_upgrade(g, 0.1f);
  EXPECT_EQ(w->challenge.state, 1);
  world_step_upgrade(g, 2.0f);
  EXPECT_EQ(w->challenge.state, 1);  // out of reach: not taken
  // At the monster's sphere but within the delay: not taken.
  challenge_reset(&w->challenge);
  w->challenge.offered_upgrade = UPGRADE_DOUBLE_JUMP;
  for (int k = 0; k < 3; k++) w->challenge.position[k] = spheres[0][k];
  world_step_upgrade(g, 0.1f);
  ASSERT_EQ(w->challenge.state, 1);
  world_step_upgrade(g, 1.0f);
  EXPECT_EQ(w->challenge.state, 1);
  EXPECT_EQ(w->owned_upgrades[character], 0);
  // After the delay the touch takes it for player 0's character.
  world_step_upgrade(g, 1.0f);
  world_step_upgrade(g, 0.1f);
  EXPECT_EQ(w->challenge.state, 2);
  EXPECT_EQ(w->owned_upgrades[character], UPGRADE_DOUBLE_JUMP);
  // The taken time runs out: the banner is due and the power-up is done.
  for (int k = 0; k < 4; k++) world_step_upgrade(g, 0.5f);
  EXPECT_EQ(w->challenge.state, 0);
}

}  // namespace
