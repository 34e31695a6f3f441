// Buildings made from their templates, damaged templates refused or read with their defaults,
// the wall meshes and lighting, the per-step update's budget and bookkeeping, the collision
// regions, debris, adornments and the backdrop.
#include "building/adornments.h"
#include "building/backdrop.h"
#include "building/building.h"
#include "building/building_lighting.h"
#include "building/buildings.h"
#include "building/debris.h"
#include "common/rng.h"
#include "common/trace.h"
#include "data/bundle.h"
#include "model/instance.h"
#include "render/fx/effect_library.h"
#include "render/fx/effect_manager.h"
#include "render/fx/particle_sim.h"
#include "tests/building/building_city.h"
#include "tests/forge/forge_effects.h"
#include "tests/forge/forge_people.h"
#include "tests/forge/forge_props_edit.h"
#include "tests/forge/forge_testing.h"
#include "tests/forge/hostile_numbers.h"
#include "world/collision.h"
#include "world/water.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <functional>
#include <string>
#include <vector>

namespace {

const ShapeMesh* facade(const Building* b) { return b->wall[WALL_FACADE].mesh; }

int hidden(const WorldScene* s, int instance) { return s->render.models.instances[instance].hidden; }

// A template "X" of `floors` floors, every window of kind 0.
ForgeBuildingTemplate plain_template(int width, int depth, int floors) {
  ForgeBuildingTemplate t;
  t.name = "X";
  t.width = (float)width;
  t.depth = (float)depth;
  t.texture_sheet = "wall_sheet";
  t.rubble = "shop_rubble";
  for (int p = 0; p < floors; p++) {
    ForgeFloor f;
    f.shapes.assign((size_t)(2 * (depth > 0 ? depth : 2) + (width > 0 ? width : 1)), 0);
    t.floors.push_back(f);
  }
  return t;
}

// A template "Framed" of three floors, two front columns: a lobby, every floor with a frame
// and a damaged frame (shown from 8 hit points down), roofs for levels 0, 1 and 3 (none for
// level 2), the debris effects, and a sign on the front of floor 1.
void framed_template(ForgeProps* fp) {
  ForgeBuildingTemplate t = plain_template(2, 2, 3);
  t.name = "Framed";
  t.ground_floor = "shop_lobby";
  t.roofs = {"shop_roof", "shop_roof", "", "shop_roof"};
  t.glass_large = "glass";
  t.wall_small = "small";
  t.wall_large = "large";
  for (ForgeFloor& f : t.floors) {
    f.skeleton = f.damaged_skeleton = "tower_frame";
    f.damaged_hp = 8;
  }
  const int tmpl = forge_building_template(fp, t);
  const int sign = forge_props_add_set(fp, "Sign");
  forge_props_string(fp, sign, "Shape|Shape", "shop_roof");
  const int a = forge_props_add_set(fp, "FramedSign", 0);
  forge_props_ref(fp, tmpl, "Adornment|", a);
  forge_props_string(fp, a, "TemplateName", "Sign");
  forge_props_int(fp, a, "floor", 1);
}

float z_of(const WorldScene* s, int instance) { return s->render.models.instances[instance].world_matrix.m[14]; }

}  // namespace

TEST(BuildingRecord, SampleTowerStandsFromItsTemplate) {
  BuildingCity city(nullptr, [](ForgeProps* fp, int def) {
    forge_building_instance(fp, def, "T", "Tower", -20, 0);
    forge_building_instance(fp, def, "S", "Shop", 5, 1);
  });
  ASSERT_NE(city.files, nullptr);
  WorldScene* scene = city.scene;
  EXPECT_EQ(building_instantiate(city.files, scene, city.instance(0), 10.0f, 0.0f, 0), 1);
  EXPECT_EQ(building_instantiate(city.files, scene, city.instance(1), 10.0f, 0.0f, 0), 2);
  EXPECT_EQ(scene->not_found_count, 0);
  const Building* b = &scene->buildings[0];
  const DamageGrid* g = &b->grid;
  EXPECT_EQ(g->front_columns, 4);
  EXPECT_EQ(g->side_columns, 2);
  EXPECT_EQ(g->storey_count, 6);
  EXPECT_FLOAT_EQ(g->box_min.x, -20.0f);
  EXPECT_FLOAT_EQ(g->box_min.y, 0.0f);
  EXPECT_FLOAT_EQ(g->box_max.x, 0.0f);
  EXPECT_FLOAT_EQ(g->box_max.y, 10.0f);
  EXPECT_FLOAT_EQ(g->box_max.z, 25.5f);
  EXPECT_EQ(g->building_hp, 4 * 6 * 6);
  EXPECT_EQ(g->storey_hp[5], 32);
  EXPECT_EQ(b->DamagedSkeletonHP[5], 16);
  EXPECT_FLOAT_EQ(b->world.m[12], -10.0f);
  EXPECT_FLOAT_EQ(b->world.m[13], 5.0f);
  EXPECT_EQ(b->last_hitter, -1);
  EXPECT_FLOAT_EQ(b->floor_tints[5][1], 0.9f);
  EXPECT_STREQ(b->effect_wall_large, "dust_burst");
  // The back-row Shop stands behind the back-row offset.
  EXPECT_FLOAT_EQ(scene->buildings[1].grid.box_min.y, 10.0f);
  EXPECT_EQ(scene->buildings[1].grid.row, 1);

  // One facade quad per window cell; the cells' kinds, mirroring and variants.
  ASSERT_NE(facade(b), nullptr);
  EXPECT_EQ(facade(b)->vertex_count, 6u * 8u * 4u);
  EXPECT_EQ(g->cells[0][0].kind, 1);            // face 0, its back column
  EXPECT_EQ(g->cells[0][4].kind, 0);            // front column 0
  EXPECT_EQ(g->cells[0][5].flags & 1, 1);       // front column 1 is drawn mirrored
  EXPECT_EQ(g->cells[2][4].variant, (0 * 5 + 2 * 7 + 4 * 13) & 15);
  int v = b->cell_quads[0][5];
  ASSERT_GE(v, 0);
  EXPECT_FLOAT_EQ(facade(b)->texcoords[2 * v], 0.5f);  // mirrored: the kind's right edge first
  // Front column 0 of the lowest storey: from the front left corner up 3, in the building's frame.
  v = b->cell_quads[0][4];
  EXPECT_FLOAT_EQ(facade(b)->positions[3 * v + 0], -10.0f);
  EXPECT_FLOAT_EQ(facade(b)->positions[3 * v + 1], -5.0f);
  EXPECT_FLOAT_EQ(facade(b)->positions[3 * v + 2], 6.0f);
  EXPECT_FLOAT_EQ(facade(b)->positions[3 * (v + 2) + 2], 9.0f);

  // The texture sheet's window: kind 0 has its rectangle and two openable halves.
  EXPECT_EQ(g->broken_kind_mask, 1);
  EXPECT_FLOAT_EQ(b->column_defs[0].x0, 24.0f / 128.0f * 5.0f);
  EXPECT_FLOAT_EQ(b->column_defs[0].x1, 104.0f / 128.0f * 5.0f);
  EXPECT_FLOAT_EQ(b->column_defs[0].y0, 3.0f * (1.0f - 80.0f / 128.0f));
  EXPECT_FLOAT_EQ(b->column_defs[0].y1, 3.0f * (1.0f - 32.0f / 128.0f));
  EXPECT_LT(b->column_defs[1].x0, 0.0f);
  EXPECT_FLOAT_EQ(b->openables[0][1].x0, 2.5f);
  EXPECT_EQ(b->opens_horizontally[0][1], 1);
  EXPECT_FLOAT_EQ(b->crack_scale, 0.125f);

  // Models: the ground floor and the level-0 roof show; damaged roofs, frames and rubble wait.
  EXPECT_EQ(hidden(scene, b->ground_floor_instance), 0);
  EXPECT_EQ(hidden(scene, b->roof_instances[0]), 0);
  for (int level = 1; level < 4; level++) EXPECT_EQ(hidden(scene, b->roof_instances[level]), 1);
  EXPECT_EQ(hidden(scene, b->rubble_instance), 1);
  EXPECT_EQ(hidden(scene, b->skeletons[0]), 1);
  EXPECT_EQ(b->damaged_skeletons[0], -1);
  EXPECT_FLOAT_EQ(scene->render.models.instances[b->roof_instances[0]].world_matrix.m[14], 24.0f);
  EXPECT_EQ(b->instance_end - b->instance_first, 1 + 1 + 6 + 4 + 1);  // lobby, wall, frames, roofs, rubble
}

