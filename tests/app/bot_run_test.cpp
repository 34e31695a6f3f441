// Four computer monsters play the sample city headless: the self-running cheat makes every
// player a computer player, the monsters raze the block, the flow goes on through the results
// and the level outro to its end, and no monster stands without moving for the harness's
// stuck time.
#include "tests/forge/forge_io.h"
#include "tests/forge/forge_testing.h"
#include "tests/app/dev_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double STUCK_SECONDS = 90.0;  // the autoplay harness's default
constexpr double STEPS_PER_SECOND = 60.0;

struct BotRun : ::testing::Test {
  std::string dir;
  void SetUp() override { dir = forge_temp_dir("bots"); }
  void TearDown() override { forge_remove_tree(dir); }
};

TEST_F(BotRun, FourComputerMonstersPlayTheSampleCityToItsEnd) {
  std::vector<std::string> argv = {k_dev, "--shot", dir + "/o.png", "--players", "4", "--bots", "4",
                                   "--cheat", "315097", "--monster1", "Bruntle", "--monster2", "Bruntle",
                                   "--monster3", "Bruntle", "--monster4", "Bruntle", "--movelog", dir + "/m.log",
                                   "--do", "wait 600", k_sample};
  ForgeRunResult r = forge_run_program(argv, dir, quiet_env_with({"GORVATH_TRACE=1"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("wrote " + dir + "/o.png\n"), std::string::npos);
  // Play ended in the results (every building down), not in a game over; the flow then ran
  // through the level's outro to its end event.
  const size_t play = r.out.find("  game event 0 (-) a 6, state 6");
  const size_t results = r.out.find("  game event 0 (-) a 7, state 7");
  const size_t outro = r.out.find("  game event 0 (-) a 10, state 10");
  const size_t end = r.out.find("  game event 16 (-)");
  ASSERT_NE(play, std::string::npos);
  ASSERT_NE(results, std::string::npos);
  EXPECT_LT(play, results);
  EXPECT_EQ(r.out.find("  game event 0 (-) a 8, state"), std::string::npos);
  ASSERT_NE(outro, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  EXPECT_LT(results, outro);
  EXPECT_LT(outro, end);
  // The buildings were punched until they fell: hits landed on one already coming down.
  EXPECT_NE(r.out.find("[2] Idle -> Punch (punch)"), std::string::npos);
  bool coming_down = false;
  for (const char* state : {"(state 3,", "(state 4,", "(state 5,", "(state 6,"})
    coming_down |= r.out.find(state) != std::string::npos;
  EXPECT_TRUE(coming_down);

  // Every player's monster is driven by the planner and none stands still for the stuck time.
  std::ifstream in(dir + "/m.log");
  std::map<int, std::pair<double, double>> last;
  std::map<int, long> since, worst;
  std::map<int, bool> handed;
  long lines = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || (line[0] != 'F' && line[0] != 'B')) continue;
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    const long step = std::stol(w[1]);
    const int player = w[0] == "F" ? 0 : std::stoi(w[3]);
    size_t i = 0;
    while (i < w.size() && w[i] != "pos") i++;
    ASSERT_LT(i + 2, w.size()) << line;
    const double x = std::stod(w[i + 1]), y = std::stod(w[i + 2]);
    // From the block intro's hand-over on, the planner drives every monster.
    const bool driven = line.find(" ai 1") != std::string::npos;
    if (driven) handed[player] = true;
    EXPECT_TRUE(driven || !handed[player]) << line;
    auto it = last.find(player);
    if (it == last.end() || std::pow(x - it->second.first, 2) + std::pow(y - it->second.second, 2) > 0.25) {
      last[player] = {x, y};
      since[player] = step;
    }
    worst[player] = std::max(worst[player], step - since[player]);
    lines++;
  }
  EXPECT_GT(lines, 4 * 60 * 30);
  ASSERT_EQ(worst.size(), 4u);
  EXPECT_EQ(handed.size(), 4u);
  for (const auto& [player, steps] : worst)
    EXPECT_LT(steps / STEPS_PER_SECOND, STUCK_SECONDS) << "player " << player + 1 << " stood still";
}

}  // namespace
