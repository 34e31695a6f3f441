// The host callbacks of the world modules: the view test against the game camera's pose, the
// window-cell queries, the bosses' weapons and the guards that answer "not found" without a
// city or a module; and the slot order of the records.
#include "world/host_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "world/world.h"

namespace {

void set_pose(World* w, const float eye[3], float fov) {
  const float pose[WORLD_CAMERA_POSE_FLOATS] = {eye[0], eye[1], eye[2], 1, 0, 0, 0, 1, 0, 0, 0, 1, fov};
  std::copy(pose, pose + WORLD_CAMERA_POSE_FLOATS, w->camera_pose);
}

// A building module of one building three storeys high: cells of columns 0..3 exist, the top
// storey is gone, the building sways by 0.5 while its sway time runs.
struct FakeBuildings {
  float sway_time = 0.0f;
  uint32_t fired_tag = 0;
  int fired = 0;
};

int cell(void* user, int building, int row, int column, WorldCellInfo* out) {
  const FakeBuildings* b = (const FakeBuildings*)user;
  if (building != 0 || row >= 2 || column > 3) return -1;
  *out = WorldCellInfo{row + column > 3 ? 3 : row + column, {5.0f * column + 2.5f, 2.5f, 3.0f * row},
                       b->sway_time, 0.5f};
  return 0;
}

void fire(void* user, Weapon*, int, const float*, const float*, const Mat4*, int, float, uint32_t tag) {
  FakeBuildings* b = (FakeBuildings*)user;
  b->fired++;
  b->fired_tag = tag;
}

}  // namespace

TEST(HostOps, PointInViewFollowsTheViewPyramid) {
  std::unique_ptr<World> w(new World());
  const float eye[3] = {0, 0, 0};
  struct Case {
    const char* what;
    float fov;
    float point[3];
    float margin;
    int32_t in;
  };
  // A 90 degree field of view: the half angle's tangent is 1, the pyramid 4:3.
  const float quarter = 3.14159265f / 2.0f;
  const Case cases[] = {
      {"ahead", quarter, {0, 10, 0}, 0, 1},
      {"right edge", quarter, {13, 10, 0}, 0, 1},
      {"beyond the right edge", quarter, {14, 10, 0}, 0, 0},
      {"beyond it, widened by the margin", quarter, {14, 10, 0}, 1, 1},
      {"below the top edge", quarter, {0, 10, 9.99f}, 0, 1},
      {"above the top edge", quarter, {0, 10, 10.5f}, 0, 0},
      {"left and low", quarter, {-13, 10, -9.9f}, 0, 1},
      {"behind by the margin exactly", quarter, {0, -1, 0}, 1, 1},
      {"behind beyond the margin", quarter, {0, -1.5f, 0}, 1, 0},
      {"at the eye: the depth 0.1", quarter, {0.1f, 0, 0.09f}, 0, 1},
      {"beside the eye", quarter, {0.2f, 0, 0}, 0, 0},
      {"no field of view: half angle 0.5", 0, {0, 10, 5.4f}, 0, 1},
      {"beyond the half angle 0.5", 0, {0, 10, 5.5f}, 0, 0},
  };
  for (const Case& c : cases) {
    set_pose(w.get(), eye, c.fov);
    EXPECT_EQ(world_cb_point_in_view(w.get(), c.point, c.margin), c.in) << c.what;
  }
  // The camera's place counts.
  const float moved[3] = {100, 0, 0};
  set_pose(w.get(), moved, quarter);
  EXPECT_EQ(world_cb_point_in_view(w.get(), cases[0].point, 0), 0);
  EXPECT_EQ(world_cb_point_in_view(nullptr, cases[0].point, 0), 0);
}

