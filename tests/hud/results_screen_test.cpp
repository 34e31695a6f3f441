// The results screens: every type builds, the count-up and its number format, the phases
// and their timing, the buttons, the self-running presses and the game-over choices.
#include "gui/gui_text.h"
#include "gui/gui_tree.h"
#include "hud/hud.h"
#include "hud/menu_widgets.h"
#include "hud/results_anim.h"
#include "tests/forge/forge_gui.h"
#include "tests/forge/forge_menus.h"
#include "tests/hud/hud_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

enum { RIGHT = 2, LEFT = 4, UP = 8, DOWN = 16, BACK = 32, ACCEPT = 64, START = 128, EXTRA = 256 };

std::vector<UiEvent> events(HudRecord* hud) {
  UiEvent e[UI_EVENT_MAX];
  int n = ui_take_events(hud, e, UI_EVENT_MAX);
  return std::vector<UiEvent>(e, e + n);
}

GuiGameNode* find(HudRecord* hud, const char* name) { return gui_document_find(hud->results->screen, name); }

// The world bundle replaced by one of the HUD's fonts and screens under `label`; `add` puts more
// into it.
template <typename Add>
void open_world(HudBundles* b, const char* label, Add add) {
  bundle_close(&b->world);
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  forge_bundle_string(&fb, label);
  forge_hud_add_fonts(&fb);
  forge_hud_add_screens(&fb);
  add(&fb);
  ASSERT_EQ(forge_bundle_open(&b->world, forge_bundle_build(&fb)), 0);
}

// Runs updates of dt until the screen's phase is reached (at most `limit` seconds).
void run_to_phase(HudRecord* hud, int phase, float dt = 0.05f, float limit = 20) {
  for (float t = 0; t < limit && hud->results && hud->results->phase < phase; t += dt) hud_update(hud, dt);
}

class ResultsTest : public ::testing::Test {
 protected:
  HudBundles bundles;
  HudPtr hud = make_hud(bundles);
};

TEST_F(ResultsTest, EveryTypeBuildsItsScreenAndKind) {
  struct Case {
    int type;
    int kind;
    const char* widget;  // one widget of its screen
  };
  const Case cases[] = {
      {0, MENU_KIND_GAME_OVER, "choices"},         {1, MENU_KIND_BLOCK, "pointsList"},
      {2, MENU_KIND_LEVEL, "parScoreValue"},       {3, MENU_KIND_WORLD, "totalDestruction"},
      {4, MENU_KIND_KING_BLOCK, "br_list"},        {5, MENU_KIND_KING_CITY, "winscity"},
      {6, MENU_KIND_KING_WORLD, "winsworld"},      {7, MENU_KIND_TIMED, "bonusTime"},
      {12, MENU_KIND_TIMED, "bonusTime"},
  };
  ASSERT_TRUE(hud);
  const ResultsInput in = forge_results_block_input();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    results_open(hud.get(), c.type, &in);
    ASSERT_TRUE(results_is_open(hud.get()));
    ASSERT_NE(hud->results->screen, nullptr);
    EXPECT_EQ(hud->results->kind, c.kind);
    EXPECT_NE(find(hud.get(), c.widget), nullptr);
    EXPECT_EQ(hud_menu_blocks_game(hud.get()), c.kind == MENU_KIND_GAME_OVER);
    for (int i = 0; i < 100; i++) hud_update(hud.get(), 0.05f);  // runs without faults
  }
}

TEST_F(ResultsTest, CountUpNumbersUseAThousandsSeparator) {
  struct Case {
    int value;
    const char* text;
  };
  const Case cases[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {1234, "1,234"}, {1234567, "1234,567"}};
  for (const Case& c : cases) {
    char text[32];
    results_format_count(c.value, text, sizeof text);
    EXPECT_STREQ(text, c.text);
  }
  char t[16];
  results_format_time(59, t, sizeof t);
  EXPECT_STREQ(t, ":59");
  results_format_time(125, t, sizeof t);
  EXPECT_STREQ(t, "2:05");
}

