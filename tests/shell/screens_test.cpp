// The front-end screens driven through presses and ticks: the attract sequence's timing and demo
// set-up, the main menu's navigation, cheat wheels and retro-games panel, and the monster select
// screen's cards up to the game start record.
#include "shell/attract.h"
#include "shell/main_menu.h"
#include "shell/monster_select.h"
#include "shell/screen_handler.h"
#include "shell/shell.h"
#include "shell/shell_loading.h"
#include "shell/shell_screens.h"

#include "data/archive.h"
#include "tests/forge/forge_archive.h"
#include "tests/shell/shell_fixture.h"
#include "tests/forge/forge_hud.h"
#include "tests/forge/forge_io.h"
#include "tests/forge/forge_shell.h"
#include "tests/forge/forge_shell_screens.h"
#include "tests/forge/forge_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Fixture {
  std::string dir = forge_temp_dir("screens");
  Archive archive{};
  Fixture() {
    std::vector<ForgeArchiveFile> files;
    forge_shell_files(&files, {"Bruntle", "Mossica", "Togwin"}, {"Chicago", "NewYork"});
    files.push_back({"CommonGUI.bdp", forge_hud_common_gui_bundle()});
    forge_put_bytes(dir + "/GORVATH.VOL", forge_archive(files));
    EXPECT_EQ(archive_open(&archive, (dir + "/GORVATH.VOL").c_str()), 0);
  }
  ~Fixture() {
    archive_close(&archive);
    forge_remove_tree(dir);
  }
};

// The names of the events of one kind, in order.
std::vector<std::string> names_of(const std::vector<ShellEvent>& events, int kind) {
  std::vector<std::string> out;
  for (const ShellEvent& e : events)
    if (e.kind == kind) out.push_back(e.name);
  return out;
}

ShellProfileView menu_view(int four_players = 0) {
  ShellProfileView v{};
  v.prompt_done = 1;
  v.region = 1;
  v.four_players = four_players;
  for (int p = 0; p < 4; p++) v.monster_flags[p][0] = v.monster_flags[p][1] = MONSTER_UNLOCKED;
  v.city_flags[0] = CITY_UNLOCKED;
  return v;
}

GuiNode* widget(Shell* s, int screen, const char* name) {
  return gui_find_node(s->screens[screen]->root, name);
}

GuiNode* card_widget(Shell* s, int seat, const char* name) {
  GuiNode* card = s->cards[seat].widget;
  return card ? gui_find_node(card->first_child, name) : nullptr;
}

void press(Shell* s, int button, int argument = 0, int pad = 0) { shell_press(s, button, argument, pad); }

// The minimal-standard generator, for the demo's expected draws.
uint32_t next(uint32_t* state) {
  *state = (uint32_t)(((uint64_t)*state * 16807u) % 2147483647u);
  return *state;
}

class ScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shell_self_running_reset();
    shell_attract_reset_demo_counter();
  }
  void TearDown() override {
    shell_self_running_reset();
    shell_attract_reset_demo_counter();
  }
  Fixture f;
};

TEST_F(ScreensTest, FirstStartRunsTheWarningTitleAndMoviesThenTheMenus) {
  for (const float fps : {60.0f, 30.0f}) {
    ShellPtr s(shell_create(&f.archive, nullptr, nullptr));
    ASSERT_NE(s.s, nullptr);
    shell_set_card_space(s, 1000);
    const float dt = 1.0f / fps;
    // Step 0: the autosave warning holds the sequence until it is accepted.
    EXPECT_EQ(s->attract.step, 0);
    EXPECT_EQ(s->card.mode, CARD_DIALOG_MESSAGE);
    EXPECT_EQ(s->attract.press_start->visible, 0);
    for (int i = 0; i < 30; i++) shell_tick(s, dt);
    EXPECT_EQ(s->attract.step, 0);
    press(s, SHELL_BUTTON_ACCEPT);
    shell_tick(s, dt);  // the dialog closes the warning
    EXPECT_EQ(s->attract.step, 0);
    shell_tick(s, dt);
    ASSERT_EQ(s->attract.step, 1) << fps;
    // Step 1: 116 frames of 1/60 s whatever the display rate.
    int ticks = 0;
    while (s->attract.step == 1 && ticks < 1000) {
      shell_tick(s, dt);
      ticks++;
    }
    EXPECT_NEAR(ticks * dt, 116.0f / 60.0f, 1e-4) << fps;
    // The movies cannot be opened here: each is skipped on the next tick; start skips one too.
    std::vector<ShellEvent> events = take_all(s);
    EXPECT_EQ(s->attract.step, 2);
    press(s, SHELL_BUTTON_START);
    EXPECT_EQ(s->attract.step, 3);
    for (int i = 0; i < 10 && s->current_screen == SHELL_SCREEN_ATTRACT; i++) {
      shell_tick(s, dt);
      std::vector<ShellEvent> more = take_all(s);
      events.insert(events.end(), more.begin(), more.end());
    }
    EXPECT_EQ(names_of(events, SHELL_EV_MOVIE), (std::vector<std::string>{"tarsel", "quillmark", "digital", "intro"}));
    EXPECT_EQ(names_of(events, SHELL_EV_MUSIC), (std::vector<std::string>{"", "Velmo"}));  // off, then the menus
    EXPECT_STREQ(shell_screen_name(s), "MainMenu");
    EXPECT_EQ(shell_phase(s), SHELL_PHASE_MENUS);
    EXPECT_EQ(s->returned, 1);
    EXPECT_EQ(s->attract_demo_started, 0);
  }
}

