// The game's animation passes: a monster standing on a swaying building sways with it.
#include "building/building.h"
#include "building/buildings.h"
#include "game/game_animate.h"
#include "tests/monster/sample_block.h"

namespace {

TEST_F(SampleBlockGame, AMonsterOnASwayingBuildingSwaysWithIt) {
  WorldScene* scene = &g_game.play.world.scene;
  ASSERT_GE(scene->building_count, 1);
  const int body = scene->monster_rows[0].body;
  ASSERT_GE(body, 0);
  DamageGrid* grid = &scene->buildings[0].grid;
  grid->sway_left = grid->sway_end = 1.0f;
  grid->sway_clock = 0.3f;
  for (SwayTerm& t : grid->sway_terms) {
    t.period = 1.0f;
    t.phase = 0.0f;
    t.amplitude = 0.25f;
  }
  const float sway = buildings_sway_offset(scene, 0);
  ASSERT_NE(sway, 0.0f);

  // Every draw item of the monster's body takes the building's sway on top of its own place.
  auto offsets = [&]() {
    std::vector<float> out;
    const InstanceTable* t = &scene->render.models;
    for (int32_t d = 0; d < t->draw_item_count; d++)
      if (t->draw_items[d].instance == body)
        out.push_back(t->draw_items[d].matrix.m[12] - t->instances[body].world_matrix.m[12]);
    return out;
  };
  scene->monster_rows[0].building = 0;
  instances_animate(&g_game.play, 0.0);
  const std::vector<float> on = offsets();
  scene->monster_rows[0].building = -1;
  instances_animate(&g_game.play, 0.0);
  const std::vector<float> off = offsets();
  ASSERT_FALSE(on.empty());
  ASSERT_EQ(on.size(), off.size());
  for (size_t i = 0; i < on.size(); i++) EXPECT_NEAR(on[i] - off[i], sway, 1e-4f) << i;

  // A forced pass (a monster joining the block) moves them the same way.
  scene->monster_rows[0].building = 0;
  instances_update_attached(&g_game.play);
  const std::vector<float> forced = offsets();
  ASSERT_EQ(forced.size(), off.size());
  for (size_t i = 0; i < forced.size(); i++) EXPECT_NEAR(forced[i] - off[i], sway, 1e-4f) << i;
}

}  // namespace
