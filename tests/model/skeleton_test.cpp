#include "model/anim_clip.h"
#include "model/skeleton.h"
#include "model/skin.h"
#include "common/data_field.h"
#include "common/whole_number.h"
#include "tests/forge/hostile_numbers.h"
#include "tests/model/model_items.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

const float EPS = 1e-5f;

void expect_quat(Quat a, Quat b, float eps = EPS) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
  EXPECT_NEAR(a.w, b.w, eps);
}

Quat zq(float angle) {
  float q[4];
  z_quat(angle, q);
  return Quat{q[0], q[1], q[2], q[3]};
}

}  // namespace

TEST(Skeleton, BuildsNodesFromPoseRecordsInBothByteOrders) {
  for (int be = 0; be < 2; be++) {
    OpenBundle ob(hero_bundle(be));
    ASSERT_EQ(ob.rc, 0);
    Skeleton s;
    ASSERT_EQ(skel_build(&ob.b, ob.item(0), nullptr, &s), 0);
    ASSERT_EQ(s.bone_count, 5u);
    EXPECT_STREQ(s.nodes[0].name, "Bip01");
    EXPECT_STREQ(s.nodes[3].name, "R_Hand");
    EXPECT_STREQ(s.nodes[4].name, "");  // name index out of range
    EXPECT_EQ(s.nodes[0].parent, -1);
    EXPECT_EQ(s.nodes[2].parent, 1);
    EXPECT_EQ(s.nodes[2].position[0], 5.0f);
    expect_quat(s.nodes[1].rotation, zq(1.5707963f));
    // Bind transform: stored columns of three floats, bottom row (0, 0, 0, 1).
    const Mat4& m = s.nodes[3].bind_transform;
    EXPECT_EQ(m.m[0], 300.0f);
    EXPECT_EQ(m.m[2], 302.0f);
    EXPECT_EQ(m.m[4], 303.0f);
    EXPECT_EQ(m.m[12], 309.0f);
    EXPECT_EQ(m.m[14], 311.0f);
    EXPECT_EQ(m.m[3], 0.0f);
    EXPECT_EQ(m.m[15], 1.0f);
    EXPECT_EQ(s.nodes[3].has_bind_transform, 1);
    EXPECT_EQ(s.nodes[2].mirror_partner, 3);
    EXPECT_EQ(s.nodes[3].mirror_partner, 2);
    EXPECT_EQ(s.nodes[4].mirror_partner, 4);
    EXPECT_EQ(s.nodes[0].mirror_partner, 0);
    skel_free(&s);
    EXPECT_EQ(s.nodes, nullptr);
    EXPECT_EQ(s.bone_count, 0u);
  }
}

TEST(Skeleton, WithoutPoseRecordsAndMirrorPairRules) {
  struct Case {
    std::vector<ForgeMirrorPair> pairs;
    int32_t partner[5];
  };
  const Case cases[] = {
      {{{3, 3}}, {0, 1, 2, 3, 4}},
      {{{1, 2}, {1, 4}}, {0, 4, 1, 3, 1}},  // later pairs overwrite earlier ones
      {{{0, 5}, {2, 3}}, {0, 1, 3, 2, 4}},  // a pair naming a bone beyond the count is skipped
  };
  for (const Case& c : cases) {
    ForgeBundle fb;
    forge_bundle_init(&fb, 0);
    ForgeSkeleton fs = hero_skeleton(&fb, 0);
    fs.pairs = c.pairs;
    forge_bundle_add(&fb, "Hero", 3, forge_skeleton_item(fs, 0));
    OpenBundle ob(fb);
    ASSERT_EQ(ob.rc, 0);
    Skeleton s;
    ASSERT_EQ(skel_build(&ob.b, ob.item(0), nullptr, &s), 0);
    ASSERT_EQ(s.bone_count, 5u);
    for (int i = 0; i < 5; i++) {
      EXPECT_EQ(s.nodes[i].mirror_partner, c.partner[i]) << i;
      EXPECT_EQ(s.nodes[i].has_bind_transform, 0);
      EXPECT_EQ(s.nodes[i].position[0], 0.0f);
      expect_quat(s.nodes[i].rotation, Quat{0, 0, 0, 1});
      for (float f : s.nodes[i].bind_transform.m) EXPECT_EQ(f, 0.0f);
    }
    EXPECT_STREQ(s.nodes[1].name, "Bip01 Spine");
    EXPECT_EQ(s.nodes[2].parent, 1);
    skel_free(&s);
  }

  // A pair table that would run past the item is ignored whole.
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  ForgeSkeleton fs = hero_skeleton(&fb, 0);
  ForgeBytes item = forge_skeleton_item(fs, 0);
  forge_set_u32(&item, 52, 1000, 0);
  forge_bundle_add(&fb, "Hero", 3, item);
  OpenBundle ob(fb);
  Skeleton s;
  ASSERT_EQ(skel_build(&ob.b, ob.item(0), nullptr, &s), 0);
  EXPECT_EQ(s.nodes[2].mirror_partner, 2);
  skel_free(&s);
}

