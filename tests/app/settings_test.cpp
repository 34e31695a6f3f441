#include "app/settings.h"

#include "app/platform/platform_fake.h"
#include "tests/forge/forge_io.h"
#include "tests/forge/forge_testing.h"

#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = forge_temp_dir("settings");
    ASSERT_EQ(getcwd(old_cwd, sizeof old_cwd) != nullptr, true);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    platform_fake_install();
  }
  void TearDown() override {
    platform_fake_uninstall();
    if (chdir(old_cwd) != 0) ADD_FAILURE();
    forge_remove_tree(dir);
  }
  std::string dir;
  char old_cwd[1024];
};

TEST_F(SettingsTest, KeyValuesAreNormalised) {
  struct Case {
    const char* key;
    const char* value;
    int Settings::*field;
    int expected;
  };
  const Case cases[] = {
      {"aniso", "3", &Settings::aniso, 2},     {"aniso", "12", &Settings::aniso, 8},
      {"aniso", "0", &Settings::aniso, 1},     {"msaa", "1", &Settings::msaa, 0},
      {"msaa", "6", &Settings::msaa, 4},       {"msaa", "64", &Settings::msaa, 8},
      {"SMAA", "HIGH", &Settings::smaa, 3},    {"smaa", "7", &Settings::smaa, 4},
      {"smaa", "-2", &Settings::smaa, 0},      {"smaa", "bogus", &Settings::smaa, 0},
      {"language", "5", &Settings::language, 5}, {"language", "German", &Settings::language, 4},
      {"language", "9", &Settings::language, 1}, {"language", "klingon", &Settings::language, 1},
      {"vsync", "0", &Settings::vsync, 0},     {"fullscreen", "7", &Settings::fullscreen, 1},
      {"mips", "no", &Settings::mips, 0},
      // Boundary rows: the largest anisotropy and sample count, the last language, the
      // smallest and largest window and one beyond each (a refused size keeps 1280 x 720).
      {"aniso", "16", &Settings::aniso, 16},   {"aniso", "15", &Settings::aniso, 8},
      {"aniso", "8", &Settings::aniso, 8},     {"aniso", "7", &Settings::aniso, 4},
      {"aniso", "4", &Settings::aniso, 4},     {"aniso", "2", &Settings::aniso, 2},
      {"msaa", "8", &Settings::msaa, 8},       {"msaa", "7", &Settings::msaa, 4},
      {"msaa", "4", &Settings::msaa, 4},       {"msaa", "3", &Settings::msaa, 2},
      {"msaa", "2", &Settings::msaa, 2},       {"smaa", "4", &Settings::smaa, 4},
      {"language", "7", &Settings::language, 7}, {"language", "portuguese", &Settings::language, 7},
      {"language", "8", &Settings::language, 1}, {"language", "0", &Settings::language, 0},
      {"window", "160x120", &Settings::width, 160},     {"window", "160x120", &Settings::height, 120},
      {"window", "159x120", &Settings::width, 1280},    {"window", "160x119", &Settings::height, 720},
      {"window", "16384x16384", &Settings::width, 16384}, {"window", "16384x16384", &Settings::height, 16384},
      {"window", "16385x720", &Settings::width, 1280},  {"window", "1280x16385", &Settings::height, 720},
  };
  for (const Case& k : cases) {
    Settings s;
    settings_defaults(&s);
    EXPECT_EQ(settings_set_key(&s, k.key, k.value), 1);
    EXPECT_EQ(s.*(k.field), k.expected) << k.key << "=" << k.value;
  }
  Settings s;
  settings_defaults(&s);
  EXPECT_EQ(settings_set_key(&s, "colour", "1"), 0);
  testing::internal::CaptureStdout();
  settings_set_key(&s, "window", "100x100");
  settings_set_key(&s, "language", "klingon");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("settings: window=100x100 is not WxH\n"), std::string::npos) << out;
  EXPECT_NE(out.find("settings: language=klingon is none of"), std::string::npos);
  EXPECT_EQ(s.width, 1280);
  settings_set_key(&s, "window", "1920X1080");
  EXPECT_EQ(s.width, 1920);
  EXPECT_EQ(s.height, 1080);
}

