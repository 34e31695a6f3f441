// The front-end shell: creation from its bundles (and the failures of damaged ones), the event
// queue, the screen machinery driven by presses and ticks, the loading screen, the victory
// sequence with its movie timing, and the front-end item list of a screen.
#include "shell/shell.h"

#include "data/archive.h"
#include "shell/shell_draw.h"
#include "shell/shell_loading.h"
#include "shell/shell_screens.h"
#include "tests/forge/forge_archive.h"
#include "tests/shell/shell_fixture.h"
#include "tests/forge/forge_hud.h"
#include "tests/forge/forge_io.h"
#include "tests/forge/forge_shell.h"
#include "tests/forge/forge_testing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

typedef std::vector<ForgeArchiveFile> Files;

Files standard_files() {
  Files f;
  forge_shell_files(&f, {"Bruntle", "Mossica", "Togwin"}, {"Chicago", "NewYork"});
  f.push_back({"CommonGUI.bdp", forge_hud_common_gui_bundle()});
  return f;
}

Files without(Files f, const std::string& name) {
  for (size_t i = 0; i < f.size(); i++)
    if (f[i].name == name) f.erase(f.begin() + (long)i--);
  return f;
}

Files with(Files f, const std::string& name, const ForgeBytes& data) {
  f = without(f, name);
  f.push_back({name, data});
  return f;
}

// An archive of the files in a temporary folder; `wii` files go into an extracted Wii folder
// added as the extra loose files.
struct ShellArchive {
  std::string dir = forge_temp_dir("shell");
  Archive archive{};
  explicit ShellArchive(const Files& files, const Files& wii = {}) {
    forge_put_bytes(dir + "/GORVATH.VOL", forge_archive(files));
    EXPECT_EQ(archive_open(&archive, (dir + "/GORVATH.VOL").c_str()), 0);
    if (!wii.empty()) {
      for (const ForgeArchiveFile& f : wii) forge_put_bytes(dir + "/wii/Shell/" + f.name, f.data);
      forge_put_bytes(dir + "/wii/Game/readme.bdg", ForgeBytes{'x'});
      EXPECT_GT(archive_add_wii_data(&archive, (dir + "/wii").c_str()), 0u);
    }
  }
  ~ShellArchive() {
    archive_close(&archive);
    forge_remove_tree(dir);
  }
};

std::string describe(const std::vector<ShellEvent>& events) {
  std::string out;
  for (const ShellEvent& e : events) out += std::to_string(e.kind) + ":" + e.name + " ";
  return out;
}

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override { shell_self_running_reset(); }
  void TearDown() override { shell_self_running_reset(); }
};

TEST_F(ShellTest, EventsBeyondWhatIsTakenStayQueuedInOrder) {
  ShellArchive a(standard_files());
  ShellPtr s(shell_create(&a.archive, nullptr, nullptr));
  ASSERT_NE(s.s, nullptr);
  take_all(s);
  for (int i = 0; i < 40; i++)
    ASSERT_EQ(shell_push_event(s, i == 35 ? SHELL_EV_START_GAME : SHELL_EV_SOUND, i, 0, "Click"), 0);
  ShellEvent out[32];
  ASSERT_EQ(shell_take_events(s, out, 32), 32);
  for (int i = 0; i < 32; i++) EXPECT_EQ(out[i].value, i);
  // The other eight, a START_GAME among them, come with the next call.
  ASSERT_EQ(shell_take_events(s, out, 32), 8);
  for (int i = 0; i < 8; i++) EXPECT_EQ(out[i].value, 32 + i);
  EXPECT_EQ(out[3].kind, SHELL_EV_START_GAME);
  EXPECT_EQ(shell_take_events(s, out, 32), 0);

  for (int i = 0; i < 64; i++) ASSERT_EQ(shell_push_event(s, SHELL_EV_SOUND, i, 0, nullptr), 0);
  EXPECT_EQ(shell_push_event(s, SHELL_EV_START_GAME, 64, 0, "lost"), -1);  // the 65th
  EXPECT_EQ(s->event_count, 64);
  EXPECT_EQ(shell_take_events(s, nullptr, 10), 0);  // a null array flushes
  EXPECT_EQ(s->event_count, 0);

  shell_push_music(s, nullptr);
  std::vector<ShellEvent> e = take_all(s);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].kind, SHELL_EV_MUSIC);
  EXPECT_FLOAT_EQ(e[0].amount, 0.5f);
  EXPECT_STREQ(e[0].name, "");
  EXPECT_EQ(shell_take_events(nullptr, out, 32), 0);
}

