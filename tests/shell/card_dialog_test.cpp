// The memory-card dialog on a card-only shell: name entry, the steps of a save, and the boxes
// for a full card, a duplicate name and a stored profile that a new one would replace.
#include "shell/card_dialog.h"
#include "shell/shell.h"
#include "shell/shell_screens.h"

#include "data/archive.h"
#include "gui/gui_text.h"
#include "gui/gui_tree.h"
#include "tests/forge/forge_archive.h"
#include "tests/forge/forge_io.h"
#include "tests/forge/forge_shell.h"
#include "tests/forge/forge_testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct CardDialog : ::testing::Test {
  std::string dir = forge_temp_dir("carddialog");
  Archive archive{};
  Shell* s = nullptr;
  ShellProfileView view{};

  void SetUp() override {
    // The dialog with an on-screen keyboard of four rows: three letters, three letters, two
    // letters and the three command keys.
    std::string screen = forge_shell_memory_card_screen();
    const std::string caret = "  <q n=\"caret\">";
    std::string rows;
    const std::vector<std::vector<std::string>> keys = {
        {"A", "B", "C"}, {"D", "E", "F"}, {"G", "H"}, {"DONE", "BACKSPACE", "SPACE"}};
    for (size_t r = 0; r < keys.size(); r++) {
      rows += "  <o n=\"row" + std::to_string(r) + "\">";
      for (const std::string& k : keys[r])
        rows += "<t n=\"" + k + "\"><g>HudFont</g><v>" + (k.size() == 1 ? k : "") + "</v></t>";
      rows += "</o>\n";
    }
    screen.insert(screen.find(caret), rows);
    forge_put_bytes(dir + "/GORVATH.VOL",
                    forge_archive({{"MemoryCard.bdp", forge_shell_bundle({{"MemoryCard.ifc", screen}})}}));
    ASSERT_EQ(archive_open(&archive, (dir + "/GORVATH.VOL").c_str()), 0);
  }
  void TearDown() override {
    shell_destroy(s);
    archive_close(&archive);
    forge_remove_tree(dir);
  }
  void make(int stored, const char* name = "ALICE") {
    view.autoload = 1;
    view.on_file = stored;
    view.save_file_found = stored;
    if (stored) {
      std::snprintf(view.name, sizeof view.name, "%s", name);
      std::snprintf(view.found_name, sizeof view.found_name, "%s", name);
    }
    s = shell_create_card_only(&archive, nullptr, &view);
    ASSERT_TRUE(s);
    shell_set_card_space(s, 1000);
  }
  std::vector<ShellEvent> events() {
    ShellEvent e[SHELL_MAX_EVENTS];
    const int n = shell_take_events(s, e, SHELL_MAX_EVENTS);
    return std::vector<ShellEvent>(e, e + n);
  }
  // Ticks until a card request is queued (returned) or the dialog closes (-1).
  int run_until_request(int frames = 300) {
    for (int f = 0; f < frames; f++) {
      shell_tick(s, 1.0f / 60.0f);
      for (const ShellEvent& e : events())
        if (e.kind >= SHELL_EV_CARD_LOAD && e.kind <= SHELL_EV_CARD_SAVE) return e.kind;
      if (s->card.mode == CARD_DIALOG_CLOSED) return -1;
    }
    return 0;
  }
  GuiNode* widget(const char* name) { return gui_find_node(s->card.document->root->first_child, name); }
  GuiNode* profiles_child(const char* name) { return gui_find_node(widget("profiles")->first_child, name); }
  void type(const char* text) {
    for (const char* c = text; *c; c++) shell_type_char(s, *c);
  }
  // From the list's new-profile entry: the keyboard, the name typed and confirmed.
  void enter_new_name(const char* name) {
    card_dialog_open(s, 1, 0);
    card_keyboard_open(s);
    type(name);
    shell_type_char(s, 13);
  }
};

