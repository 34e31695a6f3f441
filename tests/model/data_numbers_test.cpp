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

}  // namespace
