// Finding the game data, the memory file, the first-start dialogs and the edition check.
#include "app/app_main.h"
#include "app/gamedata.h"
#include "app/platform/platform_dialog_fake.h"
#include "app/platform/platform_fake.h"
#include "tests/forge/forge_archive.h"
#include "tests/forge/forge_containers.h"
#include "tests/forge/forge_io.h"
#include "tests/app/dev_run.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

ForgeBytes bytes_of(const std::string& text) { return ForgeBytes(text.begin(), text.end()); }

const std::vector<ForgeArchiveFile> k_files = {{"A.bdp", bytes_of("aaaa")}, {"B.bdp", bytes_of("bbbbbbbb")}};

class Gamedata : public ::testing::Test {
 protected:
  void SetUp() override {
    root = forge_temp_dir("gamedata");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    saved_cwd = cwd;
    fake = platform_fake_install();
    fake->change_dir_real = 1;
    dialogs = platform_dialog_fake_install();
    mkdirs(root + "/work");
    mkdirs(root + "/bin");
    std::snprintf(fake->exe_dir, sizeof fake->exe_dir, "%s/bin", root.c_str());
    platform_fake_setenv("LOCALAPPDATA", (root + "/local").c_str());
    user = root + "/local/Wreckhold";
    ASSERT_EQ(chdir((root + "/work").c_str()), 0);
    g_app_user_told = 0;
  }
  void TearDown() override {
    EXPECT_EQ(chdir(saved_cwd.c_str()), 0);
    platform_dialog_fake_uninstall();
    platform_fake_uninstall();
    forge_remove_tree(root);
  }
  static void mkdirs(const std::string& dir) { std::filesystem::create_directories(dir); }
  static void put_bytes(const std::string& path, const ForgeBytes& bytes) {
    mkdirs(std::filesystem::path(path).parent_path().string());
    ASSERT_EQ(forge_write_file(path, bytes.data(), bytes.size()), 0);
  }
  static void put(const std::string& path, const std::string& text) { put_bytes(path, bytes_of(text)); }
  void put_vol(const std::string& path) { put_bytes(path, forge_archive(k_files)); }
  // A disc image at `path`, holding the archive (and a SYSTEM.CNF when given) or not.
  void put_image(const std::string& path, bool holds, const std::string& cnf = "") {
    std::string src = root + "/iso-src-" + std::to_string(image_count++);
    if (holds) put_vol(src + "/GORVATH.VOL");
    else put(src + "/OTHER.BIN", "other");
    if (!cnf.empty()) put(src + "/SYSTEM.CNF", cnf);
    mkdirs(std::filesystem::path(path).parent_path().string());
    ASSERT_EQ(forge_make_iso(src, path), 0);
  }
  std::string discover() {
    char out[GAMEDATA_PATH_MAX];
    return gamedata_discover(out, sizeof out) ? std::string(out) : std::string("<none>");
  }
  std::string root, saved_cwd, user;
  FakePlatform* fake = nullptr;
  FakeDialogs* dialogs = nullptr;
  int image_count = 0;
};

#define REQUIRE_ISO_TOOL() \
  if (!forge_have_iso_tool()) GTEST_SKIP() << "no genisoimage or xorriso"

