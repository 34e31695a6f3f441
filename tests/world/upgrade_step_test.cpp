// The upgrade power-up in the world step: put on offer once the challenge is met, taken by a
// touch of any monster for player 0's character after its delay, its banner once the taken
// time has run out.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "world/challenge.h"
#include "game/upgrade.h"
#include "world/world.h"

namespace {

struct FakeGame {
  World* w = nullptr;
  float sphere_x = 50.0f;  // the monsters' one sphere, at (x, -5, 5)
  std::vector<int> touches;  // the slot of each touch offered
  std::vector<int32_t> banners;
};

FakeGame* fake(void* user) { return (FakeGame*)user; }

void slot_view(void*, int slot, WorldSlotView* out) {
  *out = WorldSlotView{};
  out->monster_index = slot == 0 ? 3 : 1;
}
int spheres(void* user, int, float (*out)[4]) {
  out[0][0] = fake(user)->sphere_x;
  out[0][1] = -5.0f;
  out[0][2] = 5.0f;
  out[0][3] = 1.0f;
  return 1;
}
void take(void* user, int slot, const float* centre, float radius) {
  fake(user)->touches.push_back(slot);
  world_take_upgrade(fake(user)->w, centre, radius);
}
void banner(void* user, int32_t bits) { fake(user)->banners.push_back(bits); }

}  // namespace

TEST(UpgradeStep, OfferTouchByAnyMonsterAndBanner) {
  std::unique_ptr<World> w(new World());
  FakeGame game;
  game.w = w.get();
  w->modules.slot_view = slot_view;
  w->modules.monster_body_spheres = spheres;
  w->modules.monster_take_upgrade = take;
  w->modules.hud_upgrade_banner = banner;
  w->modules.user = &game;
  w->player_count = 2;
  w->main_hud = (HudRecord*)&game;  // only tested for presence
  // Both monsters stand in the world.
  static ModelInstance instances[2];
  w->scene.render.models.instances = instances;
  w->scene.monster_row_count = 2;
  w->scene.monster_rows[0].body = 0;
  w->scene.monster_rows[1].body = 1;
  challenge_reset(&w->challenge);  // the power-up at (0, -5, 5), 1.5 s delay
  w->challenge.offered_upgrade = UPGRADE_DOUBLE_JUMP;
  w->upgrade_effect = -1;

  // No goals: met at once and put on offer; nobody near it yet.
  world_step_upgrade(w.get(), 0.1f);
  EXPECT_EQ(w->challenge.state, 1);
  EXPECT_TRUE(game.touches.empty());  // offered only from the next step on
  // Within reach during the delay: touched, not taken.
  game.sphere_x = 0.5f;
  world_step_upgrade(w.get(), 1.5f);
  EXPECT_EQ(w->challenge.state, 1);
  EXPECT_EQ(game.touches, (std::vector<int>{0, 1}));
  // After the delay player 0's monster takes it: player 1 is not offered the touch any more.
  game.touches.clear();
  world_step_upgrade(w.get(), 0.1f);
  EXPECT_EQ(game.touches, (std::vector<int>{0}));
  EXPECT_EQ(w->challenge.state, 2);
  EXPECT_EQ(w->owned_upgrades[3], UPGRADE_DOUBLE_JUMP);  // player 0's character
  EXPECT_EQ(w->owned_upgrades[1], 0);
  // The banner follows once the taken time has run out, and only once.
  world_step_upgrade(w.get(), 0.5f);
  EXPECT_TRUE(game.banners.empty());
  world_step_upgrade(w.get(), 0.5f);
  world_step_upgrade(w.get(), 0.5f);
  EXPECT_EQ(game.banners, (std::vector<int32_t>{UPGRADE_DOUBLE_JUMP}));
  EXPECT_EQ(w->challenge.state, 0);
}
