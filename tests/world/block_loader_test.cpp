#include "world/block_loader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/block_setup.h"
#include "building/adornments.h"
#include "building/building.h"
#include "building/building_lighting.h"
#include "building/buildings.h"
#include "common/mem_alloc.h"
#include "model/instance.h"
#include "street/people.h"
#include "data/bundle.h"
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_city.h"
#include "tests/forge/forge_skeleton.h"
#include "tests/forge/forge_street.h"
#include "tests/forge/hostile_numbers.h"
#include "tests/common/fail_each_allocation.h"
#include "world/water.h"
#include "world/world.h"
#include "world/placed_objects.h"
#include "world/world_files.h"
#include "world/world_scene.h"

namespace {

std::vector<ForgeArchiveFile> sample_files() {
  std::vector<ForgeArchiveFile> files;
  forge_sample_city(&files);
  return files;
}

bool all_zero(const WorldScene* scene) {
  const unsigned char* p = (const unsigned char*)scene;
  for (size_t i = 0; i < sizeof *scene; i++)
    if (p[i]) return false;
  return true;
}

// The scene lives on the heap: it is large, and a test may make several.
struct Scene {
  WorldScene* s = (WorldScene*)calloc(1, sizeof(WorldScene));
  ~Scene() {
    world_destroy(s);
    free(s);
  }
};

float instance_y(const WorldScene* scene, int index) { return scene->render.models.instances[index].world_matrix.m[13]; }

// The game's hooks: the loader hands the buildings to the building module.
const BlockLoadHooks* ops() { return &k_game_block_load_hooks; }

// The y of every instance drawn with the ground instance's mesh, in instance order.
std::vector<float> ground_ys(const WorldScene* scene) {
  const InstanceTable* t = &scene->render.models;
  uint32_t mesh = t->draw_items[0].mesh;
  for (int d = 0; d < t->draw_item_count; d++)
    if (t->draw_items[d].instance == scene->render.ground_instance) mesh = t->draw_items[d].mesh;
  std::vector<float> ys;
  for (int d = 0; d < t->draw_item_count; d++)
    if (t->draw_items[d].mesh == mesh) ys.push_back(t->draw_items[d].matrix.m[13]);
  return ys;
}

}  // namespace