TEST_F(Gamedata, PlacesAreSearchedInOrder) {
  REQUIRE_ISO_TOOL();
  EXPECT_EQ(discover(), "<none>");
  // Each step adds a place of higher rank, which must then win.
  std::string elsewhere = root + "/elsewhere/GORVATH.VOL";
  put_vol(elsewhere);
  put(user + "/disc.txt", elsewhere + "\r\n");
  EXPECT_EQ(discover(), elsewhere);
  put_image(user + "/u.iso", true);
  EXPECT_EQ(discover(), user + "/u.iso");
  put_vol(user + "/GORVATH.VOL");
  EXPECT_EQ(discover(), user + "/GORVATH.VOL");
  put_image(root + "/work/data/d.iso", true);
  EXPECT_EQ(discover(), "data/d.iso");
  put_image(root + "/work/w.iso", true);
  EXPECT_EQ(discover(), "w.iso");
  put_image(root + "/bin/b.iso", true);
  EXPECT_EQ(discover(), root + "/bin/b.iso");
  put_vol(root + "/bin/GORVATH.VOL");
  EXPECT_EQ(discover(), root + "/bin/GORVATH.VOL");
  put_vol(root + "/work/data/GORVATH.VOL");
  EXPECT_EQ(discover(), "data/GORVATH.VOL");
  put_vol(root + "/work/GORVATH.VOL");
  EXPECT_EQ(discover(), "GORVATH.VOL");
  put_vol(root + "/work/build/disc/GORVATH.VOL");
  EXPECT_EQ(discover(), "build/disc/GORVATH.VOL");
  platform_fake_setenv("GORVATH_VOL", "/no/such/file");  // taken without a test
  EXPECT_EQ(discover(), "/no/such/file");
  platform_fake_setenv("GORVATH_VOL", "");
  EXPECT_EQ(discover(), "build/disc/GORVATH.VOL");
}

TEST_F(Gamedata, ImagesInOneFolder) {
  REQUIRE_ISO_TOOL();
  put_image(root + "/holds.iso", true);
  put_image(root + "/empty.iso", false);
  ForgeBytes holds, empty;
  ASSERT_EQ(forge_read_file(root + "/holds.iso", &holds), 0);
  ASSERT_EQ(forge_read_file(root + "/empty.iso", &empty), 0);
  struct Case {
    std::vector<std::pair<const char*, bool>> files;  // name, holds the archive
    const char* expect;
  } cases[] = {
      {{{"b.iso", true}, {"a.iso", false}}, "b.iso"},
      {{{"b.iso", true}, {"a.iso", true}}, "a.iso"},
      {{{"a.iso", true}, {"A.iso", true}}, "A.iso"},
      {{{"x.iso.bak", true}}, nullptr},
      {{{".iso", true}}, nullptr},
      {{{"X.ISO", true}}, "X.ISO"},
      {{{"z.iso", false}}, nullptr},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string dir = root + "/imgs" + std::to_string(n++);
    for (const auto& f : c.files) put_bytes(dir + "/" + f.first, f.second ? holds : empty);
    mkdirs(dir + "/dir.iso");  // folders are skipped
    char out[GAMEDATA_PATH_MAX];
    bool found = gamedata_try_images(dir.c_str(), out, sizeof out);
    EXPECT_EQ(found, c.expect != nullptr) << dir;
    if (found && c.expect) {
      EXPECT_EQ(std::string(out), dir + "/" + c.expect);
    }
  }
}

TEST_F(Gamedata, MemoryFile) {
  char path[GAMEDATA_PATH_MAX];
  gamedata_memory_path(path);
  EXPECT_EQ(std::string(path), user + "/disc.txt");
  std::string vol = root + "/v/GORVATH.VOL";
  put_vol(vol);
  ASSERT_TRUE(gamedata_remember(vol.c_str()));  // creates the per-user folder
  EXPECT_EQ(forge_read_text(user + "/disc.txt"), vol + "\n");
  char out[GAMEDATA_PATH_MAX];
  ASSERT_TRUE(gamedata_recall(out, sizeof out));
  EXPECT_EQ(std::string(out), vol);
  put(user + "/disc.txt", root + "/gone/GORVATH.VOL\n");
  EXPECT_FALSE(gamedata_recall(out, sizeof out));
  put(user + "/disc.txt", "\n" + vol);
  EXPECT_FALSE(gamedata_recall(out, sizeof out));

  fake->env_count = 0;  // no per-user folder at all
  platform_fake_setenv("HOME", nullptr);
  gamedata_memory_path(path);
  EXPECT_STREQ(path, "");
  EXPECT_FALSE(gamedata_remember(vol.c_str()));
}

