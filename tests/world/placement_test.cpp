// Placing a block's objects by their scripts: roof missiles, weather, bands and huts beyond
// their table, a water tower's tank and a crane without their nodes, obstacles by their flag
// word, templates that are missing; and the block's actors and crowds through the people
// module.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "data/bundle.h"
#include "model/instance.h"
#include "render/renderer.h"
#include "tests/forge/forge_city.h"
#include "tests/forge/forge_gl.h"
#include "tests/forge/hostile_numbers.h"
#include "tests/forge/forge_skeleton.h"
#include "game/actors.h"
#include "game/block_setup.h"
#include "street/parade.h"
#include "street/people.h"
#include "world/block_loader.h"
#include "world/placed_objects.h"
#include "world/world.h"
#include "world/world_files.h"
#include "world/world_scene.h"

namespace {

int add_instance(ForgeProps* fp, int def, const std::string& list, const std::string& name, const std::string& tmpl,
                 float x, float y, float z) {
  int o = forge_props_add_set(fp, name);
  forge_props_ref(fp, def, list, o);
  forge_props_string(fp, o, "Name", tmpl);
  int at = forge_props_add_set(fp, name + "At", 0);
  forge_props_ref(fp, o, "Location", at);
  for (float v : {x, y, z}) forge_props_float(fp, at, "Value", v, FORGE_PROP_LIST_ELEMENT);
  return o;
}

int add_template(ForgeProps* fp, const std::string& name, const std::string& shape, const std::string& script) {
  int t = forge_props_add_set(fp, name);
  if (!shape.empty()) forge_props_string(fp, t, "Shape|Shape", shape);
  if (!script.empty()) forge_props_string(fp, t, "Script|ScriptName", script);
  return t;
}

// Flat models; "Sign" has a skeleton with nodes 1 to 3 at x = 1, 2, 3 and z = 4, "Jib" one with
// nodes 1 and 2 at y = 5 and -5 and z = 10.
ForgeBytes props_models() {
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  uint16_t material = (uint16_t)forge_bundle_string(&fb, "flat_material");
  for (const char* m : {"Ground", "Box", "Tank", "Sign", "Jib"}) {
    ForgeBytes header, bulk;
    forge_flat_shape(1.0f, 0.0f, material, &header, &bulk);
    forge_bundle_add(&fb, std::string(m) + "|Shape", 0, header, bulk);
  }
  const uint32_t node = forge_bundle_string(&fb, "Node");
  ForgeSkeleton sign{}, jib{};
  sign.with_poses = jib.with_poses = 1;
  sign.bones.push_back(ForgeBone{-1, node, {0, 0, 0}, {0, 0, 0, 1}, {}});
  for (int i = 1; i <= 3; i++) sign.bones.push_back(ForgeBone{0, node, {(float)i, 0, 4}, {0, 0, 0, 1}, {}});
  jib.bones = {ForgeBone{-1, node, {0, 0, 0}, {0, 0, 0, 1}, {}}, ForgeBone{0, node, {0, 5, 10}, {0, 0, 0, 1}, {}},
               ForgeBone{0, node, {0, -5, 10}, {0, 0, 0, 1}, {}}};
  forge_bundle_add(&fb, "sign", BUNDLE_SKELETON, forge_skeleton_item(sign, 0));
  forge_bundle_add(&fb, "jib", BUNDLE_SKELETON, forge_skeleton_item(jib, 0));
  return forge_bundle_build(&fb);
}

// City "Props", block "A": its objects in list order, the templates they name, and actors.
// The rocket and the jib are turned by `turn` degrees, the jib's cargo by `cargo_turn` half turns.
std::vector<ForgeArchiveFile> props_city(float turn = 0.0f, float cargo_turn = 0.5f) {
  std::vector<ForgeArchiveFile> files = {{"Props.bdp", props_models()}};
  ForgeProps fp;
  int data = forge_city_block_data(&fp, {"A"});
  int def = forge_props_add_set(&fp, "BlockDef|A", 0);
  forge_props_ref(&fp, data, "BlockDef|A", def);
  forge_props_string(&fp, def, "Shape|GroundShape", "Ground");

  const int rocket_at = add_instance(&fp, def, "ObjectInstance|", "ARocket", "Rocket", 3, 4, 20);
  if (turn != 0.0f) forge_props_float(&fp, rocket_at, "ZRotation", turn);
  add_instance(&fp, def, "ObjectInstance|", "ARain", "Rain", 0, 0, 0);
  for (int i = 0; i < 9; i++)
    add_instance(&fp, def, "ObjectInstance|", "ABand" + std::to_string(i), "Band", (float)i, 10, 0);
  add_instance(&fp, def, "ObjectInstance|", "ATower", "Tower", -20, 5, 0);
  add_instance(&fp, def, "ObjectInstance|", "ACrane", "Crane", 20, 5, 0);
  add_instance(&fp, def, "AttackObjectInstance|", "AObstacle", "Obstacle", 30, 0, 0);
  add_instance(&fp, def, "ObjectInstance|", "ANotObstacle", "NotObstacle", 40, 0, 0);
  add_instance(&fp, def, "XObjectInstance|", "AMissing", "NoSuchTemplate", 50, 0, 0);
  add_instance(&fp, def, "XObjectInstance|", "ABoard", "Board", 60, 0, 0);
  const int jib_at = add_instance(&fp, def, "XObjectInstance|", "AJib", "Jib", 70, 0, 0);
  if (turn != 0.0f) forge_props_float(&fp, jib_at, "ZRotation", turn);
  add_instance(&fp, def, "XObjectInstance|", "AKite", "Kite", 80, 0, 0);
  // Actors: a runner, an item dropped later, one without template, a parade's.
  add_instance(&fp, def, "ActorInstance|", "AActor", "Runner", 1, 2, 0);
  int dropped = add_instance(&fp, def, "ActorInstance|", "ADropped", "Runner", 1, 2, 0);
  forge_props_int(&fp, dropped, "SpawnedItem", 1);
  add_instance(&fp, def, "ActorInstance|", "ANoTemplate", "NoSuchPerson", 1, 2, 0);
  add_instance(&fp, def, "ActorInstance|", "AFloat", "Float", 1, 2, 0);
  forge_props_int(&fp, def, "CreateCrowd", 1);

  add_template(&fp, "Rocket", "Box", "rocket.Launcher");
  int rain = add_template(&fp, "Rain", "", "Weather.bsf");
  forge_props_string(&fp, rain, "Effect|Effect", "RainFx");
  add_template(&fp, "Band", "Box", "Band.Drums");
  int tower = add_template(&fp, "Tower", "Box", "WaterTower.bsf");
  forge_props_string(&fp, tower, "OTRef|Attachment", "TowerTank");
  add_template(&fp, "TowerTank", "Tank", "");
  int crane = add_template(&fp, "Crane", "Box", "Crane.bsf");
  forge_props_string(&fp, crane, "OTRef|Attatchment", "TowerTank");
  int obstacle = add_template(&fp, "Obstacle", "Box", "");
  forge_props_string(&fp, obstacle, "Flags", "Breakable IsObstacle");
  int not_obstacle = add_template(&fp, "NotObstacle", "Box", "");
  forge_props_string(&fp, not_obstacle, "Flags", "isobstacle");
  // A billboard with parts 1 and 3 named but not 2; a crane with both hook nodes.
  int board = add_template(&fp, "Board", "Sign", "Billboard.bsf");
  forge_props_string(&fp, board, "OTRef|Attachment1", "TowerTank");
  forge_props_string(&fp, board, "OTRef|Attachment3", "TowerTank");
  int jib = add_template(&fp, "Jib", "Jib", "Crane.bsf");
  forge_props_string(&fp, jib, "OTRef|Attatchment", "TowerTank");
  forge_props_float(&fp, jib, "CargoZRotOffset", cargo_turn);
  // An invisible anchor: no model, but a row for the street object it becomes.
  add_template(&fp, "Kite", "InvisShape", "KiteAnchor.bsf");
  add_template(&fp, "Runner", "", "Person.bsf");
  add_template(&fp, "Float", "", "Parade.Float");
  files.push_back({"Props_Props.bdp", forge_props_file(fp)});
  return files;
}

struct Loaded {
  explicit Loaded(float turn = 0.0f, float cargo_turn = 0.5f) : archive{props_city(turn, cargo_turn)} {}
  ForgeTempArchive archive;
  WorldFiles* files = world_files_open(&archive.archive, "Props");
  WorldScene* scene = (WorldScene*)calloc(1, sizeof(WorldScene));
  ~Loaded() {
    world_destroy(scene);
    free(scene);
    world_files_close(files);
  }
};

float instance_z(const WorldScene* s, int i) { return s->render.models.instances[i].world_matrix.m[14]; }

}  // namespace