// Only a refused window size and a refused language are told, a size outside the bounds as no
// WxH like any other; every other value is read as its key says (a word that is no number
// reads as 0, a radius not above 0 is not taken) without a line, from the file or the
// environment and from the command line alike.
TEST_F(SettingsTest, OnlyRefusedWindowAndLanguageAreTold) {
  struct Case {
    const char* key;
    const char* value;
    const char* line;  // "": nothing printed
  };
  const Case cases[] = {
      {"window", "100x100", "settings: window=100x100 is not WxH\n"},
      {"window", "16385x720", "settings: window=16385x720 is not WxH\n"},
      {"window", "large", "settings: window=large is not WxH\n"},
      {"language", "klingon", "settings: language=klingon is none of english, french, german, italian, spanish, ...\n"},
      {"msaa", "banana", ""},
      {"smaa", "bogus", ""},
      {"aniso", "lots", ""},
      {"VSYNC", "yes", ""},
      {"four_players", "no", ""},
      {"ao_radius", "0", ""},
      {"ao_radius", "wide", ""},
      // Hostile numbers: sizes beyond the int range (once undefined in sscanf's %d) are refused
      // as sizes outside the bounds are; a radius that is no finite distance above 0 is not taken.
      {"window", "99999999999x720", "settings: window=99999999999x720 is not WxH\n"},
      {"window", "1280x99999999999", "settings: window=1280x99999999999 is not WxH\n"},
      {"window", "-4294966016x720", "settings: window=-4294966016x720 is not WxH\n"},
      {"window", "1280 x720", "settings: window=1280 x720 is not WxH\n"},
      {"msaa", "99999999999999999999", ""},
      {"ao_radius", "inf", ""},
      {"ao_radius", "-inf", ""},
      {"ao_radius", "nan", ""},
      {"ao_radius", "1e39", ""},
      {"ao_radius", "1e30", ""},
      {"ao_radius", "-2.5", ""},
      {"ao_radius", "0x10", ""},
  };
  for (const Case& k : cases) {
    Settings st;
    settings_defaults(&st);
    testing::internal::CaptureStdout();
    settings_set_key(&st, k.key, k.value);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), k.line) << k.key << "=" << k.value;
    EXPECT_EQ(st.width, 1280);
    EXPECT_FLOAT_EQ(st.ao_radius, 4.0f);
  }
  // The ends of what is taken: a window at its bounds, a radius just above 0 and at the range's end.
  const struct {
    const char* key;
    const char* value;
    int width;
    float radius;
  } taken[] = {{"window", "16384x120", 16384, 4.0f},
               {"window", " 160X16384", 160, 4.0f},
               {"ao_radius", "1e-3", 1280, 1e-3f},
               {"ao_radius", "50000", 1280, 50000.0f},
               {"ao_radius", "50000.01", 1280, 4.0f}};
  for (const auto& t : taken) {
    Settings st;
    settings_defaults(&st);
    testing::internal::CaptureStdout();
    settings_set_key(&st, t.key, t.value);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << t.value;
    EXPECT_EQ(st.width, t.width) << t.value;
    EXPECT_FLOAT_EQ(st.ao_radius, t.radius) << t.value;
  }
  std::vector<std::string> words = {"prog",    "--msaa",  "banana", "--smaa",   "bogus",       "--ao-radius", "-1",
                                    "--aniso", "lots",    "--vsync", "yes",     "--window",    "10x10"};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  SettingsOverrides o;
  options_init(&o);
  testing::internal::CaptureStdout();
  for (int i = 1; i < (int)argv.size(); i++) ASSERT_EQ(options_parse_arg(&o, (int)argv.size(), argv.data(), &i), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "--window 10x10 is not WxH\n");
  EXPECT_EQ(o.msaa, 0);
  EXPECT_EQ(o.smaa, 0);
  EXPECT_FLOAT_EQ(o.ao_radius, -1.0f);
  EXPECT_EQ(o.aniso, 1);
  EXPECT_EQ(o.vsync, 0);
  EXPECT_EQ(o.width, -1);  // the size stays not given
  EXPECT_EQ(o.height, -1);
}

TEST_F(SettingsTest, PrecedenceDefaultsFileEnvironmentCommandLine) {
  forge_write_text(SETTINGS_FILE,
                   "# my settings\nwindow=800x600 # 1024x768\nsmaa=low\nmsaa=2\ncolour=blue\nao_radius=2.5\nvsync\n"
                   "wii_data = /data/wii # my folder\nlanguage=german#french\n# language=dutch\n");
  platform_fake_setenv("GORVATH_SMAA", "ultra");
  platform_fake_setenv("GORVATH_MSAA", "");  // empty: no effect
  SettingsOverrides o;
  options_init(&o);
  Settings s;

  testing::internal::CaptureStdout();
  settings_load(&s, &o, 1);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("settings: gorvath.cfg has no key colour\n"), std::string::npos);
  EXPECT_NE(out.find("settings: gorvath.cfg (6 keys)\n"), std::string::npos);
  EXPECT_EQ(s.width, 800);
  EXPECT_EQ(s.height, 600);
  EXPECT_EQ(s.smaa, 4);  // environment over file
  EXPECT_EQ(s.msaa, 2);
  EXPECT_FLOAT_EQ(s.ao_radius, 2.5f);
  EXPECT_EQ(s.vsync, 1);  // a line without "=" is ignored
  EXPECT_STREQ(s.wii_data, "/data/wii");  // the value is cut at "#"
  EXPECT_EQ(s.language, 4);

  std::vector<std::string> words = {"prog", "--smaa", "off", "--ao-radius", "0", "--window", "1024x768"};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  for (int i = 1; i < (int)argv.size(); i++) ASSERT_EQ(options_parse_arg(&o, (int)argv.size(), argv.data(), &i), 1);
  settings_load(&s, &o, 1);
  EXPECT_EQ(s.smaa, 0);              // command line over environment
  EXPECT_FLOAT_EQ(s.ao_radius, 2.5f);  // --ao-radius 0 keeps the file's value
  EXPECT_EQ(s.width, 1024);

  settings_load(&s, &o, 0);  // headless: no file, environment and options still apply
  EXPECT_FLOAT_EQ(s.ao_radius, 4.0f);
  EXPECT_EQ(s.msaa, 0);
  EXPECT_EQ(s.smaa, 0);
}

