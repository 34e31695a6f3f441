// Placed world objects: moving an object with its linked instances and swapping its model.
#include "tests/model/instance_fixture.h"
#include "world/placed_objects.h"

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

}  // namespace