TEST_F(Gamedata, AskUserDialogs) {
  REQUIRE_ISO_TOOL();
  std::string image = root + "/mine.iso";
  put_image(image, true);
  put(root + "/notes.txt", "not game data");
  char out[GAMEDATA_PATH_MAX];

  // The box could not be shown: nobody was told, so the caller reports.
  EXPECT_FALSE(gamedata_ask_user(out, sizeof out));
  EXPECT_EQ(g_app_user_told, 0);
  EXPECT_EQ(dialogs->call_count, 1);

  // Cancel on the box.
  dialogs = platform_dialog_fake_install();
  platform_dialog_fake_push(0, nullptr);
  EXPECT_FALSE(gamedata_ask_user(out, sizeof out));
  EXPECT_EQ(g_app_user_told, 1);
  EXPECT_EQ(dialogs->call_count, 1);
  std::string text = dialogs->calls[0].text;
  EXPECT_NE(text.find("remembers it (in " + user + "/disc.txt)"), std::string::npos);
  EXPECT_NE(text.find(std::string("Looked in: ") + gamedata_search_places() + "."), std::string::npos);
  // The places name this system's per-user folder, not a variable of another system.
  EXPECT_EQ(std::string(gamedata_search_places()),
            "build/disc, the current folder, data/, beside the program, " + user +
                " (and the disc image chosen at an earlier start)");
  EXPECT_STREQ(dialogs->calls[0].title, "Wreckhold");

  // OK, a wrong file (warned), then the image: remembered and returned.
  g_app_user_told = 0;
  dialogs = platform_dialog_fake_install();
  platform_dialog_fake_push(1, nullptr);
  platform_dialog_fake_push(1, (root + "/notes.txt").c_str());
  platform_dialog_fake_push(1, image.c_str());
  ASSERT_TRUE(gamedata_ask_user(out, sizeof out));
  EXPECT_EQ(std::string(out), image);
  EXPECT_EQ(g_app_user_told, 0);
  ASSERT_EQ(fake->box_count, 1);
  EXPECT_EQ(std::string(fake->boxes[0].text),
            root + "/notes.txt is not the game's disc image (an ISO 9660 .iso with GORVATH.VOL in it) nor its "
                   "GORVATH.VOL.");
  EXPECT_EQ(forge_read_text(user + "/disc.txt"), image + "\n");

  // A path that does not fit is refused with its own warning; then the player cancels.
  dialogs = platform_dialog_fake_install();
  fake->box_count = 0;
  platform_dialog_fake_push(1, nullptr);
  platform_dialog_fake_push(1, image.c_str());
  platform_dialog_fake_push(0, nullptr);
  char small[8];
  EXPECT_FALSE(gamedata_ask_user(small, sizeof small));
  EXPECT_EQ(g_app_user_told, 1);
  ASSERT_EQ(fake->box_count, 1);
  EXPECT_NE(std::string(fake->boxes[0].text).find("cannot open a file of that name"), std::string::npos);
}

TEST_F(Gamedata, AskUserStillUsesThePathWhenItCannotBeRemembered) {
  std::string vol = root + "/v/GORVATH.VOL";
  put_vol(vol);
  put(root + "/blocker", "a file where the per-user base folder should be");
  platform_fake_setenv("LOCALAPPDATA", (root + "/blocker").c_str());
  platform_dialog_fake_push(1, nullptr);
  platform_dialog_fake_push(1, vol.c_str());
  char out[GAMEDATA_PATH_MAX];
  testing::internal::CaptureStdout();
  bool ok = gamedata_ask_user(out, sizeof out);
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(ok);
  EXPECT_EQ(std::string(out), vol);
  EXPECT_EQ(printed, "data: could not write " + root +
                         "/blocker/Wreckhold/disc.txt; the disc image is asked for again at the next start\n");
}

