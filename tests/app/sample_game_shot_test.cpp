// The sample's game screens as a newcomer sees them, from direct starts of the console program:
// the block results read as a broadcast with labelled rows and leave nothing behind once accepted,
// the level results cover the game, the boss block's tank shows its turret, a building's own
// object stands on it, and no placed object fills the first views of the README's runs.
#include "tests/app/shot_image.h"
#include "tests/forge/forge_io.h"
#include "tests/forge/forge_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The first block played to its results: every building brought down after a second.
const std::string k_to_results = "wait 1, collapseall, wait 11";
// The boss block's results accepted: the level's results follow.
const std::string k_to_level_results = "wait 1, bosshit 1000000, collapseall, wait 11, menu accept, wait 9";

bool white(Rgb p) { return p.r > 235 && p.g > 235 && p.b > 235; }
// The labels' own white: the monster's pale fist, walked into view by the next block's intro,
// comes near it but not to it.
bool label_white(Rgb p) { return p.r == 255 && p.g == 255 && p.b == 255; }
bool red(Rgb p) { return p.r > 70 && p.g < 45 && p.b < 45 && p.r > 3 * p.g; }
bool green(Rgb p) { return p.g > p.r + 50 && p.g > p.b + 50; }
bool blue(Rgb p) { return p.b > 120 && p.b > p.r + 80 && p.b > p.g + 60; }

struct GameShot : ::testing::Test {
  std::string dir = forge_temp_dir("gameshot");
  ShotImage shot;
  void TearDown() override { forge_remove_tree(dir); }
  // A direct start with the given words before the archive and after it (city and block).
  void take(std::vector<std::string> words, const std::vector<std::string>& place = {}) {
    const std::string out = dir + "/out.png";
    std::vector<std::string> argv = {k_dev, "--shot", out};
    argv.insert(argv.end(), words.begin(), words.end());
    argv.push_back(k_sample);
    argv.insert(argv.end(), place.begin(), place.end());
    ForgeRunResult r = forge_run_program(argv, dir, k_quiet);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_TRUE(shot.load(out));
  }
  // The share of the whole picture whose pixels pass the test.
  double share(bool (*test)(Rgb)) const {
    int n = 0;
    for (int y = 0; y < shot.h; y++)
      for (int x = 0; x < shot.w; x++) n += test(shot.pixel(x, y));
    return (double)n / ((double)shot.w * shot.h);
  }
};

// The title bar carries the station and channel, and each point row its label.
TEST_F(GameShot, BlockResultsReadAsABroadcast) {
  take({"--monster", "Bruntle", "--do", k_to_results + ", wait 1"});
  EXPECT_TRUE(near(shot.at(320, 58), {0x20, 0x40, 0xA0}, 40));  // under "CHANNEL 7"
  EXPECT_GT(shot.count(80, 214, 200, 230, white), 10);          // the first row's label
}

// Accepted, the grey field, its rows and the band with its ticker have gone: no text is left
// over the game below the title bar, and no piece of the band across the wide window's bottom.
TEST_F(GameShot, AcceptedBlockResultsLeaveNoLabelsBehind) {
  take({"--monster", "Bruntle", "--do", k_to_results + ", menu accept, wait 1.5"});
  EXPECT_EQ(shot.count(40, 90, 460, 250, label_white), 0);
  const float right = (shot.w - shot.left) / shot.k - 1;  // the window's right edge
  EXPECT_EQ(shot.count(20, 438, 460, 468, white), 0);
  EXPECT_EQ(shot.count(-shot.left / shot.k, 438, right, 468, [](Rgb p) { return near(p, {0xE0, 0x80, 0x20}, 10); }), 0);
}

// The level's results lie on a dark panel over the whole view, its rows labelled.
TEST_F(GameShot, LevelResultsCoverTheGame) {
  take({"--monster", "Bruntle", "--do", k_to_level_results}, {"Chicago", "3"});
  for (const Rgb p : {shot.at(20, 20), shot.at(620, 460), shot.at(40, 300)})
    EXPECT_TRUE(p.r < 70 && p.g < 70 && p.b < 80) << p.r << " " << p.g << " " << p.b;
  EXPECT_GT(shot.count(120, 243, 300, 258, white), 10);
}

// Four seconds into the boss block the tank is in view, its turret narrower than its hull.
TEST_F(GameShot, BossTankShowsItsTurret) {
  take({"--monster", "Bruntle", "--do", "wait 4"}, {"Chicago", "3"});
  // Red per row in the left part of the lower half (the monster's red body stands in the middle).
  std::vector<int> widths;
  for (int y = shot.h / 2; y < shot.h; y++) {
    int n = 0;
    for (int x = 0; x < shot.w * 2 / 5; x++) n += red(shot.pixel(x, y));
    if (n > 0) widths.push_back(n);
  }
  ASSERT_GT(widths.size(), 20u);
  const int widest = *std::max_element(widths.begin(), widths.end());
  int narrow = 0;  // rows of the top quarter under 70 % of the hull
  for (size_t i = 0; i < widths.size() / 4; i++) narrow += widths[i] < widest * 7 / 10;
  EXPECT_GT(narrow, (int)widths.size() / 8) << widest;
}

// Harbor's right-hand shop places a tank of its own, a blue box, on its roof: it stands above the
// shop's top storey at the right edge of the first view.
TEST_F(GameShot, AShopsOwnObjectStandsOnItsRoof) {
  take({"--monster", "Bruntle", "--do", "wait 0.5"}, {"Chicago", "2"});
  EXPECT_GT(shot.count(590, 10, 635, 130, blue), 3000);
  EXPECT_EQ(shot.count(590, 170, 635, 260, blue), 0);  // the shop's walls below it
}

// No placed object fills the first views: the README's two-player run and a collapse run.
TEST_F(GameShot, FirstViewsAreClearOfPlacedObjects) {
  take({"--players", "2", "--bots", "1", "--monster2", "Skarn", "--do", "wait 20"});
  EXPECT_LT(share(green), 0.05);
  take({"--monster", "Bruntle", "--do", "wait 1, collapseall, wait 3"});
  EXPECT_LT(share(green), 0.05);
}

}  // namespace
