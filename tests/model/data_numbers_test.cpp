// Numbers of the data that the model operations turn into positions: a row per reader, each a
// piece of hostile data read through the operation's entry point and then stepped as the game
// steps it. A sway's reach as large as a float holds moves its object by a number.
#include "model/sway.h"

#include "tests/forge/forge_props.h"
#include "tests/forge/forge_props_file.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(ModelDataNumbers, ASwaysReachMovesItsObjectByANumber) {
  for (float reach : {3e38f, 1e30f}) {
    SCOPED_TRACE(reach);
    ForgeProps fp;
    const int s = forge_props_add_set(&fp, "Swaying");
    forge_props_float(&fp, s, SWAY_SCALE_KEY, reach);
    std::unique_ptr<ForgePropsFile> file = forge_props_open(fp);
    ASSERT_TRUE(file);
    SwayState sway;
    sway_init_from_props(&sway, props_find_set_by_name(&file->pd, "Swaying"), PropertySet{nullptr, 0});
    // The object's position takes each step's change.
    Vec3 at{0.0f, 0.0f, 0.0f}, change;
    for (int i = 0; i < 120; i++) {
      ASSERT_EQ(sway_step_offset(&sway, 1.0f / 30.0f, &change), 1);
      at = Vec3{at.x + change.x, at.y + change.y, at.z + change.z};
      ASSERT_TRUE(std::isfinite(at.x) && std::isfinite(at.y)) << i;
    }
    EXPECT_LE(std::fabs(at.x), DATA_DISTANCE_MAX);
    EXPECT_LE(std::fabs(at.y), DATA_DISTANCE_MAX);
  }
}

// A sway's phase is its start time: as large as a float holds (three times it was infinite)
// it is held within the data's times, and the object's turn stays a number step after step.
TEST(ModelDataNumbers, ASwaysPhaseAsLargeAsAFloatHoldsIsHeldAsATime) {
  for (float phase : {3e38f, 1.2e38f, 1e30f, DATA_SECONDS_MAX}) {
    SCOPED_TRACE(phase);
    ForgeProps fp;
    const int s = forge_props_add_set(&fp, "Swaying");
    forge_props_float(&fp, s, SWAY_SCALE_KEY, 2.0f);
    forge_props_float(&fp, s, SWAY_PHASE_KEY, phase);
    std::unique_ptr<ForgePropsFile> file = forge_props_open(fp);
    ASSERT_TRUE(file);
    SwayState sway;
    EXPECT_EQ(sway_init_from_props(&sway, props_find_set_by_name(&file->pd, "Swaying"), PropertySet{nullptr, 0}),
              DATA_SECONDS_MAX);
    // An AI object takes each change as a turn of its orientation.
    Mat4 m;
    mat4_identity(&m);
    Vec3 change;
    for (int i = 0; i < 120; i++) {
      ASSERT_EQ(sway_step_offset(&sway, 1.0f / 60.0f, &change), 1);
      ASSERT_TRUE(std::isfinite(change.x) && std::isfinite(change.y)) << i;
      sway_apply_rotation(&m, &change);
    }
    for (float e : m.m) EXPECT_TRUE(std::isfinite(e));
  }
}

}  // namespace