TEST(Skeleton, BindClipReplacesRestPoseOfDrivenBones) {
  for (int be = 0; be < 2; be++) {
    OpenBundle ob(hero_bundle(be));
    ASSERT_EQ(ob.rc, 0);
    Skeleton s;
    ASSERT_EQ(skel_build(&ob.b, ob.item(0), ob.item(1), &s), 0);
    // Bone 1 takes the first keys of its track; bone 3 its still key; bone 99 is skipped.
    EXPECT_EQ(s.nodes[1].position[0], 0.0f);
    EXPECT_EQ(s.nodes[1].position[1], 7.0f);
    expect_quat(s.nodes[1].rotation, Quat{0, 0, 0, 1});
    EXPECT_EQ(s.nodes[3].position[0], -6.0f);
    EXPECT_EQ(s.nodes[2].position[0], 5.0f);
    skel_free(&s);
    // A quantised clip does not qualify and is ignored.
    ASSERT_EQ(skel_build(&ob.b, ob.item(0), ob.item(2), &s), 0);
    EXPECT_EQ(s.nodes[1].position[2], 10.0f);
    skel_free(&s);
  }
}

TEST(Skin, ReadsPiecesInOrderInBothByteOrders) {
  for (int be = 0; be < 2; be++) {
    OpenBundle ob(hero_bundle(be));
    ASSERT_EQ(ob.rc, 0);
    SkinVertex* v = nullptr;
    ASSERT_EQ(skin_read(ob.item(3), &v), 3) << be;
    EXPECT_EQ(v[0].position[2], 3.0f);
    EXPECT_EQ(v[0].weights[1], 0.25f);
    EXPECT_EQ(v[0].bones[2], 2);
    EXPECT_EQ(v[0].influence_count, 3);
    EXPECT_EQ(v[1].influence_count, 4);  // stored 7
    EXPECT_EQ(v[1].bones[0], 3);
    EXPECT_EQ(v[2].position[0], -1.0f);
    EXPECT_EQ(v[2].bones[1], 513);
    EXPECT_EQ(v[2].weights[1], 0.5f);
    EXPECT_EQ(v[2].influence_count, 2);
    free(v);
  }
  // No pieces: a zeroed one-element array and 0.
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  forge_bundle_add(&fb, "Empty", 25, forge_skin_item({}, 0));
  OpenBundle ob(fb);
  SkinVertex* v = nullptr;
  ASSERT_EQ(skin_read(ob.item(0), &v), 0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v[0].influence_count, 0);
  free(v);
}