TEST(HostOps, WindowCellsAndWeaponsThroughTheModules) {
  std::unique_ptr<World> w(new World());
  FakeBuildings b;
  w->modules.building_cell = cell;
  w->modules.units_weapon_fire_for = fire;
  w->modules.user = &b;
  w->scene.building_count = 1;

  EXPECT_EQ(world_cb_cell_kind(w.get(), 0, 1, 2), 3);
  EXPECT_EQ(world_cb_cell_kind(w.get(), 0, 0, 1), 1);
  // A building, row or column that does not exist, or a storey that is gone.
  const int missing[][3] = {{1, 0, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {0, 2, 0}};
  for (const int* q : missing) {
    EXPECT_EQ(world_cb_cell_kind(w.get(), q[0], q[1], q[2]), -1) << q[0] << " " << q[1] << " " << q[2];
    Vec3 p = {-1, -1, -1};
    EXPECT_EQ(world_cb_cell_position(w.get(), q[0], q[1], q[2], &p), 0);
    EXPECT_EQ(p.x, -1);
  }
  Vec3 p;
  ASSERT_EQ(world_cb_cell_position(w.get(), 0, 1, 2, &p), 1);
  EXPECT_FLOAT_EQ(p.x, 12.5f);
  EXPECT_FLOAT_EQ(p.z, 3.0f);
  // The sunk position only while the building sways, moved by its sway.
  EXPECT_EQ(world_cb_cell_position_sunk(w.get(), 0, 1, 2, &p), 0);
  b.sway_time = 0.2f;
  ASSERT_EQ(world_cb_cell_position_sunk(w.get(), 0, 1, 2, &p), 1);
  EXPECT_FLOAT_EQ(p.x, 13.0f);

  // A boss's shot: nothing without a unit manager; with one, the tag's kind becomes an AI
  // object's and its index stays.
  world_cb_fire_weapon(w.get(), nullptr, 1, nullptr, nullptr, nullptr, 0, 0.1f, 0x03123456u);
  EXPECT_EQ(b.fired, 0);
  w->units = (Units*)&b;
  world_cb_fire_weapon(w.get(), nullptr, 1, nullptr, nullptr, nullptr, 0, 0.1f, 0x03123456u);
  EXPECT_EQ(b.fired, 1);
  EXPECT_EQ(b.fired_tag, 0x08123456u);
  w->units = nullptr;
  EXPECT_EQ(world_cb_spawn_unit(w.get(), "Tank", nullptr), -1);
  EXPECT_EQ(world_cb_load_weapon(w.get(), nullptr, PropertySet{}), 0);
}

TEST(HostOps, WithoutACityOrLibraryNothingIsFound) {
  std::unique_ptr<World> w(new World());
  PropertySet set = {};
  set.offset = 7;
  EXPECT_EQ(world_cb_find_set(&set, w.get(), "Anything")->offset, 0u);
  set.offset = 7;
  EXPECT_EQ(world_cb_find_set_in_file(&set, w.get(), "Chicago_Props", "WorldData")->offset, 0u);
  Vec3 lo, hi, centre;
  float radius;
  EXPECT_EQ(world_cb_model_bounds_box(w.get(), "crate", &lo, &hi), 0);
  EXPECT_EQ(world_cb_model_bounds_sphere(w.get(), "crate", &centre, &radius), 0);
  EXPECT_EQ(world_cb_backdrop_bounds(w.get(), "crate", &lo, &hi), -1);
  EXPECT_EQ(world_cb_clip_length(w.get(), "walk", "man"), 0.0f);
  EXPECT_EQ(world_cb_zero_clip_length(w.get(), "walk", "man"), 0.0f);
  EXPECT_EQ(world_cb_effect_info(w.get(), "Smoke", nullptr, nullptr, nullptr, nullptr, nullptr), 0);

  // The records: the world as the last slot, the AI record's two host words before it.
  AiHostOps ai;
  host_ops_fill_ai(&ai, w.get());
  EXPECT_EQ(ai.ctx, w.get());
  EXPECT_EQ(ai.generator_flags, w->generator_flags);
  EXPECT_EQ(ai.generator_counter, &w->generator_counter);
  EXPECT_EQ(ai.clip_length, &world_cb_zero_clip_length);
  EXPECT_EQ(ai.fire_weapon, &world_cb_fire_weapon);
  EdiblesHostOps edibles;
  host_ops_fill_edibles(&edibles, w.get());
  EXPECT_EQ(edibles.building_extent, nullptr);
  EXPECT_EQ(edibles.cell_position_sunk, &world_cb_cell_position_sunk);
  EXPECT_EQ(edibles.ctx, w.get());
}
