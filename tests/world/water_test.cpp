// Water surfaces: the definition read from a block's property data (and refused when damaged),
// the wave step with its splashes and emitters, the basin floor and the renderer's arrays.
#include "world/water.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data/bundle.h"
#include "render/render_scene.h"
#include "render/renderer.h"
#include "tests/forge/forge_gl.h"
#include "tests/forge/forge_world_bundle.h"
#include "tests/forge/forge_buildings.h"
#include "tests/forge/forge_io.h"
#include "tests/forge/forge_props.h"

namespace {

struct SurfaceDeleter {
  void operator()(WaterSurface* s) const { water_destroy(s); }
};
using Surface = std::unique_ptr<WaterSurface, SurfaceDeleter>;

// A bundle holding one block definition "Def" with the given water objects.
struct WaterData {
  Bundle bundle = {};
  PropertyData data = {};
  PropertySet def = {};
  explicit WaterData(const ForgeProps& fp) {
    ForgeBundle fb;
    forge_bundle_init(&fb, 0);
    forge_props_add_to_bundle(&fb, &fp, "props");
    ForgeBytes file = forge_bundle_build(&fb);
    uint8_t* buf = forge_bundle_malloc(file);
    if (bundle_open(&bundle, buf, (uint32_t)file.size()) != 0) free(buf);
    props_bind(&data, &bundle);
    def = props_find_set_by_name(&data, "Def");
  }
  ~WaterData() { bundle_close(&bundle); }
  PropertySet water(const char* name) const { return props_find_set(def, name); }
};

WaterDef flat_def(int columns, int rows, float tile) {
  WaterDef d{};
  d.columns = columns;
  d.rows = rows;
  d.tile_size = tile;
  d.damping = 0.98f;
  d.wave_speed = 5.0f;
  return d;
}

Surface make(int columns, int rows, float tile, const float* offset = nullptr, int flat = 0) {
  WaterDef d = flat_def(columns, rows, tile);
  return Surface(water_create(&d, offset, flat));
}

float height(const WaterSurface* s, int row, int column) { return s->heights[0][row * s->vertex_columns + column]; }

// The largest |height| at `distance` vertices (Chebyshev) from (row, column).
float ring_peak(const WaterSurface* s, int row, int column, int distance) {
  float peak = 0.0f;
  for (int r = 0; r < s->vertex_rows; r++)
    for (int c = 0; c < s->vertex_columns; c++) {
      int d = std::max(std::abs(r - row), std::abs(c - column));
      if (d == distance) peak = std::max(peak, std::fabs(height(s, r, c)));
    }
  return peak;
}

}  // namespace

TEST(WaterDef, ReadsEveryKeyAndTheEmittersInTheirOrder) {
  ForgeProps fp;
  int def = forge_props_add_set(&fp, "Def");
  ForgeWaterObject w;
  w.columns = 6;
  w.rows = 3;
  w.tile = 2.0f;
  w.origin[0] = 1.0f;
  w.origin[1] = 2.0f;
  w.origin[2] = 0.5f;
  w.damp = 0.9f;
  w.wave_speed = 3.0f;
  w.floor_given = 1;
  w.floor_depth = -6.0f;
  w.floor_x_scale = 0.5f;
  w.floor_y_scale = 0.25f;
  w.texture = std::string(70, 'w');
  w.boxes.push_back({});
  w.cylinders.push_back({});
  w.boxes[0][0] = 7.0f;
  w.cylinders[0][4] = 3.0f;
  int water = forge_water_object(&fp, def, "Pool", w);
  // Shapes that do not fit are skipped: a cylinder of three lists, a box whose list has five numbers.
  int waves = -1;
  for (const ForgeProp& p : fp.sets[water].props)
    if (p.name == "WaveList") waves = p.target;
  int bad = forge_props_add_set(&fp, "Bad", 0);
  forge_props_ref(&fp, waves, "cylwave", bad);
  for (int k = 0; k < 3; k++) forge_number_list(&fp, bad, "o", {1, 2, 3, 4});
  int bad_box = forge_props_add_set(&fp, "BadBox", 0);
  forge_props_ref(&fp, waves, "BoxWave|x", bad_box);
  for (int k = 0; k < 5; k++) forge_number_list(&fp, bad_box, "o", {1, 2, 3, 4, k == 4 ? 5.0f : 4.0f});
  forge_props_ref(&fp, waves, "BOXWAVES", bad);  // not the word alone nor followed by "|"
  WaterData data(fp);

  WaterDef d;
  ASSERT_EQ(water_def_load(data.water("WaterObject|Pool"), &d), 0);
  EXPECT_EQ(d.columns, 6);
  EXPECT_EQ(d.rows, 3);
  EXPECT_FLOAT_EQ(d.tile_size, 2.0f);
  EXPECT_FLOAT_EQ(d.origin[1], 2.0f);
  EXPECT_FLOAT_EQ(d.damping, 0.9f);
  EXPECT_FLOAT_EQ(d.wave_speed, 3.0f);
  EXPECT_EQ(d.floor_given, 1);
  EXPECT_FLOAT_EQ(d.floor_depth, -6.0f);
  EXPECT_FLOAT_EQ(d.floor_y_scale, 0.25f);
  EXPECT_EQ(std::string(d.texture), std::string(63, 'w'));
  // The cylinder comes first although the box was written first.
  ASSERT_EQ(d.emitter_count, 2);
  EXPECT_EQ(d.emitters[0].kind, WAVE_CYLINDER);
  EXPECT_FLOAT_EQ(d.emitters[0].oscillators[1].frequency, 3.0f);
  EXPECT_EQ(d.emitters[1].kind, WAVE_BOX);
  EXPECT_FLOAT_EQ(d.emitters[1].oscillators[0].frequency, 7.0f);
}