TEST(AnimClip, OpenRefusesWhatIsNotAUsableClip) {
  OpenBundle ob(hero_bundle(0));
  ASSERT_EQ(ob.rc, 0);
  AnimClip c;
  std::memset(&c, 0x5A, sizeof c);
  EXPECT_EQ(anim_clip_open(nullptr, &c), -1);
  EXPECT_EQ(c.tracks, nullptr);
  EXPECT_EQ(anim_clip_open(ob.item(0), &c), -1);  // a skeleton
  BundleItem short_item = *ob.item(1);
  short_item.header_length = 67;
  EXPECT_EQ(anim_clip_open(&short_item, &c), -1);
  std::vector<uint8_t> copy(ob.item(1)->header_data, ob.item(1)->header_data + ob.item(1)->header_length);
  copy[32] = 3;  // encoding 3
  BundleItem odd = *ob.item(1);
  odd.header_data = copy.data();
  EXPECT_EQ(anim_clip_open(&odd, &c), -1);
  EXPECT_EQ(c.track_count, 0u);
  float p[3] = {1, 2, 3};
  Quat q{0, 0, 0, 1};
  EXPECT_EQ(anim_clip_sample(&c, 0.5, 0, p, &q), 0);
  anim_clip_close(&c);
}

TEST(AnimClip, FloatKeysSampleLoopAndTurn) {
  for (int be = 0; be < 2; be++) {
    OpenBundle ob(hero_bundle(be));
    ASSERT_EQ(ob.rc, 0);
    AnimClip c;
    ASSERT_EQ(anim_clip_open(ob.item(1), &c), 0);
    EXPECT_EQ(c.encoding, 1u);
    EXPECT_EQ(c.track_count, 100u);  // largest bone index 99, plus one
    EXPECT_EQ(c.duration, 2.0f);
    EXPECT_EQ(c.skeleton_name, (uint32_t)bundle_find_name(&ob.b, "hero"));
    EXPECT_EQ(c.rotation_tracks, nullptr);
    EXPECT_EQ(anim_clip_is_animated(&c), 1);

    struct Case {
      double time;
      float x;      // bone 1 position x = 4u
      float angle;  // bone 1 turn about z = 2u
    };
    const Case cases[] = {
        {0.0, 0, 0}, {2.0, 0, 0}, {0.25, 0.5f, 0.25f}, {1.3, 2.6f, 1.3f}, {-0.5, 3.0f, 1.5f}, {5.0, 2.0f, 1.0f},
    };
    for (const Case& k : cases) {
      float p[3] = {9, 9, 9};
      Quat q{0, 0, 0, 1};
      ASSERT_EQ(anim_clip_sample(&c, k.time, 1, p, &q), 1);
      EXPECT_NEAR(p[0], k.x, 1e-5f) << k.time;
      EXPECT_EQ(p[1], 7.0f);
      expect_quat(q, zq(k.angle));
    }
    // Bones without a track or beyond the track count are left untouched.
    float p[3] = {9, 9, 9};
    Quat q{1, 0, 0, 0};
    EXPECT_EQ(anim_clip_sample(&c, 0.3, 2, p, &q), 0);
    EXPECT_EQ(anim_clip_sample(&c, 0.3, 100, p, &q), 0);
    EXPECT_EQ(p[0], 9.0f);
    EXPECT_EQ(q.x, 1.0f);
    anim_clip_close(&c);
    EXPECT_EQ(c.tracks, nullptr);
  }
}