TEST_F(ResultsTest, BlockRowOfOneThousandTwoHundredAndThirtyFourCountsUp) {
  ResultsInput in = forge_results_block_input();
  in.points[0][0] = 1234;
  in.counts[0][0] = 9;
  results_open(hud.get(), 1, &in);
  EXPECT_EQ(events(hud.get()).size(), 0u);
  for (int i = 0; i < 31; i++) hud_update(hud.get(), 0.05f);  // 1.55 s: the count-up started
  EXPECT_EQ(hud_take_sounds(hud.get()), std::vector<std::string>{"Slot_Jackpot"});
  std::vector<UiEvent> e = events(hud.get());
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].kind, UI_EV_SAVE_PROFILE);
  EXPECT_EQ(e[0].parameter, 1);
  GuiGameNode* row = gui_document_find(hud->results->screen, "pointsList")->first_child;
  ASSERT_TRUE(row->visible);
  std::vector<std::string> seen;
  for (int i = 0; i < 12; i++) {
    hud_update(hud.get(), 0.05f);
    seen.push_back(gui_find_node(row->first_child, "points")->text);
  }
  EXPECT_STREQ(gui_find_node(row->first_child, "count")->text, "9");
  EXPECT_EQ(seen.back(), "1,234");
  EXPECT_STREQ(find(hud.get(), "totalScore")->text, "1,234");
  int thousands = 0;
  for (const std::string& s : seen) thousands += s.find(',') != std::string::npos;
  EXPECT_GT(thousands, 1);  // counted through values of the thousands format
  // The rows end: the count-up stops and its sound with it.
  for (int i = 0; i < 80; i++) hud_update(hud.get(), 0.05f);
  EXPECT_EQ(hud->results->countup, 0);
  EXPECT_EQ(hud_take_sounds(hud.get()), std::vector<std::string>{"-Slot_Jackpot"});
}

// Block points as large as a score can be, of four players in each row, add up to the largest
// score in the rows and in the total rather than wrapping.
TEST_F(ResultsTest, RowsOfTheLargestScoresStopAtTheLargestScore) {
  ResultsInput in = forge_results_block_input();
  in.player_count = 4;
  for (int p = 0; p < 4; p++) {
    in.monster_names[p] = "Bruntle";
    for (int c = 0; c < RESULTS_CATEGORIES; c++) {
      in.points[p][c] = INT32_MAX;
      in.counts[p][c] = 1;
    }
  }
  results_open(hud.get(), 1, &in);
  for (int i = 0; i < 400; i++) hud_update(hud.get(), 0.05f);
  char largest[32];
  results_format_count(INT32_MAX, largest, sizeof largest);
  EXPECT_STREQ(find(hud.get(), "totalScore")->text, largest);
  GuiGameNode* row = gui_document_find(hud->results->screen, "pointsList")->first_child;
  EXPECT_STREQ(gui_find_node(row->first_child, "points")->text, largest);
}

TEST_F(ResultsTest, BigStepDoesNotAdvanceTheBlockResults) {
  const ResultsInput in = forge_results_block_input();
  results_open(hud.get(), 1, &in);
  hud_update(hud.get(), 0.6f);
  EXPECT_EQ(hud->results->phase_time, 0.0f);
  hud_update(hud.get(), 0.1f);
  EXPECT_FLOAT_EQ(hud->results->phase_time, 0.1f);
}

TEST_F(ResultsTest, AutoAdvanceContinuesTwoSecondsAfterWaitingBegan) {
  const ResultsInput in = forge_results_block_input();
  results_set_auto_advance(hud.get(), 2);
  results_open(hud.get(), 1, &in);
  run_to_phase(hud.get(), 1);
  ASSERT_EQ(hud->results->phase, 1);
  for (int i = 0; i < 37; i++) hud_update(hud.get(), 0.05f);
  EXPECT_FALSE(hud->results->accepted);
  for (int i = 0; i < 3; i++) hud_update(hud.get(), 0.05f);
  EXPECT_TRUE(hud->results->accepted || hud->results->phase > 1);
  // Moving on: the ticker names the next block.
  EXPECT_NE(std::string(hud->results->goal1->text).find("MOVING ON TO Block2"), std::string::npos);
}

