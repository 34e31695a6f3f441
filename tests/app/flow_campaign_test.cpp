// A campaign level played through on the sample city by the main loop's game frames: the flow
// director runs its intros, the block is wrecked through the buildings' own damage grids, the
// results time out without a HUD, the next block is chained and the level ends the game.
#include "game/game_huds.h"
#include "app/game_record.h"
#include "app/main_loop.h"
#include "app/platform/platform_fake.h"
#include "app/platform/platform_window_fake.h"
#include "app/session.h"
#include "app/settings.h"
#include "app/window.h"
#include "audio/sound_bank.h"
#include "building/building.h"
#include "hud/hud.h"
#include "hud/ingame_menu.h"
#include "tests/forge/forge_character.h"
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_city.h"
#include "tests/forge/forge_hud.h"
#include "tests/forge/forge_io.h"
#include "world/flow_director.h"
#include "world/world.h"
#include "world/world_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

struct FlowCampaignTest : ::testing::Test {
  WindowState ws{};
  Settings settings{};
  MainLoop loop{};
  std::string dir;
  std::vector<int> blocks_played;  // the blocks the flow reached play in, in order
  void SetUp() override {
    platform_fake_install();
    platform_window_fake_install();
    settings_defaults(&settings);
    ASSERT_EQ(window_create(&ws, "Wreckhold", 640, 480, 0), 0);
    main_loop_init(&loop, &g_game, &ws, &settings);
    loop.automated = 1;
    std::memset(&g_game, 0, sizeof g_game);
    snd_banks_load(nullptr);
    dir = forge_temp_dir("flowcampaign");
    std::vector<ForgeArchiveFile> files;
    forge_sample_city(&files);
    forge_character_files(forge_sample_character("Bruntle"), 0, &files);
    ASSERT_EQ(forge_open_archive(dir, files, {}, &g_game.archive), 0);
    g_game.play.character_names[0] = "Bruntle";
    g_game.play.character_count = 1;
    g_game.play.world.left_block = -1;
    g_game.play.world.block_change_request = -1;
    g_game.play.game_type = GAME_TYPE_CAMPAIGN;
    const int monsters[4] = {0, -1, -1, -1};
    session_setup_players(&g_game, 1, 0, monsters);
    ASSERT_EQ(session_load_city(&g_game, 0, 0, -1), 0);
    g_game.play.game_camera_flag = 1;  // the game camera on player 1's monster: the world steps
  }
  void TearDown() override {
    for (MonsterSlot& slot : g_game.play.slots) monster_release(&slot);
    flow_destroy(g_game.play.world.flow);
    if (g_game.play.world.exists) world_destroy(&g_game.play.world.scene);
    shadow_buffer_free(&g_game.shadow_buffer);
    world_files_close(g_game.play.world.files);
    archive_close(&g_game.archive);
    std::memset(&g_game, 0, sizeof g_game);
    window_destroy(&ws);
    platform_window_fake_uninstall();
    platform_fake_uninstall();
    forge_remove_tree(dir);
  }
  // Game frames until the condition holds (true) or the frames run out or the run ends.
  bool frames_until(const std::function<bool()>& done, int max_frames) {
    for (int i = 0; i < max_frames; i++) {
      if (done()) return true;
      const int was = g_game.play.world.flow ? flow_state(g_game.play.world.flow) : -1;
      if (main_loop_frame(&loop) == 0) return done();
      FlowDirector* flow = g_game.play.world.flow;
      if (flow && flow_state(flow) == FLOW_PLAY && was != FLOW_PLAY) blocks_played.push_back(flow_current_block(flow));
    }
    return done();
  }
  // Every building of the block starts to collapse.
  void wreck_block() {
    WorldScene* s = &g_game.play.world.scene;
    for (int i = 0; i < s->building_count; i++) bdmg_start_collapse(&s->buildings[i].grid);
  }
};

}  // namespace

TEST_F(FlowCampaignTest, PlaysTheLevelThroughBothBlocks) {
  World* w = &g_game.play.world;
  ASSERT_NE(w->flow, nullptr);
  EXPECT_EQ(flow_mode(w->flow), FLOW_MODE_CAMPAIGN);
  ASSERT_EQ(g_game.play.slots[0].set_up, 1);  // the monster stands in the block with its move data
  ASSERT_GT(w->scene.building_count, 0);

  // The intros run on their own; the block is played until its buildings are down.
  ASSERT_TRUE(frames_until([&] { return flow_state(w->flow) == FLOW_PLAY; }, 6000));
  EXPECT_EQ(w->current_block, 0);
  EXPECT_EQ(flow_weapons_allowed(w->flow), 1);
  for (int i = 0; i < 120; i++) ASSERT_EQ(main_loop_frame(&loop), 1);
  EXPECT_EQ(flow_state(w->flow), FLOW_PLAY);  // standing buildings keep the block in play
  wreck_block();
  ASSERT_TRUE(frames_until([&] { return flow_state(w->flow) == FLOW_RESULTS; }, 6000));
  ASSERT_EQ(main_loop_frame(&loop), 1);  // the results state is entered
  EXPECT_EQ(flow_total_score(w->flow), 1000);  // the block's time bonus: down within 30 s

  // The results time out, the next block is chained in and played.
  ASSERT_TRUE(frames_until([&] { return w->current_block == 1 && flow_state(w->flow) == FLOW_PLAY; }, 6000));
  EXPECT_EQ(w->pending_next_block, -1);
  EXPECT_EQ(w->block_change_request, -1);
  wreck_block();

  // The level's last block: results, the level outro, then the game ends the run.
  ASSERT_TRUE(frames_until([&] { return ws.close != 0; }, 20000));
  EXPECT_EQ(blocks_played, (std::vector<int>{0, 1}));
  EXPECT_EQ(flow_level_complete(w->flow), 1);
}

// With the game's interface the block results open on the first HUD, and their destroyed count
// is the number of buildings brought down.
TEST_F(FlowCampaignTest, BlockResultsCountTheBuildingsBroughtDown) {
  World* w = &g_game.play.world;
  ASSERT_EQ(forge_bundle_open(&g_game.world_gui_bundle, forge_hud_world_gui_bundle()), 0);
  ASSERT_EQ(forge_bundle_open(&g_game.common_gui_bundle, forge_hud_common_gui_bundle()), 0);
  g_game.gui_ok = 1;
  ASSERT_EQ(session_load_city(&g_game, 0, 0, -1), 0);  // the block again, now with its HUD
  ASSERT_NE(w->main_hud, nullptr);
  ASSERT_TRUE(frames_until([&] { return flow_state(w->flow) == FLOW_PLAY; }, 6000));
  const int buildings = w->scene.building_count;
  ASSERT_GT(buildings, 0);
  wreck_block();
  ASSERT_TRUE(frames_until([&] { return results_is_open(w->main_hud) != 0; }, 6000));
  EXPECT_EQ(w->main_hud->results->input.destroyed_count, buildings);
  game_huds_destroy(&g_game.play);
  bundle_close(&g_game.world_gui_bundle);
  bundle_close(&g_game.common_gui_bundle);
}
