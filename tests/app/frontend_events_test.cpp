// The card operations on the profile file: save and load round trip, create, and the failures
// the dialog reports (full card, missing file, damaged file, saving switched off), with the old
// file kept when a save fails.
#include "app/frontend_events.h"
#include "app/frontend_input.h"
#include "app/game_record.h"
#include "app/pads.h"
#include "app/window.h"
#include "shell/card_dialog.h"
#include "shell/profile_file.h"
#include "shell/shell.h"
#include "data/archive.h"
#include "tests/forge/forge_archive.h"
#include "tests/forge/forge_io.h"
#include "tests/forge/forge_shell.h"
#include "tests/forge/forge_testing.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks how the front-end's events act on g_game, at two levels. CardOperation hands a single
// card event straight to frontend_card_operation and compares its code, its printed message and
// the profile file. HandleEvents builds a small archive and a shell, pushes events into the
// shell's queue and lets frontend_handle_events take them, or feeds key presses and card space
// updates to that shell. Both fixtures zero the global g_game before and after each test, so no
// profile, path or shell pointer carries over.
struct CardOperation : ::testing::Test {
  std::string dir, path;

  void SetUp() override {
    std::memset(&g_game, 0, sizeof g_game);
    profile_init_defaults(&g_game.profile);
    dir = forge_temp_dir("cardop");
    path = dir + "/gorvath_profile.bin";
    // g_game only borrows the characters of path, so path must stay unchanged while a test runs;
    // TearDown's memset drops the pointer before the fixture's strings go.
    g_game.profile_path = path.c_str();
    g_game.play.profile_in_use = 1;
  }
  void TearDown() override {
    // The forced write error lives outside g_game, so the memset would not clear it.
    // FailedSaveKeepsTheOldFile ends with EIO still set, which would fail the saves of later
    // tests.
    profile_test_fail_writes(0);
    std::memset(&g_game, 0, sizeof g_game);
    forge_remove_tree(dir);
  }

  // Performs one card event and returns the operation's code. Printed text is captured on each
  // call, even when out is null, so expected failure messages stay out of the test log. A name too
  // long for the event is cut to fit by snprintf.
  int run(int kind, const char* name = "", std::string* out = nullptr) {
    ShellEvent e{kind, 0, 0.0f, {}};
    std::snprintf(e.name, sizeof e.name, "%s", name);
    testing::internal::CaptureStdout();
    const int r = frontend_card_operation(&g_game, nullptr, &e);
    const std::string printed = testing::internal::GetCapturedStdout();
    if (out) *out = printed;
    return r;
  }
};

TEST_F(CardOperation, CreateSaveLoadRoundTrip) {
  ASSERT_EQ(run(SHELL_EV_CARD_CREATE, "ALICE"), 0);
  EXPECT_STREQ(g_game.profile.saved.name, "ALICE");
  EXPECT_EQ(g_game.profile_generation, 1);
  EXPECT_EQ(g_game.profile_name_flag, 1);
  EXPECT_STREQ(g_game.frontend_profile_name, "ALICE");
  g_game.profile.saved.stored.start_block = 3;
  ASSERT_EQ(run(SHELL_EV_CARD_SAVE), 0);
  EXPECT_EQ(g_game.profile.saved_flag, 1);

  // Back to defaults in memory, so that the name and block checked after the load have to come
  // from the file.
  profile_init_defaults(&g_game.profile);
  ASSERT_EQ(run(SHELL_EV_CARD_LOAD), 0);
  EXPECT_STREQ(g_game.profile.saved.name, "ALICE");
  EXPECT_EQ(g_game.profile.saved.stored.start_block, 3);
  EXPECT_EQ(g_game.profile.on_file, 1);
  EXPECT_EQ(g_game.profile.autoload, 1);
  EXPECT_EQ(g_game.profile.saved_flag, 1);
  // Create brought the generation to 1 and load brings it to 2; the save between them does not
  // count, as it leaves the profile's contents alone.
  EXPECT_EQ(g_game.profile_generation, 2);

  ShellProfileView v;
  frontend_build_profile_view(&g_game, &v);
  EXPECT_STREQ(v.name, "ALICE");
  EXPECT_EQ(v.progress[0].start_block, 3);
  EXPECT_EQ(v.generation, 2);
  EXPECT_STREQ(v.found_name, "ALICE");
}