TEST_F(ResultsTest, BlockResultsSaveContinueAndClose) {
  ResultsInput in = forge_results_block_input();
  in.save_shown = 1;
  results_open(hud.get(), 1, &in);
  run_to_phase(hud.get(), 1);
  ASSERT_TRUE(find(hud.get(), "save")->visible);
  events(hud.get());
  hud_take_sounds(hud.get());
  pause_input(hud.get(), EXTRA, 1, 0);
  std::vector<UiEvent> e = events(hud.get());
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].kind, UI_EV_PROFILE_AUTOLOAD);
  // Accept while the save timer runs does nothing.
  pause_input(hud.get(), ACCEPT, 0, 0);
  EXPECT_FALSE(hud->results->accepted);
  hud_update(hud.get(), 0.05f);  // the button goes: the save is asked for
  e = events(hud.get());
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].kind, UI_EV_SAVE_PROFILE);
  EXPECT_EQ(e[0].parameter, 0);
  hud_update(hud.get(), 0.25f);
  pause_input(hud.get(), ACCEPT, 0, 0);
  EXPECT_TRUE(hud->results->accepted);
  run_to_phase(hud.get(), 3);
  EXPECT_EQ(results_take_request(hud.get()), RESULTS_REQUEST_CONTINUE);
  // The request waits while the overlay shell's dialog is up.
  for (int i = 0; i < 200 && hud->results; i++) hud_update(hud.get(), 0.05f);
  EXPECT_FALSE(results_is_open(hud.get()));
}

TEST_F(ResultsTest, SelfRunningPressesSaveOrStartByBlock) {
  ResultsInput in = forge_results_block_input();
  in.save_shown = 1;
  for (int block : {5, 6}) {
    SCOPED_TRACE(block);
    results_open(hud.get(), 1, &in);
    run_to_phase(hud.get(), 1);
    hud->results_skip_counter = 0;
    EXPECT_EQ(results_input_skip(hud.get(), 0, block), 0);
    if (block == 5) {
      EXPECT_TRUE(hud->results->save_requested);
      EXPECT_FALSE(hud->results->accepted);
    } else {
      EXPECT_TRUE(hud->results->accepted);
    }
    // Only every sixth call acts; a positive overlay answer is back for the dialog.
    for (int i = 0; i < 5; i++) EXPECT_EQ(results_input_skip(hud.get(), 1, block), 0);
    EXPECT_EQ(results_input_skip(hud.get(), 1, block), BACK);
  }
}

TEST_F(ResultsTest, GameOverChoicesAndQuitReleaseTheGame) {
  const ResultsInput in = forge_results_block_input();
  results_open(hud.get(), 0, &in);
  ASSERT_TRUE(hud_menu_blocks_game(hud.get()));
  pause_input(hud.get(), ACCEPT, 0, 0);
  EXPECT_EQ(results_take_request(hud.get()), RESULTS_REQUEST_RETRY);
  EXPECT_FALSE(hud_menu_blocks_game(hud.get()));
  hud_update(hud.get(), 0.01f);
  EXPECT_FALSE(results_is_open(hud.get()));

  results_open(hud.get(), 0, &in);
  pause_input(hud.get(), DOWN, 0, 0);
  pause_input(hud.get(), DOWN, 0, 0);
  pause_input(hud.get(), ACCEPT, 0, 0);
  ASSERT_TRUE(hud->results->confirm_active);
  pause_input(hud.get(), DOWN, 0, 0);
  pause_input(hud.get(), ACCEPT, 0, 0);
  EXPECT_EQ(results_take_request(hud.get()), RESULTS_REQUEST_QUIT);
  EXPECT_FALSE(hud_menu_blocks_game(hud.get()));
  EXPECT_TRUE(hud->results->closing);
}