TEST(AnimClip, FloatKeysWithoutArcBlendLinearlyAndStillPoseIsDetected) {
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  ForgeFloatClip still;
  still.duration = 1.0f;
  still.skeleton_name = 0;
  ForgeFloatTrack t;
  t.bone = 0;
  t.positions = {{{1, 2, 3}, {0, 0, 0}}, {{1, 2, 3}, {0, 0, 0}}};
  t.rotations = {{{0, 0, 0, 1}, {0, 0, 0, 0}, 0}, {{0, 0, 0, 1}, {0, 0, 0, 0}, 0}};
  still.tracks.push_back(t);
  forge_bundle_add(&fb, "still", 4, forge_float_clip_item(still, 0));
  ForgeFloatClip moved = still;
  moved.tracks[0].rotations[1].q1[0] = 2.0f;  // arc 0: q0 + f q1
  forge_bundle_add(&fb, "moved", 4, forge_float_clip_item(moved, 0));
  ForgeFloatClip zero_duration = still;
  zero_duration.duration = 0.0f;
  forge_bundle_add(&fb, "zero", 4, forge_float_clip_item(zero_duration, 0));
  OpenBundle ob(fb);
  ASSERT_EQ(ob.rc, 0);
  AnimClip c;
  ASSERT_EQ(anim_clip_open(ob.item(0), &c), 0);
  EXPECT_EQ(anim_clip_is_animated(&c), 0);
  anim_clip_close(&c);
  ASSERT_EQ(anim_clip_open(ob.item(1), &c), 0);
  EXPECT_EQ(anim_clip_is_animated(&c), 1);
  float p[3];
  Quat q;
  ASSERT_EQ(anim_clip_sample(&c, 0.75, 0, p, &q), 1);  // key 1, f = 0.5: (1, 0, 0, 1) normalised
  expect_quat(q, Quat{0.70710678f, 0, 0, 0.70710678f});
  anim_clip_close(&c);
  ASSERT_EQ(anim_clip_open(ob.item(2), &c), 0);
  EXPECT_EQ(anim_clip_sample(&c, 0.5, 0, p, &q), 0);  // duration not above 0
  anim_clip_close(&c);
}

TEST(AnimClip, QuantisedKeysSampleInBothByteOrders) {
  for (int be = 0; be < 2; be++) {
    OpenBundle ob(hero_bundle(be));
    ASSERT_EQ(ob.rc, 0);
    AnimClip c;
    ASSERT_EQ(anim_clip_open(ob.item(2), &c), 0);
    EXPECT_EQ(c.encoding, 2u);
    EXPECT_EQ(c.track_count, 2u);
    EXPECT_EQ(anim_clip_is_animated(&c), 1);
    struct Case {
      double time;
      float pos[3];
      float angle;
    };
    const Case cases[] = {
        {0.1, {10, 0, -1}, 0.52f},                 // before key 0: key 0's value (f raised to 0)
        {0.5, {0, 0.5000153f, 0}, 1.0f},           // halfway between positions; last rotation key
        {1.5, {0, 0.5000153f, 0}, 1.0f},           // loops
        {0.9, {-10, 1.0000305f, 1}, 1.0f},         // after the last key
        {0.0, {10, 0, -1}, 0.2f},                  // rotation key 0 exactly
        {1.0, {10, 0, -1}, 0.2f},                  // time = duration is time 0
        {0.25, {10, 0, -1}, 0.6f},                 // rotation halfway by slerp
    };
    for (const Case& k : cases) {
      float p[3] = {9, 9, 9};
      Quat q{0, 0, 0, 1};
      ASSERT_EQ(anim_clip_sample(&c, k.time, 0, p, &q), 1);
      for (int a = 0; a < 3; a++) EXPECT_NEAR(p[a], k.pos[a], 1e-4f) << k.time << " axis " << a;
      if (k.time == 0.1) continue;  // between rotation keys; checked at 0.25
      expect_quat(q, zq(k.angle), 1e-3f);
    }
    // Single keys always apply; bit 0 of the time word makes w negative.
    float p[3];
    Quat q;
    for (double t : {0.0, 0.3, 0.99}) {
      ASSERT_EQ(anim_clip_sample(&c, t, 1, p, &q), 1);
      EXPECT_NEAR(p[1], 4.0f, 1e-5f);
      expect_quat(q, Quat{0.6f, 0, 0, -0.8f}, 1e-4f);
    }
    EXPECT_EQ(anim_clip_sample(&c, 0.3, 2, p, &q), 0);
    anim_clip_close(&c);
  }
}