TEST(BlockLoader, LoadsSampleBlockThenAnotherAfterTeardown) {
  ForgeTempArchive ta(sample_files());
  ASSERT_EQ(0, ta.result);
  WorldFiles* files = world_files_open(&ta.archive, "Chicago");
  ASSERT_NE(nullptr, files);
  Scene scene;
  WorldScene* w = scene.s;
  BlockLoadSummary sum;

  ASSERT_EQ(0, world_load_block(files, "Downtown", 0, w, &sum, ops()));
  EXPECT_EQ(&files->world_bundle, w->render.world_bundle);
  EXPECT_EQ(files, w->world_files);
  // Lights file "chicago_lights.txt": ambient and four lights.
  ASSERT_EQ(4, w->render.light_count);
  EXPECT_FLOAT_EQ(0.35f, w->render.ambient[2]);
  EXPECT_FLOAT_EQ(0.9f, w->render.light_colors[0][1]);
  EXPECT_FLOAT_EQ(-1.0f, w->render.light_directions[0][2]);
  EXPECT_FLOAT_EQ(-1.0f, w->render.light_directions[3][1]);
  // Fog and environment tint (the sample's world bundle has no environment or sky maps).
  EXPECT_FLOAT_EQ(102.0f / 255.0f, w->render.fog_color[0]);
  EXPECT_FLOAT_EQ(204.0f / 255.0f, w->render.fog_color[2]);
  EXPECT_FLOAT_EQ(150.0f, w->render.fog_start);
  EXPECT_FLOAT_EQ(900.0f, w->render.fog_end);
  EXPECT_FLOAT_EQ(200.0f, w->render.env_tint[0]);
  EXPECT_FLOAT_EQ(192.0f, w->render.env_tint[1]);
  EXPECT_EQ(0, w->render.env_map);
  // The city's shadow colour is the darkening colour of the building lighting; the rest keep
  // the style's defaults.
  EXPECT_FLOAT_EQ(0.25f, w->render.blob_shadow.darken_color[0]);
  EXPECT_FLOAT_EQ(0.25f, w->render.blob_shadow.darken_color[1]);
  EXPECT_FLOAT_EQ(0.0f, w->render.blob_shadow.color[0]);
  // The sky box and the ground come first, then the buildings, the placed crate, tower and hut
  // (a crate too) one after another; the next block's ground 41 units on, the block after's 82.
  // The crate's row is the first of the street objects' rows.
  EXPECT_EQ(0, w->render.sky_instance);
  EXPECT_EQ(1, w->render.ground_instance);
  EXPECT_FLOAT_EQ(0.0f, instance_y(w, 1));
  ASSERT_EQ(FORGE_SAMPLE_STREET_OBJECTS, w->placed_object_count);
  const int crate = w->placed_objects[0].main_instance;
  EXPECT_FLOAT_EQ(FORGE_CITY_CRATE_AT[1], instance_y(w, crate));
  EXPECT_FLOAT_EQ(FORGE_CITY_TOWER_AT[1], instance_y(w, crate + 1));
  EXPECT_EQ(ground_ys(w), (std::vector<float>{0.0f, 41.0f, 82.0f}));
  EXPECT_GT(w->render.models.meshes[1].list.mesh_count, 0u);
  EXPECT_EQ(0, w->not_found_count);
  // The crate is a street object's row, the hut a guard hut with its people slot, the tower
  // the first obstacle, its box around its model, and the sign the second.
  EXPECT_EQ(-1, w->placed_objects[0].building);
  EXPECT_EQ(0, w->placed_objects[0].attack);
  ASSERT_EQ(2, w->hut_count);  // the guard hut and the band, which has no model
  EXPECT_EQ(1, w->huts[0].hut);
  EXPECT_EQ(0, w->huts[1].hut);
  EXPECT_EQ(-1, w->huts[1].instance);
  EXPECT_EQ(crate + 2, w->huts[0].instance);
  EXPECT_EQ(0, w->huts[0].people_slot);
  EXPECT_EQ(-1, w->huts[1].people_slot);  // a band keeps no slot
  EXPECT_FLOAT_EQ(FORGE_CITY_HUT_AT[0], w->huts[0].position[0]);
  ASSERT_EQ(2, w->obstacle_count);
  EXPECT_EQ(crate + 1, w->obstacles[0]);
  EXPECT_EQ(w->placed_objects[FORGE_SAMPLE_SIGN].main_instance, w->obstacles[1]);
  EXPECT_FLOAT_EQ(FORGE_CITY_TOWER_AT[0] - 5.0f, w->obstacle_bounds[0]);
  EXPECT_FLOAT_EQ(60.0f, w->obstacle_bounds[5]);
  // The block's four buildings, the next block's four and the block after's Tower outside it,
  // and the fountain.
  ASSERT_EQ(4, w->building_count);
  ASSERT_EQ(5, w->surrounding_building_count);
  EXPECT_FLOAT_EQ(-20.0f, w->buildings[0].grid.box_min.x);
  EXPECT_FLOAT_EQ(-35.0f, w->buildings[3].grid.box_min.x);
  EXPECT_FLOAT_EQ(60.0f, w->surrounding_buildings[0].grid.box_min.x);
  EXPECT_FLOAT_EQ(41.0f + 5.0f - 5.0f, w->surrounding_buildings[0].grid.box_min.y);
  ASSERT_EQ(1, w->water_count);
  EXPECT_EQ(1, w->render.water_count);
  EXPECT_FLOAT_EQ(38.0f, w->water[0]->centre[0]);
  EXPECT_EQ(-1, w->monster_rows[3].body);
  EXPECT_EQ(-1, w->current_building);
  // Block data: music, occupants, military, edibles, definitions.
  EXPECT_STREQ("Downtown_Theme", w->music);
  ASSERT_EQ(1, w->occupant_type_count);
  EXPECT_STREQ("Civilian", props_set_name(w->occupant_types[0]));
  EXPECT_FLOAT_EQ(2.0f, w->occupant_frequencies[0]);
  ASSERT_EQ(1, w->military_type_count);
  EXPECT_STREQ("WindowSoldier", w->military_types[0]);
  EXPECT_FLOAT_EQ(1.0f, w->military_frequencies[0]);
  EXPECT_FLOAT_EQ(0.5f, w->fill_rate);
  EXPECT_FLOAT_EQ(1.25f, w->spawn_rate);
  EXPECT_FLOAT_EQ(0.5f, w->military_rates[0]);
  EXPECT_FLOAT_EQ(0.5f, w->military_rates[1]);
  EXPECT_FLOAT_EQ(0.5f, w->military_rates[2]);
  EXPECT_FLOAT_EQ(240.0f, w->military_rates[3]);
  EXPECT_EQ(1, w->edibles_enabled);
  ASSERT_EQ(1, files->runner_count);
  EXPECT_STREQ("CivilianRunner", props_set_name(files->runner_sets[0]));
  EXPECT_STREQ("BlockDef|Downtown", props_set_name(w->block_definition));
  EXPECT_STREQ("BlockDef|Harbor", props_set_name(w->block_definitions[1]));
  EXPECT_STREQ("BlockDef|Stadium", props_set_name(w->block_definitions[2]));
  // The people module took the droppables and the hut and the band as its prop slots.
  EXPECT_EQ(4, sum.instances_spawned);  // the sky box and three grounds
  EXPECT_EQ(2, sum.next_blocks);
  EXPECT_EQ(0, sum.droppables_not_handed);
  EXPECT_FLOAT_EQ(0.3f, sum.drop_chance);
  EXPECT_EQ(1, sum.people_module);
  ASSERT_NE(nullptr, w->people);
  EXPECT_EQ(2, w->people->droppable_count);
  EXPECT_STREQ("Tire", w->people->droppables[1]);
  EXPECT_FLOAT_EQ(0.3f, w->people->drop_chance);
  EXPECT_EQ(2, w->people->prop_slot_count);
  EXPECT_EQ(1, w->people->prop_slots[0].is_hut);

  world_destroy(w);
  EXPECT_TRUE(all_zero(w));
  EXPECT_EQ(0, w->render.sky_instance);

  // The second block, at night: default lights file, the boss block next, runner sets kept.
  ASSERT_EQ(0, world_load_block(files, "harbor", 1, w, &sum, ops()));
  EXPECT_EQ(1, w->render.light_count);
  EXPECT_FLOAT_EQ(0.5f, w->render.ambient[0]);
  EXPECT_FLOAT_EQ(51.0f / 255.0f, w->render.fog_color[2]);
  EXPECT_FLOAT_EQ(0.0f, w->render.fog_color[0]);
  EXPECT_EQ(0, w->render.sky_instance);
  EXPECT_EQ(1, w->render.ground_instance);
  EXPECT_EQ(ground_ys(w), (std::vector<float>{0.0f, 41.0f}));
  EXPECT_EQ(3, w->building_count);  // Harbor's own three; its block Tower stands outside the block
  EXPECT_EQ(2, w->surrounding_building_count);  // and the boss block's Tower
  EXPECT_STREQ("BlockDef|Stadium", props_set_name(w->block_definitions[1]));
  EXPECT_EQ(0u, w->block_definitions[2].offset);
  EXPECT_EQ(1, sum.next_blocks);
  EXPECT_EQ(1, files->runner_count);
  world_destroy(w);

  // The last block: no next blocks.
  ASSERT_EQ(0, world_load_block(files, "stadium", 0, w, &sum, ops()));
  EXPECT_EQ(ground_ys(w), (std::vector<float>{0.0f}));
  EXPECT_EQ(0u, w->block_definitions[1].offset);
  EXPECT_EQ(0, sum.next_blocks);
  world_destroy(w);
  world_files_close(files);
}