TEST(WaterDef, DamagedSetsAreRefused) {
  struct Case {
    const char* name;
    float columns, rows;  // below -100: the key is written as a string
    int result;
  };
  const Case cases[] = {
      {"largest", 1024, 1024, 0},  {"one", 1, 1, 0},          {"too many columns", 1025, 4, -1},
      {"too many rows", 4, 1025, -1}, {"no columns", -1, 4, -1}, {"no rows", 4, -1, -1},
      {"zero", 0, 4, -1},          {"negative", 4, -3, -1}, {"string", -1000, 4, -1},
      {"fraction below one", 0.5f, 4, -1},
  };
  ForgeProps fp;
  int def = forge_props_add_set(&fp, "Def");
  for (const Case& c : cases) {
    ForgeWaterObject w;
    w.columns = c.columns == -1000 ? -1.0f : c.columns;
    w.rows = c.rows;
    int s = forge_water_object(&fp, def, c.name, w);
    if (c.columns == -1000) forge_props_string(&fp, s, "NumCols", "many");
    if (c.columns == -3) forge_props_float(&fp, s, "NumCols", -3.0f);
    if (c.rows == -3) forge_props_float(&fp, s, "NumRows", -3.0f);
  }
  WaterData data(fp);
  for (const Case& c : cases) {
    WaterDef d;
    EXPECT_EQ(water_def_load(data.water(("WaterObject|" + std::string(c.name)).c_str()), &d), c.result) << c.name;
  }
  WaterDef d;
  EXPECT_EQ(water_def_load(PropertySet{}, &d), -1);
  EXPECT_EQ(water_def_load(data.water("WaterObject|one"), nullptr), -1);
}

TEST(WaterSurface, CountsUpTo1024AreTakenAndOneMoreRefused) {
  // One row keeps the large surfaces small.
  Surface wide = make(1024, 1, 1.0f);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(water_vertex_columns(wide.get()), 1025);
  EXPECT_EQ(water_vertex_count(wide.get()), 1025 * 2);
  int32_t triangles = 0;
  EXPECT_NE(water_indices(wide.get(), &triangles), nullptr);
  EXPECT_EQ(triangles, 2 * 1024);
  EXPECT_EQ(make(1025, 1, 1.0f), nullptr);
  EXPECT_EQ(make(4, 1025, 1.0f), nullptr);
  EXPECT_EQ(make(0, 4, 1.0f), nullptr);
  EXPECT_EQ(water_create(nullptr, nullptr, 0), nullptr);
  // A flat surface is two by two whatever its counts, its corners the rectangle's.
  const float offset[3] = {0.0f, 41.0f, 0.0f};
  Surface flat = make(10, 6, 2.0f, offset, 1);
  ASSERT_NE(flat, nullptr);
  EXPECT_EQ(water_vertex_count(flat.get()), 4);
  EXPECT_FLOAT_EQ(water_vertices(flat.get())[0], -10.0f);
  EXPECT_FLOAT_EQ(water_vertices(flat.get())[3 * 3 + 1], 41.0f + 6.0f);
}

