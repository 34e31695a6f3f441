// The ground-floor crack decal: a copy of the ground floor's shape on the crack texture, made
// when the block's buildings are prepared, whose vertices take the colour and darkness of the
// ground-line crack their column code names and the scorch of ground-floor hits near them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

#include "building/building.h"
#include "building/building_lighting.h"
#include "building/buildings.h"
#include "building/wall_mesh.h"
#include "common/rng.h"
#include "data/shape.h"
#include "model/instance.h"
#include "tests/building/building_city.h"
#include "tests/common/float_bits.h"
#include "world/world_scene.h"

namespace {

// The sample Tower (4 x 2 cells) at x -20 .. 0, front at y 0, as the block load makes it, and a
// Shop outside the block at x 60.
struct TowerBlock {
  BuildingCity city{nullptr, [](ForgeProps* fp, int def) {
                      forge_building_instance(fp, def, "T", "Tower", -20, 0);
                      forge_building_instance(fp, def, "Far", "Shop", 60, 0);
                    }};
  WorldScene* scene = city.scene;
  Building* b = nullptr;
  TowerBlock() {
    if (world_load_block(city.files, "A", 0, scene, nullptr, building_city_ops()) == 0 && scene->building_count == 1)
      b = &scene->buildings[0];
  }
  const InstanceTable* table() const { return &scene->render.models; }
  const ShapeMeshList* decal_list() const { return &table()->meshes[table()->draw_items[b->decal_item].mesh].list; }
  const ShapeMesh* decal() const { return &decal_list()->meshes[b->decal_mesh]; }
  const uint8_t* bytes() const { return &scene->building_decal_bytes[b->decal_bytes]; }
  // The decal's first vertex at that place in the building's frame (with that column code), or -1.
  int vertex_at(float x, float y, float z, int code) const {
    const ShapeMesh* m = decal();
    for (uint32_t v = 0; v < m->vertex_count; v++) {
      const float* p = &m->positions[3 * v];
      if (p[0] == x && p[1] == y && p[2] == z && bytes()[3 * v] == code) return (int)v;
    }
    return -1;
  }
  float alpha(int v) const { return decal()->colors[4 * v + 3]; }
};

}  // namespace

TEST(GroundDecal, ColumnAndHeightCodesAndTextureCoordinates) {
  Building* b = (Building*)calloc(1, sizeof(Building));
  ASSERT_NE(b, nullptr);
  b->grid.front_columns = 4;  // W 20, D 10: the frame runs x -10 .. 10, y -5 (front) .. 5
  b->grid.side_columns = 2;
  b->crack_scale = 0.125f;
  struct Case {
    const char* name;
    float p[3], n[3];
    int column, height;
    float u, v;
  } cases[] = {
      {"front-left corner, facing front", {-10, -5, 0}, {0, -1, 0}, 6, 0, 0.0f, 1.0f},
      {"front-left corner, facing left", {-10, -5, 0}, {-1, 0, 0}, 2, 0, 1.25f, 1.0f},
      {"front-right corner, facing right", {10, -5, 6}, {1, 0, 0}, 3, 255, 2.5f, 0.25f},
      {"front-right corner, facing front", {10, -5, 6}, {0, -1, 0}, 10, 255, 2.5f, 0.25f},
      {"left side", {-10, 2.5f, 3}, {-1, 0, 0}, 1, 128, 0.3125f, 0.625f},
      {"right side's back, below the ground", {10, 5, -1}, {1, 0, 0}, 5, 0, 3.75f, 1.125f},
      {"front", {2, -5, 1}, {0, -1, 0}, 8, 43, 1.5f, 0.875f},
      {"top", {-3, 1, 6}, {0, 0, 1}, 7, 255, 0.875f, -0.125f},
      {"front, truncated to 1/4096", {0.3f, -5, 0}, {0, -1, 0}, 8, 0, 5273.0f / 4096.0f, 1.0f},
      {"top far right, wrapped to 16 bits", {70, 1, 6}, {0, 0, 1}, 4, 255, -6.0f, -0.125f},
  };
  for (const Case& c : cases) {
    uint8_t column = 99, height = 99;
    float uv[2] = {-1, -1};
    building_crack_codes(b, c.p, c.n, &column, &height, uv);
    EXPECT_EQ(column, c.column) << c.name;
    EXPECT_EQ(height, c.height) << c.name;
    EXPECT_FLOAT_EQ(uv[0], c.u) << c.name;
    EXPECT_FLOAT_EQ(uv[1], c.v) << c.name;
  }
  free(b);
}

