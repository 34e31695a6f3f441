// The console program on the sample city's boss block with the boss tank fighting: it drives
// in, charges and fires its shockwave at the monster (the traced blast, push and airborne
// reaction; the monster's velocity and health in the move log; the tank red in the street of
// the shot), and the block played twice gives the same boss events and move log to the byte.
#include "tests/forge/forge_bosses.h"
#include "tests/forge/forge_io.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include "stb_image.h"
#include "tests/app/dev_run.h"
#pragma GCC diagnostic pop

namespace {

const std::vector<std::string> k_quiet_traced = quiet_env_with({"GORVATH_TRACE=1"});

struct TankRun {
  ForgeRunResult result;
  std::string movelog;
};

TankRun run(const std::string& dir) {
  TankRun r;
  r.result = forge_run_program({k_dev, "--shot", dir + "/out.png", "--monster", "Bruntle", "--movelog",
                                dir + "/m.log", "--do", "wait 15", k_sample, "Chicago",
                                std::to_string(FORGE_SAMPLE_BOSS_BLOCK_NUMBER)},
                               dir, k_quiet_traced);
  r.movelog = forge_read_text(dir + "/m.log");
  return r;
}

// The value after `key` on a move-log line, `n` numbers from there.
float field(const std::string& line, const std::string& key, int n = 0) {
  std::istringstream in(line.substr(line.find(" " + key + " ") + key.size() + 2));
  float v = 0.0f;
  for (int i = 0; i <= n; i++) in >> v;
  return v;
}

// The lines of the boss events and effects in a trace.
std::string boss_lines(const std::string& out) {
  std::istringstream in(out);
  std::string line, kept;
  while (std::getline(in, line))
    if (line.rfind("  boss ", 0) == 0) kept += line + "\n";
  return kept;
}

TEST(BossTankRun, TheTankChargesAndThrowsTheMonster) {
  const std::string dir = forge_temp_dir("tankrun");
  const TankRun r = run(dir);
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  const std::string& out = r.result.out;
  const size_t blast = out.find("  boss effect ShockwaveBlast on part -1");
  ASSERT_NE(blast, std::string::npos) << out;
  const size_t push = out.find("  boss event 4 (-)", blast);
  EXPECT_NE(push, std::string::npos);
  EXPECT_NE(out.find("  boss event 3 (React_Airborne)", blast), std::string::npos);
  EXPECT_NE(out.find("  boss event 5 (-)", blast), std::string::npos);

  // The F lines: the monster starts whole and at rest, then is thrown and hurt.
  std::istringstream in(r.movelog);
  std::string line;
  float first_hp = -1.0f, lowest_hp = 1e9f, fastest = 0.0f;
  while (std::getline(in, line)) {
    if (line.rfind("F ", 0) != 0) continue;
    const float hp = field(line, "hp");
    if (first_hp < 0.0f) first_hp = hp;
    lowest_hp = std::min(lowest_hp, hp);
    fastest = std::max(fastest, std::abs(field(line, "vel", 0)) + std::abs(field(line, "vel", 1)));
  }
  EXPECT_GT(first_hp, 0.0f);
  EXPECT_LT(lowest_hp, first_hp - 50.0f);
  EXPECT_GT(fastest, 5.0f);

  // The tank's red in the lower half of the shot: the street, not the sky.
  int w = 0, h = 0, n = 0, red = 0;
  unsigned char* img = stbi_load((dir + "/out.png").c_str(), &w, &h, &n, 3);
  ASSERT_TRUE(img);
  for (int y = h / 2; y < h; y++)
    for (int x = 0; x < w; x++) {
      const unsigned char* p = img + ((size_t)y * w + x) * 3;
      red += p[0] > 70 && p[1] < 45 && p[2] < 45 && p[0] > 3 * p[1];
    }
  stbi_image_free(img);
  EXPECT_GT(red, 500);
  forge_remove_tree(dir);
}

TEST(BossTankRun, PlayedTwiceTheBlockRepeatsItselfToTheByte) {
  const std::string dir = forge_temp_dir("tankrun");
  const TankRun first = run(dir);
  const TankRun second = run(dir);
  ASSERT_EQ(first.result.status, 0);
  ASSERT_EQ(second.result.status, 0);
  ASSERT_GT(first.movelog.size(), 1000u);
  EXPECT_TRUE(first.movelog == second.movelog);
  const std::string events = boss_lines(first.result.out);
  EXPECT_NE(events.find("ShockwaveBlast"), std::string::npos);
  EXPECT_EQ(events, boss_lines(second.result.out));
  forge_remove_tree(dir);
}

}  // namespace
