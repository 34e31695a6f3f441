// The models of the instance tests: a world bundle of static and skinned shapes, a skeleton
// and clips written by the forge, spawned into a scene's instance table.
#pragma once
#include "data/bundle.h"
#include "model/instance.h"
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_shape.h"
#include "tests/forge/forge_skeleton.h"
#include "world/world_scene.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>


inline ForgePs2Submesh triangle(float x0, float x1, float z) {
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
inline void add_shape(ForgeBundle* fb, const std::string& name, int type, const ForgePs2Submesh& s,
               const float sphere[4] = nullptr) {
  ForgePs2Submesh shape = s;
  if (type == BUNDLE_SKINNED_SHAPE) {  // skinned strips close their triangles in the normals
    shape.stream_flags |= FORGE_PS2_NORMALS;
    if (!shape.vertices.empty()) shape.vertices.back().normal[3] = 1;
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

// A world bundle of models with its name index, and a scene whose instance table they spawn
// into (its misses counted in the scene's "not found").
struct InstanceFixture {
  Bundle bundle{};
  ModelNameIndex models{};
  WorldScene* scene = (WorldScene*)calloc(1, sizeof(WorldScene));
  InstanceTable* table = &scene->render.models;
  ~InstanceFixture() {
    instance_table_free(table);
    free(scene->obstacles);
    free(scene->obstacle_bounds);
    free(scene);
    model_name_index_free(&models);
    bundle_close(&bundle);
  }
  void open(const ForgeBundle& fb) {
    ASSERT_EQ(forge_bundle_open(&bundle, forge_bundle_build(&fb)), 0);
    ASSERT_EQ(model_name_index_build(&models, &bundle), 0);
    scene->render.world_bundle = &bundle;
  }
  int spawn(const char* name, float x = 0, float y = 0, float z = 0) {
    Mat4 m;
    mat4_identity(&m);
    m.m[12] = x, m.m[13] = y, m.m[14] = z;
    return instance_spawn_model(&models, table, name, &m, &scene->not_found_count);
  }
};

// A bundle with: "box" (two static shapes, one on node "Hand"), a skeleton "box" with nodes
// "Root" and "Hand" and a still bind clip, a walking clip "box_walk", "plain" without a
// skeleton (a shape on a node it cannot have), and "skinonly" made of a skinned shape.
inline void build_models(ForgeBundle* fb) {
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