// The decal is a copy of the lobby appended to its lit draw entry, on the wall's crack material,
// drawn as a translucent overlay, without normals; the lighting leaves its colours alone. A
// building outside the block gets none.
TEST(GroundDecal, MadeFromTheLitGroundFloorWhenPrepared) {
  TowerBlock t;
  ASSERT_NE(t.b, nullptr);
  const Building* b = t.b;
  ASSERT_GE(b->decal_item, 0);
  const InstanceTable* table = t.table();
  EXPECT_EQ(table->draw_items[b->decal_item].instance, b->ground_floor_instance);
  const CollectedInstance* c = &b->collected[0];
  ASSERT_EQ(c->draw_item, b->decal_item);
  const ShapeMesh* src = &table->meshes[c->source_mesh].list.meshes[0];
  EXPECT_EQ((uint32_t)b->decal_mesh, table->meshes[c->source_mesh].list.mesh_count);
  EXPECT_EQ((uint32_t)b->decal_mesh + 1, t.decal_list()->mesh_count);
  const ShapeMesh* d = t.decal();
  EXPECT_EQ(d->material, table->meshes[b->wall_mesh].list.meshes[WALL_CRACKS].material);
  EXPECT_EQ(d->blend_class, 1);
  EXPECT_EQ(d->normals, nullptr);
  ASSERT_EQ(d->vertex_count, src->vertex_count);
  EXPECT_EQ(d->triangle_count, src->triangle_count);
  EXPECT_EQ((uint32_t)b->decal_triangles, src->triangle_count);
  for (uint32_t v = 0; v < 3 * d->vertex_count; v++) ASSERT_EQ(d->positions[v], src->positions[v]) << v;
  for (uint32_t v = 0; v < 4 * d->vertex_count; v++) ASSERT_EQ(d->colors[v], 0.0f) << v;
  ASSERT_EQ(t.scene->surrounding_building_count, 1);
  EXPECT_GE(t.scene->surrounding_buildings[0].collected_count, 1);
  EXPECT_EQ(t.scene->surrounding_buildings[0].decal_item, -1);
  // Each vertex's codes come from its place and its source normal.
  for (uint32_t v = 0; v < d->vertex_count; v++) {
    uint8_t column, height;
    float uv[2];
    building_crack_codes(b, &src->positions[3 * v], &src->normals[3 * v], &column, &height, uv);
    EXPECT_EQ(t.bytes()[3 * v], column) << v;
    EXPECT_EQ(t.bytes()[3 * v + 1], height) << v;
    EXPECT_EQ(t.bytes()[3 * v + 2], 0) << v;
    EXPECT_EQ(d->texcoords[2 * v], uv[0]) << v;
  }
}