TEST_F(ScreensTest, AttractLoopMoviesWaitFiveSecondsAndStartLeavesForTheMenus) {
  ShellReturnRecord r = returned_with(0.0f);  // back from a demo: the loop goes on
  r.attract_step_base = 1;
  ShellPtr s(shell_create(&f.archive, &r, nullptr));
  ASSERT_NE(s.s, nullptr);
  EXPECT_EQ(shell_phase(s), SHELL_PHASE_ATTRACT);
  ASSERT_EQ(s->attract.step, 2);  // "tarsel"
  EXPECT_NE(s->attract.press_start->flags & GUI_FLAG_PULSE, 0u);
  int ticks = 0;
  while (s->attract.step == 2 && ticks < 1000) {
    shell_tick(s, 0.1f);
    ticks++;
  }
  EXPECT_NEAR(ticks, 50, 1);  // 5 s unreported, then the next movie
  EXPECT_EQ(s->attract.step, 3);
  // A reported movie runs until it is reported over; a press in the last frame holds its time.
  shell_movie_started(s);
  for (int i = 0; i < 100; i++) shell_tick(s, 0.1f);
  EXPECT_EQ(s->attract.step, 3);
  EXPECT_NEAR(shell_movie_clock(s), 10.0f, 1e-3);
  shell_movie_over(s);
  shell_tick(s, 0.1f);
  EXPECT_EQ(s->attract.step, 4);
  take_all(s);
  press(s, SHELL_BUTTON_START);  // in the loop start leaves for the menus
  EXPECT_STREQ(shell_screen_name(s), "MainMenu");
  EXPECT_EQ(shell_phase(s), SHELL_PHASE_MENUS);
  EXPECT_EQ(names_of(take_all(s), SHELL_EV_MUSIC), (std::vector<std::string>{"Velmo"}));
  EXPECT_EQ(s->attract.movie_playing, 0);
}

TEST_F(ScreensTest, AttractDemoFollowsItsCounterAndSeed) {
  for (const int counter_before : {3, 64, 10}) {
    for (int k = 0; k < 2; k++) {  // the same counter twice gives the same game
      shell_attract_reset_demo_counter();
      while (shell_attract_demo_counter() != counter_before) {
        ShellReturnRecord r = returned_with(0.0f);
        r.attract_step_base = 6;
        ShellPtr t(shell_create(&f.archive, &r, nullptr));
      }
      ShellReturnRecord r = returned_with(0.0f);
      r.attract_step_base = 6;  // the next step is the demo
      ShellPtr s(shell_create(&f.archive, &r, nullptr));
      ASSERT_NE(s.s, nullptr);
      const int counter = counter_before < 64 ? counter_before + 1 : 0;
      EXPECT_EQ(shell_attract_demo_counter(), counter);
      EXPECT_TRUE(s->loading.active);
      EXPECT_EQ(s->attract_demo_started, 1);
      std::vector<ShellEvent> all = take_all(s);
      std::vector<ShellEvent> e;
      for (const ShellEvent& x : all)
        if (x.kind == SHELL_EV_ATTRACT_DEMO) e.push_back(x);
      ASSERT_EQ(e.size(), 1u);
      EXPECT_EQ(e[0].value, counter);

      uint32_t state = (uint32_t)counter * 7 + 1;
      state = (next(&state) >> 8) & 0xFFFF;
      if (state == 0) state = 19239;
      const GameStartRecord& g = s->start;
      EXPECT_EQ(g.type, GAME_TYPE_ATTRACT);
      EXPECT_EQ(g.night, (int)((next(&state) >> 8) & 1));
      const int city = (int)(2.0f * ((float)next(&state) / 2147483648.0f));
      EXPECT_EQ(g.city_index, city < 1 ? city : 1);
      EXPECT_STREQ(g.city_name, g.city_index ? "NewYork" : "Chicago");
      EXPECT_STREQ(e[0].name, g.city_name);
      EXPECT_EQ(g.start_block, (int)((float)next(&state) / 2147483648.0f * 6.0f));
      EXPECT_EQ(g.seed_a, (next(&state) >> 8) & 0xFFFF);
      EXPECT_EQ(g.seed_b, (next(&state) >> 8) & 0xFFFF);
      const int players = (next(&state) >> 8) & 1 ? 2 : 1;
      EXPECT_EQ(g.players, players);
      EXPECT_EQ(g.bots, players);
      const char* const names[3] = {"Bruntle", "Mossica", "Togwin"};
      for (int p = 0; p < players; p++) {
        const int m = (int)(3.0f * ((float)next(&state) / 2147483648.0f));
        EXPECT_EQ(g.monster_index[p], m < 2 ? m : 2);
        EXPECT_STREQ(g.monster_name[p], names[g.monster_index[p]]);
      }
    }
  }
}