TEST_F(ShellTest, DamagedBundlesGiveNoShellOrLoseOnlyWhatTheyHold) {
  const Files good = standard_files();
  ForgeBytes shell_bdp;
  for (const ForgeArchiveFile& f : good)
    if (f.name == "Shell.bdp") shell_bdp = f.data;
  ForgeBytes cut(shell_bdp.begin(), shell_bdp.begin() + (long)shell_bdp.size() / 2);
  ForgeBytes bad_magic = shell_bdp;
  bad_magic[0] ^= 0xFF;
  const ForgeBytes garbage_doc = forge_shell_bundle({{"AttractMode.ifc", "<o n=\"x\"><q <<<"}});
  const struct {
    const char* what;
    Files files;
    int made;
  } cases[] = {
      {"no Shell.bdp", without(good, "Shell.bdp"), 0},
      {"no ShellData.bdp", without(good, "ShellData.bdp"), 0},
      {"no CommonGUI.bdp", without(good, "CommonGUI.bdp"), 0},
      {"cut Shell.bdp", with(good, "Shell.bdp", cut), 0},
      {"Shell.bdp of a bad magic", with(good, "Shell.bdp", bad_magic), 0},
      {"cut ShellData.bdp", with(good, "ShellData.bdp", ForgeBytes(40, 0)), 0},
      {"no VShell.bdp", without(good, "VShell.bdp"), 1},
      {"cut Loading.bdp", with(good, "Loading.bdp", ForgeBytes{1, 2, 3}), 1},
      {"a broken document", with(good, "Shell.bdp", garbage_doc), 1},
  };
  for (const auto& c : cases) {
    ShellArchive a(c.files);
    ShellPtr s(shell_create(&a.archive, nullptr, nullptr));
    EXPECT_EQ(s.s != nullptr, c.made == 1) << c.what;
    if (s.s) {
      // The attract mode, under the first start's autosave warning where the dialog loaded.
      EXPECT_EQ(s->current_screen, SHELL_SCREEN_ATTRACT) << c.what;
    }
  }
  EXPECT_EQ(shell_create(nullptr, nullptr, nullptr), nullptr);

  // Every 37th byte of the shell bundle flipped in turn: a shell or none, never a bad read. The
  // archive of the good files is written once and the draw list allocated once; each turn flips
  // its byte of the bundle in the archive file, opens the archive afresh and puts the byte back.
  ShellArchive a(good);
  const ArchiveEntry* entry = archive_find(&a.archive, "Shell.bdp");
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(entry->size, shell_bdp.size());
  const long bundle_at = (long)entry->offset;
  archive_close(&a.archive);
  const std::string path = a.dir + "/GORVATH.VOL";
  FILE* file = std::fopen(path.c_str(), "r+b");
  ASSERT_NE(file, nullptr);
  const auto put = [&](size_t at, uint8_t value) {
    ASSERT_EQ(std::fseek(file, bundle_at + (long)at, SEEK_SET), 0);
    ASSERT_EQ(std::fputc(value, file), (int)value);
    ASSERT_EQ(std::fflush(file), 0);
  };
  std::vector<GuiDrawItem> items(4096);
  for (size_t at = 0; at < shell_bdp.size(); at += 37) {
    put(at, (uint8_t)(shell_bdp[at] ^ 0x5A));
    Archive flipped{};
    ASSERT_EQ(archive_open(&flipped, path.c_str()), 0) << at;
    {
      ShellPtr s(shell_create(&flipped, nullptr, nullptr));
      if (s.s) {
        gui_build_draw_items(s, items.data(), 4096);
        shell_tick(s, 0.1f);
      }
    }
    archive_close(&flipped);
    put(at, shell_bdp[at]);
  }
  std::fclose(file);
}

