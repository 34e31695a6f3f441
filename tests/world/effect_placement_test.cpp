// Effect frames on unit and boss nodes when the node is not asked for or not found: the owner's
// own orientation and position carry the offset.
#include "world/effect_placement.h"

#include "common/trace.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

struct EffectPlacement : ::testing::Test {
  World* w = (World*)calloc(1, sizeof(World));
  void SetUp() override {
    setenv("GORVATH_NODES", "1", 1);
    trace_reread();
  }
  void TearDown() override {
    free(w);
    unsetenv("GORVATH_NODES");
    trace_reread();
  }
};

// AI object 3, facing -x (its x axis turned to +y), twice the unit length.
const Mat4 k_crab = {{0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 10, 20, 30, 1}};

TEST_F(EffectPlacement, AUnitEffectWithoutANodeSitsOnTheUnitInItsOwnAxes) {
  const UnitPlacement unit{"Tank", {0, 2, 0, -1, 0, 0, 0, 0, 1}, {5, 6, 7}};
  float frame[9];
  Vec3 at;
  testing::internal::CaptureStdout();
  world_effect_node_frame(w, 0, &unit, -1, Vec3{1, 1, 1}, frame, &at);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_FLOAT_EQ(frame[1], 2.0f);  // not normalised
  EXPECT_FLOAT_EQ(at.x, 5.0f - 1.0f);
  EXPECT_FLOAT_EQ(at.y, 6.0f + 2.0f);
  EXPECT_FLOAT_EQ(at.z, 8.0f);
  // A node the unit's model does not have: traced, and the same place.
  testing::internal::CaptureStdout();
  world_effect_node_frame(w, 0, &unit, 4, Vec3{1, 1, 1}, frame, &at);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "  Tank effect node 4: not found\n");
  EXPECT_FLOAT_EQ(at.y, 8.0f);
}

TEST_F(EffectPlacement, ABossEffectFallsBackToTheObjectsMatrix) {
  Vec3 at{-1, -1, -1};
  float frame[9] = {};
  testing::internal::CaptureStdout();
  bosses_find_effect_node(w, 3, "Crab", &k_crab, nullptr, -1, Vec3{1, 0, 2}, &at, frame);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // nothing asked for, nothing traced
  EXPECT_FLOAT_EQ(frame[1], 1.0f);  // normalised
  EXPECT_FLOAT_EQ(at.x, 10.0f);
  EXPECT_FLOAT_EQ(at.y, 21.0f);
  EXPECT_FLOAT_EQ(at.z, 32.0f);
  testing::internal::CaptureStdout();
  bosses_find_effect_node(w, 3, "Crab", &k_crab, "Claw", -1, Vec3{}, &at, frame);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "  Crab effect node Claw / -1: not found\n");
}

}  // namespace
