// The world step's collision rebuild: one region per building (flat once the block is left),
// each player's body spheres scaled by the monster's size, then the guard huts; every step
// starts from an empty world.
#include <gtest/gtest.h>

#include <memory>

#include "world/collision.h"
#include "world/world.h"
#include "game/world_step.h"

namespace {

// Two buildings side by side and monsters of two spheres each; slot 1's monster is twice the
// usual size.
struct FakeGame {
  int sphere_calls = 0;
};

void slot_view(void*, int slot, WorldSlotView* out) {
  *out = WorldSlotView{};
  out->monster_index = slot;
  out->scale = slot == 1 ? 2.0f : 0.0f;
}

int building_region(void*, int building, WorldBuildingRegion* out) {
  if (building > 1) return -1;
  const float x = building == 0 ? -30.0f : -10.0f;
  *out = WorldBuildingRegion{{x, 0, 0}, {x + 20, 10, 12.0f + 3 * building}, 0, 3, building};
  return 0;
}

int spheres(void* user, int slot, float (*out)[4]) {
  ((FakeGame*)user)->sphere_calls++;
  for (int j = 0; j < 2; j++) {
    out[j][0] = 10.0f * slot;
    out[j][1] = -5.0f;
    out[j][2] = 2.0f + 3 * j;
    out[j][3] = 1.5f;
  }
  return 2;
}

}  // namespace

TEST(CollisionRebuild, BuildingsThenMonsterSpheresEveryStep) {
  std::unique_ptr<World> w(new World());
  FakeGame game;
  w->modules.slot_view = slot_view;
  w->modules.building_region = building_region;
  w->modules.monster_body_spheres = spheres;
  w->modules.user = &game;
  w->player_count = 2;
  w->scene.building_count = 3;  // the third has no region

  for (int pass = 0; pass < 2; pass++) {
    world_rebuild_collision(w.get());
    const CollisionWorld& cw = w->collision;
    ASSERT_EQ(cw.region_count, 2) << pass;
    ASSERT_EQ(cw.body_count, 2 + 4) << pass;  // the regions' boxes, then the spheres
    EXPECT_EQ(cw.regions[1].owner, collider_id(COLLIDER_BUILDING, 1));
    EXPECT_FLOAT_EQ(cw.regions[1].max[2], 15.0f);
    EXPECT_EQ(cw.regions[1].sinking, 1);
    // Touching, the right one taller but sinking: no wall for the left one's right side.
    EXPECT_EQ(cw.regions[0].side_right, 2);
    EXPECT_EQ(cw.bodies[0].mask, 0x2004u);
    for (int slot = 0; slot < 2; slot++) {
      EXPECT_EQ(w->step.monster_sphere_first[slot], 2 + 2 * slot);
      EXPECT_EQ(w->step.monster_sphere_count[slot], 2);
      for (int j = 0; j < 2; j++) {
        const CollisionBody& b = cw.bodies[2 + 2 * slot + j];
        EXPECT_EQ(b.owner, collider_id(COLLIDER_MONSTER, slot));
        EXPECT_EQ(b.second_id, j);
        EXPECT_EQ(b.mask, 0x44u);
        EXPECT_FLOAT_EQ(b.volume.radius, slot == 1 ? 3.0f : 1.5f);  // a scale of 0 counts as 1
        EXPECT_FLOAT_EQ(b.pose.position.x, 10.0f * slot);
        EXPECT_FLOAT_EQ(b.pose.position.z, 2.0f + 3 * j);
      }
    }
  }
  EXPECT_EQ(game.sphere_calls, 4);

  // Once the block has been left its buildings lie flat as rubble.
  w->scene.buildings_frozen = 1;
  world_rebuild_collision(w.get());
  for (int i = 0; i < 2; i++) {
    const BlockRegion& r = w->collision.regions[i];
    EXPECT_EQ(r.max[2], r.min[2]) << i;
    EXPECT_EQ(r.state, 0) << i;
    EXPECT_EQ(r.sinking, 0) << i;
  }
}
