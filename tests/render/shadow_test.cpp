#include "render/shadow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const Vec3 AX = {1, 0, 0}, AY = {0, 1, 0}, AZ = {0, 0, 1};

struct Buffer {
  ShadowBatchBuffer b;
  Buffer() { shadow_buffer_init(&b); }
  ~Buffer() { shadow_buffer_free(&b); }
};

struct Style {
  BlobShadowStyle s;
  Style() { shadow_blob_style_init(&s); }
};

DecalShadowParams decal(float max_height, float full_height, float intensity) {
  DecalShadowParams p;
  shadow_decal_defaults(&p);
  p.max_height = max_height;
  p.full_height = full_height;
  p.intensity = intensity;
  return p;
}

}  // namespace

TEST(Shadow, DefaultsAndSun) {
  Style st;
  EXPECT_FLOAT_EQ(st.s.decal_alpha, 0.85f);
  EXPECT_FLOAT_EQ(st.s.darken_color[1], 0.25f);
  EXPECT_STREQ(st.s.texture, "shadow_blob");
  DecalShadowParams p;
  shadow_decal_defaults(&p);
  EXPECT_STREQ(p.texture, "shadow_square");
  EXPECT_FLOAT_EQ(p.rect[2], 1.0f);
  Vec3 sun;
  shadow_sun_direction(&sun);
  EXPECT_FLOAT_EQ(sun.x, -0.57735026f);
  EXPECT_FLOAT_EQ(sun.y, 0.57735026f);
  EXPECT_FLOAT_EQ(sun.z, -0.57735026f);
}

TEST(Shadow, DecalFadeAndPlacement) {
  struct Case {
    float z, extra;
    int added;
    float alpha;
  } const cases[] = {
      {0, 0, 1, 0.421875f},    // (108 >> 1) / 128
      {5, 0, 1, 0.421875f},    // full at the full height
      {7.5f, 0, 1, 0.2109375f},
      {10, 0, 0, 0},
      {12, 0, 0, 0},
      {4, 0, 1, 0.421875f},
      {4, 2, 1, 0.421875f},
  };
  Style st;
  for (const Case& c : cases) {
    Buffer buf;
    DecalShadowParams p = decal(10, 5, 1);
    p.extra_projection_height = c.extra;
    Vec3 t = {20, 30, c.z};
    ASSERT_EQ(shadow_emit_decal(&buf.b, &st.s, &p, &AX, &AY, &AZ, &t), c.added) << c.z;
    if (!c.added) {
      EXPECT_EQ(buf.b.vertex_count, 0);
      continue;
    }
    ASSERT_EQ(buf.b.vertex_count, 6);
    const ShadowVertex* v = buf.b.vertices;
    EXPECT_FLOAT_EQ(v[0].a, c.alpha) << c.z;
    EXPECT_FLOAT_EQ(v[0].r, 0.0f);
    // Corner 00 of the (-1, -1, 1, 1) rectangle around the centre cast along the sun.
    float shift = c.z + c.extra;
    EXPECT_FLOAT_EQ(v[0].x, 20 - shift - 1) << c.z;
    EXPECT_FLOAT_EQ(v[0].y, 30 + shift - 1) << c.z;
    EXPECT_FLOAT_EQ(v[0].z, 0.01f);
    EXPECT_FLOAT_EQ(v[5].x, 20 - shift + 1);
    EXPECT_FLOAT_EQ(v[5].u, 1.0f);
    EXPECT_EQ(buf.b.batches[0].kind, SHADOW_KIND_DECAL);
  }
  // Equal max and full heights: full right up to the max height.
  Buffer buf;
  DecalShadowParams p = decal(10, 10, 1);
  Vec3 t = {0, 0, 9.99f};
  ASSERT_EQ(shadow_emit_decal(&buf.b, &st.s, &p, &AX, &AY, &AZ, &t), 1);
  EXPECT_FLOAT_EQ(buf.b.vertices[0].a, 0.421875f);
}

