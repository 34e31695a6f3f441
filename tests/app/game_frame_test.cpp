// The main loop's game frame on the sample city: chaining the next block of a level and the
// end of a game in direct mode.
#include "app/game_record.h"
#include "app/main_loop.h"
#include "app/platform/platform_fake.h"
#include "app/platform/platform_window_fake.h"
#include "app/session.h"
#include "app/settings.h"
#include "app/window.h"
#include "audio/sound_bank.h"
#include "tests/forge/forge_city.h"
#include "tests/forge/forge_io.h"
#include "world/world.h"
#include "world/world_files.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct GameFrameTest : ::testing::Test {
  WindowState ws{};
  Settings settings{};
  MainLoop loop{};
  std::string dir;
  void SetUp() override {
    platform_fake_install();
    platform_window_fake_install();
    settings_defaults(&settings);
    ASSERT_EQ(window_create(&ws, "Wreckhold", 640, 480, 0), 0);
    main_loop_init(&loop, &ws, &settings);
    loop.automated = 1;
    std::memset(&g_game, 0, sizeof g_game);
    snd_banks_load(nullptr);  // sound off, no archive: block set-up's music plays nothing
    dir = forge_temp_dir("gameframe");
    std::vector<ForgeArchiveFile> files;
    forge_sample_city(&files);
    ASSERT_EQ(forge_open_archive(dir, files, {}, &g_game.archive), 0);
    g_game.previous_block = -1;
    g_game.block_change_request = -1;
    const int monsters[4] = {-1, -1, -1, -1};
    session_setup_players(&g_game, 2, 0, monsters);
    ASSERT_EQ(session_load_city(&g_game, 0, 0, -1), 0);
  }
  void TearDown() override {
    if (g_game.world_exists) world_destroy(&g_game.world_scene);
    world_files_close(g_game.city_files);
    archive_close(&g_game.archive);
    std::memset(&g_game, 0, sizeof g_game);
    window_destroy(&ws);
    platform_window_fake_uninstall();
    platform_fake_uninstall();
    forge_remove_tree(dir);
  }
};

TEST_F(GameFrameTest, NextBlockOfTheLevelIsChainedAfterItsRequest) {
  EXPECT_EQ(main_loop_frame(&loop), 1);
  EXPECT_EQ(g_game.current_block, 0);  // no request: nothing changes

  g_game.block_change_request = 1;
  g_game.block_offset = 41.0f;
  g_game.previous_block = 0;
  EXPECT_EQ(main_loop_frame(&loop), 1);
  EXPECT_EQ(g_game.current_block, 1);
  EXPECT_EQ(g_game.block_change_request, -1);
  EXPECT_EQ(g_game.previous_block, -1);
  EXPECT_EQ(g_game.restart_flag, 0);
  EXPECT_FLOAT_EQ(g_game.block_offset, 0.0f);
  EXPECT_FLOAT_EQ(g_game.slots[0].y, -59.0f);
  EXPECT_FLOAT_EQ(g_game.slots[1].y, -59.0f);
  EXPECT_EQ(g_game.world_loaded, 1);
}

TEST_F(GameFrameTest, EndOfGameInDirectModeEndsTheRun) {
  g_game.end_of_game = 1;
  EXPECT_EQ(main_loop_frame(&loop), 0);
  EXPECT_EQ(g_game.end_of_game, 0);
  EXPECT_EQ(ws.close, 1);
}

}  // namespace