TEST_F(CardOperation, FailuresGiveTheirCodeAndMessage) {
  std::string out;
  EXPECT_EQ(run(SHELL_EV_CARD_LOAD, "", &out), CARD_ERROR_NOT_FOUND);
  EXPECT_EQ(out, "the profile " + path + ": not found\n");

  // The file has PROFILE_FILE_SIZE bytes, so it is turned down for its contents and not for its
  // length.
  ASSERT_EQ(forge_write_text(path, std::string(PROFILE_FILE_SIZE, 'x')), 0);
  EXPECT_EQ(run(SHELL_EV_CARD_LOAD, "", &out), CARD_ERROR_CORRUPT);
  EXPECT_EQ(out, "the profile " + path + ": corrupt\n");
  EXPECT_EQ(g_game.profile_generation, 0);
}

TEST_F(CardOperation, FailedSaveKeepsTheOldFile) {
  // The good file has to be written before any error is forced, as its bytes are the reference for
  // both cases.
  ASSERT_EQ(run(SHELL_EV_CARD_CREATE, "BOB"), 0);
  ForgeBytes before;
  ASSERT_EQ(forge_read_file(path, &before), 0);
  // A full disk has a code of its own, while EIO stands for the other write errors. Both messages
  // end in the system's text for the error.
  struct Case {
    int error;
    int code;
    const char* text;
  } cases[] = {{ENOSPC, CARD_ERROR_NO_SPACE, "no room to write it: No space left on device"},
               {EIO, CARD_ERROR_WRITE, "cannot write it: Input/output error"}};
  for (const Case& c : cases) {
    profile_test_fail_writes(c.error);
    g_game.profile.saved.stored.start_block = 5;
    std::string out;
    EXPECT_EQ(run(SHELL_EV_CARD_SAVE, "", &out), c.code);
    EXPECT_EQ(out, "the profile " + path + ": " + c.text + "\n");
    EXPECT_EQ(run(SHELL_EV_CARD_CREATE, "CAROL"), c.code);
    EXPECT_STREQ(g_game.profile.saved.name, "BOB");  // a failed create leaves the profile
    ForgeBytes after;
    ASSERT_EQ(forge_read_file(path, &after), 0);
    // Comparing all the bytes also catches a save that failed only after changing part of the old
    // file.
    EXPECT_EQ(after, before);
  }
}

TEST_F(CardOperation, SavingSwitchedOff) {
  // With profile_in_use at 0 the file is left out altogether: save and load report failure, but
  // create still succeeds, since it can set up the new profile in memory. The read at the end
  // shows that no file appeared.
  g_game.play.profile_in_use = 0;
  EXPECT_EQ(run(SHELL_EV_CARD_SAVE), CARD_ERROR_WRITE);  // nothing written is not a success
  EXPECT_EQ(g_game.profile.saved_flag, 0);
  EXPECT_EQ(run(SHELL_EV_CARD_LOAD), CARD_ERROR_NOT_FOUND);
  EXPECT_EQ(run(SHELL_EV_CARD_CREATE, "DAVE"), 0);
  EXPECT_STREQ(g_game.profile.saved.name, "DAVE");
  EXPECT_EQ(g_game.profile_generation, 1);
  ForgeBytes none;
  EXPECT_NE(forge_read_file(path, &none), 0);
}

TEST_F(CardOperation, OtherKindsDoNothing) {
  // SHELL_EV_SOUND is 0, as the trace test below prints it, so this result equals that of a
  // successful operation. The unchanged generation is what shows that no profile was created or
  // loaded.
  EXPECT_EQ(run(SHELL_EV_SOUND), SHELL_EV_SOUND);
  EXPECT_EQ(g_game.profile_generation, 0);
}

}  // namespace