TEST(Placement, ObjectsByTheirScripts) {
  Loaded l;
  ASSERT_NE(l.files, nullptr);
  WorldScene* s = l.scene;
  ASSERT_EQ(world_load_block(l.files, "A", 0, s, nullptr, nullptr), 0);

  // A roof missile over no building, its script's prefix in another case: no model.
  ASSERT_EQ(s->roof_missile_count, 1);
  EXPECT_EQ(s->roof_missiles[0].building, -1);
  EXPECT_STREQ(s->roof_missiles[0].name, "Rocket");
  EXPECT_FLOAT_EQ(s->roof_missiles[0].position[2], 20.0f);
  ASSERT_EQ(s->weather_count, 1);
  EXPECT_STREQ(s->weather_names[0], "RainFx");
  // Eight bands fill the table; the ninth gets its model and nothing else.
  ASSERT_EQ(s->hut_count, WORLD_MAX_HUTS);
  EXPECT_EQ(s->huts[7].hut, 0);
  EXPECT_FLOAT_EQ(s->huts[7].position[0], 7.0f);
  const int first_band = 1, bands = 9;  // after the ground
  EXPECT_EQ(s->huts[0].instance, first_band);
  // The water tower's model has no node 1: its tank stands 3.6 above it, a row under the
  // tower's. The crane has no node 1: no cargo, no attach points.
  ASSERT_EQ(s->placed_object_count, 8);
  const int tower = first_band + bands;
  EXPECT_EQ(s->placed_objects[0].main_instance, tower);
  EXPECT_EQ(s->placed_objects[1].parent_row, 0);
  EXPECT_EQ(s->placed_objects[1].main_instance, tower + 1);
  EXPECT_FLOAT_EQ(instance_z(s, tower + 1), 3.6f);
  EXPECT_FLOAT_EQ(s->placed_objects[1].world_matrix.m[12], -20.0f);
  EXPECT_EQ(s->placed_objects[2].main_instance, tower + 2);
  EXPECT_EQ(s->placed_objects[2].attach_point_count, 0);
  // "IsObstacle" counts only spelled so; the missing template counts as not found.
  ASSERT_EQ(s->obstacle_count, 1);
  EXPECT_EQ(s->obstacles[0], tower + 4);  // the attack list is placed after the plain one
  EXPECT_EQ(s->not_found_count, 1);
  // The billboard gets part 1 only, half a unit in front of its node; the crane's hook points
  // in its own frame and its cargo on node 1 turned by 0.5 x 180 degrees.
  const int board = tower + 5;
  EXPECT_EQ(s->placed_objects[3].main_instance, board);
  EXPECT_EQ(s->placed_objects[4].parent_row, 3);
  EXPECT_EQ(s->placed_objects[4].main_instance, board + 1);
  EXPECT_EQ(s->placed_objects[4].building, -1);
  EXPECT_FLOAT_EQ(s->placed_objects[4].world_matrix.m[12], 61.0f);
  EXPECT_FLOAT_EQ(s->placed_objects[4].world_matrix.m[13], -0.5f);
  EXPECT_FLOAT_EQ(s->placed_objects[4].world_matrix.m[14], 4.0f);
  const PlacedObject& crane = s->placed_objects[5];
  EXPECT_EQ(crane.main_instance, board + 2);
  ASSERT_EQ(crane.attach_point_count, 2);
  EXPECT_FLOAT_EQ(crane.attach_points[0][1], 5.0f);
  EXPECT_FLOAT_EQ(crane.attach_points[1][1], -5.0f);
  EXPECT_FLOAT_EQ(crane.attach_points[1][2], 10.0f);
  const PlacedObject& cargo = s->placed_objects[6];
  EXPECT_EQ(cargo.parent_row, 5);
  EXPECT_FLOAT_EQ(cargo.world_matrix.m[12], 70.0f);
  EXPECT_FLOAT_EQ(cargo.world_matrix.m[13], 5.0f);
  EXPECT_NEAR(cargo.world_matrix.m[0], 0.0f, 1e-6);
  EXPECT_NEAR(cargo.world_matrix.m[1], 1.0f, 1e-6);
  EXPECT_EQ(s->render.models.instance_count, board + 4);
  // The invisible anchor has its row without a model, and counts as nothing missing.
  const PlacedObject& kite = s->placed_objects[7];
  EXPECT_EQ(kite.main_instance, -1);
  EXPECT_EQ(kite.first_instance, board + 4);
  EXPECT_FLOAT_EQ(kite.world_matrix.m[12], 80.0f);

  // Weather as a building's object is placed like any other: a model, no weather.
  PropertySet rain = {};
  world_files_find_set(&rain, l.files, "ARain");
  ASSERT_NE(rain.offset, 0u);
  s->current_building = 0;
  Mat4 m;
  mat4_identity(&m);
  int before = s->not_found_count;
  world_place_object(l.files, s, rain, &m);
  EXPECT_EQ(s->weather_count, 1);
  EXPECT_EQ(s->not_found_count, before + 1);  // its template has no shape
  s->current_building = -1;
}

