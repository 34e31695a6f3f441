// What the console program says when a word, a name or a file is not what it should be: unknown
// options end the run with exit code 2, names that match nothing are told with what is used
// instead, damaged monster and city files are named as damaged, and a run that needs a window
// on a system without a display ends at its window.
#include "data/archive.h"
#include "tests/forge/forge_archive.h"
#include "tests/forge/forge_city.h"
#include "tests/forge/forge_effects.h"
#include "tests/forge/forge_shell.h"
#include "tests/forge/forge_io.h"
#include "tests/app/dev_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Messages : ::testing::Test {
  std::string dir;
  void SetUp() override { dir = forge_temp_dir("messages"); }
  void TearDown() override { forge_remove_tree(dir); }
  ForgeRunResult run(const std::vector<std::string>& words) {
    std::vector<std::string> argv = {k_dev};
    argv.insert(argv.end(), words.begin(), words.end());
    return forge_run_program(argv, dir, k_quiet);
  }
  // The sample archive rewritten into the test's folder with the named files cut to 64 bytes and
  // the `replaced` files in place of theirs.
  std::string sample_with_damaged(const std::vector<std::string>& names,
                                  const std::vector<ForgeArchiveFile>& replaced = {}) {
    Archive a = {};
    EXPECT_EQ(archive_open(&a, k_sample.c_str()), 0);
    std::vector<ForgeArchiveFile> files;
    for (uint32_t i = 0; i < a.entry_count; i++) {
      uint32_t size = 0;
      uint8_t* data = archive_read(&a, a.entries[i].name, &size);
      if (!data) continue;
      ForgeBytes bytes(data, data + size);
      std::free(data);
      if (std::find(names.begin(), names.end(), a.entries[i].name) != names.end()) bytes.resize(64);
      for (const ForgeArchiveFile& r : replaced)
        if (r.name == a.entries[i].name) bytes = r.data;
      files.push_back({a.entries[i].name, bytes});
    }
    archive_close(&a);
    const std::string path = dir + "/GORVATH.VOL";
    ForgeBytes vol = forge_archive(files);
    EXPECT_EQ(forge_write_file(path, vol.data(), vol.size()), 0);
    return path;
  }
};