namespace {

// Owns the archive and the shell made from it. The shell is reachable only through g_game, so
// TearDown destroys it before the memset clears the pointer, and closes the archive after that.
struct HandleEvents : ::testing::Test {
  std::string dir = forge_temp_dir("frontevents");
  Archive archive{};
  void SetUp() override {
    std::memset(&g_game, 0, sizeof g_game);
    profile_init_defaults(&g_game.profile);
    std::vector<ForgeArchiveFile> files;
    forge_shell_files(&files, {"Bruntle"}, {"Chicago"});
    files.push_back({"CommonGUI.bdp", forge_shell_bundle({})});
    forge_put_bytes(dir + "/GORVATH.VOL", forge_archive(files));
    ASSERT_EQ(archive_open(&archive, (dir + "/GORVATH.VOL").c_str()), 0);
    g_game.frontend_shell = shell_create(&archive, nullptr, nullptr);
    ASSERT_TRUE(g_game.frontend_shell);
  }
  void TearDown() override {
    shell_destroy(g_game.frontend_shell);
    std::memset(&g_game, 0, sizeof g_game);
    archive_close(&archive);
    forge_remove_tree(dir);
  }
};

TEST_F(HandleEvents, VolumesDemoLineAndStart) {
  Shell* s = g_game.frontend_shell;
  // Drops what the new shell may have queued by itself, so that the exact output compared below
  // comes from the pushed events alone.
  shell_take_events(s, nullptr, 0);
  shell_push_event(s, SHELL_EV_MUSIC_VOLUME, 0, 0.6f, "");
  shell_push_event(s, SHELL_EV_ATTRACT_DEMO, 2, 0.0f, "Chicago");
  shell_push_event(s, SHELL_EV_START_GAME, 0, 0.0f, "");
  shell_push_event(s, SHELL_EV_CHEATS, 0x10, 0.0f, "");
  testing::internal::CaptureStdout();
  EXPECT_EQ(frontend_handle_events(&g_game), 1);  // the events after the start are still performed
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "attract mode demo 2: Chicago\n");
  // The shell's slider value is converted on the way: 0.6 in the event becomes 0.8 in the game.
  EXPECT_FLOAT_EQ(g_game.play.music_volume, 0.8f);
  EXPECT_EQ((int)g_game.profile.cheat_flags, 0x10);
  EXPECT_EQ(frontend_handle_events(&g_game), 0);  // the start counts only in its own call
}

