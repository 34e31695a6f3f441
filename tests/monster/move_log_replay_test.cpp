// The camera axes a replayed step uses: the game's own where they print as recorded, the
// recorded ones where the replay's camera differs.
#include "monster/move_log.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(MoveLogReplayAxes, OwnAxesStayWhereTheyPrintAsRecorded) {
  MoveLogState saved = *move_log();
  const float recorded[6] = {0.999999f, 0.001234f, 0.0f, -0.001234f, 0.999999f, 0.0f};
  std::memcpy(move_log()->recorded_frame, recorded, sizeof recorded);
  float right[3] = {0.99999912f, 0.00123449f, 0.0f};   // prints 0.999999 0.001234 0.000000
  float forward[3] = {-0.5f, 0.99999930f, 0.25f};      // x and z differ, y prints as recorded
  move_log_replay_axes(right, forward);
  EXPECT_EQ(right[0], 0.99999912f);
  EXPECT_EQ(right[1], 0.00123449f);
  EXPECT_EQ(right[2], 0.0f);
  EXPECT_EQ(forward[0], -0.001234f);
  EXPECT_EQ(forward[1], 0.99999930f);
  EXPECT_EQ(forward[2], 0.0f);
  *move_log() = saved;
}

}  // namespace
