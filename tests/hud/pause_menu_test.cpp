// The pause screen: opening and refusing, the options page's sliders, rumble and language, the
// graphics page, resuming and the confirmed quit, each seen through the HUD's queues.
#include "gui/gui_tree.h"
#include "hud/hud.h"
#include "tests/hud/hud_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Button bits for the second argument of pause_input, which have to agree with the bits it tests.
// The fourth argument is the player, counted from 0.
enum { RIGHT = 2, LEFT = 4, UP = 8, DOWN = 16, BACK = 32, ACCEPT = 64, START = 128, EXTRA = 256 };

// Taking the events also empties the queue, so the tests call this to throw away what their set-up
// queued. What a later call returns then comes from the steps in between.
std::vector<UiEvent> take(HudRecord* hud) {
  UiEvent e[UI_EVENT_MAX];
  int n = ui_take_events(hud, e, UI_EVENT_MAX);
  return std::vector<UiEvent>(e, e + n);
}

// Counts direct children only. A null list counts as 0, so a missing node shows up as a failed
// comparison and not as a crash.
int entries(const GuiGameNode* list) {
  int n = 0;
  for (const GuiGameNode* c = list ? list->first_child : nullptr; c; c = c->next_sibling) n++;
  return n;
}

int count_kind(const std::vector<UiEvent>& events, int kind) {
  int n = 0;
  for (const UiEvent& e : events) n += e.kind == kind;
  return n;
}

// GoogleTest builds a new fixture for each test, so no menu state passes from one to the next.
// bundles has to stay declared before hud: members are built in that order and destroyed in
// reverse, and the HUD uses the bundles.
class PauseMenuTest : public ::testing::Test {
 protected:
  HudBundles bundles;
  HudPtr hud = make_hud(bundles);
  const char* const location[2] = {"Chicago", "Block1"};

  // English display settings, effects at 0.5, the music and rumble given.
  void open(float music = 0.3f, int rumble = 1) {
    // ASSERT macros return from the enclosing function, so this helper and open_options must
    // return void.
    ASSERT_TRUE(hud);
    GraphicsSnapshot english{};
    english.language = 1;
    hud_set_graphics_settings(hud.get(), &english);
    // The options go in before the screen opens. Opening queues music and rumble off, and closing
    // brings back the values given here.
    pause_set_options(hud.get(), 0.5f, music, rumble);
    ASSERT_EQ(pause_open(hud.get(), 0, location), 1);
    take(hud.get());
    hud_take_sounds(hud.get());
  }
  // Main page: Options for player 0.
  void open_options(float music = 0.3f, int rumble = 1) {
    open(music, rumble);
    // Resume is selected when the screen opens, so one step down reaches Options.
    pause_input(hud.get(), DOWN, 0, 0);
    pause_input(hud.get(), ACCEPT, 0, 0);
    hud_update(hud.get(), 0.6f);  // the fades end
    take(hud.get());
    hud_take_sounds(hud.get());
  }
};

TEST_F(PauseMenuTest, OpensOnceQueuingMusicOffAndRumbleOff) {
  ASSERT_TRUE(hud);
  EXPECT_EQ(pause_open(hud.get(), 0, location), 1);
  EXPECT_EQ(pause_open(hud.get(), 0, location), 0);
  EXPECT_TRUE(pause_is_open(hud.get()));
  EXPECT_TRUE(hud_menu_blocks_game(hud.get()));
  // Both pause_open calls have run by now, so exactly two events also shows that the refused
  // second call queued nothing.
  std::vector<UiEvent> e = take(hud.get());
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].kind, UI_EV_MUSIC_VOLUME);
  EXPECT_EQ(e[0].value, 0.0f);
  EXPECT_EQ(e[0].parameter, 1000);
  EXPECT_EQ(e[1].kind, UI_EV_RUMBLE);
  EXPECT_EQ(e[1].value, 0.0f);
  EXPECT_EQ(e[1].parameter, 0);
  // A location key without a text shows as empty.
  EXPECT_STREQ(gui_document_find(hud->pause->screen, "city_location")->text, "CHICAGO : ");
  // The pause screen is drawn on top of the HUD's own screens.
  std::vector<GuiDrawItem> items(4096);
  hud_update(hud.get(), 0.016f);
  // The count is kept before the same buffer is filled again for a HUD without a menu. Only the
  // two counts are compared, not the items.
  const int with = hud_build_draw_list(hud.get(), items.data(), (int)items.size());
  HudPtr plain = make_hud(bundles);
  EXPECT_GT(with, hud_build_draw_list(plain.get(), items.data(), (int)items.size()));
}