TEST_F(ScreensTest, MovieByIndexAndItsEnd) {
  const struct {
    int index, region;
    const char* movie;
  } movies[] = {{0, 1, "intro"}, {1, 1, "victory"}, {2, 1, "credits"}, {3, 0, "tipoffs"},
                {3, 1, "credits"}, {10, 1, "tipoffs"}, {7, 0, "credits"}};
  for (const auto& m : movies) EXPECT_STREQ(shell_attract_movie_name(m.index, m.region), m.movie) << m.index;

  // A pending movie from the menus: the shell tick returns to the attract mode's movie step, whose
  // end goes back to the menus with the digit cheat.
  ShellProfileView v = menu_view();
  ShellReturnRecord r = returned_with(37.5f);
  ShellPtr s(shell_create(&f.archive, &r, &v));
  s->pending_attract_movie = 10;
  shell_tick(s, 0.01f);
  EXPECT_EQ(s->attract.step, ATTRACT_MOVIE_STEP);
  EXPECT_EQ(s->attract.press_start->visible, 0);
  std::vector<ShellEvent> e = take_all(s);
  EXPECT_EQ(names_of(e, SHELL_EV_MOVIE), (std::vector<std::string>{"tipoffs"}));
  for (int i = 0; i < 60 && s->current_screen == SHELL_SCREEN_ATTRACT; i++) shell_tick(s, 0.1f);
  EXPECT_STREQ(shell_screen_name(s), "MainMenu");
  EXPECT_EQ(s->attract_step_base, 0);
  EXPECT_NE(s->cheat_flags & CHEAT_DIGIT, 0u);
  e = take_all(s);
  ASSERT_FALSE(e.empty());
  EXPECT_EQ(e[0].kind, SHELL_EV_CHEATS);
  EXPECT_FLOAT_EQ(e[0].amount, -1.0f);
}

class MainMenuTest : public ScreensTest {
 protected:
  ShellProfileView view = menu_view();
  ShellReturnRecord ret = returned_with(60.0f);
  Shell* open() {
    Shell* s = shell_create(&f.archive, &ret, &view);
    take_all(s);
    return s;
  }
};

