// Posing one instance (clips over the rest pose, root override and turn, blends, channels, the
// neck and head turns), the left/right mirror of poses and node matrices, and processor
// skinning, on small skeletons built by hand.
#include "model/instance.h"
#include "model/instance_pose.h"
#include "model/mirror.h"
#include "model/skinning.h"
#include "data/shape.h"
#include "common/whole_number.h"
#include "tests/forge/hostile_numbers.h"
#include "tests/model/model_items.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A hand-built instance over its own node array; freed by its destructor.
struct Rig {
  std::vector<SkeletonNode> nodes;
  std::vector<Mat4> matrices;
  std::vector<PoseBone> pose, fade, overlay;
  ModelInstance inst = {};
  // Names, parents, rest positions and rotations (x, y, z, w) of each node.
  void build(const std::vector<const char*>& names, const std::vector<int>& parents,
             const std::vector<Vec3>& positions, const std::vector<Quat>& rotations = {}) {
    size_t n = names.size();
    nodes.assign(n, SkeletonNode{});
    for (size_t i = 0; i < n; i++) {
      nodes[i].name = names[i];
      nodes[i].parent = parents[i];
      nodes[i].position[0] = positions[i].x, nodes[i].position[1] = positions[i].y;
      nodes[i].position[2] = positions[i].z;
      nodes[i].rotation = i < rotations.size() ? rotations[i] : Quat{0, 0, 0, 1};
      nodes[i].mirror_partner = (int32_t)i;
      mat4_identity(&nodes[i].bind_transform);
    }
    matrices.assign(n, Mat4{});
    pose.assign(n, PoseBone{});
    inst.skeleton.nodes = nodes.data();
    inst.skeleton.bone_count = (uint32_t)n;
    inst.node_matrices = matrices.data();
    inst.pose = pose.data();
    mat4_identity(&inst.world_matrix);
  }
  void pose_at(double t = 0.0, const PoseTurns* turns = nullptr) { instance_pose_nodes(&inst, t, turns); }
};

Quat z_turn(float radians) { return Quat{0, 0, std::sin(radians / 2), std::cos(radians / 2)}; }
Quat any_turn(float x, float y, float z, float radians) {
  float len = std::sqrt(x * x + y * y + z * z), s = std::sin(radians / 2) / len;
  return Quat{x * s, y * s, z * s, std::cos(radians / 2)};
}

void expect_mat_near(const Mat4& a, const Mat4& b, float tol = 1e-5f) {
  for (int k = 0; k < 16; k++) EXPECT_NEAR(a.m[k], b.m[k], tol) << "element " << k;
}

// Same rotation: q or -q.
void expect_same_rotation(Quat a, Quat b) {
  float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  EXPECT_NEAR(std::fabs(d), 1.0f, 1e-5f);
}

TEST(InstancePose, RootTurnOverrideAndParentOrder) {
  Rig r;
  // Node 2 names a later node as its parent: a root for its matrix, not for the override.
  r.build({"Root", "Child", "Loose", "Late"}, {-1, 0, 3, 0}, {{1, 0, 0}, {0, 0, 2}, {5, 0, 0}, {0, 1, 0}});
  r.inst.root_turn = 90.0f;
  r.pose_at();
  // A root turn of 90 degrees moves a root at (1, 0) to (0, -1).
  EXPECT_NEAR(r.matrices[0].m[12], 0.0f, 1e-6);
  EXPECT_NEAR(r.matrices[0].m[13], -1.0f, 1e-6);
  EXPECT_NEAR(r.matrices[1].m[14], 2.0f, 1e-6);
  EXPECT_NEAR(r.matrices[2].m[12], 5.0f, 1e-6);  // no parent applied, and no turn either

  r.inst.root_turn = 0.0f;
  r.inst.root_override_mask = 2 | 4;
  r.inst.root_override[0] = 9, r.inst.root_override[1] = 7, r.inst.root_override[2] = 3;
  r.pose_at();
  EXPECT_FLOAT_EQ(r.pose[0].position[0], 1.0f);
  EXPECT_FLOAT_EQ(r.pose[0].position[1], 7.0f);
  EXPECT_FLOAT_EQ(r.pose[0].position[2], 3.0f);
  EXPECT_FLOAT_EQ(r.pose[2].position[1], 0.0f);  // parent index 3 is not negative: no override
}