TEST_F(CardDialog, WithoutTheDocumentThereIsNoCardOnlyShell) {
  Archive empty{};
  forge_put_bytes(dir + "/E.VOL", forge_archive({{"Other.bdp", ForgeBytes{'x'}}}));
  ASSERT_EQ(archive_open(&empty, (dir + "/E.VOL").c_str()), 0);
  EXPECT_EQ(shell_create_card_only(&empty, nullptr, nullptr), nullptr);
  archive_close(&empty);
}

// The boxes' buttons take the player colours: select, cancel and the third button.
TEST_F(CardDialog, ButtonsTakeThePlayerColours) {
  make(0);
  GuiNode* group = gui_find_node(widget("messages")->first_child, "button_group");
  const struct {
    const char* name;
    float rgb[3];
  } buttons[] = {{"btn_select", {0, 186, 255}}, {"btn_cancel", {190, 45, 39}}, {"btn_button0", {220, 108, 194}}};
  for (const auto& b : buttons) {
    GuiNode* w = gui_find_node(group->first_child, b.name);
    EXPECT_EQ(w->text_color_flag, 1) << b.name;
    for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(w->text_color[i], b.rgb[i] / 255) << b.name;
  }
}

// The shown panel fades in and then holds full alpha; a box without dim is not shown.
TEST_F(CardDialog, PanelsHoldFullAlphaAndAnUndimmedBoxStaysHidden) {
  make(1);
  card_dialog_open(s, 1, 0);
  GuiNode* profiles = widget("profiles");
  for (int f = 0; f < 30; f++) shell_tick(s, 1.0f / 60.0f);
  for (int f = 0; f < 3; f++) {
    shell_tick(s, 1.0f / 60.0f);
    EXPECT_EQ(profiles->alpha, 1.0f) << f;
  }
  for (int dim : {0, 1}) {
    card_message_box(s, 5, "mcSavingTitle", "mcSaving", 1.0f, dim, nullptr, nullptr, nullptr);
    EXPECT_EQ(widget("messages")->visible, dim) << dim;
    EXPECT_EQ(widget("background_quad")->visible, dim) << dim;
  }
}

TEST_F(CardDialog, NameEntryFoldsRefusesAndLimits) {
  make(0);
  EXPECT_EQ(shell_type_char(s, 'a'), 0);  // not while the keyboard is down
  card_dialog_open(s, 1, 0);
  card_keyboard_open(s);
  events();
  shell_type_char(s, ' ');
  std::vector<ShellEvent> e = events();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_STREQ(e[0].name, "Cancel");
  type("a b");
  EXPECT_STREQ(s->card.typed_name, "A B");
  EXPECT_EQ(shell_type_char(s, '!'), 0);
  type("CDEFGHIJKLMNOP");  // 17 in all: the last two are dropped
  EXPECT_STREQ(s->card.typed_name, "A BCDEFGHIJKLMN");
  events();
  shell_type_char(s, 'Q');
  e = events();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_STREQ(e[0].name, "Click");
  shell_type_char(s, 8);
  EXPECT_STREQ(s->card.typed_name, "A BCDEFGHIJKLM");
}

TEST_F(CardDialog, ConfirmingCutsTrailingSpacesAndRefusesBlanks) {
  make(0);
  card_dialog_open(s, 1, 0);
  card_keyboard_open(s);
  type("   ");
  shell_type_char(s, 13);
  EXPECT_EQ(s->card.mode, CARD_DIALOG_KEYBOARD);
  type("BOB   ");
  shell_type_char(s, 13);
  EXPECT_STREQ(s->card.typed_name, "BOB");
  EXPECT_EQ(s->card.pending_operation, 5);
  EXPECT_EQ(s->card.kind, 4);  // checking
  ASSERT_EQ(run_until_request(), SHELL_EV_CARD_CREATE);
}