TEST(WaterSurface, SplashRipplesOutwardAndDampsAway) {
  WaterDef d = flat_def(16, 16, 1.0f);
  Surface s(water_create(&d, nullptr, 0));
  ASSERT_NE(s, nullptr);
  const float at[3] = {0.0f, 0.0f, 0.0f};
  water_splash(s.get(), at, 1.2f, -1.0f);
  // The dent: the vertex at the centre and its four neighbours, nothing farther.
  EXPECT_FLOAT_EQ(height(s.get(), 8, 8), -1.0f);
  EXPECT_FLOAT_EQ(height(s.get(), 8, 9), -1.0f);
  EXPECT_FLOAT_EQ(height(s.get(), 9, 9), 0.0f);
  EXPECT_FLOAT_EQ(ring_peak(s.get(), 8, 8, 3), 0.0f);
  // A splash never raises the water.
  water_splash(s.get(), at, 1.2f, 0.5f);
  EXPECT_FLOAT_EQ(height(s.get(), 8, 8), -1.0f);

  // The ring moves outward: after a few ticks the third ring moves, later the fifth.
  for (int i = 0; i < 3; i++) water_update(s.get(), WATER_STEP);
  float third_early = ring_peak(s.get(), 8, 8, 3);
  EXPECT_GT(third_early, 0.0f);
  EXPECT_FLOAT_EQ(ring_peak(s.get(), 8, 8, 6), 0.0f);
  for (int i = 0; i < 5; i++) water_update(s.get(), WATER_STEP);
  EXPECT_GT(ring_peak(s.get(), 8, 8, 5), 0.0f);
  // The border never moves; normals tilt where the water does.
  EXPECT_FLOAT_EQ(height(s.get(), 0, 8), 0.0f);
  EXPECT_FLOAT_EQ(height(s.get(), 16, 16), 0.0f);
  // Damping: the whole surface calms down.
  auto peak = [&] {
    float p = 0.0f;
    for (int k = 0; k < water_vertex_count(s.get()); k++) p = std::max(p, std::fabs(s->heights[0][k]));
    return p;
  };
  float early = peak();
  for (int i = 0; i < 300; i++) water_update(s.get(), WATER_STEP);
  EXPECT_LT(peak(), early * 0.1f);
  EXPECT_NEAR(water_time(s.get()), 308 * WATER_STEP, 1e-3f);
  // The drawn vertices follow the heights.
  EXPECT_FLOAT_EQ(water_vertices(s.get())[3 * (8 * 17 + 8) + 2], height(s.get(), 8, 8));
}

TEST(WaterSurface, EdgeCasesOfTheStep) {
  // One row: nothing propagates, the buffers only swap.
  Surface one = make(8, 1, 1.0f);
  ASSERT_NE(one, nullptr);
  one->heights[0][3] = -0.5f;
  float* first = one->heights[0];
  water_update(one.get(), WATER_STEP);
  EXPECT_EQ(one->heights[1], first);
  EXPECT_FLOAT_EQ(one->heights[1][3], -0.5f);
  // A zero or negative step does nothing, not even the clock; a null surface is ignored.
  water_update(one.get(), 0.0f);
  water_update(one.get(), -1.0f);
  EXPECT_FLOAT_EQ(water_time(one.get()), WATER_STEP);
  water_update(nullptr, 1.0f);
  // A splash smaller than half a tile between vertices touches nothing.
  Surface s = make(8, 8, 2.0f);
  water_splash_local(s.get(), 1.0f, 1.0f, 0.4f, -1.0f);
  for (int k = 0; k < water_vertex_count(s.get()); k++) ASSERT_FLOAT_EQ(s->heights[0][k], 0.0f);
  // A splash far outside is ignored.
  water_splash_local(s.get(), 1e9f, -1e9f, 3.0f, -1.0f);
  water_splash(nullptr, nullptr, 1.0f, -1.0f);
}