TEST_F(PauseMenuTest, RefusedInAnAttractDemoOrOverResults) {
  HudPtr demo = make_hud(bundles, 0, 1, HUD_KIND_ATTRACT);
  ASSERT_TRUE(demo);
  EXPECT_EQ(pause_open(demo.get(), 0, location), 0);
  // The results screen has to be up first. The refusal then comes from the HUD's state, as this
  // same HUD opens a pause screen in the other tests.
  results_open(hud.get(), 1, nullptr);
  EXPECT_EQ(pause_open(hud.get(), 0, location), 0);
  EXPECT_FALSE(pause_is_open(hud.get()));
}

// A campaign block's objectives on the main page: "completed" (or "boss_completed") shows once
// the progress has reached the goal, never for a block without goals.
TEST_F(PauseMenuTest, CompletedMarkFollowsTheChallengeProgress) {
  struct Case {
    // A goal of -1 means the block has none. Progress 0 is still greater than -1, so a bare
    // "progress >= goal" would show the mark; the two rows with -1 guard against that.
    int boss, goal, progress, shown;
  } cases[] = {{0, 5, 5, 1}, {0, 5, 2, 0}, {0, -1, 0, 0}, {1, 3, 3, 1}, {1, 3, 1, 0}, {1, -1, 0, 0}};
  for (const Case& c : cases) {
    HudPtr h = make_hud(bundles);
    ASSERT_TRUE(h);
    const ChallengeHudInfo info{c.boss, "Smash", "", 1.0f, 0.0f, 0u, c.goal};
    hud_set_challenge(h.get(), &info);
    hud_set_challenge_progress(h.get(), c.progress, c.goal);
    ASSERT_EQ(pause_open(h.get(), 0, location), 1);
    const GuiGameNode* group = gui_document_find(h->pause->screen, c.boss ? "boss_group" : "challenge_group");
    // The mark is searched for among the children of its own group, and the boss flag selects both
    // the group and the mark's name.
    const GuiGameNode* mark = gui_find_node(group->first_child, c.boss ? "boss_completed" : "completed");
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->visible, c.shown) << c.boss << " " << c.goal << " " << c.progress;
    EXPECT_EQ((mark->flags & GUI_FLAG_PULSE) != 0, c.shown != 0) << c.boss << " " << c.goal << " " << c.progress;
  }
}

TEST_F(PauseMenuTest, ResumeFreesTheScreenAtOnceAndRestoresMusicAndRumble) {
  open();
  pause_input(hud.get(), ACCEPT, 0, 0);
  // Resuming frees the menu state inside pause_input itself, so a pointer to it taken earlier is
  // dead after this call. A confirmed quit waits for the next update instead.
  EXPECT_EQ(hud->pause, nullptr);
  EXPECT_EQ(pause_take_outcome(hud.get()), PAUSE_OUTCOME_RESUMED);
  // Taking the outcome also clears it, so one resume is reported once.
  EXPECT_EQ(pause_take_outcome(hud.get()), 0);
  std::vector<UiEvent> e = take(hud.get());
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].kind, UI_EV_MUSIC_VOLUME);
  EXPECT_FLOAT_EQ(e[0].value, 0.3f);
  EXPECT_EQ(e[1].kind, UI_EV_RUMBLE);
  EXPECT_EQ(e[1].value, 1.0f);
  EXPECT_EQ(hud_take_sounds(hud.get()), std::vector<std::string>{"Click"});
}