TEST_F(CardDialog, AutosaveRoundTripAndReportedFailure) {
  make(1);
  shell_start_autosave(s);
  EXPECT_EQ(s->card.kind, 5);  // saving
  ASSERT_EQ(run_until_request(), SHELL_EV_CARD_SAVE);
  shell_card_done(s, 0);
  EXPECT_EQ(run_until_request(), -1);
  EXPECT_EQ(s->card.mode, CARD_DIALOG_CLOSED);

  shell_start_autosave(s);
  ASSERT_EQ(run_until_request(), SHELL_EV_CARD_SAVE);
  shell_card_done(s, 11);
  shell_tick(s, 1.0f / 60.0f);
  EXPECT_EQ(s->card.kind, 7);
  EXPECT_EQ(s->card.error_code, 11);
  EXPECT_STREQ(s->card.message_text, "0x mcNoSpace x0");
}

TEST_F(CardDialog, BoxesForNoSpaceDuplicateAndReplacement) {
  struct Case {
    int stored;
    const char* name;
    int free_kb;
    int error;
    const char* text;
    const char* select;
    const char* cancel;
  } cases[] = {
      {0, "BOB", 139, 11, "0x mcNoSpace x0", "MC_BUTTON_RETRY", "MC_BUTTON_DONTSAVE"},
      {1, "ALICE", 1000, 24, "0x mcDuplicate x0", "MC_BUTTON_CANCEL", "MC_BUTTON_OVERWRITE"},
      {1, "BOB", 1000, 24, "0x mcDuplicate x0", "MC_BUTTON_CANCEL", "MC_BUTTON_OVERWRITE"},  // would replace ALICE
  };
  for (const Case& c : cases) {
    shell_destroy(s);
    view = {};
    make(c.stored);
    shell_set_card_space(s, c.free_kb);
    card_dialog_open(s, 1, 0);
    card_keyboard_open(s);
    type(c.name);
    shell_type_char(s, 13);
    EXPECT_EQ(run_until_request(120), 0) << c.name;
    EXPECT_EQ(s->card.kind, 7) << c.name;
    EXPECT_EQ(s->card.error_code, c.error) << c.name;
    EXPECT_STREQ(s->card.message_text, c.text) << c.name;
    EXPECT_STREQ(s->card.button_keys[0], c.select) << c.name;
    EXPECT_STREQ(s->card.button_keys[1], c.cancel) << c.name;
  }
}

TEST_F(CardDialog, ListBackLeavesAndNewProfileOpensTheKeyboard) {
  make(1);
  card_dialog_open(s, 1, 0);
  EXPECT_EQ(s->card.mode, CARD_DIALOG_LIST);
  shell_press(s, SHELL_BUTTON_UP, 0, 0);  // to the new-profile entry
  shell_press(s, SHELL_BUTTON_ACCEPT, 0, 0);
  EXPECT_EQ(s->card.mode, CARD_DIALOG_KEYBOARD);
  shell_press(s, SHELL_BUTTON_BACK, 0, 0);
  EXPECT_EQ(s->card.mode, CARD_DIALOG_LIST);
  shell_press(s, SHELL_BUTTON_ACCEPT, 0, 0);  // the stored profile: load it
  EXPECT_EQ(s->card.pending_operation, 6);
  EXPECT_EQ(run_until_request(), SHELL_EV_CARD_LOAD);
  shell_card_done(s, 18);
  shell_tick(s, 1.0f / 60.0f);
  EXPECT_EQ(s->card.error_code, 18);
  EXPECT_STREQ(s->card.title_text, "0x mcCorruptTitle x0");
}

TEST_F(CardDialog, OverwriteConfirmedGoesOnToCreate) {
  make(1);
  enter_new_name("BOB");
  ASSERT_EQ(run_until_request(120), 0);
  ASSERT_EQ(s->card.error_code, 24);
  shell_press(s, SHELL_BUTTON_BACK, 0, 0);  // the second button: overwrite
  EXPECT_EQ(run_until_request(30), 0);
  ASSERT_EQ(s->card.kind, 2);  // are you sure?
  EXPECT_STREQ(s->card.button_keys[1], "MC_BUTTON_YES");
  shell_press(s, SHELL_BUTTON_BACK, 0, 0);
  EXPECT_EQ(run_until_request(), SHELL_EV_CARD_CREATE);
}

