// The front-end driver against the sample shell: waits, screens, presses, and the rest of the
// script handed back when the shell asks for a game.
#include "app/frontend_models.h"
#include "app/game_record.h"
#include "app/platform/platform_fake.h"
#include "app/platform/platform_window_fake.h"
#include "app/scripted_input.h"
#include "app/session.h"
#include "shell/shell.h"
#include "shell/options_screen.h"
#include "shell/shell_loading.h"
#include "world/world.h"
#include "world/world_files.h"
#include "tests/forge/forge_io.h"
#include "tests/app/dev_run.h"

#include <gtest/gtest.h>

#include <cstdio>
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
    const std::string vol = k_sample;
    ASSERT_EQ(archive_open(&g_game.play.archive, vol.c_str()), 0);
    ASSERT_EQ(session_enter_shell(&g_game, nullptr), 0);
  }
  void TearDown() override {
    frontend_free_caches(&g_game);
    shell_destroy(g_game.frontend_shell);
    if (g_game.play.world.exists) world_destroy(&g_game.play.world.scene);
    world_files_close(g_game.play.world.files);
    archive_close(&g_game.play.archive);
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
    bool fails = false;         // the word fails the run (exit code 1)
    bool failed_before = false;  // an earlier script (a replay in a game) already failed the run
  };
  const Case cases[] = {
      {"wait 0.01", 1 + 1},             // one step, plus the step after every word
      {"wait 1", 60 + 1},
      {"until", 0 + 1},                 // the screen showing (filled in below): stops at once
      {"until NoSuchScreen", 7200 + 1, true},  // gives up after two minutes: the run fails, the script goes on
      {"until NoSuchScreen, wait 0.05", 7200 + 1 + 3 + 1, true},
      {"P2, menu up, button 3", 2},     // P2 takes no step; each press one
      {"nosuchword, done, type ab", 3},
      {" , wait 0.05 ,, ", 3 + 1 + 1},  // the trailing separators: an empty word and its step
      {"wait 0.01, wait 0.05", 1 + 1 + 3 + 1, false, true},
  };
  for (const Case& c : cases) {
    shell_destroy(g_game.frontend_shell);
    g_game.frontend_shell = nullptr;
    ASSERT_EQ(session_enter_shell(&g_game, nullptr), 0);
    Shell* shell = g_game.frontend_shell;
    std::string script = c.script;
    if (script == "until") script += std::string(" ") + shell_screen_name(shell);
    g_game.script_failed = c.failed_before;
    const float before = shell->gui_clock;
    EXPECT_EQ(script_run_shell(&g_game, script.c_str()), nullptr) << script;
    EXPECT_NEAR((shell->gui_clock - before) * 60.0f, (float)c.steps, 0.01f * c.steps + 0.01f) << script;
    EXPECT_EQ(g_game.script_failed, c.fails || c.failed_before) << script;
    g_game.script_failed = 0;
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

// Each front-end screen is reached by the words a --shot run's script uses, from a first start
// (the autosave warning) with a new profile typed in when the main menu asks for one.
TEST_F(ScriptedShell, ScriptsReachEachScreen) {
  const std::string dir = forge_temp_dir("scriptedscreens");
  const std::string profile = dir + "/profile.bin";
  g_game.play.profile_in_use = 1;
  g_game.profile_autoload = 1;
  g_game.profile_path = profile.c_str();
  g_game.card_free_space = 100000;
  session_reset_profile_roster(&g_game);
  const std::string menu = "menu accept, wait 1, until MemoryCard, wait 1, menu start, wait 3, type Ann, done, until MainMenu, wait 1";
  const std::string select = menu + ", menu accept, wait 1, menu accept, wait 2";
  struct Case {
    std::string script;
    const char* screen;
    int starts;  // the shell asked for the game
  };
  const Case cases[] = {
      {"wait 1", "MemoryCard", 0},  // the autosave warning of the first start
      {"menu accept, wait 1", "AttractMode", 0},
      {"menu accept, wait 1, until MemoryCard", "MemoryCard", 0},  // after the movies, the main menu asks for a profile
      {menu, "MainMenu", 0},
      {menu + ", button 1, wait 2", "Options", 0},
      {menu + ", menu down, menu b1, menu b0, wait 2", "MainMenu", 0},  // the in-game menus' words press nothing here
      {menu + ", button 1, wait 2, button 1, wait 2", "Options", 0},  // its graphics page
      {select, "MonsterSelect", 0},
      {select + ", button 1, wait 2", "MonsterSheet", 0},
      {select + ", menu accept, wait 3", "CitySelect", 0},
      {select + ", menu accept, wait 3, menu accept, wait 0.1", "Loading", 0},
      {select + ", menu accept, wait 3, menu accept, wait 5", "Loading", 1},
  };
  // A first start again: no profile file, a fresh profile, a new shell.
  auto first_start = [&] {
    std::remove(profile.c_str());
    shell_destroy(g_game.frontend_shell);
    g_game.frontend_shell = nullptr;
    session_reset_profile_roster(&g_game);
    g_game.profile_name_flag = 0;
    g_game.start_request = 0;
    return session_enter_shell(&g_game, nullptr);
  };
  for (const Case& c : cases) {
    ASSERT_EQ(first_start(), 0);
    EXPECT_EQ(script_run_shell(&g_game, c.script.c_str()), nullptr) << c.script;
    EXPECT_STREQ(shell_screen_name(g_game.frontend_shell), c.screen) << c.script;
    EXPECT_EQ(g_game.start_request, c.starts) << c.script;
    if (!c.starts) continue;
    // The game asked for: a one-player campaign with the sample monster in the sample city.
    const GameStartRecord* r = shell_game_start_record(g_game.frontend_shell);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->type, GAME_TYPE_CAMPAIGN);
    EXPECT_EQ(r->players, 1);
    EXPECT_EQ(r->bots, 0);
    EXPECT_STREQ(r->monster_name[0], "Bruntle");
    EXPECT_STREQ(r->city_name, "Chicago");
    EXPECT_EQ(r->start_block, 0);
  }
  // The last Options case left the graphics page open.
  ASSERT_EQ(first_start(), 0);
  script_run_shell(&g_game, (menu + ", button 1, wait 2").c_str());
  ASSERT_STREQ(shell_screen_name(g_game.frontend_shell), "Options");
  EXPECT_EQ(g_game.frontend_shell->options.graphics_page, 0);
  script_run_shell(&g_game, "button 1, wait 2");
  EXPECT_EQ(g_game.frontend_shell->options.graphics_page, 1);
  forge_remove_tree(dir);
}

}  // namespace