TEST(BlockLoader, MissingDefinitionLeavesNothingAllocated) {
  ForgeTempArchive ta(sample_files());
  WorldFiles* files = world_files_open(&ta.archive, "Chicago");
  ASSERT_NE(nullptr, files);
  Scene scene;
  EXPECT_EQ(-1, world_load_block(files, "Nowhere", 0, scene.s, nullptr, ops()));
  EXPECT_EQ(nullptr, scene.s->render.models.item_mesh_map);
  EXPECT_EQ(0, scene.s->render.models.instance_count);
  EXPECT_EQ(-1, scene.s->render.ground_instance);
  EXPECT_EQ(&files->world_bundle, scene.s->render.world_bundle);
  EXPECT_EQ(-1, world_load_block(files, nullptr, 0, scene.s, nullptr, ops()));
  EXPECT_EQ(nullptr, scene.s->render.models.item_mesh_map);
  world_files_close(files);
}

namespace {

// What a refused block leaves: the scene as a block without a definition leaves it, the summary
// empty.
void expect_refused(WorldFiles* files, const WorldScene* w, const BlockLoadSummary& sum, int n) {
  WorldScene* none = (WorldScene*)calloc(1, sizeof(WorldScene));
  ASSERT_EQ(BLOCK_LOAD_NO_DEFINITION, world_load_block(files, "Nowhere", 0, none, nullptr, ops()));
  EXPECT_EQ(0, memcmp(none, w, sizeof *w)) << "allocation " << n;
  free(none);
  const BlockLoadSummary zero{};
  EXPECT_EQ(0, memcmp(&zero, &sum, sizeof sum)) << "allocation " << n;
}

// Moves every row the placed-object table can hold, then brings every building down.
void move_rows_and_collapse(WorldScene* w) {
  Mat4 at;
  mat4_identity(&at);
  for (int row = 0; row < WORLD_MAX_PLACED_OBJECTS; row++) world_object_set_transform(w, row, &at, 0);
  for (int32_t i = 0; i < w->building_count; i++) bdmg_start_collapse(&w->buildings[i].grid);
  for (int k = 0; k < 30; k++) buildings_update(w, 1.0f / 30.0f, nullptr);
}

}  // namespace

// Every allocation the loaders make for the sample block, failed in turn: each refuses the block
// for want of memory and leaves nothing of it, so no count is left above its storage (no
// obstacle without its box, no building without its saved matrices) and the city's runner sets
// are as they were. The run that makes every allocation loads the block.
TEST(BlockLoader, AFailedAllocationRefusesTheBlockForWantOfMemory) {
  ForgeTempArchive ta(sample_files());
  WorldFiles* files = world_files_open(&ta.archive, "Chicago");
  ASSERT_NE(nullptr, files);
  Scene scene;
  WorldScene* w = scene.s;
  BlockLoadSummary sum;
  const int allocations = fail_each_allocation(
      [&] { return world_load_block(files, "Downtown", 0, w, &sum, ops()); },
      [&](int n, int32_t result) {
        EXPECT_EQ(BLOCK_LOAD_NO_MEMORY, result) << "allocation " << n;
        EXPECT_STREQ("out of memory", world_block_load_reason(result));
        EXPECT_EQ(0, files->runner_count) << "allocation " << n;
        expect_refused(files, w, sum, n);
        move_rows_and_collapse(w);
      },
      [&] { world_destroy(w); });
  // The item map, the obstacles' list and boxes, each building's array room, wall item and
  // saved matrices, and more.
  EXPECT_GT(allocations, 10);
  ASSERT_EQ(0, world_load_block(files, "Downtown", 0, w, &sum, ops()));
  EXPECT_EQ(2, w->obstacle_count);
  EXPECT_EQ(4, w->building_count);
  EXPECT_EQ(1, files->runner_count);
  EXPECT_STREQ("no block definition", world_block_load_reason(BLOCK_LOAD_NO_DEFINITION));
  EXPECT_EQ(nullptr, world_block_load_reason(0));
  world_files_close(files);
}

// A building whose saved matrices cannot be kept is refused with -1 and its record taken back,
// so no building is left to read the matrices it lacks as it sways and sinks; in a block load
// the refusal refuses the block.
TEST(BlockLoader, ABuildingWhoseSavedMatricesCannotBeKeptRefusesTheBlock) {
  ForgeTempArchive ta(sample_files());
  WorldFiles* files = world_files_open(&ta.archive, "Chicago");
  ASSERT_NE(nullptr, files);
  Property list[1];
  PropertySet def = world_block_definition(files->world_data, "Downtown"), owner = def;
  ASSERT_EQ(1u, props_find_all(def, "BuildingInstance|", &owner, list, 1));
  const PropertySet tower = props_value_set(owner, list[0]);  // a Tower: its floors have frames
  Scene scene;
  WorldScene* w = scene.s;
  auto fresh = [&] {
    world_destroy(w);
    w->render.world_bundle = &files->world_bundle;
    w->current_building = -1;
  };
  fresh();
  const int allocations = fail_each_allocation(
      [&] { return building_instantiate(files, w, tower, 10.0f, 0.0f, 0); },
      [&](int n, int result) {
        EXPECT_EQ(-1, result) << "allocation " << n;
        EXPECT_EQ(0, w->building_count) << "allocation " << n;
        move_rows_and_collapse(w);
      },
      fresh);
  EXPECT_EQ(3, allocations);  // the array's room, the wall item, then the saved matrices

  // The block's first allocation is its item map; the Tower's saved matrices come three after.
  BlockLoadSummary sum;
  mem_fail_nth(1 + allocations);
  EXPECT_EQ(BLOCK_LOAD_NO_MEMORY, world_load_block(files, "Downtown", 0, w, &sum, ops()));
  mem_fail_nth(0);
  expect_refused(files, w, sum, 1 + allocations);
  move_rows_and_collapse(w);
  world_files_close(files);
}

