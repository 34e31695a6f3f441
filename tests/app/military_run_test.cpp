// The military in --shot runs of the console program on the sample data set: a tank called in
// by the script enters the street, fires at the monster and wears its health down; the
// commander's airstrike sends final bombers over the tallest buildings; the monster's roar
// bursts around it.
#include "tests/forge/forge_io.h"
#include "tests/forge/forge_units.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "stb_image.h"
#include "tests/app/dev_run.h"

namespace {

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The health ("hp") of each F line of a move log.
std::vector<float> healths(const std::string& log) {
  std::vector<float> out;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find(" hp ");
    if (line.rfind("F ", 0) == 0 && at != std::string::npos) out.push_back(std::stof(line.substr(at + 4)));
  }
  return out;
}

// Pixels of the shot as bright as the top of the sample's tank (its cyan, lit from above).
int tank_pixels(const std::string& png) {
  int w = 0, h = 0, n = 0;
  unsigned char* img = stbi_load(png.c_str(), &w, &h, &n, 3);
  if (!img) return -1;
  int count = 0;
  for (int i = 0; i < w * h; i++) {
    const unsigned char* p = img + 3 * i;
    count += p[0] < 90 && p[1] > 200 && p[2] > 200;
  }
  stbi_image_free(img);
  return count;
}

bool has_line(const std::string& out, const std::string& start, const std::string& part) {
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(start, 0) == 0 && line.find(part) != std::string::npos) return true;
  return false;
}

struct MilitaryRun : ::testing::Test {
  std::string dir;
  void SetUp() override { dir = forge_temp_dir("military"); }
  void TearDown() override { forge_remove_tree(dir); }
  ForgeRunResult run(const std::string& script) {
    std::vector<std::string> argv = {k_dev,           "--shot",  dir + "/out.png", "--monster", "Bruntle",
                                     "--movelog",     dir + "/m.log", "--do",     script,      k_sample};
    std::vector<std::string> env = k_quiet;
    env.push_back("GORVATH_TRACE=1");
    return forge_run_program(argv, dir, env);
  }
};

TEST_F(MilitaryRun, ATankCalledInFiresAtTheMonsterAndStandsInTheStreet) {
  ForgeRunResult r = run("unit Tank, wait 8");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has_line(r.out, "  ", " made: Tank")) << r.out;
  EXPECT_TRUE(has_line(r.out, "  ", "Tank#")) << r.out;
  EXPECT_TRUE(has_line(r.out, "  ", " fires TankShell from ")) << r.out;
  EXPECT_TRUE(has_line(r.out, "  ", " along ")) << r.out;
  EXPECT_TRUE(has_line(r.out, "  ", "Tank's TankShell hits monster 0: 6.00")) << r.out;
  const std::vector<float> hp = healths(read_text(dir + "/m.log"));
  ASSERT_FALSE(hp.empty());
  EXPECT_FLOAT_EQ(hp.front(), 200.0f);
  EXPECT_LT(hp.back(), hp.front());
  EXPECT_GT(tank_pixels(dir + "/out.png"), 200);
}

TEST_F(MilitaryRun, TheAirstrikeSendsFinalBombersThatBombTheTallestBuildings) {
  ForgeRunResult r = run("airstrike, wait 30");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  army sound V_Commander_Airstrike\n"), std::string::npos) << r.out;
  EXPECT_TRUE(has_line(r.out, "  airstrike: FinalBomber ", " on building ")) << r.out;
  EXPECT_TRUE(has_line(r.out, "  airstrike: FinalBomber ", "(top 25.5)")) << r.out;
  EXPECT_TRUE(has_line(r.out, "  ", "FinalBomber#")) << r.out;
  EXPECT_TRUE(has_line(r.out, "  ", " fires Bomb from ")) << r.out;
  EXPECT_TRUE(has_line(r.out, "  building ", " hit by Bomb (30.0)")) << r.out;
}

TEST_F(MilitaryRun, TheRoarBurstsAroundTheMonster) {
  ForgeRunResult r = run("triangle+circle 0.5, wait 1");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has_line(r.out, "  script Monsters::fireWeapon", "")) << r.out;
  EXPECT_TRUE(has_line(r.out, "  monster 1's RoarWave burst at ", "(radius 14, 25): ")) << r.out;
  EXPECT_TRUE(has_line(r.out, "  effect dust_burst.edf at ", "(1 s)")) << r.out;
}

}  // namespace