TEST_F(CardDialog, SaveIconStartsWithTheSaveAndStopsOnAnError) {
  make(1);
  GuiNode* icon = widget("SaveIcon");
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->scene_flags & GUI_SCENE_FLAG_START_REQUESTED, 0u);  // manual: not started by loading
  shell_start_autosave(s);
  EXPECT_EQ(icon->restart_stamp, 1);
  EXPECT_NE(icon->scene_flags & GUI_SCENE_FLAG_START_REQUESTED, 0u);
  ASSERT_EQ(run_until_request(), SHELL_EV_CARD_SAVE);
  icon->scene_flags = GUI_SCENE_FLAG_MANUAL | GUI_SCENE_FLAG_EFFECT_ON;  // as once it was drawn and started
  shell_card_done(s, 7);
  shell_tick(s, 1.0f / 60.0f);
  EXPECT_EQ(s->card.kind, 7);
  // Asked to stop; the tick turns that into the stop request the effect code acts on.
  EXPECT_EQ(icon->scene_flags, (uint32_t)(GUI_SCENE_FLAG_MANUAL | GUI_SCENE_FLAG_EFFECT_ON | GUI_SCENE_FLAG_STOP_REQUEST));
}

TEST_F(CardDialog, AutosaveIconWaitsForThePanelsAndTheSaveIcon) {
  make(1);
  card_dialog_open(s, 1, 0);
  card_message_box(s, 0, "mcWarnContinueTitle", "mcWarnAutosave", 0.25f, 1, nullptr, nullptr, nullptr);
  GuiNode* save = widget("SaveIcon");
  GuiNode* autosave = widget("AutoSaveIcon");
  save->scene_flags = autosave->scene_flags = GUI_SCENE_FLAG_EFFECT_ON;
  for (int f = 0; f < 30; f++) shell_tick(s, 1.0f / 60.0f);  // the box fades in
  card_dialog_press(s, SHELL_BUTTON_ACCEPT, 0, 0);
  shell_tick(s, 1.0f / 60.0f);
  EXPECT_EQ(s->card.mode, CARD_DIALOG_CLOSED);
  EXPECT_EQ(s->card.autosave_icon, 1);
  EXPECT_NE(autosave->scene_flags & (GUI_SCENE_FLAG_STOP_ASKED | GUI_SCENE_FLAG_STOP_REQUEST), 0u);
  for (int f = 0; f < 60; f++) shell_tick(s, 1.0f / 60.0f);  // panels faded, but the save icon still runs
  EXPECT_EQ(s->card.autosave_icon, 1);
  EXPECT_EQ(shell_card_busy(s), 1);
  save->scene_flags = 0;  // its effect ended
  shell_tick(s, 1.0f / 60.0f);
  EXPECT_EQ(s->card.autosave_icon, 0);
  EXPECT_EQ(s->card.document->root->visible, 0);
  EXPECT_EQ(shell_card_busy(s), 0);

  // A dialog opened while the icon still shows takes over and runs its steps.
  save->scene_flags = GUI_SCENE_FLAG_EFFECT_ON;
  card_message_box(s, 0, "mcWarnContinueTitle", "mcWarnAutosave", 0.25f, 1, nullptr, nullptr, nullptr);
  for (int f = 0; f < 30; f++) shell_tick(s, 1.0f / 60.0f);
  card_dialog_press(s, SHELL_BUTTON_ACCEPT, 0, 0);
  shell_tick(s, 1.0f / 60.0f);
  ASSERT_EQ(s->card.autosave_icon, 1);
  card_dialog_open(s, 1, 0);
  card_dialog_press(s, SHELL_BUTTON_ACCEPT, 0, 0);
  EXPECT_EQ(run_until_request(), SHELL_EV_CARD_LOAD);
  EXPECT_EQ(s->card.autosave_icon, 0);
}

