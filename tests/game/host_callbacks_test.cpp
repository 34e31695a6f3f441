// The host callbacks of the world modules: the view test against the game camera's pose, the
// window-cell queries on the sample block's buildings, the guards that answer "not found"
// without a city or a module, the slot order of the records, the module objects' node lookups
// and the backdrop the flow director loads and pushes against.
#include "game/host_callbacks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "building/backdrop.h"
#include "building/building.h"
#include "building/buildings.h"
#include "common/rng.h"
#include "common/trace.h"
#include "game/game.h"
#include "military/ai_objects.h"
#include "military/units.h"
#include "tests/monster/sample_block.h"
#include "world/world.h"

namespace {

void set_pose(World* w, const float eye[3], float fov) {
  const float pose[WORLD_CAMERA_POSE_FLOATS] = {eye[0], eye[1], eye[2], 1, 0, 0, 0, 1, 0, 0, 0, 1, fov};
  std::copy(pose, pose + WORLD_CAMERA_POSE_FLOATS, w->camera_pose);
}

// A game record on the heap, all zero: no city, no modules.
struct EmptyGame {
  Game* g = (Game*)calloc(1, sizeof(Game));
  ~EmptyGame() { free(g); }
};

}  // namespace

TEST(HostOps, PointInViewFollowsTheViewPyramid) {
  EmptyGame game;
  World* w = &game.g->world;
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
    set_pose(w, eye, c.fov);
    EXPECT_EQ(world_cb_point_in_view(game.g, c.point, c.margin), c.in) << c.what;
  }
  // The camera's place counts.
  const float moved[3] = {100, 0, 0};
  set_pose(w, moved, quarter);
  EXPECT_EQ(world_cb_point_in_view(game.g, cases[0].point, 0), 0);
  EXPECT_EQ(world_cb_point_in_view(nullptr, cases[0].point, 0), 0);
}

TEST_F(SampleBlockGame, HostCallbacksReadTheBuildingsWindowCells) {
  Game* g = &g_game.play;
  WorldScene* scene = &g->world.scene;
  ASSERT_GE(scene->building_count, 1);
  DamageGrid* grid = &scene->buildings[0].grid;
  ASSERT_GE(grid->front_columns, 3);
  const int row = grid->storey_rows[1];
  EXPECT_EQ(world_cb_cell_kind(g, 0, row, 2), 0);  // intact
  grid->cells[row][bdmg_cell_index(grid, BDMG_FACE_FRONT, 2)].level = 3;
  EXPECT_EQ(world_cb_cell_kind(g, 0, row, 2), 3);
  // A building, row or column that does not exist; a column past the front face has no cell
  // but, on a storey that stands, a position (the last flag).
  const int missing[][4] = {{scene->building_count, row, 0, 0}, {-1, row, 0, 0}, {0, -1, 0, 0}, {0, row, -1, 0},
                            {0, row, grid->front_columns, 1}, {0, grid->storey_count, grid->front_columns, 0}};
  for (const int* q : missing) {
    EXPECT_EQ(world_cb_cell_kind(g, q[0], q[1], q[2]), -1) << q[0] << " " << q[1] << " " << q[2];
    Vec3 p = {-1, -1, -1};
    EXPECT_EQ(world_cb_cell_position(g, q[0], q[1], q[2], &p), q[3]) << q[0] << " " << q[1] << " " << q[2];
    EXPECT_FLOAT_EQ(p.x, q[3] ? grid->box_min.x + 5.0f * (float)q[2] + 2.5f : -1.0f);
  }
  Vec3 p;
  ASSERT_EQ(world_cb_cell_position(g, 0, row, 2, &p), 1);
  EXPECT_FLOAT_EQ(p.x, grid->box_min.x + 12.5f);
  EXPECT_FLOAT_EQ(p.y, grid->box_min.y + 2.5f);  // the middle of the cell's depth
  EXPECT_GT(p.z, grid->box_min.z);
  // A row at or above the storey count is no cell of the building now.
  EXPECT_EQ(world_cb_cell_kind(g, 0, grid->storey_count, 0), -1);
  // The sunk position only while the building sways, moved by its sway.
  EXPECT_EQ(world_cb_cell_position_sunk(g, 0, row, 2, &p), 0);
  grid->sway_left = grid->sway_end = 1.0f;
  grid->sway_clock = 0.3f;
  for (SwayTerm& t : grid->sway_terms) t = SwayTerm{1.0f, 0.0f, 0.25f};
  ASSERT_EQ(world_cb_cell_position_sunk(g, 0, row, 2, &p), 1);
  EXPECT_FLOAT_EQ(p.x, grid->box_min.x + 12.5f + buildings_sway_offset(scene, 0));
  EXPECT_NE(buildings_sway_offset(scene, 0), 0.0f);

  // The units' spawns go to the block's unit manager (the gun post is its unit 0); without one
  // nothing is spawned.
  EXPECT_EQ(world_cb_spawn_unit(g, "Tank", nullptr), 1);
  EXPECT_EQ(world_cb_spawn_unit(g, "NoSuchUnit", nullptr), -1);
  Units* units = g->world.units;
  g->world.units = nullptr;
  EXPECT_EQ(world_cb_spawn_unit(g, "Tank", nullptr), -1);
  EXPECT_EQ(world_cb_load_weapon(g, nullptr, PropertySet{}), 0);
  g->world.units = units;
}