// The game-over screen of a timed run offers no second choice; other games keep it.
TEST_F(ResultsTest, ATimedRunsGameOverHidesTheSecondChoice) {
  for (int type : {5, 2}) {
    ResultsInput in = forge_results_block_input();
    in.game_type = type;
    results_open(hud.get(), 0, &in);
    GuiGameNode* second = menu_nth_child(find(hud.get(), "choices"), 1);
    ASSERT_TRUE(second) << type;
    EXPECT_EQ(second->visible, type == 5 ? 0 : 1) << type;
    EXPECT_TRUE(menu_nth_child(find(hud.get(), "choices"), 0)->visible) << type;
  }
}

TEST_F(ResultsTest, ReplacingAScreenStopsItsSlotSound) {
  const ResultsInput in = forge_results_block_input();
  results_open(hud.get(), 1, &in);
  for (int i = 0; i < 31; i++) hud_update(hud.get(), 0.05f);
  ASSERT_TRUE(hud->results->slot_sound);
  hud_take_sounds(hud.get());
  results_open(hud.get(), 2, &in);
  EXPECT_EQ(hud_take_sounds(hud.get()), std::vector<std::string>{"-Slot_Jackpot"});
  EXPECT_EQ(hud->results->kind, MENU_KIND_LEVEL);
}

TEST_F(ResultsTest, BossBlockAndKingScreensShowTheirLines) {
  ResultsInput in = forge_results_block_input();
  in.next_block_name = "Block1";
  results_open(hud.get(), 1, &in);
  EXPECT_STREQ(find(hud.get(), "challenge")->text, "BOSS POINTS");

  in.player_count = 2;
  in.block_winner = -1;
  results_open(hud.get(), 4, &in);
  EXPECT_TRUE(find(hud.get(), "itsatie")->visible);
  EXPECT_TRUE(find(hud.get(), "replay")->visible);
  EXPECT_FALSE(find(hud.get(), "continue")->visible);

  in.winner = 1;
  in.block_wins[0] = 1;
  in.block_wins[1] = 3;
  in.blocks_to_win = 3;
  in.monster_names[1] = "Grumble";
  results_open(hud.get(), 5, &in);
  GuiGameNode* rows = find(hud.get(), "pointsList");
  std::vector<int> shown;
  for (GuiGameNode* r = rows->first_child; r; r = r->next_sibling) shown.push_back(r->visible);
  EXPECT_EQ(shown, (std::vector<int>{1, 1, 0, 0}));
  EXPECT_STREQ(rows->first_child->text, "Player 2");
  EXPECT_STREQ(gui_find_node(rows->first_child->first_child, "wins")->text, "3/3");
  EXPECT_STREQ(find(hud.get(), "playerwins")->text, "Player 2: Grumble");
}

TEST_F(ResultsTest, LevelResultsShowTheirStarsOneByOne) {
  ResultsInput in = forge_results_block_input();
  in.star_bits = 0x5;  // all blocks and challenges
  results_open(hud.get(), 2, &in);
  GuiGameNode* star0 = gui_find_node(find(hud.get(), "allBlocks")->first_child, "star");
  GuiGameNode* star1 = gui_find_node(find(hud.get(), "parScore")->first_child, "star");
  GuiGameNode* star2 = gui_find_node(find(hud.get(), "challenges")->first_child, "star");
  EXPECT_FALSE(star0->visible);
  run_to_phase(hud.get(), 1);
  EXPECT_TRUE(star0->visible);
  EXPECT_FALSE(star1->visible);
  EXPECT_TRUE(star2->visible);
  std::vector<std::string> s = hud_take_sounds(hud.get());
  EXPECT_EQ(std::count(s.begin(), s.end(), "Tank_Fire"), 2);
}