// Answering the autosave warning stops the autosave icon first, also when the box for a full
// card follows.
TEST_F(CardDialog, TheWarningsAnswerStopsTheAutosaveIconOnAFullCard) {
  make(0);
  shell_set_card_space(s, 100);
  card_message_box(s, 0, "mcWarnContinueTitle", "mcWarnAutosave", 0.25f, 1, nullptr, nullptr, nullptr);
  GuiNode* autosave = widget("AutoSaveIcon");
  autosave->scene_flags = GUI_SCENE_FLAG_EFFECT_ON;
  for (int f = 0; f < 30; f++) shell_tick(s, 1.0f / 60.0f);
  card_dialog_press(s, SHELL_BUTTON_ACCEPT, 0, 0);
  shell_tick(s, 1.0f / 60.0f);
  EXPECT_EQ(s->card.kind, 3);
  EXPECT_NE(autosave->scene_flags & (GUI_SCENE_FLAG_STOP_ASKED | GUI_SCENE_FLAG_STOP_REQUEST), 0u);
}

TEST_F(CardDialog, ScrollArrowsFollowTheScrollPosition) {
  make(1);
  card_dialog_open(s, 1, 0);
  GuiNode* list = profiles_child("profile_list");
  EXPECT_EQ(list->list_first, 0);
  EXPECT_EQ(profiles_child("profile_arrow_up")->visible, 0);
  EXPECT_EQ(profiles_child("profile_arrow_down")->visible, 0);  // two entries fit
  list->list_first = 1;
  EXPECT_EQ(card_list_refresh(s), 1);
  EXPECT_EQ(profiles_child("profile_arrow_up")->visible, 1);
  card_dialog_open(s, 1, 0);  // opening resets the scroll
  EXPECT_EQ(list->list_first, 0);
  EXPECT_EQ(profiles_child("profile_arrow_up")->visible, 0);
}

// The new-profile entry is offered except while a player's cards are rebuilt (purpose 2); up
// and down move the list's selection up and down.
TEST_F(CardDialog, ListEntriesAndTheirSelection) {
  make(1);
  for (int purpose : {1, 2}) {
    card_dialog_open(s, purpose, 1);
    GuiNode* list = profiles_child("profile_list");
    EXPECT_EQ(list->first_child->visible, purpose != 2) << purpose;
    EXPECT_EQ(list->first_child->next_sibling->visible, 1) << purpose;
    EXPECT_EQ(list->list_selection, 1) << purpose;  // the stored profile
    EXPECT_STREQ(profiles_child("profile_id")->text, "P2:");
  }
  card_dialog_open(s, 1, 0);
  GuiNode* list = profiles_child("profile_list");
  events();
  shell_press(s, SHELL_BUTTON_UP, 0, 0);
  EXPECT_EQ(list->list_selection, 0);
  shell_press(s, SHELL_BUTTON_DOWN, 0, 0);
  EXPECT_EQ(list->list_selection, 1);
  EXPECT_STREQ(profiles_child("profile_name")->text, "ALICE");
  std::vector<ShellEvent> e = events();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_STREQ(e[1].name, "Rollover");
}