TEST(AnimClip, QuantisedEdgeKeys) {
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  ForgeQuantClip qc;
  qc.duration = 1.0f;
  qc.skeleton_name = 0;
  ForgeQuantPositionTrack pt;
  pt.scale[0] = pt.scale[1] = pt.scale[2] = 1.0f;
  // Keys 0 and 1 share a time: below it f = 0 (key 0's value).
  pt.keys = {{forge_time_word(0.5f, 0), {0, 0, 0}}, {forge_time_word(0.5f, 0), {32767, 0, 0}},
             {forge_time_word(0.75f, 0), {-32767, 0, 0}}};
  qc.positions = {pt};
  // x = 4095/4095, y = 100/4095: x^2 + y^2 + z^2 above 1, positive correction 5: w = 0, unit xyz.
  ForgeQuantRotationKey over{forge_time_word(0.0f, 0), {(uint16_t)(4095 << 3), (uint16_t)(100 << 3), 5}};
  qc.rotations = {{over}};
  forge_bundle_add(&fb, "edge", 4, forge_quant_clip_item(qc, 0));
  OpenBundle ob(fb);
  ASSERT_EQ(ob.rc, 0);
  AnimClip c;
  ASSERT_EQ(anim_clip_open(ob.item(0), &c), 0);
  float p[3];
  Quat q;
  ASSERT_EQ(anim_clip_sample(&c, 0.8, 0, p, &q), 1);
  EXPECT_NEAR(p[0], -1.0f, EPS);  // past the last key
  ASSERT_EQ(anim_clip_sample(&c, 0.6, 0, p, &q), 1);
  EXPECT_NEAR(p[0], 0.2f, 1e-3f);  // key 1 towards key 2
  ASSERT_EQ(anim_clip_sample(&c, 0.25, 0, p, &q), 1);
  EXPECT_EQ(p[0], 0.0f);
  EXPECT_EQ(q.w, 0.0f);
  float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
  EXPECT_NEAR(len, 1.0f, 1e-6f);
  EXPECT_GT(q.y, 0.0f);
  anim_clip_close(&c);
}

// Sampling with kept key pairs gives the bits of a plain sample at every phase: moving on within
// a pair, past it, back, around the loop, on key times, with key times out of order, and with
// one record handed tracks of different bones in turn.
TEST(AnimClip, KeptKeyPairsSampleAsAFreshSample) {
  auto position_track = [](std::vector<std::pair<float, int16_t>> keys) {
    ForgeQuantPositionTrack t;
    t.scale[0] = 2.0f, t.scale[1] = 3.0f, t.scale[2] = 0.5f;
    for (const auto& k : keys)
      t.keys.push_back({forge_time_word(k.first, 0), {k.second, (int16_t)(k.second / 2), (int16_t)-k.second}});
    return t;
  };
  auto rotation_track = [](std::vector<std::pair<float, float>> keys) {
    std::vector<ForgeQuantRotationKey> t;
    for (const auto& k : keys) {
      float q[4];
      z_quat(k.second, q);
      t.push_back(forge_compress_rotation(q, k.first));
    }
    return t;
  };
  // Bone 0: ordered keys; bone 1: times out of order (0.6 before 0.3); bone 2: one key each;
  // bone 3: no keys.
  ForgeQuantClip qc;
  qc.duration = 1.0f;
  qc.skeleton_name = 0;
  qc.positions = {position_track({{0.0f, 100}, {0.25f, 9000}, {0.5f, -4000}, {0.75f, 20000}}),
                  position_track({{0.1f, 500}, {0.6f, -700}, {0.3f, 3000}, {0.8f, 12000}}),
                  position_track({{0.4f, 321}}), position_track({})};
  // The last pairs blend across more than half a turn (b turned onto a's side) and between
  // nearly equal keys (linearly).
  qc.rotations = {rotation_track({{0.0f, 0.1f}, {0.3f, 1.2f}, {0.6f, -0.5f}, {0.9f, 2.0f}, {0.97f, -1.6f}}),
                  rotation_track({{0.2f, 0.4f}, {0.7f, 1.0f}, {0.4f, -1.3f}, {0.95f, 0.2f}, {0.99f, 0.2001f}}),
                  rotation_track({{0.5f, 0.8f}}), rotation_track({})};
  OpenBundle ob(forge_clip_bundle(qc, "walk"));
  ASSERT_EQ(ob.rc, 0);
  AnimClip c;
  ASSERT_EQ(anim_clip_open(ob.item(0), &c), 0);

  const double phases[] = {0.0,  0.05, 0.1,  0.24, 0.25, 0.26, 0.49, 0.5,  0.7,  0.74, 0.4,   0.65,
                           0.62, 0.3,  0.9,  0.99, 0.01, 0.75, 0.8,  0.85, 0.95, 0.97, 0.999, 0.2};
  AnimSampleKept kept[4] = {};
  AnimSampleKept shared = {};
  for (double u : phases) {
    for (uint32_t bone = 0; bone < 4; bone++) {
      float fresh_p[3] = {7, 8, 9}, kept_p[3] = {7, 8, 9}, shared_p[3] = {7, 8, 9};
      Quat fresh_q{0, 0, 0, 1}, kept_q = fresh_q, shared_q = fresh_q;
      ASSERT_EQ(anim_clip_sample_phase(&c, u, bone, fresh_p, &fresh_q), 1);
      ASSERT_EQ(anim_clip_sample_phase_kept(&c, u, bone, kept_p, &kept_q, &kept[bone]), 1);
      ASSERT_EQ(anim_clip_sample_phase_kept(&c, u, bone, shared_p, &shared_q, &shared), 1);
      EXPECT_EQ(std::memcmp(fresh_p, kept_p, sizeof fresh_p), 0) << "phase " << u << " bone " << bone;
      EXPECT_EQ(std::memcmp(&fresh_q, &kept_q, sizeof fresh_q), 0) << "phase " << u << " bone " << bone;
      EXPECT_EQ(std::memcmp(fresh_p, shared_p, sizeof fresh_p), 0) << "phase " << u << " bone " << bone;
      EXPECT_EQ(std::memcmp(&fresh_q, &shared_q, sizeof fresh_q), 0) << "phase " << u << " bone " << bone;
    }
  }
  EXPECT_NE(kept[0].rotation.track, nullptr);  // the pairs were kept
  EXPECT_EQ(kept[3].rotation.track, nullptr);  // a track without keys keeps nothing
  anim_clip_close(&c);
}

