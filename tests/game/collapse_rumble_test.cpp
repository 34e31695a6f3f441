// The collapse rumble of the world step's buildings stage: a building that goes from about to
// fall to falling rumbles the pads of the human players standing or hanging on it, once.
#include "game/monster_blows.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(CollapseRumble, AFallingBuildingRumblesTheHumansOnIt) {
  struct Case {
    const char* what;
    std::vector<uint8_t> before, after;
    int footing[3][2];  // per player: the building stood on, the building hung on
    std::vector<int> rumbled;
  } cases[] = {
      {"the players on the falling building", {1, 4, 4}, {1, 5, 4}, {{1, -1}, {2, -1}, {1, -1}}, {0, 2}},
      {"still about to fall", {4}, {4}, {{0, -1}, {-1, -1}, {-1, -1}}, {}},
      {"falling before the update", {5}, {5}, {{0, -1}, {-1, -1}, {-1, -1}}, {}},
      {"a computer player's or nobody's footing", {4, 4}, {5, 5}, {{-1, -1}, {-1, -1}, {-1, -1}}, {}},
      {"two buildings in building order", {4, 4}, {5, 5}, {{1, -1}, {0, -1}, {-1, -1}}, {1, 0}},
      {"hanging on the falling building over another's roof", {4, 1}, {5, 1}, {{1, 0}, {-1, -1}, {-1, -1}}, {0}},
      {"standing on it while hanging on another", {1, 4}, {1, 5}, {{1, 0}, {-1, -1}, {-1, -1}}, {0}},
      {"both at once: one rumble per building", {4, 4}, {5, 5}, {{0, 1}, {0, 0}, {-1, -1}}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int out[8];
    const int n = collapse_rumble_players(c.before.data(), c.after.data(), (int)c.before.size(), c.footing, 3, out, 8);
    EXPECT_EQ(std::vector<int>(out, out + n), c.rumbled);
  }
  // Only the buildings watched count, and at most max players are listed.
  const uint8_t before[2] = {4, 4}, after[2] = {5, 5};
  const int footing[3][2] = {{1, -1}, {-1, 1}, {0, -1}};
  int out[2];
  EXPECT_EQ(collapse_rumble_players(before, after, 1, footing, 3, out, 2), 1);
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(collapse_rumble_players(before, after, 2, footing, 3, out, 2), 2);
}

}  // namespace