// A street object made during play asks for its row first: with the row table full, no model is
// placed that nothing would move or hide.
TEST(BlockLoader, AnObjectMadeDuringPlayIsPlacedOnlyWithARow) {
  ForgeTempArchive ta(sample_files());
  WorldFiles* files = world_files_open(&ta.archive, "Chicago");
  ASSERT_NE(nullptr, files);
  Scene scene;
  WorldScene* w = scene.s;
  ASSERT_EQ(0, world_load_block(files, "Downtown", 0, w, nullptr, ops()));
  const PropertySet crate = w->placed_objects[0].template_set;
  const char* shape = props_find_string(crate, "Shape|Shape");
  ASSERT_NE(nullptr, shape);
  Mat4 at;
  mat4_identity(&at);
  const InstanceTable* t = &w->render.models;
  while (w->placed_object_count < WORLD_MAX_PLACED_OBJECTS) {
    const int instances = t->instance_count, row = w->placed_object_count;
    ASSERT_EQ(row, world_place_made_object(files, w, crate, shape, &at));
    EXPECT_EQ(instances + 1, t->instance_count);
    EXPECT_EQ(instances, w->placed_objects[row].main_instance);
  }
  const int instances = t->instance_count, not_found = w->not_found_count;
  EXPECT_EQ(-1, world_place_made_object(files, w, crate, shape, &at));
  EXPECT_EQ(instances, t->instance_count);
  EXPECT_EQ(not_found, w->not_found_count);
  EXPECT_EQ(WORLD_MAX_PLACED_OBJECTS, w->placed_object_count);
  world_files_close(files);
}

namespace {

// City "Town": block list `blocks`, each block with its ground "G_<name>"; optional lighting.
// The n-th distinct block (from 0) has n + 1 objects marked to load while waiting and one
// marked to load from a distance, and one pond marked for waiting, n + 1 for the distance and
// one for neither, so a waiting and a distant count never agree by chance.
enum Lighting { NO_LIGHTING, MISSING_SKY, FULL_LIGHTING };

std::vector<ForgeArchiveFile> town(const std::vector<std::string>& blocks, Lighting lighting, bool common) {
  std::vector<std::string> models;
  for (const std::string& b : blocks) models.push_back("G_" + b);
  models.push_back("Rubble");
  models.push_back("Sky");
  models.push_back("Skyline");
  std::vector<ForgeArchiveFile> files = {{"Town.bdp", forge_world_bundle(models, {"town_env", "town_clouds"})}};
  ForgeProps fp;
  int world = 0;
  int data = forge_city_block_data(&fp, blocks, &world);
  int distinct = 0;
  for (const std::string& b : blocks) {
    std::string key = "BlockDef|" + b;
    bool seen = false;
    for (const ForgePropSet& s : fp.sets) seen = seen || s.name == key;
    if (seen) continue;
    int n = distinct++;
    int def = forge_props_add_set(&fp, key, 0);
    forge_props_ref(&fp, data, key, def);
    forge_props_string(&fp, def, "Shape|GroundShape", "G_" + b);
    forge_props_float(&fp, def, "BackRowOffset", 12.0f);
    const float xs[] = {-50.0f, -20.0f, 49.0f, 50.0f};
    for (int i = 0; i < 4; i++) {
      int bi = forge_props_add_set(&fp, b + "Building" + std::to_string(i), 0);
      forge_props_ref(&fp, def, "BuildingInstance|", bi);
      forge_props_string(&fp, bi, "TemplateName", "Hall");
      forge_props_float(&fp, bi, "LeftEdgeXPos", xs[i]);
      // The third's "Row" is no number: the front row, as 0.
      forge_props_float(&fp, bi, "Row", i == 1 ? 1.0f : (i == 2 ? HOSTILE_NAN : 0.0f));
    }
    for (int i = 0; i <= n; i++) {
      int waiting = forge_props_add_set(&fp, b + "Crate" + std::to_string(i), 0);
      forge_props_ref(&fp, def, "ObjectInstance|", waiting);
      forge_props_float(&fp, waiting, "LoadWhenWaiting", 1.0f);
    }
    int later = forge_props_add_set(&fp, b + "Barrel", 0);
    forge_props_ref(&fp, def, "ObjectInstance|", later);
    forge_props_float(&fp, later, "LoadWhenDistant", 1.0f);
    int water = forge_props_add_set(&fp, b + "Pond", 0);
    forge_props_ref(&fp, def, "WaterObject|Pond", water);
    int near_lake = forge_props_add_set(&fp, b + "Lake", 0);
    forge_props_ref(&fp, def, "WaterObject|Lake", near_lake);
    forge_props_float(&fp, near_lake, "LoadWhenWaiting", 1.0f);
    for (int i = 0; i <= n; i++) {
      int far_lake = forge_props_add_set(&fp, b + "Sea" + std::to_string(i), 0);
      forge_props_ref(&fp, def, "WaterObject|Sea" + std::to_string(i), far_lake);
      forge_props_float(&fp, far_lake, "LoadWhenDistant", 1.0f);
    }
    int drops = forge_props_add_set(&fp, b + "Drops", 0);
    forge_props_ref(&fp, def, "DroppableDef", drops);
    forge_props_float(&fp, drops, "Chance", 0.2f);
    forge_props_string(&fp, drops, "Item", "Apple");
    forge_props_float(&fp, drops, "Chance", 0.7f);
    forge_props_int(&fp, drops, "Ignored", 3);
  }
  if (lighting == MISSING_SKY) {
    int light = forge_props_add_set(&fp, "Lighting", 0);
    forge_props_ref(&fp, world, "LightingData", light);
    forge_props_string(&fp, light, "Shape|SkyBox", "NoSuchSky");
    forge_props_string(&fp, light, "Shape|Backdrop", "StringNotFound");  // the game's "no model"
    forge_props_string(&fp, light, "CubeMap|EnvMap", "NoSuchMap");
  } else if (lighting == FULL_LIGHTING) {
    int light = forge_props_add_set(&fp, "Lighting", 0);
    forge_props_ref(&fp, world, "LightingData", light);
    forge_props_string(&fp, light, "Shape|SkyBox", "Sky");
    forge_props_string(&fp, light, "Shape|Backdrop", "skyline");
    forge_props_string(&fp, light, "CubeMap|EnvMap", "TOWN_ENV");
    forge_props_string(&fp, light, "text|LightFile", "town_lights.txt");
    int sky = forge_props_add_set(&fp, "Clouds", 0);
    forge_props_ref(&fp, light, "AnimatingSkyData", sky);
    forge_props_string(&fp, sky, "MaterialName", "town_clouds");
    forge_props_float(&fp, sky, "UAnimRate", 0.01f);
    forge_props_float(&fp, sky, "VAnimRate", -0.02f);
  }
  files.push_back({"Town_Props.bdp", forge_props_file(fp)});
  ForgeProps bp;
  int hall = forge_props_add_set(&bp, "Hall");
  forge_props_float(&bp, hall, "Width", 2.0f);
  forge_props_string(&bp, hall, "RubbleShape", "Rubble");
  files.push_back({"Town_buildings.bdp", forge_props_file(bp)});
  if (common) {
    const float ambient[3] = {0.2f, 0.2f, 0.2f};
    std::vector<ForgeLight> five(5, ForgeLight{{0.5f, 0.5f, 0.5f}, {0, 0, -1}});
    five[4].color[0] = 9.0f;
    files.push_back({"common.bdp", forge_common_bundle({{"default_lights.txt", forge_lights_text(ambient, {})},
                                                        {"TOWN_LIGHTS.TXT", forge_lights_text(ambient, five)}})});
  }
  return files;
}

}  // namespace

