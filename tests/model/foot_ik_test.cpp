/*
 * Checks the inverse kinematics that bends posed legs so that their feet reach given targets, from
 * the rotation and blend helpers up to the whole foot pass. legs() builds a small skeleton in a
 * Rig, whose model-space matrices the solvers edit in place, so the tests copy them first and
 * compare afterwards. ik_feet measures both legs into a FootIkRecord, hands it to the callback,
 * and then solves with the weights and targets the callback wrote into it. The Rig's instance
 * points into its own vectors, so finish() has to run after the last add() or rename and before a
 * solver sees the instance.
 */
#include "common/trace.h"
#include "model/foot_ik.h"

#include "model/instance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Matrices are stored column by column, so the translation sits in elements 12 to 14.
Vec3 pos(const Mat4& m) { return Vec3{m.m[12], m.m[13], m.m[14]}; }
float dist(Vec3 a, Vec3 b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}
// An eps of 0 demands exact equality, which the tests use where a position must be copied rather
// than computed.
void expect_vec(Vec3 a, Vec3 b, float eps, const char* what = "") {
  EXPECT_NEAR(a.x, b.x, eps) << what;
  EXPECT_NEAR(a.y, b.y, eps) << what;
  EXPECT_NEAR(a.z, b.z, eps) << what;
}
// Takes the upper-left 3x3, dropping the fourth element of each column: element 4 * c + k of the
// Mat4 becomes 3 * c + k.
Mat3 block(const Mat4& m) {
  Mat3 r;
  for (int c = 0; c < 3; c++)
    for (int k = 0; k < 3; k++) r.m[3 * c + k] = m.m[4 * c + k];
  return r;
}
Mat3 z_turn(float angle) {
  // A quaternion holds the sine and cosine of half the angle, hence the division by two; the order
  // is x, y, z, w.
  Quat q{0, 0, std::sin(angle / 2), std::cos(angle / 2)};
  Mat3 m;
  mat3_from_quat(&q, &m);
  return m;
}
// Angle of the rotation between two blocks.
float angle_between(const Mat3& a, const Mat3& b) {
  // The sum of the products of matching elements is the trace of a-transposed times b, which for a
  // rotation by t is 1 + 2 cos t. Equal blocks give 3, so c is 1 and the angle 0.
  float tr = 0;
  for (int r = 0; r < 3; r++)
    for (int k = 0; k < 3; k++) tr += a.m[3 * r + k] * b.m[3 * r + k];
  float c = (tr - 1) / 2;
  // Rounding can push c just past 1, where acos returns NaN, so it is clamped. Near 1 acos also
  // magnifies rounding: an error of 1e-7 in c is already an angle of about 4e-4, which is why the
  // callers allow 1e-3.
  return std::acos(std::fmax(-1.0f, std::fmin(1.0f, c)));
}
// Node j expressed in node i's frame (rigid matrices).
Vec3 local_offset(const Mat4& parent, const Mat4& node) {
  Vec3 d{node.m[12] - parent.m[12], node.m[13] - parent.m[13], node.m[14] - parent.m[14]};
  // Dots the difference with each of the parent's axes, which multiplies by the transposed
  // rotation. That equals the inverse only while the matrix has no scale or shear.
  return Vec3{parent.m[0] * d.x + parent.m[1] * d.y + parent.m[2] * d.z,
              parent.m[4] * d.x + parent.m[5] * d.y + parent.m[6] * d.z,
              parent.m[8] * d.x + parent.m[9] * d.y + parent.m[10] * d.z};
}

// Nodes given by model-space positions with identity rotations.
struct Rig {
  std::vector<std::string> names;
  std::vector<SkeletonNode> nodes;
  std::vector<Mat4> matrices;
  // Holds raw pointers into the three vectors above, set by finish(). A copied Rig would still
  // point at the vectors of the one it was copied from.
  ModelInstance instance{};

