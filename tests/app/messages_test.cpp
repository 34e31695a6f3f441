// What the console program says when a word, a name or a file is not what it should be: unknown
// options end the run with exit code 2, names that match nothing are told with what is used
// instead, damaged monster and city files are named as damaged, and a run that needs a window
// on a system without a display says how to run headless.
#include "data/archive.h"
#include "tests/forge/forge_archive.h"
#include "tests/forge/forge_io.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

const std::string k_dev = std::string(WRECKHOLD_BUILD_DIR) + "/Wreckhold-dev";
const std::string k_sample = std::string(WRECKHOLD_BUILD_DIR) + "/sample/GORVATH.VOL";
const std::vector<std::string> k_quiet = {"DISPLAY", "WAYLAND_DISPLAY", "GORVATH_CONSOLE", "GORVATH_VOL",
                                          "GORVATH_TRACE"};

struct Messages : ::testing::Test {
  std::string dir;
  void SetUp() override { dir = forge_temp_dir("messages"); }
  void TearDown() override { forge_remove_tree(dir); }
  ForgeRunResult run(std::vector<std::string> words) {
    words.insert(words.begin(), k_dev);
    return forge_run_program(words, dir, k_quiet);
  }
  // The sample archive rewritten into the test's folder with the named file cut to 64 bytes.
  std::string sample_with_damaged(const char* name) {
    Archive a = {};
    EXPECT_EQ(archive_open(&a, k_sample.c_str()), 0);
    std::vector<ForgeArchiveFile> files;
    for (uint32_t i = 0; i < a.entry_count; i++) {
      uint32_t size = 0;
      uint8_t* data = archive_read(&a, a.entries[i].name, &size);
      if (!data) continue;
      ForgeBytes bytes(data, data + size);
      std::free(data);
      if (std::string(a.entries[i].name) == name) bytes.resize(64);
      files.push_back({a.entries[i].name, bytes});
    }
    archive_close(&a);
    const std::string path = dir + "/GORVATH.VOL";
    ForgeBytes vol = forge_archive(files);
    EXPECT_EQ(forge_write_file(path, vol.data(), vol.size()), 0);
    return path;
  }
};

TEST_F(Messages, AWordThatBeginsWithTwoDashesIsAnOptionOrEndsTheRun) {
  ForgeRunResult r = run({"--help"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "unknown option --help\n");
  EXPECT_EQ(r.out, "");
  r = run({"--shot", dir + "/o.png", "--monsters", "2", k_sample});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "unknown option --monsters\n");
  r = run({k_sample, "--shot"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "--shot needs a value\n");
}

// A city, a block, a monster and graphics values that name nothing: one line each, naming it
// and what the run uses instead; the run itself goes on as before.
TEST_F(Messages, NamesThatMatchNothingAreToldWithWhatIsUsedInstead) {
  ForgeRunResult r = run({"--shot", dir + "/o.png", "--msaa", "banana", "--smaa", "bogus", "--players", "2",
                          "--monster2", "Nobody", k_sample, "Gotham", "7"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  for (const char* line : {
           "--msaa banana is no number: 0 (off) instead\n",
           "--smaa bogus is none of off, low, medium, high, ultra nor a number: off instead\n",
           "city Gotham is none of Chicago, NewYork, SanFrancisco, LosAngeles, London, HongKong, LasVegas: Chicago "
           "instead\n",
           "--monster2 Nobody is none of the game's monsters (Bruntle, Skarn): no monster instead\n",
           "block 7 is none of Chicago's blocks 1 to 3: block 1 (Downtown) instead\n",
       })
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
  EXPECT_NE(r.out.find("\nChicago Downtown: "), std::string::npos) << r.out;

  r = run({"--shot", dir + "/o.png", k_sample, "Chicago", "two"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("block two is no number: block 1 (Downtown) instead\n"), std::string::npos) << r.out;
}

TEST_F(Messages, DamagedMonsterAndCityFilesAreNamedAsDamaged) {
  ForgeRunResult r = run({"--shot", dir + "/o.png", "--monster", "Bruntle", sample_with_damaged("Bruntle.cmp")});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("monster Bruntle: its files are damaged (Bruntle.cmp or Bruntle_anims.cmp does not read): "
                       "player 1 has no monster\n"),
            std::string::npos)
      << r.out;

  r = run({"--shot", dir + "/o.png", sample_with_damaged("Chicago_Props.bdp")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("The city's bundles in GORVATH.VOL are damaged: Chicago.bdp or Chicago_Props.bdp does not "
                       "read.\n"),
            std::string::npos)
      << r.err;
}

// Without a display only a --shot run can draw: any other run says so at once, exit code 1.
TEST_F(Messages, NoDisplayWithoutAShotSaysHowToRunHeadless) {
  std::vector<std::string> env = k_quiet;
  env.push_back("SDL_VIDEODRIVER");
  ForgeRunResult r = forge_run_program({k_dev, k_sample}, dir, env);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("Cannot open a window: this system has no display", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("Run headless with --shot FILE.png"), std::string::npos) << r.err;
}

}  // namespace