TEST_F(ResultsTest, WithoutItsScreenAResultsStateClosesItself) {
  HudBundles empty;
  open_world(&empty, "Bare", [](ForgeBundle*) {});
  HudPtr bare = make_hud(empty);
  ASSERT_TRUE(bare);
  results_open(bare.get(), 0, nullptr);
  ASSERT_TRUE(results_is_open(bare.get()));
  EXPECT_EQ(bare->results->kind, MENU_KIND_NONE);
  for (int i = 0; i < 29; i++) hud_update(bare.get(), 0.1f);
  EXPECT_EQ(results_take_request(bare.get()), 0);
  for (int i = 0; i < 2; i++) hud_update(bare.get(), 0.1f);
  EXPECT_EQ(results_take_request(bare.get()), RESULTS_REQUEST_RETRY);
  hud_update(bare.get(), 0.1f);
  EXPECT_FALSE(results_is_open(bare.get()));
}

// The buttons stand right-aligned at x 590 by the widest visible one (the block results leave
// "save" out), in their colours.
TEST_F(ResultsTest, ButtonsAlignByTheWidestVisibleAndTakeTheirColours) {
  struct Case {
    const char* what;
    int type, tie;
    const char* widest;
  } cases[] = {{"block results", 1, 0, "continue"}, {"a king block tie hides continue", 4, 1, "select"}};
  for (const Case& c : cases) {
    ResultsInput in = forge_results_block_input();
    in.player_count = 2;
    in.block_winner = c.tie ? -1 : 0;
    results_open(hud.get(), c.type, &in);
    GuiGameNode* widest = find(hud.get(), c.widest);
    const float x = 590 - gui_text_width(&hud->ctx, widest) * widest->scale;
    for (GuiGameNode* b = find(hud.get(), "buttons")->first_child; b; b = b->next_sibling)
      EXPECT_FLOAT_EQ(b->x, x) << c.what << " " << b->name;
  }
  struct Colour {
    int type;
    const char* button;
    float rgb[3];
  } colours[] = {{1, "continue", {0, 186, 255}}, {1, "quit", {190, 45, 39}},   {1, "select", {220, 108, 194}},
                 {1, "save", {0, 240, 156}},     {4, "continue", {0, 186, 255}}, {4, "quit", {190, 45, 39}},
                 {4, "replay", {0, 186, 255}},   {4, "select", {220, 108, 194}}, {7, "quit", {190, 45, 39}}};
  for (const Colour& c : colours) {
    const ResultsInput in = forge_results_block_input();
    results_open(hud.get(), c.type, &in);
    GuiGameNode* b = find(hud.get(), c.button);
    EXPECT_EQ(b->text_color_flag, 1) << c.type << " " << c.button;
    for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(b->text_color[i], c.rgb[i] / 255) << c.type << " " << c.button;
    EXPECT_FLOAT_EQ(b->text_color[3], 1.0f);
  }
}

// The king world results place their buttons by the widest one before they hide "quit".
TEST_F(ResultsTest, KingWorldResultsMeasureQuitBeforeHidingIt) {
  HudBundles own;
  open_world(&own, "WorldGui", [](ForgeBundle* fb) {
    forge_menus_add_strings(fb);
    std::string screen = forge_results_screen(6);
    screen.replace(screen.find(">QUIT<"), 6, ">QUIT TO THE MENU<");
    forge_gui_add_document(fb, "KingWorldResults.ifc", screen);
  });
  HudPtr h = make_hud(own);
  const ResultsInput in = forge_results_block_input();
  results_open(h.get(), 6, &in);
  GuiGameNode* quit = gui_document_find(h->results->screen, "quit");
  EXPECT_FALSE(quit->visible);
  const float x = 590 - gui_text_width(&h->ctx, quit) * quit->scale;
  for (GuiGameNode* b = gui_document_find(h->results->screen, "buttons")->first_child; b; b = b->next_sibling)
    EXPECT_FLOAT_EQ(b->x, x) << b->name;
}

