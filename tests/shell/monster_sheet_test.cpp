// The monster sheet: the grid of every monster, marks for the monsters other seats hold, the
// cursor moved by the stick and the buttons with the view scrolling after it, taking a monster
// for the card that opened the sheet, and zooming into the blow-up and back; the ratings its
// sliders and the select card's show, read held.
#include "shell/monster_sheet.h"

#include "shell/monster_select.h"
#include "tests/forge/hostile_numbers.h"
#include "tests/shell/screen_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

std::vector<std::string> monsters(int n) {
  std::vector<std::string> m;
  for (int i = 0; i < n; i++) m.push_back("Mon" + std::to_string(i));
  return m;
}

struct MonsterSheet : ::testing::Test {
  ScreenShell sh{monsters(31), {"Chicago"}};
  ShellSheet& h = sh.s->sheet;

  // Two people seated, card 1 on monster 5; pad `pad`'s card opens the sheet.
  void open(int pad = 0) {
    Shell* s = sh.s;
    for (int p = 0; p < PROFILE_MAX_PLAYERS; p++)
      for (int i = 0; i < SHELL_MAX_MONSTERS; i++) s->view.monster_flags[p][i] = MONSTER_UNLOCKED | 0x3;
    s->view.monster_flags[0][7] = 0;  // locked for the first seat
    s->start.players = 2;
    s->start.bots = 0;
    s->start.monster_index[0] = 2;
    s->start.monster_index[1] = 5;
    shell_seat_players(s);
    shell_goto_screen(s, SHELL_SCREEN_MONSTER_SELECT);
    s->active_pads = 0xFFFFFFFFu;
    shell_press(s, SHELL_BUTTON_EXTRA, 1, pad);
    ASSERT_EQ(s->current_screen, SHELL_SCREEN_MONSTER_SHEET);
    sh.take();
  }
  GuiNode* cell_child(int monster, const char* name) {
    return h.cells[monster] ? gui_find_node(h.cells[monster]->first_child, name) : nullptr;
  }
  void press(int button, int argument = 0, int pad = 0) { shell_press(sh.s, button, argument, pad); }
};

TEST_F(MonsterSheet, GridOfThirtyOneMonstersHasFifteenColumns) {
  for (int i = 0; i < 30; i++) {
    ASSERT_TRUE(h.cells[i]) << i;
    EXPECT_EQ(h.cells[i]->x, 130.0f * (float)(i / 2)) << i;
    EXPECT_EQ(h.cells[i]->parent, h.rows[i % 2]) << i;
    EXPECT_EQ(h.cells[i]->visible, 1);
  }
  EXPECT_EQ(h.cells[30], nullptr);  // the last of an odd count has no cell
  EXPECT_EQ(h.cursor_max, 14.0f * 130.0f);
}

TEST_F(MonsterSheet, MonstersOfOtherSeatsAreMarkedAndCannotBeTaken) {
  open();
  EXPECT_EQ(h.current, 2);  // the card's monster
  EXPECT_EQ(h.taken[0], 5);
  EXPECT_EQ(shell_sheet_monster_available(sh.s, 5), -1);
  EXPECT_EQ(shell_sheet_monster_available(sh.s, 7), 0);
  GuiNode* face = cell_child(5, "facePlayerId");
  EXPECT_EQ(face->visible, 1);
  EXPECT_STREQ(face->text, "P2");
  EXPECT_FLOAT_EQ(face->text_color[3], 0.35f);
  EXPECT_EQ(cell_child(5, "black")->visible, 1);
  EXPECT_EQ(cell_child(5, "locked")->visible, 0);
  EXPECT_EQ(cell_child(7, "locked")->visible, 1);
  EXPECT_EQ(cell_child(4, "black")->visible, 0);
  EXPECT_EQ(cell_child(4, "small_upgrades")->first_child->visible, 1);
  EXPECT_EQ(cell_child(4, "small_upgrades")->first_child->next_sibling->next_sibling->visible, 0);

  press(SHELL_BUTTON_RIGHT);
  press(SHELL_BUTTON_DOWN);  // monster 5
  EXPECT_EQ(h.current, 5);
  EXPECT_EQ(h.selectable, 0);
  EXPECT_FLOAT_EQ(h.nb_select->alpha, 0.25f);
  sh.take();
  press(SHELL_BUTTON_ACCEPT);
  press(SHELL_BUTTON_EXTRA, 1);
  EXPECT_EQ(sh.take().size(), 0u);
  EXPECT_EQ(sh.s->current_screen, SHELL_SCREEN_MONSTER_SHEET);
  EXPECT_EQ(h.mode, SHEET_MODE_GRID);
}

