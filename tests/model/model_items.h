// Shared fixtures of the skeleton, skin and clip tests: one small character in either byte
// order, opened as a real bundle.
#pragma once
#include "data/bundle.h"
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_skeleton.h"

#include <cmath>
#include <cstdlib>

// Rotation about z by `angle` radians as x, y, z, w.
inline void z_quat(float angle, float out[4]) {
  out[0] = 0;
  out[1] = 0;
  out[2] = std::sin(angle / 2);
  out[3] = std::cos(angle / 2);
}

// Bones: 0 "Bip01" (root), 1 "Bip01 Spine", 2 "L_Hand", 3 "R_Hand", 4 out-of-range name.
// Mirror pairs (2, 3) and (4, 4).
inline ForgeSkeleton hero_skeleton(ForgeBundle* fb, int with_poses) {
  ForgeSkeleton s;
  s.with_poses = with_poses;
  const char* names[] = {"Bip01", "Bip01 Spine", "L_Hand", "R_Hand"};
  const int32_t parents[] = {-1, 0, 1, 1, 0};
  const float pos[][3] = {{0, 0, 1}, {0, 0, 10}, {5, 0, 0}, {-5, 0, 0}, {1, 2, 3}};
  for (int i = 0; i < 5; i++) {
    ForgeBone b = {};
    b.parent = parents[i];
    b.name = i < 4 ? forge_bundle_string(fb, names[i]) : 9999;
    for (int a = 0; a < 3; a++) b.position[a] = pos[i][a];
    z_quat(i == 1 ? 1.5707963f : 0.1f * (float)i, b.rotation);
    for (int k = 0; k < 12; k++) b.bind[k] = (float)(i * 100 + k);
    s.bones.push_back(b);
  }
  s.pairs = {{2, 3}, {4, 4}};
  return s;
}

// Float-key clip over 2 s for the hero: bone 1 slides along x from 0 to 4 and back over four
// keys and turns about z by 0.5 rad per key; bone 3 has one still key; bone 99 is outside
// the skeleton.
inline ForgeFloatClip hero_float_clip(uint16_t skeleton_name) {
  ForgeFloatClip c;
  c.duration = 2.0f;
  c.skeleton_name = skeleton_name;
  ForgeFloatTrack t;
  t.bone = 1;
  for (int k = 0; k < 4; k++) {
    ForgePositionKey p = {{(float)k, 7, 0}, {k == 3 ? -3.0f : 1.0f, 0, 0}};
    t.positions.push_back(p);
    // q0 = rotation by 0.5k, q1 its quarter-turn partner: q0 cos(a f) + q1 sin(a f) turns by 2 a f.
    ForgeRotationKey r = {};
    float h = 0.25f * (float)k;
    r.q0[2] = std::sin(h);
    r.q0[3] = std::cos(h);
    r.q1[2] = std::cos(h);
    r.q1[3] = -std::sin(h);
    r.arc = 0.25f;
    t.rotations.push_back(r);
  }
  c.tracks.push_back(t);
  ForgeFloatTrack still;
  still.bone = 3;
  still.positions.push_back(ForgePositionKey{{-6, 1, 0}, {0, 0, 0}});
  still.rotations.push_back(ForgeRotationKey{{0, 0, 0, 1}, {0, 0, 0, 0}, 0});
  c.tracks.push_back(still);
  ForgeFloatTrack far = still;
  far.bone = 99;
  c.tracks.push_back(far);
  return c;
}

// Quantised clip over 1 s for two bones. Bone 0: position keys at 0.25 and 0.75, rotations
// about z by 0.2 and 1.0 rad at 0 and 0.5. Bone 1: one position key, one rotation key with w < 0.
inline ForgeQuantClip hero_quant_clip(uint16_t skeleton_name) {
  ForgeQuantClip c;
  c.duration = 1.0f;
  c.skeleton_name = skeleton_name;
  ForgeQuantPositionTrack p0;
  p0.scale[0] = 10.0f;
  p0.scale[1] = 2.0f;
  p0.scale[2] = 1.0f;
  p0.keys.push_back(ForgeQuantPositionKey{forge_time_word(0.25f, 0), {32767, 0, -32767}});
  p0.keys.push_back(ForgeQuantPositionKey{forge_time_word(0.75f, 1), {-32767, 16384, 32767}});
  ForgeQuantPositionTrack p1;
  p1.scale[0] = p1.scale[1] = p1.scale[2] = 4.0f;
  p1.keys.push_back(ForgeQuantPositionKey{forge_time_word(0.5f, 0), {0, 32767, 0}});
  c.positions = {p0, p1};
  float a[4], b[4];
  z_quat(0.2f, a);
  z_quat(1.0f, b);
  c.rotations.push_back({forge_compress_rotation(a, 0.0f), forge_compress_rotation(b, 0.5f)});
  float n[4] = {0.6f, 0.0f, 0.0f, -0.8f};
  c.rotations.push_back({forge_compress_rotation(n, 0.3f)});
  return c;
}

// A little-endian bundle whose only item is the quantised clip `qc`, named `name`.
inline ForgeBundle forge_clip_bundle(const ForgeQuantClip& qc, const char* name) {
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  forge_bundle_add(&fb, name, 4, forge_quant_clip_item(qc, 0));
  return fb;
}

// A bundle opened from a forged file; closes itself.
struct OpenBundle {
  Bundle b = {};
  int rc = -1;
  explicit OpenBundle(const ForgeBundle& fb) {
    ForgeBytes file = forge_bundle_build(&fb);
    uint8_t* buf = forge_bundle_malloc(file);
    rc = bundle_open(&b, buf, (uint32_t)file.size());
    if (rc != 0) std::free(buf);
  }
  ~OpenBundle() { bundle_close(&b); }
  OpenBundle(const OpenBundle&) = delete;
  OpenBundle& operator=(const OpenBundle&) = delete;
  const BundleItem* item(size_t i) const { return &b.items[i]; }
};

// The hero's bundle: items 0 skeleton (with poses), 1 float clip, 2 quantised clip,
// 3 skin data (pieces of 2 and 1 vertices and one empty piece).
inline ForgeBundle hero_bundle(int be) {
  ForgeBundle fb;
  forge_bundle_init(&fb, be);
  uint32_t hero = forge_bundle_string(&fb, "Hero");
  ForgeSkeleton s = hero_skeleton(&fb, 1);
  forge_bundle_add(&fb, "Hero", 3, forge_skeleton_item(s, be));
  forge_bundle_add(&fb, "Hero_walk", 4, forge_float_clip_item(hero_float_clip((uint16_t)hero), be));
  forge_bundle_add(&fb, "Hero_run", 4, forge_quant_clip_item(hero_quant_clip((uint16_t)hero), be));
  std::vector<std::vector<ForgeSkinVertex>> pieces(3);
  pieces[0].push_back(ForgeSkinVertex{{1, 2, 3}, {0.5f, 0.25f, 0.25f, 0}, {0, 1, 2, 0}, 3});
  pieces[0].push_back(ForgeSkinVertex{{4, 5, 6}, {1, 0, 0, 0}, {3, 0, 0, 0}, 7});
  pieces[2].push_back(ForgeSkinVertex{{-1, -2, -3}, {0.5f, 0.5f, 0, 0}, {1, 513, 0, 0}, 2});
  forge_bundle_add(&fb, "Hero_skin", 25, forge_skin_item(pieces, be));
  return fb;
}