TEST(InstancePose, FadeAndOverlayPullTowardTheStoredPoses) {
  Rig r;
  r.build({"Root", "Head"}, {-1, 0}, {{0, 0, 0}, {0, 0, 3}});
  r.fade.assign(2, PoseBone{{6, 0, 0}, z_turn(0.9f)});
  r.inst.fade_pose = r.fade.data();
  r.inst.fade_duration = 0.3f;
  r.inst.fade_time = 0.2f;  // started 0.1 s ago
  r.pose_at();
  EXPECT_NEAR(r.pose[0].position[0], 4.0f, 1e-5);  // two thirds of the way to the captured pose
  EXPECT_NEAR(r.pose[1].position[0], 4.0f, 1e-5);
  EXPECT_NEAR(r.pose[1].position[2], 1.0f, 1e-5);
  expect_same_rotation(r.pose[0].rotation, z_turn(0.6f));

  // A face-masked node follows the overlay instead, and without an overlay nothing at all.
  uint8_t mask[2] = {0, 1};
  r.inst.face_mask = mask;
  r.inst.face_clip_active = 1;  // a zeroed clip samples nothing
  r.pose_at();
  EXPECT_NEAR(r.pose[1].position[0], 0.0f, 1e-6);
  EXPECT_NEAR(r.pose[0].position[0], 4.0f, 1e-5);
  r.overlay.assign(2, PoseBone{{0, 8, 3}, Quat{0, 0, 0, 1}});
  r.inst.overlay_pose = r.overlay.data();
  r.inst.overlay_duration = 1.0f;
  r.inst.overlay_time = 0.25f;
  r.pose_at();
  EXPECT_NEAR(r.pose[1].position[1], 2.0f, 1e-5);
  r.inst.face_mask = nullptr;
  r.inst.overlay_pose = nullptr;
  r.inst.fade_pose = nullptr;
}

TEST(InstancePose, ChannelsApplyInOrderAndZeroAnglesNot) {
  Rig r;
  r.build({"Base", "Gun"}, {-1, 0}, {{0, 0, 0}, {0, 0, 1}});
  r.inst.channels[0] = InstanceChannel{1, 2, 0.5f};   // about z
  r.inst.channels[1] = InstanceChannel{1, 0, 0.25f};  // then about the turned x
  r.inst.channels[2] = InstanceChannel{0, 2, 0.0f};   // zero: nothing
  r.inst.channel_count = 3;
  r.pose_at();
  float c = std::cos(0.5f), s = std::sin(0.5f), ce = std::cos(0.25f), se = std::sin(0.25f);
  // Gun = T(0, 0, 1) Rz(0.5) Rx(0.25): its y axis is Rz's y axis tilted up by 0.25.
  EXPECT_NEAR(r.matrices[1].m[4], -s * ce, 1e-6);
  EXPECT_NEAR(r.matrices[1].m[5], c * ce, 1e-6);
  EXPECT_NEAR(r.matrices[1].m[6], se, 1e-6);
  Mat4 identity;
  mat4_identity(&identity);
  expect_mat_near(r.matrices[0], identity);
}