TEST(HostOps, WithoutACityOrLibraryNothingIsFound) {
  EmptyGame game;
  Game* g = game.g;
  World* w = &g->world;
  PropertySet set = {};
  set.offset = 7;
  EXPECT_EQ(world_cb_find_set(&set, g, "Anything")->offset, 0u);
  set.offset = 7;
  EXPECT_EQ(world_cb_find_set_in_file(&set, g, "Chicago_Props", "WorldData")->offset, 0u);
  Vec3 lo, hi, centre;
  float radius;
  EXPECT_EQ(world_cb_model_bounds_box(g, "crate", &lo, &hi), 0);
  EXPECT_EQ(world_cb_model_bounds_sphere(g, "crate", &centre, &radius), 0);
  EXPECT_EQ(world_cb_backdrop_bounds(g, "crate", &lo, &hi), -1);
  EXPECT_EQ(world_cb_clip_length(g, "walk", "man"), 0.0f);
  EXPECT_EQ(world_cb_zero_clip_length(g, "walk", "man"), 0.0f);
  EXPECT_EQ(world_cb_effect_info(g, "Smoke", nullptr, nullptr, nullptr, nullptr, nullptr), 0);

  // The records: the game as the last slot, the AI record's two host words before it.
  AiHostOps ai;
  host_ops_fill_ai(&ai, g);
  EXPECT_EQ(ai.ctx, g);
  EXPECT_EQ(ai.generator_flags, w->generator_flags);
  EXPECT_EQ(ai.generator_counter, &w->generator_counter);
  EXPECT_EQ(ai.clip_length, &world_cb_zero_clip_length);
  EXPECT_EQ(ai.fire_weapon, &world_cb_fire_weapon);
  EdiblesHostOps edibles;
  host_ops_fill_edibles(&edibles, g);
  EXPECT_EQ(edibles.building_extent, nullptr);
  EXPECT_EQ(edibles.cell_position_sunk, &world_cb_cell_position_sunk);
  EXPECT_EQ(edibles.ctx, g);
}

