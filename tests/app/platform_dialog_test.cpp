// The real dialog backend, run against a stand-in zenity on the PATH that logs its arguments
// and answers as told: the argument list reaches it untouched, and its exit codes map to the
// dialog results.
#include "app/platform/platform_dialog.h"
#include "app/platform/platform_fake.h"
#include "tests/forge/forge_io.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {

// Puts a scripted zenity first on the PATH, so that a dialog call starts a real child process
// whose behaviour the test controls through files. A test calls answer() to set the exit code and
// output, makes the dialog call, then compares its result and log() with what it expects. The
// environment variables set in SetUp() tell the script where those files are.
class RealDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = forge_temp_dir("zenity");
    const char* old = std::getenv("PATH");
    saved_path = old ? old : "";
    ASSERT_EQ(forge_write_text(dir + "/zenity",
                               "#!/bin/sh\n"
                               "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$ZENITY_LOG\"; done\n"
                               "cat \"$ZENITY_ANSWER\" 2>/dev/null\n"
                               "exit $(cat \"$ZENITY_EXIT\")\n"),
              0);
    chmod((dir + "/zenity").c_str(), 0755);
    // The old PATH stays behind the new directory because the script itself needs cat.
    setenv("PATH", (dir + ":" + saved_path).c_str(), 1);
    setenv("ZENITY_LOG", (dir + "/log").c_str(), 1);
    setenv("ZENITY_ANSWER", (dir + "/answer").c_str(), 1);
    setenv("ZENITY_EXIT", (dir + "/exit").c_str(), 1);
    fake = platform_fake_install();  // the display answer comes from the fake core
    fake->display = 1;
    // Comes after the fake's install, so the dialog calls still reach the script while the display
    // answer stays faked.
    platform_set_dialog_ops(nullptr);
  }
  void TearDown() override {
    setenv("PATH", saved_path.c_str(), 1);
    platform_fake_uninstall();
    forge_remove_tree(dir);
  }
  // The script appends to its log, so removing it here leaves log() with only the calls made since
  // the last answer().
  void answer(int exit_code, const std::string& output) {
    ASSERT_EQ(forge_write_text(dir + "/exit", std::to_string(exit_code) + "\n"), 0);
    ASSERT_EQ(forge_write_text(dir + "/answer", output), 0);
    std::remove((dir + "/log").c_str());
  }
  std::string log() { return forge_read_text(dir + "/log"); }
  std::string dir, saved_path;
  FakePlatform* fake = nullptr;
};

TEST_F(RealDialogs, QuestionArgumentsAndAnswers) {
  const char* text = "It's \"$(touch pwned)\" & <b>`id`</b>;\nsecond line";
  struct Case {
    int exit_code;
    int result;
  } cases[] = {{0, 1}, {1, 0}, {5, -1}, {255, -1}};
  for (const Case& c : cases) {
    answer(c.exit_code, "");
    EXPECT_EQ(platform_question(PLATFORM_QUESTION_YES_NO, "Wreckhold", text), c.result) << c.exit_code;
  }
  // Only the last case's arguments are left, as each answer() cleared the log. The text's line
  // break is logged as it is, so that one argument spans two lines.
  std::string want = "--question\n--no-markup\n--title=Wreckhold\n--text=";
  want.append(text).append("\n--ok-label=Yes\n--cancel-label=No\n");
  EXPECT_EQ(log(), want);
  struct stat st;
  // Had a shell expanded the text, touch would have left this file in the working directory.
  EXPECT_NE(stat("pwned", &st), 0);
}

TEST_F(RealDialogs, FileAndFolderChoices) {
  PlatformFileFilter filters[2] = {{"Disc image or GORVATH.VOL (*.iso, GORVATH.VOL)", "*.iso;GORVATH.VOL"},
                                   {"All files (*.*)", "*.*"}};
  char out[64];
  answer(0, "/home/player/my disc.iso\n");
  EXPECT_EQ(platform_open_file_dialog("Title", filters, 2, out, sizeof out), 1);
  EXPECT_STREQ(out, "/home/player/my disc.iso");
  // In the patterns a semicolon becomes a space and *.* becomes *, while the labels stay
  // unchanged.
  EXPECT_EQ(log(),
            "--file-selection\n--title=Title\n--file-filter=Disc image or GORVATH.VOL (*.iso, GORVATH.VOL) | *.iso "
            "GORVATH.VOL\n--file-filter=All files (*.*) | *\n");
  answer(1, "");
  EXPECT_EQ(platform_open_file_dialog("Title", filters, 2, out, sizeof out), 0);
  // The path's 101 characters and its terminator need 102 bytes, but out has 64: the call fails
  // instead of returning a shortened path.
  answer(0, "/" + std::string(100, 'x') + "\n");  // longer than the buffer
  EXPECT_EQ(platform_open_file_dialog("Title", filters, 2, out, sizeof out), -1);

  answer(0, "/data/wii\n");
  EXPECT_EQ(platform_pick_folder("Folder", out, sizeof out), 1);
  EXPECT_STREQ(out, "/data/wii");
  EXPECT_EQ(log(), "--file-selection\n--directory\n--title=Folder\n");
}

TEST_F(RealDialogs, NothingRunsWithoutADisplayOrZenity) {
  answer(0, "/x\n");
  // The script would still answer with success, so -1 and an empty log show that it was never
  // started.
  fake->display = 0;
  char out[64];
  EXPECT_EQ(platform_question(PLATFORM_QUESTION_OK_CANCEL, "Wreckhold", "text"), -1);
  EXPECT_EQ(platform_pick_folder("Folder", out, sizeof out), -1);
  EXPECT_EQ(log(), "");
  fake->display = 1;
  // Replaces the whole PATH, so an installed zenity can't be found either; TearDown() restores it.
  setenv("PATH", "/nonexistent", 1);
  EXPECT_EQ(platform_question(PLATFORM_QUESTION_OK_CANCEL, "Wreckhold", "text"), -1);
  EXPECT_EQ(log(), "");
}

}  // namespace
