// The front-end driver against the sample shell: waits, screens, presses, and the rest of the
// script handed back when the shell asks for a game.
#include "app/frontend_models.h"
#include "app/game_record.h"
#include "app/platform/platform_fake.h"
#include "app/platform/platform_window_fake.h"
#include "app/scripted_input.h"
#include "app/session.h"
#include "shell/shell.h"
#include "shell/shell_loading.h"
#include "world/world.h"
#include "world/world_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct ScriptedShell : ::testing::Test {
  FakePlatform* fp = nullptr;
  FakeWindow* fw = nullptr;
  void SetUp() override {
    std::memset(&g_game, 0, sizeof g_game);
    fp = platform_fake_install();
    fw = platform_window_fake_install();
    const std::string vol = std::string(WRECKHOLD_BUILD_DIR) + "/sample/GORVATH.VOL";
    ASSERT_EQ(archive_open(&g_game.archive, vol.c_str()), 0);
    ASSERT_EQ(session_enter_shell(&g_game, nullptr), 0);
  }
  void TearDown() override {
    frontend_free_caches(&g_game);
    shell_destroy(g_game.frontend_shell);
    if (g_game.world.exists) world_destroy(&g_game.world.scene);
    world_files_close(g_game.world.files);
    archive_close(&g_game.archive);
    platform_window_fake_uninstall();
    platform_fake_uninstall();
    std::memset(&g_game, 0, sizeof g_game);
  }
};

// Shell steps of each word, counted by the shell's clock (one step is 1/60 s), each script on a
// freshly entered shell.
TEST_F(ScriptedShell, WaitsAndScreensTakeTheirSteps) {
  struct Case {
    const char* script;
    int steps;
  };
  const Case cases[] = {
      {"wait 0.01", 1 + 1},             // one step, plus the step after every word
      {"wait 1", 60 + 1},
      {"until", 0 + 1},                 // the screen showing (filled in below): stops at once
      {"until NoSuchScreen", 7200 + 1}, // gives up after two minutes
      {"P2, menu up, button 3", 2},     // P2 takes no step; each press one
      {"nosuchword, done, type ab", 3},
      {" , wait 0.05 ,, ", 3 + 1},
  };
  for (const Case& c : cases) {
    shell_destroy(g_game.frontend_shell);
    g_game.frontend_shell = nullptr;
    ASSERT_EQ(session_enter_shell(&g_game, nullptr), 0);
    Shell* shell = g_game.frontend_shell;
    std::string script = c.script;
    if (script == "until") script += std::string(" ") + shell_screen_name(shell);
    const float before = shell->gui_clock;
    EXPECT_EQ(script_run_shell(&g_game, script.c_str()), nullptr) << script;
    EXPECT_NEAR((shell->gui_clock - before) * 60.0f, (float)c.steps, 0.01f * c.steps + 0.01f) << script;
  }
}

// The loading screen asks for the game during the wait: the rest of the script is the game's.
TEST_F(ScriptedShell, AGameStartHandsBackTheRest) {
  shell_enter_loading(g_game.frontend_shell);
  const char* rest = script_run_shell(&g_game, "wait 30, P2, cross 1");
  ASSERT_NE(rest, nullptr);
  EXPECT_STREQ(rest, "P2, cross 1");
  EXPECT_EQ(g_game.start_request, 1);
  // With the request still set the driver does nothing more.
  EXPECT_STREQ(script_run_shell(&g_game, rest), "P2, cross 1");
}

}  // namespace