// A rocket and a crane turned, and the crane's cargo turned, by each hostile number: the turns
// are held where they are read (no number is no turn), so that the rocket's heading and the
// cargo's matrix stay numbers, and the frame merges the standing items into batches by cell.
TEST(Placement, HostileTurnsAreHeldWhereTheyAreRead) {
  for (const bool cargo : {false, true})
    for (float v : HOSTILE_FLOATS) {
      SCOPED_TRACE(std::string(cargo ? "CargoZRotOffset " : "ZRotation ") + std::to_string(v));
      Loaded l(cargo ? 0.0f : v, cargo ? v : 0.5f);
      ASSERT_NE(l.files, nullptr);
      WorldScene* s = l.scene;
      ASSERT_EQ(world_load_block(l.files, "A", 0, s, nullptr, nullptr), 0);
      ASSERT_EQ(s->placed_objects[6].parent_row, 5);
      const float* m = s->placed_objects[6].world_matrix.m;
      for (int k = 0; k < 16; k++) EXPECT_TRUE(std::isfinite(m[k])) << k << ": " << m[k];
      EXPECT_TRUE(std::isfinite(s->roof_missiles[0].yaw)) << s->roof_missiles[0].yaw;
      if (std::isnan(v)) {
        // As the crane with no turn, its cargo by half a turn (or none).
        EXPECT_EQ(s->roof_missiles[0].yaw, 0.0f);
        EXPECT_FLOAT_EQ(m[12], 70.0f);
        EXPECT_FLOAT_EQ(m[13], 5.0f);
        EXPECT_NEAR(m[0], cargo ? 1.0f : 0.0f, 1e-6);
      }
      ForgeGlWindow window(64, 48);
      ASSERT_TRUE(window.ok);
      RenderState* r = render_create();
      ASSERT_NE(r, nullptr);
      render_bind_world(r, &s->render);
      RenderCamera cam{};
      cam.y = -60.0f;
      cam.fov = 60.0f;
      const int size[2] = {64, 48};
      render_draw_frame(r, size, &cam, 0.0, 1);
      render_destroy(r);
    }
}