TEST(Shadow, QuadsMergeIntoBatches) {
  Style st;
  Buffer buf;
  std::string name_a = "crate", name_b = "crate";  // equal texts, different pointers
  DecalShadowParams pa = decal(10, 5, 1), pb = decal(10, 5, 1);
  pa.texture = name_a.c_str();
  pb.texture = name_b.c_str();
  Vec3 t = {0, 0, 0};
  shadow_emit_decal(&buf.b, &st.s, &pa, &AX, &AY, &AZ, &t);
  shadow_emit_decal(&buf.b, &st.s, &pb, &AX, &AY, &AZ, &t);
  EXPECT_EQ(buf.b.batch_count, 1);
  EXPECT_EQ(buf.b.batches[0].vertex_count, 12);
  MonsterShadowState ms;
  shadow_monster_reset(&ms);
  const float centre[3] = {0, 0, 0};
  shadow_monster_fade(&ms, 1.0f, centre, centre, 1, 0, nullptr, nullptr);
  shadow_emit_monster(&buf.b, &st.s, &ms, &AX, &AY, &AZ, 3);
  shadow_emit_decal(&buf.b, &st.s, &pa, &AX, &AY, &AZ, &t);
  ASSERT_EQ(buf.b.batch_count, 3);
  EXPECT_STREQ(buf.b.batches[1].texture, "shadow_blob");
  EXPECT_EQ(buf.b.batches[2].first_vertex, 18);
  // Growth keeps everything across the doubling from 64 vertices.
  for (int i = 0; i < 40; i++) shadow_emit_decal(&buf.b, &st.s, &pa, &AX, &AY, &AZ, &t);
  EXPECT_EQ(buf.b.vertex_count, 24 + 240);
  EXPECT_GE(buf.b.vertex_capacity, 264);
  EXPECT_EQ(buf.b.batches[2].vertex_count, 246);
  shadow_buffer_clear(&buf.b);
  EXPECT_EQ(buf.b.vertex_count, 0);
  EXPECT_EQ(buf.b.batch_count, 0);
  EXPECT_GE(buf.b.vertex_capacity, 264);
}

TEST(Shadow, MonsterBlobSettlesOnARoof) {
  Style st;
  MonsterShadowState ms;
  shadow_monster_reset(&ms);
  const float roof[6] = {-10, -10, 0, 10, 10, 20};
  const float centre[3] = {0, 0, 22.5f};
  // 0.05 s per frame: the fade rises 0.125 a frame toward 1 - 2.5 / 5 = 0.5.
  const float expected[] = {0.125f, 0.25f, 0.375f, 0.5f, 0.5f, 0.5f};
  for (float e : expected) {
    shadow_monster_fade(&ms, 0.05f, centre, centre, 2, 0, nullptr, roof);
    EXPECT_FLOAT_EQ(ms.ground_fade, e);
  }
  EXPECT_EQ(ms.ground_on, 1);
  EXPECT_FLOAT_EQ(ms.ground_height, 20.0f);
  Buffer buf;
  shadow_emit_monster(&buf.b, &st.s, &ms, &AX, &AY, &AZ, 3);
  ASSERT_EQ(buf.b.vertex_count, 6);
  const ShadowVertex* v = buf.b.vertices;
  EXPECT_NEAR(v[0].z, 20.02f, 1e-4f);
  EXPECT_FLOAT_EQ(v[0].x, -3.6f);
  EXPECT_FLOAT_EQ(v[0].y, -2.4f);
  EXPECT_FLOAT_EQ(v[0].a, 102.0f / 255.0f);  // byte(0.5 x 0.8)
  // A roof that does not cover the disc leaves the blob on the street, fading out far above.
  const float small_roof[6] = {-1, -1, 0, 1, 1, 20};
  for (int i = 0; i < 20; i++) shadow_monster_fade(&ms, 0.05f, centre, centre, 2, 0, nullptr, small_roof);
  EXPECT_FLOAT_EQ(ms.ground_height, 0.0f);
  EXPECT_EQ(ms.ground_on, 0);
  EXPECT_FLOAT_EQ(ms.ground_fade, 0.0f);
}