  // Appends a node and returns its index. Parents are given by index, so a parent is added before
  // its children. p is in model space, not relative to the parent.
  int add(const std::string& name, int parent, Vec3 p) {
    names.push_back(name);
    SkeletonNode n{};
    n.parent = parent;
    n.rotation = Quat{0, 0, 0, 1};
    // The size before the push is the new node's own index, so a node is its own mirror partner
    // until pair() says otherwise.
    n.mirror_partner = (int32_t)nodes.size();
    nodes.push_back(n);
    Mat4 m;
    mat4_identity(&m);
    m.m[12] = p.x;
    m.m[13] = p.y;
    m.m[14] = p.z;
    matrices.push_back(m);
    return (int)nodes.size() - 1;
  }
  // Sets the link in both directions, so that mirroring twice leads back to the same node.
  void pair(int a, int b) {
    nodes[a].mirror_partner = b;
    nodes[b].mirror_partner = a;
  }
  void finish() {
    // Names are taken only here because a growing vector moves its strings, and a short string
    // keeps its characters inside itself, so an earlier c_str() could dangle.
    for (size_t i = 0; i < nodes.size(); i++) nodes[i].name = names[i].c_str();
    instance.skeleton.nodes = nodes.data();
    instance.skeleton.bone_count = (uint32_t)nodes.size();
    instance.node_matrices = matrices.data();
  }
};

// Two legs of four bones below the pelvis, each with a toe; the right leg sits a little
// differently from the left so that the measured side can be told apart.
enum { PELVIS = 1, L_THIGH, L_CALF, L_LINK, L_FOOT, L_TOE, R_THIGH, R_CALF, R_LINK, R_FOOT, R_TOE };
void legs(Rig* r, int with_right_foot = 1) {
  r->add("Bip01", -1, {0, 0, 12});
  r->add("Bip01 Pelvis", 0, {0, 0, 10});
  r->add("Bip01 L Thigh", PELVIS, {2, 0, 10});
  r->add("Bip01 L Calf", L_THIGH, {2, 1, 7});
  r->add("Bip01 L HorseLink", L_CALF, {2, 0, 4});
  r->add("Bip01 L Foot", L_LINK, {2, 0.5f, 1});
  r->add("Bip01 L Toe0", L_FOOT, {2, 1.5f, 0.5f});
  r->add("Bip01 R Thigh", PELVIS, {-2, 0, 10});
  r->add("Bip01 R Calf", R_THIGH, {-2, 1, 7});
  r->add("Bip01 R HorseLink", R_CALF, {-2, 0, 4});
  r->add(with_right_foot ? "Bip01 R Foot" : "Bip01 R Heel", R_LINK, {-2, 0.7f, 1});
  r->add("Bip01 R Toe0", R_FOOT, {-2, 1.7f, 0.5f});
  // Pairs thigh to toe, nodes 2 to 6 with 7 to 11; this relies on both legs listing their bones in
  // the same order.
  for (int k = 0; k < 5; k++) r->pair(L_THIGH + k, R_THIGH + k);
  r->finish();
}

// The callback of the tests: remembers what it saw and hands out fixed targets.
struct Seen {
  int calls = 0;
  FootIkRecord copy{};
  float left_weight = 0, right_weight = 0;
  Vec3 left_target{}, right_target{};
};
void record_targets(void* user, FootIkRecord* rec) {
  Seen* s = (Seen*)user;
  s->calls++;
  // The copy is taken before the weights and targets are written, so it shows the record just as
  // ik_feet measured it.
  s->copy = *rec;
  rec->left_weight = s->left_weight;
  rec->right_weight = s->right_weight;
  rec->left_target = s->left_target;
  rec->right_target = s->right_target;
}

}  // namespace

