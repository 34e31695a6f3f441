// Model instances: spawning by name into a scene, node matrices, moving and swapping placed
// objects, model bounds and clip lengths, on bundles written by the forge.
#include "data/bundle.h"
#include "model/instance.h"
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_shape.h"
#include "tests/forge/forge_skeleton.h"
#include "world/world_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

ForgePs2Submesh triangle(float x0, float x1, float z) {
  ForgePs2Submesh s{};
  for (int i = 0; i < 3; i++) {
    ForgePs2Vertex v{};
    v.pos[0] = i == 1 ? x1 : x0;
    v.pos[1] = i == 2 ? 1.0f : 0.0f;
    v.pos[2] = z;
    v.fourth = i == 2 ? 1.0f : 0.0f;
    s.vertices.push_back(v);
  }
  return s;
}

// A static shape item whose header carries the stored sphere (centre, squared radius).
void add_shape(ForgeBundle* fb, const std::string& name, int type, const ForgePs2Submesh& s,
               const float sphere[4] = nullptr) {
  ForgePs2Submesh shape = s;
  if (type == BUNDLE_SKINNED_SHAPE) {  // skinned strips close their triangles in the normals
    shape.stream_flags |= FORGE_PS2_NORMALS;
    shape.vertices.back().normal[3] = 1;
  }
  ForgeBytes h, b;
  forge_shape_ps2(type == BUNDLE_SKINNED_SHAPE, {shape}, &h, &b);
  if (sphere)
    for (int i = 0; i < 4; i++) {
      float v = sphere[i];
      uint32_t bits;
      memcpy(&bits, &v, 4);
      forge_set_u32(&h, 4 + 4 * (size_t)i, bits, 0);
    }
  forge_bundle_add(fb, name, (uint8_t)type, h, b);
}

struct Fixture {
  Bundle bundle{};
  ModelNameIndex models{};
  WorldScene* scene = (WorldScene*)calloc(1, sizeof(WorldScene));
  ~Fixture() {
    instance_table_free(scene);
    free(scene->obstacles);
    free(scene->obstacle_bounds);
    free(scene);
    model_name_index_free(&models);
    bundle_close(&bundle);
  }
  void open(const ForgeBundle& fb) {
    ASSERT_EQ(forge_bundle_open(&bundle, forge_bundle_build(&fb)), 0);
    ASSERT_EQ(model_name_index_build(&models, &bundle), 0);
    scene->world_bundle = &bundle;
  }
  int spawn(const char* name, float x = 0, float y = 0, float z = 0) {
    Mat4 m;
    mat4_identity(&m);
    m.m[12] = x, m.m[13] = y, m.m[14] = z;
    return instance_spawn_model(&models, scene, name, &m);
  }
};

// A bundle with: "box" (two static shapes, one on node "Hand"), a skeleton "box" with nodes
// "Root" and "Hand" and a still bind clip, a walking clip "box_walk", "plain" without a
// skeleton (a shape on a node it cannot have), and "skinonly" made of a skinned shape.
void build_models(ForgeBundle* fb) {
  forge_bundle_init(fb, 0);
  forge_bundle_string(fb, "zero");
  uint32_t root = forge_bundle_string(fb, "Root"), hand = forge_bundle_string(fb, "Hand");
  uint32_t box = forge_bundle_string(fb, "BOX");
  const float s1[4] = {0, 0, 0, 4}, s2[4] = {3, 0, 0, 1};  // radius 2 at the origin, radius 1 at x = 3
  add_shape(fb, "Box", BUNDLE_STATIC_SHAPE, triangle(-1, 2, 0), s1);
  add_shape(fb, "box|hand", BUNDLE_STATIC_SHAPE, triangle(0, 1, 5), s2);
  add_shape(fb, "plain|Nowhere", BUNDLE_STATIC_SHAPE, triangle(0, 1, 0));
  add_shape(fb, "skinonly", BUNDLE_SKINNED_SHAPE, triangle(0, 1, 0));
  ForgeSkeleton sk{};
  ForgeBone b0{-1, root, {0, 0, 0}, {0, 0, 0, 1}, {}}, b1{0, hand, {0, 0, 2}, {0, 0, 0, 1}, {}};
  sk.bones = {b0, b1};
  forge_bundle_add(fb, "box", BUNDLE_SKELETON, forge_skeleton_item(sk, 0));
  ForgeFloatClip bind{};
  bind.duration = 2.0f;
  bind.skeleton_name = (uint16_t)box;
  forge_bundle_add(fb, "box_bind", BUNDLE_CLIP, forge_float_clip_item(bind, 0));
  ForgeQuantClip walk{};
  walk.duration = 1.5f;
  walk.skeleton_name = (uint16_t)box;
  walk.positions.resize(2);
  walk.rotations.resize(2);
  forge_bundle_add(fb, "box_walk", BUNDLE_CLIP, forge_quant_clip_item(walk, 0));
}