TEST_F(MainMenuTest, PlayModesWrapAndTheListsOfferWhatTheModeAllows) {
  ShellPtr s(open());
  ASSERT_STREQ(shell_screen_name(s), "MainMenu");
  GuiNode* mode = widget(s, SHELL_SCREEN_MAIN_MENU, "playmode");
  EXPECT_STREQ(mode->text, "CAMPAIGN");
  press(s, SHELL_BUTTON_LEFT);
  EXPECT_STREQ(mode->text, "TIMED RUN");
  press(s, SHELL_BUTTON_RIGHT);
  EXPECT_STREQ(mode->text, "CAMPAIGN");
  EXPECT_EQ(names_of(take_all(s), SHELL_EV_SOUND), (std::vector<std::string>{"Rollover", "Rollover"}));
  // The current mode's icon is green and grows to 1.4, the others red at 0.9.
  shell_tick(s, 1.0f);
  GuiNode* campaign = widget(s, SHELL_SCREEN_MAIN_MENU, "campaign");
  GuiNode* timed = widget(s, SHELL_SCREEN_MAIN_MENU, "timedrun");
  EXPECT_FLOAT_EQ(campaign->scale, 1.4f);
  EXPECT_NEAR(campaign->color[1], 198.0f / 255, 1e-6);
  EXPECT_FLOAT_EQ(timed->scale, 0.9f);
  EXPECT_NEAR(timed->color[0], 150.0f / 255, 1e-6);
  // An icon with its own 3-D matrix takes the scale once: an identity matrix with that 3-D scale.
  timed->transform_3d = 1;
  timed->scale = 1.0f;
  shell_tick(s, 1.0f);
  EXPECT_FLOAT_EQ(timed->matrix[0] * timed->scale_3d, 0.9f);
  EXPECT_FLOAT_EQ(timed->matrix[4] * timed->scale_3d, 0.9f);

  // Campaign: "1 Player" offered, up on the first entry keeps it and still sounds.
  press(s, SHELL_BUTTON_ACCEPT);
  EXPECT_EQ(s->menus.menu_level, MENU_LEVEL_PLAYERS);
  GuiNode* players = s->menus.players_list;
  EXPECT_EQ(players->list_selection, 0);
  take_all(s);
  press(s, SHELL_BUTTON_UP);
  EXPECT_EQ(players->list_selection, 0);
  EXPECT_EQ(names_of(take_all(s), SHELL_EV_SOUND), (std::vector<std::string>{"Rollover"}));
  press(s, SHELL_BUTTON_BACK);
  EXPECT_EQ(s->menus.menu_level, MENU_LEVEL_MODES);

  // King of the city with the four-player setting: 3 players offer 3+0, 2+1 and 1+2, the last chosen.
  s->view.four_players = 1;
  press(s, SHELL_BUTTON_RIGHT);
  press(s, SHELL_BUTTON_ACCEPT);
  EXPECT_EQ(s->start.type, GAME_TYPE_KING_CITY);
  EXPECT_EQ(widget(s, SHELL_SCREEN_MAIN_MENU, "1 Player")->visible, 0);
  EXPECT_EQ(players->list_selection, 1);
  press(s, SHELL_BUTTON_DOWN);
  press(s, SHELL_BUTTON_ACCEPT);
  EXPECT_EQ(s->menus.menu_level, MENU_LEVEL_BOTS);
  GuiNode* bots = s->menus.bots_list;
  const char* const people[3] = {"3", "2", "1"};
  const char* const computers[3] = {"0", "1", "2"};
  int k = 0;
  for (GuiNode* e = bots->first_child; e; e = e->next_sibling, k++) {
    EXPECT_EQ(e->visible, k < 3 ? 1 : 0) << k;
    if (k < 3) {
      EXPECT_STREQ(e->text, people[k]);
      EXPECT_STREQ(gui_find_node(e->first_child, "computer")->text, computers[k]);
    }
  }
  EXPECT_EQ(bots->list_selection, 2);
  EXPECT_STREQ(widget(s, SHELL_SCREEN_MAIN_MENU, "nb_title")->text, "3 PLAYERS: PEOPLE");
  press(s, SHELL_BUTTON_ACCEPT);
  EXPECT_STREQ(shell_screen_name(s), "MonsterSelect");
  EXPECT_EQ(s->start.players, 3);
  EXPECT_EQ(s->start.bots, 2);
}

TEST_F(MainMenuTest, CampaignPlayersGoStraightToTheMonstersWithProgress) {
  view.four_players = 1;
  ShellPtr s(open());
  press(s, SHELL_BUTTON_ACCEPT);
  EXPECT_EQ(widget(s, SHELL_SCREEN_MAIN_MENU, "3 Player")->visible, 0);
  EXPECT_EQ(widget(s, SHELL_SCREEN_MAIN_MENU, "1 Player")->visible, 1);
  press(s, SHELL_BUTTON_DOWN);
  take_all(s);
  press(s, SHELL_BUTTON_ACCEPT);
  EXPECT_STREQ(shell_screen_name(s), "MonsterSelect");
  EXPECT_EQ(s->start.players, 2);
  EXPECT_EQ(s->start.bots, 0);
  bool progress = false;
  for (const ShellEvent& e : take_all(s)) progress |= e.kind == SHELL_EV_PROGRESS && e.value == 1;
  EXPECT_TRUE(progress);
}

