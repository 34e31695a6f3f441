// The two programs run as processes: exit codes, messages and the log file.
#include "tests/forge/forge_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

namespace {

const std::string k_bin = WRECKHOLD_BUILD_DIR;
// No display and no console override, whatever the machine running the tests has.
const std::vector<std::string> k_quiet = {"DISPLAY", "WAYLAND_DISPLAY", "GORVATH_CONSOLE", "GORVATH_VOL"};

std::vector<std::string> with(std::vector<std::string> extra) {
  std::vector<std::string> env = k_quiet;
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

TEST(Entry, UnreadableGameDataEndsWithItsMessage) {
  std::string dir = forge_temp_dir("entry");
  ForgeRunResult r = forge_run_program({k_bin + "/Wreckhold-dev", "--shot", dir + "/x.png", "/no/such/GORVATH.VOL"},
                                       dir, with({}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("Cannot read /no/such/GORVATH.VOL.\n", 0), 0u) << r.err;
  struct stat st;
  EXPECT_NE(stat((dir + "/gorvath.log").c_str(), &st), 0);
  // The windowed program with --shot keeps its output on the console too.
  r = forge_run_program({k_bin + "/Wreckhold", "--shot", dir + "/x.png", "/no/such/GORVATH.VOL"}, dir, with({}));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Cannot read"), std::string::npos);
  EXPECT_NE(stat((dir + "/gorvath.log").c_str(), &st), 0);
  forge_remove_tree(dir);
}

TEST(Entry, WindowedProgramLogsIntoTheFolderItChose) {
  std::string root = forge_temp_dir("entry");
  std::string work = root + "/work", other_tmp = root + "/tmp", appdata = root + "/appdata";
  mkdir(work.c_str(), 0755);
  mkdir(other_tmp.c_str(), 0755);
  mkdir(appdata.c_str(), 0755);

  // From a writable folder outside the temporary folder it stays there.
  ForgeRunResult r = forge_run_program({k_bin + "/Wreckhold"}, work,
                                       with({"TMPDIR=" + other_tmp, "LOCALAPPDATA=" + appdata}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(forge_read_text(work + "/gorvath.log").find("Found no game data"), std::string::npos);
  struct stat st;
  EXPECT_NE(stat((work + "/gorvath.tmp").c_str(), &st), 0);

  // From inside the temporary folder it moves to the per-user folder, made when missing.
  r = forge_run_program({k_bin + "/Wreckhold"}, work, with({"TMPDIR=" + root, "LOCALAPPDATA=" + appdata}));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(forge_read_text(appdata + "/Wreckhold/gorvath.log").find("Found no game data"), std::string::npos);

  // GORVATH_CONSOLE keeps the output on the console.
  r = forge_run_program({k_bin + "/Wreckhold", "/no/such.iso"}, work, with({"GORVATH_CONSOLE=1"}));
  EXPECT_NE(r.err.find("Cannot read /no/such.iso."), std::string::npos);
  forge_remove_tree(root);
}

}  // namespace