TEST(BlockLoader, NextBlocksFollowTheLastOccurrenceAndCountEarlyParts) {
  ForgeTempArchive ta(town({"A", "B", "A", "C", "D"}, NO_LIGHTING, false));
  WorldFiles* files = world_files_open(&ta.archive, "Town");
  ASSERT_NE(nullptr, files);
  Scene scene;
  WorldScene* w = scene.s;
  BlockLoadSummary sum;
  ASSERT_EQ(0, world_load_block(files, "A", 0, w, &sum, ops()));
  EXPECT_STREQ("BlockDef|C", props_set_name(w->block_definitions[1]));
  EXPECT_STREQ("BlockDef|D", props_set_name(w->block_definitions[2]));
  ASSERT_EQ(3, w->render.models.instance_count);  // grounds of A, C at 41 and D at 82
  EXPECT_FLOAT_EQ(41.0f, instance_y(w, 1));
  EXPECT_FLOAT_EQ(82.0f, instance_y(w, 2));
  EXPECT_EQ(2, sum.next_blocks);
  // The objects name no template: A's own two, the three waiting ones of C (the third
  // block) and the distant one of D were looked at and not found; the others not at all.
  EXPECT_EQ(2 + 3 + 1, w->not_found_count);
  EXPECT_EQ(0, w->building_count);  // "Hall" has no floors: no building records
  EXPECT_EQ(0, w->water_count);     // the pond has no size
  EXPECT_EQ(0, sum.droppables_not_handed);
  EXPECT_FLOAT_EQ(0.7f, sum.drop_chance);        // the last number counts
  ASSERT_NE(nullptr, w->people);
  EXPECT_EQ(1, w->people->droppable_count);
  EXPECT_FLOAT_EQ(0.7f, w->people->drop_chance);
  // Without the game's hooks no people module is made and the names are not handed on.
  world_destroy(w);
  ASSERT_EQ(0, world_load_block(files, "A", 0, w, &sum, nullptr));
  EXPECT_EQ(nullptr, w->people);
  EXPECT_EQ(0, sum.people_module);
  EXPECT_EQ(1, sum.droppables_not_handed);
  EXPECT_FLOAT_EQ(0.7f, sum.drop_chance);
  // No lighting set: white ambient left to the renderer, no lights, sky or fog.
  EXPECT_EQ(0, w->render.light_count);
  EXPECT_EQ(-1, w->render.sky_instance);
  EXPECT_FLOAT_EQ(0.0f, w->render.fog_end);
  EXPECT_FLOAT_EQ(0.0f, w->render.env_tint[0]);
  // Without occupants: default rates, no types, no edibles.
  EXPECT_FLOAT_EQ(0.75f, w->spawn_rate);
  EXPECT_FLOAT_EQ(0.9f, w->military_rates[2]);
  EXPECT_EQ(0, w->edibles_enabled);
  EXPECT_EQ(nullptr, w->music);
  world_files_close(files);
}