// Turns the wheels to a six-digit code and accepts it.
void enter_code(Shell* s, const char* code) {
  for (int w = 0; w < 6; w++) {
    const int d = code[w] - '0';
    for (int i = 0; i < d; i++) press(s, SHELL_BUTTON_UP);
    press(s, SHELL_BUTTON_RIGHT);
  }
  press(s, SHELL_BUTTON_ACCEPT);
}

TEST_F(MainMenuTest, CheatMenuOpensOnBothTriggersAndChecksTheCode) {
  const struct {
    const char* code;
    const char* sound;
    int queued;          // a SHELL_EV_CHEATS event
    uint32_t flags;
    int pending_movie;
  } cases[] = {
      {"590386", "Cheat_valid", 1, CHEAT_ALL_MONSTERS | CHEAT_ALL_CITIES, -1},
      {"848205", "Cheat_valid", 1, CHEAT_ONE_HIT_COLLAPSE, -1},
      {"123456", "Cheat_Invalid", 0, 0, -1},
      {"582043", "Cheat_valid", 1, CHEAT_DIGIT, 3},
      {"836179", "Cheat_valid", 1, 0, -1},
  };
  for (const auto& c : cases) {
    ShellPtr s(open());
    shell_set_held(s, 0.0f, 64);  // one trigger alone does nothing
    shell_tick(s, 0.01f);
    EXPECT_EQ(s->menus.menu_level, MENU_LEVEL_MODES);
    shell_set_held(s, 0.0f, 192);
    shell_tick(s, 0.01f);
    ASSERT_EQ(s->menus.menu_level, MENU_LEVEL_CHEATS) << c.code;
    shell_set_held(s, 0.0f, 0);
    take_all(s);
    enter_code(s, c.code);
    // The wheels show the code: one digit image each and the digit text.
    GuiNode* wheel3 = gui_find_node(widget(s, SHELL_SCREEN_MAIN_MENU, "CheatMenu")->first_child, "wheel3");
    int shown = 0, index = 0;
    for (GuiNode* d = wheel3->first_child; d; d = d->next_sibling, index++)
      if (d->visible) shown = index;
    EXPECT_EQ(shown, c.code[3] - '0');
    EXPECT_EQ(s->main_menu.digit_texts[3]->text[0], c.code[3]);
    std::vector<ShellEvent> e = take_all(s);
    std::vector<std::string> sounds = names_of(e, SHELL_EV_SOUND);
    EXPECT_EQ(sounds.back(), c.sound) << c.code;
    int queued = 0;
    for (const ShellEvent& x : e)
      if (x.kind == SHELL_EV_CHEATS) {
        queued++;
        EXPECT_EQ((uint32_t)x.value, c.flags);
      }
    EXPECT_EQ(queued, c.queued) << c.code;
    EXPECT_EQ((uint32_t)s->cheat_flags, c.flags) << c.code;
    EXPECT_EQ(s->pending_attract_movie, c.pending_movie);
    EXPECT_EQ(s->menus.menu_level, MENU_LEVEL_MODES);
  }
}

// With a full queue a valid code changes the shell's flags copy, but the profile is not told.
TEST_F(MainMenuTest, ValidCheatWithAFullQueueChangesOnlyTheShellsFlags) {
  ShellPtr s(open());
  shell_set_held(s, 0.0f, 192);
  shell_tick(s, 0.01f);
  shell_set_held(s, 0.0f, 0);
  for (int i = 0; i < SHELL_MAX_EVENTS; i++) shell_push_event(s, SHELL_EV_SOUND, 0, 0.0f, "filler");
  enter_code(s, "604957");
  EXPECT_EQ((uint32_t)s->cheat_flags, CHEAT_ALL_CITIES);
  for (const ShellEvent& e : take_all(s)) EXPECT_NE(e.kind, SHELL_EV_CHEATS);
}