TEST(IkMath, FromToSlerpAndBlend) {
  // The vectors all have length 1, for instance 0.48, 0.6, 0.64 gives 0.2304 + 0.36 + 0.4096 = 1.
  // A rotation keeps length, so only then can the turned vector equal the other.
  struct Case {
    Vec3 from, to;
  } cases[] = {{{1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {0.6f, 0, 0.8f}}, {{0.48f, 0.6f, 0.64f}, {0, -1, 0}}};
  for (const Case& c : cases) {
    Mat3 m;
    mat3_from_to(&c.from, &c.to, &m);
    Vec3 r{m.m[0] * c.from.x + m.m[3] * c.from.y + m.m[6] * c.from.z,
           m.m[1] * c.from.x + m.m[4] * c.from.y + m.m[7] * c.from.z,
           m.m[2] * c.from.x + m.m[5] * c.from.y + m.m[8] * c.from.z};
    expect_vec(r, c.to, 1e-5f);
  }
  // Parallel and opposite vectors have no cross product: the identity.
  for (Vec3 to : {Vec3{1, 0, 0}, Vec3{-1, 0, 0}}) {
    Vec3 from{1, 0, 0};
    Mat3 m;
    mat3_from_to(&from, &to, &m);
    EXPECT_EQ(m.m[0], 1.0f);
    EXPECT_EQ(m.m[4], 1.0f);
    EXPECT_EQ(m.m[1], 0.0f);
  }

  Mat3 a = z_turn(0.0f), b = z_turn(1.2f), out;
  mat3_slerp(&a, &b, 0.0f, &out);
  EXPECT_NEAR(angle_between(out, a), 0.0f, 1e-3f);
  mat3_slerp(&a, &b, 0.5f, &out);
  EXPECT_NEAR(angle_between(out, z_turn(0.6f)), 0.0f, 1e-3f);
  // Element 1 is the y part of the turned x axis, so it fixes the direction of the turn, which
  // angle_between cannot tell.
  EXPECT_NEAR(out.m[1], std::sin(0.6f), 1e-5f);

  // Blending a node against its parent: weight 0 keeps the old relative matrix under the
  // blended parent, weight 1 gives the new one.
  Mat4 old_parent, old_node, new_parent, new_node, blended_parent;
  mat4_identity(&old_parent);
  mat4_from_z_rotation(&old_node, 0, 3, 0, 0);
  mat4_from_z_rotation(&new_parent, 1, 0, 0, 90);
  mat4_from_z_rotation(&new_node, 1, 0, 5, 90);
  mat4_from_z_rotation(&blended_parent, 0, 0, 2, 45);
  Mat4 r;
  ik_blend_node(&r, &old_parent, &old_node, &new_parent, &new_node, &blended_parent, 0.0f);
  // The old node sits 3 along its parent's y axis. Under the blended parent, turned 45 degrees and
  // raised by 2, that offset becomes (-2.12, 2.12, 2).
  expect_vec(pos(r), Vec3{-3 * std::sin(0.7853982f), 3 * std::cos(0.7853982f), 2}, 1e-5f);
  // The new parent also serves as the blended one here, so the new relative matrix put back under
  // it must give the new node itself.
  ik_blend_node(&r, &old_parent, &old_node, &new_parent, &new_node, &new_parent, 1.0f);
  for (int k = 0; k < 16; k++) EXPECT_NEAR(r.m[k], new_node.m[k], 1e-5f) << k;
}

TEST(Ik3Bone, ReachesTargetAndCarriesChildren) {
  Rig r;
  legs(&r);
  const int32_t chain[3] = {L_CALF, L_LINK, L_FOOT};
  const std::vector<Mat4> before = r.matrices;
  // This lies 4.56 from the calf, within the 6.20 that the two segments span, so the chain can
  // reach it exactly.
  Vec3 target{2.5f, 1.5f, 2.5f};
  Mat3 end = z_turn(0.3f);
  ik_solve_3bone(r.matrices.data(), &r.instance, chain, &target, &end, 1.0f);

  float upper = dist(pos(before[L_CALF]), pos(before[L_LINK]));
  float lower = dist(pos(before[L_LINK]), pos(before[L_FOOT]));
  expect_vec(pos(r.matrices[L_CALF]), pos(before[L_CALF]), 1e-6f, "top stays");
  EXPECT_NEAR(dist(pos(r.matrices[L_CALF]), pos(r.matrices[L_LINK])), upper, 1e-4f);
  expect_vec(pos(r.matrices[L_FOOT]), target, 0.0f, "end exactly at the target");
  EXPECT_NEAR(dist(pos(r.matrices[L_LINK]), target), lower, 1e-4f);
  EXPECT_NEAR(angle_between(block(r.matrices[L_FOOT]), end), 0.0f, 1e-3f);
  // The toe keeps its place relative to the foot; the other leg and the body are untouched.
  expect_vec(local_offset(r.matrices[L_FOOT], r.matrices[L_TOE]), local_offset(before[L_FOOT], before[L_TOE]),
             1e-4f, "toe");
  // The chain starts at the calf, so the thigh above it counts as untouched too. Comparing bytes
  // catches even a rewrite that changes only the last bit.
  for (int i : {0, (int)PELVIS, (int)L_THIGH, (int)R_THIGH, (int)R_CALF, (int)R_LINK, (int)R_FOOT, (int)R_TOE})
    EXPECT_EQ(std::memcmp(&r.matrices[i], &before[i], sizeof(Mat4)), 0) << i;

  // Weight 0.9995 solves as weight 1.
  Rig r2;
  legs(&r2);
  ik_solve_3bone(r2.matrices.data(), &r2.instance, chain, &target, &end, 0.9995f);
  EXPECT_EQ(std::memcmp(r.matrices.data(), r2.matrices.data(), r.matrices.size() * sizeof(Mat4)), 0);
}

TEST(Ik3Bone, UnreachableAndStraightChains) {
  // Too far: the chain stretches straight towards the target and stops short.
  Rig r;
  legs(&r);
  const int32_t chain[3] = {L_CALF, L_LINK, L_FOOT};
  float reach = dist(pos(r.matrices[L_CALF]), pos(r.matrices[L_LINK])) +
                dist(pos(r.matrices[L_LINK]), pos(r.matrices[L_FOOT]));
  // The target is 27 straight below the calf and the chain spans 6.20, so the foot should end near
  // (2, 1, 0.8).
  Vec3 far{2, 1, -20};
  Mat3 end = block(r.matrices[L_FOOT]);
  ik_solve_3bone(r.matrices.data(), &r.instance, chain, &far, &end, 1.0f);
  Vec3 top = pos(r.matrices[L_CALF]), foot = pos(r.matrices[L_FOOT]);
  EXPECT_NEAR(dist(top, foot), reach, 1e-3f);
  EXPECT_NEAR(foot.x, 2.0f, 1e-4f);
  EXPECT_NEAR(foot.y, 1.0f, 1e-4f);
  EXPECT_GT(foot.z, -20.0f + 1.0f);

  // A straight chain bends about the x axis: the knee leaves the plane x = 2 untouched.
  Rig s;
  s.add("Hip", -1, {2, 0, 10});
  s.add("Knee", 0, {2, 0, 6});
  s.add("Ankle", 1, {2, 0, 2});
  s.finish();
  const int32_t straight[3] = {0, 1, 2};
  // The target is 6 from the hip and both segments are 4 long, so the knee has to move sideways by
  // sqrt(16 - 9) = 2.65. A straight chain has no bend plane of its own to say which way.
  Vec3 near{2, 0, 4};
  end = block(s.matrices[2]);
  ik_solve_3bone(s.matrices.data(), &s.instance, straight, &near, &end, 1.0f);
  EXPECT_NEAR(pos(s.matrices[1]).x, 2.0f, 1e-5f);
  EXPECT_GT(std::fabs(pos(s.matrices[1]).y), 1.0f);
  expect_vec(pos(s.matrices[2]), near, 0.0f);
}

TEST(Ik3Bone, PartialWeightAndRefusals) {
  const int32_t chain[3] = {L_CALF, L_LINK, L_FOOT};
  Vec3 target{2.5f, 1.5f, 2.5f};
  Rig full;
  legs(&full);
  Mat3 end = z_turn(0.3f);
  ik_solve_3bone(full.matrices.data(), &full.instance, chain, &target, &end, 1.0f);
  Rig half;
  legs(&half);
  const std::vector<Mat4> before = half.matrices;
  ik_solve_3bone(half.matrices.data(), &half.instance, chain, &target, &end, 0.5f);
  float full_turn = angle_between(block(before[L_CALF]), block(full.matrices[L_CALF]));
  float half_turn = angle_between(block(before[L_CALF]), block(half.matrices[L_CALF]));
  EXPECT_GT(full_turn, 0.1f);
  // Weight scales the angle of each joint's turn, not the foot's distance to the target, so at 0.5
  // the foot ends somewhere short of it.
  EXPECT_NEAR(half_turn, 0.5f * full_turn, 1e-3f);
  // The foot starts unrotated, so half of the 0.3 turn is 0.15.
  EXPECT_NEAR(angle_between(block(half.matrices[L_FOOT]), z_turn(0.15f)), 0.0f, 1e-3f);
  EXPECT_GT(dist(pos(half.matrices[L_FOOT]), target), 0.1f);  // not placed at the target

  // Cases that leave every matrix as posed.
  struct Bad {
    const char* what;
    float weight;
    Vec3 target;
    int32_t chain[3];
    // Nonzero puts the link on top of the calf, which leaves the first segment without a length or
    // direction.
    int zero_length;
    // Zero keeps the rig's own 12 nodes; another value swaps in that many parentless nodes.
    uint32_t bone_count;
  } bad[] = {
      {"weight 0", 0.0f, target, {L_CALF, L_LINK, L_FOOT}, 0, 0},
      {"negative weight", -1.0f, target, {L_CALF, L_LINK, L_FOOT}, 0, 0},
      {"NaN weight", NAN, target, {L_CALF, L_LINK, L_FOOT}, 0, 0},
      {"NaN target", 1.0f, {NAN, 0, 0}, {L_CALF, L_LINK, L_FOOT}, 0, 0},
      {"index past the nodes", 1.0f, target, {L_CALF, L_LINK, 99}, 0, 0},
      {"negative index", 1.0f, target, {-1, L_LINK, L_FOOT}, 0, 0},
      {"zero-length bone", 1.0f, target, {L_CALF, L_LINK, L_FOOT}, 1, 0},
      {"more than 256 nodes", 1.0f, target, {L_CALF, L_LINK, L_FOOT}, 0, 257},
  };
  for (const Bad& b : bad) {
    Rig r;
    legs(&r);
    if (b.zero_length) r.matrices[L_LINK] = r.matrices[L_CALF];
    std::vector<SkeletonNode> many;
    if (b.bone_count) {
      many.assign(b.bone_count, SkeletonNode{});
      for (size_t i = 0; i < many.size(); i++) many[i].parent = -1;
      // The matrix array grows along with the node count, so that a walk over the nodes stays
      // inside it. 257 is the first count above the limit.
      r.matrices.resize(b.bone_count, r.matrices[0]);
      r.instance.skeleton.nodes = many.data();
      r.instance.skeleton.bone_count = b.bone_count;
    }
    // Copied after the changes above, so the comparison sees only what the solver does.
    const std::vector<Mat4> keep = r.matrices;
    ik_solve_3bone(r.matrices.data(), &r.instance, b.chain, &b.target, &end, b.weight);
    EXPECT_EQ(std::memcmp(r.matrices.data(), keep.data(), keep.size() * sizeof(Mat4)), 0) << b.what;
  }
}

TEST(Ik4Bone, SolvesTheLegAsASimilarTriangle) {
  Rig r;
  legs(&r);
  const int32_t chain[4] = {L_THIGH, L_CALF, L_LINK, L_FOOT};
  const std::vector<Mat4> before = r.matrices;
  float l1 = dist(pos(before[L_THIGH]), pos(before[L_CALF]));
  float l2 = dist(pos(before[L_CALF]), pos(before[L_LINK]));
  float l3 = dist(pos(before[L_LINK]), pos(before[L_FOOT]));
  ASSERT_NEAR(l1, l2, 1e-5f);  // equal upper segments: the triangle closes on the target

  // The target is 7.14 from the thigh, and the three segments together span 9.37.
  Vec3 target{3, 1, 3};
  ik_solve_4bone(r.matrices.data(), &r.instance, chain, &target, nullptr, 1.0f);
  Vec3 p0 = pos(r.matrices[L_THIGH]), p1 = pos(r.matrices[L_CALF]), p2 = pos(r.matrices[L_LINK]);
  expect_vec(p0, pos(before[L_THIGH]), 0.0f, "top stays");
  EXPECT_NEAR(dist(p0, p1), l1, 1e-4f);
  EXPECT_NEAR(dist(p1, p2), l2, 1e-4f);
  EXPECT_NEAR(dist(p2, target), l3, 1e-3f);
  expect_vec(pos(r.matrices[L_FOOT]), target, 0.0f, "end at the target");
  // The third segment runs parallel to the first.
  Mat3 t = block(r.matrices[L_THIGH]), a = block(r.matrices[L_LINK]);
  EXPECT_NEAR(angle_between(t, a), 0.0f, 1e-3f);
  // Without an end rotation the foot keeps its world rotation; the toe follows the foot.
  EXPECT_NEAR(angle_between(block(r.matrices[L_FOOT]), block(before[L_FOOT])), 0.0f, 1e-3f);
  expect_vec(local_offset(r.matrices[L_FOOT], r.matrices[L_TOE]), local_offset(before[L_FOOT], before[L_TOE]),
             1e-4f, "toe");

  // With an end rotation at half weight the foot turns half-way and is not snapped.
  Rig h;
  legs(&h);
  // The foot starts unrotated, so half weight should leave it turned by 0.4.
  Mat3 end = z_turn(0.8f);
  ik_solve_4bone(h.matrices.data(), &h.instance, chain, &target, &end, 0.5f);
  EXPECT_NEAR(angle_between(block(h.matrices[L_FOOT]), z_turn(0.4f)), 0.0f, 1e-3f);
  EXPECT_GT(dist(pos(h.matrices[L_FOOT]), target), 0.1f);

  // Out of reach: not snapped; a zero-length segment: untouched.
  Rig f;
  legs(&f);
  // The target is 40 below the thigh, so a leg spanning 9.37 stays more than 30 away from it.
  Vec3 far{2, 0, -30};
  ik_solve_4bone(f.matrices.data(), &f.instance, chain, &far, nullptr, 1.0f);
  EXPECT_GT(dist(pos(f.matrices[L_FOOT]), far), 10.0f);
  Rig z;
  legs(&z);
  z.matrices[L_CALF] = z.matrices[L_THIGH];
  const std::vector<Mat4> keep = z.matrices;
  ik_solve_4bone(z.matrices.data(), &z.instance, chain, &target, nullptr, 1.0f);
  EXPECT_EQ(std::memcmp(z.matrices.data(), keep.data(), keep.size() * sizeof(Mat4)), 0);
}

TEST(FootIk, MeasuresLegsCallsBackAndSolves) {
  struct Case {
    int mode;
    int mirrored;
  } cases[] = {{3, 0}, {3, 1}, {4, 0}, {4, 1}};
  for (const Case& c : cases) {
    Rig r;
    legs(&r);
    const std::vector<Mat4> before = r.matrices;
    Seen seen;
    seen.left_weight = 1.0f;
    // Only the left leg gets a weight; the right keeps 0 from Seen's defaults, which is how the
    // test shows that a leg without weight is left alone.
    seen.left_target = Vec3{2.5f, 1.0f, 2.0f};
    FootIkRecord rec{};
    rec.mode = c.mode;
    rec.callback = record_targets;
    rec.user_data = &seen;
    ik_feet(r.matrices.data(), &r.instance, c.mirrored, &rec);
    ASSERT_EQ(seen.calls, 1);
    const FootIkRecord& m = seen.copy;
    EXPECT_EQ(m.left_valid, 1);
    EXPECT_EQ(m.right_valid, 1);
    int top = c.mode == 4 ? L_THIGH : L_CALF;
    // The chain lists the left bones even when mirrored; only the measured positions and the
    // solved matrices move to the partner bones.
    EXPECT_EQ(m.left_chain[0], top);
    // Chains run from the top down, so the foot is the last used entry, index 2 for three bones
    // and 3 for four.
    EXPECT_EQ(m.left_chain[c.mode - 1], L_FOOT);
    EXPECT_EQ(m.right_chain[c.mode - 1], R_FOOT);
    // A mirrored instance measures its left leg on the right bones, x negated.
    int foot = c.mirrored ? R_FOOT : L_FOOT;
    // Thigh and thigh lie 5 nodes apart, as do the other pairs, so the same step turns the left
    // calf, node 3, into the right one, node 8.
    int root = c.mirrored ? top + (R_THIGH - L_THIGH) : top;
    float sign = c.mirrored ? -1.0f : 1.0f;
    Vec3 f = pos(before[foot]), rt = pos(before[root]);
    expect_vec(m.left_foot_position, Vec3{sign * f.x, f.y, f.z}, 0.0f);
    expect_vec(m.left_chain_root_position, Vec3{sign * rt.x, rt.y, rt.z}, 0.0f);
    float length = 0;
    // Walks up from the foot, relying on each chain bone having the index after its parent's. For
    // three bones this gives 6.20 on the left and 6.24 on the right, so measuring the wrong side
    // would fail.
    for (int k = 0; k + 1 < c.mode; k++) length += dist(pos(before[foot - k]), pos(before[foot - k - 1]));
    EXPECT_NEAR(m.left_chain_length, length, 1e-5f);

    // The left leg is solved (on the mirrored bones with the target's x negated), the right
    // leg, at weight 0, stays as posed.
    Vec3 want{sign * seen.left_target.x, seen.left_target.y, seen.left_target.z};
    expect_vec(pos(r.matrices[foot]), want, 1e-5f);
    int other = c.mirrored ? L_FOOT : R_FOOT;
    EXPECT_EQ(std::memcmp(&r.matrices[other], &before[other], sizeof(Mat4)), 0);
    if (c.mode == 3) {  // the three-bone leg keeps the foot's rotation
      EXPECT_NEAR(angle_between(block(r.matrices[foot]), block(before[foot])), 0.0f, 1e-3f);
    }
  }
}

TEST(FootIk, MissingFootIsSearchedOnceAndOtherModesDoNothing) {
  Rig r;
  legs(&r, /*with_right_foot=*/0);
  Seen seen;
  FootIkRecord rec{};
  rec.mode = 3;
  rec.callback = record_targets;
  rec.user_data = &seen;
  ik_feet(r.matrices.data(), &r.instance, 0, &rec);
  // This flag lives in the record, not in the instance, and is set even though only one foot was
  // found.
  EXPECT_EQ(rec.chains_found, 1);
  EXPECT_EQ(rec.left_valid, 1);
  EXPECT_EQ(rec.right_valid, 0);
  EXPECT_EQ(rec.right_chain[2], -1);
  // The name appears later: the record never searches again.
  r.names[R_FOOT] = "Bip01 R Foot";
  // The assignment may give the string a new buffer, so the nodes' name pointers are taken again.
  r.finish();
  ik_feet(r.matrices.data(), &r.instance, 0, &rec);
  EXPECT_EQ(rec.right_valid, 0);

  // A foot whose walk meets a root too early is unusable.
  Rig s;
  s.add("Bip01", -1, {0, 0, 10});
  // Three bones are needed, but the walk from this foot ends after two, itself and the root.
  s.add("Bip01 L Foot", 0, {1, 0, 0});
  s.finish();
  FootIkRecord short_leg{};
  short_leg.mode = 3;
  ik_feet(s.matrices.data(), &s.instance, 0, &short_leg);
  EXPECT_EQ(short_leg.left_chain[2], -1);
  EXPECT_EQ(short_leg.left_valid, 0);

  for (int mode : {0, 2, 5}) {
    FootIkRecord off{};
    off.mode = mode;
    // Set beforehand to show that an unsupported mode clears the flag rather than merely leaving
    // it.
    off.left_valid = 1;
    off.callback = record_targets;
    off.user_data = &seen;
    int calls = seen.calls;
    ik_feet(r.matrices.data(), &r.instance, 0, &off);
    EXPECT_EQ(off.left_valid, 0);
    EXPECT_EQ(off.chains_found, 0);
    EXPECT_EQ(seen.calls, calls);
  }
  // A null matrix array, instance or record has to return quietly; there is nothing to compare, so
  // the test only asks that these calls come back.
  ik_feet(nullptr, &r.instance, 0, &rec);
  ik_feet(r.matrices.data(), nullptr, 0, &rec);
  ik_feet(r.matrices.data(), &r.instance, 0, nullptr);
}

TEST(FootIk, NoIkSwitchStillMeasuresAndCallsBack) {
  Rig r;
  legs(&r);
  const std::vector<Mat4> before = r.matrices;
  Seen seen;
  // Both legs get full weight and reachable targets, so unchanged matrices can only come from the
  // switch.
  seen.left_weight = 1.0f;
  seen.right_weight = 1.0f;
  seen.left_target = Vec3{2.5f, 1.0f, 2.0f};
  seen.right_target = Vec3{-2.5f, 1.0f, 2.0f};
  FootIkRecord rec{};
  rec.mode = 3;
  rec.callback = record_targets;
  rec.user_data = &seen;
  setenv("GORVATH_NOIK", "1", 1);
  trace_reread();  // switches are read once; this one changes while the test runs
  ik_feet(r.matrices.data(), &r.instance, 0, &rec);
  // The variable belongs to the whole process, so it is removed and the switches reread before the
  // checks; otherwise the second call here and later tests would still run with it set.
  unsetenv("GORVATH_NOIK");
  trace_reread();
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.copy.left_valid, 1);
  EXPECT_EQ(seen.copy.right_valid, 1);
  EXPECT_EQ(std::memcmp(r.matrices.data(), before.data(), before.size() * sizeof(Mat4)), 0);
  // Read on every call: switched off again, the legs are solved.
  ik_feet(r.matrices.data(), &r.instance, 0, &rec);
  expect_vec(pos(r.matrices[R_FOOT]), seen.right_target, 1e-5f);
}

