// Start-up with game data in each of its forms, run as the console program.
#include "tests/forge/forge_archive.h"
#include "tests/forge/forge_containers.h"
#include "tests/forge/forge_io.h"
#include "tests/forge/forge_profile.h"
#include "tests/app/dev_run.h"
#include "tests/app/shot_image.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace {

ForgeRunResult run_shot(const std::string& dir, std::vector<std::string> words, std::vector<std::string> env = {}) {
  std::vector<std::string> argv = {k_dev, "--shot", dir + "/out.png"};
  argv.insert(argv.end(), words.begin(), words.end());
  return forge_run_program(argv, dir, quiet_env_with(env));
}

class StartupData : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = forge_temp_dir("startup");
    ForgeBytes vol = forge_archive({{"hello.txt", {'h', 'i'}}});
    ASSERT_EQ(forge_write_file(dir + "/GORVATH.VOL", vol.data(), vol.size()), 0);
  }
  void TearDown() override { forge_remove_tree(dir); }
  std::string dir;
};

// Past the archive step start-up stops at the next absent piece with that piece's message.
void expect_past_archive(const ForgeRunResult& r) {
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.find("Cannot read"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("disc image without"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("is not a supported release"), std::string::npos) << r.err;  // no SYSTEM.CNF, or a supported one
}

TEST_F(StartupData, DiscImages) {
  if (!forge_have_iso_tool()) GTEST_SKIP() << "no genisoimage or xorriso";
  std::string src = dir + "/disc";
  mkdir(src.c_str(), 0755);
  ForgeBytes vol = forge_archive({{"hello.txt", {'h', 'i'}}});
  forge_write_file(src + "/GORVATH.VOL", vol.data(), vol.size());
  forge_write_text(src + "/SYSTEM.CNF", forge_system_cnf("GVUS_101.00", "1.01"));
  ASSERT_EQ(forge_make_iso(src, dir + "/game.iso"), 0);
  expect_past_archive(run_shot(dir, {dir + "/game.iso"}));

  std::string empty = dir + "/emptydisc";
  mkdir(empty.c_str(), 0755);
  forge_write_text(empty + "/README.TXT", "nothing here");
  ASSERT_EQ(forge_make_iso(empty, dir + "/other.iso"), 0);
  ForgeRunResult r = run_shot(dir, {dir + "/other.iso"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(dir + "/other.iso is a disc image without GORVATH.VOL: not Gorvath - Grand Upheaval."),
            std::string::npos)
      << r.err;
}

TEST_F(StartupData, LooseArchiveAndZip) {
  expect_past_archive(run_shot(dir, {dir + "/GORVATH.VOL"}));

  std::string zroot = dir + "/z";
  mkdir(zroot.c_str(), 0755);
  mkdir((zroot + "/assets").c_str(), 0755);
  ForgeBytes vol = forge_archive({{"hello.txt", {'h', 'i'}}});
  forge_write_file(zroot + "/assets/GORVATH.VOL", vol.data(), vol.size());
  ASSERT_EQ(forge_zip_add(zroot, dir + "/game.zip", {"assets/GORVATH.VOL"}, 1), 0);
  expect_past_archive(run_shot(dir, {dir + "/game.zip"}));

  forge_write_text(dir + "/junk.bin", "this is no archive at all");
  ForgeRunResult r = run_shot(dir, {dir + "/junk.bin"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Cannot read " + dir + "/junk.bin.\nPass the path to GORVATH.VOL or to the game's disc image (.iso).\n");
}

TEST_F(StartupData, AutoplayNeedsAShotAndAnUnwritableMoveLogIsReported) {
  ForgeRunResult r = forge_run_program(
      {k_dev, "--autoplay", "--movelog", dir + "/no/such/folder/moves.log", dir + "/GORVATH.VOL"}, dir,
      quiet_env_with({"SDL_VIDEODRIVER=offscreen"}));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot write " + dir + "/no/such/folder/moves.log: No such file or directory\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("--autoplay runs with --shot (no window).\n"), std::string::npos) << r.err;

  // The harness is set up after the window, the sound and the profile with its cheat codes: the
  // refusal comes after what they print.
  r = forge_run_program({k_dev, "--autoplay", "--mute", "--cheat", "QQQQQQ", k_sample}, dir,
                        quiet_env_with({"SDL_VIDEODRIVER=offscreen"}));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("no cheat QQQQQQ\n"), std::string::npos) << r.out;
  const std::string refused = "--autoplay runs with --shot (no window).\n";
  EXPECT_EQ(r.err.rfind(refused), r.err.size() - refused.size()) << r.err;
}

TEST_F(StartupData, ProfileAndCheatCodesAtLaunch) {
  const std::string sample = k_sample;
  ForgeProfileFile good;
  good.name = "KAIJU";
  ForgeBytes file = forge_profile_file(good);
  ASSERT_EQ(forge_write_file(dir + "/good.bin", file.data(), file.size()), 0);
  ForgeRunResult r = run_shot(dir, {"--profile", dir + "/good.bin", "--cheat", "QQQQQQ,ZZZZZ", sample});
  EXPECT_NE(r.out.find("profile " + dir + "/good.bin\n"), std::string::npos) << r.out;
  // Both codes are tried, the short trailing one too.
  EXPECT_NE(r.out.find("no cheat QQQQQQ\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("no cheat ZZZZZ\n"), std::string::npos) << r.out;

  // A file that does not check is not loaded, and says so; a missing one says nothing.
  file[100] ^= 0xFF;
  ASSERT_EQ(forge_write_file(dir + "/bad.bin", file.data(), file.size()), 0);
  r = run_shot(dir, {"--profile", dir + "/bad.bin", sample});
  EXPECT_NE(r.out.find("profile " + dir + "/bad.bin could not be read (it is no profile file, or a damaged one)\n"),
            std::string::npos)
      << r.out;
  r = run_shot(dir, {"--profile", dir + "/missing.bin", "--newprofile", sample});
  EXPECT_EQ(r.out.find("profile "), std::string::npos) << r.out;
}

// A profile file that does not check (random bytes, or a good one cut short) is a save file
// found, under the name it holds: the front-end asks for no new profile (the main menu follows
// the attract sequence without the memory-card screen) and its profile list shows the name read
// from the file ("Profile" when the file holds none that prints); the file is left as it was, in
// a front-end run as in a direct start.
TEST_F(StartupData, AnUnreadableProfileIsAFoundSaveFileAndIsLeftAlone) {
  auto good = [](const char* name) {
    ForgeProfileFile file;
    file.name = name;
    return forge_profile_file(file);
  };
  auto cut = [&](const char* name) {
    const ForgeBytes whole = good(name);
    return ForgeBytes(whole.begin(), whole.begin() + 100);
  };
  ForgeBytes noise(forge_profile_file(ForgeProfileFile{}).size());
  for (size_t i = 0; i < noise.size(); i++) noise[i] = (uint8_t)(i * 151u + 7u);
  // The cut file named "Profile" shows what the default name looks like.
  const std::vector<ForgeBytes> unreadable = {noise, cut("KAIJU"), cut("Profile")};
  const std::string path = dir + "/G.bin";
  const std::vector<std::vector<std::string>> starts = {
      {k_dev, "--shell", "--autoplay", "--ap-blocks", "1", "--profile", path, "--shot", dir + "/g.png", k_sample},
      {k_dev, "--monster", "Bruntle", "--cheat", "315097", "--profile", path, "--do", "wait 140", "--shot",
       dir + "/g.png", k_sample},
      // The main menu's profile list (Back at the play modes).
      {k_dev, "--shell", "--profile", path, "--do", "menu accept, until MainMenu, wait 1, menu back, wait 1", "--shot",
       dir + "/g.png", k_sample}};
  std::vector<ShotImage> lists(unreadable.size());
  for (size_t s = 0; s < starts.size(); s++)
    for (size_t u = 0; u < unreadable.size(); u++) {
      const std::vector<std::string>& start = starts[s];
      const ForgeBytes& old = unreadable[u];
      SCOPED_TRACE(start[1] + " " + start[2] + ", file " + std::to_string(u));
      ASSERT_EQ(forge_write_file(path, old.data(), old.size()), 0);
      ForgeRunResult r = forge_run_program(start, dir, k_quiet);
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_NE(r.out.find("profile " + path + " could not be read"), std::string::npos) << r.out;
      if (s == 0) {
        const std::string log = forge_read_text(dir + "/g.png.log");
        EXPECT_NE(log.find("what=shell focus=MainMenu"), std::string::npos) << log;
        EXPECT_EQ(log.find("focus=MemoryCard", log.find("focus=AttractMode")), std::string::npos) << log;
      }
      if (s == 2) {
        ASSERT_TRUE(lists[u].load(dir + "/g.png"));
      }
      ForgeBytes kept;
      ASSERT_EQ(forge_read_file(path, &kept), 0);
      EXPECT_EQ(kept, old);
      EXPECT_FALSE(std::filesystem::exists(path + ".bad"));
    }
  // The same list of a good file named KAIJU, which the front-end knows by that name.
  const ForgeBytes kaiju = good("KAIJU");
  ASSERT_EQ(forge_write_file(path, kaiju.data(), kaiju.size()), 0);
  ForgeRunResult r = forge_run_program(starts[2], dir, k_quiet);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  ShotImage named;
  ASSERT_TRUE(named.load(dir + "/g.png"));
  // The list's label and its entries (virtual 60..300 x 90..180): the random bytes show
  // "Profile", as the file named so does; the cut file named KAIJU shows KAIJU, as the good one.
  auto same = [&](const ShotImage& a, const ShotImage& b) {
    for (float y = 90; y <= 180; y += 1)
      for (float x = 60; x <= 300; x += 1) {
        const Rgb p = a.at(x, y), q = b.at(x, y);
        if (p.r != q.r || p.g != q.g || p.b != q.b) return false;
      }
    return true;
  };
  EXPECT_TRUE(same(lists[0], lists[2]));
  EXPECT_FALSE(same(lists[1], lists[2]));
  EXPECT_TRUE(same(lists[1], named));
}

TEST_F(StartupData, DiscoveryFindsTheDataOrSaysWhereItLooked) {
  // GORVATH_VOL comes first among the places.
  ForgeRunResult r = run_shot(dir, {}, {"GORVATH_VOL=" + dir + "/GORVATH.VOL"});
  EXPECT_NE(r.out.find("game data: " + dir + "/GORVATH.VOL\n"), std::string::npos) << r.out;
  expect_past_archive(r);

  // A city word first with no file of that name: the data is searched for.
  std::string work = dir + "/work";
  mkdir(work.c_str(), 0755);
  mkdir((work + "/data").c_str(), 0755);
  rename((dir + "/GORVATH.VOL").c_str(), (work + "/data/GORVATH.VOL").c_str());
  r = forge_run_program({k_dev, "--shot", work + "/out.png", "London", "3"}, work,
                        quiet_env_with({"LOCALAPPDATA=" + dir + "/appdata"}));
  EXPECT_NE(r.out.find("game data: data/GORVATH.VOL\n"), std::string::npos) << r.out;

  std::string none = dir + "/none";
  mkdir(none.c_str(), 0755);
  r = forge_run_program({k_dev, "--shot", none + "/out.png"}, none, quiet_env_with({"LOCALAPPDATA=" + dir + "/appdata"}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("Found no game data: no GORVATH.VOL, nor a disc image (.iso) with it, in ", 0), 0u) << r.err;
  // The places are this system's: the per-user folder as it is here.
  EXPECT_NE(r.err.find(", beside the program, " + dir + "/appdata/Wreckhold (and the disc image"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.out, "");
}

}  // namespace