// A word that begins with "--" and is no option, or an option that came last without its value,
// is a positional word: as the game-data path it is a path that cannot be read.
TEST_F(Messages, AWordThatIsNoOptionIsAPositionalWord) {
  ForgeRunResult r = run({"--help"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Cannot read --help.\nPass the path to GORVATH.VOL or to the game's disc image (.iso).\n");
  r = run({"--shot", dir + "/o.png", "--monsters", "2", k_sample});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Cannot read --monsters."), std::string::npos) << r.err;
  // The second word is the city: "--shot" without its file names none, and the run is no shot.
  r = run({"--shot", dir + "/o.png", k_sample, "--shot"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("city --shot is none of Chicago"), std::string::npos) << r.out;
}

// The front-end's screens make their effect libraries through the game-data path, which is kept
// only when "fx.bdp" opened. Here "Shell.bdp" holds the city select's effect itself: with "fx.bdp"
// its widget starts it (the traced start line); with "fx.bdp" damaged there is no path, so no
// library and nothing is started.
TEST_F(Messages, WithoutFxBdpTheFrontEndMakesNoEffectLibrary) {
  std::vector<ForgeArchiveFile> shell_files;
  forge_shell_files(&shell_files, forge_sample_roster(), {"Chicago"}, [](ForgeBundle* fb) {
    forge_fx_add_effect(fb, forge_fx_dictionary(), "CityGlow",
                        "type = particle\n{\nflags.emitter = +AutoStart\ngraph.gen_rate = const 10\n}\n");
  });
  const ForgeArchiveFile shell = shell_files[0];
  ASSERT_EQ(shell.name, "Shell.bdp");
  const std::string to_city_select = "wait 1, menu accept, wait 0.5, menu back, until MainMenu, wait 1, menu accept, "
                                     "wait 1, menu accept, wait 2, menu accept, wait 3";
  for (const bool damaged : {false, true}) {
    const std::string vol = sample_with_damaged(damaged ? std::vector<std::string>{"fx.bdp"} : std::vector<std::string>{},
                                                {shell});
    // The disc's boot files beside it: the effect texts' dictionary is read from them.
    for (const char* name : {"SYSTEM.CNF", "GVEU_100.00"})
      std::filesystem::copy_file(std::filesystem::path(k_sample).parent_path() / name, dir + "/" + name,
                                 std::filesystem::copy_options::overwrite_existing);
    ForgeRunResult r = forge_run_program({k_dev, "--shell", "--shot", dir + "/o.png", "--do", to_city_select, vol}, dir,
                                         quiet_env_with({"GORVATH_TRACE=1"}));
    EXPECT_EQ(r.status, 0) << r.err;
    const size_t at = r.out.find("  gui effect CityGlow at ");
    EXPECT_EQ(at != std::string::npos, !damaged) << damaged;
    if (at == std::string::npos) continue;
    const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
    EXPECT_EQ(line.find(": none"), std::string::npos) << line;  // started
  }
}

// A city, a block and a monster that name nothing: one line each, naming it and what the run
// uses instead; graphics values that read as nothing are taken as their keys read them, without
// a line; the run itself goes on as before.
TEST_F(Messages, NamesThatMatchNothingAreToldWithWhatIsUsedInstead) {
  ForgeRunResult r = run({"--shot", dir + "/o.png", "--msaa", "banana", "--smaa", "bogus", "--players", "2",
                          "--monster2", "Nobody", k_sample, "Gotham", "7"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("banana"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("bogus"), std::string::npos) << r.out;
  for (const char* line : {
           "city Gotham is none of Chicago, NewYork, SanFrancisco, LosAngeles, London, HongKong, LasVegas: Chicago "
           "instead\n",
           "--monster2 Nobody is none of the game's monsters (Bruntle, Skarn): Bruntle instead\n",
           "block 7 is none of Chicago's blocks 1 to 3: block 1 (Downtown) instead\n",
       })
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
  EXPECT_NE(r.out.find("\nChicago Downtown: "), std::string::npos) << r.out;

  r = run({"--shot", dir + "/o.png", k_sample, "Chicago", "two"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("block two is no number: block 1 (Downtown) instead\n"), std::string::npos) << r.out;
}

TEST_F(Messages, DamagedMonsterAndCityFilesAreNamedAsDamaged) {
  ForgeRunResult r = run({"--shot", dir + "/o.png", "--monster", "Bruntle", sample_with_damaged({"Bruntle.cmp"})});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("monster Bruntle: its files are damaged (Bruntle.cmp or Bruntle_anims.cmp does not read): "
                       "player 1 has no monster\n"),
            std::string::npos)
      << r.out;

  // An autoplay run whose monster does not load has nothing to play: a start-up failure.
  r = run({"--shot", dir + "/o.png", "--autoplay", "--monster", "Bruntle", sample_with_damaged({"Bruntle.cmp"})});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("--autoplay: player 1's monster Bruntle did not load: nothing to play.\n"), std::string::npos)
      << r.err;

  // So does one started from the front-end, whatever monster it chose, at the game's start.
  r = run({"--shot", dir + "/o.png", "--shell", "--autoplay", "--ap-minutes", "10",
           sample_with_damaged({"Bruntle.cmp", "Skarn.cmp"})});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("'s monster "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" did not load: nothing to play.\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("PROBLEM"), std::string::npos) << r.out;

  r = run({"--shot", dir + "/o.png", sample_with_damaged({"Chicago_Props.bdp"})});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(("\n" + r.err).find("\nThe city's bundles are not in GORVATH.VOL.\n"), std::string::npos) << r.err;
}

// A number option reads the number at the start of its word ("2x" is 2, a word without one 0),
// and the run goes on; numbers outside an option's range are clamped with a line saying what is
// used, and a window size outside its bounds is refused as no WxH.
TEST_F(Messages, NumberOptionsReadTheirNumberAndTellClamping) {
  ForgeRunResult r = run({"--shot", dir + "/o.png", "--players", "2x", "--time", "abc", "--ap-seed", "zz", k_sample});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(("\n" + r.out).find("\nBruntle: SKELETON_01_IDLE\nBruntle: SKELETON_01_IDLE\n"), std::string::npos)
      << r.out;
  r = run({"--shot", dir + "/o.png", "--players", "abc", k_sample});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("--players 0 is outside 1 to 4: 1 instead\n"), std::string::npos) << r.out;

  r = run({"--shot", dir + "/o.png", "--players", "7", "--bots", "9", "--lang", "12", "--window", "10x10",
           "--ap-blocks", "-1", "--ap-cities", "-2", "--ap-demos", "-3", "--ap-minutes", "-0.5", "--ap-stuck", "-4",
           "--ap-block-time", "-5", k_sample});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  for (const char* line : {
           "--players 7 is outside 1 to 4: 4 instead\n",
           "--bots 9 is outside 0 to 3 (all but player 1 of 4): 3 instead\n",
           "--lang 12 is outside 0 to 8: the settings' language instead\n",
           "--window 10x10 is not WxH\n",
           "--ap-blocks -1 is below 0: no block limit instead\n",
           "--ap-cities -2 is below 0: no city limit instead\n",
           "--ap-demos -3 is below 0: 0 instead\n",
           "--ap-minutes -0.5 is below 0: 600 instead\n",
           "--ap-stuck -4 is below 0: 90 instead\n",
           "--ap-block-time -5 is below 0: 1200 instead\n",
       })
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
}

// A script word that is no command, a "menu" word that names no action, or a number that is
// none ends the run before it starts (exit code 2); a screen that "until" waits for and never
// comes ends it with 1.
TEST_F(Messages, ScriptWordsAreCheckedBeforeTheRunAndAnUnreachedScreenFails) {
  struct Case {
    const char* script;
    const char* err;
  } cases[] = {
      {"wait 1, frobnicate", "script: unknown command frobnicate\n"},
      {"cross+square 1 frobnicate", "script: unknown command frobnicate\n"},
      // A number that is none names the command that wanted it.
      {"wait abc", "script: wait abc: abc is no number\n"},
      {"menu accept, cross 2x", "script: cross 2x: 2x is no number\n"},
      {"hurt lots", "script: hurt lots: lots is no number\n"},
      {"menu accept, menu frob", "script: menu frob names no menu action (up, down, left, right, accept, back, "
                                 "start, b0, b1)\n"},
  };
  for (const Case& c : cases) {
    ForgeRunResult r = run({"--shot", dir + "/o.png", "--do", c.script, k_sample});
    EXPECT_EQ(r.status, 2) << c.script;
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(std::filesystem::exists(dir + "/o.png")) << c.script;
  }
  // The game's and the front-end's words with their arguments all pass the check.
  ForgeRunResult r = run({"--shot", dir + "/o.png", "--monster", "Bruntle", "--do",
                          "P1 at 0 -50 90 fx Spark 1 2 3, hitcell 0 1 2 3, bosshit 2 0, unit Tank, menu b0, "
                          "right+cross 0.1 wait 0.1, type Ann, until MainMenu, button 3, done",
                          k_sample});
  EXPECT_EQ(r.status, 0) << r.out << r.err;

  r = run({"--shell", "--shot", dir + "/o.png", "--do", "until NoSuchScreen, menu accept", k_sample});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("script: until NoSuchScreen: the screen did not come within 120 s"), std::string::npos)
      << r.out;
}

// A replay that replays nothing fails the run: its file is missing, holds no step, or there is
// no monster to replay it into.
TEST_F(Messages, ReplaysThatReplayNothingEndWithExitCode1) {
  ASSERT_EQ(forge_write_text(dir + "/empty.log", ""), 0);
  struct Case {
    std::vector<std::string> words;
    const char* line;
  } cases[] = {
      {{"--monster", "Bruntle", "--do", "replay " + dir + "/none.log"},
       "replay: cannot read {dir}/none.log: No such file or directory\n"},
      {{"--monster", "Bruntle", "--do", "replay " + dir + "/empty.log"},
       "replay: {dir}/empty.log holds no step (no F line of a move log): nothing replayed\n"},
      {{"--do", "replay " + dir + "/empty.log"},
       "replay: {dir}/empty.log: player 1 has no monster to replay it into (name one with --monster)\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = {"--shot", dir + "/o.png"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    words.push_back(k_sample);
    ForgeRunResult r = run(words);
    std::string line = c.line;
    line.replace(line.find("{dir}"), 5, dir);
    EXPECT_EQ(r.status, 1) << line << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(line), std::string::npos) << line << r.out << r.err;
  }
}

// A copy of the game data cut short is told by what does not load from it: here the city's
// bundles, which lie past the end. One cut inside its directory does not open at all, and is a
// game-data path that cannot be read.
TEST_F(Messages, ACutArchiveIsToldByWhatDoesNotLoadFromIt) {
  ForgeBytes vol;
  ASSERT_EQ(forge_read_file(k_sample, &vol), 0);
  Archive a = {};
  ASSERT_EQ(archive_open(&a, k_sample.c_str()), 0);
  const ArchiveEntry* city = archive_find(&a, "Chicago.bdp");
  ASSERT_NE(city, nullptr);
  const size_t cut = city->offset + city->size / 2;
  archive_close(&a);
  vol.resize(cut);
  ASSERT_EQ(forge_write_file(dir + "/GORVATH.VOL", vol.data(), vol.size()), 0);
  ForgeRunResult r = run({"--shot", dir + "/o.png", dir + "/GORVATH.VOL"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.find("damaged"), std::string::npos) << r.err;
  const std::string last = "\nThe city's bundles are not in GORVATH.VOL.\n";
  EXPECT_EQ(r.err.rfind(last), r.err.size() - last.size()) << r.err;

  vol.resize(20);  // the header, and the directory past the end
  ASSERT_EQ(forge_write_file(dir + "/GORVATH.VOL", vol.data(), vol.size()), 0);
  r = run({"--shot", dir + "/o.png", dir + "/GORVATH.VOL"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Cannot read " + dir + "/GORVATH.VOL.\nPass the path to GORVATH.VOL or to the game's disc image "
                   "(.iso).\n");
}

// Without a display (and no video driver chosen) a run that needs a window gets none: it ends
// at its window, after the game data, with exit code 1. The windowed program's first-start
// question about the Wii data, which could not be shown, is not taken as declined.
TEST_F(Messages, WithoutADisplayARunEndsAtItsWindow) {
  struct Case {
    std::string program;
    std::string data;
    std::string err;  // how standard error ends
  } cases[] = {
      {k_dev, k_sample, "\nCannot open an OpenGL window.\n"},
      {k_gui, k_sample, "\nCannot open an OpenGL window.\n"},
      {k_dev, dir + "/none.vol",
       "Cannot read " + dir + "/none.vol.\nPass the path to GORVATH.VOL or to the game's disc image (.iso).\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " " + c.data);
    std::filesystem::remove(dir + "/gorvath.cfg");
    std::vector<std::string> env = k_quiet;
    env.push_back("SDL_VIDEODRIVER");
    env.push_back("GORVATH_CONSOLE=1");
    // A window made on a driver that shows nothing would run on unseen: timeout ends it (124).
    ForgeRunResult r = forge_run_program({"timeout", "60", c.program, c.data}, dir, env);
    EXPECT_EQ(r.status, 1);
    ASSERT_GE(r.err.size(), c.err.size()) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - c.err.size()), c.err) << r.err;
    EXPECT_EQ(forge_read_text(dir + "/gorvath.cfg").find("wii_data"), std::string::npos);
  }
}

}  // namespace