// A small city file whose block lists 512 buildings that all name one instance set: the block
// loader makes every one of them, each a whole record of its own (its time is bench_block_load's).
// A building instance's own objects stand about the building's centre, belong to it (they
// move with it) and are among its instances; a distant building places none.
TEST(BuildingRecord, TheInstancesObjectsArePlacedAsTheBuildings) {
  const float at[3] = {1, 2, 10.5f};
  BuildingCity city(
      [](ForgeProps* fp) {
        const int sign = forge_props_add_set(fp, "RoofSign");
        forge_props_string(fp, sign, "Shape|Shape", "shop_roof");
        forge_props_string(fp, sign, "Script|ScriptName", "Sign.bsf");
      },
      [&at](ForgeProps* fp, int def) {
        const int shop = forge_building_instance(fp, def, "S", "Shop", 5, 0);
        forge_object_instance(fp, shop, "SignRow", "RoofSign", at, 0.0f);
      });
  ASSERT_NE(city.files, nullptr);
  WorldScene* scene = city.scene;
  ASSERT_EQ(building_instantiate(city.files, scene, city.instance(0), 10.0f, 0.0f, 0), 1);
  EXPECT_EQ(scene->not_found_count, 0);
  EXPECT_EQ(scene->current_building, -1);
  ASSERT_EQ(scene->placed_object_count, 1);
  const PlacedObject* o = &scene->placed_objects[0];
  EXPECT_EQ(o->building, 0);
  EXPECT_STREQ(props_set_name(o->template_set), "RoofSign");
  const Building* b = &scene->buildings[0];
  EXPECT_GE(o->main_instance, b->instance_first);
  EXPECT_LT(o->main_instance, b->instance_end);
  const Mat4& m = scene->render.models.instances[o->main_instance].world_matrix;
  EXPECT_FLOAT_EQ(m.m[12], 5 + 2.5f * 2 + 1);  // the shop's centre (x0 + 2.5 x width, 5) + the location
  EXPECT_FLOAT_EQ(m.m[13], 5 + 2);
  EXPECT_FLOAT_EQ(m.m[14], 10.5f);
  // The same instance as a distant building places its own models only.
  const int32_t instances = scene->render.models.instance_count;
  ASSERT_EQ(building_instantiate(city.files, scene, city.instance(0), 10.0f, 0.0f, 1), 1);
  EXPECT_EQ(scene->placed_object_count, 1);
  EXPECT_EQ(scene->render.models.instance_count - instances, b->instance_end - b->instance_first - 1);
}

TEST(BuildingRecord, BlockListingFiveHundredTwelveBuildingsLoadsThemAll) {
  const int count = 512;
  BuildingCity city(nullptr, [](ForgeProps* fp, int def) { forge_repeated_building(fp, def, "Many", "Shop", 5, 512); });
  ASSERT_NE(city.files, nullptr);
  WorldScene* scene = city.scene;
  ASSERT_EQ(world_load_block(city.files, "A", 0, scene, nullptr, building_city_ops()), 0);
  ASSERT_EQ(scene->building_count, count);
  EXPECT_EQ(scene->surrounding_building_count, 0);
  EXPECT_EQ(scene->not_found_count, 0);
  const InstanceTable* t = &scene->render.models;
  for (int i = 0; i < count; i++) {
    const Building* b = &scene->buildings[i];
    ASSERT_EQ(b->grid.storey_count, 3) << i;
    ASSERT_FLOAT_EQ(b->grid.box_min.x, 5.0f) << i;
    ASSERT_GE(b->ground_floor_instance, 0) << i;
    ASSERT_LT(b->instance_end, t->instance_count + 1) << i;
    // Each building's instances and saved matrices are its own, after the previous one's.
    if (i > 0) {
      ASSERT_EQ(b->instance_first, scene->buildings[i - 1].instance_end) << i;
    }
    ASSERT_EQ(building_index(scene, b), i);
  }
  // The last building works like the first: a hit on its lowest storey takes.
  Building* last = &scene->buildings[count - 1];
  EXPECT_EQ(last->grid.storey_hp[0], scene->buildings[0].grid.storey_hp[0]);
  EXPECT_NE(bdmg_hit(&last->grid, vec3(7.5f, last->grid.box_min.y, 7.5f), 2.0f), 0);
}

TEST(BuildingRecord, DamagedTemplatesGiveTheirFailuresOrDefaults) {
  struct Case {
    const char* name;
    std::function<void(ForgeProps*)> add;  // adds the template "X"
    int records;
    int storeys, front, side;
    int missing;                            // models and templates counted missing
    int wall;                               // 1 when the building has a wall item
    float top;                              // the box top, checked when above 0
  };
  auto tmpl = [](ForgeBuildingTemplate t, std::function<void(ForgeProps*, int)> extra = nullptr) {
    return [t, extra](ForgeProps* fp) {
      int s = forge_building_template(fp, t);
      if (extra) extra(fp, s);
    };
  };
  ForgeBuildingTemplate no_size = plain_template(-1, -1, 1);
  ForgeBuildingTemplate sixty = plain_template(2, 2, 60);
  ForgeBuildingTemplate no_sheet = plain_template(2, 2, 1);
  no_sheet.texture_sheet = "no_such_texture";
  ForgeBuildingTemplate odd_shapes = plain_template(2, 2, 1);
  odd_shapes.floors[0].shapes = {-5, 7, 1, 2, 0, 0};
  ForgeBuildingTemplate no_rubble = plain_template(2, 2, 1);
  no_rubble.rubble = "no_rubble";
  ForgeBuildingTemplate long_shapes = plain_template(2, 2, 1);
  long_shapes.floors[0].shapes.assign(70, 1);
  const Case cases[] = {
      {"size defaults to 1 by 2", tmpl(no_size), 1, 1, 1, 2, 0, 1, 10.5f},
      {"width as text", tmpl(no_size, [](ForgeProps* fp, int s) { forge_props_string(fp, s, "Width", "four"); }), 1,
       1, 1, 2, 0, 1, -1},
      {"zero width", tmpl(plain_template(0, 2, 2)), 0, 0, 0, 0, 0, 0, -1},
      {"negative depth",
       tmpl(plain_template(2, -1, 2), [](ForgeProps* fp, int s) { forge_props_float(fp, s, "depth", -3.0f); }), 0, 0,
       0, 0, 0, 0, -1},
      {"more cells than a row holds", tmpl(plain_template(40, 5, 2)), 0, 0, 0, 0, 0, 0, -1},
      {"huge width", tmpl(plain_template(2, 2, 2), [](ForgeProps* fp, int s) { fp->sets[s].props[0].value = 0x7f7fffffu; }),
       0, 0, 0, 0, 0, 0, -1},
      {"no floors", tmpl(plain_template(2, 2, 0)), 0, 0, 0, 0, 0, 0, -1},
      {"floors that are no sets",
       tmpl(plain_template(2, 2, 2),
            [](ForgeProps* fp, int s) {
              forge_props_string(fp, s, "Floor|", "NoSuchFloor");
              forge_props_int(fp, s, "Floor|", 7);
            }),
       1, 2, 2, 2, 0, 1, -1},
      {"floors past 48 are ignored", tmpl(sixty), 1, 48, 2, 2, 0, 1, 3.0f * 48 + 7.5f},
      {"window shapes that are no list",
       tmpl(no_size,
            [](ForgeProps* fp, int s) {
              for (ForgeProp& p : fp->sets[s].props)
                if (p.name == "Floor|")
                  for (ForgeProp& q : fp->sets[p.target].props)
                    if (q.name == "ShapeSet") q.type = FORGE_PROP_INTEGER, q.value = 3;
            }),
       1, 1, 1, 2, 0, 1, -1},
      {"more shapes than cells", tmpl(long_shapes), 1, 1, 2, 2, 0, 1, -1},
      {"odd shape numbers", tmpl(odd_shapes), 1, 1, 2, 2, 0, 1, -1},
      {"sheet that is no texture", tmpl(no_sheet), 1, 1, 2, 2, 0, 0, -1},
      {"missing models", tmpl(no_rubble, [](ForgeProps* fp, int s) {
         int list = forge_props_add_set(fp, "Roofs", 0);
         forge_props_ref(fp, s, "ShapeSet|TopFloorShapes", list);
         forge_props_string(fp, list, "r", "no_roof", FORGE_PROP_LIST_ELEMENT);
       }), 1, 1, 2, 2, 1, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BuildingCity city(c.add, [](ForgeProps* fp, int def) { forge_building_instance(fp, def, "I", "X", 0, 0); });
    ASSERT_NE(city.files, nullptr);
    EXPECT_EQ(building_instantiate(city.files, city.scene, city.instance(0), 10.0f, 0.0f, 0), c.records);
    EXPECT_EQ(city.scene->not_found_count, c.missing);
    if (!c.records) continue;
    const Building* b = &city.scene->buildings[0];
    EXPECT_EQ(b->grid.storey_count, c.storeys);
    EXPECT_EQ(b->grid.front_columns, c.front);
    EXPECT_EQ(b->grid.side_columns, c.side);
    EXPECT_EQ(b->wall_item >= 0, c.wall == 1);
    if (c.top > 0.0f) {
      EXPECT_FLOAT_EQ(b->grid.box_max.z, c.top);
    }
    for (int row = 0; row < BDMG_MAX_ROWS; row++)
      for (int cell = 0; cell < BDMG_MAX_CELLS; cell++) ASSERT_LE(b->grid.cells[row][cell].kind, 3);
    // The building takes hits and steps like any other.
    const Vec3 hit = vec3(b->grid.box_min.x + 2.5f, b->grid.box_min.y, 7.5f);
    bdmg_hit(&city.scene->buildings[0].grid, hit, 2.0f);
    buildings_update(city.scene, 1.0f / 30.0f, nullptr);
  }
  // A template file cut in half does not open: the template counts as missing.
  BuildingCity cut(nullptr, [](ForgeProps* fp, int def) { forge_building_instance(fp, def, "I", "Tower", 0, 0); }, true);
  ASSERT_NE(cut.files, nullptr);
  EXPECT_EQ(building_instantiate(cut.files, cut.scene, cut.instance(0), 10.0f, 0.0f, 0), 0);
  EXPECT_EQ(cut.scene->not_found_count, 1);
}

TEST(BuildingRecord, TextureSheetLimitsItsColumnDefinitions) {
  auto sheet = [](float ref_width, int outline_numbers) {
    return [=](ForgeProps* fp) {
      ForgeTextureSheet s;
      s.name = "odd_sheet";
      s.ref_width = ref_width;
      s.columns.push_back({2, {32, 0, 40, 16}, {}});
      int set = forge_texture_sheet(fp, s);
      int column = -1;
      for (const ForgeProp& p : fp->sets[set].props)
        if (p.name == "ColumnDef|") column = p.target;
      if (outline_numbers != 4)
        for (ForgeProp& p : fp->sets[column].props)
          if (p.name == "Outline|") {
            int list = forge_props_add_set(fp, "Short", 0);
            for (int k = 0; k < outline_numbers; k++) forge_props_float(fp, list, "n", 1.0f, FORGE_PROP_LIST_ELEMENT);
            p.target = list;
          }
      ForgeBuildingTemplate t = plain_template(2, 2, 1);
      t.texture_sheet = "odd_sheet";
      forge_building_template(fp, t);
    };
  };
  struct Case {
    float ref_width;
    int outline_numbers;
    int defined;
  };
  for (const Case& c : {Case{512, 4, 1}, Case{100, 4, 0}, Case{3, 4, 0}, Case{512, 3, 0}}) {
    SCOPED_TRACE(std::to_string(c.ref_width) + " " + std::to_string(c.outline_numbers));
    BuildingCity city(sheet(c.ref_width, c.outline_numbers),
                      [](ForgeProps* fp, int def) { forge_building_instance(fp, def, "I", "X", 0, 0); });
    ASSERT_EQ(building_instantiate(city.files, city.scene, city.instance(0), 10.0f, 0.0f, 0), 1);
    const Building* b = &city.scene->buildings[0];
    EXPECT_EQ(b->grid.broken_kind_mask, c.defined ? 4 : 0);
    if (c.defined) {
      EXPECT_FLOAT_EQ(b->column_defs[2].x0, 0.0f);  // the second tile, wrapped
    }
  }
}

TEST(WallMesh, CracksRoomsAndTextureRowsFollowTheGrid) {
  BuildingCity city(nullptr, [](ForgeProps* fp, int def) { forge_building_instance(fp, def, "T", "Tower", -20, 0); });
  ASSERT_EQ(building_instantiate(city.files, city.scene, city.instance(0), 10.0f, 0.0f, 0), 1);
  Building* b = &city.scene->buildings[0];
  // Rooms behind every intact kind-0 window: front columns 0 and 2 of six storeys.
  auto intact_kind0 = [&] {
    uint32_t n = 0;
    for (int s = 0; s < b->grid.storey_count; s++)
      for (int c = 0; c < 4; c++) {
        const WallCell* cell = &b->grid.cells[b->grid.storey_rows[s]][4 + c];
        n += cell->level == 0 && cell->kind == 0;
      }
    return n;
  };
  EXPECT_EQ(intact_kind0(), 12u);
  EXPECT_EQ(b->wall[WALL_INNER_WINDOWS].mesh->vertex_count, 12u * 4u);
  EXPECT_EQ(b->wall[WALL_CRACKS].mesh->vertex_count, 0u);
  rng_set_seed(77);
  // Break front column 2 of storey 3 to its end.
  const Vec3 hit = vec3(-20.0f + 12.5f, 0.0f, 6.0f + 9.0f + 1.5f);
  for (int i = 0; i < 5; i++) bdmg_hit(&b->grid, hit, 2.0f);
  EXPECT_EQ(b->grid.cells[3][6].level, 3);
  building_update_geometry(city.scene, b);
  building_set_facade_rows(b);
  EXPECT_LT(intact_kind0(), 12u);  // the cell and the storey above it
  EXPECT_EQ(b->wall[WALL_INNER_WINDOWS].mesh->vertex_count, intact_kind0() * 4u);
  EXPECT_GT(b->wall[WALL_CRACKS].mesh->vertex_count, 0u);
  const ShapeMesh* f = facade(b);
  int v = b->cell_quads[3][6];
  EXPECT_FLOAT_EQ(f->texcoords[2 * v + 1], 1.0f);      // bottom edge of the destroyed row
  EXPECT_FLOAT_EQ(f->texcoords[2 * (v + 2) + 1], 0.75f);
  // Crack alphas are the corner levels over 3.
  const ShapeMesh* cracks = b->wall[WALL_CRACKS].mesh;
  float most = 0.0f;
  for (uint32_t k = 0; k < cracks->vertex_count; k++) most = std::max(most, cracks->colors[4 * k + 3]);
  EXPECT_GT(most, 0.3f);
  // Every wall quad keeps the outward normal of its face, for the renderer's lighting.
  auto normal = [](const ShapeMesh* m, uint32_t k) {
    return std::vector<float>{m->normals[3 * k], m->normals[3 * k + 1], m->normals[3 * k + 2]};
  };
  const std::vector<float> front{0.0f, -1.0f, 0.0f}, left{-1.0f, 0.0f, 0.0f};
  for (const ShapeMesh* m : {f, cracks, (const ShapeMesh*)b->wall[WALL_INNER_WINDOWS].mesh}) ASSERT_TRUE(m->normals);
  ASSERT_GE(b->cell_quads[3][0], 0);
  for (uint32_t k = 0; k < 4; k++) {
    EXPECT_EQ(normal(f, (uint32_t)v + k), front);
    EXPECT_EQ(normal(f, (uint32_t)b->cell_quads[3][0] + k), left);
  }
  for (uint32_t k = 0; k < cracks->vertex_count; k++) {
    const std::vector<float> n = normal(cracks, k);
    EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0f, 1e-5f) << k;
  }
  // Cells of a fallen storey shrink to nothing on the facade.
  bdmg_destroy_storey(&b->grid, 1);
  for (int i = 0; i < 20; i++) bdmg_collapse_step(&b->grid, 0.05f);
  building_place_facade(b);
  v = b->cell_quads[0][4];
  EXPECT_FLOAT_EQ(f->positions[3 * v + 2], f->positions[3 * (v + 2) + 2]);
  // The storey above came down: row 1's cells now start at 6.
  v = b->cell_quads[1][4];
  EXPECT_NEAR(f->positions[3 * v + 2], 6.0f, 0.5f);
}