TEST_F(MonsterSheet, StickAndButtonsMoveTheCursorAndTheViewFollows) {
  open();
  EXPECT_EQ(h.cursor_x, 130.0f);
  EXPECT_EQ(h.offset->x, 0.0f);
  // Buttons step whole columns while the stick rests near its centre.
  press(SHELL_BUTTON_RIGHT);
  press(SHELL_BUTTON_RIGHT);
  EXPECT_EQ(h.cursor_x, 390.0f);
  EXPECT_EQ(sh.sounds(), "Rollover Rollover");
  press(SHELL_BUTTON_RIGHT);  // beyond the view: it moves by 130, from the offset's -1
  EXPECT_EQ(h.cursor_x, 520.0f);
  EXPECT_EQ(h.offset->x, -129.0f);
  EXPECT_EQ(h.select_rect->x, 520.0f);
  EXPECT_EQ(h.current, 8);
  press(SHELL_BUTTON_LEFT);
  EXPECT_EQ(h.cursor_x, 390.0f);
  EXPECT_EQ(h.offset->x, -129.0f);

  // Full deflection: 16 units per 1/60 s; the buttons wait while the stick is pushed.
  shell_set_held(sh.s, 1.0f, 0);
  shell_tick(sh.s, 1.0f / 60.0f);
  EXPECT_NEAR(h.cursor_x, 406.0f, 1e-3f);
  press(SHELL_BUTTON_LEFT);
  EXPECT_NEAR(h.cursor_x, 406.0f, 1e-3f);
  shell_set_held(sh.s, 0.0f, 0);
  press(SHELL_BUTTON_LEFT);
  EXPECT_EQ(h.cursor_x, 390.0f);

  // The cursor stops at the last column.
  for (int i = 0; i < 20; i++) press(SHELL_BUTTON_RIGHT);
  EXPECT_EQ(h.cursor_x, h.cursor_max);
  EXPECT_EQ(h.arrow_right->visible, 0);
  EXPECT_EQ(h.arrow_left->visible, 1);

  // Another pad's presses do nothing.
  const float x = h.cursor_x;
  sh.take();
  press(SHELL_BUTTON_LEFT, 0, 1);
  press(SHELL_BUTTON_BACK, 0, 1);
  EXPECT_EQ(h.cursor_x, x);
  EXPECT_EQ(sh.take().size(), 0u);
}

TEST_F(MonsterSheet, ZoomFlipAndTakeAMonster) {
  open();
  press(SHELL_BUTTON_RIGHT);  // monster 4
  sh.take();
  press(SHELL_BUTTON_EXTRA, 1);
  EXPECT_EQ(sh.sounds(), "Click");
  EXPECT_EQ(h.mode, SHEET_MODE_ZOOMING);
  GuiNode* name = gui_find_node(h.blowup, "card_back_name");
  EXPECT_STREQ(name->text, "MON4");
  GuiNode* grow = h.nb_grow;
  EXPECT_STREQ(grow->text, "ZOOM OUT");
  shell_tick(sh.s, 0.05f);
  shell_tick(sh.s, 0.05f);  // a tenth of the way
  EXPECT_NEAR(h.blowup->alpha, 0.1f, 1e-4f);
  EXPECT_NEAR(h.cards->alpha, 0.9f, 1e-4f);
  EXPECT_NEAR(h.nb_flip->alpha, 0.25f, 1e-4f);
  for (int i = 0; i < 20; i++) shell_tick(sh.s, 0.05f);
  EXPECT_EQ(h.mode, SHEET_MODE_BLOWUP);
  EXPECT_EQ(h.blowup->alpha, 1.0f);
  EXPECT_FLOAT_EQ(h.cards->alpha, 0.2f);

  press(SHELL_BUTTON_EXTRA, 0);  // flip to the back
  EXPECT_EQ(h.flip_state, 1);
  for (int i = 0; i < 20; i++) shell_tick(sh.s, 0.05f);
  EXPECT_EQ(h.flip_state, 3);

  sh.take();
  press(SHELL_BUTTON_ACCEPT);
  EXPECT_EQ(sh.sounds(), "Click");
  EXPECT_EQ(sh.s->current_screen, SHELL_SCREEN_MONSTER_SELECT);
  EXPECT_EQ(shell_card_monster(sh.s, 0), 4);
}