TEST(InstancePose, NeckTurnsAboutTheModelUpAndTheHeadTheOtherWay) {
  Rig r;
  // The neck leans (its frame is turned about x) so that a turn about its own z would differ.
  r.build({"Bip01", "Bip01 Neck", "Bip01 Head"}, {-1, 0, 1}, {{0, 0, 0}, {0, 0, 10}, {0, 0, 1}},
          {Quat{0, 0, 0, 1}, any_turn(1, 0, 0, 0.4f), Quat{0, 0, 0, 1}});
  r.pose_at();
  Mat4 neck = r.matrices[1], head = r.matrices[2];
  PoseTurns turns = {1, 0.3f, 2, 0.2f};
  r.pose_at(0.0, &turns);
  float c = std::cos(0.3f), s = std::sin(0.3f);
  for (int col = 0; col < 3; col++) {
    EXPECT_NEAR(r.matrices[1].m[4 * col], neck.m[4 * col] * c - neck.m[4 * col + 1] * s, 1e-5);
    EXPECT_NEAR(r.matrices[1].m[4 * col + 1], neck.m[4 * col] * s + neck.m[4 * col + 1] * c, 1e-5);
    EXPECT_NEAR(r.matrices[1].m[4 * col + 2], neck.m[4 * col + 2], 1e-6);
  }
  EXPECT_FLOAT_EQ(r.matrices[1].m[14], 10.0f);  // the translation stays
  // Head = (turned neck) x local x Rz(-0.2); its z axis (the turn's axis) is the neck's.
  Mat4 local, rz, expect;
  Vec3 up = {0, 0, 1};
  Quat none = {0, 0, 0, 1};
  mat4_from_quat_translation(&local, &up, &none);
  mat4_identity(&rz);
  rz.m[0] = std::cos(-0.2f), rz.m[1] = std::sin(-0.2f), rz.m[4] = -std::sin(-0.2f), rz.m[5] = std::cos(-0.2f);
  mat4_multiply(&expect, &r.matrices[1], &local);
  mat4_multiply(&expect, &expect, &rz);
  expect_mat_near(r.matrices[2], expect);
  (void)head;
}