TEST_F(Gamedata, WiiQuestion) {
  char out[512];
  bool asked = true;
  EXPECT_FALSE(wiidata_ask_user(out, sizeof out, &asked));  // not shown: not asked
  EXPECT_FALSE(asked);
  platform_dialog_fake_push(0, nullptr);
  EXPECT_FALSE(wiidata_ask_user(out, sizeof out, &asked));  // No
  EXPECT_TRUE(asked);
  EXPECT_EQ(dialogs->calls[1].buttons, PLATFORM_QUESTION_YES_NO);

  mkdirs(root + "/plain");
  mkdirs(root + "/extracted/DATA/files/Game");
  dialogs = platform_dialog_fake_install();
  platform_dialog_fake_push(1, nullptr);
  platform_dialog_fake_push(1, (root + "/plain").c_str());
  platform_dialog_fake_push(1, (root + "/extracted").c_str());
  ASSERT_TRUE(wiidata_ask_user(out, sizeof out));
  EXPECT_EQ(std::string(out), root + "/extracted");
  ASSERT_EQ(fake->box_count, 1);
  EXPECT_EQ(std::string(fake->boxes[0].text),
            root + "/plain holds no Game folder (nor DATA/files/Game): choose the extracted Wii disc, the folder "
                   "with DATA in it, or its DATA/files.");

  dialogs = platform_dialog_fake_install();
  platform_dialog_fake_push(1, nullptr);
  platform_dialog_fake_push(0, nullptr);
  EXPECT_FALSE(wiidata_ask_user(out, sizeof out));
}

// The windowed program's first start writes the Wii question's answer into gorvath.cfg: the
// folder chosen, "none" for a No, and nothing when the box could not be shown, so that a later
// start asks again. Program main runs in a process of its own up to the end of its first frame
// (a quit waits in the window's queue); that process prints the key it finds.
TEST(WiiQuestionAtFirstStart, TheAnswerIsWrittenAndABoxNotShownLeavesNoKey) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    int answer;  // the question box's result; -1: it could not be shown
    const char* written;
  } cases[] = {{0, "wii_data=none"}, {-1, "no key"}, {1, "wii_data=FOLDER"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    auto run = [&] {
      const std::string dir = forge_temp_dir("wiiask");
      std::filesystem::create_directories(dir + "/wii/Game");
      if (chdir(dir.c_str()) != 0 || setenv("SDL_VIDEODRIVER", "offscreen", 1) != 0) _exit(3);
      unsetenv("GORVATH_WII_DATA");
      platform_dialog_fake_install();
      if (c.answer >= 0) platform_dialog_fake_push(c.answer, nullptr);
      if (c.answer == 1) platform_dialog_fake_push(1, (dir + "/wii").c_str());
      if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) _exit(4);
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      if (SDL_PushEvent(&quit) != 1) _exit(5);
      g_app_is_gui = 1;
      std::vector<std::string> words = {k_gui, "--mute", k_sample};
      std::vector<char*> argv;
      for (std::string& w : words) argv.push_back(w.data());
      app_main((int)argv.size(), argv.data());
      const std::string cfg = forge_read_text(dir + "/gorvath.cfg");
      const size_t at = cfg.find("wii_data=");
      std::string key = at == std::string::npos ? "no key" : cfg.substr(at, cfg.find('\n', at) - at);
      if (key == "wii_data=" + dir + "/wii") key = "wii_data=FOLDER";
      forge_remove_tree(dir);
      std::fprintf(stderr, "written: %s.\n", key.c_str());
      std::fflush(stderr);
      _exit(0);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), std::string("written: ") + c.written + "\\.");
  }
}

// A start-up of the windowed program that fails without a box of its own (a move log it cannot
// write: the run ends with code 1) closes with the "could not start" box: nothing shown before it
// at a start with game data (no edition warning) counts as having told the player. The program
// runs in a process of its own up to the end of its first frame, with the message boxes recorded;
// that process prints them.
TEST(StartUpFailure, TheClosingBoxIsShownAfterAStartWithGameData) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto run = [&] {
    const std::string dir = forge_temp_dir("closingbox");
    if (chdir(dir.c_str()) != 0 || setenv("SDL_VIDEODRIVER", "offscreen", 1) != 0) _exit(3);
    FakePlatform* fake = platform_fake_install();
    fake->display = 1;
    platform_fake_setenv("GORVATH_CONSOLE", "1");  // output stays on the console
    platform_fake_setenv("GORVATH_WII_DATA", "none");
    platform_dialog_fake_install();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) _exit(4);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    if (SDL_PushEvent(&quit) != 1) _exit(5);
    std::vector<std::string> words = {k_gui, "--mute", "--movelog", dir + "/no/such/folder/moves.log", k_sample};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    const int result = app_gui_entry((int)argv.size(), argv.data());
    std::string boxes;
    for (int i = 0; i < fake->box_count; i++) boxes += std::string("[") + fake->boxes[i].text + "]";
    forge_remove_tree(dir);
    std::fprintf(stderr, "result %d, boxes: %s.\n", result, boxes.c_str());
    std::fflush(stderr);
    _exit(0);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "result 1, boxes: \\[Wreckhold could not start\\.\\]\\.");
}

