// The main loop's front-end frames on the sample data set: the shell's documents become the
// front-end scene's overlay, and the loading screen's start event starts the game in the next
// frame.
#include "app/game_record.h"
#include "app/main_loop.h"
#include "app/platform/platform_fake.h"
#include "app/platform/platform_window_fake.h"
#include "app/session.h"
#include "app/settings.h"
#include "app/window.h"
#include "game/block_setup.h"
#include "game/street_events.h"
#include "game/street_setup.h"
#include "game/traffic_dispatch.h"
#include "shell/shell.h"
#include "shell/shell_loading.h"
#include "world/world.h"
#include "world/world_files.h"
#include "tests/app/dev_run.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Runs the real main loop over a fake platform and a fake window, with the global g_game as the
// state the loop, the session and the checks share. SetUp zeroes g_game and installs both fakes
// before the window and loop are made, then opens the archive that the session uses. The test
// enters the shell, draws one frame, then advances the fake clock until the game has replaced the
// shell. TearDown releases shell and world before closing their archive, and zeroes g_game last
// because it holds the pointers.
struct FrontEndFrameTest : ::testing::Test {
  FakePlatform* fp = nullptr;
  FakeWindow* fw = nullptr;
  WindowState ws{};
  Settings settings{};
  MainLoop loop{};
  void SetUp() override {
    std::memset(&g_game, 0, sizeof g_game);
    fp = platform_fake_install();
    fw = platform_window_fake_install();
    settings_defaults(&settings);
    ASSERT_EQ(window_create(&ws, "Wreckhold", 854, 480, 0), 0);
    main_loop_init(&loop, &g_game, &ws, &settings);
    const std::string vol = k_sample;
    ASSERT_EQ(archive_open(&g_game.play.archive, vol.c_str()), 0);
  }
  void TearDown() override {
    shell_destroy(g_game.frontend_shell);
    game_free_world(&g_game.play);
    archive_close(&g_game.play.archive);
    window_destroy(&ws);
    platform_window_fake_uninstall();
    platform_fake_uninstall();
    std::memset(&g_game, 0, sizeof g_game);
  }
};

TEST_F(FrontEndFrameTest, OverlayThenLoadingStartsTheGame) {
  ASSERT_EQ(session_enter_shell(&g_game, nullptr), 0);
  ASSERT_NE(g_game.frontend_shell, nullptr);
  ASSERT_EQ(main_loop_frame(&loop), 1);
  EXPECT_GT(g_game.frontend_scene.overlay_item_count, 0);
  EXPECT_EQ(g_game.frontend_scene.overlay_items, g_game.frontend_items);
  // The 640 x 480 screen is centred in the window: (854 - 640) / 2 = 107 on each side.
  EXPECT_NEAR(g_game.widescreen_offset, 107.0f, 0.01f);  // 854 x 480
  EXPECT_NEAR(g_game.frontend_shell->widescreen_offset, 107.0f, 0.01f);

  shell_enter_loading(g_game.frontend_shell);
  int frames = 0;
  // The limit of 600 frames, 10 seconds at 1/60 each, turns a loading screen that never finishes
  // into a failure instead of a hang.
  while (g_game.frontend_shell && frames < 600) {
    fp->clock += 1.0 / 60;
    ASSERT_EQ(main_loop_frame(&loop), 1);
    frames++;
  }
  ASSERT_EQ(g_game.frontend_shell, nullptr) << "the loading screen started no game";
  EXPECT_TRUE(g_game.play.world.exists);
  EXPECT_STREQ(g_game.game_start.city_name, "Chicago");
  EXPECT_EQ(g_game.scene, &g_game.play.world.scene.render);
}

}  // namespace