// The keyboard's cursor: up and down move one row up or down, round the four rows (past a row
// too short for the column); left and right move along a row, round its keys; the key under
// the cursor takes the selected colour.
TEST_F(CardDialog, KeyboardCursorMovesTheRightWay) {
  make(0);
  card_dialog_open(s, 1, 0);
  card_keyboard_open(s);
  struct Step {
    int button, row, column;
  } steps[] = {{SHELL_BUTTON_DOWN, 1, 0},  {SHELL_BUTTON_DOWN, 2, 0},  {SHELL_BUTTON_UP, 1, 0},
               {SHELL_BUTTON_UP, 0, 0},    {SHELL_BUTTON_UP, 3, 0},    {SHELL_BUTTON_LEFT, 3, 2},
               {SHELL_BUTTON_RIGHT, 3, 0}, {SHELL_BUTTON_RIGHT, 3, 1}, {SHELL_BUTTON_DOWN, 0, 1},
               {SHELL_BUTTON_RIGHT, 0, 2}, {SHELL_BUTTON_DOWN, 1, 2},  {SHELL_BUTTON_DOWN, 3, 2},
               {SHELL_BUTTON_UP, 1, 2}};  // row 2 has no third key: the row two away
  GuiNode* keyboard = widget("keyboard");
  auto key = [&](int row, int column) {
    GuiNode* k = gui_find_node(keyboard->first_child, ("row" + std::to_string(row)).c_str())->first_child;
    for (int i = 0; i < column; i++) k = k->next_sibling;
    return k;
  };
  int row = 0, column = 0;
  for (const Step& st : steps) {
    shell_press(s, st.button, 0, 0);
    EXPECT_EQ(s->card.key_row, st.row) << st.button;
    EXPECT_EQ(s->card.key_column, st.column) << st.button;
    EXPECT_EQ(key(st.row, st.column)->text_color[2], 0.0f);  // selected: yellow
    if (row != st.row || column != st.column) {
      EXPECT_EQ(key(row, column)->text_color[2], 1.0f);  // white again
    }
    row = st.row;
    column = st.column;
  }
  shell_press(s, SHELL_BUTTON_ACCEPT, 0, 0);  // "F"
  EXPECT_STREQ(s->card.typed_name, "F");
}

// A name typed on a card with exactly the profile's size free is saved: the checking box
// gives way to the saving box when the request goes out.
TEST_F(CardDialog, ExactlyTheProfilesSizeFreeIsEnoughAndTheSaveShowsItsBox) {
  make(0);
  shell_set_card_space(s, SHELL_CARD_PROFILE_KB);
  enter_new_name("BOB");
  EXPECT_EQ(s->card.kind, 4);  // checking
  ASSERT_EQ(run_until_request(), SHELL_EV_CARD_CREATE);
  EXPECT_EQ(s->card.kind, 5);
  EXPECT_STREQ(s->card.title_text, "0x mcSavingTitle x0");
}

// An error box waits for a press of one of its buttons however long it shows; a button it
// lacks does nothing. Retried after an autosave failed, the save goes through its checks.
TEST_F(CardDialog, ErrorBoxWaitsForItsAnswerAndAnAutosaveRetryChecks) {
  make(1);
  enter_new_name("BOB");
  ASSERT_EQ(run_until_request(120), 0);
  ASSERT_EQ(s->card.error_code, 24);
  for (int f = 0; f < 240; f++) shell_tick(s, 1.0f / 60.0f);
  EXPECT_EQ(s->card.mode, CARD_DIALOG_MESSAGE);
  EXPECT_EQ(s->card.kind, 7);
  card_dialog_finish(s, 0);

  shell_start_autosave(s);
  EXPECT_EQ(s->card.pending_operation, 7);
  ASSERT_EQ(run_until_request(), SHELL_EV_CARD_SAVE);
  shell_card_done(s, 7);
  for (int f = 0; f < 240; f++) shell_tick(s, 1.0f / 60.0f);
  ASSERT_EQ(s->card.kind, 7);
  shell_press(s, SHELL_BUTTON_EXTRA, 0, 0);  // no third button
  for (int f = 0; f < 30; f++) shell_tick(s, 1.0f / 60.0f);
  ASSERT_EQ(s->card.kind, 7);
  shell_press(s, SHELL_BUTTON_ACCEPT, 0, 0);  // retry
  shell_tick(s, 1.0f / 60.0f);
  EXPECT_EQ(s->card.pending_operation, 5);
  EXPECT_EQ(s->card.kind, 4);  // checking
  // The full checks find the stored profile of that name: the save asks before replacing it.
  ASSERT_EQ(run_until_request(120), 0);
  ASSERT_EQ(s->card.error_code, 24);
  EXPECT_STREQ(s->card.button_keys[2], "MC_BUTTON_OVERWRITE");
  shell_press(s, SHELL_BUTTON_EXTRA, 0, 0);  // overwrite
  EXPECT_EQ(run_until_request(30), 0);
  ASSERT_EQ(s->card.kind, 2);  // are you sure?
  shell_press(s, SHELL_BUTTON_BACK, 0, 0);
  ASSERT_EQ(run_until_request(), SHELL_EV_CARD_SAVE);
  EXPECT_EQ(s->card.kind, 5);  // the checking box gives way to the saving box
  shell_card_done(s, 0);
  EXPECT_EQ(run_until_request(), -1);
}