// The mirror: node rules, twice gives back the start, and a mirrored pose posed gives the
// mirrored node matrices.
// A body that keeps its node matrices between poses gets, pass after pass, the bits of a body
// that makes every matrix afresh, whatever changed in between; whatever the leg IK wrote into
// the node matrices meanwhile does not leak into the next pose.
TEST(InstancePose, KeptNodeMatricesAreTheFreshOnes) {
  const std::vector<const char*> names = {"Bip01",      "Bip01 Spine", "Bip01 Neck",
                                          "Bip01 Head", "Bip01 Arm",   "Bip01 Hand"};
  const std::vector<int> parents = {-1, 0, 1, 2, 2, 4};
  const std::vector<Vec3> places = {{0, 0, 1}, {0, 0, 2}, {0, 0.5f, 3}, {0, 0, 1}, {2, 0, 0}, {0, 0, -2}};
  const std::vector<Quat> turns_at_rest = {Quat{0, 0, 0, 1}, any_turn(1, 0, 0, 0.3f), any_turn(0, 1, 1, 0.5f),
                                           Quat{0, 0, 0, 1}, any_turn(0, 0, 1, 1.1f), any_turn(1, 1, 0, 0.7f)};
  Rig kept, fresh;
  kept.build(names, parents, places, turns_at_rest);
  fresh.build(names, parents, places, turns_at_rest);
  std::vector<PosedNode> posed(names.size(), PosedNode{});
  kept.inst.posed = posed.data();
  kept.inst.posed_count = (uint32_t)posed.size();
  std::vector<PoseBone> fade(names.size(), PoseBone{{1, 2, 3}, any_turn(0, 1, 0, 0.4f)});
  kept.overlay = fresh.overlay = fade;

  // A clip with tracks for the first five nodes: the spine moves between two keys, the head
  // holds one key away from its rest pose, the others have no keys (the hand has no track).
  ForgeQuantClip qc;
  qc.duration = 1.0f;
  qc.skeleton_name = 0;
  qc.positions.assign(5, ForgeQuantPositionTrack{{1.0f, 1.0f, 1.0f}, {}});
  qc.positions[1].keys = {{forge_time_word(0.0f, 0), {100, 0, 0}}, {forge_time_word(0.5f, 0), {9000, 50, 0}}};
  qc.positions[3].keys = {{forge_time_word(0.0f, 0), {0, 2000, 0}}};
  qc.rotations.assign(5, {});
  float q0[4], q1[4];
  z_quat(0.2f, q0);
  z_quat(-0.7f, q1);
  qc.rotations[1] = {forge_compress_rotation(q0, 0.0f), forge_compress_rotation(q1, 0.5f)};
  OpenBundle ob(forge_clip_bundle(qc, "sway"));
  ASSERT_EQ(ob.rc, 0);
  AnimClip clip;
  ASSERT_EQ(anim_clip_open(ob.item(0), &clip), 0);
  kept.inst.own_clip = fresh.inst.own_clip = clip;
  kept.inst.face_clip = fresh.inst.face_clip = clip;
  static const uint8_t hand_masked[6] = {0, 0, 0, 0, 0, 1};

  struct Change {
    const char* what;
    void (*apply)(Rig* r, std::vector<PoseBone>* fade, PoseTurns* turns);
    double at = 0.0;  // the time of the pose
  };
  const Change changes[] = {
      {"first pose", [](Rig*, std::vector<PoseBone>*, PoseTurns*) {}},
      {"nothing changed", [](Rig*, std::vector<PoseBone>*, PoseTurns*) {}},
      {"root override", [](Rig* r, std::vector<PoseBone>*, PoseTurns*) {
         r->inst.root_override_mask = 1;
         r->inst.root_override[0] = 4.0f;
       }},
      {"root turn", [](Rig* r, std::vector<PoseBone>*, PoseTurns*) { r->inst.root_turn = 30.0f; }},
      {"a middle node moves", [](Rig* r, std::vector<PoseBone>*, PoseTurns*) { r->nodes[2].position[1] = 0.75f; }},
      {"neck turn on", [](Rig*, std::vector<PoseBone>*, PoseTurns* t) { t->neck_angle = 0.4f; }},
      {"head turn on", [](Rig*, std::vector<PoseBone>*, PoseTurns* t) { t->head_angle = -0.3f; }},
      {"neck turns further", [](Rig*, std::vector<PoseBone>*, PoseTurns* t) { t->neck_angle = 0.5f; }},
      {"turns off", [](Rig*, std::vector<PoseBone>*, PoseTurns* t) { t->neck_angle = t->head_angle = 0.0f; }},
      {"channel on", [](Rig* r, std::vector<PoseBone>*, PoseTurns*) {
         r->inst.channels[0] = InstanceChannel{4, 2, 0.6f};
         r->inst.channel_count = 1;
       }},
      {"channel held", [](Rig*, std::vector<PoseBone>*, PoseTurns*) {}},
      {"channel off", [](Rig* r, std::vector<PoseBone>*, PoseTurns*) { r->inst.channel_count = 0; }},
      {"fade blend", [](Rig* r, std::vector<PoseBone>* f, PoseTurns*) {
         r->inst.fade_pose = f->data();
         r->inst.fade_duration = 0.5f;
         r->inst.fade_time = 0.2f;
       }},
      {"fade over", [](Rig* r, std::vector<PoseBone>*, PoseTurns*) { r->inst.fade_time = 0.0f; }},
      {"arm hangs from a later node", [](Rig* r, std::vector<PoseBone>*, PoseTurns*) { r->nodes[4].parent = 5; }},
      {"arm hangs from the spine again", [](Rig* r, std::vector<PoseBone>*, PoseTurns*) { r->nodes[4].parent = 1; }},
      {"clip on", [](Rig* r, std::vector<PoseBone>*, PoseTurns*) { r->inst.own_clip_active = 1; }, 0.1},
      {"clip goes on", [](Rig*, std::vector<PoseBone>*, PoseTurns*) {}, 0.3},
      {"clip at the same time", [](Rig*, std::vector<PoseBone>*, PoseTurns*) {}, 0.3},
      {"the hand blends toward the overlay", [](Rig* r, std::vector<PoseBone>*, PoseTurns*) {
         r->inst.face_clip_active = 1;
         r->inst.face_clip_phase = 0.5;
         r->inst.face_mask = const_cast<uint8_t*>(hand_masked);
         r->inst.overlay_pose = r->overlay.data();
         r->inst.overlay_duration = 0.4f;
         r->inst.overlay_time = 0.1f;
       }, 0.3},
      {"overlay over", [](Rig* r, std::vector<PoseBone>*, PoseTurns*) { r->inst.overlay_time = 0.0f; }, 0.3},
      {"clip off", [](Rig* r, std::vector<PoseBone>*, PoseTurns*) { r->inst.own_clip_active = 0; }, 0.3},
      {"root at rest", [](Rig* r, std::vector<PoseBone>*, PoseTurns*) {
         r->inst.root_override_mask = 0;
         r->inst.root_turn = 0.0f;
       }},
      {"a fade that leaves the root where it is", [](Rig* r, std::vector<PoseBone>* f, PoseTurns*) {
         (*f)[0] = PoseBone{{0, 0, 1}, Quat{0, 0, 0, 1}};
         r->inst.fade_time = 0.2f;
       }},
  };
  PoseTurns kept_turns = {2, 0.0f, 3, 0.0f}, fresh_turns = kept_turns;
  Mat4 scribble;
  for (int k = 0; k < 16; k++) scribble.m[k] = 100.0f + (float)k;
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    c.apply(&kept, &fade, &kept_turns);
    c.apply(&fresh, &fade, &fresh_turns);
    kept.pose_at(c.at, &kept_turns);
    fresh.pose_at(c.at, &fresh_turns);
    EXPECT_EQ(std::memcmp(kept.matrices.data(), fresh.matrices.data(), sizeof(Mat4) * names.size()), 0);
    EXPECT_EQ(std::memcmp(kept.pose.data(), fresh.pose.data(), sizeof(PoseBone) * names.size()), 0);
    // What later stages (leg IK, tail) write into the node matrices is not what the pose made.
    kept.matrices.assign(names.size(), scribble);
    fresh.matrices.assign(names.size(), scribble);
    if (std::strcmp(c.what, "nothing changed") == 0 || std::strcmp(c.what, "clip at the same time") == 0) {
      for (const PosedNode& p : posed) EXPECT_EQ(p.unchanged, 1);  // every matrix was the kept one
    }
  }
  anim_clip_close(&clip);
}