TEST(Skeleton, BonePositionFollowsChainClipAndMirror) {
  OpenBundle ob(hero_bundle(0));
  ASSERT_EQ(ob.rc, 0);
  Skeleton s;
  ASSERT_EQ(skel_build(&ob.b, ob.item(0), nullptr, &s), 0);
  float out[3];
  // Root at (0, 0, 1); spine (0, 0, 10) turned a quarter about z, whose matrix maps x to -y.
  ASSERT_EQ(skel_bone_position(&s, nullptr, 0, 0.0, "L_Hand", out), 0);
  EXPECT_NEAR(out[0], 0.0f, EPS);
  EXPECT_NEAR(out[1], -5.0f, EPS);
  EXPECT_NEAR(out[2], 11.0f, EPS);
  // Mirrored: the partner R_Hand, x negated.
  ASSERT_EQ(skel_bone_position(&s, nullptr, 1, 0.0, "L_Hand", out), 0);
  EXPECT_NEAR(out[1], 5.0f, EPS);
  // Its own partner: its own position with x negated; suffix match.
  ASSERT_EQ(skel_bone_position(&s, nullptr, 0, 0.0, "Spine", out), 0);
  EXPECT_NEAR(out[2], 11.0f, EPS);
  ASSERT_EQ(skel_bone_position(&s, nullptr, 0, 0.0, "", out), 0);  // every name ends with ""
  EXPECT_NEAR(out[2], 1.0f, EPS);                                   // the first bone
  float own[3], mir[3];
  ASSERT_EQ(skel_bone_position(&s, nullptr, 0, 0.0, "Bip01", own), 0);
  ASSERT_EQ(skel_bone_position(&s, nullptr, 1, 0.0, "Bip01", mir), 0);
  EXPECT_EQ(mir[0], -own[0]);
  EXPECT_EQ(mir[2], own[2]);
  EXPECT_EQ(skel_bone_position(&s, nullptr, 0, 0.0, "l_hand", out), -1);  // case-sensitive
  // With the clip: bone 1 at (2, 7, 0) turned by 1 rad at t = 1 (u = 0.5).
  AnimClip c;
  ASSERT_EQ(anim_clip_open(ob.item(1), &c), 0);
  ASSERT_EQ(skel_bone_position(&s, &c, 0, 1.0, "L_Hand", out), 0);
  EXPECT_NEAR(out[0], 2.0f + 5.0f * std::cos(1.0f), 1e-4f);
  EXPECT_NEAR(out[1], 7.0f - 5.0f * std::sin(1.0f), 1e-4f);
  EXPECT_NEAR(out[2], 1.0f, 1e-4f);
  anim_clip_close(&c);
  skel_free(&s);
  EXPECT_EQ(skel_bone_position(&s, nullptr, 0, 0.0, "Bip01", out), -1);  // empty skeleton
  EXPECT_EQ(skel_bone_position(nullptr, nullptr, 0, 0.0, "Bip01", out), -1);
}