// With the city's lights read first, the buildings light their adornments from the block's
// light rig as they place them: an adornment that never moves is not drawn black.
TEST(BlockLoader, AdornmentsAreLitFromTheBlocksLightsAsTheyArePlaced) {
  std::vector<ForgeArchiveFile> files_in;
  ForgeSampleCityExtras extras;
  extras.adorned_shop = 1;
  forge_sample_city(&files_in, extras);
  ForgeTempArchive ta(files_in);
  ASSERT_EQ(0, ta.result);
  WorldFiles* files = world_files_open(&ta.archive, "Chicago");
  ASSERT_NE(nullptr, files);
  Scene scene;
  ASSERT_EQ(0, world_load_block(files, "Downtown", 0, scene.s, nullptr, ops()));
  const WorldScene* w = scene.s;
  int lit = 0;
  for (int32_t i = 0; i < w->building_count; i++) {
    const Building* b = &w->buildings[i];
    for (int32_t k = 0; k < b->adornment_count; k++) {
      const ModelInstance* inst = &w->render.models.instances[w->adornments[b->adornment_first + k].instance];
      float expect[3];
      building_light_ambient(&w->building_lights, inst->world_matrix.m[14], expect);
      EXPECT_EQ(inst->ambient_override, 1);
      for (int c = 0; c < 3; c++) EXPECT_FLOAT_EQ(inst->ambient_color[c], expect[c]) << c;
      EXPECT_GT(inst->ambient_color[2], 0.0f);
      lit++;
    }
  }
  EXPECT_GT(lit, 0);
  world_files_close(files);
}

// The sample city's lights file with every number hostile: the lights the renderer draws with
// and the building light rig are numbers, and so is every colour the block's buildings take.
TEST(BlockLoader, ALightsFileOfHostileNumbersLightsTheBlockWithNumbers) {
  for (const char* v : {"nan", "inf", "-inf", "1e39", "-1e39", "1e30", "2e5"}) {
    SCOPED_TRACE(v);
    std::string text;
    for (const char* block : {"AMBIENT", "LIGHT", "LIGHT"}) {
      text += std::string("BEGIN_") + block + "\n";
      for (const char* key : {"RED", "GREEN", "BLUE", "DIRECTION_X", "DIRECTION_Y", "DIRECTION_Z"})
        text += std::string(key) + " " + v + "\n";
      text += std::string("END_") + block + "\n";
    }
    std::vector<ForgeArchiveFile> files_in;
    forge_sample_city(&files_in);
    for (ForgeArchiveFile& f : files_in)
      if (f.name == "common.bdp") f.data = forge_common_bundle({{"chicago_lights.txt", text}});
    ForgeTempArchive ta(files_in);
    ASSERT_EQ(0, ta.result);
    WorldFiles* files = world_files_open(&ta.archive, "Chicago");
    ASSERT_NE(nullptr, files);
    Scene scene;
    ASSERT_EQ(0, world_load_block(files, "Downtown", 0, scene.s, nullptr, ops()));
    const WorldScene* w = scene.s;
    ASSERT_EQ(2, w->render.light_count);
    for (int c = 0; c < 3; c++) {
      EXPECT_LE(std::fabs(w->render.ambient[c]), DATA_DISTANCE_MAX);
      for (int l = 0; l < 2; l++) {
        EXPECT_LE(std::fabs(w->render.light_colors[l][c]), DATA_DISTANCE_MAX);
        EXPECT_LE(std::fabs(w->render.light_directions[l][c]), DATA_DISTANCE_MAX);
      }
    }
    const BuildingLightRig* rig = &w->building_lights;
    for (int l = 0; l < rig->light_count; l++) {
      EXPECT_TRUE(std::isfinite(rig->light_directions[l].x + rig->light_directions[l].y + rig->light_directions[l].z));
    }
    // The walls' crack-vertex colours of every building of the block.
    ASSERT_GT(w->building_count, 0);
    for (int32_t i = 0; i < w->building_count; i++) {
      const float* c = &w->buildings[i].crack_colors[0][0][0][0];
      for (size_t k = 0; k < sizeof w->buildings[i].crack_colors / sizeof(float); k++)
        ASSERT_TRUE(c[k] >= 0.0f && c[k] <= 1.0f) << i << " " << k << " " << c[k];
    }
    world_files_close(files);
  }
}

TEST(BlockLoader, LightingWithMissingModelsAndLightsFile) {
  // No "common.bdp", a good one, and a damaged one (read as none).
  for (int variant = 0; variant < 3; variant++) {
    bool common = variant == 1;
    std::vector<ForgeArchiveFile> files_in = town({"A"}, MISSING_SKY, variant != 0);
    if (variant == 2) files_in.back().data.resize(files_in.back().data.size() - 40);
    ForgeTempArchive ta(files_in);
    WorldFiles* files = world_files_open(&ta.archive, "Town");
    ASSERT_NE(nullptr, files);
    Scene scene;
    BlockLoadSummary sum;
    ASSERT_EQ(0, world_load_block(files, "A", 0, scene.s, &sum, ops()));
    EXPECT_EQ(-1, scene.s->render.sky_instance);  // the sky box model is missing
    // The sky box and the block's two nameless objects; the backdrop named "StringNotFound"
    // is no model at all.
    EXPECT_EQ(1 + 2, sum.models_not_found);
    EXPECT_EQ(1, sum.instances_spawned);           // the ground only
    EXPECT_EQ(1, scene.s->render.models.instance_count);
    EXPECT_EQ(0, scene.s->render.env_map);
    EXPECT_FLOAT_EQ(192.0f, scene.s->render.env_tint[2]);
    EXPECT_EQ(0, scene.s->render.light_count);
    EXPECT_FLOAT_EQ(common ? 0.2f : 0.0f, scene.s->render.ambient[0]);
    world_files_close(files);
  }
}