TEST_F(PauseMenuTest, ConfirmedQuitQueuesTheQuitAndClosesOnTheNextUpdate) {
  open();
  // Two steps down pass Options and reach the quit entry, where accepting opens the dialog instead
  // of quitting.
  pause_input(hud.get(), DOWN, 0, 0);
  pause_input(hud.get(), DOWN, 0, 0);
  pause_input(hud.get(), ACCEPT, 0, 0);
  ASSERT_TRUE(hud->pause->confirm_active);
  EXPECT_EQ(hud->pause->cq_rect->width, 480.0f);
  // Back closes the dialog; the first entry ("No") does the same.
  pause_input(hud.get(), BACK, 0, 0);
  EXPECT_FALSE(hud->pause->confirm_active);
  // The main page still has quit selected after Back, so the first accept opens the dialog again
  // and the second takes "No", the entry it starts on. Neither way out leaves an outcome behind.
  pause_input(hud.get(), ACCEPT, 0, 0);
  pause_input(hud.get(), ACCEPT, 0, 0);
  EXPECT_FALSE(hud->pause->confirm_active);
  EXPECT_EQ(pause_take_outcome(hud.get()), 0);
  pause_input(hud.get(), ACCEPT, 0, 0);
  // One step down moves from "No" to the entry that confirms. The queue is emptied after it, so
  // the three events below come from the confirmation alone.
  pause_input(hud.get(), DOWN, 0, 0);
  take(hud.get());
  pause_input(hud.get(), ACCEPT, 0, 0);
  std::vector<UiEvent> e = take(hud.get());
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].kind, UI_EV_QUIT_MARK);
  EXPECT_EQ(e[0].parameter, 65536);
  EXPECT_EQ(e[1].kind, UI_EV_MUSIC_VOLUME);
  EXPECT_FLOAT_EQ(e[1].value, 0.3f);
  EXPECT_EQ(e[2].kind, UI_EV_RUMBLE);
  EXPECT_EQ(pause_take_outcome(hud.get()), PAUSE_OUTCOME_QUIT);
  EXPECT_FALSE(pause_is_open(hud.get()));
  EXPECT_FALSE(hud_menu_blocks_game(hud.get()));
  // The menu already counts as closed and no longer blocks the game, but its state stays allocated
  // until hud_update frees it. Test for an open menu with pause_is_open, not with the pointer.
  ASSERT_NE(hud->pause, nullptr);
  hud_update(hud.get(), 0.016f);
  EXPECT_EQ(hud->pause, nullptr);
}

TEST_F(PauseMenuTest, OptionsOnlyForTheFirstPlayer) {
  open();
  // The last argument, 1, is the second player, who may move the selection but not enter Options.
  // The page stays 0, and "Cheat_back" follows the click as the sound of refusal.
  pause_input(hud.get(), DOWN, 0, 1);
  pause_input(hud.get(), ACCEPT, 0, 1);
  EXPECT_EQ(hud->pause->page, 0);
  EXPECT_EQ(hud_take_sounds(hud.get()), (std::vector<std::string>{"Rollover", "Click", "Cheat_back"}));
}