TEST(GroundDecal, MadeOnlyWhenItsPartsAreThere) {
  static float colors[4 * 64];
  static float* kept = nullptr;
  struct Case {
    const char* name;
    std::function<void(WorldScene*, Building*, ShapeMesh*)> change, undo;
    int made;
  } cases[] = {
      {"everything there", nullptr, nullptr, 1},
      {"no ground floor", [](WorldScene*, Building* b, ShapeMesh*) { b->ground_floor_instance = -1; }, nullptr, 0},
      {"ground floor not collected", [](WorldScene*, Building* b, ShapeMesh*) { b->collected_count = 0; }, nullptr, 0},
      {"no wall item", [](WorldScene*, Building* b, ShapeMesh*) { b->wall_mesh = -1; }, nullptr, 0},
      {"a wall item of two meshes",
       [](WorldScene* s, Building* b, ShapeMesh*) { s->render.models.meshes[b->wall_mesh].list.mesh_count = 2; },
       [](WorldScene* s, Building* b, ShapeMesh*) { s->render.models.meshes[b->wall_mesh].list.mesh_count = 5; }, 0},
      {"a source with colours", [](WorldScene*, Building*, ShapeMesh* m) { m->colors = colors; },
       [](WorldScene*, Building*, ShapeMesh* m) { m->colors = nullptr; }, 0},
      {"a source without texture coordinates", [](WorldScene*, Building*, ShapeMesh* m) { std::swap(m->texcoords, kept); },
       [](WorldScene*, Building*, ShapeMesh* m) { std::swap(m->texcoords, kept); }, 0},
      {"a source without normals", [](WorldScene*, Building*, ShapeMesh* m) { std::swap(m->normals, kept); },
       [](WorldScene*, Building*, ShapeMesh* m) { std::swap(m->normals, kept); }, 0},
  };
  for (const Case& c : cases) {
    BuildingCity city(nullptr,
                      [](ForgeProps* fp, int def) { forge_building_instance(fp, def, "T", "Tower", -20, 0); });
    WorldScene* scene = city.scene;
    ASSERT_EQ(building_instantiate(city.files, scene, city.instance(0), 10.0f, 0.0f, 0), 1) << c.name;
    Building* b = &scene->buildings[0];
    building_collect_instances(scene, b);
    ASSERT_GE(b->collected_count, 1) << c.name;
    ShapeMesh* src = &scene->render.models.meshes[b->collected[0].source_mesh].list.meshes[0];
    const int wall = b->wall_mesh;
    if (c.change) c.change(scene, b, src);
    EXPECT_EQ(building_make_crack_decal(scene, b), c.made) << c.name;
    EXPECT_EQ(b->decal_item >= 0, c.made == 1) << c.name;
    if (c.undo) c.undo(scene, b, src);
    b->wall_mesh = wall;
    if (!c.made) {
      // Nothing to refresh: the refresh and the scorch leave everything as it was.
      building_update_ground_decal(scene, b);
      building_scorch_ground(scene, b);
      EXPECT_EQ(scene->building_decal_byte_count, 0) << c.name;
    }
  }
}

// A crack on the ground line darkens the decal's vertices of its column, fading to nothing at
// the ground; a ground-floor hit scorches the vertices within reach of it.
TEST(GroundDecal, FollowsTheCracksAndTheScorch) {
  TowerBlock t;
  ASSERT_NE(t.b, nullptr);
  Building* b = t.b;
  ASSERT_GE(b->decal_item, 0);
  const int top = t.vertex_at(-10, -5, 6, 6), foot = t.vertex_at(-10, -5, 0, 6), right = t.vertex_at(10, -5, 6, 10);
  ASSERT_GE(top, 0);
  ASSERT_GE(foot, 0);
  ASSERT_GE(right, 0);
  bdmg_set_crack_level(&b->grid, BDMG_FACE_FRONT, 0, 0, 2);  // the front's vertex 0
  for (int i = 0; i < 8; i++) buildings_update(t.scene, 1.0f / 30.0f, nullptr);
  EXPECT_FLOAT_EQ(t.alpha(top), 85.0f / 128.0f);  // 2 x 85 at full height, halved
  EXPECT_FLOAT_EQ(t.alpha(foot), 0.0f);
  EXPECT_FLOAT_EQ(t.alpha(right), 0.0f);
  const float* lit = b->crack_colors[0][BDMG_FACE_FRONT][0];
  for (int j = 0; j < 3; j++) {
    float want = lit[j] * b->crack_tint[j];
    EXPECT_FLOAT_EQ(t.decal()->colors[4 * top + j], want > 1.0f ? 1.0f : want) << j;
  }

  // A hit at the ground by the front-left corner: the corner's foot is within 3.55 of it, its top
  // (6 up) is not. Two hits saturate at 255, which the alpha caps at 127 / 128.
  const Vec3 hit = vec3(-19, -1, 1);
  EXPECT_EQ(bdmg_hit(&b->grid, hit, 3.0f), 0);
  for (int i = 0; i < 8; i++) buildings_update(t.scene, 1.0f / 30.0f, nullptr);
  EXPECT_EQ(t.bytes()[3 * foot + 2], 102);
  EXPECT_EQ(t.bytes()[3 * top + 2], 0);
  EXPECT_FLOAT_EQ(t.alpha(foot), 51.0f / 128.0f);
  EXPECT_FLOAT_EQ(t.alpha(top), 85.0f / 128.0f);
  EXPECT_FLOAT_EQ(t.alpha(right), 0.0f);
  for (int k = 0; k < 2; k++) {
    bdmg_hit(&b->grid, hit, 3.0f);
    for (int i = 0; i < 8; i++) buildings_update(t.scene, 1.0f / 30.0f, nullptr);
  }
  EXPECT_EQ(t.bytes()[3 * foot + 2], 255);
  EXPECT_FLOAT_EQ(t.alpha(foot), 127.0f / 128.0f);

  // A code past the crack vertices (a bad one: the front's run 6 .. 10 here) names none: the
  // vertex is left clear, and nothing past the crack rows is read.
  t.scene->building_decal_bytes[b->decal_bytes + 3 * top] = 255;
  bdmg_set_crack_level(&b->grid, BDMG_FACE_FRONT, 0, 0, 3);
  for (int i = 0; i < 8; i++) buildings_update(t.scene, 1.0f / 30.0f, nullptr);
  for (int j = 0; j < 4; j++) EXPECT_EQ(t.decal()->colors[4 * top + j], 0.0f) << j;
}