TEST(BlockLoader, SkyBoxBackdropEnvironmentMapAndAnimatedSky) {
  ForgeTempArchive ta(town({"A"}, FULL_LIGHTING, true));
  WorldFiles* files = world_files_open(&ta.archive, "Town");
  ASSERT_NE(nullptr, files);
  Scene scene;
  WorldScene* w = scene.s;
  ASSERT_EQ(0, world_load_block(files, "A", 0, w, nullptr, ops()));
  ASSERT_EQ(3, w->render.models.instance_count);  // backdrop, sky box, ground
  EXPECT_EQ(1, w->render.sky_instance);
  EXPECT_EQ(2, w->render.ground_instance);
  EXPECT_EQ(bundle_find_name(&files->world_bundle, "town_env"), w->render.env_map);
  EXPECT_GT(w->render.env_map, 0);
  EXPECT_EQ(bundle_find_name(&files->world_bundle, "town_clouds"), w->render.animated_sky_material);
  EXPECT_FLOAT_EQ(0.01f, w->render.animated_sky_rates[0]);
  EXPECT_FLOAT_EQ(-0.02f, w->render.animated_sky_rates[1]);
  // The named lights file (item names compared ignoring case) with five lights keeps four.
  EXPECT_EQ(4, w->render.light_count);
  EXPECT_FLOAT_EQ(0.5f, w->render.light_colors[3][0]);
  EXPECT_FLOAT_EQ(0.2f, w->render.ambient[0]);
  world_files_close(files);
}

TEST(BlockLoader, LeftBlockPutsGroundAndRubbleBehind) {
  ForgeTempArchive ta(town({"A", "B"}, NO_LIGHTING, false));
  WorldFiles* files = world_files_open(&ta.archive, "Town");
  ASSERT_NE(nullptr, files);
  Scene scene;
  WorldScene* w = scene.s;
  ASSERT_EQ(0, world_load_block(files, "B", 0, w, nullptr, ops()));
  int before = w->render.models.instance_count;
  world_place_left_block(files, "A", w);
  // Ground at -41; rubble of the buildings at -50, -20 (back row) and 49, not the one at 50.
  ASSERT_EQ(before + 4, w->render.models.instance_count);
  EXPECT_FLOAT_EQ(-41.0f, instance_y(w, before));
  const float expect[3][2] = {{-45.0f, -36.0f}, {-15.0f, 12.0f - 36.0f}, {54.0f, -36.0f}};
  for (int i = 0; i < 3; i++) {
    EXPECT_FLOAT_EQ(expect[i][0], w->render.models.instances[before + 1 + i].world_matrix.m[12]);
    EXPECT_FLOAT_EQ(expect[i][1], instance_y(w, before + 1 + i));
  }
  world_place_left_block(files, "Nowhere", w);
  world_place_left_block(files, nullptr, w);
  EXPECT_EQ(before + 4, w->render.models.instance_count);
  world_files_close(files);
}

// City "Posed": a model "Lid" whose flat shape hangs on its skeleton's node "Lid", which rests 7
// units up. Block "A" places it as an obstacle at x 30; block "B" has it as its ground.
std::vector<ForgeArchiveFile> posed_city() {
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  uint16_t material = (uint16_t)forge_bundle_string(&fb, "flat_material");
  ForgeBytes header, bulk;
  forge_flat_shape(1.0f, 0.0f, material, &header, &bulk);
  forge_bundle_add(&fb, "Lid|Lid", BUNDLE_STATIC_SHAPE, header, bulk);
  ForgeSkeleton skeleton{};
  skeleton.with_poses = 1;
  skeleton.bones = {ForgeBone{-1, forge_bundle_string(&fb, "Root"), {0, 0, 0}, {0, 0, 0, 1}, {}},
                    ForgeBone{0, forge_bundle_string(&fb, "Lid"), {0, 0, 7}, {0, 0, 0, 1}, {}}};
  forge_bundle_add(&fb, "lid", BUNDLE_SKELETON, forge_skeleton_item(skeleton, 0));
  ForgeProps fp;
  int data = forge_city_block_data(&fp, {"A", "B"});
  int a = forge_props_add_set(&fp, "BlockDef|A", 0);
  forge_props_ref(&fp, data, "BlockDef|A", a);
  int b = forge_props_add_set(&fp, "BlockDef|B", 0);
  forge_props_ref(&fp, data, "BlockDef|B", b);
  forge_props_string(&fp, b, "Shape|GroundShape", "Lid");
  int o = forge_props_add_set(&fp, "ALid");
  forge_props_ref(&fp, a, "ObjectInstance|", o);
  forge_props_string(&fp, o, "Name", "LidObstacle");
  int at = forge_props_add_set(&fp, "ALidAt", 0);
  forge_props_ref(&fp, o, "Location", at);
  for (float v : {30.0f, 0.0f, 0.0f}) forge_props_float(&fp, at, "Value", v, FORGE_PROP_LIST_ELEMENT);
  int t = forge_props_add_set(&fp, "LidObstacle");
  forge_props_string(&fp, t, "Shape|Shape", "Lid");
  forge_props_string(&fp, t, "Flags", "IsObstacle");
  return {{"Posed.bdp", forge_bundle_build(&fb)}, {"Posed_Props.bdp", forge_props_file(fp)}};
}

