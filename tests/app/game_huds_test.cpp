// The game's HUDs on the sample city: made by block set-up for each player view, kept while a
// level continues, fed by the world step, drawn into the frame's overlay, and absent with
// --nohud, without a player or without the GUI bundles.
#include "game/game_huds.h"
#include "game/rail_dispatch.h"
#include "game/street_events.h"
#include "game/street_setup.h"
#include "game/traffic_dispatch.h"
#include "game/unit_dispatch.h"
#include "app/game_record.h"
#include "app/platform/platform_fake.h"
#include "app/session.h"
#include "game/block_setup.h"
#include "hud/hud.h"
#include "military/combat_scoring.h"
#include "tests/forge/forge_city.h"
#include "tests/forge/forge_hud.h"
#include "tests/forge/forge_io.h"
#include "world/hud_projection.h"
#include "game/event_dispatch.h"
#include "world/flow_director.h"
#include "world/world.h"
#include "world/world_files.h"
#include "game/world_step.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct GameHudsTest : ::testing::Test {
  std::string dir;
  void SetUp() override {
    platform_fake_install();
    std::memset(&g_game, 0, sizeof g_game);
    dir = forge_temp_dir("gamehuds");
    std::vector<ForgeArchiveFile> files;
    forge_sample_city(&files);
    ASSERT_EQ(forge_open_archive(dir, files, {}, &g_game.play.archive), 0);
    ASSERT_EQ(forge_bundle_open(&g_game.world_gui_bundle, forge_hud_world_gui_bundle()), 0);
    ASSERT_EQ(forge_bundle_open(&g_game.common_gui_bundle, forge_hud_common_gui_bundle()), 0);
    g_game.gui_ok = 1;
    g_game.play.world.left_block = -1;
    g_game.play.world.block_change_request = -1;
  }
  void TearDown() override {
    game_huds_destroy(&g_game.play);
    game_free_world(&g_game.play);
    bundle_close(&g_game.world_gui_bundle);
    bundle_close(&g_game.common_gui_bundle);
    archive_close(&g_game.play.archive);
    std::memset(&g_game, 0, sizeof g_game);
    platform_fake_uninstall();
    forge_remove_tree(dir);
  }
  // Players whose slots name a monster (the sample has no characters yet, so the index stands
  // alone) or none, and the city's first block.
  void start(int players, int monster) {
    const int monsters[4] = {monster, monster, monster, monster};
    session_setup_players(&g_game, players, 0, monsters);
    ASSERT_EQ(session_load_city(&g_game, 0, 0, -1), 0);
  }
};

}  // namespace

TEST_F(GameHudsTest, OnePerPlayerViewWithTheGamesBundles) {
  start(2, 0);
  HudRecord* main = g_game.play.world.main_hud;
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(g_game.play.slots[0].hud, main);
  ASSERT_NE(g_game.play.slots[1].hud, nullptr);
  EXPECT_EQ(main->view_index, 0);
  EXPECT_EQ(g_game.play.slots[1].hud->view_index, 1);
  EXPECT_EQ(main->view_count, 2);
  EXPECT_EQ(main->kind, HUD_KIND_CAMPAIGN);
  EXPECT_STREQ(main->monster_name, "Bruntle");
  EXPECT_EQ(g_game.play.slots[2].hud, nullptr);
  // The HUD's own two bundles, then the city's world bundle.
  ASSERT_EQ(main->ctx.bundle_count, 3);
  EXPECT_EQ(main->ctx.bundles[2], &g_game.play.world.files->world_bundle);
  EXPECT_EQ(main->project, &world_cb_project_to_hud);
  EXPECT_EQ(main->project_user, &g_game.play.world);
  EXPECT_FLOAT_EQ(main->health, 200);
  EXPECT_EQ(main->head_count, 3);

  // A continued level keeps its HUDs; a new block of a new level makes them anew.
  HudRecord* second = g_game.play.slots[1].hud;
  g_game.play.world.continuing = 1;
  session_setup_block(&g_game);
  EXPECT_EQ(g_game.play.world.main_hud, main);
  EXPECT_EQ(g_game.play.slots[1].hud, second);
  g_game.play.world.continuing = 0;
  session_setup_block(&g_game);
  ASSERT_NE(g_game.play.world.main_hud, nullptr);
  EXPECT_EQ(g_game.play.slots[0].hud, g_game.play.world.main_hud);
}