TEST_F(ShellTest, ListsExtendedContentAndSelections) {
  ShellArchive a(standard_files());
  ShellPtr s(shell_create(&a.archive, nullptr, nullptr));
  ASSERT_NE(s.s, nullptr);
  EXPECT_EQ(s->monster_count, 3);
  EXPECT_EQ(s->city_count, 2);
  EXPECT_EQ(s->extended_content, 0);
  EXPECT_EQ(s->upgrade_count, 4);
  EXPECT_EQ(shell_phase(s), SHELL_PHASE_FIRST_START);
  GameStartRecord* r = shell_game_start_record(s);
  EXPECT_EQ(r->players, 1);
  EXPECT_STREQ(r->city_name, "Chicago");
  for (int p = 0; p < 4; p++) EXPECT_EQ(r->monster_index[p], p);
  const int32_t monsters[4] = {2, 7, -1, 1};
  shell_apply_selections(s, 9, 5, 3, monsters);  // city 9 of 2 chooses city 0
  EXPECT_EQ(r->city_index, 0);
  EXPECT_STREQ(r->city_name, "Chicago");
  EXPECT_EQ(r->night, 1);
  EXPECT_EQ(r->start_block, 3);
  EXPECT_STREQ(r->monster_name[0], "Togwin");
  EXPECT_EQ(r->monster_index[1], 0);
  EXPECT_STREQ(r->monster_name[3], "Mossica");
  EXPECT_STREQ(shell_city_name(s, 1), "NewYork");
  EXPECT_STREQ(shell_city_name(s, 2), "");

  // Eight cities and 30 monsters without "Shell.bdg": 0 and 4; seven cities, 31 monsters and
  // "Shell.bdg": 1 and 5. The extended "MonsterData" replaces the first; its missing
  // "CityData" keeps the cities of "ShellData.bdp".
  std::vector<std::string> many(30, "M"), seven(7, "C"), eight(8, "C");
  {
    ShellArchive b(with(standard_files(), "ShellData.bdp", forge_shell_data(many, eight)));
    ShellPtr t(shell_create(&b.archive, nullptr, nullptr));
    ASSERT_NE(t.s, nullptr);
    EXPECT_EQ(t->extended_content, 0);
    EXPECT_EQ(t->upgrade_count, 4);
  }
  {
    ForgeBytes bdg_data = forge_shell_data(std::vector<std::string>(31, "W"), {});
    ShellArchive b(with(standard_files(), "ShellData.bdp", forge_shell_data(many, seven)),
                   {{"ShellData.bdg", bdg_data}, {"Shell.bdg", forge_shell_bundle({})}});
    ShellPtr t(shell_create(&b.archive, nullptr, nullptr));
    ASSERT_NE(t.s, nullptr);
    EXPECT_EQ(t->monster_count, 31);
    EXPECT_STREQ(shell_monster_name(t, 0), "W");
    EXPECT_EQ(t->city_count, 7);
    EXPECT_EQ(t->extended_content, 1);
    EXPECT_EQ(t->upgrade_count, 5);
  }
}

TEST_F(ShellTest, ReturnRecordChoosesPhaseAndScreen) {
  ShellArchive a(standard_files());
  const struct {
    float idle;
    int change_monster, level_complete, quit;
    int32_t phase;
    const char* screen;
    uint32_t pads;
  } cases[] = {
      {0.0f, 0, 0, 1, SHELL_PHASE_ATTRACT, "AttractMode", 1u},
      {37.5f, 0, 0, 1, SHELL_PHASE_MENUS, "MainMenu", 1u},
      {37.5f, 1, 0, 0, SHELL_PHASE_MENUS, "MonsterSelect", 0xFFFFFFFFu},
      {37.5f, 0, 1, 0, SHELL_PHASE_MENUS, "CitySelect", 0xFFFFFFFFu},
  };
  for (const auto& c : cases) {
    ShellReturnRecord r = returned_with(c.idle);
    r.change_monster = c.change_monster;
    r.level_complete = c.level_complete;
    r.quit_to_menu = c.quit;
    ShellPtr s(shell_create(&a.archive, &r, nullptr));
    ASSERT_NE(s.s, nullptr);
    EXPECT_EQ(shell_phase(s), c.phase) << c.idle;
    EXPECT_STREQ(shell_screen_name(s), c.screen);
    EXPECT_EQ(s->active_pads, c.pads) << c.screen;
    std::vector<ShellEvent> e = take_all(s);
    const int velmo = !e.empty() && e[0].kind == SHELL_EV_MUSIC && std::string(e[0].name) == "Velmo";
    EXPECT_EQ(velmo, c.phase == SHELL_PHASE_MENUS) << describe(e);
  }
  // The shell hands its idle timer and attract step back at game start.
  ShellReturnRecord r = returned_with(37.5f);
  r.attract_step_base = 4;
  ShellPtr s(shell_create(&a.archive, &r, nullptr));
  ShellReturnRecord back{};
  shell_fill_return_record(s, &back);
  EXPECT_FLOAT_EQ(back.idle_timer, 37.5f);
  EXPECT_EQ(back.attract_step_base, 4);
}