// The ticker: the headline on "goal1" (sliding in from the right) and again on "goal2", one
// headline width and a gap of 150 past the ticker's left edge; a boss block's own headline
// only when something was destroyed.
TEST_F(ResultsTest, TickerHeadlines) {
  struct Case {
    const char* what;
    int boss, destroyed;
    const char* headline;
  } cases[] = {
      {"a block", 0, 3, "Block1 COMPLETELY DESTROYED"},
      {"a boss block with something destroyed", 1, 1, "BossNews"},
      {"a boss block with nothing destroyed", 1, 0, "Block1 COMPLETELY DESTROYED"},
  };
  for (const Case& c : cases) {
    ResultsInput in = forge_results_block_input();
    if (c.boss) in.next_block_name = in.block_name;
    in.destroyed_count = c.destroyed;
    in.headline_key = "BossNews";
    results_open(hud.get(), 1, &in);
    IngameMenuState* m = hud->results;
    EXPECT_STREQ(m->goalbase->text, c.headline) << c.what;
    EXPECT_STREQ(m->goal1->text, c.headline) << c.what;
    EXPECT_STREQ(m->goal2->text, c.headline) << c.what;
    const float width = gui_text_width(&hud->ctx, m->goalbase);
    EXPECT_GT(width, 0.0f);
    EXPECT_FLOAT_EQ(m->headline_width, width) << c.what;
    EXPECT_FLOAT_EQ(m->goal2->x, 62 + width + 150) << c.what;
    EXPECT_FLOAT_EQ(m->goal1->x, 640) << c.what;  // the intro slides it in
  }
}

// The texts of a widget tree that are drawn on screen, with their place on it (children sit
// relative to their parents; hidden or transparent widgets hide their children). The blinking
// "Live" badge belongs to the broadcast frame and is left out.
void shown_texts(const GuiGameNode* n, float x, float y, std::vector<std::string>* out, float* lowest) {
  for (; n; n = n->next_sibling) {
    if (!n->visible || n->alpha <= 0.0f || std::string(n->name) == "Live") continue;
    const float nx = x + n->x, ny = y + n->y;
    if (n->text[0] && nx >= 0 && nx < 640 && ny >= 0 && ny < 480) {
      out->push_back(n->text);
      *lowest = std::max(*lowest, ny);
    }
    shown_texts(n->first_child, nx, ny, out, lowest);
  }
}

// The sample's block results: the block names read as names, and once the results are accepted
// and their outro has run, only the title bar's texts (and the badge) are left over the game,
// even with a monster revealed and accepted before its line fades out.
TEST_F(ResultsTest, SampleBlockResultsLeaveOnlyTheTitleBar) {
  ResultsInput in = forge_results_block_input();
  in.block_name = "Downtown";
  in.next_block_name = "Harbor";
  in.reveal = 1;
  results_open(hud.get(), 1, &in);
  IngameMenuState* m = hud->results;
  EXPECT_STREQ(m->goal1->text, "DOWNTOWN COMPLETELY DESTROYED");
  run_to_phase(hud.get(), 1);
  for (int i = 0; i < 80; i++) hud_update(hud.get(), 0.05f);  // the count-up runs out
  results_input(hud.get(), m, ACCEPT, 0);
  EXPECT_STREQ(m->goal1->text, "MOVING ON TO HARBOR");
  run_to_phase(hud.get(), 3);
  ASSERT_EQ(hud->results, m);
  std::vector<std::string> texts;
  float lowest = 0;
  shown_texts(m->screen->root, 0, 0, &texts, &lowest);
  EXPECT_LT(lowest, 64.0f) << ::testing::PrintToString(texts);
}