// The blow-up's back is filled only when all its widgets are there, the sliders included.
TEST_F(MonsterSheet, ABlowUpWithoutASliderLeavesItsBackUnfilled) {
  open();
  GuiNode* ability = gui_find_node(h.blowup, "ability1");
  ability->first_child = nullptr;  // its slider gone
  press(SHELL_BUTTON_RIGHT);
  press(SHELL_BUTTON_EXTRA, 1);
  EXPECT_EQ(h.mode, SHEET_MODE_ZOOMING);
  EXPECT_STREQ(gui_find_node(h.blowup, "card_back_name")->text, "");
  EXPECT_STREQ(gui_find_node(h.blowup, "name")->text, "MON4");
}

TEST_F(MonsterSheet, BackFromTheGridReturnsToMonsterSelect) {
  open();
  press(SHELL_BUTTON_BACK);
  EXPECT_EQ(sh.sounds(), "Cancel");
  EXPECT_EQ(sh.s->current_screen, SHELL_SCREEN_MONSTER_SELECT);
  EXPECT_EQ(shell_card_monster(sh.s, 0), 2);
}

}  // namespace

// A monster's "Climb", "Jump" and "Run" of hostile numbers are read held within 0 .. 100, no
// number as none: the select card's and the sheet's blow-up's sliders show what they can draw.
TEST(MonsterRatings, HostileRatingsAreReadHeldOnTheCardAndTheBlowUp) {
  for (float v : HOSTILE_FLOATS) {
    SCOPED_TRACE(v);
    const float shown = std::isnan(v) ? 0.0f : std::fmin(std::fmax(v, 0.0f), 100.0f);
    const ForgeBytes data = forge_shell_data_places(monsters(2), {forge_shell_city("Chicago", 0)}, 0, &v);
    ScreenShell sh{monsters(2), {"Chicago"}, data};
    Shell* s = sh.s;
    const char* const RATINGS[3] = {"Climb", "Jump", "Run"};
    for (const char* rating : RATINGS) EXPECT_EQ(shell_monster_rating(s, 0, rating), shown) << rating;
    s->start.players = 1;
    s->start.bots = 0;
    s->start.monster_index[0] = 0;
    shell_seat_players(s);
    shell_goto_screen(s, SHELL_SCREEN_MONSTER_SELECT);
    s->active_pads = 0xFFFFFFFFu;
    GuiNode* card = s->cards[0].widget;
    ASSERT_NE(card, nullptr);
    shell_press(s, SHELL_BUTTON_EXTRA, 1, 0);  // the sheet
    ASSERT_EQ(s->current_screen, SHELL_SCREEN_MONSTER_SHEET);
    shell_press(s, SHELL_BUTTON_EXTRA, 1, 0);  // the blow-up of monster 0
    ASSERT_EQ(s->sheet.mode, SHEET_MODE_ZOOMING);
    for (const char* ability : {"ability0", "ability1", "ability2"})
      for (GuiNode* at : {card->first_child, s->sheet.blowup}) {
        GuiNode* slider = shell_widget_below(gui_find_node(at, ability), "slider");
        ASSERT_NE(slider, nullptr) << ability;
        EXPECT_EQ(slider->slider_value, shown) << ability << (at == s->sheet.blowup ? " blow-up" : " card");
      }
  }
}
