// The test command's check for conversions of a floating value to an integer: over a scratch
// tree whose compile database names a game file with a plain cast and an implicit conversion,
// a conversion through the whole-number family and a test file with a cast, it lists the game
// file's two places by file:line:column and fails; the family's call and the test are not
// listed.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

TEST(FloatCasts, APlainCastInAScratchFileIsListedAndFails) {
  char tmpl[] = "/tmp/float_casts_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path root = tmpl;
  write(root / "world/scratch.cpp",
        "#include \"common/whole_number.h\"\n"
        "int plain(float x) { return (int)x; }\n"
        "long implicit(double y) { long n = y; return n; }\n"
        "int family(float x) { return whole_number(x); }\n");
  write(root / "tests/scratch_test.cpp", "int in_a_test(float x) { return (int)x; }\n");
  const std::string flags = std::string(" -I") + WRECKHOLD_SOURCE_DIR +
                            " -std=c++20 -O2 -Wall -Wextra -Werror -fsanitize=address,undefined,float-cast-overflow -c ";
  std::string db = "[";
  for (const char* f : {"world/scratch.cpp", "tests/scratch_test.cpp"}) {
    const std::string file = (root / f).string();
    if (db.size() > 1) db += ",";
    db += "{\"directory\": \"" + root.string() + "\", \"command\": \"/usr/bin/c++" + flags + file + "\", \"file\": \"" +
          file + "\"}";
  }
  write(root / "build/compile_commands.json", db + "]");

  const std::string command = std::string("bash ") + WRECKHOLD_SOURCE_DIR + "/scripts/float_casts.sh " + root.string() +
                              " " + (root / "build/compile_commands.json").string() + " 2>&1";
  FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, p)) out += buffer;
  const int status = pclose(p);
  fs::remove_all(root);
  ASSERT_TRUE(WIFEXITED(status)) << out;
  EXPECT_EQ(WEXITSTATUS(status), 1) << out;
  EXPECT_NE(out.find("world/scratch.cpp:2:"), std::string::npos) << out;
  EXPECT_NE(out.find("world/scratch.cpp:3:"), std::string::npos) << out;
  EXPECT_EQ(out.find("world/scratch.cpp:4:"), std::string::npos) << out;
  EXPECT_EQ(out.find("scratch_test.cpp"), std::string::npos) << out;
  EXPECT_NE(out.find("2 conversion(s) found"), std::string::npos) << out;
}

}  // namespace
