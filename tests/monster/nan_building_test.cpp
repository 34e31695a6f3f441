// Four computer monsters play the sample city's first block while one of its buildings was
// placed by a left edge that is no number: their planner asks every step where they could mount
// a building, and each building's place is read as a number (no undefined conversion under the
// sanitizers), as the game plays it after the step.
#include "game/game_animate.h"
#include "game/world_step.h"
#include "monster/monster_step.h"
#include "monster/node_clip.h"
#include "tests/forge/forge_props_edit.h"
#include "tests/monster/sample_block.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct NanBuilding : SampleBlockGame {
  void SetUp() override {
    ForgeSampleCityExtras extras;
    extras.edit_props = [](const std::string& file, ForgeProps* fp) {
      if (file == "Chicago_Props.bdp")
        forge_edit_float(fp, "DowntownBackTower", "LeftEdgeXPos", std::numeric_limits<float>::quiet_NaN());
    };
    load(4, 4, false, extras);
  }
};

TEST_F(NanBuilding, ComputerMonstersPlayOnAroundIt) {
  Game* g = &g_game.play;
  World* w = &g->world;
  ASSERT_GT(w->scene.building_count, 0);
  for (int32_t i = 0; i < w->scene.building_count; i++) {
    EXPECT_TRUE(std::isfinite(w->scene.buildings[i].grid.box_min.x)) << i;
    EXPECT_TRUE(std::isfinite(w->scene.buildings[i].world.m[12])) << i;
  }
  const float dt = 1.0f / 30.0f;
  double model_time = 0.0;
  for (int step = 0; step < 300 && w->exists; step++) {
    world_step(g, dt, 0.75f);
    model_time += dt;
    monsters_sync_clip_time(g->slots, 4, w, model_time);
    instances_animate(g, model_time);
    monsters_apply_attacks(g->slots, 4, w, 0);
  }
  for (int k = 0; k < 4; k++) EXPECT_TRUE(std::isfinite(g->slots[k].x)) << k;
}

}  // namespace