// The step rewrites only the heights of the drawn vertices; they must still be what a full
// rebuild from the centre, the grid and the heights gives, bit for bit.
TEST(WaterSurface, StepKeepsTheVerticesAFullRebuildGives) {
  const float offset[3] = {-37.25f, 12.5f, 3.75f};
  struct Case {
    int columns, rows;
  } cases[] = {{16, 16}, {8, 1}, {3, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.columns << " x " << c.rows);
    Surface s = make(c.columns, c.rows, 1.5f, offset);
    ASSERT_NE(s, nullptr);
    const size_t floats = 3 * (size_t)water_vertex_count(s.get());
    std::vector<float> stepped(floats);
    for (int i = 0; i < 12; i++) {
      if (i % 4 == 0) water_splash_local(s.get(), 0.7f * (float)i - 3.0f, 1.0f, 2.5f, -0.75f);
      water_update(s.get(), WATER_STEP);
      std::memcpy(stepped.data(), water_vertices(s.get()), floats * sizeof(float));
      water_rebuild_vertices(s.get());
      ASSERT_EQ(std::memcmp(stepped.data(), water_vertices(s.get()), floats * sizeof(float)), 0) << "step " << i;
    }
  }
}

TEST(WaterSurface, EmittersPressTheirShapesEveryTick) {
  WaterDef d = flat_def(16, 16, 1.0f);
  d.emitter_count = 2;
  d.emitters[0].kind = WAVE_CYLINDER;  // radius 1.5 at the centre, depth 0.5
  d.emitters[0].oscillators[0].offset = 0.5f;
  d.emitters[0].oscillators[1].offset = 1.5f;
  d.emitters[1].kind = WAVE_BOX;       // a box 2 x 1 half sizes at (4, -4) (amplitudes in half sizes)
  d.emitters[1].oscillators[0].offset = 0.25f;
  d.emitters[1].oscillators[1].offset = 2.0f;
  d.emitters[1].oscillators[2].offset = 1.0f;
  d.emitters[1].oscillators[3].offset = 4.0f;
  d.emitters[1].oscillators[4].offset = -4.0f;
  d.emitters[1].oscillators[3].amplitude = 0.5f;  // scaled by the half width (8); frequency 0
  Surface s(water_create(&d, nullptr, 0));
  ASSERT_NE(s, nullptr);
  EXPECT_FLOAT_EQ(s->emitters[1].oscillators[3].amplitude, 4.0f);
  water_update(s.get(), 0.0001f);
  // The emitters pressed before the wave step, which then spread the dents.
  EXPECT_LT(height(s.get(), 8, 8), -0.2f);
  EXPECT_LT(height(s.get(), 8 - 4, 8 + 4), -0.1f);
  EXPECT_NEAR(height(s.get(), 12, 3), 0.0f, 1e-6f);
}

TEST(WaterSurface, QueriesOfTheBasin) {
  WaterDef d = flat_def(8, 4, 2.0f);  // 16 x 8
  d.origin[0] = 10.0f;
  d.origin[2] = 2.0f;
  Surface plain(water_create(&d, nullptr, 0));
  EXPECT_FLOAT_EQ(water_height_at(plain.get(), 10.0f, 0.0f), 2.0f);
  d.floor_given = 1;
  d.floor_depth = -6.0f;
  d.floor_x_scale = d.floor_y_scale = 0.5f;
  Surface basin(water_create(&d, nullptr, 0));
  EXPECT_FLOAT_EQ(water_height_at(basin.get(), 10.0f, 0.0f), -4.0f);  // the middle half lies 6 below
  EXPECT_FLOAT_EQ(water_height_at(basin.get(), 13.9f, 1.9f), -4.0f);
  EXPECT_FLOAT_EQ(water_height_at(basin.get(), 16.0f, 0.0f), -1.0f);  // half way up the shore
  EXPECT_FLOAT_EQ(water_height_at(basin.get(), 18.0f, 0.0f), 2.0f);
  EXPECT_FLOAT_EQ(water_height_at(basin.get(), 30.0f, 0.0f), 2.0f);  // outside: the level
  EXPECT_FLOAT_EQ(water_base_level(basin.get()), 2.0f);
  // The volume reaches from 0 to the level; touching counts.
  const float edge[3] = {18.0f + 1.0f, 0.0f, 1.0f}, half[3] = {1.0f, 1.0f, 1.0f};
  EXPECT_EQ(water_box_overlaps(basin.get(), edge, half), 1);
  const float beyond[3] = {19.5f, 0.0f, 1.0f};
  EXPECT_EQ(water_box_overlaps(basin.get(), beyond, half), 0);
  const float above[3] = {10.0f, 0.0f, 3.5f};
  EXPECT_EQ(water_box_overlaps(basin.get(), above, half), 0);
  EXPECT_EQ(water_box_overlaps(basin.get(), nullptr, half), 0);
  EXPECT_EQ(water_contains_xy(basin.get(), 2.0f, 4.0f), 1);
  EXPECT_EQ(water_contains_xy(basin.get(), 1.9f, 0.0f), 0);
  EXPECT_EQ(water_contains_xy(nullptr, 0, 0), 0);
  EXPECT_EQ(water_texture_name(basin.get()), nullptr);
}