TEST_F(MainMenuTest, EveryRetroRequestLaunchesAndBackWaitsForIt) {
  ShellPtr s(open());
  auto launches = [&](float seconds) {
    int n = 0;
    for (int i = 0; i < (int)std::lround(seconds / 0.05f); i++) {
      shell_tick(s, 0.05f);
      for (const ShellEvent& e : take_all(s))
        if (e.kind == SHELL_EV_RETRO_GAME) {
          EXPECT_STREQ(e.name, e.value == 0 ? "gorvath" : "gxk");
          n++;
        }
    }
    return n;
  };
  for (int round = 0; round < 3; round++) {  // the second and third requests work like the first
    press(s, SHELL_BUTTON_EXTRA, 0);
    ASSERT_EQ(s->menus.menu_level, MENU_LEVEL_RETRO) << round;
    if (round == 2) press(s, SHELL_BUTTON_RIGHT);
    press(s, SHELL_BUTTON_ACCEPT);
    EXPECT_EQ(launches(0.2f), 0) << round;
    EXPECT_EQ(launches(0.1f), 1) << round;
    EXPECT_EQ(s->menus.menu_level, MENU_LEVEL_MODES) << round;
  }
  EXPECT_EQ(s->main_menu.retro_selection, 1);
  // Back with a launch pending is ignored: the launch still fires and closes the panel.
  press(s, SHELL_BUTTON_EXTRA, 0);
  press(s, SHELL_BUTTON_ACCEPT);
  take_all(s);
  press(s, SHELL_BUTTON_BACK);
  EXPECT_EQ(s->menus.menu_level, MENU_LEVEL_RETRO);
  EXPECT_TRUE(take_all(s).empty());  // no "Cancel"
  EXPECT_EQ(launches(0.3f), 1);
  EXPECT_EQ(s->menus.menu_level, MENU_LEVEL_MODES);
  for (int i = 0; i < 6; i++) shell_tick(s, 0.1f);
  EXPECT_FLOAT_EQ(s->main_menu.retro_panel->alpha, 0.0f);
  // Back without a request closes it too.
  press(s, SHELL_BUTTON_EXTRA, 0);
  shell_tick(s, 0.5f);
  press(s, SHELL_BUTTON_BACK);
  EXPECT_EQ(s->menus.menu_level, MENU_LEVEL_MODES);
}

TEST_F(MainMenuTest, TipoffsEntryPlaysItsMovieOnTheUsRelease) {
  view.region = 0;
  view.language = 0;
  ShellPtr s(open());
  EXPECT_EQ(s->main_menu.retro_highest, 2);
  press(s, SHELL_BUTTON_EXTRA, 0);
  for (int i = 0; i < 4; i++) press(s, SHELL_BUTTON_RIGHT);
  EXPECT_EQ(s->main_menu.retro_selection, 2);
  EXPECT_EQ(s->main_menu.retro_entries[2]->visible, 1);
  EXPECT_EQ(s->main_menu.retro_entries[0]->visible, 0);
  press(s, SHELL_BUTTON_ACCEPT);
  shell_tick(s, 0.01f);  // the launch sets the pending movie, the idle check of the same tick takes it
  EXPECT_EQ(s->pending_attract_movie, -1);
  EXPECT_EQ(s->current_screen, SHELL_SCREEN_ATTRACT);
  EXPECT_EQ(s->attract.step, ATTRACT_MOVIE_STEP);
  EXPECT_EQ(s->attract.movie_index, 10);
}

// Only pad 0's enter and leave reach the screens.
TEST_F(MainMenuTest, EnterAndLeaveComeOnlyFromPadZero) {
  ShellPtr s(open());
  s->options.sound->slider_value = 7;
  s->sheet.taken[0] = 2;
  for (int pad : {1, 0}) {
    shell_screen_message(s, SHELL_SCREEN_OPTIONS, SHELL_MSG_ENTER, 0, pad, 0);
    shell_screen_message(s, SHELL_SCREEN_MONSTER_SHEET, SHELL_MSG_ENTER, 0, pad, 0);
    shell_screen_message(s, SHELL_SCREEN_CITY_SELECT, SHELL_MSG_ENTER, 0, pad, 0);
    EXPECT_EQ(s->options.sound->slider_value, pad ? 7.0f : 0.0f) << pad;  // the view's volume 0
    EXPECT_EQ(s->sheet.taken[0], pad ? 2 : -1) << pad;
    EXPECT_EQ(s->city_select.state, pad ? 1 : 2) << pad;
  }
  shell_screen_message(s, SHELL_SCREEN_CITY_SELECT, SHELL_MSG_LEAVE, 0, 1, 0);
  EXPECT_EQ(s->city_select.state, 2);
  shell_screen_message(s, SHELL_SCREEN_CITY_SELECT, SHELL_MSG_LEAVE, 0, 0, 0);
  EXPECT_EQ(s->city_select.state, 1);
}

class MonsterSelectTest : public MainMenuTest {};

