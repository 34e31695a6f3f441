// The run command's choice of words: a copy of scripts/run.sh in a tree of its own, with the
// package check, cmake and the program replaced by stand-ins that do nothing but record their
// words. Without words it plays the sample's monster (the headless shot after three seconds);
// words given go to the program alone.
#include "tests/forge/forge_io.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

void put_script(const std::string& path, const std::string& text) {
  ASSERT_EQ(forge_write_file(path, text.data(), text.size()), 0);
  ASSERT_EQ(chmod(path.c_str(), 0755), 0);
}

struct RunScript : ::testing::Test {
  std::string dir = forge_temp_dir("runscript");
  void SetUp() override {
    for (const char* sub : {"/scripts", "/bin", "/build"}) ASSERT_EQ(mkdir((dir + sub).c_str(), 0755), 0);
    put_script(dir + "/scripts/run.sh", forge_read_text(std::string(WRECKHOLD_SOURCE_DIR) + "/scripts/run.sh"));
    put_script(dir + "/scripts/deps.sh", "#!/bin/sh\n");
    put_script(dir + "/bin/cmake", "#!/bin/sh\n");
    put_script(dir + "/build/Wreckhold-dev", "#!/bin/sh\nfor w in \"$@\"; do echo \"$w\"; done\n");
  }
  void TearDown() override { forge_remove_tree(dir); }
  // The program's words, one a line.
  std::string run(std::vector<std::string> words, const std::string& display) {
    std::vector<std::string> argv = {"bash", dir + "/scripts/run.sh"};
    argv.insert(argv.end(), words.begin(), words.end());
    const char* path = std::getenv("PATH");
    std::vector<std::string> env = {"PATH=" + dir + "/bin:" + (path ? path : "/usr/bin:/bin"), "WAYLAND_DISPLAY"};
    env.push_back(display.empty() ? "DISPLAY" : "DISPLAY=" + display);
    ForgeRunResult r = forge_run_program(argv, dir, env);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }
};

TEST_F(RunScript, WithoutWordsItPlaysTheSampleMonster) {
  EXPECT_EQ(run({}, ""), "--shot\nbuild/shot.png\nbuild/sample/GORVATH.VOL\n--monster\nBruntle\n--do\nwait 3\n");
  EXPECT_EQ(run({}, ":0"), "build/sample/GORVATH.VOL\n--monster\nBruntle\n");
}

TEST_F(RunScript, WordsGoToTheProgramAlone) {
  EXPECT_EQ(run({"Chicago"}, ""), "--shot\nbuild/shot.png\nbuild/sample/GORVATH.VOL\nChicago\n");
  EXPECT_EQ(run({"--monster", "Skarn"}, ":0"), "build/sample/GORVATH.VOL\n--monster\nSkarn\n");
}

}  // namespace