// A scripted session: presses and ticks, with the screen name, the snapshot and the queue after
// each.
TEST_F(ShellTest, ScriptedPressesAndTicks) {
  ShellArchive a(standard_files());
  ShellReturnRecord r = returned_with(37.5f);
  ShellPtr s(shell_create(&a.archive, &r, nullptr));
  ASSERT_NE(s.s, nullptr);
  take_all(s);
  ShellSnapshot snap;
  const struct {
    const char* what;
    int press;  // a button, or 0 for a tick
    int pad;
    float dt;
    const char* screen;
    int32_t phase;
    float idle;
    int events;  // the attract mode stops the music when it is entered
  } steps[] = {
      {"pad 1 is not allowed", SHELL_BUTTON_ACCEPT, 1, 0, "MainMenu", SHELL_PHASE_MENUS, 37.5f, 0},
      {"pad 0 resets the idle timer", SHELL_BUTTON_DOWN, 0, 0, "MainMenu", SHELL_PHASE_MENUS, 120.0f, 0},
      {"the menus wait", 0, 0, 60.0f, "MainMenu", SHELL_PHASE_MENUS, 60.0f, 0},
      {"not yet", 0, 0, 40.0f, "MainMenu", SHELL_PHASE_MENUS, 20.0f, 0},
      {"the idle timeout", 0, 0, 20.0f, "AttractMode", SHELL_PHASE_ATTRACT, 0.0f, 1},
      {"the attract mode runs down", 0, 0, 5.0f, "AttractMode", SHELL_PHASE_ATTRACT, 0.0f, 0},
  };
  for (const auto& st : steps) {
    if (st.press) shell_press(s, st.press, 0, st.pad);
    else shell_tick(s, st.dt);
    EXPECT_STREQ(shell_screen_name(s), st.screen) << st.what;
    EXPECT_EQ(shell_phase(s), st.phase) << st.what;
    EXPECT_FLOAT_EQ(s->idle_timer, st.idle) << st.what;
    shell_snapshot(s, &snap);
    EXPECT_EQ(snap.card_mode, 0) << st.what;
    EXPECT_EQ(snap.city_index, 0) << st.what;
    EXPECT_EQ((int)take_all(s).size(), st.events) << st.what;
  }
  // The fades: the main menu went out, the attract mode came in.
  for (int i = 0; i < 10; i++) shell_tick(s, 0.1f);
  EXPECT_FLOAT_EQ(s->screens[SHELL_SCREEN_MAIN_MENU]->root->alpha, 0.0f);
  EXPECT_EQ(s->screens[SHELL_SCREEN_MAIN_MENU]->root->visible, 0);
  EXPECT_FLOAT_EQ(s->screens[SHELL_SCREEN_ATTRACT]->root->alpha, 1.0f);
  EXPECT_EQ(s->attract.step, 1);  // the title, started from the top

  // A pending attract movie times out the menus at once.
  ShellPtr t(shell_create(&a.archive, &r, nullptr));
  t->pending_attract_movie = 3;
  shell_tick(t, 0.01f);
  EXPECT_STREQ(shell_screen_name(t), "AttractMode");
  EXPECT_EQ(t->attract.step, 9);  // the movie step
  EXPECT_EQ(t->attract.movie_index, 3);
  EXPECT_EQ(t->pending_attract_movie, -1);

  // The first start holds the idle timer; the options screen too.
  ShellPtr u(shell_create(&a.archive, nullptr, nullptr));
  shell_set_card_space(u, 1000);
  shell_press(u, SHELL_BUTTON_ACCEPT, 0, 0);  // the autosave warning
  shell_tick(u, 0.3f);
  shell_tick(u, 500.0f);
  EXPECT_STREQ(shell_screen_name(u), "AttractMode");
  EXPECT_FLOAT_EQ(u->idle_timer, 120.0f);
  shell_snapshot(nullptr, &snap);
  EXPECT_EQ(snap.attract_step, 0);
  EXPECT_STREQ(shell_screen_name(nullptr), "");
  EXPECT_EQ(shell_phase(nullptr), 0);
}