// A line counts up to its first 1,023 characters: a value that begins past them is not read, and
// the tail of a longer comment line is dropped rather than read as a line of its own.
TEST_F(SettingsTest, LinesAreReadUpTo1023Characters) {
  forge_write_text(SETTINGS_FILE, "language=" + std::string(1100, ' ') + "french\n#" + std::string(1100, 'x') +
                                      "smaa=high\nmsaa=" + std::string(1000, ' ') + "4\n");
  Settings s;
  settings_defaults(&s);
  testing::internal::CaptureStdout();
  settings_read_file(&s, SETTINGS_FILE);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(s.language, 1);  // the value lies past the line's 1,023 characters
  EXPECT_EQ(s.smaa, 0);
  EXPECT_EQ(s.msaa, 4);      // within them
}

TEST_F(SettingsTest, ValuedOptionAsTheLastWordIsNotRecognised) {
  static const char* const k_valued[] = {"--ao-radius", "--smaa", "--msaa", "--aniso",
                                         "--vsync",     "--wii",  "--language", "--window"};
  SettingsOverrides fresh{};
  options_init(&fresh);
  for (const char* option : k_valued) {
    // The option is the last of two words; the vector holds a third that must not be read.
    std::string word = option, beyond = "4";
    char* argv[3] = {word.data(), word.data(), beyond.data()};
    SettingsOverrides o{};
    options_init(&o);
    int i = 1;
    EXPECT_EQ(options_parse_arg(&o, 2, argv, &i), 0) << option;
    EXPECT_EQ(i, 1) << option;
    EXPECT_EQ(std::memcmp(&o, &fresh, sizeof o), 0) << option;
  }
  // A flag needs no value: last is fine.
  std::string flag = "--noao";
  char* argv[2] = {flag.data(), flag.data()};
  SettingsOverrides o;
  options_init(&o);
  int i = 1;
  EXPECT_EQ(options_parse_arg(&o, 2, argv, &i), 1);
  EXPECT_EQ(o.ao, 0);
}

TEST_F(SettingsTest, WriteKeyKeepsEveryOtherLineAndTheComment) {
  std::string long_line = "# " + std::string(3000, 'x');
  std::string text = "# header\nWII_DATA = x # later\nvsync=0\n" + long_line + "\nwii_data=second\n";
  for (int i = 0; i < 300; i++) text += "unknown" + std::to_string(i) + "=1\n";
  forge_write_text(SETTINGS_FILE, text);
  testing::internal::CaptureStdout();
  EXPECT_EQ(settings_write_key(SETTINGS_FILE, "wii_data", "/data/wii"), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "settings: wii_data=/data/wii written to gorvath.cfg\n");
  std::string expect = "# header\nwii_data=/data/wii # later\nvsync=0\n" + long_line + "\n";
  for (int i = 0; i < 300; i++) expect += "unknown" + std::to_string(i) + "=1\n";
  EXPECT_EQ(forge_read_text(SETTINGS_FILE), expect);

  forge_write_text(SETTINGS_FILE, "vsync=1\n");
  EXPECT_EQ(settings_write_key(SETTINGS_FILE, "wii_data", "none"), 0);
  EXPECT_EQ(forge_read_text(SETTINGS_FILE), "vsync=1\nwii_data=none\n");
}