// Once the ticker runs, every half second the blink shows or hides the badge's "live" text; the
// "Live" badge itself stays.
TEST_F(ResultsTest, TheBlinkTogglesTheLiveTextNotTheBadge) {
  for (int type : {1, 4}) {
    ResultsInput in = forge_results_block_input();
    in.player_count = 2;
    results_open(hud.get(), type, &in);
    for (int i = 0; i < 41; i++) hud_update(hud.get(), 0.05f);  // 2.05 s: the ticker ran 0.55 s
    EXPECT_EQ(find(hud.get(), "Live")->visible, 1) << type;
    EXPECT_EQ(find(hud.get(), "live")->visible, 0) << type;
    for (int i = 0; i < 10; i++) hud_update(hud.get(), 0.05f);
    EXPECT_EQ(find(hud.get(), "Live")->visible, 1) << type;
    EXPECT_EQ(find(hud.get(), "live")->visible, 1) << type;
  }
}

// With a save possible the results open as if the save were asked for: "save" stays hidden and
// the buttons come three seconds later.
TEST_F(ResultsTest, ASavePossibleHoldsTheSaveButtonAndDelaysTheButtons) {
  for (int possible : {0, 1}) {
    ResultsInput in = forge_results_block_input();
    in.save_shown = 1;
    in.save_possible = possible;
    results_open(hud.get(), 1, &in);
    EXPECT_EQ(hud->results->save_requested, possible);
    GuiGameNode* cont = find(hud.get(), "continue");
    for (int i = 0; i < 60; i++) hud_update(hud.get(), 0.05f);  // 3 s
    EXPECT_FLOAT_EQ(cont->alpha, possible ? 0.0f : 1.0f) << possible;
    for (int i = 0; i < 50; i++) hud_update(hud.get(), 0.05f);  // 5.5 s
    EXPECT_FLOAT_EQ(cont->alpha, 1.0f) << possible;
    EXPECT_EQ(hud->results->phase, 1) << possible;
    EXPECT_EQ(find(hud.get(), "save")->visible, !possible) << possible;
  }
}