TEST_F(ShellTest, SelfRunningPressesEverySixthTick) {
  ShellArchive a(standard_files());
  ShellProfileView view{};
  view.cheat_flags = (int32_t)CHEAT_SELF_RUNNING;
  view.prompt_done = 1;
  ShellReturnRecord r = returned_with(37.5f);
  ShellPtr s(shell_create(&a.archive, &r, &view));
  take_all(s);
  // On the main menu each synthetic press first sets the all-monsters cheat.
  for (int tick = 1; tick <= 12; tick++) {
    shell_tick(s, 0.01f);
    std::vector<ShellEvent> e = take_all(s);
    const int pressed = tick % 6 == 0;
    ASSERT_EQ(!e.empty(), pressed != 0) << tick;
    if (pressed) {
      EXPECT_EQ(e[0].kind, SHELL_EV_CHEATS);
      EXPECT_EQ(e[0].value, (int32_t)(CHEAT_SELF_RUNNING | CHEAT_ALL_MONSTERS));
      EXPECT_FLOAT_EQ(e[0].amount, -1.0f);
    }
  }
  EXPECT_GT(s->idle_timer, 119.0f);  // held up while it runs itself
}

TEST_F(ShellTest, LoadingScreenTimingAndStart) {
  // dt of 1/8 s: the slide ends at the 4th tick, the text fade at the 5th, the start follows.
  const struct {
    const char* what;
    Files files;
    int start_tick;
  } cases[] = {
      {"the fallback document", standard_files(), 6},
      {"the city's own document with bNoIntro",
       with(standard_files(), "Loading_NewYork.bdp", forge_shell_bundle({{"loading.ifc", forge_shell_loading_screen(1)}})),
       1},
      {"no document at all", without(standard_files(), "Loading.bdp"), 1},
  };
  for (const auto& c : cases) {
    ShellArchive a(c.files);
    ShellPtr s(shell_create(&a.archive, nullptr, nullptr));
    ASSERT_NE(s.s, nullptr) << c.what;
    const int32_t monsters[4] = {0, 0, 0, 0};
    shell_apply_selections(s, 1, 0, 0, monsters);
    shell_enter_loading(s);
    EXPECT_STREQ(shell_screen_name(s), "Loading");
    EXPECT_FLOAT_EQ(s->screens[SHELL_SCREEN_ATTRACT]->root->alpha, 0.0f);
    std::vector<ShellEvent> e = take_all(s);
    ASSERT_FALSE(e.empty());
    EXPECT_EQ(e[0].kind, SHELL_EV_MUSIC);  // the music fades out
    shell_press(s, SHELL_BUTTON_ACCEPT, 0, 0);  // swallowed
    EXPECT_TRUE(take_all(s).empty());
    int started = 0;
    for (int tick = 1; tick <= 10 && !started; tick++) {
      shell_tick(s, 0.125f);
      for (const ShellEvent& ev : take_all(s))
        if (ev.kind == SHELL_EV_START_GAME) {
          started = tick;
          EXPECT_EQ(ev.value, 1);
          EXPECT_STREQ(ev.name, "NewYork");
        }
    }
    EXPECT_EQ(started, c.start_tick) << c.what;
    EXPECT_EQ(shell_phase(s), SHELL_PHASE_GAME_START);
    const ShellLoading& l = s->loading;
    if (l.image) {  // the picture's end pose
      EXPECT_FLOAT_EQ(l.image->x, 320);
      EXPECT_FLOAT_EQ(l.image->y, 240);
      EXPECT_FLOAT_EQ(l.image->scale, 2);
      EXPECT_FLOAT_EQ(l.text->alpha, 1);
    }
    for (int i = 0; i < 5; i++) shell_tick(s, 0.125f);
    for (const ShellEvent& ev : take_all(s)) EXPECT_NE(ev.kind, SHELL_EV_START_GAME) << "posted once";
  }
  // A full queue on the tick that would post the start: the start waits for room instead of
  // being lost, which would leave the loading screen up for good.
  ShellArchive a(without(standard_files(), "Loading.bdp"));
  ShellPtr s(shell_create(&a.archive, nullptr, nullptr));
  ASSERT_NE(s.s, nullptr);
  shell_enter_loading(s);
  take_all(s);
  for (int i = 0; i < SHELL_MAX_EVENTS; i++) shell_push_event(s, SHELL_EV_SOUND, 0, 0.0f, "filler");
  shell_tick(s, 0.125f);
  EXPECT_NE(shell_phase(s), SHELL_PHASE_GAME_START);
  take_all(s);
  shell_tick(s, 0.125f);
  int starts = 0;
  for (const ShellEvent& ev : take_all(s)) starts += ev.kind == SHELL_EV_START_GAME;
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(shell_phase(s), SHELL_PHASE_GAME_START);
}

