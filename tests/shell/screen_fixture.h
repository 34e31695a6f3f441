// A shell made from forged files in a temporary archive, for the screen tests: the files, the
// archive and the shell live as long as the fixture.
#pragma once
#include "data/archive.h"
#include "shell/shell.h"
#include "shell/shell_screens.h"
#include "tests/forge/forge_archive.h"
#include "tests/forge/forge_hud.h"
#include "tests/forge/forge_io.h"
#include "tests/forge/forge_shell.h"
#include "tests/forge/forge_testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct ScreenShell {
  std::string dir = forge_temp_dir("screens");
  Archive archive{};
  Shell* s = nullptr;

  // The sample shell files with these monsters and cities, "ShellData.bdp" replaced by `data`
  // when it is given; the files in `extra` replace or join them.
  ScreenShell(const std::vector<std::string>& monsters, const std::vector<std::string>& cities,
              const ForgeBytes& data = {}, const std::vector<ForgeArchiveFile>& extra = {}) {
    std::vector<ForgeArchiveFile> files;
    forge_shell_files(&files, monsters, cities);
    files.push_back({"CommonGUI.bdp", forge_hud_common_gui_bundle()});
    if (!data.empty()) extra_file(&files, {"ShellData.bdp", data});
    for (const ForgeArchiveFile& f : extra) extra_file(&files, f);
    forge_put_bytes(dir + "/GORVATH.VOL", forge_archive(files));
    EXPECT_EQ(archive_open(&archive, (dir + "/GORVATH.VOL").c_str()), 0);
    // Back from a game to the main menu, with a profile that has answered the profile question:
    // no first-start sequence and no dialog in the way.
    ShellReturnRecord back{};
    back.returned = 1;
    back.quit_to_menu = 1;
    back.ranking = -1;
    back.idle_timer = SHELL_IDLE_SECONDS;
    back.game.players = 1;
    ShellProfileView view{};
    view.prompt_done = 1;
    view.sfx_volume = 0.5f;
    view.music_volume = 0.25f;
    view.rumble = 1;
    view.region = 1;
    for (int p = 0; p < PROFILE_MAX_PLAYERS; p++) view.monster_flags[p][0] = view.monster_flags[p][1] = MONSTER_UNLOCKED;
    view.city_flags[0] = CITY_UNLOCKED;
    s = shell_create(&archive, &back, &view);
    EXPECT_NE(s, nullptr);
  }
  ~ScreenShell() {
    shell_destroy(s);
    archive_close(&archive);
    forge_remove_tree(dir);
  }
  static void extra_file(std::vector<ForgeArchiveFile>* files, const ForgeArchiveFile& f) {
    for (ForgeArchiveFile& old : *files)
      if (old.name == f.name) {
        old.data = f.data;
        return;
      }
    files->push_back(f);
  }
  GuiNode* find(int screen, const char* name) const {
    GuiDocument* d = s->screens[screen];
    return d && d->root ? gui_find_node(d->root, name) : nullptr;
  }
  std::vector<ShellEvent> take() {
    std::vector<ShellEvent> out(SHELL_MAX_EVENTS);
    out.resize((size_t)shell_take_events(s, out.data(), SHELL_MAX_EVENTS));
    return out;
  }
  // The queued sound names, in order, separated by blanks; the queue is emptied.
  std::string sounds() {
    std::string out;
    for (const ShellEvent& e : take())
      if (e.kind == SHELL_EV_SOUND) {
        if (!out.empty()) out += ' ';
        out += e.name;
      }
    return out;
  }
};