TEST_F(GameHudsTest, NoneWithoutAPlayerTheBundlesOrWithNoHud) {
  struct Case {
    const char* name;
    int monster;
    int gui_ok;
    int no_hud;
  };
  const Case cases[] = {
      {"no monster", -1, 1, 0},
      {"no GUI bundles", 0, 0, 0},
      {"--nohud", 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_game.gui_ok = c.gui_ok;
    g_game.play.no_hud = c.no_hud;
    start(1, c.monster);
    EXPECT_EQ(g_game.play.world.main_hud, nullptr);
    EXPECT_EQ(g_game.play.slots[0].hud, nullptr);
    EXPECT_EQ(game_huds_draw(&g_game.play, 854, 480), 0);
    EXPECT_EQ(g_game.play.world.scene.render.overlay_item_count, 0);
  }
}

TEST_F(GameHudsTest, WorldStepFeedsAndTheFrameDrawsThem) {
  start(2, 0);
  HudRecord* main = g_game.play.world.main_hud;
  HudRecord* second = g_game.play.slots[1].hud;
  // The level's flow director hides the HUDs until its sequence shows them (HUD alpha 1).
  ASSERT_NE(g_game.play.world.flow, nullptr);
  EXPECT_EQ(main->layout->root->alpha, 0.0f);
  FlowEvent show{};
  show.kind = FLOW_EV_HUD;
  show.a = 1;
  world_handle_flow_event(&g_game.play, &show);
  EXPECT_EQ(second->layout->root->alpha, 1.0f);
  const float before = main->time;
  g_game.play.slots[1].energy_state.energy = g_game.play.slots[1].energy = 40.0f;  // the rage bar shows it
  world_step(&g_game.play, 0.1f, 0.75f);
  EXPECT_FLOAT_EQ(second->rage, 40.0f);
  EXPECT_FLOAT_EQ(main->rage, 0.0f);
  EXPECT_NEAR(main->time, before + 0.1f, 1e-6);
  EXPECT_NEAR(second->time, before + 0.1f, 1e-6);
  EXPECT_EQ(main->clock_shown, 0);
  EXPECT_STREQ(main->score_text->text, "0");
  EXPECT_STREQ(main->num_text->text, "x3");
  EXPECT_FLOAT_EQ(main->health_slider->slider_value, 100);

  // The frame's overlay: the second view's items, then the first view's on top, placed for
  // an 854 x 480 window.
  const int drawn = game_huds_draw(&g_game.play, 854, 480);
  EXPECT_NEAR(gui_widescreen_offset(), (854.0f * 480.0f / 480.0f - 640.0f) / 2, 1e-3);
  const RenderScene* scene = &g_game.play.world.scene.render;
  ASSERT_GT(scene->overlay_item_count, 0);
  EXPECT_EQ(scene->overlay_items, g_game.play.overlay_items);
  std::vector<GuiDrawItem> items(GAME_OVERLAY_ITEMS);
  int n = hud_build_draw_list(second, items.data(), GAME_OVERLAY_ITEMS);
  const int second_count = n;
  n += hud_build_draw_list(main, items.data() + n, GAME_OVERLAY_ITEMS - n);
  ASSERT_EQ(scene->overlay_item_count, n);
  EXPECT_EQ(drawn, n);
  EXPECT_FLOAT_EQ(scene->overlay_items[0].x0, items[0].x0);
  EXPECT_FLOAT_EQ(scene->overlay_items[second_count].x0, items[second_count].x0);
  EXPECT_LT(scene->overlay_items[second_count].x0, 0);  // the first view's bar in the left edge

  // The game's end takes the HUDs with it.
  game_huds_destroy(&g_game.play);
  EXPECT_EQ(g_game.play.world.main_hud, nullptr);
  EXPECT_EQ(g_game.play.slots[1].hud, nullptr);
  EXPECT_EQ(game_huds_draw(&g_game.play, 854, 480), 0);
  EXPECT_EQ(scene->overlay_item_count, 0);
  gui_set_widescreen_from_aspect(0);
}

// Without a level flow the HUD's score is the whole part of the player's combat total.
TEST_F(GameHudsTest, WithoutALevelFlowTheScoreIsTheCombatTotal) {
  start(2, 0);
  flow_destroy(g_game.play.world.flow);
  g_game.play.world.flow = nullptr;
  Units* units = g_game.play.world.units;
  ASSERT_NE(units, nullptr);
  units_add_points(units, 1, 2, 37.75f);
  units_add_points(units, 1, 4, 4.5f);
  world_step(&g_game.play, 0.1f, 0.75f);
  EXPECT_EQ(g_game.play.slots[1].hud->score, 42);
  EXPECT_EQ(g_game.play.world.main_hud->score, 0);
}