TEST(Instances, SpawnByNameSharesMeshesAndCountsMisses) {
  ForgeBundle fb;
  build_models(&fb);
  Fixture f;
  f.open(fb);
  struct Case {
    const char* name;
    int found;
  } cases[] = {
      {"box", 1}, {"BOX.QMK", 1}, {"Box.qmk", 1}, {".qmk", 0}, {"bo", 0}, {"plain", 1}, {"skinonly", 1}, {"", 0},
  };
  int misses = 0;
  for (const Case& c : cases) {
    int before = f.scene->instance_count;
    int index = f.spawn(c.name);
    if (c.found) {
      EXPECT_EQ(index, before) << c.name;
    } else {
      EXPECT_EQ(index, -1) << c.name;
      misses++;
    }
    EXPECT_EQ(f.scene->not_found_count, misses) << c.name;
  }
  // Three spawns of "box" made two meshes once; "plain" and "skinonly" one each.
  EXPECT_EQ(f.scene->mesh_count, 4);
  EXPECT_EQ(f.scene->draw_item_count, 3 * 2 + 1 + 1);
  const DrawItem* d = f.scene->draw_items;
  EXPECT_EQ(d[0].mesh, d[2].mesh);
  EXPECT_EQ(d[1].mesh, d[3].mesh);
  EXPECT_EQ(d[0].node, -1);
  EXPECT_EQ(d[1].node, 1);  // "box|hand" hangs on "Hand"
  EXPECT_EQ(d[6].node, -1);  // "plain" has no skeleton
  EXPECT_EQ(f.scene->meshes[d[0].mesh].bundle, &f.bundle);
  EXPECT_EQ(f.scene->meshes[d[0].mesh].list.mesh_count, 1u);

  // Growth keeps earlier instances: spawn past the first capacity.
  for (int i = 0; i < 300; i++) ASSERT_GE(f.spawn("plain", (float)i), 0);
  EXPECT_EQ(f.scene->instance_capacity, 512);
  EXPECT_EQ(f.scene->instances[f.scene->instance_count - 1].world_matrix.m[12], 299.0f);
  EXPECT_EQ(f.scene->mesh_count, 4);
}

TEST(Instances, LongNamesCompareByTheirFirst63Characters) {
  std::string long_name(70, 'm');
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  add_shape(&fb, long_name + "x", BUNDLE_STATIC_SHAPE, triangle(0, 1, 0));
  Fixture f;
  f.open(fb);
  EXPECT_GE(f.spawn((std::string(63, 'M') + "zzz").c_str()), 0);
}