TEST_F(PauseMenuTest, SoundSliderMovesThirtyASecondAndIsHeardOnceAtRest) {
  open_options();
  IngameMenuState* m = hud->pause;
  ASSERT_EQ(m->page, 1);
  ASSERT_NE(m->sound, nullptr);
  const float start = m->sound->slider_value;
  // The slider's 0 to 100 stands for a volume of 0 to 0.75, so 0.5 sits at about 66.67. Thirty
  // steps lead to 96.67, still short of the end, and a volume of 0.725.
  EXPECT_NEAR(start, 0.5f * 100 / 0.75f, 0.01f);
  pause_set_state(hud.get(), 0, 0, 1);
  // The slider moves one unit per 1/30 s. The small surplus keeps rounding from leaving an update
  // just short of a step, and over 30 updates it adds far too little for an extra one.
  for (int i = 0; i < 30; i++) hud_update(hud.get(), 1.0f / 30 + 1e-5f);
  EXPECT_NEAR(m->sound->slider_value, start + 30, 0.01f);
  EXPECT_EQ(count_kind(take(hud.get()), UI_EV_SFX_VOLUME), 0);
  pause_set_state(hud.get(), 0, 0, 0);
  // The volume is queued only by an update that finds the slider released, so this extra one is
  // needed before the event can be seen.
  hud_update(hud.get(), 1.0f / 30 + 1e-5f);
  std::vector<UiEvent> e = take(hud.get());
  ASSERT_EQ(count_kind(e, UI_EV_SFX_VOLUME), 1);
  EXPECT_NEAR(e[0].value, (start + 30) / 100 * 0.75f, 1e-4f);
  EXPECT_EQ(hud_take_sounds(hud.get()), std::vector<std::string>{"Click"});
}

TEST_F(PauseMenuTest, RaisingTheMusicStartsItOnceBeforeItsVolume) {
  open_options(0, 1);
  pause_input(hud.get(), DOWN, 0, 0);  // music row
  // Half a stick deflection moves the slider at the full rate: ten updates give 10 units, a volume
  // of 0.075. The stick is still held when the events are taken, yet there is one volume event,
  // with the value after the last step. Music does not wait for rest as the effects volume does.
  pause_set_state(hud.get(), 0.5f, 0, 0);
  for (int i = 0; i < 10; i++) hud_update(hud.get(), 1.0f / 30 + 1e-5f);
  std::vector<UiEvent> e = take(hud.get());
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].kind, UI_EV_MUSIC_START);
  EXPECT_EQ(e[1].kind, UI_EV_MUSIC_VOLUME);
  EXPECT_NEAR(e[1].value, 10 / 100.0f * 0.75f, 1e-4f);
  EXPECT_EQ(e[1].parameter, 0);
}

TEST_F(PauseMenuTest, RumbleOnTestsItAndAcceptStoresTheOptions) {
  open_options(0.3f, 0);
  pause_input(hud.get(), DOWN, 0, 0);
  pause_input(hud.get(), DOWN, 0, 0);  // rumble row, "OFF" selected
  // The menu was opened with rumble 0, so the row starts on "OFF" and one step left turns it on.
  // Switching on is announced before the test rumble is asked for.
  pause_input(hud.get(), LEFT, 0, 0);
  std::vector<UiEvent> e = take(hud.get());
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].kind, UI_EV_RUMBLE);
  EXPECT_EQ(e[0].value, 1.0f);
  EXPECT_EQ(e[1].kind, UI_EV_RUMBLE_TEST);
  EXPECT_EQ(e[1].parameter, 250);
  pause_input(hud.get(), ACCEPT, 0, 0);
  e = take(hud.get());
  EXPECT_EQ(count_kind(e, UI_EV_APPLY_OPTIONS), 1);
  EXPECT_EQ(count_kind(e, UI_EV_LANGUAGE), 0);  // the list stayed on the current language
  EXPECT_EQ(pause_take_outcome(hud.get()), PAUSE_OUTCOME_OPTIONS);
  float sfx, music;
  int rumble;
  pause_get_options(hud.get(), &sfx, &music, &rumble);
  EXPECT_EQ(rumble, 1);
  // Both volumes have gone through the slider scale and back, hence the tolerance: 0.5 becomes
  // 66.67 and then 0.5 again.
  EXPECT_NEAR(sfx, 0.5f, 1e-4f);
  EXPECT_NEAR(music, 0.3f, 1e-4f);
  EXPECT_EQ(hud->pause->page, 0);
}