// A file with CRLF line ends keeps them through either writer: every line, the rewritten
// ones and the appended ones.
TEST_F(SettingsTest, WritersKeepCrlfLineEnds) {
  testing::internal::CaptureStdout();
  forge_write_text(SETTINGS_FILE, "# header\r\nWII_DATA = x # later\r\nvsync=0\r\nwii_data=second\r\n");
  EXPECT_EQ(settings_write_key(SETTINGS_FILE, "wii_data", "/w"), 0);
  EXPECT_EQ(forge_read_text(SETTINGS_FILE), "# header\r\nwii_data=/w # later\r\nvsync=0\r\n");
  forge_write_text(SETTINGS_FILE, "vsync=1\r\n");
  EXPECT_EQ(settings_write_key(SETTINGS_FILE, "wii_data", "none"), 0);
  EXPECT_EQ(forge_read_text(SETTINGS_FILE), "vsync=1\r\nwii_data=none\r\n");

  forge_write_text(SETTINGS_FILE, "msaa = 2 # my card\r\nvsync=0\r\n");
  Settings s;
  settings_defaults(&s);
  s.msaa = 4;
  EXPECT_EQ(settings_save(&s, SETTINGS_FILE), 0);
  EXPECT_EQ(forge_read_text(SETTINGS_FILE),
            "msaa=4 # my card\r\nvsync=1\r\nfullscreen=0\r\nao=0\r\nsmaa=off\r\naniso=1\r\nmips=0\r\n"
            "language=english\r\n");
  testing::internal::GetCapturedStdout();
  // Read back, the "\r" is no part of any value.
  settings_defaults(&s);
  testing::internal::CaptureStdout();
  settings_read_file(&s, SETTINGS_FILE);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(s.msaa, 4);
  EXPECT_EQ(s.language, 1);
}

TEST_F(SettingsTest, FailedWriteLeavesTheFileAlone) {
  forge_write_text(SETTINGS_FILE, "vsync=0\n");
  // A file-size limit makes the rewrite fail part way, as a full disk would.
  struct rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = {48, old_limit.rlim_max};  // room for the message, not the file
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  testing::internal::CaptureStdout();
  int r = settings_write_key(SETTINGS_FILE, "wii_data", "/a/folder/name/that/is/much/longer/than/the/limit/of/this/test/process");
  std::string out = testing::internal::GetCapturedStdout();
  setrlimit(RLIMIT_FSIZE, &old_limit);
  EXPECT_EQ(r, -1);
  EXPECT_EQ(out, "settings: could not write gorvath.cfg\n");
  EXPECT_EQ(forge_read_text(SETTINGS_FILE), "vsync=0\n");
  EXPECT_EQ(forge_run({"sh", "-c", "ls -A | grep -v '^gorvath.cfg$' | grep -q ."}, dir), 1);  // no temporary left
}

// "gorvath.cfg" as a link to the user's file elsewhere: both writers rewrite that file and the
// link stays. As a FIFO: the lines are written through (a FIFO has no lines to keep), and it
// stays a FIFO.
TEST_F(SettingsTest, WritersFollowALinkAndWriteThroughAFifo) {
  std::filesystem::create_directories("elsewhere");
  forge_write_text("elsewhere/my.cfg", "vsync=0\n");
  std::filesystem::create_symlink("elsewhere/my.cfg", SETTINGS_FILE);
  Settings s;
  settings_defaults(&s);
  testing::internal::CaptureStdout();
  EXPECT_EQ(settings_write_key(SETTINGS_FILE, "wii_data", "none"), 0);
  EXPECT_EQ(settings_save(&s, SETTINGS_FILE), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(std::filesystem::is_symlink(SETTINGS_FILE));
  EXPECT_EQ(forge_read_text("elsewhere/my.cfg"),
            "vsync=1\nwii_data=none\nfullscreen=0\nao=0\nsmaa=off\nmsaa=0\naniso=1\nmips=0\nlanguage=english\n");

  std::filesystem::remove(SETTINGS_FILE);
  ForgeFifoReader reader(SETTINGS_FILE);
  testing::internal::CaptureStdout();
  EXPECT_EQ(settings_write_key(SETTINGS_FILE, "wii_data", "none"), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(reader.finish(), "wii_data=none\n");
  EXPECT_TRUE(std::filesystem::is_fifo(SETTINGS_FILE));
}

TEST_F(SettingsTest, SaveWritesTheEightKeysInPlace) {
  forge_write_text(SETTINGS_FILE, "msaa = 2 # my card\nvsync=0\nmsaa=8\n");
  Settings s;
  settings_defaults(&s);
  s.msaa = 4;
  s.vsync = 1;
  testing::internal::CaptureStdout();
  EXPECT_EQ(settings_save(&s, SETTINGS_FILE), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "settings: gorvath.cfg written\n");
  EXPECT_EQ(forge_read_text(SETTINGS_FILE),
            "msaa=4 # my card\nvsync=1\nfullscreen=0\nao=0\nsmaa=off\naniso=1\nmips=0\nlanguage=english\n");
}

}  // namespace