TEST_F(ShellTest, LoadingDotsAndButtonSounds) {
  ShellArchive a(standard_files());
  ShellPtr s(shell_create(&a.archive, nullptr, nullptr));
  shell_set_held(s, 0, 1u);  // held when the screen comes: no sound for it
  shell_show_loading(s);
  take_all(s);
  const int dots[] = {0, 1, 2, 3, 4, 5, 6, 0, 1};
  for (int expect : dots) {
    shell_tick(s, 0.25f);
    EXPECT_EQ(s->loading.dots_count, expect);
    EXPECT_EQ(std::string(s->loading.dots->text), std::string((size_t)expect, '.'));
  }
  std::vector<std::string> sounds;
  auto step = [&](uint32_t held) {
    shell_set_held(s, 0, held);
    shell_tick(s, 0.01f);
    for (const ShellEvent& e : take_all(s))
      if (e.kind == SHELL_EV_SOUND) sounds.push_back(e.name);
  };
  step(1u);
  step(0u);
  step(1u | (1u << 17));
  step(1u | (1u << 17));
  ASSERT_EQ(sounds.size(), 2u);
  EXPECT_EQ(sounds[0], "LD DPad Up");
  EXPECT_EQ(sounds[1], "LD LThumb");
}

TEST_F(ShellTest, KingOfTheWorldLevelGoesStraightToLoading) {
  ShellArchive a(standard_files());
  ShellReturnRecord r = returned_with(37.5f);
  r.quit_to_menu = 0;
  r.level_complete = 1;
  r.game.type = GAME_TYPE_KING_WORLD;
  ShellPtr s(shell_create(&a.archive, &r, nullptr));
  EXPECT_STREQ(shell_screen_name(s), "Loading");
  EXPECT_EQ(s->screens_loaded, 0);
  s->card.mode = CARD_DIALOG_LIST;  // the loading screen still names itself
  EXPECT_STREQ(shell_screen_name(s), "Loading");
  s->card.mode = CARD_DIALOG_CLOSED;
}

TEST_F(ShellTest, VictorySequenceMoviesAndSkips) {
  for (int with_vshell = 1; with_vshell >= 0; with_vshell--) {
    ShellArchive a(with_vshell ? standard_files() : without(standard_files(), "VShell.bdp"));
    ShellReturnRecord r = returned_with(37.5f);
    r.campaign_finished = 1;
    ShellPtr s(shell_create(&a.archive, &r, nullptr));
    ASSERT_NE(s.s, nullptr);
    EXPECT_EQ(shell_phase(s), SHELL_PHASE_VICTORY);
    EXPECT_STREQ(shell_screen_name(s), "Victory");
    std::vector<ShellEvent> e = take_all(s);
    ASSERT_EQ(e.size(), 3u) << describe(e);
    EXPECT_EQ(e[0].kind, SHELL_EV_MUSIC);
    EXPECT_EQ(e[1].kind, SHELL_EV_PROFILE_DIRTY);
    EXPECT_EQ(e[2].kind, SHELL_EV_MOVIE);
    EXPECT_STREQ(e[2].name, "Victory");
    // The first frame's tick runs before the movie is opened: "Victory" is not counted out.
    shell_tick(s, 1.0f / 60);
    EXPECT_TRUE(take_all(s).empty());
    EXPECT_NEAR(shell_movie_clock(s), 1.0f / 60, 1e-6);
    if (with_vshell) {
      shell_movie_started(s);  // it runs until it is reported over
      shell_tick(s, 100.0f);
      EXPECT_TRUE(take_all(s).empty());
      shell_movie_over(s);
      shell_tick(s, 1.0f / 60);
    } else {
      shell_tick(s, SHELL_MOVIE_FALLBACK_SECONDS);  // never opened: the fallback time
    }
    e = take_all(s);
    ASSERT_EQ(e.size(), 1u) << describe(e);
    EXPECT_STREQ(e[0].name, "Credits");
    EXPECT_STREQ(shell_screen_name(s), "Victory");
    if (with_vshell) {
      shell_press(s, SHELL_BUTTON_ACCEPT, 0, 0);  // skips "Credits"
    } else {
      shell_tick(s, 1.0f / 60);  // "Credits" never opened: over on the next tick
    }
    EXPECT_EQ(shell_phase(s), SHELL_PHASE_MENUS);
    EXPECT_STREQ(shell_screen_name(s), "MainMenu");
    EXPECT_EQ(s->screens_loaded, 1);
    EXPECT_FLOAT_EQ(shell_movie_clock(s), -1.0f);
    e = take_all(s);
    ASSERT_EQ(e.size(), 1u) << describe(e);
    EXPECT_STREQ(e[0].name, "Velmo");
  }
}