namespace {
// Stands in for the code that picks the targets. It counts its calls through the user pointer, and
// entry 0 of each array is meant for the left leg.
void fixed_legs(void* feet, const FootIkRecord*, float weights[2], Vec3 targets[2]) {
  int* calls = (int*)feet;
  (*calls)++;
  weights[0] = 0.75f;
  weights[1] = 0.5f;
  targets[0] = Vec3{1, 2, 3};
  targets[1] = Vec3{4, 5, 6};
}
}  // namespace

TEST(FootIk, MonsterCallbackActsOncePerStep) {
  int calls = 0;
  FootIkHook hook{1, 1, fixed_legs, &calls};
  FootIkRecord rec{};
  rec.left_valid = 1;
  rec.right_valid = 0;
  // A stale weight on the leg that was not measured, which must not survive the call.
  rec.right_weight = 9.0f;
  monster_foot_ik_targets(&hook, &rec);
  EXPECT_EQ(calls, 1);
  // The call uses up the pending mark, so the targets are picked once until something sets the
  // mark again.
  EXPECT_EQ(hook.pending, 0);
  EXPECT_EQ(rec.left_weight, 0.75f);
  expect_vec(rec.left_target, Vec3{1, 2, 3}, 0.0f);
  EXPECT_EQ(rec.right_weight, 0.0f);  // not measured: cleared, not filled
  expect_vec(rec.right_target, Vec3{0, 0, 0}, 0.0f);

  // Not armed: the record is left as it is.
  rec.left_weight = 0.3f;
  monster_foot_ik_targets(&hook, &rec);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(rec.left_weight, 0.3f);

  // Armed with foot IK switched off: both legs cleared.
  hook.pending = 1;
  hook.enabled = 0;
  // Both legs now count as measured, so a zero weight comes from the switch and not from a missing
  // measurement.
  rec.right_valid = 1;
  monster_foot_ik_targets(&hook, &rec);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(rec.left_weight, 0.0f);
  EXPECT_EQ(rec.right_weight, 0.0f);
}