TEST(Instances, SkeletonNodesAndNodeMatrices) {
  ForgeBundle fb;
  build_models(&fb);
  Fixture f;
  f.open(fb);
  int box = f.spawn("box", 10, 0, 0);
  int plain = f.spawn("plain");
  ASSERT_GE(box, 0);
  const ModelInstance& bi = f.scene->instances[box];
  EXPECT_EQ(bi.skeleton.bone_count, 2u);
  ASSERT_NE(bi.node_matrices, nullptr);
  EXPECT_EQ(bi.own_clip_active, 0);  // the still bind clip only shapes the rest pose
  EXPECT_EQ(f.scene->instances[plain].skeleton.bone_count, 0u);
  EXPECT_EQ(f.scene->instances[plain].node_matrices, nullptr);

  // Node matrix = world matrix x model-space node matrix.
  mat4_identity(&f.scene->instances[box].node_matrices[1]);
  f.scene->instances[box].node_matrices[1].m[14] = 2.0f;
  Mat4 out;
  ASSERT_EQ(instance_node_matrix(f.scene, box, "HAND", 0, &out), 0);
  EXPECT_FLOAT_EQ(out.m[12], 10.0f);
  EXPECT_FLOAT_EQ(out.m[14], 2.0f);
  ASSERT_EQ(instance_node_matrix(f.scene, box, nullptr, 1, &out), 0);
  EXPECT_FLOAT_EQ(out.m[14], 2.0f);
  EXPECT_EQ(instance_node_matrix(f.scene, box, "Foot", 0, &out), -1);
  EXPECT_EQ(instance_node_matrix(f.scene, box, nullptr, 2, &out), -1);
  EXPECT_EQ(instance_node_matrix(f.scene, plain, nullptr, 0, &out), -1);
  EXPECT_EQ(instance_node_matrix(f.scene, 99, nullptr, 0, &out), -1);
}

Mat4 translation(float x, float y, float z) {
  Mat4 m;
  mat4_identity(&m);
  m.m[12] = x, m.m[13] = y, m.m[14] = z;
  return m;
}

TEST(Instances, PlacedObjectMovesFourLinkedInstancesAndSwapsModels) {
  ForgeBundle fb;
  build_models(&fb);
  Fixture f;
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
    EXPECT_FLOAT_EQ(f.scene->instances[i].world_matrix.m[12], 100.0f + (float)i) << i;
    EXPECT_FLOAT_EQ(f.scene->instances[i].world_matrix.m[13], 50.0f) << i;
    EXPECT_EQ(f.scene->instances[i].posed_every_frame, 1) << i;
  }
  EXPECT_FLOAT_EQ(f.scene->instances[5].world_matrix.m[12], 5.0f);  // the sixth stays
  EXPECT_EQ(f.scene->obstacle_bounds[0], 1e30f);
  EXPECT_EQ(f.scene->obstacle_bounds[3], -1e30f);

  // Two swaps hide both earlier models; a later move moves the newest one only.
  ASSERT_EQ(world_object_swap_model(&f.models, f.scene, 0, "box"), 0);
  int first_swap = o.main_instance;
  ASSERT_EQ(world_object_swap_model(&f.models, f.scene, 0, "BOX.qmk"), 0);
  int second_swap = o.main_instance;
  EXPECT_NE(first_swap, second_swap);
  EXPECT_EQ(f.scene->instances[0].hidden, 1);
  EXPECT_EQ(f.scene->instances[first_swap].hidden, 1);
  EXPECT_EQ(f.scene->instances[second_swap].hidden, 0);
  EXPECT_FLOAT_EQ(f.scene->instances[second_swap].world_matrix.m[12], 100.0f);
  Mat4 q = translation(-20, 0, 0);
  world_object_set_transform(f.scene, 0, &q, 0);
  EXPECT_FLOAT_EQ(f.scene->instances[second_swap].world_matrix.m[12], -20.0f);
  EXPECT_EQ(f.scene->instances[0].hidden, 1);
  EXPECT_FLOAT_EQ(f.scene->instances[0].world_matrix.m[12], 100.0f);
  EXPECT_FLOAT_EQ(f.scene->instances[1].world_matrix.m[12], -19.0f);

  // Refusals leave everything as it was, the miss not counted.
  int count = f.scene->instance_count;
  EXPECT_EQ(world_object_swap_model(&f.models, f.scene, 0, "nothing"), -1);
  EXPECT_EQ(world_object_swap_model(&f.models, f.scene, 0, nullptr), -1);
  EXPECT_EQ(world_object_swap_model(&f.models, f.scene, 1, "box"), -1);
  EXPECT_EQ(world_object_swap_model(nullptr, f.scene, 0, "box"), -1);
  EXPECT_EQ(f.scene->not_found_count, 0);
  EXPECT_EQ(f.scene->instance_count, count);
  world_object_set_transform(f.scene, 5, &q, 1);  // outside the table: ignored
}

