// Placed world objects: moving an object with its linked instances and swapping its model.
#include "model/instance_pose.h"
#include "tests/model/instance_fixture.h"
#include "world/placed_objects.h"
#include "world/world_animate.h"

#include <cstring>

namespace {

Mat4 translation(float x, float y, float z) {
  Mat4 m;
  mat4_identity(&m);
  m.m[12] = x, m.m[13] = y, m.m[14] = z;
  return m;
}

TEST(PlacedObjects, MoveFourLinkedInstancesAndSwapModels) {
  ForgeBundle fb;
  build_models(&fb);
  InstanceFixture f;
  f.open(fb);
  // An object of six instances at x = 0..5 (placed at their offsets from the first).
  for (int i = 0; i < 6; i++) ASSERT_EQ(f.spawn("plain", (float)i, 0, 0), i);
  PlacedObject& o = f.scene->placed_objects[0];
  o.first_instance = 0;
  o.instance_end = 6;
  o.main_instance = 0;
  o.linked_count = -1;
  f.scene->placed_object_count = 1;
  f.scene->obstacle_count = 1;
  f.scene->obstacles = (int32_t*)malloc(sizeof(int32_t));
  f.scene->obstacles[0] = 0;
  f.scene->obstacle_bounds = (float*)calloc(6, sizeof(float));

  Mat4 p = translation(100, 50, 0);
  world_object_set_transform(f.scene, 0, &p, 0);
  EXPECT_EQ(o.linked_count, 4);
  for (int i = 0; i < 5; i++) {
    EXPECT_FLOAT_EQ(f.table->instances[i].world_matrix.m[12], 100.0f + (float)i) << i;
    EXPECT_FLOAT_EQ(f.table->instances[i].world_matrix.m[13], 50.0f) << i;
    EXPECT_EQ(f.table->instances[i].posed_every_frame, 1) << i;
  }
  EXPECT_FLOAT_EQ(f.table->instances[5].world_matrix.m[12], 5.0f);  // the sixth stays
  EXPECT_EQ(f.scene->obstacle_bounds[0], 1e30f);
  EXPECT_EQ(f.scene->obstacle_bounds[3], -1e30f);

  // Two swaps hide both earlier models; a later move moves the newest one only.
  ASSERT_EQ(world_object_swap_model(&f.models, f.scene, 0, "box"), 0);
  int first_swap = o.main_instance;
  ASSERT_EQ(world_object_swap_model(&f.models, f.scene, 0, "BOX.qmk"), 0);
  int second_swap = o.main_instance;
  EXPECT_NE(first_swap, second_swap);
  EXPECT_EQ(f.table->instances[0].hidden, 1);
  EXPECT_EQ(f.table->instances[first_swap].hidden, 1);
  EXPECT_EQ(f.table->instances[second_swap].hidden, 0);
  EXPECT_FLOAT_EQ(f.table->instances[second_swap].world_matrix.m[12], 100.0f);
  Mat4 q = translation(-20, 0, 0);
  world_object_set_transform(f.scene, 0, &q, 0);
  EXPECT_FLOAT_EQ(f.table->instances[second_swap].world_matrix.m[12], -20.0f);
  EXPECT_EQ(f.table->instances[0].hidden, 1);
  EXPECT_FLOAT_EQ(f.table->instances[0].world_matrix.m[12], 100.0f);
  EXPECT_FLOAT_EQ(f.table->instances[1].world_matrix.m[12], -19.0f);

  // Refusals leave everything as it was, the miss not counted.
  int count = f.table->instance_count;
  EXPECT_EQ(world_object_swap_model(&f.models, f.scene, 0, "nothing"), -1);
  EXPECT_EQ(world_object_swap_model(&f.models, f.scene, 0, nullptr), -1);
  EXPECT_EQ(world_object_swap_model(&f.models, f.scene, 1, "box"), -1);
  EXPECT_EQ(world_object_swap_model(nullptr, f.scene, 0, "box"), -1);
  EXPECT_EQ(f.scene->not_found_count, 0);
  EXPECT_EQ(f.table->instance_count, count);
  world_object_set_transform(f.scene, 5, &q, 1);  // outside the table: ignored
}

// The animation pass walks only the instances on the table's active list. A table whose list is
// made anew before every pass must see the same poses and draw places as one that keeps its
// list while the writers of the flags mark it.
TEST(PlacedObjects, KeptActiveListPosesWhatAFreshOneDoes) {
  ForgeBundle fb;
  build_models(&fb);
  InstanceFixture kept, fresh;
  for (InstanceFixture* f : {&kept, &fresh}) {
    f->open(fb);
    for (int i = 0; i < 6; i++) ASSERT_EQ(f->spawn(i % 2 ? "plain" : "box", (float)i, 0, 0), i);
    PlacedObject& o = f->scene->placed_objects[0];
    o.first_instance = 0;
    o.instance_end = 6;
    o.main_instance = 0;
    o.linked_count = -1;
    f->scene->placed_object_count = 1;
    for (MonsterAnimSlot& row : f->scene->monster_rows) row.body = row.building = -1;
  }
  for (int frame = 0; frame < 6; frame++) {
    for (InstanceFixture* f : {&kept, &fresh}) {
      if (frame >= 2) {  // still at first, then moved by its module
        Mat4 p = translation(10.0f * (float)frame, 1, 0);
        world_object_set_transform(f->scene, 0, &p, 0);
      }
      if (frame == 4) {
        ASSERT_GE(world_object_swap_model(&f->models, f->scene, 0, "box"), 0);
      }
      if (f == &fresh) f->table->active_stale = 1;
      instances_update(f->scene, frame / 30.0, 0);
    }
    ASSERT_EQ(kept.table->instance_count, fresh.table->instance_count);
    for (int i = 0; i < kept.table->instance_count; i++)
      EXPECT_EQ(instance_items_due(kept.table, i), instance_items_due(fresh.table, i)) << frame << " " << i;
    for (InstanceFixture* f : {&kept, &fresh}) instance_table_settle(f->table);
    ASSERT_EQ(kept.table->draw_item_count, fresh.table->draw_item_count);
    for (int d = 0; d < kept.table->draw_item_count; d++)
      EXPECT_EQ(std::memcmp(&kept.table->draw_items[d].matrix, &fresh.table->draw_items[d].matrix, sizeof(Mat4)), 0)
          << "frame " << frame << " item " << d;
    for (int i = 0; i < kept.table->instance_count; i++) {
      const ModelInstance& a = kept.table->instances[i];
      if (a.skeleton.bone_count == 0 || !a.node_matrices) continue;
      EXPECT_EQ(std::memcmp(a.node_matrices, fresh.table->instances[i].node_matrices, a.skeleton.bone_count * sizeof(Mat4)), 0)
          << "frame " << frame << " instance " << i;
    }
  }
}

}  // namespace