TEST(Skeleton, BonePositionUsesAtMost64ChainEntries) {
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  ForgeSkeleton fs;
  fs.with_poses = 1;
  for (int i = 0; i < 70; i++) {
    ForgeBone b = {};
    b.parent = i - 1;
    b.name = forge_bundle_string(&fb, i == 69 ? "Tip" : "Link" + std::to_string(i));
    b.position[0] = 1.0f;
    b.rotation[3] = 1.0f;
    fs.bones.push_back(b);
  }
  forge_bundle_add(&fb, "Chain", 3, forge_skeleton_item(fs, 0));
  OpenBundle ob(fb);
  ASSERT_EQ(ob.rc, 0);
  Skeleton s;
  ASSERT_EQ(skel_build(&ob.b, ob.item(0), nullptr, &s), 0);
  float out[3];
  ASSERT_EQ(skel_bone_position(&s, nullptr, 0, 0.0, "Tip", out), 0);
  EXPECT_NEAR(out[0], 64.0f, EPS);
  skel_free(&s);
}

// A bone's rest place, rest rotation and bind transform (from its pose record and from a bind
// clip) and a skin vertex's weights at each hostile number are read held: places and bind
// numbers within the data's distances (no number as 0), weights within 0..1 (no number as 0). A
// rotation (v, v, v, v) is no unit one at any of them, and reads as the identity.
TEST(Skeleton, HostilePoseNumbersAndSkinWeightsReadHeld) {
  for (float v : HOSTILE_FLOATS) {
    SCOPED_TRACE(v);
    ForgeSkeleton fs;
    fs.with_poses = 1;
    ForgeBone bone{-1, 0, {v, v, v}, {v, v, v, v}, {}};
    for (float& b : bone.bind) b = v;
    fs.bones = {bone, bone};
    ForgeFloatClip clip;
    clip.duration = 1;
    clip.skeleton_name = 0;
    ForgeFloatTrack track;
    track.bone = 1;
    track.positions.push_back(ForgePositionKey{{v, v, v}, {0, 0, 0}});
    track.rotations.push_back(ForgeRotationKey{{v, v, v, v}, {0, 0, 0, 0}, 0});
    clip.tracks.push_back(track);
    ForgeBundle fb;
    forge_bundle_init(&fb, 0);
    forge_bundle_add(&fb, "Hero", 3, forge_skeleton_item(fs, 0));
    forge_bundle_add(&fb, "Hero_bind", 4, forge_float_clip_item(clip, 0));
    forge_bundle_add(&fb, "Skin", 25, forge_skin_item({{ForgeSkinVertex{{0, 0, 0}, {v, v, v, v}, {0, 1, 0, 0}, 4}}}, 0));
    OpenBundle ob(fb);
    ASSERT_EQ(ob.rc, 0);
    Skeleton s;
    ASSERT_EQ(skel_build(&ob.b, ob.item(0), ob.item(1), &s), 0);
    const float place = std::isnan(v) ? 0.0f : std::fmax(-DATA_DISTANCE_MAX, std::fmin(DATA_DISTANCE_MAX, v));
    for (const SkeletonNode& n : {s.nodes[0], s.nodes[1]}) {  // the pose record's, the bind clip's
      for (float p : n.position) EXPECT_EQ(p, place);
      expect_quat(n.rotation, Quat{0, 0, 0, 1}, 0);
    }
    for (int c = 0; c < 4; c++)
      for (int r = 0; r < 3; r++) EXPECT_EQ(s.nodes[0].bind_transform.m[4 * c + r], place);
    skel_free(&s);
    SkinVertex* sv = nullptr;
    ASSERT_EQ(skin_read(ob.item(2), &sv), 1);
    for (float w : sv[0].weights) EXPECT_EQ(w, std::isnan(v) ? 0.0f : std::fmax(0.0f, std::fmin(1.0f, v)));
    free(sv);
  }
}