// King block results: the standings list the players by blocks won, one row per player; the
// count-up shows one points row per player.
TEST_F(ResultsTest, KingStandingsByBlocksWon) {
  struct Case {
    std::vector<int> wins;
    std::vector<const char*> rows;  // "Player n" per shown row
    std::vector<const char*> points;
    std::vector<int> shown;
  } cases[] = {
      {{1, 3, 2}, {"Player 2", "Player 3", "Player 1"}, {"3/4", "2/4", "1/4"}, {1, 1, 1, 0}},
      {{2, 0}, {"Player 1", "Player 2"}, {"2/4", "0/4"}, {1, 1, 0, 0}},
      {{0, 0, 0, 1}, {"Player 4", "Player 1", "Player 2", "Player 3"}, {"1/4", "0/4", "0/4", "0/4"}, {1, 1, 1, 1}},
      {{3}, {"Player 1"}, {"3/4"}, {1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    ResultsInput in = forge_results_block_input();
    in.game_type = 3;
    in.player_count = (int)c.wins.size();
    in.block_winner = 0;
    in.blocks_to_win = 4;
    for (size_t p = 0; p < c.wins.size(); p++) in.block_wins[p] = c.wins[p];
    results_open(hud.get(), 4, &in);
    std::vector<int> shown;
    int i = 0;
    for (GuiGameNode* r = find(hud.get(), "br_list")->first_child; r; r = r->next_sibling, i++) {
      shown.push_back(r->visible);
      if (i >= (int)c.rows.size()) continue;
      EXPECT_STREQ(r->text, c.rows[i]) << i;
      EXPECT_STREQ(gui_find_node(r->first_child, "points")->text, c.points[i]) << i;
    }
    EXPECT_EQ(shown, c.shown);
    for (int k = 0; k < 100; k++) hud_update(hud.get(), 0.05f);  // 5 s: the count-up is done
    ASSERT_EQ(hud->results->countup, 2);
    std::vector<int> counted;
    for (GuiGameNode* r = find(hud.get(), "pointsList")->first_child; r; r = r->next_sibling) counted.push_back(r->visible);
    EXPECT_EQ(counted, c.shown);
  }
}

// While the king block's standings slide in, accept clicks no more but back still asks to quit.
TEST_F(ResultsTest, KingBlockStandingsTakeBackWhileTheyRun) {
  ResultsInput in = forge_results_block_input();
  in.game_type = 3;
  in.player_count = 2;
  in.block_winner = 0;
  results_open(hud.get(), 4, &in);
  run_to_phase(hud.get(), 1);
  IngameMenuState* m = hud->results;
  hud_take_sounds(hud.get());
  results_input(hud.get(), m, ACCEPT, 0);
  hud_update(hud.get(), 0.05f);
  ASSERT_TRUE(m->standings_flag);
  results_input(hud.get(), m, ACCEPT, 0);
  results_input(hud.get(), m, BACK, 0);
  EXPECT_EQ(hud_take_sounds(hud.get()), (std::vector<std::string>{"Click", "Cancel"}));
  EXPECT_TRUE(m->confirm_active);
  EXPECT_TRUE(m->standings_flag);
}

// "quit" is offered only while the game can still go on: not on a king block once somebody has
// won the city or the level is complete, not after king of the city's level, not once the match
// is won, not after a completed timed run.
TEST_F(ResultsTest, QuitOnlyWhileTheGameGoesOn) {
  struct Case {
    const char* what;
    int type, game_type, winner, match_winner, complete;
    int quit;
  } cases[] = {
      {"king block, nobody has won", 4, 3, -1, -1, 0, 1},
      {"king block, a city winner", 4, 3, 1, -1, 0, 0},
      {"king block, level complete", 4, 3, -1, -1, 1, 0},
      {"king city results in king of the city", 5, 3, 1, -1, 0, 0},
      {"king city results in king of the world", 5, 4, 1, -1, 0, 1},
      {"king city results, match won", 5, 4, 1, 1, 0, 0},
      {"timed run, block", 7, 5, -1, -1, 0, 1},
      {"timed run, city complete", 7, 5, -1, -1, 1, 0},
  };
  for (const Case& c : cases) {
    ResultsInput in = forge_results_block_input();
    in.game_type = c.game_type;
    in.player_count = 2;
    in.block_winner = 0;
    in.winner = c.winner;
    in.match_winner = c.match_winner;
    in.level_complete = c.complete;
    results_open(hud.get(), c.type, &in);
    EXPECT_EQ(find(hud.get(), "quit")->visible, c.quit) << c.what;
  }
}

// The timed run's results: a completed city shows its line and the time left (the total: no
// next block's bonus is in it); a block shows the block's line.
TEST_F(ResultsTest, TimedRunTimeAndCityLine) {
  for (int complete : {0, 1}) {
    ResultsInput in = forge_results_block_input();
    in.game_type = 5;
    in.level_complete = complete;
    in.total_time = 200.7f;
    in.bonus_time = 50.2f;
    results_open(hud.get(), 7, &in);
    EXPECT_EQ(find(hud.get(), "city_destroyed")->visible, complete);
    EXPECT_EQ(find(hud.get(), "block_destroyed")->visible, !complete);
    EXPECT_STREQ(find(hud.get(), "finalTimeRemaining")->text, complete ? "3:20" : "");
    // The count-up: its three times after a block, none after the city; its end stops the slot sound.
    hud_take_sounds(hud.get());
    for (int i = 0; i < 80; i++) hud_update(hud.get(), 0.05f);
    EXPECT_EQ(hud->results->countup, 2);
    EXPECT_STREQ(find(hud.get(), "totalTime")->text, complete ? "" : "3:20");
    EXPECT_EQ(hud_take_sounds(hud.get()), complete ? std::vector<std::string>{} : std::vector<std::string>{"-Slot_Jackpot"});
  }
}

}  // namespace