TEST_F(MonsterSelectTest, CardShowsTheSampleMonsterAndFlips) {
  ShellPtr s(open());
  press(s, SHELL_BUTTON_ACCEPT);  // campaign
  press(s, SHELL_BUTTON_ACCEPT);  // 1 player
  ASSERT_STREQ(shell_screen_name(s), "MonsterSelect");
  EXPECT_EQ(s->cards[0].count, 2);  // Bruntle and Mossica unlocked, Togwin locked
  EXPECT_EQ(shell_card_monster(s, 0), 0);
  EXPECT_STREQ(card_widget(s, 0, "name")->text, "BRUNTLE");
  EXPECT_EQ(card_widget(s, 0, "base")->image_found, 1);
  EXPECT_EQ(card_widget(s, 0, "head")->image_found, 1);
  EXPECT_STREQ(card_widget(s, 0, "mutation")->text, "MUTATION: STONE SKIN");
  for (int a = 0; a < 3; a++) {
    char name[32];
    std::snprintf(name, sizeof name, "ability%d", a);
    EXPECT_FLOAT_EQ(gui_find_node(card_widget(s, 0, name)->first_child, "slider")->slider_value, forge_shell_ability(0, a));
  }
  EXPECT_FLOAT_EQ(s->cards[0].scale, 1.15f);
  EXPECT_EQ(widget(s, SHELL_SCREEN_MONSTER_SELECT, "1 Player")->visible, 1);
  EXPECT_EQ(widget(s, SHELL_SCREEN_MONSTER_SELECT, "2 Player")->visible, 0);

  // Browsing wraps through the list.
  press(s, SHELL_BUTTON_RIGHT);
  EXPECT_STREQ(card_widget(s, 0, "name")->text, "MOSSICA");
  press(s, SHELL_BUTTON_RIGHT);
  EXPECT_STREQ(card_widget(s, 0, "name")->text, "BRUNTLE");
  press(s, SHELL_BUTTON_LEFT);
  EXPECT_EQ(shell_card_monster(s, 0), 1);
  press(s, SHELL_BUTTON_LEFT);

  // A flip: the front shrinks, the back grows, two eighths of a second each way.
  press(s, SHELL_BUTTON_EXTRA, 0);
  EXPECT_EQ(s->cards[0].flip_state, CARD_FRONT_SHRINKING);
  press(s, SHELL_BUTTON_RIGHT);  // not at rest: ignored
  EXPECT_EQ(shell_card_monster(s, 0), 0);
  for (int i = 0; i < 8; i++) shell_tick(s, 1.0f / 60);
  EXPECT_EQ(s->cards[0].flip_state, CARD_BACK_GROWING);
  EXPECT_EQ(card_widget(s, 0, "backside")->visible, 1);
  EXPECT_EQ(card_widget(s, 0, "monster")->visible, 0);
  for (int i = 0; i < 8; i++) shell_tick(s, 1.0f / 60);
  EXPECT_EQ(s->cards[0].flip_state, CARD_BACK);
  EXPECT_FLOAT_EQ(s->cards[0].widget->hscale, 1.15f);
  // Accept on the back turns the card to the front and confirms it.
  take_all(s);
  press(s, SHELL_BUTTON_ACCEPT);
  EXPECT_EQ(s->cards[0].flip_state, CARD_BACK_SHRINKING);
  EXPECT_STREQ(shell_screen_name(s), "CitySelect");
  EXPECT_EQ(s->start.monster_index[0], 0);
  EXPECT_STREQ(s->start.monster_name[0], "Bruntle");
}

TEST_F(MonsterSelectTest, RebuiltCardsFollowAChangedProfile) {
  ShellPtr s(open());
  press(s, SHELL_BUTTON_ACCEPT);
  press(s, SHELL_BUTTON_ACCEPT);
  press(s, SHELL_BUTTON_RIGHT);
  ASSERT_EQ(shell_card_monster(s, 0), 1);
  // A loaded profile unlocks Togwin and locks Mossica: the card leaves the monster it lost.
  s->view.monster_flags[0][1] = 0;
  s->view.monster_flags[0][2] = MONSTER_UNLOCKED;
  shell_rebuild_cards(s, -1);
  EXPECT_EQ(s->cards[0].count, 2);
  EXPECT_EQ(shell_card_monster(s, 0), 0);
  EXPECT_STREQ(card_widget(s, 0, "name")->text, "BRUNTLE");
  EXPECT_EQ(s->active_pads, 0xFFFFFFFFu);
  press(s, SHELL_BUTTON_RIGHT);
  EXPECT_EQ(shell_card_monster(s, 0), 2);
  // With every monster cheat, a locked one comes in.
  s->cheat_flags |= CHEAT_ALL_MONSTERS;
  shell_rebuild_cards(s, 0);
  EXPECT_EQ(s->cards[0].count, 3);
  EXPECT_EQ(shell_card_monster(s, 0), 2);
}