TEST_F(PauseMenuTest, LanguageRowReadsInTheHudsLanguageAndQueuesAChange) {
  // Two languages are in play. The HUD's own, 4, supplies the label "Sprache:", while the list
  // starts at "EN" because open() sets language 1 in the display settings.
  hud_set_language(hud.get(), 4);
  open_options();
  ASSERT_NE(hud->pause->language_title, nullptr);
  EXPECT_STREQ(hud->pause->language_title->text, "Sprache:");
  EXPECT_EQ(entries(hud->pause->language), 5);
  for (int i = 0; i < 3; i++) pause_input(hud.get(), DOWN, 0, 0);
  pause_input(hud.get(), RIGHT, 0, 0);  // "EN" to "FR"
  pause_input(hud.get(), ACCEPT, 0, 0);
  std::vector<UiEvent> e = take(hud.get());
  ASSERT_EQ(count_kind(e, UI_EV_LANGUAGE), 1);
  // The language event is looked up by kind because accepting queues other events too. "FR" is one
  // entry after "EN", so 1 becomes 2.
  for (const UiEvent& u : e) {
    if (u.kind == UI_EV_LANGUAGE) {
      EXPECT_EQ(u.parameter, 2);
    }
  }
}

TEST_F(PauseMenuTest, GraphicsPageAppliesAtOnceRestoresOnBackAndWritesOnAccept) {
  open_options();
  // Set after open_options, because open() stores its own snapshot first. MSAA starts at 0 here,
  // the value that Back has to bring back.
  GraphicsSnapshot current{1, 0, 0, 4, 1, 0, 1, 1};
  hud_set_graphics_settings(hud.get(), &current);
  pause_input(hud.get(), EXTRA, 1, 0);
  IngameMenuState* m = hud->pause;
  ASSERT_TRUE(m->graphics_mode);
  EXPECT_TRUE(m->graphics_group->visible);
  EXPECT_FALSE(m->inner_options->visible);
  EXPECT_STREQ(m->nb_graphics->text, "Defaults");
  EXPECT_STREQ(m->options_title->text, "GRAPHICS");
  EXPECT_EQ(m->graphics_lists[3]->list_selection, 2);  // anisotropy 4
  take(hud.get());
  pause_input(hud.get(), DOWN, 0, 0);
  pause_input(hud.get(), DOWN, 0, 0);  // MSAA
  // Each step right takes the next MSAA choice, from 0 to 2, 4 and 8, and queues exactly one
  // event. Its parameter is 0 for a change that is only applied; accepting sends 1 to have the
  // settings written.
  for (int want : {2, 4, 8}) {
    pause_input(hud.get(), RIGHT, 0, 0);
    std::vector<UiEvent> e = take(hud.get());
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].kind, UI_EV_GRAPHICS);
    EXPECT_EQ(e[0].parameter, 0);
    EXPECT_EQ(pause_get_graphics_settings(hud.get())->msaa, want);
  }
  pause_input(hud.get(), BACK, 0, 0);
  EXPECT_FALSE(m->graphics_mode);
  EXPECT_EQ(pause_get_graphics_settings(hud.get())->msaa, 0);
  // Going back also queues a graphics event, since the 8 was already applied and has to be undone
  // on screen.
  EXPECT_EQ(take(hud.get()).back().kind, UI_EV_GRAPHICS);
  EXPECT_STREQ(m->nb_graphics->text, "Graphics");
  pause_input(hud.get(), EXTRA, 1, 0);
  // EXTRA depends on the page: from the options it opens the graphics page, and on that page it
  // loads the defaults, as the button's changed label says.
  pause_input(hud.get(), EXTRA, 0, 0);  // Defaults
  EXPECT_EQ(pause_get_graphics_settings(hud.get())->ambient_occlusion, 0);
  EXPECT_EQ(pause_get_graphics_settings(hud.get())->vsync, 1);
  take(hud.get());
  pause_input(hud.get(), ACCEPT, 0, 0);
  std::vector<UiEvent> e = take(hud.get());
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].kind, UI_EV_GRAPHICS);
  EXPECT_EQ(e[0].parameter, 1);
}

}  // namespace
