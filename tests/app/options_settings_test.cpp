// The front-end's graphics page drives the settings: a change applies at once without touching
// "gorvath.cfg"; accepting the page writes the changed setting into the file through a temporary
// file renamed over it, keeping the file's other lines.
#include "app/frontend_events.h"
#include "app/game_record.h"
#include "app/platform/platform_fake.h"
#include "app/platform/platform_window_fake.h"
#include "app/settings.h"
#include "app/window.h"
#include "data/archive.h"
#include "render/gtao.h"
#include "render/postfx.h"
#include "shell/shell.h"
#include "shell/shell_screens.h"
#include "tests/forge/forge_archive.h"
#include "tests/forge/forge_hud.h"
#include "tests/forge/forge_io.h"
#include "tests/forge/forge_shell.h"
#include "tests/forge/forge_testing.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

// The inode number tells a replaced file from a rewritten one: writing in place keeps it, while
// renaming another file over the name brings in that file's own number. A path that cannot be read
// by stat gives 0.
ino_t inode_of(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Counts every entry but "." and "..", so hidden files and subfolders count too. A folder that
// cannot be opened gives 0.
int file_count(const std::string& dir) {
  int n = 0;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) n++;
    closedir(d);
  }
  return n;
}

// The archive lies in dir and the settings file alone in cfg_dir, so a count of 1 there proves
// that nothing else was left.
struct GraphicsPageSettings : ::testing::Test {
  std::string dir = forge_temp_dir("graphicspage");
  std::string cfg_dir = dir + "/cfg";
  char old_cwd[4096] = {};
  Archive archive{};
  WindowState ws{};
  Settings settings{};
  // The same pointer as g_game.frontend_shell; TearDown destroys it once, through this one.
  Shell* s = nullptr;

  void SetUp() override {
    platform_fake_install();
    platform_window_fake_install();
    ASSERT_EQ(window_create(&ws, "Wreckhold", 640, 480, 0), 0);
    // Must come before the fields below are set, as it would wipe them.
    std::memset(&g_game, 0, sizeof g_game);
    settings_defaults(&settings);
    g_game.settings = &settings;
    g_game.settings_in_use = 1;
    g_game.window_state = &ws;
    std::vector<ForgeArchiveFile> files;
    forge_shell_files(&files, {"Bruntle"}, {"Chicago"});
    files.push_back({"CommonGUI.bdp", forge_hud_common_gui_bundle()});
    forge_put_bytes(dir + "/GORVATH.VOL", forge_archive(files));
    ASSERT_EQ(archive_open(&archive, (dir + "/GORVATH.VOL").c_str()), 0);
    s = g_game.frontend_shell = shell_create(&archive, nullptr, nullptr);
    ASSERT_TRUE(s);
    ASSERT_EQ(mkdir(cfg_dir.c_str(), 0700), 0);
    // Saved before the chdir below, so that TearDown can go back.
    ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
    // The front-end is given no path for the settings file, so the working folder decides which
    // file it writes.
    ASSERT_EQ(chdir(cfg_dir.c_str()), 0);
    // Starts with one setting the test never touches, to show that an existing line survives the
    // write.
    forge_put_bytes(cfg_dir + "/" SETTINGS_FILE, ForgeBytes{'w', 'i', 'd', 't', 'h', '=', '8', '0', '0', '\n'});
  }
  void TearDown() override {
    // Leaves cfg_dir before the tree that holds it is removed.
    EXPECT_EQ(chdir(old_cwd), 0);
    // The shell was created on the archive, so it goes before the archive is closed.
    shell_destroy(s);
    std::memset(&g_game, 0, sizeof g_game);
    archive_close(&archive);
    // These options belong to no fixture object, so they are set back by hand for the tests that
    // follow.
    postfx_set_options(0, 0);
    gtao_set_options(0, 4.0f);
    postfx_release();
    gtao_release();
    window_destroy(&ws);
    platform_window_fake_uninstall();
    platform_fake_uninstall();
    forge_remove_tree(dir);
  }
  void press(int button, int argument = 0) { shell_press(s, button, argument, 0); }
  // Lets the front-end act on the presses made so far; its printed lines are captured and dropped.
  void handle() {
    testing::internal::CaptureStdout();
    frontend_handle_events(&g_game);
    testing::internal::GetCapturedStdout();
  }
};

TEST_F(GraphicsPageSettings, AcceptedChangeIsWrittenThroughARename) {
  const std::string cfg = cfg_dir + "/" SETTINGS_FILE;
  const ino_t before = inode_of(cfg);
  frontend_push_display(&g_game);
  s->card.mode = CARD_DIALOG_CLOSED;  // past the first start's message
  s->current_screen = SHELL_SCREEN_MAIN_MENU;
  shell_goto_screen(s, SHELL_SCREEN_OPTIONS);
  press(SHELL_BUTTON_EXTRA, 1);  // the graphics page
  press(SHELL_BUTTON_DOWN);
  press(SHELL_BUTTON_DOWN);      // MSAA
  press(SHELL_BUTTON_RIGHT);     // 2X, applied at once
  handle();
  EXPECT_EQ(settings.msaa, 2);
  EXPECT_EQ(forge_read_text(cfg), "width=800\n");  // not written yet

  press(SHELL_BUTTON_ACCEPT);
  handle();
  const std::string text = forge_read_text(cfg);
  EXPECT_NE(text.find("width=800\n"), std::string::npos) << text;
  EXPECT_NE(text.find("msaa=2\n"), std::string::npos) << text;
  EXPECT_NE(inode_of(cfg), before);  // a new file renamed over the old one
  EXPECT_EQ(file_count(cfg_dir), 1);  // no temporary file left behind

  // The next start reads it back.
  Settings again;
  // A local Settings starts uninitialised, so it is filled before the file is read into it.
  settings_defaults(&again);
  ASSERT_EQ(settings_read_file(&again, cfg.c_str()), 0);
  EXPECT_EQ(again.msaa, 2);
}

}  // namespace