// An autosave of a profile that is not on the card opens the list; a new name typed there,
// whether the stored profile's or another, asks before the save replaces that profile.
TEST_F(CardDialog, AnAutosaveUnderATypedNameAsksBeforeReplacingTheStoredProfile) {
  for (const char* name : {"ALICE", "BOB"}) {
    shell_destroy(s);
    view = {};
    make(1);
    s->view.on_file = 0;
    shell_start_autosave(s);
    ASSERT_EQ(s->card.mode, CARD_DIALOG_LIST) << name;
    shell_press(s, SHELL_BUTTON_UP, 0, 0);  // the new-profile entry
    shell_press(s, SHELL_BUTTON_ACCEPT, 0, 0);
    ASSERT_EQ(s->card.mode, CARD_DIALOG_KEYBOARD) << name;
    type(name);
    shell_type_char(s, 13);
    EXPECT_EQ(run_until_request(120), 0) << name;
    EXPECT_EQ(s->card.error_code, 24) << name;
    EXPECT_STREQ(s->card.button_keys[0], "MC_BUTTON_RETRY") << name;
    EXPECT_STREQ(s->card.button_keys[2], "MC_BUTTON_OVERWRITE") << name;
  }
}

// After a save went through the dialog closes once its box has shown, unless a box with
// buttons came up meanwhile: that one stays until it is answered.
TEST_F(CardDialog, ABoxWithButtonsKeepsAFinishedDialogOpen) {
  for (const char* button : {static_cast<const char*>(nullptr), "MC_BUTTON_CONTINUE"}) {
    shell_destroy(s);
    make(1);
    shell_start_autosave(s);
    ASSERT_EQ(run_until_request(), SHELL_EV_CARD_SAVE);
    shell_card_done(s, 0);
    card_message_box(s, 0, "mcWarnContinueTitle", "mcWarnAutosave", 0.25f, 1, button, nullptr, nullptr);
    for (int f = 0; f < 240; f++) shell_tick(s, 1.0f / 60.0f);
    EXPECT_EQ(s->card.mode, button ? CARD_DIALOG_MESSAGE : CARD_DIALOG_CLOSED) << (button ? button : "none");
  }
}

// A profile made while a player's cards are rebuilt is created for that player's pad.
TEST_F(CardDialog, ACreateWhileRebuildingCarriesThePad) {
  make(0);
  for (int purpose : {1, 2}) {
    s->active_pads = 1u << 3;  // the menus listen to the one player whose card is open
    card_dialog_open(s, purpose, 3);
    card_keyboard_open(s);
    type("BOB");
    shell_type_char(s, 13);
    ShellEvent create{};
    for (int f = 0; f < 300 && !create.kind; f++) {
      shell_tick(s, 1.0f / 60.0f);
      for (const ShellEvent& e : events())
        if (e.kind == SHELL_EV_CARD_CREATE) create = e;
    }
    ASSERT_EQ(create.kind, SHELL_EV_CARD_CREATE) << purpose;
    EXPECT_EQ(create.value, purpose == 2 ? 3 : 0) << purpose;
    EXPECT_STREQ(create.name, "BOB");
    shell_card_done(s, 0);
    ASSERT_EQ(run_until_request(), -1);
    // Closed, a player's own card dialog gives the menus back to every pad.
    EXPECT_EQ(s->active_pads, purpose == 2 ? 0xFFFFFFFFu : 1u << 3) << purpose;
  }
}