TEST(Placement, ActorsAndCrowdsThroughThePeopleModule) {
  Loaded l;
  ASSERT_NE(l.files, nullptr);
  WorldScene* s = l.scene;
  ASSERT_EQ(world_load_block(l.files, "A", 0, s, nullptr, &k_game_block_load_hooks), 0);
  People* made = s->people;  // the block load made it
  ASSERT_NE(made, nullptr);

  // Without a people module nothing happens.
  s->people = nullptr;
  world_spawn_actors(l.files, s);
  EXPECT_EQ(s->people_count, 0);
  s->people = made;
  const int missing = s->not_found_count;
  world_spawn_actors(l.files, s);
  // The runner only: the dropped item waits, the parade's float is the parade's (once the
  // parade module knows its floats).
  EXPECT_EQ(s->people_count, parade_is_parade_object("Parade.Float") ? 1 : 2);
  EXPECT_EQ(s->not_found_count, missing + 1);

  // Crowds: once per level, and only with runner sets.
  world_spawn_crowds(l.files, s);
  const int after_actors = s->people_count;
  l.files->runner_count = 2;
  l.files->crowd_pending = 1;
  world_spawn_crowds(l.files, s);
  EXPECT_GT(s->people_count, after_actors);
  EXPECT_EQ(l.files->crowd_pending, 0);
  const int after_crowds = s->people_count;
  world_spawn_crowds(l.files, s);
  EXPECT_EQ(s->people_count, after_crowds);
  people_free(s->people);
  s->people = nullptr;
}