// Clips of hostile numbers pose their instance with numbers: a key's place is held within the
// data's distances and one that is no number leaves the rest place; a rotation key that gives
// no direction (of length 0, beyond a float or no number) leaves the rest rotation; a quantised
// track's scale is held as a place, and the duration within the data's times (no number is 0).
TEST(InstancePose, ClipsOfHostileNumbersPoseWithNumbers) {
  const float values[] = {HOSTILE_NAN, HOSTILE_INF, -HOSTILE_INF, 1e30f, -1e30f, 1e-30f, 0.0f,
                          DATA_DISTANCE_MAX, -DATA_DISTANCE_MAX, 2e5f};
  for (float v : values) {
    SCOPED_TRACE(v);
    ForgeFloatClip fc;
    fc.duration = 1.0f;
    fc.skeleton_name = 0;
    fc.tracks.push_back(ForgeFloatTrack{1, {{{v, v, v}, {v, v, v}}, {{v, v, v}, {0, 0, 0}}},
                                        {{{v, v, v, v}, {v, v, v, v}, v}}});
    // A quantised clip of that duration, and one of that scale.
    ForgeQuantClip qc;
    qc.duration = v;
    qc.skeleton_name = 0;
    qc.positions.assign(2, ForgeQuantPositionTrack{{1, 1, 1}, {{forge_time_word(0.0f, 0), {32767, -32767, 100}}}});
    qc.rotations.assign(2, {});
    ForgeQuantClip scaled = qc;
    scaled.duration = 1.0f;
    for (ForgeQuantPositionTrack& p : scaled.positions) p.scale[0] = p.scale[1] = p.scale[2] = v;
    scaled.positions[1].keys.push_back({forge_time_word(0.5f, 0), {0, 0, 0}});
    ForgeBundle fb;
    forge_bundle_init(&fb, 0);
    forge_bundle_add(&fb, "walk", 4, forge_float_clip_item(fc, 0));
    forge_bundle_add(&fb, "run", 4, forge_quant_clip_item(qc, 0));
    forge_bundle_add(&fb, "dash", 4, forge_quant_clip_item(scaled, 0));
    OpenBundle ob(fb);
    ASSERT_EQ(ob.rc, 0);
    for (int k = 0; k < 3; k++) {
      SCOPED_TRACE(k == 0 ? "float keys" : k == 1 ? "quantised duration" : "quantised scale");
      Rig r;
      r.build({"Bip01", "Bip01 Spine"}, {-1, 0}, {{1, 2, 3}, {4, 5, 6}});
      ASSERT_EQ(anim_clip_open(ob.item((size_t)k), &r.inst.own_clip), 0);
      EXPECT_EQ(r.inst.own_clip.duration, k == 1 ? float_within(v, -DATA_SECONDS_MAX, DATA_SECONDS_MAX, 0.0f) : 1.0f);
      r.inst.own_clip_active = 1;
      for (double t : {0.0, 0.3, 0.8}) {
        r.pose_at(t);
        for (uint32_t i = 0; i < 2; i++) {
          const PoseBone& b = r.pose[i];
          for (int a = 0; a < 3; a++) EXPECT_LE(std::fabs(b.position[a]), DATA_DISTANCE_MAX) << i << " " << a;
          const float len2 = b.rotation.x * b.rotation.x + b.rotation.y * b.rotation.y +
                             b.rotation.z * b.rotation.z + b.rotation.w * b.rotation.w;
          EXPECT_NEAR(len2, 1.0f, 1e-4f) << i;
        }
        for (const Mat4& m : r.matrices)
          for (float e : m.m) ASSERT_TRUE(std::isfinite(e));
      }
      anim_clip_close(&r.inst.own_clip);
    }
  }
}