// A rest rotation (from a pose record and from a bind clip's first key) is a unit quaternion: one
// whose squared length lies within a thousandth of 1 reads as it stands, one just outside that,
// of any other length or of no number reads as the identity, and each is told with its squared
// length.
TEST(Skeleton, RestRotationsOfAnotherLengthReadAsTheIdentity) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    Quat q;
    bool kept;
  } rows[] = {{{0.5f, 0.5f, 0.5f, 0.5f}, true},
              {{0, 0, 0.6f, 0.8f}, true},
              {{0, 0, 0, std::sqrt(1.0009f)}, true},
              {{0, 0, 0, std::sqrt(0.9991f)}, true},
              {{0, 0, 0, std::sqrt(1.0011f)}, false},
              {{0, 0, 0, std::sqrt(0.9989f)}, false},
              {{1, 1, 1, 1}, false},
              {{0, 0, 0, 0}, false},
              {{0, 0, nan, 1}, false},
              {{3e38f, 0, 0, 0}, false}};
  struct Told {
    int count = 0;
    static void listen(void* user, const DataFieldRead* r) {
      if (std::strcmp(r->kind, "skeleton") != 0 || r->mode != DATA_FIELD_IN_USE) return;
      EXPECT_TRUE(!std::strcmp(r->key, "pose.rotation") || !std::strcmp(r->key, "bind.rotation")) << r->key;
      EXPECT_EQ(r->def, 1.0);
      ((Told*)user)->count++;
    }
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.q.x << " " << r.q.y << " " << r.q.z << " " << r.q.w);
    ForgeSkeleton fs;
    fs.with_poses = 1;
    ForgeBone bone{-1, 0, {0, 0, 0}, {r.q.x, r.q.y, r.q.z, r.q.w}, {}};
    fs.bones = {bone, bone};
    ForgeFloatClip clip;
    clip.duration = 1;
    clip.skeleton_name = 0;
    ForgeFloatTrack track;
    track.bone = 1;
    track.positions.push_back(ForgePositionKey{{0, 0, 0}, {0, 0, 0}});
    track.rotations.push_back(ForgeRotationKey{{r.q.x, r.q.y, r.q.z, r.q.w}, {0, 0, 0, 0}, 0});
    clip.tracks.push_back(track);
    ForgeBundle fb;
    forge_bundle_init(&fb, 0);
    forge_bundle_add(&fb, "Hero", 3, forge_skeleton_item(fs, 0));
    forge_bundle_add(&fb, "Hero_bind", 4, forge_float_clip_item(clip, 0));
    OpenBundle ob(fb);
    ASSERT_EQ(ob.rc, 0);
    Skeleton s;
    Told told;
    data_field_listen(&Told::listen, &told);
    ASSERT_EQ(skel_build(&ob.b, ob.item(0), ob.item(1), &s), 0);
    data_field_listen(nullptr, nullptr);
    EXPECT_EQ(told.count, 3);  // two pose records and the bind clip's key
    for (const SkeletonNode& n : {s.nodes[0], s.nodes[1]}) {
      if (r.kept) {
        expect_quat(n.rotation, r.q, 0);
      } else {
        expect_quat(n.rotation, Quat{0, 0, 0, 1}, 0);
      }
    }
    skel_free(&s);
  }
}