// The decal's colours are kept while the ground line's crack levels and colours and its bytes
// stay: a block whose decal is made anew at every turn it gets (its kept record dropped before
// each update) shows the same colours at every step through cracks, scorch, a new light and
// the ground storey's loss.
TEST(GroundDecal, KeptColoursAreThoseMadeAnew) {
  TowerBlock kept, plain;
  ASSERT_NE(kept.b, nullptr);
  ASSERT_NE(plain.b, nullptr);
  const std::vector<std::pair<int, std::function<void(TowerBlock&)>>> events = {
      {5, [](TowerBlock&) {}},
      {20, [](TowerBlock& t) { bdmg_set_crack_level(&t.b->grid, BDMG_FACE_FRONT, 0, 0, 2); }},
      {30, [](TowerBlock& t) { bdmg_hit(&t.b->grid, vec3(-19, -1, 1), 3.0f); }},
      {40, [](TowerBlock& t) { bdmg_set_crack_level(&t.b->grid, BDMG_FACE_LEFT, 1, 0, 3); }},
      {50, [](TowerBlock& t) {  // a new light: the crack colours are lit again at the next pass
         t.scene->building_lights.ambient[0] *= 0.5f;
         t.b->cracks_lit.made = 0;
         bdmg_set_crack_level(&t.b->grid, BDMG_FACE_FRONT, 2, 1, 1);
       }},
      {60, [](TowerBlock& t) { bdmg_destroy_storey(&t.b->grid, 1); }},
      {400, [](TowerBlock&) {}},
  };
  int step = 0, kept_runs = 0, plain_runs = 0;
  for (const auto& [until, event] : events) {
    event(kept);
    event(plain);
    for (; step < until; step++) {
      const uint32_t seed = *rng_seed_ptr();
      const int32_t kept_revision = kept.decal()->revision, plain_revision = plain.decal()->revision;
      buildings_update(kept.scene, 1.0f / 30.0f, nullptr);
      *rng_seed_ptr() = seed;
      plain.b->decal_made = 0;
      buildings_update(plain.scene, 1.0f / 30.0f, nullptr);
      kept_runs += kept.decal()->revision != kept_revision;
      plain_runs += plain.decal()->revision != plain_revision;
      const ShapeMesh *k = kept.decal(), *p = plain.decal();
      ASSERT_EQ(k->vertex_count, p->vertex_count);
      for (uint32_t i = 0; i < 4 * k->vertex_count; i++)
        ASSERT_EQ(bits_of(k->colors[i]), bits_of(p->colors[i])) << "step " << step << " value " << i;
    }
  }
  EXPECT_GT(kept_runs, 0);
  EXPECT_LT(kept_runs, plain_runs);  // the kept path did skip some
}
