// Numbers of the block data that the game's set-up hands to the modules, bounded where they are
// read: a row per reader, each a piece of hostile data read through the running game and then
// played. An actor's heading far beyond any turn, which the people module brings back into a
// half turn a full turn at a time, is held where that takes a few steps; a switch that is no
// number reads as a missing one.
#include "game/world_step.h"
#include "street/people.h"
#include "tests/forge/forge_props_edit.h"
#include "tests/monster/sample_block.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct GameDataNumbers : SampleBlockGameOnDemand {
};

TEST_F(GameDataNumbers, AnActorsHeadingIsHeldWithinAHundredTurns) {
  for (float heading : {1e30f, -std::numeric_limits<float>::infinity(), 1e10f}) {
    SCOPED_TRACE(heading);
    ForgeSampleCityExtras extras;
    extras.edit_props = [heading](const std::string& file, ForgeProps* fp) {
      if (file == "Chicago_Props.bdp") forge_edit_float(fp, "ActorChild", "ZRotation", heading);
    };
    loaded = true;
    load(1, 0, false, extras);
    People* people = g_game.play.world.scene.people;
    ASSERT_NE(people, nullptr);
    for (int i = 0; i < people_count(people); i++) {
      const Person* p = people_get(people, i);
      if (p) {
        ASSERT_LE(std::fabs(p->heading), DATA_ANGLE_MAX) << i;
      }
    }
    // The child turns to face the monster, step after step.
    for (int i = 0; i < 90; i++) world_step(&g_game.play, 1.0f / 30.0f, 0.75f);
    TearDown();
  }
}

// An actor whose "SpawnedItem" is no number is placed with the block, as one without it is;
// read as set it was left for the people module to drop later, which never came.
TEST_F(GameDataNumbers, AnActorWhoseSpawnedItemIsNoNumberIsPlaced) {
  int placed[2] = {0, 0};
  for (int edited = 0; edited < 2; edited++) {
    ForgeSampleCityExtras extras;
    if (edited)
      extras.edit_props = [](const std::string& file, ForgeProps* fp) {
        if (file == "Chicago_Props.bdp") {
          ASSERT_TRUE(forge_edit_float(fp, "ActorChild", "SpawnedItem", NAN));
        }
      };
    loaded = true;
    load(1, 0, false, extras);
    placed[edited] = g_game.play.world.scene.people_count;
    TearDown();
  }
  EXPECT_GT(placed[0], 0);
  EXPECT_EQ(placed[1], placed[0]);
}

}  // namespace