TEST(Instances, BoundsAndClipLengths) {
  ForgeBundle fb;
  build_models(&fb);
  Fixture f;
  f.open(fb);
  Vec3 lo, hi;
  ASSERT_EQ(model_bounds_box(&f.models, "box", &lo, &hi), 0);
  EXPECT_FLOAT_EQ(lo.x, -1.0f);
  EXPECT_FLOAT_EQ(hi.x, 2.0f);
  EXPECT_FLOAT_EQ(hi.y, 1.0f);
  EXPECT_FLOAT_EQ(hi.z, 5.0f);
  EXPECT_EQ(model_bounds_box(&f.models, "skinonly", &lo, &hi), -1);
  EXPECT_EQ(lo.x, 1e30f);
  EXPECT_EQ(hi.x, -1e30f);
  EXPECT_EQ(model_bounds_box(&f.models, nullptr, &lo, &hi), -1);

  // Radius 2 at the origin and radius 1 at x = 3 merge into radius 3 centred at x = 1.
  Vec3 c;
  float r = 0;
  ASSERT_EQ(model_bounds_sphere(&f.models, "box", &c, &r), 0);
  EXPECT_FLOAT_EQ(r, 3.0f);
  EXPECT_FLOAT_EQ(c.x, 1.0f);
  EXPECT_EQ(model_bounds_sphere(&f.models, "skinonly", &c, &r), -1);

  EXPECT_FLOAT_EQ(anim_clip_length(&f.models, "BOX_WALK", nullptr), 1.5f);
  EXPECT_FLOAT_EQ(anim_clip_length(&f.models, "no_such_clip", "box"), 2.0f);
  EXPECT_FLOAT_EQ(anim_clip_length(&f.models, "box_bind", nullptr), 0.0f);  // a bind clip is not found by name
  EXPECT_FLOAT_EQ(anim_clip_length(&f.models, nullptr, nullptr), 0.0f);
}

TEST(Instances, SphereMergeKeepsTheLargerOrEqualSphere) {
  struct Case {
    float a[4], b[4];
    float want_centre_x, want_radius;
  } cases[] = {
      {{1, 0, 0, 4}, {1, 0, 0, 4}, 1, 2},    // equal spheres
      {{0, 0, 0, 25}, {1, 0, 0, 1}, 0, 5},   // the second inside the first
      {{1, 0, 0, 1}, {0, 0, 0, 25}, 0, 5},   // the first inside the second
  };
  for (const Case& k : cases) {
    ForgeBundle fb;
    forge_bundle_init(&fb, 0);
    add_shape(&fb, "ball", BUNDLE_STATIC_SHAPE, triangle(0, 1, 0), k.a);
    add_shape(&fb, "ball|x", BUNDLE_STATIC_SHAPE, triangle(0, 1, 0), k.b);
    Fixture f;
    f.open(fb);
    Vec3 c;
    float r = 0;
    ASSERT_EQ(model_bounds_sphere(&f.models, "ball", &c, &r), 0);
    EXPECT_FLOAT_EQ(c.x, k.want_centre_x);
    EXPECT_FLOAT_EQ(r, k.want_radius);
  }
}

}  // namespace