// The node lookups the units, traffic and AI modules ask for: their slots filled; without the
// module, or for a record the module does not hold, nothing is found, and the unit lookup's
// trace line is printed even without a unit manager.
TEST(HostOps, NodeLookupsAnswerOnlyForTheModulesOwnObjects) {
  EmptyGame game;
  Game* g = game.g;
  World* w = &g->world;
  UnitHostOps units;
  host_ops_fill_units(&units, g);
  EXPECT_EQ(units.node_matrix, &world_cb_unit_node);
  TrafficHostOps traffic;
  host_ops_fill_traffic(&traffic, g);
  EXPECT_EQ(traffic.node_matrix, &world_cb_vehicle_node);
  AiHostOps ai;
  host_ops_fill_ai(&ai, g);
  EXPECT_EQ(ai.node_matrix, &world_cb_boss_node);
  FlowHostOps flow;
  host_ops_fill_flow(&flow, g);
  EXPECT_EQ(flow.block_begun, &world_cb_block_begun);
  EXPECT_EQ(flow.backdrop_push, &world_cb_backdrop_push);
  EXPECT_EQ(flow.run_script, nullptr);

  const int record = 0;
  Mat4 m;
  setenv("GORVATH_NODES", "1", 1);
  trace_reread();
  testing::internal::CaptureStdout();
  EXPECT_EQ(world_cb_unit_node(g, &record, "WeaponNode", &m), 0);
  EXPECT_EQ(world_cb_vehicle_node(g, &record, "WeaponNode", &m), 0);
  EXPECT_EQ(world_cb_boss_node(g, &record, "WeaponNode", &m), 0);
  // Modules that hold no such record.
  alignas(16) static unsigned char module[64];
  w->units = units_create(nullptr);
  ASSERT_NE(w->units, nullptr);
  w->traffic = (Traffic*)module;
  w->ai = ai_create(nullptr);
  ASSERT_NE(w->ai, nullptr);
  EXPECT_EQ(world_cb_unit_node(g, &record, "WeaponNode", &m), 0);
  EXPECT_EQ(world_cb_vehicle_node(g, &record, "WeaponNode", &m), 0);
  EXPECT_EQ(world_cb_boss_node(g, &record, "WeaponNode", &m), 0);
  units_destroy(w->units);
  w->units = nullptr;
  ai_destroy(w->ai);
  w->ai = nullptr;
  const std::string out = testing::internal::GetCapturedStdout();
  unsetenv("GORVATH_NODES");
  trace_reread();
  EXPECT_EQ(out,
            "  ? node WeaponNode: not found (-, -)\n"
            "  ? node WeaponNode: not found (-, -)\n"
            "  ? node WeaponNode: not found\n");
}

// A block that the flow begins turns the current block's back-row buildings into the backdrop
// (the current block itself or an unknown one empties it); a push finds a point on their
// rubble, drawing from the shared sequence while a flow director runs.
TEST_F(SampleBlockGame, ANewBlockMakesTheCurrentOneTheBackdrop) {
  Game* g = &g_game.play;
  World* w = &g->world;
  ASSERT_EQ(w->current_block, 0);
  ASSERT_EQ(w->block_count, 3u);  // Downtown, Harbor and the boss block
  const int buildings = world_cb_block_begun(g, "harbor");
  EXPECT_GT(buildings, 0);
  EXPECT_EQ(g->backdrop.count, buildings);
  EXPECT_FLOAT_EQ(g->backdrop.buildings[0].y, -BACKDROP_DEPTH);

  const float centre[3] = {g->backdrop.buildings[0].x, -21.0f, 0.0f};
  float at[3] = {0, 0, 0};
  ASSERT_NE(w->flow, nullptr);
  const uint32_t before = *rng_seed_ptr();
  ASSERT_EQ(world_cb_backdrop_push(g, centre, 8.0f, at), 1);
  EXPECT_NE(*rng_seed_ptr(), before);  // three draws of the shared sequence
  EXPECT_EQ(g->backdrop.seed, *rng_seed_ptr());
  const float d = std::sqrt((at[0] - centre[0]) * (at[0] - centre[0]) + (at[1] - centre[1]) * (at[1] - centre[1]) +
                            (at[2] - centre[2]) * (at[2] - centre[2]));
  EXPECT_LE(d, 8.0f + 1e-4f);
  // Without a director the backdrop's own generator draws.
  FlowDirector* flow = w->flow;
  w->flow = nullptr;
  backdrop_set_seed(&g->backdrop, 7);
  const uint32_t shared = *rng_seed_ptr();
  ASSERT_EQ(world_cb_backdrop_push(g, centre, 8.0f, at), 1);
  EXPECT_EQ(*rng_seed_ptr(), shared);
  EXPECT_NE(g->backdrop.seed, 7u);
  w->flow = flow;
  // Far from the rubble nothing is found.
  const float far[3] = {0.0f, 200.0f, 0.0f};
  EXPECT_EQ(world_cb_backdrop_push(g, far, 8.0f, at), 0);

  EXPECT_EQ(world_cb_block_begun(g, "Downtown"), 0);
  EXPECT_EQ(g->backdrop.count, 0);
  world_cb_block_begun(g, "harbor");
  EXPECT_EQ(world_cb_block_begun(g, "Nowhere"), 0);
  world_cb_block_begun(g, "harbor");
  EXPECT_EQ(world_cb_block_begun(g, nullptr), 0);
  EXPECT_EQ(g->backdrop.count, 0);
}