TEST(Shadow, ClimbingMonsterShadowsTheWall) {
  Style st;
  MonsterShadowState ms;
  shadow_monster_reset(&ms);
  const float wall[6] = {0, 10, 0, 20, 30, 30};
  const float at[3] = {8, 9, 10};
  shadow_monster_fade(&ms, 0.4f, at, at, 2, 1, wall, nullptr);
  EXPECT_EQ(ms.wall_on, 1);
  EXPECT_FLOAT_EQ(ms.wall_fade, 1.0f);
  EXPECT_FLOAT_EQ(ms.wall_box[3], 20.1f);
  Buffer buf;
  shadow_emit_monster(&buf.b, &st.s, &ms, &AX, &AY, &AZ, 3);
  ASSERT_EQ(buf.b.vertex_count, 6);  // front face only: the monster is not beside the side face
  const ShadowVertex* v = buf.b.vertices;
  EXPECT_EQ(buf.b.batches[0].kind, SHADOW_KIND_WALL);
  // Corner 00 (left, bottom) and 11 (right, top): z 5 to 17, v 0 to 1, u from 0 to 1.
  EXPECT_FLOAT_EQ(v[0].x, 3.0f);
  EXPECT_FLOAT_EQ(v[0].y, 10.0f);
  EXPECT_FLOAT_EQ(v[0].z, 5.0f);
  EXPECT_NEAR(v[0].v, 0.0f, 1e-6f);
  EXPECT_NEAR(v[0].u, 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(v[5].x, 10.0f);
  EXPECT_FLOAT_EQ(v[5].z, 17.0f);
  EXPECT_FLOAT_EQ(v[5].v, 1.0f);
  EXPECT_FLOAT_EQ(v[5].u, 1.0f);
  // Beyond the side face both faces are shadowed; the ground blob faded out while climbing.
  const float beyond[3] = {21, 15, 10};
  shadow_monster_fade(&ms, 0.1f, beyond, beyond, 2, 1, wall, nullptr);
  shadow_buffer_clear(&buf.b);
  shadow_emit_monster(&buf.b, &st.s, &ms, &AX, &AY, &AZ, 3);
  EXPECT_EQ(buf.b.vertex_count, 12);
  // Leaving the wall fades its shadow out over 0.4 s.
  shadow_monster_fade(&ms, 0.2f, at, at, 2, 0, nullptr, nullptr);
  EXPECT_FLOAT_EQ(ms.wall_fade, 0.5f);
  shadow_monster_fade(&ms, 0.2f, at, at, 2, 0, nullptr, nullptr);
  EXPECT_EQ(ms.wall_on, 0);
}

TEST(Shadow, OcclusionGridFollowsBuildingHeights) {
  Style st;
  // A thin tower whose sun ray from point (row 0, column 0) enters it at height 8.
  const float tower[6] = {-51.5f, -5.6f, 0, -51, -5.4f, 20};
  ShadowGrid grid;
  shadow_grid_build(&grid, 1, 1, tower);
  EXPECT_EQ(grid.points[0][0].lit, 0);
  EXPECT_EQ(grid.points[0][0].occluder_count, 1);
  EXPECT_NEAR(grid.points[0][0].entry_heights[0], 8.0f, 1e-3f);
  int shadowed = 0;
  for (auto& row : grid.points)
    for (auto& p : row) shadowed += !p.lit;
  EXPECT_EQ(shadowed, 1);

  Buffer buf;
  shadow_emit_grid(&buf.b, &grid, &st.s);
  // The four cells around the point, each with the shadow colour at that corner only.
  ASSERT_EQ(buf.b.vertex_count, 24);
  ASSERT_EQ(buf.b.batch_count, 1);
  EXPECT_EQ(buf.b.batches[0].texture, nullptr);
  EXPECT_EQ(buf.b.batches[0].kind, SHADOW_KIND_GROUND);
  EXPECT_EQ(buf.b.batches[0].alpha_cut, 1);
  const ShadowVertex* v = buf.b.vertices;  // cell (0, 0): its corner (1, 1) is the point
  EXPECT_FLOAT_EQ(v[0].x, -64.5f);
  EXPECT_FLOAT_EQ(v[0].y, -2.5f);
  EXPECT_FLOAT_EQ(v[0].a, 0.0f);
  EXPECT_FLOAT_EQ(v[5].x, -59.5f);
  EXPECT_FLOAT_EQ(v[5].y, 2.5f);
  EXPECT_FLOAT_EQ(v[5].a, 87.0f / 128.0f);  // byte(0.85 x 0.5 x 0.8) / 128

  struct Step {
    float height;
    int lit;
  } const steps[] = {{9, 0}, {8, 0}, {7.9f, 1}, {12, 0}};
  for (const Step& s : steps) {
    float box[6];
    memcpy(box, tower, sizeof box);
    box[5] = s.height;
    shadow_grid_set_height(&grid, 0, box);
    shadow_buffer_clear(&buf.b);
    shadow_emit_grid(&buf.b, &grid, &st.s);
    EXPECT_EQ(grid.points[0][0].lit, s.lit) << s.height;
    EXPECT_EQ(buf.b.vertex_count, s.lit ? 0 : 24) << s.height;
  }
  shadow_grid_set_height(&grid, 5, tower);  // out of range: ignored
}

TEST(Shadow, GridKeepsFourOccludersAndCanBeOff) {
  const float tower[6] = {-51.5f, -5.6f, 0, -51, -5.4f, 20};
  float five[30];
  for (int b = 0; b < 5; b++) memcpy(&five[6 * b], tower, sizeof tower);
  ShadowGrid grid;
  shadow_grid_build(&grid, 1, 5, five);
  const ShadowGridPoint& p = grid.points[0][0];
  ASSERT_EQ(p.occluder_count, 4);
  for (int k = 0; k < 4; k++) EXPECT_EQ(p.occluders[k], k);
  // Lowering the first four lights the point although the fifth still stands.
  float low[6];
  memcpy(low, tower, sizeof low);
  low[5] = 1;
  for (int b = 0; b < 4; b++) shadow_grid_set_height(&grid, b, low);
  Style st;
  Buffer buf;
  shadow_emit_grid(&buf.b, &grid, &st.s);
  EXPECT_EQ(grid.points[0][0].lit, 1);

  shadow_grid_build(&grid, 0, 5, five);
  shadow_grid_set_height(&grid, 0, low);
  shadow_buffer_clear(&buf.b);
  shadow_emit_grid(&buf.b, &grid, &st.s);
  EXPECT_EQ(buf.b.vertex_count, 0);
  EXPECT_EQ(grid.building_count, 0);
}

TEST(Shadow, BuildingPrismDarkensFrontAndSide) {
  Style st;
  const float building[6] = {0, 0, 0, 10, 10, 30};
  const float front_caster[6] = {12, -20, 0, 22, -10, 40};
  const float side_caster[6] = {14, 2, 0, 20, 8, 20};
  BuildingShadowPrism prism;
  shadow_building_prism(&prism, building, front_caster, side_caster);
  EXPECT_EQ(prism.side, 1);
  EXPECT_EQ(prism.entry_count, 2);
  EXPECT_FLOAT_EQ(prism.front_limit, 0.1f);
  EXPECT_FLOAT_EQ(prism.side_limit, 9.0f);
  struct Case {
    float p[3];
    int hit;
    float c[3];
  } const cases[] = {
      {{0, 0, 10}, 1, {0.6f, 0.75f, 1}},   // deep in the front shadow
      {{-7, 0, 10}, 1, {0.92f, 0.95f, 1}}, // one unit inside its soft edge
      {{3, 0, 10}, 0, {1, 1, 1}},          // beyond plane B
      {{0, 0, 32}, 0, {1, 1, 1}},          // above the slope
      {{10, 7, 5}, 1, {0.92f, 0.95f, 1}},  // side face, one unit inside the entry
      {{10, 7, 17}, 0, {1, 1, 1}},         // above the caster's shadow
      {{5, 7, 5}, 0, {1, 1, 1}},           // not on the side face
  };
  for (const Case& k : cases) {
    float c[3] = {1, 1, 1};
    EXPECT_EQ(shadow_darken(&prism, &st.s, k.p, c), k.hit) << k.p[0] << " " << k.p[1] << " " << k.p[2];
    for (int i = 0; i < 3; i++) EXPECT_NEAR(c[i], k.c[i], 1e-5f);
  }
  // Colours never go below 0.
  float dark[3] = {0.1f, 0.1f, 0.1f};
  const float deep[3] = {0, 0, 10};
  shadow_darken_box(&prism, &st.s, deep, dark);
  EXPECT_FLOAT_EQ(dark[0], 0.0f);
  EXPECT_FLOAT_EQ(dark[2], 0.1f);
  // No casters: nothing is darkened.
  shadow_building_prism(&prism, building, nullptr, nullptr);
  float c[3] = {1, 1, 1};
  EXPECT_EQ(shadow_darken(&prism, &st.s, deep, c), 0);
}