TEST(Mirror, NodeMatrixMirrorFlipsRowZeroAndTheNodeRuleColumn) {
  Rig r;
  r.build({"Bip01", "Hand", "Lift_node", "Bip01 L Hand"}, {-1, 0, 0, 0}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  struct Case {
    int node;
    int axis;
  } cases[] = {{0, 1}, {1, 2}, {2, 1}, {3, 2}};
  Mat4 m;
  for (int k = 0; k < 16; k++) m.m[k] = (float)(k + 1);
  for (const Case& c : cases) {
    ASSERT_EQ(mirror_node_axis(&r.inst.skeleton, c.node), c.axis) << c.node;
    Mat4 out;
    mirror_node_matrix(&m, c.axis, &out);
    for (int col = 0; col < 4; col++)
      for (int row = 0; row < 4; row++) {
        float want = m.m[4 * col + row] * ((row == 0) != (col == c.axis) ? -1.0f : 1.0f);
        EXPECT_EQ(out.m[4 * col + row], want) << c.node << " " << row << "," << col;
      }
    mirror_node_matrix(&out, c.axis, &out);
    expect_mat_near(out, m, 0.0f);
  }
  EXPECT_EQ(mirror_parent_axis(&r.inst.skeleton, 0), 0);  // no parent: x
  EXPECT_EQ(mirror_parent_axis(&r.inst.skeleton, 1), 1);  // its parent "Bip01": y
}

// Bip01 at the root, a spine, and two arms that mirror each other.
void build_mirror_rig(Rig* r) {
  r->build({"Bip01", "Bip01 Spine", "Bip01 L Arm", "Bip01 L Hand", "Bip01 R Arm", "Bip01 R Hand"},
           {-1, 0, 1, 2, 1, 4}, {{0.2f, 0.1f, 7}, {0, 0, 2}, {-3, 0.5f, 1}, {0, 0, -3}, {3, 0.5f, 1}, {0, 0, -3}},
           {any_turn(0, 0, 1, 0.3f), any_turn(1, 0.2f, 0, 0.2f), any_turn(0.3f, 1, 0.1f, 0.7f),
            any_turn(1, 0, 0, 0.5f), any_turn(-0.3f, 1, -0.1f, -0.2f), any_turn(0.2f, 0.4f, 1, 0.9f)});
  r->nodes[2].mirror_partner = 4, r->nodes[4].mirror_partner = 2;
  r->nodes[3].mirror_partner = 5, r->nodes[5].mirror_partner = 3;
}

TEST(Mirror, PoseMirroredTwiceIsThePoseAndAgreesWithTheNodeMatrices) {
  Rig r;
  build_mirror_rig(&r);
  r.pose_at();
  std::vector<PoseBone> start = r.pose;
  std::vector<Mat4> plain = r.matrices;

  std::vector<PoseBone> mirrored = start;
  mslot_mirror_pose(&r.inst, mirrored.data());
  // The left arm's entry is the right arm's pose, flipped along its parent's rule (the spine's
  // own z).
  EXPECT_FLOAT_EQ(mirrored[2].position[0], start[4].position[0]);
  EXPECT_FLOAT_EQ(mirrored[2].position[2], -start[4].position[2]);
  EXPECT_FLOAT_EQ(mirrored[0].position[0], -start[0].position[0]);  // the root flips along x

  // Posing the mirrored pose gives the node-matrix mirrors of the unmirrored matrices.
  for (size_t i = 0; i < r.nodes.size(); i++) {
    r.nodes[i].position[0] = mirrored[i].position[0];
    r.nodes[i].position[1] = mirrored[i].position[1];
    r.nodes[i].position[2] = mirrored[i].position[2];
    r.nodes[i].rotation = mirrored[i].rotation;
  }
  r.pose_at();
  for (int i = 0; i < (int)r.nodes.size(); i++) {
    Mat4 want;
    mirror_node_matrix(&plain[(size_t)mirror_partner(&r.inst.skeleton, i)], mirror_node_axis(&r.inst.skeleton, i),
                       &want);
    expect_mat_near(r.matrices[(size_t)i], want, 2e-5f);
  }

  mslot_mirror_pose(&r.inst, mirrored.data());
  for (size_t i = 0; i < start.size(); i++) {
    for (int a = 0; a < 3; a++) EXPECT_NEAR(mirrored[i].position[a], start[i].position[a], 1e-6) << i;
    expect_same_rotation(mirrored[i].rotation, start[i].rotation);
  }
}

// Two bones by hand: the root at (1, 0, 0) and a child 2 above it turned a quarter about z
// (the pose's x axis goes to -y), each bind transform undoing its rest place.
TEST(Skinning, TwoBonePositionsAndNormalsAsComputedByHand) {
  Rig r;
  r.build({"Root", "Tip"}, {-1, 0}, {{1, 0, 0}, {0, 0, 2}}, {Quat{0, 0, 0, 1}, z_turn(1.5707964f)});
  r.nodes[0].bind_transform.m[12] = -1.0f;
  r.nodes[1].bind_transform.m[14] = -2.0f;
  r.pose_at();

  // Three vertices: half on each bone, all on the tip, and one on a bone the skeleton lacks.
  float positions[9] = {1, 0, 3, 0, 1, 2.5f, 4, 4, 4};
  float normals[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  ShapeMesh mesh = {};
  mesh.vertex_count = 3;
  mesh.positions = positions;
  mesh.normals = normals;
  ShapeMeshList list = {&mesh, 1, 0};
  SkinState* skin = skin_state_new(&list);
  ASSERT_NE(skin, nullptr);
  const uint8_t bones[12] = {0, 1, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0};
  const float weights[12] = {0.5f, 0.5f, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  std::memcpy(skin->bone_bytes, bones, sizeof bones);
  std::memcpy(skin->weights, weights, sizeof weights);

  Mat4 s[SKIN_MAX_MATRICES];
  ASSERT_EQ(skin_matrices(&r.inst, s), 2);
  skin_vertices(skin, &list, s, 2);
  // S0 = I; S1 = [Rz(-90) | (1, 0, 0)]: (1, 0, 3) -> (1, -1, 3), normal (1, 0, 0) -> (0, -1, 0).
  const float want_p[9] = {1, -0.5f, 3, 2, 0, 2.5f, 0, 0, 0};
  const float want_n[9] = {0.5f, -0.5f, 0, 1, 0, 0, 0, 0, 0};
  for (int k = 0; k < 9; k++) {
    EXPECT_NEAR(skin->positions[k], want_p[k], 1e-6) << k;
    EXPECT_NEAR(skin->normals[k], want_n[k], 1e-6) << k;
  }

  // Mirrored (each bone its own partner): X S X, so the result is the x-mirror of skinning the
  // x-mirrored vertex.
  Mat4 scratch[SKIN_MAX_MATRICES];
  skin_matrices_mirror(&r.inst.skeleton, s, 2, scratch);
  positions[0] = -1.0f;
  skin_vertices(skin, &list, s, 2);
  EXPECT_NEAR(skin->positions[0], -1.0f, 1e-6);
  EXPECT_NEAR(skin->positions[1], -0.5f, 1e-6);
  EXPECT_NEAR(skin->normals[0], 0.5f, 1e-6);
  EXPECT_NEAR(skin->normals[1], 0.5f, 1e-6);
  mesh.positions = mesh.normals = nullptr;
  skin_state_free(skin);
}

// The vector loop gives the bits of the per-component formula: two submeshes, the second
// without normals, influences with zero, negative and NaN weights and bones beyond the
// matrices (ASan watches the store of the arrays' last vertex).
TEST(Skinning, VectorLoopGivesTheBitsOfThePlainFormula) {
  const int bones = 7;
  Mat4 m[bones];
  uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return (float)(seed >> 8) / 16777216.0f * 4.0f - 2.0f;
  };
  for (Mat4& x : m)
    for (float& e : x.m) e = next();
  const uint32_t counts[2] = {37, 21};
  std::vector<float> positions[2], normals(3 * counts[0]);
  for (int k = 0; k < 2; k++) {
    positions[k].resize(3 * counts[k]);
    for (float& f : positions[k]) f = 10.0f * next();
  }
  for (float& f : normals) f = next();
  ShapeMesh meshes[2] = {};
  for (int k = 0; k < 2; k++) {
    meshes[k].vertex_count = counts[k];
    meshes[k].positions = positions[k].data();
  }
  meshes[0].normals = normals.data();
  ShapeMeshList list = {meshes, 2, 0};
  SkinState* skin = skin_state_new(&list);
  ASSERT_NE(skin, nullptr);
  for (uint32_t v = 0; v < skin->vertex_count; v++)
    for (int k = 0; k < 4; k++) {
      const float r = next();
      skin->bone_bytes[4 * v + k] = (uint8_t)((v * 5 + k * 3) % 9);  // 7 and 8 lie beyond
      skin->weights[4 * v + k] = k == 3 && v % 4 == 0 ? NAN : r;      // some negative
    }
  skin_vertices(skin, &list, m, bones);
  uint32_t v = 0;
  for (int sub = 0; sub < 2; sub++)
    for (uint32_t i = 0; i < counts[sub] && v < skin->vertex_count; i++, v++) {
      const float* p = &positions[sub][3 * i];
      const float* n = sub == 0 ? &normals[3 * i] : nullptr;
      float op[3] = {0, 0, 0}, on[3] = {0, 0, 0};
      for (int k = 0; k < 4; k++) {
        const float w = skin->weights[4 * v + k];
        const int b = skin->bone_bytes[4 * v + k];
        if (!(w > 0.0f) || b >= bones) continue;
        const float* e = m[b].m;
        for (int r = 0; r < 3; r++) op[r] += w * (e[r] * p[0] + e[4 + r] * p[1] + e[8 + r] * p[2] + e[12 + r]);
        if (n)
          for (int r = 0; r < 3; r++) on[r] += w * (e[r] * n[0] + e[4 + r] * n[1] + e[8 + r] * n[2]);
      }
      ASSERT_EQ(std::memcmp(op, &skin->positions[3 * v], sizeof op), 0) << v;
      ASSERT_EQ(std::memcmp(on, &skin->normals[3 * v], sizeof on), 0) << v;
    }
  EXPECT_EQ(v, skin->vertex_count);
  skin_state_free(skin);
}

TEST(Skinning, MirroredMatricesTakeThePartnersBones) {
  Rig r;
  build_mirror_rig(&r);
  r.pose_at();
  Mat4 s[SKIN_MAX_MATRICES], scratch[SKIN_MAX_MATRICES];
  int n = skin_matrices(&r.inst, s);
  Mat4 plain[6];
  std::memcpy(plain, s, sizeof plain);
  skin_matrices_mirror(&r.inst.skeleton, s, n, scratch);
  // The left hand's matrix is the right hand's with x flipped on both sides.
  for (int k : {1, 2, 3, 4, 8, 12}) EXPECT_EQ(s[3].m[k], -plain[5].m[k]) << k;
  for (int k : {0, 5, 6, 7, 9, 10, 11, 13, 14, 15}) EXPECT_EQ(s[3].m[k], plain[5].m[k]) << k;
}

}  // namespace
