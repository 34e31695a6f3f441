// The two programs run as processes: exit codes, messages and the log file.
#include "tests/forge/forge_io.h"
#include "tests/app/dev_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

namespace {

TEST(Entry, UnreadableGameDataEndsWithItsMessage) {
  std::string dir = forge_temp_dir("entry");
  ForgeRunResult r = forge_run_program({k_dev, "--shot", dir + "/x.png", "/no/such/GORVATH.VOL"},
                                       dir, quiet_env_with({}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("Cannot read /no/such/GORVATH.VOL.\n", 0), 0u) << r.err;
  struct stat st;
  EXPECT_NE(stat((dir + "/gorvath.log").c_str(), &st), 0);
  // The windowed program with --shot keeps its output on the console too.
  r = forge_run_program({k_gui, "--shot", dir + "/x.png", "/no/such/GORVATH.VOL"}, dir, quiet_env_with({}));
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

  // From a writable folder outside the temporary folder it stays there. A start-up failure is
  // written to the terminal as well, with the log file's path.
  ForgeRunResult r = forge_run_program({k_gui}, work,
                                       quiet_env_with({"TMPDIR=" + other_tmp, "LOCALAPPDATA=" + appdata}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("Found no game data", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("\nWreckhold could not start: " + work + "/gorvath.log says why.\n"), std::string::npos)
      << r.err;
  EXPECT_NE(forge_read_text(work + "/gorvath.log").find("Found no game data"), std::string::npos);
  struct stat st;
  EXPECT_NE(stat((work + "/gorvath.tmp").c_str(), &st), 0);

  // From inside the temporary folder it moves to the per-user folder, made when missing.
  r = forge_run_program({k_gui}, work, quiet_env_with({"TMPDIR=" + root, "LOCALAPPDATA=" + appdata}));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(forge_read_text(appdata + "/Wreckhold/gorvath.log").find("Found no game data"), std::string::npos);
  EXPECT_NE(r.err.find("Wreckhold could not start: " + appdata + "/Wreckhold/gorvath.log says why.\n"),
            std::string::npos)
      << r.err;

  // A word that is no option too: it is the game-data path, which does not read.
  r = forge_run_program({k_gui, "--frob"}, work, quiet_env_with({}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("Cannot read --frob.\n", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("\nWreckhold could not start: " + work + "/gorvath.log says why.\n"), std::string::npos)
      << r.err;

  // GORVATH_CONSOLE keeps the output on the console.
  r = forge_run_program({k_gui, "/no/such.iso"}, work, quiet_env_with({"GORVATH_CONSOLE=1"}));
  EXPECT_NE(r.err.find("Cannot read /no/such.iso."), std::string::npos);
  forge_remove_tree(root);
}

}  // namespace