TEST(WaterSurface, ReflectionCoordinatesSeenFromAbove) {
  WaterDef d = flat_def(2, 2, 1.0f);
  std::strcpy(d.texture, "water_env");
  Surface s(water_create(&d, nullptr, 0));
  EXPECT_STREQ(water_texture_name(s.get()), "water_env");
  std::vector<float> uv(2 * water_vertex_count(s.get()), -1.0f);
  // Straight above the middle vertex: the reflection goes straight up.
  const float eye[3] = {0.0f, 0.0f, 10.0f};
  water_envmap_texcoords(s.get(), eye, uv.data());
  EXPECT_NEAR(uv[2 * 4], 0.125f, 1e-5f);
  EXPECT_NEAR(uv[2 * 4 + 1], 0.0f, 1e-5f);
  // Looking along +y at a grazing angle: the reflection runs toward +y, the end of the strip.
  const float far_eye[3] = {0.0f, -1000.0f, 1.0f};
  water_envmap_texcoords(s.get(), far_eye, uv.data());
  EXPECT_NEAR(uv[2 * 4], 0.5f, 1e-3f);
  EXPECT_NEAR(uv[2 * 4 + 1], 1.0f, 1e-2f);
  water_envmap_texcoords(s.get(), nullptr, uv.data());
}

namespace {

void envmap(const void* surface, const float* eye, float* out) {
  water_envmap_texcoords((const WaterSurface*)surface, eye, out);
}

}  // namespace

TEST(WaterDraw, AFrameWithWaterDrawsItsSurface) {
  const int W = 64, H = 64;
  ForgeGlWindow window(W, H);
  ASSERT_TRUE(window.ok);
  ForgeBytes file = forge_sample_world_bundle();
  Bundle bundle{};
  uint8_t* buf = forge_bundle_malloc(file);
  ASSERT_EQ(bundle_open(&bundle, buf, (uint32_t)file.size()), 0);
  const float offset[3] = {0.0f, 40.0f, 0.5f};
  Surface s = make(16, 16, 1.0f, offset);
  std::strcpy(s->texture, "water_env");
  water_splash(s.get(), offset, 3.0f, -0.4f);
  water_update(s.get(), 1.0f / 30.0f);
  RenderScene* scene = (RenderScene*)calloc(1, sizeof(RenderScene));
  scene->world_bundle = &bundle;
  scene->sky_instance = scene->ground_instance = -1;
  RenderState* r = render_create();
  ASSERT_NE(r, nullptr);
  render_bind_world(r, scene);
  RenderCamera cam{};
  cam.y = 20.0f;
  cam.z = 12.0f;
  cam.yaw = 1.5707964f;
  cam.pitch = -0.55f;
  cam.fov = 60.0f;
  int size[2] = {W, H};
  render_draw_frame(r, size, &cam, 0.0, 1);
  ForgeRgb empty = forge_read_rgb_top(W / 2, H / 2, H);
  EXPECT_EQ(render_triangle_count(r), 0u);

  // The surface drawn with its environment texture, blended over the clear colour.
  RenderWater* w = &scene->water[scene->water_count++];
  w->vertices = water_vertices(s.get());
  w->indices = water_indices(s.get(), &w->triangle_count);
  w->vertex_count = water_vertex_count(s.get());
  w->texture = water_texture_name(s.get());
  w->envmap_texcoords = envmap;
  w->surface = s.get();
  render_draw_frame(r, size, &cam, 0.0, 1);
  EXPECT_EQ(render_triangle_count(r), 2u * 16 * 16);
  ForgeRgb water = forge_read_rgb_top(W / 2, H / 2, H);
  EXPECT_GT(water.b, water.r + 60) << water.r << " " << water.g << " " << water.b;
  EXPECT_NE(water.b, empty.b);
  // Above the horizon nothing changed.
  ForgeRgb sky = forge_read_rgb_top(W / 2, 2, H);
  EXPECT_TRUE(forge_near_rgb(sky, empty.r, empty.g, empty.b, 2));
  render_destroy(r);
  free(scene);
  bundle_close(&bundle);
}