// The block load poses every instance before it measures the obstacles, so an obstacle's box lies
// around its posed mesh; the block left behind is posed as it is put down.
TEST(BlockLoader, ObstacleBoundsAndTheLeftBlockArePosed) {
  ForgeTempArchive ta(posed_city());
  WorldFiles* files = world_files_open(&ta.archive, "Posed");
  ASSERT_NE(nullptr, files);
  Scene scene;
  WorldScene* w = scene.s;
  ASSERT_EQ(0, world_load_block(files, "A", 0, w, nullptr, nullptr));
  ASSERT_EQ(1, w->obstacle_count);
  const float* box = w->obstacle_bounds;
  const float want[6] = {29.0f, -1.0f, 7.0f, 31.0f, 1.0f, 7.0f};
  for (int i = 0; i < 6; i++) EXPECT_FLOAT_EQ(want[i], box[i]) << i;

  const InstanceTable* t = &w->render.models;
  const int before = t->draw_item_count;
  world_place_left_block(files, "B", w);
  ASSERT_EQ(before + 1, t->draw_item_count);
  EXPECT_FLOAT_EQ(-41.0f, t->draw_items[before].matrix.m[13]);
  EXPECT_FLOAT_EQ(7.0f, t->draw_items[before].matrix.m[14]);
  world_files_close(files);
}

struct LightsCase {
  const char* name;
  const char* text;
  int32_t count;
  float ambient_red;
  float light0_red;
  float last_red;   // red of the last stored light
};

class LightsFileTest : public ::testing::TestWithParam<LightsCase> {};

TEST_P(LightsFileTest, Reads) {
  const LightsCase& c = GetParam();
  WorldScene* w = (WorldScene*)calloc(1, sizeof(WorldScene));
  world_read_lights(w, c.text, (uint32_t)strlen(c.text));
  EXPECT_EQ(c.count, w->render.light_count);
  EXPECT_FLOAT_EQ(c.ambient_red, w->render.ambient[0]);
  if (c.count > 0) {
    EXPECT_FLOAT_EQ(c.light0_red, w->render.light_colors[0][0]);
    EXPECT_FLOAT_EQ(c.last_red, w->render.light_colors[c.count - 1][0]);
  }
  free(w);
}

static std::string five_lights() {
  std::string t;
  for (int i = 1; i <= 5; i++) t += "BEGIN_LIGHT\nRED " + std::to_string(i) + "\nDIRECTION_Z -1\nEND_LIGHT\n";
  return t;
}
static const std::string g_five = five_lights();
// A line of more than 255 characters goes on as a line of its own: "RED 7" is read.
static const std::string g_long_line = "BEGIN_LIGHT\n" + std::string(250, ' ') + "xxxxxRED 7\nEND_LIGHT\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, LightsFileTest,
    ::testing::Values(
        LightsCase{"FiveKeepsFour", g_five.c_str(), 4, 0.0f, 1.0f, 4.0f},
        LightsCase{"EndLightTwice", "BEGIN_LIGHT\nDIFFUSE_R 0.6\nEND_LIGHT\nEND_LIGHT\n", 2, 0.0f, 0.6f, 0.6f},
        LightsCase{"CommentAfterNumber", "BEGIN_AMBIENT\nRED 0.5 // warm\nEND_AMBIENT\n", 0, 0.5f, 0, 0},
        LightsCase{"CommentLineAndMissingNumber",
                   "// BEGIN_LIGHT\nBEGIN_AMBIENT\nRED\nEND_AMBIENT\nEND_LIGHT\n", 0, 0.0f, 0, 0},
        LightsCase{"AmbientClearsLightFlag", "BEGIN_LIGHT\nBEGIN_AMBIENT\nRED 0.2\nEND_AMBIENT\nEND_LIGHT\n", 0,
                   0.2f, 0, 0},
        LightsCase{"UnknownAndLowerCaseIgnored", "BEGIN_LIGHT\nred 3\nRADIUS 2\nRED 0.1\nEND_LIGHT\n", 1, 0.0f,
                   0.1f, 0.1f},
        LightsCase{"LongLineSplitsAt255", g_long_line.c_str(), 1, 0.0f, 7.0f, 7.0f},
        LightsCase{"NoFinalLineFeed", "BEGIN_AMBIENT\nGREEN 1\nRED 0.4\nEND_AMBIENT", 0, 0.4f, 0, 0},
        // Numbers beyond a float are held within the data's distances; "nan" counts as none.
        LightsCase{"HostileNumbersHeld",
                   "BEGIN_AMBIENT\nRED nan\nEND_AMBIENT\nBEGIN_LIGHT\nRED 1e39\nEND_LIGHT\n"
                   "BEGIN_LIGHT\nRED -1e39\nEND_LIGHT\n",
                   2, 0.0f, DATA_DISTANCE_MAX, -DATA_DISTANCE_MAX},
        // Only decimal spellings are numbers: an infinity, or a hexadecimal number's "0x" and
        // what follows, is none (0), as NaN is.
        LightsCase{"InfinityAndHexSpellingsAreNoNumbers",
                   "BEGIN_AMBIENT\nRED inf\nEND_AMBIENT\nBEGIN_LIGHT\nRED -INFINITY\nEND_LIGHT\n"
                   "BEGIN_LIGHT\nRED 0x10\nEND_LIGHT\n",
                   2, 0.0f, 0.0f, 0.0f},
        LightsCase{"EndsOfTheRangeAsTheyAre", "BEGIN_LIGHT\nRED 50000\nEND_LIGHT\nBEGIN_LIGHT\nRED -50000\nEND_LIGHT\n",
                   2, 0.0f, DATA_DISTANCE_MAX, -DATA_DISTANCE_MAX}),
    [](const ::testing::TestParamInfo<LightsCase>& info) { return std::string(info.param.name); });
