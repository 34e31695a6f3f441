// The world step's collision rebuild on the sample block: one region per building (flat once
// the block is left), then each player's body spheres scaled by the monster's size; every step
// starts from an empty world.
#include "building/buildings.h"
#include "game/world_step.h"
#include "street/people.h"
#include "street/street_objects.h"
#include "tests/monster/sample_block.h"
#include "world/collision.h"

namespace {

struct CollisionRebuild : SampleBlockGame {
  void SetUp() override { load(2, 0); }
};

TEST_F(CollisionRebuild, BuildingsThenMonsterSpheresEveryStep) {
  Game* g = &g_game.play;
  World* w = &g->world;
  const WorldScene* scene = &w->scene;
  ASSERT_GE(scene->building_count, 1);
  float spheres[2][MONSTER_BODY_SPHERES][4];
  int counts[2];
  for (int slot = 0; slot < 2; slot++) {
    counts[slot] = monster_body_spheres(&g->slots[slot], w, spheres[slot]);
    ASSERT_GT(counts[slot], 0) << slot;
  }
  g->slots[0].scale = 0.0f;  // counts as 1
  g->slots[1].scale = 2.0f;

  for (int pass = 0; pass < 2; pass++) {
    world_rebuild_collision(g);
    const CollisionWorld& cw = w->collision;
    ASSERT_EQ(cw.region_count, scene->building_count) << pass;
    for (int i = 0; i < scene->building_count; i++) {
      WorldBuildingRegion r;
      ASSERT_EQ(building_region(scene, i, &r), 0);
      EXPECT_EQ(cw.regions[i].owner, collider_id(COLLIDER_BUILDING, i));
      EXPECT_FLOAT_EQ(cw.regions[i].max[2], r.max[2]);
      EXPECT_EQ(cw.bodies[i].mask, 0x2004u);
    }
    // The regions' boxes, then each player's spheres.
    int first = scene->building_count;
    for (int slot = 0; slot < 2; slot++) {
      EXPECT_EQ(w->step.monster_sphere_first[slot], first);
      EXPECT_EQ(w->step.monster_sphere_count[slot], counts[slot]);
      for (int j = 0; j < counts[slot]; j++) {
        const CollisionBody& b = cw.bodies[first + j];
        EXPECT_EQ(b.owner, collider_id(COLLIDER_MONSTER, slot));
        EXPECT_EQ(b.second_id, j);
        EXPECT_EQ(b.mask, 0x44u);
        EXPECT_FLOAT_EQ(b.volume.radius, spheres[slot][j][3] * (slot == 1 ? 2.0f : 1.0f));
        EXPECT_FLOAT_EQ(b.pose.position.x, spheres[slot][j][0]);
        EXPECT_FLOAT_EQ(b.pose.position.z, spheres[slot][j][2]);
      }
      first += counts[slot];
    }
    // Then the military units' bodies (the block's gun post), the traffic's (the rocket on its
    // building with its two parts; the hidden vehicle has none), the rail objects' (the
    // background train: the track's controller has no body and no train is out yet), the
    // parade's (its balloon, cart and stand), the street objects each its index, the block's
    // guard huts, then its people, each person its index.
    ASSERT_TRUE(w->units);
    ASSERT_TRUE(w->parade);
    ASSERT_GE(cw.body_count, first + 4) << pass;
    EXPECT_EQ(cw.bodies[first].owner, collider_id(COLLIDER_UNIT, 0));
    int b = first + 1;
    for (int vehicle = 1; vehicle <= 3; vehicle++, b++)
      EXPECT_EQ(cw.bodies[b].owner, collider_id(COLLIDER_VEHICLE, vehicle)) << b;
    const int rail_first = b;
    for (; b < cw.body_count && collider_kind(cw.bodies[b].owner) == COLLIDER_RAIL; b++) {
    }
    ASSERT_EQ(b - rail_first, 1) << pass;
    EXPECT_EQ(cw.bodies[rail_first].owner, collider_id(COLLIDER_RAIL, 1));
    for (int k = 0; k < 3; k++, b++) EXPECT_EQ(cw.bodies[b].owner, collider_id(COLLIDER_PARADE, k)) << k;
    ASSERT_TRUE(w->street_objects);
    for (int i = 0; i < streetobj_count(w->street_objects); i++, b++)
      EXPECT_EQ(cw.bodies[b].owner, collider_id(COLLIDER_STREET, i)) << b;
    const int huts = b;
    for (; b < cw.body_count && collider_kind(cw.bodies[b].owner) == COLLIDER_HUT; b++) {
    }
    EXPECT_GT(b, huts) << pass;
    int person = 0;
    for (; b < cw.body_count; b++, person++)
      EXPECT_EQ(cw.bodies[b].owner, collider_id(COLLIDER_PERSON, person)) << b;
    EXPECT_EQ(person, people_count(scene->people)) << pass;
  }

  // Once the block has been left its buildings lie flat as rubble.
  w->scene.buildings_frozen = 1;
  world_rebuild_collision(g);
  for (int i = 0; i < scene->building_count; i++) {
    const BlockRegion& r = w->collision.regions[i];
    EXPECT_EQ(r.max[2], r.min[2]) << i;
    EXPECT_EQ(r.state, 0) << i;
    EXPECT_EQ(r.sinking, 0) << i;
  }
}

}  // namespace