TEST_F(Gamedata, EditionCheckAndRegion) {
  std::string dir = root + "/release";
  std::string vol = dir + "/GORVATH.VOL";
  put_vol(vol);
  Archive a;
  ASSERT_EQ(archive_open(&a, vol.c_str()), 0);
  const std::string prefix = vol +
                             " is not a supported release, Gorvath - Grand Upheaval (Europe) GVEU-10000 version "
                             "1.00 or (USA) GVUS-10100 version 1.01: ";
  const std::string suffix = ".\nThe viewer may not work with it.";
  struct Case {
    const char* cnf;      // null: no SYSTEM.CNF
    const char* reason;   // null: supported
    int region;
  } cases[] = {
      {nullptr, nullptr, 1},  // the archive alone (its fingerprint is not known here) passes
      {"BOOT2 = cdrom0:\\GVUS_101.00;1\r\nVER = 1.01\r\n", nullptr, 0},
      {"BOOT2 = cdrom0:\\gveu_100.00;1\r\nVER = 1.00\r\n", nullptr, 2},  // region compares exact case
      {"BOOT2 = cdrom0:\\GVEU_100.00;1\r\n", nullptr, 1},
      {"BOOT2 = cdrom0:\\GVUS_101.00;1\r\nVER = 1.00\r\nVMODE = NTSC\r\n", "SYSTEM.CNF says version 1.00\r\nVM", 0},
      {"BOOT2 = cdrom0:\\SCUS_971.13;1\r\nVER = 1.00\r\n", "SYSTEM.CNF boots SCUS_971.13", 2},
      {"VER = 2.00\r\n", nullptr, 1},  // no boot name: the version is not checked
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir + "/SYSTEM.CNF");
    if (c.cnf) put(dir + "/SYSTEM.CNF", c.cnf);
    char message[1024] = "";
    int ok = disc_check_release(vol.c_str(), &a, message, sizeof message);
    EXPECT_EQ(ok, c.reason ? 0 : 1) << (c.cnf ? c.cnf : "none");
    if (c.reason) {
      EXPECT_EQ(std::string(message), prefix + c.reason + suffix);
    }
    EXPECT_EQ(disc_region(vol.c_str(), &a), c.region) << (c.cnf ? c.cnf : "none");
  }
  archive_close(&a);
}

TEST_F(Gamedata, EditionCheckReadsSystemCnfFromTheImage) {
  REQUIRE_ISO_TOOL();
  std::string image = root + "/us.iso";
  put_image(image, true, "BOOT2 = cdrom0:\\GVUS_101.00;1\r\nVER = 1.00\r\n");
  put(root + "/SYSTEM.CNF", "BOOT2 = cdrom0:\\GVEU_100.00;1\r\nVER = 1.00\r\n");  // beside it: not used
  Archive a;
  ASSERT_EQ(archive_open(&a, image.c_str()), 0);
  char message[1024];
  EXPECT_EQ(disc_check_release(image.c_str(), &a, message, sizeof message), 0);
  EXPECT_NE(std::string(message).find(": SYSTEM.CNF says version 1.00\r\n."), std::string::npos);
  EXPECT_EQ(disc_region(image.c_str(), &a), 0);
  archive_close(&a);
}

}  // namespace