// A reset frees the mesh's arrays and allocates them for the quads asked (one at least): after
// room for ten, room for two is two quads' arrays, not the ten kept, and the mesh is empty.
TEST(WallMesh, AResetAllocatesTheArraysForTheQuadsAsked) {
  ShapeMesh m{};
  QuadMesh q{};
  q.mesh = &m;
  const Vec3 p[4] = {vec3(0, 0, 0), vec3(1, 0, 0), vec3(1, 0, 1), vec3(0, 0, 1)};
  const float uv[8] = {}, rgba[16] = {};
  struct Row {
    uint32_t quads, room;
  } rows[] = {{10, 10}, {2, 2}, {0, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.quads);
    ASSERT_EQ(quadmesh_reset(&q, r.quads), 0);
    EXPECT_EQ(q.capacity, r.room);
    EXPECT_EQ(m.vertex_count, 0u);
    const std::pair<void*, size_t> arrays[] = {{m.positions, 48}, {m.normals, 48}, {m.texcoords, 32},
                                                {m.colors, 64}, {m.triangles, 24}};
    for (const auto& [array, per_quad] : arrays) {
      ASSERT_TRUE(array);
      EXPECT_GE(malloc_usable_size(array), per_quad * r.room);
      EXPECT_LT(malloc_usable_size(array), per_quad * (r.room + 1));
    }
    for (uint32_t k = 0; k < r.room; k++) EXPECT_GE(quadmesh_add(&q, p, uv, rgba, vec3(0, -1, 0)), 0);
    EXPECT_EQ(quadmesh_add(&q, p, uv, rgba, vec3(0, -1, 0)), -1);  // full
  }
  free(m.positions);
  free(m.normals);
  free(m.texcoords);
  free(m.colors);
  free(m.triangles);
}