// The main menu's items: the title band, the heading's glyphs, the "campaign" bar.
TEST_F(ShellTest, MainMenuItemList) {
  // A bare main menu: its title, heading and one rectangle.
  ShellArchive a(with(standard_files(), "Shell.bdp",
                      forge_shell_bundle({{"AttractMode.ifc", forge_shell_attract_screen()},
                                          {"MainMenu.ifc", forge_shell_main_menu_screen()}})));
  ShellReturnRecord r = returned_with(37.5f);
  ShellPtr s(shell_create(&a.archive, &r, nullptr));
  std::vector<GuiDrawItem> items(4096);
  const int n = gui_build_draw_items(s, items.data(), 4096);
  struct Expect {
    float x0, y0, x1, y1;
    char glyph;  // 0 for a plain rectangle
  };
  const std::vector<Expect> want = {
      {120, 40, 520, 100, 0}, {0, 0, 0, 0, 'M'}, {0, 0, 0, 0, 'A'}, {0, 0, 0, 0, 'I'}, {0, 0, 0, 0, 'N'},
      {0, 0, 0, 0, 'M'},      {0, 0, 0, 0, 'E'}, {0, 0, 0, 0, 'N'}, {0, 0, 0, 0, 'U'}, {200, 200, 440, 230, 0},
  };
  ASSERT_EQ(n, (int)want.size());
  for (int i = 0; i < n; i++) {
    const GuiDrawItem& it = items[(size_t)i];
    if (want[i].glyph) {
      EXPECT_EQ(forge_hud_glyph_char(it.s0), want[i].glyph) << i;
      EXPECT_NE(it.bundle, nullptr);
      EXPECT_GE(it.y0, 50.0f);
    } else {
      EXPECT_FLOAT_EQ(it.x0, want[i].x0) << i;
      EXPECT_FLOAT_EQ(it.y0, want[i].y0) << i;
      EXPECT_FLOAT_EQ(it.x1, want[i].x1) << i;
      EXPECT_FLOAT_EQ(it.y1, want[i].y1) << i;
      EXPECT_EQ(it.bundle, nullptr);
    }
  }
  EXPECT_NEAR(items[0].r, 0x20 / 255.0f, 1e-6);
  EXPECT_NEAR(items[0].b, 0xE0 / 255.0f, 1e-6);
  EXPECT_EQ(gui_build_draw_items(nullptr, items.data(), 4096), 0);
  GuiSceneItem scene[4];
  EXPECT_EQ(gui_collect_scene_items(s, scene, 4), 0);
}

TEST_F(ShellTest, EffectRequestBits) {
  ShellArchive a(standard_files());
  ShellPtr s(shell_create(&a.archive, nullptr, nullptr));
  GuiNode w{};
  w.type = GUI_NODE_SCENE;
  w.scene_kind = GUI_SCENE_EFFECT;
  w.scene_flags = 0x1201;
  gui_effect_clear_requests(s, &w);
  EXPECT_EQ(w.scene_flags, 0x0001u);
  w.scene_kind = GUI_SCENE_MESH;
  w.scene_flags = 0x1201;
  gui_effect_clear_requests(s, &w);
  EXPECT_EQ(w.scene_flags, 0x1201u);
}

}  // namespace