TEST_F(MonsterSelectTest, PadZeroDrivesTheComputerCardsInTurn) {
  view.four_players = 1;
  ShellPtr s(open());
  press(s, SHELL_BUTTON_RIGHT);   // king of the city
  press(s, SHELL_BUTTON_ACCEPT);
  press(s, SHELL_BUTTON_DOWN);    // 3 players
  press(s, SHELL_BUTTON_ACCEPT);
  press(s, SHELL_BUTTON_ACCEPT);  // 1 person, 2 computer players
  ASSERT_STREQ(shell_screen_name(s), "MonsterSelect");
  EXPECT_FLOAT_EQ(s->cards[0].scale, 0.85f);
  EXPECT_STREQ(gui_find_node(s->monster_select.layout->first_child, "playerId0")->text, "P1");
  EXPECT_STREQ(gui_find_node(s->monster_select.layout->first_child, "playerId2")->text, "Bot2");
  // No two cards start on the same monster.
  EXPECT_NE(shell_card_monster(s, 0), shell_card_monster(s, 1));
  press(s, SHELL_BUTTON_ACCEPT);
  EXPECT_EQ(s->menus.chosen_mask, 1);
  press(s, SHELL_BUTTON_ACCEPT);
  EXPECT_EQ(s->menus.chosen_mask, 3);
  EXPECT_EQ(shell_pad0_target_card(s, SHELL_BUTTON_ACCEPT), 2);
  press(s, SHELL_BUTTON_BACK);  // card 2 is unconfirmed: back releases card 1
  EXPECT_EQ(s->menus.chosen_mask, 1);
  press(s, SHELL_BUTTON_BACK);  // card 1 is unconfirmed now: back releases card 0
  EXPECT_EQ(s->menus.chosen_mask, 0);
  press(s, SHELL_BUTTON_BACK);  // nothing confirmed: back to the main menu
  EXPECT_STREQ(shell_screen_name(s), "MainMenu");
  EXPECT_EQ(s->quit_to_menu, 1);
}

TEST_F(MonsterSelectTest, ScriptedRunStartsKingOfTheWorldWithItsRecord) {
  ShellPtr s(open());
  press(s, SHELL_BUTTON_RIGHT);
  press(s, SHELL_BUTTON_RIGHT);   // king of the world
  press(s, SHELL_BUTTON_ACCEPT);
  EXPECT_EQ(s->menus.players_list->list_selection, 1);  // "1 Player" is not offered
  press(s, SHELL_BUTTON_ACCEPT);  // 2 players
  press(s, SHELL_BUTTON_ACCEPT);  // 1 person, 1 computer player
  ASSERT_STREQ(shell_screen_name(s), "MonsterSelect");
  EXPECT_EQ(shell_card_monster(s, 1), 1);  // the computer card does not double the person's
  press(s, SHELL_BUTTON_RIGHT);   // the only other monster is on the other card: no move
  EXPECT_EQ(shell_card_monster(s, 0), 0);
  for (int i = 0; i < 10; i++) shell_tick(s, 0.05f);
  press(s, SHELL_BUTTON_ACCEPT);
  press(s, SHELL_BUTTON_RIGHT);   // the computer card skips the person's position
  EXPECT_EQ(shell_card_monster(s, 1), 1);
  press(s, SHELL_BUTTON_ACCEPT);
  EXPECT_STREQ(shell_screen_name(s), "Loading");
  bool started = false;
  for (int i = 0; i < 600 && !started; i++) {
    shell_tick(s, 1.0f / 60);
    for (const ShellEvent& e : take_all(s)) started |= e.kind == SHELL_EV_START_GAME;
  }
  ASSERT_TRUE(started);
  const GameStartRecord* g = shell_game_start_record(s);
  EXPECT_EQ(g->type, GAME_TYPE_KING_WORLD);
  EXPECT_EQ(g->players, 2);
  EXPECT_EQ(g->bots, 1);
  EXPECT_EQ(g->monster_index[0], 0);
  EXPECT_STREQ(g->monster_name[0], "Bruntle");
  EXPECT_EQ(g->monster_index[1], 1);
  EXPECT_STREQ(g->monster_name[1], "Mossica");
  EXPECT_EQ(g->city_index, 0);
  EXPECT_STREQ(g->city_name, "Chicago");
  EXPECT_EQ(g->start_block, 0);
}

}  // namespace