// The openings overlay follows its openings: at every step of windows opening (one growing
// across), standing open, a storey going (the bands sink) and a window closing until it goes,
// the overlay the update made is what making it again gives, and it keeps no room beyond its
// quads: the room of an opening whose row lost its storey, and of a closed window, is freed.
TEST(WallMesh, OpeningsOverlayIsWhatMakingItAgainGives) {
  BuildingCity city(framed_template, [](ForgeProps* fp, int def) { forge_building_instance(fp, def, "F", "Framed", 0, 0); });
  WorldScene* scene = city.scene;
  ASSERT_EQ(building_instantiate(city.files, scene, city.instance(0), 10.0f, 0.0f, 0), 1);
  Building* b = &scene->buildings[0];
  DamageGrid* g = &b->grid;
  const ShapeMesh* overlay = b->wall[WALL_OPENINGS].mesh;
  ASSERT_TRUE(overlay);
  static const float rect[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  for (int i = 0; i < 60; i++) {
    int set = 1;
    if (i == 0) set = bdmg_set_opening(g, 1, 1, 0, 1, 0.5f, rect, 0);
    if (i == 2) set = bdmg_set_opening(g, 2, 0, 1, 1, 0.4f, rect, 1);
    if (i == 20) bdmg_destroy_storey(g, 1);
    if (i == 45) set = bdmg_set_opening(g, 2, 0, 1, 0, 0.3f, rect, 1);
    ASSERT_EQ(set, 1) << "step " << i;
    buildings_update(scene, 0.1f, nullptr);
    const std::vector<float> made = mesh_bytes(overlay);
    building_update_openings(b);
    ASSERT_EQ(mesh_bytes(overlay), made) << "step " << i << ", openings " << g->opening_count;
    EXPECT_EQ(b->wall[WALL_OPENINGS].capacity, overlay->vertex_count / 4) << "step " << i;
    if (overlay->vertex_count == 0) {
      EXPECT_EQ(overlay->positions, nullptr) << "step " << i;
    }
  }
  EXPECT_EQ(g->opening_count, 1);  // the closed one went
  EXPECT_EQ(b->wall[WALL_OPENINGS].capacity, 1u);  // made again for the one left

  // An opening on a row that has no storey adds no quad, and no room is kept for it.
  int bare_row = 0;
  while (bare_row < BDMG_MAX_ROWS && bdmg_storey_index(g, bare_row) >= 0) bare_row++;
  ASSERT_LT(bare_row, BDMG_MAX_ROWS);
  g->openings[g->opening_count] = g->openings[0];
  g->openings[g->opening_count++].row = bare_row;
  building_update_openings(b);
  EXPECT_EQ(overlay->vertex_count, 4u);
  EXPECT_EQ(b->wall[WALL_OPENINGS].capacity, 1u);
  g->opening_count--;
  // The last window closes: the overlay keeps no room at all.
  const WindowOpening last = g->openings[0];
  ASSERT_EQ(bdmg_set_opening(g, last.row, last.column, last.kind, 0, 0.3f, rect, last.flag), 1);
  for (int i = 0; i < 10 && g->opening_count > 0; i++) buildings_update(scene, 0.1f, nullptr);
  ASSERT_EQ(g->opening_count, 0);
  EXPECT_EQ(overlay->vertex_count, 0u);
  EXPECT_EQ(b->wall[WALL_OPENINGS].capacity, 0u);
  EXPECT_EQ(overlay->positions, nullptr);
}

// The sway the buildings hand out (the animation's offset, a cell's information) is kept from
// the building's last move while the grid's sway fields stay: after every step of two sways,
// and after the fields change between steps (a hit restarts the sway, the terms are rewritten,
// the clock moves on without a move), it is what working it out from the grid gives.
TEST(BuildingsUpdate, KeptSwayIsTheGridsSway) {
  BuildingCity city(framed_template, [](ForgeProps* fp, int def) { forge_building_instance(fp, def, "F", "Framed", 0, 0); });
  WorldScene* scene = city.scene;
  ASSERT_EQ(building_instantiate(city.files, scene, city.instance(0), 10.0f, 0.0f, 0), 1);
  DamageGrid* g = &scene->buildings[0].grid;
  auto same = [&](int step, const char* what) {
    const float fresh = bdmg_sway(g);
    const float handed = buildings_sway_offset(scene, 0);
    WorldCellInfo info{};
    ASSERT_EQ(building_cell_info(scene, 0, 1, 0, &info), 0);
    EXPECT_EQ(std::memcmp(&handed, &fresh, sizeof fresh), 0) << "step " << step << ", " << what << ": " << handed << " " << fresh;
    EXPECT_EQ(std::memcmp(&info.sway, &fresh, sizeof fresh), 0) << "step " << step << ", " << what;
  };
  float largest = 0.0f;
  for (int i = 0; i < 60; i++) {
    if (i == 0 || i == 30) bdmg_damage_cell(g, 0, 1, 1, 0, 0.5f);  // a sway starts
    buildings_update(scene, 1.0f / 30.0f, nullptr);
    same(i, "after the step");
    largest = std::fmax(largest, std::fabs(bdmg_sway(g)));
    if (i == 5) {
      bdmg_damage_cell(g, 0, 0, 1, 0, 0.5f);
      same(i, "restarted");
    }
    if (i == 10) {
      for (SwayTerm& t : g->sway_terms) t.amplitude *= 2.0f;
      same(i, "terms rewritten");
    }
    if (i == 15) {
      bdmg_collapse_step(g, 1.0f / 30.0f);
      same(i, "the clock moved on");
    }
  }
  EXPECT_GT(largest, 0.0f);
}

TEST(BuildingLighting, RigPointAndRamp) {
  BuildingLightRig rig;
  const float ambient[3] = {0.2f, 0.2f, 0.2f};
  const float dirs[2][3] = {{0, 2, 0}, {0, 0, -1}};
  const float colors[2][3] = {{0.5f, 0.5f, 0.5f}, {1, 1, 1}};
  building_lighting_setup(&rig, ambient, 2, dirs, colors, 10.0f, 20.0f, 0.4f);
  EXPECT_FLOAT_EQ(rig.light_directions[0].y, 1.0f);  // normalised
  EXPECT_FLOAT_EQ(rig.ramp_slope, 0.04f);
  float out[3];
  building_light_point(&rig, vec3(0, 0, 5), vec3(0, -1, 0), out);  // the front faces the first light
  EXPECT_FLOAT_EQ(out[0], 0.7f);
  building_light_point(&rig, vec3(0, 0, 15), vec3(0, 0, 1), out);  // a roof under the second, ramped
  EXPECT_FLOAT_EQ(out[1], 1.0f);
  EXPECT_FLOAT_EQ(building_light_ramp(&rig, 10.0f), 0.0f);
  EXPECT_FLOAT_EQ(building_light_ramp(&rig, 15.0f), 0.2f);
  EXPECT_FLOAT_EQ(building_light_ramp(&rig, 99.0f), 0.4f);
  building_light_ambient(&rig, 12.5f, out);
  EXPECT_FLOAT_EQ(out[2], 0.3f);
  // Without lights the ambient given is kept: a block lit only by its default white ambient
  // keeps white buildings.
  const float white[3] = {1, 1, 1};
  building_lighting_setup(&rig, white, 0, nullptr, nullptr, 0, 0, 0);
  EXPECT_EQ(rig.light_count, 0);
  building_light_point(&rig, vec3(0, 0, 0), vec3(0, -1, 0), out);
  EXPECT_FLOAT_EQ(out[0], 1.0f);
  EXPECT_FLOAT_EQ(rig.ramp_slope, 0.0f);
}

TEST(BuildingLighting, BackRowInTheShadowOfItsFrontNeighbour) {
  BuildingCity city(nullptr, [](ForgeProps* fp, int def) {
    forge_building_instance(fp, def, "F", "Tower", -20, 0);
    forge_building_instance(fp, def, "B", "Tower", -35, 1);
    forge_building_instance(fp, def, "R", "Shop", 10, 1);
  });
  WorldScene* scene = city.scene;
  for (int i = 0; i < 3; i++) building_instantiate(city.files, scene, city.instance(i), 10.0f, 0.0f, 0);
  shadow_blob_style_init(&scene->render.blob_shadow);
  scene->render.light_count = 1;
  scene->render.light_colors[0][0] = scene->render.light_colors[0][1] = scene->render.light_colors[0][2] = 0.6f;
  scene->render.light_directions[0][1] = 1.0f;  // from the front
  scene->render.ambient[0] = scene->render.ambient[1] = scene->render.ambient[2] = 0.3f;
  std::string out;
  {
    ForgeTracing on;
    testing::internal::CaptureStdout();
    buildings_prepare(scene, PropertySet{});
    out = testing::internal::GetCapturedStdout();
  }
  const Building* back = &scene->buildings[1];
  EXPECT_EQ(back->neighbours[0], 0);  // the front Tower, to its right in front
  EXPECT_EQ(back->neighbours[1], 2);  // the Shop beside it in the back row
  EXPECT_TRUE(back->shadow_bits & BUILDING_SHADE_FRONT);
  EXPECT_NE(out.find("building 1 (x -35 .. -15): its front in the shadow of building 0 / 2\n"), std::string::npos)
      << out;
  EXPECT_EQ(out.find("building 0 ("), std::string::npos) << out;
  // The front vertex under the shadow is darker than one beside it in the sun; the facade
  // takes the vertex colours.
  const float* shaded = back->crack_colors[1][BDMG_FACE_FRONT][3];  // x = -20
  const float* sunny = back->crack_colors[1][BDMG_FACE_FRONT][0];   // x = -35
  EXPECT_LT(shaded[0], sunny[0] - 0.05f);
  EXPECT_FLOAT_EQ(sunny[0], 0.9f);
  int v = back->cell_quads[0][4];
  EXPECT_FLOAT_EQ(facade(back)->colors[4 * v], back->crack_colors[0][BDMG_FACE_FRONT][0][0]);
  // The front row's lobby got a lit copy of its own.
  const Building* front = &scene->buildings[0];
  ASSERT_GE(front->collected_count, 2);
  EXPECT_NE(front->collected[0].lit_mesh, front->collected[0].source_mesh);
}

// A lit model in a neighbour's shadow is lit again when the sway moves it across: its light
// reads only its height and normal, but its shade follows its place.
TEST(BuildingLighting, ShadedModelsAreLitAgainWhenTheyMoveAcross) {
  BuildingCity city(nullptr, [](ForgeProps* fp, int def) { forge_building_instance(fp, def, "B", "Tower", -35, 1); });
  WorldScene* scene = city.scene;
  building_instantiate(city.files, scene, city.instance(0), 10.0f, 0.0f, 0);
  shadow_blob_style_init(&scene->render.blob_shadow);
  buildings_prepare(scene, PropertySet{});
  Building* b = &scene->buildings[0];
  ASSERT_GE(b->collected_count, 1);
  auto colours = [&]() {
    std::vector<float> out;
    for (int i = 0; i < b->collected_count; i++) {
      const ShapeMeshList* lit = &scene->render.models.meshes[b->collected[i].lit_mesh].list;
      for (uint32_t s = 0; s < lit->mesh_count; s++)
        out.insert(out.end(), lit->meshes[s].colors, lit->meshes[s].colors + 4 * lit->meshes[s].vertex_count);
    }
    return out;
  };
  // A shade that deepens over the first 5 units from the building's left side, over every point.
  BuildingShadowPrism* p = &b->prism;
  std::memset(p, 0, sizeof *p);
  p->side = 1;
  p->plane_a[3] = -b->grid.box_min.x;
  p->plane_b[3] = 1e6f;
  p->plane_slope[3] = 1e6f;
  p->front_limit = 1e6f;
  b->prism_valid = 1;
  b->prism_revision++;
  b->neighbours[0] = b->neighbours[1] = -1;
  building_rebuild_geometry(scene, b, 1);
  const std::vector<float> before = colours();
  for (int i = 0; i < b->collected_count; i++) {
    const int instance = scene->render.models.draw_items[b->collected[i].draw_item].instance;
    Mat4 m = scene->render.models.instances[instance].world_matrix;
    m.m[12] += 0.5f;
    building_place_instance(scene, b, instance, &m);
  }
  building_rebuild_geometry(scene, b, 1);
  const std::vector<float> kept = colours();
  EXPECT_NE(kept, before);
  for (int i = 0; i < b->collected_count; i++) b->collected[i].lit_made = 0;
  building_rebuild_geometry(scene, b, 1);
  EXPECT_EQ(colours(), kept);
}

// Every draw entry of the building's own models gets a lit copy, a skinned one too.
TEST(BuildingLighting, ASkinnedDrawEntryIsCollectedToo) {
  BuildingCity city(nullptr, [](ForgeProps* fp, int def) { forge_building_instance(fp, def, "B", "Tower", -35, 1); });
  WorldScene* scene = city.scene;
  building_instantiate(city.files, scene, city.instance(0), 10.0f, 0.0f, 0);
  Building* b = &scene->buildings[0];
  InstanceTable* t = &scene->render.models;
  int d = b->draw_first;
  while (d < b->draw_end && t->draw_items[d].instance != b->ground_floor_instance) d++;
  ASSERT_LT(d, b->draw_end);
  const uint32_t source = t->draw_items[d].mesh;
  t->draw_items[d].skin = skin_state_new(&t->meshes[source].list);
  buildings_prepare(scene, PropertySet{});
  int collected = 0;
  for (int i = 0; i < b->collected_count; i++) collected |= b->collected[i].draw_item == d;
  EXPECT_TRUE(collected);
  EXPECT_NE(t->draw_items[d].mesh, source);
}

TEST(BuildingsUpdate, RegionsOfTheCollisionWorld) {
  BuildingCity city(nullptr, [](ForgeProps* fp, int def) {
    forge_building_instance(fp, def, "F", "Tower", -20, 0);
    forge_building_instance(fp, def, "B", "Shop", 0, 1);
  });
  WorldScene* scene = city.scene;
  for (int i = 0; i < 2; i++) building_instantiate(city.files, scene, city.instance(i), 10.0f, 0.0f, 0);
  WorldBuildingRegion r{};
  ASSERT_EQ(building_region(scene, 0, &r), 0);
  EXPECT_FLOAT_EQ(r.max[2], 25.5f);
  EXPECT_EQ(r.back_row, 0);
  EXPECT_EQ(r.state, BUILDING_STANDING);
  EXPECT_EQ(r.sinking, 0);
  ASSERT_EQ(building_region(scene, 1, &r), 0);
  EXPECT_EQ(r.back_row, 1);
  EXPECT_EQ(building_region(scene, 2, &r), -1);
  // A sinking storey marks its region; its window cells lie lower while it sinks.
  bdmg_destroy_storey(&scene->buildings[0].grid, 2);
  ASSERT_EQ(building_region(scene, 0, &r), 0);
  EXPECT_EQ(r.sinking, 1);
  WorldCellInfo cell{};
  ASSERT_EQ(building_cell_info(scene, 0, 1, 2, &cell), 0);
  EXPECT_EQ(cell.level, 3);
  EXPECT_FLOAT_EQ(cell.position[0], -20.0f + 12.5f);
  EXPECT_FLOAT_EQ(cell.position[2], 9.0f);
  EXPECT_EQ(building_cell_info(scene, 0, 1, 4, &cell), -1);  // no fifth column
  EXPECT_EQ(building_cell_info(scene, 0, 40, 0, &cell), -1);  // no such storey
  instances_update_visibility(scene);
  EXPECT_EQ(scene->buildings_frozen, 1);
  // The razed block hides the buildings but leaves their rubble as it was, and the update
  // leaves them alone.
  const Building* b = &scene->buildings[0];
  EXPECT_EQ(hidden(scene, b->ground_floor_instance), 1);
  EXPECT_EQ(hidden(scene, b->rubble_instance), 1);
  float clock = b->grid.sink;
  buildings_update(scene, 0.5f, nullptr);
  EXPECT_FLOAT_EQ(b->grid.sink, clock);
  BuildingSummary sums[4];
  ASSERT_EQ(buildings_summaries(scene, sums, 4), 2);
  EXPECT_EQ(sums[1].front_columns, 2);
  EXPECT_EQ(buildings_summaries(scene, sums, 1), 1);
}

TEST(BuildingsUpdate, RebuildsWaitAtMostFourFrames) {
  BuildingCity city(nullptr, [](ForgeProps* fp, int def) {
    forge_building_instance(fp, def, "A", "Shop", -20, 0);
    forge_building_instance(fp, def, "B", "Shop", 0, 0);
  });
  WorldScene* scene = city.scene;
  for (int i = 0; i < 2; i++) building_instantiate(city.files, scene, city.instance(i), 10.0f, 0.0f, 0);
  for (int i = 0; i < 8; i++) buildings_update(scene, 1.0f / 30.0f, nullptr);  // the first decals
  Building* a = &scene->buildings[0];
  Building* b = &scene->buildings[1];
  ASSERT_EQ(b->rebuild_request_frame, -1);
  // Both want a rebuild every frame; the first takes the frame's budget, the second waits.
  std::vector<int> waited;
  for (int frame = 0; frame < 10; frame++) {
    a->grid.geometry_dirty = b->grid.geometry_dirty = 1;
    buildings_update(scene, 1.0f / 30.0f, nullptr);
    waited.push_back(b->rebuild_request_frame < 0 ? 0 : scene->building_frame - b->rebuild_request_frame);
  }
  // The second runs once its request has waited four frames, then waits again.
  EXPECT_EQ(waited, (std::vector<int>{0, 1, 2, 3, 0, 0, 1, 2, 3, 0})) << "a decal request shares the budget";
}

TEST(BuildingsUpdate, WaterTicksGroupSwayAndTheNobodyHitter) {
  BuildingCity city(nullptr, [](ForgeProps* fp, int def) {
    int a = forge_building_instance(fp, def, "A", "Shop", -20, 0);
    int b = forge_building_instance(fp, def, "B", "Shop", 0, 0);
    forge_props_string(fp, a, "BuildingGroup", "pair");
    forge_props_string(fp, b, "BuildingGroup", "PAIR");
  });
  WorldScene* scene = city.scene;
  for (int i = 0; i < 2; i++) building_instantiate(city.files, scene, city.instance(i), 10.0f, 0.0f, 0);
  WaterDef d{};
  d.columns = d.rows = 4;
  d.tile_size = 1.0f;
  scene->water[scene->water_count++] = water_create(&d, nullptr, 0);
  // A long frame steps the water at most seven times; short frames add up to whole ticks.
  buildings_update(scene, 1.0f, nullptr);
  EXPECT_NEAR(water_time(scene->water[0]), 7.0f / 30.0f, 1e-5f);
  buildings_update(scene, 1.0f / 60.0f, nullptr);
  EXPECT_NEAR(water_time(scene->water[0]), 8.0f / 30.0f, 1e-5f);

  // A member of a swaying group knows it.
  scene->buildings[0].grid.sway_left = 0.3f;
  buildings_update(scene, 1.0f / 30.0f, nullptr);
  EXPECT_EQ(scene->buildings[1].grid.group_swaying, 1);

  // The one-hit collapse is credited to nobody.
  Scores scores;
  Building* b = &scene->buildings[1];
  b->last_hitter = 2;
  bdmg_set_instant_collapse(1);
  EXPECT_EQ(bdmg_hit(&b->grid, vec3(2.5f, 0.0f, 7.5f), 2.0f), 1);
  bdmg_set_instant_collapse(0);
  buildings_update(scene, 1.0f / 30.0f, &scores.scorer);
  ASSERT_EQ(scores.events.size(), 1u);
  EXPECT_EQ(scores.events[0].kind, DAMAGE_EVENT_COLLAPSE);
  EXPECT_EQ(scores.events[0].hitter, -1);
  EXPECT_EQ(scores.events[0].building, 1);
  EXPECT_EQ(scores.events[0].level_count, 2 * 3);
  EXPECT_FLOAT_EQ(scores.events[0].position.x, 5.0f);
  EXPECT_EQ(b->grid.event_count, 0);
}

// A damage event goes to the scoring with the hitter's monster name from its monster row (for
// the template's per-monster storey steps), none when the hitter has no row with a body.
TEST(BuildingsUpdate, TheHittersMonsterNameGoesWithItsDamage) {
  BuildingCity city(nullptr, [](ForgeProps* fp, int def) { forge_building_instance(fp, def, "A", "Shop", 0, 0); });
  WorldScene* scene = city.scene;
  building_instantiate(city.files, scene, city.instance(0), 10.0f, 0.0f, 0);
  Building* b = &scene->buildings[0];
  ASSERT_GE(b->ground_floor_instance, 0);
  scene->monster_row_count = 2;
  scene->monster_rows[0].body = b->ground_floor_instance;  // any instance stands for a body
  scene->monster_rows[0].name = "Bruntle";
  scene->monster_rows[1].body = -1;
  scene->monster_rows[1].name = "Skarn";
  const struct {
    int hitter;
    const char* name;
  } cases[] = {{0, "Bruntle"}, {1, nullptr}, {-1, nullptr}};
  int storey = 0;  // a fresh window each time
  for (const auto& c : cases) {
    Scores scores;
    b->last_hitter = c.hitter;
    ASSERT_EQ(bdmg_hit(&b->grid, vec3(b->grid.box_min.x + 2.5f, b->grid.box_min.y, 7.5f + 3.0f * storey++), 2.0f), 1);
    buildings_update(scene, 1.0f / 30.0f, &scores.scorer);
    ASSERT_EQ(scores.events.size(), 1u) << c.hitter;
    EXPECT_EQ(scores.events[0].hitter, c.hitter);
    if (c.name)
      EXPECT_STREQ(scores.events[0].monster_name, c.name);
    else
      EXPECT_EQ(scores.events[0].monster_name, nullptr) << c.hitter;
  }
}

TEST(BuildingDebris, NewerDebrisReplacesAndDebrisDropsWithTheStoreys) {
  BuildingCity city(nullptr, [](ForgeProps* fp, int def) { forge_building_instance(fp, def, "T", "Tower", -20, 0); });
  WorldScene* scene = city.scene;
  building_instantiate(city.files, scene, city.instance(0), 10.0f, 0.0f, 0);
  Effects fx;
  ASSERT_NE(fx.manager, nullptr);
  const float at[3] = {-12.5f, 0.0f, 16.5f};
  auto entry = [&](int flags) {
    QueuedEffect e{};
    e.name = "smoke_puff";
    for (int i = 0; i < 3; i++) e.position[i] = at[i];
    e.building = 0;
    e.cell_storey = 3;
    e.cell_column = 1;
    e.debris_flags = flags;
    return e;
  };
  QueuedEffect first = entry(DEBRIS_FLAG_REPLACES | DEBRIS_FLAG_DROPS), second = entry(DEBRIS_FLAG_REPLACES | DEBRIS_FLAG_DROPS);
  int h1 = fx_start(fx.manager, "smoke_puff", at, nullptr, 1.0f), h2 = fx_start(fx.manager, "smoke_puff", at, nullptr, 1.0f);
  ASSERT_GE(h1, 0);
  EXPECT_EQ(building_cell_add_debris(scene, fx.manager, &first, h1), 1);
  EXPECT_EQ(building_cell_add_debris(scene, fx.manager, &second, h2), 2);
  // Without debris flags, or without a building or handle, nothing is kept.
  QueuedEffect plain = entry(0);
  EXPECT_EQ(building_cell_add_debris(scene, fx.manager, &plain, h2), 2);
  plain.building = -1;
  EXPECT_EQ(building_cell_add_debris(scene, fx.manager, &plain, h2), -1);
  EXPECT_EQ(building_cell_add_debris(scene, fx.manager, &second, -1), 0);
  // The stopped one dies; the other stays, and drops when the two lowest storeys are gone.
  for (int i = 0; i < 120 && fx_is_alive(fx.manager, h1); i++) fx_update(fx.manager, 1.0f / 30.0f, 0.0f);
  EXPECT_FALSE(fx_is_alive(fx.manager, h1));
  Building* b = &scene->buildings[0];
  bdmg_destroy_storey(&b->grid, 1);
  for (int i = 0; i < 10; i++) bdmg_collapse_step(&b->grid, 0.05f);
  bdmg_destroy_storey(&b->grid, 1);
  for (int i = 0; i < 10; i++) bdmg_collapse_step(&b->grid, 0.05f);
  ASSERT_EQ(b->grid.sinking_storey, -1);
  building_debris_drop(scene, fx.manager);
  ASSERT_EQ(b->debris_count, 1);
  EXPECT_EQ(b->debris[0].handle, h2);
  EXPECT_FLOAT_EQ(b->debris[0].position.z, 3.0f * 1 + 6.0f + 1.5f);  // row 3 is storey 1 now
}

TEST(BuildingAdornments, FallWithTheirCellOrAnAttack) {
  BuildingCity city(
      [](ForgeProps* fp) {
        int sign = forge_props_add_set(fp, "Sign");
        forge_props_string(fp, sign, "Shape|Shape", "shop_roof");
        forge_props_int(fp, sign, "CellDetachDamage", 2);
        forge_props_string(fp, sign, "DislodgedFx", "smoke_puff");
        ForgeBuildingTemplate t = plain_template(2, 2, 3);
        t.name = "Decorated";
        int s = forge_building_template(fp, t);
        int a = forge_props_add_set(fp, "DecoratedSign", 0);
        forge_props_ref(fp, s, "Adornment|", a);
        forge_props_string(fp, a, "TemplateName", "Sign");
        forge_props_int(fp, a, "floor", 1);
        forge_props_int(fp, a, "cell", 1);
        int roof = forge_props_add_set(fp, "DecoratedAerial", 0);
        forge_props_ref(fp, s, "Adornment|", roof);
        forge_props_string(fp, roof, "TemplateName", "Sign");
        forge_props_int(fp, roof, "side", 5);
        forge_props_int(fp, roof, "AdornmentFlags", 2);
        int high = forge_props_add_set(fp, "DecoratedTooHigh", 0);
        forge_props_ref(fp, s, "Adornment|", high);
        forge_props_string(fp, high, "TemplateName", "Sign");
        forge_props_int(fp, high, "floor", 9);
      },
      [](ForgeProps* fp, int def) { forge_building_instance(fp, def, "D", "Decorated", 0, 0); });
  WorldScene* scene = city.scene;
  ASSERT_EQ(building_instantiate(city.files, scene, city.instance(0), 10.0f, 0.0f, 0), 1);
  Building* b = &scene->buildings[0];
  ASSERT_EQ(b->adornment_count, 2);  // the one above the roof line is not placed
  Adornment* sign = &scene->adornments[b->adornment_first];
  Adornment* aerial = &scene->adornments[b->adornment_first + 1];
  EXPECT_FLOAT_EQ(sign->x, 0.0f);  // front cell 1 of a 2-wide front
  EXPECT_FLOAT_EQ(sign->y, -5.0f);
  EXPECT_EQ(aerial->floor, 3);
  EXPECT_FLOAT_EQ(aerial->height_offset, 1.5f);
  const float* m = scene->render.models.instances[sign->instance].world_matrix.m;
  EXPECT_FLOAT_EQ(m[12], 5.0f);
  EXPECT_FLOAT_EQ(m[14], 9.0f);
  EXPECT_FLOAT_EQ(scene->render.models.instances[aerial->instance].world_matrix.m[14], 3.0f * 3 + 6 + 1.5f);

  // "CellDetachDamage" 2: a broken window keeps it, a damaged cell drops it.
  Mat4 none;
  mat4_identity(&none);
  bdmg_set_cell_level(&b->grid, BDMG_FACE_FRONT, 1, 1, 1);
  adornments_update(scene, b, &none);
  EXPECT_EQ(sign->knocked_off, 0);
  bdmg_set_cell_level(&b->grid, BDMG_FACE_FRONT, 1, 1, 2);
  adornments_update(scene, b, &none);
  EXPECT_EQ(sign->knocked_off, 1);
  EXPECT_EQ(hidden(scene, sign->instance), 1);

  // An attack sphere of radius 4 reaches a box within 3 units; flag bit 1 protects the aerial.
  sign->knocked_off = 0;
  Vec3 near = vec3(5.0f, -5.0f - 2.9f, 9.5f), far = vec3(5.0f, -5.0f - 3.2f, 9.5f);
  EXPECT_EQ(building_knock_adornments(scene, &far, 4.0f), 0);
  EXPECT_EQ(building_knock_adornments(scene, &near, 4.0f), 1);
  EXPECT_EQ(scene->effect_queue_count, 1);
  EXPECT_STREQ(scene->effect_queue[0].name, "smoke_puff");
  Vec3 top = vec3(5.0f, 5.0f, 16.5f);
  EXPECT_EQ(building_knock_adornments(scene, &top, 4.0f), 0);
  EXPECT_EQ(aerial->knocked_off, 0);
}

// A block definition "Def" filled by `block` and the sample's building templates, edited by
// `templates`, in one bundle; the host finds the templates and gives "tower_rubble" its box.
struct BackdropBlock {
  Bundle bundle{};
  PropertyData block_data{}, template_data{};
  BackdropHost host{};
  bool ok = false;

  BackdropBlock(const std::function<void(ForgeProps*, int)>& block, const std::function<void(ForgeProps*)>& templates) {
    ForgeProps fp;
    block(&fp, forge_props_add_set(&fp, "Def"));
    ForgeProps tp;
    forge_sample_building_templates(&tp);
    if (templates) templates(&tp);
    ForgeBundle fb;
    forge_bundle_init(&fb, 0);
    forge_props_add_to_bundle(&fb, &fp, "block");
    forge_props_add_to_bundle(&fb, &tp, "templates");
    ForgeBytes file = forge_bundle_build(&fb);
    if (bundle_open(&bundle, forge_bundle_malloc(file), (uint32_t)file.size()) != 0) return;
    // The block's and the templates' property data, one item each.
    block_data.bundle = template_data.bundle = &bundle;
    int found = 0;
    for (uint32_t i = 0; i < bundle.item_count; i++) {
      if (bundle.items[i].type != BUNDLE_PROPERTY_DATA) continue;
      PropertyData* pd = found++ == 0 ? &block_data : &template_data;
      pd->data = bundle.items[i].header_data;
      pd->size = bundle.items[i].header_length;
    }
    host = BackdropHost{[](void* user, const char* name) {
                          return props_find_set_by_name(&static_cast<BackdropBlock*>(user)->template_data, name);
                        },
                        [](void*, const char* model, Vec3* lo, Vec3* hi) {
                          if (std::string(model) != "tower_rubble") return -1;
                          *lo = vec3(-10, -5, 0);
                          *hi = vec3(10, 5, 2.5f);
                          return 0;
                        },
                        this};
    ok = found == 2;
  }
  ~BackdropBlock() { bundle_close(&bundle); }
  BackdropBlock(const BackdropBlock&) = delete;
  BackdropBlock& operator=(const BackdropBlock&) = delete;
  PropertySet block() { return props_find_set_by_name(&block_data, "Def"); }
};

TEST(Backdrop, LoadsCentralRubbleBoxesAndPicksTargetsOnTop) {
  BackdropBlock data(
      [](ForgeProps* fp, int def) {
        forge_props_float(fp, def, "BackRowOffset", 12.0f);
        const float edges[] = {50.0f, -50.1f, -50.0f, 10.0f};
        for (float x : edges) forge_building_instance(fp, def, "E", "Tower", x, x == 10.0f ? 1.0f : 0.0f);
        // The first of these has a "Row" that is no number: the front row, as 0.
        for (int i = 0; i < 16; i++)
          forge_building_instance(fp, def, "F", "Tower", -40.0f + i, i == 0 ? HOSTILE_NAN : 0.0f);
        forge_building_instance(fp, def, "G", "NoTemplate", 0.0f, 0.0f);
      },
      nullptr);
  ASSERT_TRUE(data.ok);
  const BackdropHost host = data.host;
  Backdrop bd{};
  PropertySet block = data.block();
  EXPECT_EQ(backdrop_load(&bd, block, 0, &host), 0);
  ASSERT_EQ(backdrop_load(&bd, block, 1, &host), 16);  // 50 and -50.1 left out, the 17th ignored
  EXPECT_FLOAT_EQ(bd.buildings[0].x, -50.0f + 10.0f);
  EXPECT_FLOAT_EQ(bd.buildings[1].y, 12.0f - 36.0f);
  EXPECT_FLOAT_EQ(bd.buildings[2].y, -36.0f);

  backdrop_set_seed(&bd, 0);
  EXPECT_EQ(bd.seed, 1u);
  backdrop_set_seed(&bd, 2147483647u);
  EXPECT_EQ(bd.seed, 1u);
  backdrop_set_seed(&bd, 5);
  Vec3 out, nowhere = vec3(0, 100, 0);
  EXPECT_EQ(backdrop_collide(&bd, &nowhere, 5.0f, &out), 0);
  EXPECT_EQ(bd.seed, 5u);  // nothing near: nothing drawn
  Vec3 p = vec3(-20.0f, -30.0f, 10.0f);
  ASSERT_EQ(backdrop_collide(&bd, &p, 40.0f, &out), 1);
  EXPECT_FLOAT_EQ(out.z, 2.5f);
  EXPECT_LE(vec3_length(vec3_sub(out, p)), 40.0f + 1e-3f);
  EXPECT_NE(bd.seed, 5u);
  // Beside the last box kept (x -27 .. -7), every target on its top lies farther than the radius:
  // it is pulled back to the radius.
  Vec3 q = vec3(-3.5f, -36.0f, 2.5f);
  ASSERT_EQ(backdrop_collide(&bd, &q, 4.0f, &out), 1);
  EXPECT_NEAR(vec3_length(vec3_sub(out, q)), 4.0f, 1e-3f);
  backdrop_clear(&bd);
  EXPECT_EQ(bd.count, 0);
}

// A back-row building's left edge, its template's width and the block's back-row offset at each
// hostile number are read held: the edge and the offset as distances (no number is the default
// edge 0, which stands in the middle, and the default offset 10), the width as a whole number of
// columns that keeps the building's x a distance.
TEST(Backdrop, HostileEdgesWidthsAndOffsetsReadHeld) {
  for (const bool edge : {true, false})
    for (float v : HOSTILE_FLOATS) {
      SCOPED_TRACE(std::string(edge ? "LeftEdgeXPos " : "Width and BackRowOffset ") + std::to_string(v));
      BackdropBlock data(
          [&](ForgeProps* fp, int def) {
            if (!edge) forge_props_float(fp, def, "BackRowOffset", v);
            forge_building_instance(fp, def, "E", "Tower", edge ? v : 0.0f, 1.0f);
          },
          [&](ForgeProps* tp) {
            if (!edge) {
              ASSERT_TRUE(forge_edit_float(tp, "Tower", "Width", v));
            }
          });
      ASSERT_TRUE(data.ok);
      Backdrop bd{};
      const int n = backdrop_load(&bd, data.block(), 1, &data.host);
      if (edge && std::fabs(v) >= 50.0f) {
        EXPECT_EQ(n, 0);
        continue;
      }
      ASSERT_EQ(n, 1);
      const BackdropBuilding& b = bd.buildings[0];
      EXPECT_TRUE(std::fabs(b.x) <= DATA_DISTANCE_MAX) << b.x;
      EXPECT_TRUE(std::fabs(b.y) <= 2.0f * DATA_DISTANCE_MAX) << b.y;
      if (std::isnan(v)) {
        EXPECT_EQ(b.y, 10.0f - 36.0f);
        if (!edge) {
          EXPECT_EQ(b.x, 0.0f);
        }
      }
    }
}

// While a building sinks its parts go down with it: in a storey's sink the storeys above it and
// the roof, in the final sink everything but the lobby, the sign included. The frames follow
// their storeys.
TEST(BuildingsUpdate, PartsSinkWithTheBuilding) {
  for (int storey : {2, 0}) {  // storey index 1 sinks; the final sink
    SCOPED_TRACE(storey);
    BuildingCity city(framed_template, [](ForgeProps* fp, int def) { forge_building_instance(fp, def, "F", "Framed", 0, 0); });
    WorldScene* scene = city.scene;
    ASSERT_EQ(building_instantiate(city.files, scene, city.instance(0), 10.0f, 0.0f, 0), 1);
    Building* b = &scene->buildings[0];
    ASSERT_EQ(b->adornment_count, 1);
    const int sign = scene->adornments[b->adornment_first].instance;
    const float sign_z = z_of(scene, sign);
    EXPECT_FLOAT_EQ(sign_z, 9.0f);
    bdmg_destroy_storey(&b->grid, storey);
    buildings_update(scene, 0.1f, nullptr);
    const float down = 3.0f * b->grid.sink;
    ASSERT_GT(down, 0.0f);
    EXPECT_FLOAT_EQ(z_of(scene, b->ground_floor_instance), 0.0f);
    EXPECT_FLOAT_EQ(z_of(scene, b->roof_instances[0]), 15.0f - down);
    EXPECT_FLOAT_EQ(z_of(scene, b->skeletons[0]), storey ? 6.0f : 6.0f - down);
    EXPECT_FLOAT_EQ(z_of(scene, b->skeletons[2]), 12.0f - down);
    // The frames' draw entries follow them.
    const InstanceTable* t = &scene->render.models;
    int frame_items = 0;
    for (int d = b->draw_first; d < b->draw_end; d++) {
      const DrawItem* item = &t->draw_items[d];
      if (item->instance != b->skeletons[0] && item->instance != b->skeletons[2]) continue;
      const ModelInstance* inst = &t->instances[item->instance];
      Mat4 want = inst->world_matrix;
      if (item->node >= 0 && inst->node_matrices) mat4_multiply(&want, &inst->world_matrix, &inst->node_matrices[item->node]);
      EXPECT_EQ(std::memcmp(&item->matrix, &want, sizeof want), 0) << "draw entry " << d;
      frame_items++;
    }
    EXPECT_GE(frame_items, 2);
    EXPECT_FLOAT_EQ(z_of(scene, sign), 9.0f - down);  // on the sinking storey
    // The facade's lowest cell goes down with the final sink.
    const ShapeMesh* facade = b->wall[WALL_FACADE].mesh;
    ASSERT_TRUE(facade && facade->positions);
    const int v = b->cell_quads[0][0];
    ASSERT_GE(v, 0);
    EXPECT_FLOAT_EQ(facade->positions[3 * v + 2], storey ? 6.0f : 6.0f - down);
  }
}

// A building's cloth flag keeps to its wall while the building stands; once it falls the flag
// sinks 0.109 a tick of 1/30 s, and in the rubble a flag below the ground is gone.
TEST(BuildingsUpdate, FlagsSinkOnceTheBuildingFalls) {
  BuildingCity city(framed_template, [](ForgeProps* fp, int def) {
    forge_building_instance(fp, def, "F", "Framed", 0, 0);
    forge_building_instance(fp, def, "G", "Framed", 20, 0);
  });
  WorldScene* scene = city.scene;
  for (int i = 0; i < 2; i++) ASSERT_EQ(building_instantiate(city.files, scene, city.instance(i), 10.0f, 0.0f, 0), i + 1);
  Building* b = &scene->buildings[0];
  // The flag's model: one that no building moves (the other building's rubble).
  scene->building_flags = (BuildingFlag*)calloc(1, sizeof(BuildingFlag));
  scene->building_flag_capacity = scene->building_flag_count = 1;
  BuildingFlag* f = &scene->building_flags[0];
  f->instance = scene->buildings[1].rubble_instance;
  f->side = BDMG_FACE_FRONT;
  f->floor = 1;
  mat4_identity(&f->cloth_offset);
  b->flag_first = 0;
  b->flag_count = 1;
  buildings_update(scene, 1.0f / 30.0f, nullptr);
  EXPECT_FLOAT_EQ(z_of(scene, f->instance), 9.0f);  // on floor 1's wall
  b->grid.state = BUILDING_LOSING_STOREY;  // still standing: the flag keeps to its wall
  buildings_update(scene, 2.0f / 30.0f + 0.001f, nullptr);
  EXPECT_FLOAT_EQ(z_of(scene, f->instance), 9.0f);
  b->grid.state = BUILDING_FALLING;
  buildings_update(scene, 2.0f / 30.0f + 0.001f, nullptr);  // two ticks
  EXPECT_NEAR(z_of(scene, f->instance), 9.0f - 2 * BUILDINGS_FLAG_SINK, 1e-5f);
  scene->render.models.instances[f->instance].world_matrix.m[14] = -1.0f;
  buildings_update(scene, 1.0f / 30.0f, nullptr);
  EXPECT_EQ(f->deleted, 0);  // below the ground, but the building is not rubble yet
  b->grid.state = BUILDING_RUBBLE;
  scene->render.models.instances[f->instance].world_matrix.m[14] = 0.05f;
  buildings_update(scene, 1.0f / 30.0f, nullptr);  // one tick takes it below the ground
  EXPECT_EQ(f->deleted, 1);
  EXPECT_EQ(hidden(scene, f->instance), 1);
}

// The roof of the roof level shows (levels above 3 as 3); a level without a shape shows the
// nearest lower one.
TEST(BuildingsUpdate, OnlyTheRoofOfTheRoofLevelShows) {
  BuildingCity city(framed_template, [](ForgeProps* fp, int def) { forge_building_instance(fp, def, "F", "Framed", 0, 0); });
  WorldScene* scene = city.scene;
  ASSERT_EQ(building_instantiate(city.files, scene, city.instance(0), 10.0f, 0.0f, 0), 1);
  Building* b = &scene->buildings[0];
  ASSERT_EQ(b->roof_instances[2], -1);
  const int shown_for[5] = {0, 1, 1, 3, 3};
  for (int level = 0; level < 5; level++) {
    b->grid.roof_level = level;
    b->grid.geometry_dirty = 1;
    buildings_update(scene, 1.0f / 30.0f, nullptr);
    for (int r : {0, 1, 3}) EXPECT_EQ(hidden(scene, b->roof_instances[r]), r != shown_for[level]) << level << " " << r;
  }
}

// A floor's frame shows while one of its cells is damaged; the damaged frame takes its place
// once the storey's hit points are down to its threshold; rubble shows neither.
TEST(BuildingsUpdate, FloorFramesFollowTheDamage) {
  struct Case {
    const char* what;
    int level, hp, state;
    int frame, damaged;  // shown
  } cases[] = {
      {"intact", 0, 16, BUILDING_STANDING, 0, 0},
      {"a damaged cell", 1, 16, BUILDING_STANDING, 1, 0},
      {"one hit point above the threshold", 1, 9, BUILDING_STANDING, 1, 0},
      {"at the threshold", 1, 8, BUILDING_STANDING, 0, 1},
      {"below it", 2, 3, BUILDING_STANDING, 0, 1},
      {"rubble", 2, 3, BUILDING_RUBBLE, 0, 0},
  };
  for (const Case& c : cases) {
    BuildingCity city(framed_template, [](ForgeProps* fp, int def) { forge_building_instance(fp, def, "F", "Framed", 0, 0); });
    WorldScene* scene = city.scene;
    ASSERT_EQ(building_instantiate(city.files, scene, city.instance(0), 10.0f, 0.0f, 0), 1);
    Building* b = &scene->buildings[0];
    ASSERT_EQ(b->DamagedSkeletonHP[1], 8);
    bdmg_set_cell_level(&b->grid, BDMG_FACE_FRONT, 1, 1, c.level);
    b->grid.storey_hp[1] = c.hp;
    b->grid.state = c.state;
    b->grid.geometry_dirty = 1;
    buildings_update(scene, 0.0f, nullptr);
    EXPECT_EQ(hidden(scene, b->skeletons[1]), !c.frame) << c.what;
    EXPECT_EQ(hidden(scene, b->damaged_skeletons[1]), !c.damaged) << c.what;
    EXPECT_EQ(hidden(scene, b->skeletons[0]), 1) << c.what;  // its cells are intact
  }
}

// The debris of a changed cell: its effect by the change, placed on the first standing storey
// at or above its row, lowered with the sinking storey and those above it (not the storey
// below), and its extra byte 255 passed on as -1.
TEST(BuildingsUpdate, DebrisOfChangedCells) {
  struct Case {
    const char* what;
    int lost;     // storey number lost before (0 none)
    int sinking;  // storey number sinking (0 none)
    ChangedCell cell;
    const char* effect;
    float z;
    int flags;
  } cases[] = {
      {"glass of a window kind with a window", 0, 0, {0, 1, CELL_CHANGE_GLASS_BROKEN, 0}, "glass", 7.5f, 0},
      {"damaged, top storey", 0, 0, {2, 0, CELL_CHANGE_DAMAGED, 0}, "small", 13.5f, 0},
      {"destroyed, extra 255", 0, 0, {1, 1, CELL_CHANGE_DESTROYED, 255}, "large", 10.5f, -1},
      {"extra 3", 0, 0, {1, 1, CELL_CHANGE_DESTROYED, 3}, "large", 10.5f, 3},
      {"the row of a lost storey: the storey above", 2, 0, {1, 0, CELL_CHANGE_DESTROYED, 0}, "large", 10.5f, 0},
      {"the row above a lost storey", 2, 0, {2, 0, CELL_CHANGE_DESTROYED, 0}, "large", 10.5f, 0},
      {"below the sinking storey", 0, 2, {0, 0, CELL_CHANGE_DAMAGED, 0}, "small", 7.5f, 0},
      {"on the sinking storey", 0, 2, {1, 0, CELL_CHANGE_DAMAGED, 0}, "small", 10.5f - 1.5f, 0},
      {"above the sinking storey", 0, 2, {2, 0, CELL_CHANGE_DAMAGED, 0}, "small", 13.5f - 1.5f, 0},
  };
  for (const Case& c : cases) {
    BuildingCity city(framed_template, [](ForgeProps* fp, int def) { forge_building_instance(fp, def, "F", "Framed", 0, 0); });
    WorldScene* scene = city.scene;
    ASSERT_EQ(building_instantiate(city.files, scene, city.instance(0), 10.0f, 0.0f, 0), 1);
    Building* b = &scene->buildings[0];
    DamageGrid* g = &b->grid;
    if (c.lost) {
      bdmg_destroy_storey(g, c.lost);
      for (int i = 0; i < 40 && g->sinking_storey >= 0; i++) bdmg_collapse_step(g, 0.1f);
      ASSERT_EQ(g->storey_count, 2) << c.what;
    }
    if (c.sinking) {
      bdmg_destroy_storey(g, c.sinking);
      g->sink = 0.5f;
    }
    scene->effect_queue_count = 0;
    g->changed_count = 1;
    g->changed_cells[0] = c.cell;
    g->geometry_dirty = 1;
    buildings_update(scene, 0.0f, nullptr);
    const QueuedEffect* e = nullptr;
    for (int i = 0; i < scene->effect_queue_count; i++)
      if (scene->effect_queue[i].building == 0) e = &scene->effect_queue[i];
    ASSERT_NE(e, nullptr) << c.what;
    EXPECT_STREQ(e->name, c.effect) << c.what;
    EXPECT_FLOAT_EQ(e->position[0], 5.0f * c.cell.column + 2.5f) << c.what;
    EXPECT_FLOAT_EQ(e->position[2], c.z) << c.what;
    EXPECT_EQ(e->cell_storey, c.cell.row) << c.what;
    EXPECT_EQ(e->cell_column, c.cell.column) << c.what;
    EXPECT_EQ(e->debris_flags, c.flags) << c.what;
  }
}

// A rubble building's box is flat; a building losing a storey still stands, a falling one
// does not.
TEST(BuildingsUpdate, BoxAndStandingByState) {
  struct Case {
    int state;
    float top;
    int not_standing;
  } cases[] = {{BUILDING_STANDING, 15, 0}, {BUILDING_LOSING_STOREY, 15, 0}, {BUILDING_CRACKING, 15, 1},
               {BUILDING_FALLING, 15, 1},  {BUILDING_RUBBLE, 0, 1}};
  BuildingCity city(framed_template, [](ForgeProps* fp, int def) { forge_building_instance(fp, def, "F", "Framed", 0, 0); });
  WorldScene* scene = city.scene;
  ASSERT_EQ(building_instantiate(city.files, scene, city.instance(0), 10.0f, 0.0f, 0), 1);
  for (const Case& c : cases) {
    scene->buildings[0].grid.state = c.state;
    float box[6];
    ASSERT_EQ(buildings_box(scene, 0, box), 0);
    EXPECT_FLOAT_EQ(box[5], c.top) << c.state;
    EXPECT_FLOAT_EQ(box[2], 0.0f) << c.state;
    BuildingSummary sum;
    ASSERT_EQ(buildings_summaries(scene, &sum, 1), 1);
    EXPECT_EQ(sum.not_standing, c.not_standing) << c.state;
  }
}
