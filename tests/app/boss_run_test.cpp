// The console program on the sample city's boss block: a scripted boss hit defeats the boss
// tank (its sounds, bar, award and completion call traced), a boss hit where there is no boss
// says so, and the ambient saucer flies its pass across the sky of the shots, hovering once.
#include "tests/forge/forge_bosses.h"
#include "tests/forge/forge_io.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include "stb_image.h"
#include "tests/app/dev_run.h"
#pragma GCC diagnostic pop

namespace {

const std::string k_boss_block = std::to_string(FORGE_SAMPLE_BOSS_BLOCK_NUMBER);

ForgeRunResult run(const std::string& dir, const std::string& script, const std::string& block, bool trace) {
  std::vector<std::string> env = k_quiet;
  if (trace) env.push_back("GORVATH_TRACE=1");
  return forge_run_program(
      {k_dev, "--shot", dir + "/out.png", "--monster", "Bruntle", "--do", script, k_sample, "Chicago", block}, dir,
      env);
}

TEST(BossRun, ABossHitDefeatsTheBossTank) {
  const std::string dir = forge_temp_dir("bossrun");
  const ForgeRunResult r = run(dir, "wait 2, bosshit 60", k_boss_block, true);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("\nbosses: 1\n"), std::string::npos) << r.out;
  // The tank comes in by its spawn rule after the placed saucer and its top (parts 0 and 1).
  const char* lines[] = {
      "  boss sound V_Boss_Damaged on part 2\n",
      "  boss event 9 (-) part 2, 0.00\n",
      "  boss event 8 (SampleBossTank) part 2, 0.00\n",
      "  boss sound V_Boss_Defeated on part 2\n",
      "  boss event 10 (Chicago::setBossBlockFinished) part 2, 0.00\n",
      "  score +500 (category 2, SampleBossTank), total 500\n",
  };
  size_t at = 0;
  for (const char* line : lines) {
    const size_t next = r.out.find(line, at);
    EXPECT_NE(next, std::string::npos) << line << r.out;
    if (next != std::string::npos) at = next;
  }
  EXPECT_EQ(r.out.find("no boss to hit"), std::string::npos);
  forge_remove_tree(dir);
}

TEST(BossRun, ABossHitWithoutBossesSaysSo) {
  const std::string dir = forge_temp_dir("bossrun");
  const ForgeRunResult r = run(dir, "wait 1, bosshit 60 0, bosshit", "1", true);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("\nbosses: 0\n"), std::string::npos) << r.out;
  const size_t first = r.out.find("no boss to hit\n");
  ASSERT_NE(first, std::string::npos) << r.out;
  EXPECT_NE(r.out.find("no boss to hit\n", first + 1), std::string::npos) << r.out;
  forge_remove_tree(dir);
}

// The saucer's magenta in the upper half of a shot: how many pixels and their mean x.
struct SaucerSeen {
  int w = 0, h = 0;
  int count = 0;
  double mean_x = 0.0, mean_y = 0.0;
};

SaucerSeen saucer_in(const std::string& png) {
  SaucerSeen s;
  int n = 0;
  unsigned char* img = stbi_load(png.c_str(), &s.w, &s.h, &n, 3);
  if (!img) return s;
  for (int y = 0; y < s.h / 2; y++)
    for (int x = 0; x < s.w; x++) {
      const unsigned char* p = img + ((size_t)y * s.w + x) * 3;
      if (p[0] > 140 && p[1] < 90 && p[2] > 140 && std::abs(p[0] - p[2]) < 70) {
        s.count++;
        s.mean_x += x;
        s.mean_y += y;
      }
    }
  if (s.count) {
    s.mean_x /= s.count;
    s.mean_y /= s.count;
  }
  stbi_image_free(img);
  return s;
}

// It flies in from the right, stops once over the block to hover for five to eight seconds,
// and flies on.
TEST(BossRun, TheAmbientSaucerFliesItsPass) {
  const std::string dir = forge_temp_dir("bossrun");
  SaucerSeen seen[3];
  const char* waits[3] = {"wait 2", "wait 6", "wait 9"};
  for (int k = 0; k < 3; k++) {
    const ForgeRunResult r = run(dir, waits[k], k_boss_block, false);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    seen[k] = saucer_in(dir + "/out.png");
    ASSERT_GT(seen[k].w, 0);
    EXPECT_GT(seen[k].count, 200) << waits[k];
  }
  // From the right of the sky at 2 s to its hover point further left at 6 s, where it still
  // hangs at 9 s, at much the same height.
  EXPECT_GT(seen[0].mean_x, 0.65 * seen[0].w);
  EXPECT_LT(seen[1].mean_x, seen[0].mean_x - 0.15 * seen[0].w);
  EXPECT_NEAR(seen[2].mean_x, seen[1].mean_x, 0.02 * seen[1].w);
  EXPECT_NEAR(seen[0].mean_y, seen[1].mean_y, 0.1 * seen[0].h);
  forge_remove_tree(dir);
}

}  // namespace