TEST_F(HandleEvents, TraceLineNamesEachEvent) {
  Shell* s = g_game.frontend_shell;
  shell_take_events(s, nullptr, 0);
  shell_push_event(s, SHELL_EV_SOUND, 0, 0.0f, "Click");
  shell_push_event(s, SHELL_EV_PROFILE_DIRTY, 3, 0.25f, "");
  // The variable is set only around the call and removed before the checks, so a failed check
  // cannot leave tracing on for later tests.
  setenv("GORVATH_TRACE", "1", 1);
  testing::internal::CaptureStdout();
  frontend_handle_events(&g_game);
  const std::string printed = testing::internal::GetCapturedStdout();
  unsetenv("GORVATH_TRACE");
  // A trace line gives the event's kind, its name in brackets, its whole number and its fraction
  // to two places: kind 8 with 3 and 0.25 prints "8 () 3 0.25".
  EXPECT_NE(printed.find("  shell event 0 (Click) 0 0.00\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("  shell event 8 () 3 0.25\n"), std::string::npos) << printed;
}

TEST_F(HandleEvents, LettersAreTypedOnlyIntoTheNameEntry) {
  Shell* s = g_game.frontend_shell;
  WindowState w{};
  w.pressed['P'] = 1;
  frontend_feed_presses(s, &w, 0.016f);
  EXPECT_EQ(s->card.typed_length, 0);  // no dialog: P is the start press
  card_dialog_open(s, 1, 0);
  card_keyboard_open(s);
  ASSERT_STREQ(shell_screen_name(s), "MemoryCard");
  // P is still marked as pressed, so the same input that typed nothing before now types one
  // letter. It is cleared before Enter, or the next feed would see both keys.
  frontend_feed_presses(s, &w, 0.016f);
  EXPECT_STREQ(s->card.typed_name, "P");
  w.pressed['P'] = 0;
  w.pressed[13] = 1;  // Enter confirms the name instead of accepting
  frontend_feed_presses(s, &w, 0.016f);
  EXPECT_EQ(s->card.mode, CARD_DIALOG_MESSAGE);
  // Confirming only leaves the operation pending behind the message; feeding presses does not
  // carry it out.
  EXPECT_EQ(s->card.pending_operation, 5);
}

TEST_F(HandleEvents, MissingMovieIsReportedAndNothingOpens) {
  Shell* s = g_game.frontend_shell;
  shell_take_events(s, nullptr, 0);
  shell_push_event(s, SHELL_EV_MOVIE, 0, 0.0f, "Intro");
  testing::internal::CaptureStdout();
  frontend_handle_events(&g_game);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "no movie Intro\n");
  EXPECT_EQ(g_game.movie, nullptr);
}

TEST_F(HandleEvents, CardSpaceFromTheOption) {
  // Zero is a real figure here, a card with no room, and is shown as given; -1 is the value that
  // asks for measuring.
  g_game.card_free_space = 0;
  frontend_update_card_space(&g_game, 0.016f);
  EXPECT_EQ(g_game.frontend_shell->card.free_kb, 0);
  g_game.card_free_space = 500;
  frontend_update_card_space(&g_game, 0.016f);
  EXPECT_EQ(g_game.frontend_shell->card.free_kb, 500);
}

// Without the option the profile's folder is measured; one that cannot be measured (it is
// missing) leaves the shell's last figure: none yet on a new shell, else the last measured.
TEST_F(HandleEvents, CardSpaceMeasuredKeepsItsLastFigureWhenTheFolderCannotBeMeasured) {
  // Neither file is created. Only the folder matters: dir exists and can be measured, dir/no does
  // not.
  const std::string missing = dir + "/no/G.bin", present = dir + "/G.bin";
  g_game.card_free_space = -1;
  g_game.play.profile_in_use = 1;
  // A reference, so it follows the shell's figure through the steps, while before keeps a copy
  // from ahead of each update.
  const int32_t& shown = g_game.frontend_shell->card.free_kb;
  struct Step {
    const char* what;
    const std::string& path;
    int measured;  // 1: the folder's figure, above 0; 0: the figure before the step
  };
  const Step steps[] = {
      {"a new shell, missing folder", missing, 0},
      {"the folder measured", present, 1},
      {"missing again", missing, 0},
  };
  for (const Step& st : steps) {
    const int32_t before = shown;
    g_game.profile_path = st.path.c_str();
    // A countdown at zero makes this very update measure the folder; otherwise the changed path
    // might not be looked at until later.
    g_game.card_space_countdown = 0.0f;
    frontend_update_card_space(&g_game, 0.016f);
    if (st.measured) EXPECT_GT(shown, 0) << st.what;
    else EXPECT_EQ(shown, before) << st.what;
  }
}

TEST_F(HandleEvents, EveryQueuedEventIsPerformedInOrder) {
  // 40 queued events: the take hands out 32, the other 8 (a start-game among them) wait in the
  // queue for the next take of the same call instead of being dropped.
  Shell* s = g_game.frontend_shell;
  shell_take_events(s, nullptr, 0);
  // Each event carries its index, so the printed lines prove the order. The start is number 35,
  // past the first 32, so the returned 1 has to come from the second take.
  for (int i = 0; i < 40; i++)
    shell_push_event(s, i == 35 ? SHELL_EV_START_GAME : SHELL_EV_ATTRACT_DEMO, i, 0.0f, "x");
  testing::internal::CaptureStdout();
  EXPECT_EQ(frontend_handle_events(&g_game), 1);
  std::string expected;
  for (int i = 0; i < 40; i++)
    if (i != 35) expected += "attract mode demo " + std::to_string(i) + ": x\n";
  EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
}

TEST_F(HandleEvents, RumbleChoiceIsNotStoredAndSelfRunningForbidsIt) {
  Shell* s = g_game.frontend_shell;
  const int stored = profile_rumble(&g_game.profile);
  struct Case {
    int value;
    CheatFlags cheats;
    int usable;
  } cases[] = {{1, 0, 1}, {0, 0, 0}, {1, CHEAT_SELF_RUNNING, 0}};
  // Rumble is usable only when the event asks for it and the self-running cheat is off: 1 without
  // the cheat gives 1, 1 with it gives 0. The flags are set before the event is handled because
  // they decide the result, and the profile's own setting stays as it was in each case.
  for (const Case& c : cases) {
    g_game.profile.cheat_flags = c.cheats;
    shell_take_events(s, nullptr, 0);
    shell_push_event(s, SHELL_EV_RUMBLE, c.value, 0.0f, "");
    frontend_handle_events(&g_game);
    EXPECT_EQ(g_pad_rumble_enabled, c.usable) << c.value << " " << (int)c.cheats;
    EXPECT_EQ(profile_rumble(&g_game.profile), stored);
  }
  // This global is not part of g_game, so TearDown does not reset it.
  g_pad_rumble_enabled = 0;
}

}  // namespace