// A box's frame grows with its text and its buttons, never below its height as loaded; the
// buttons sit at its foot.
TEST_F(CardDialog, MessageBoxFitsItsTextAndButtons) {
  make(0);
  GuiNode* rect = gui_find_node(widget("messages")->first_child, "message_rect");
  GuiNode* text = gui_find_node(rect->first_child, "message_text");
  GuiNode* group = gui_find_node(rect->first_child, "button_group");
  GuiNode* select = gui_find_node(group->first_child, "btn_select");
  for (float wrap : {0.0f, 60.0f}) {  // one line, then wrapped over several
    text->wrap_width = wrap;
    card_message_box(s, 7, "mcErrorTitle", "mcGeneralIOError", 0.25f, 1, "MC_BUTTON_RETRY", nullptr, nullptr);
    const float line = gui_text_height(&s->gui, select);
    const float e = line - 5.0f > 30.0f ? line - 5.0f : 30.0f;
    const float fit = text->y + gui_text_height(&s->gui, text) + 20.0f + e;
    EXPECT_FLOAT_EQ(rect->height, fit > 120.0f ? fit : 120.0f) << wrap;
    EXPECT_FLOAT_EQ(group->y, rect->height - e - 5.0f) << wrap;
    if (wrap > 0) {
      EXPECT_GT(rect->height, 120.0f);
    }
  }
}

// Leaving a player's own card list without a profile to keep gives the menus back to every pad.
TEST_F(CardDialog, LeavingAPlayersListReleasesThePads) {
  make(0);
  s->view.autoload = 0;  // nothing to warn about
  for (int purpose : {1, 2}) {
    s->active_pads = 1u << 2;
    card_dialog_open(s, purpose, 2);
    shell_press(s, SHELL_BUTTON_BACK, 0, purpose == 2 ? 2 : 0);
    EXPECT_EQ(s->card.mode, CARD_DIALOG_CLOSED) << purpose;
    EXPECT_EQ(s->active_pads, purpose == 2 ? 0xFFFFFFFFu : 1u << 2) << purpose;
    s->active_pads = 1u << 2;
    card_dialog_open(s, purpose, 2);
    card_dialog_leave(s);
    EXPECT_EQ(s->active_pads, purpose == 2 ? 0xFFFFFFFFu : 1u << 2) << purpose;
  }
}

// Leaving the list warns that the progress is not saved, unless it was saved already; leaving
// closes the dialog with both save icons asked to stop.
TEST_F(CardDialog, LeavingAfterASaveDoesNotWarn) {
  for (int saved : {0, 1}) {
    shell_destroy(s);
    make(1);
    s->card.already_saved = saved;  // as the menus set it for a saved profile on file
    card_dialog_open(s, 1, 0);
    widget("SaveIcon")->scene_flags = widget("AutoSaveIcon")->scene_flags = GUI_SCENE_FLAG_EFFECT_ON;
    shell_press(s, SHELL_BUTTON_BACK, 0, 0);
    if (saved) {
      EXPECT_EQ(s->card.mode, CARD_DIALOG_CLOSED);
      EXPECT_NE(widget("SaveIcon")->scene_flags & GUI_SCENE_FLAG_STOP_ASKED, 0u);
      EXPECT_NE(widget("AutoSaveIcon")->scene_flags & GUI_SCENE_FLAG_STOP_ASKED, 0u);
    } else {
      EXPECT_EQ(s->card.mode, CARD_DIALOG_MESSAGE);
      EXPECT_EQ(s->card.kind, 1);
      EXPECT_STREQ(s->card.button_keys[1], "MC_BUTTON_DONTSAVE");
    }
  }
}

}  // namespace
