/*
 * Runs the tail simulation on small hand-built skeletons and checks the node matrices it writes. A
 * test fills a rig, finishes it, sets a blend weight and then feeds frame time through a helper;
 * the first update searches the skeleton for the chain by itself. Time is saved up and spent in
 * fixed steps, and the links keep world orientations between calls, which makes them trail behind
 * a turning body. An update overwrites the frame's link matrices, so tests that compare poses
 * refill the frame from the rest pose before each call.
 */
#include "model/tail.h"

#include "model/instance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Divides by the axis length, so the axis need not be a unit vector but must not be zero.
Quat axis_angle(float x, float y, float z, float angle) {
  float len = std::sqrt(x * x + y * y + z * z);
  float s = std::sin(angle / 2) / len;
  return Quat{x * s, y * s, z * s, std::cos(angle / 2)};
}

// A hand-made skeleton: nodes with names, parents, rest positions and rotations, and its
// rest-pose node matrices.
struct Rig {
  // Owns the text that the nodes' name pointers refer to.
  std::vector<std::string> names;
  std::vector<SkeletonNode> nodes;
  std::vector<Mat4> matrices;
  ModelInstance instance{};

  // Parents have to be added before their children, because finish builds the matrices in index
  // order. Each node is its own mirror partner.
  void add(const std::string& name, int parent, Vec3 pos, Quat rot = Quat{0, 0, 0, 1}) {
    names.push_back(name);
    SkeletonNode n{};
    n.parent = parent;
    n.position[0] = pos.x;
    n.position[1] = pos.y;
    n.position[2] = pos.z;
    n.rotation = rot;
    n.mirror_partner = (int32_t)nodes.size();
    nodes.push_back(n);
  }
  // Points the instance at the nodes and poses the rest pose.
  void finish() {
    // Name pointers are set only now: adding to the vector can move its strings, and pointers
    // taken earlier would dangle. For the same reason no node may be added after this.
    for (size_t i = 0; i < nodes.size(); i++) nodes[i].name = names[i].c_str();
    instance.skeleton.nodes = nodes.data();
    instance.skeleton.bone_count = (uint32_t)nodes.size();
    mat4_identity(&instance.world_matrix);
    matrices.assign(nodes.size(), Mat4{});
    for (size_t i = 0; i < nodes.size(); i++) {
      Vec3 p{nodes[i].position[0], nodes[i].position[1], nodes[i].position[2]};
      Mat4 local;
      mat4_from_quat_translation(&local, &p, &nodes[i].rotation);
      // The parent's matrix is complete because its index is lower. A node with no such parent is
      // treated as a root.
      if (nodes[i].parent >= 0 && nodes[i].parent < (int)i)
        mat4_multiply(&matrices[i], &matrices[nodes[i].parent], &local);
      else
        matrices[i] = local;
    }
    instance.node_matrices = matrices.data();
  }
};

// Root, pelvis, the tail base and three links hanging back along -y with a slight droop.
void tail_rig(Rig* r, const char* l1 = "Bip01 Tail1", const char* l2 = "Bip01 Tail02",
              const char* l3 = "BIP01 TAIL3") {
  r->add("Bip01", -1, {0, 0, 10});
  r->add("Bip01 Pelvis", 0, {0, 0, 0});
  // The base is node 2 and the links are nodes 3 to 5, each 2 units from the node before. The rest
  // rotations add up to a droop of 0.3 by the second link.
  r->add("Bip01 Tail", 1, {0, -1, 0}, axis_angle(1, 0, 0, 0.1f));
  r->add(l1, 2, {0, -2, 0}, axis_angle(1, 0, 0, 0.1f));
  r->add(l2, 3, {0, -2, 0}, axis_angle(1, 0, 0, 0.1f));
  r->add(l3, 4, {0, -2, 0});
}

// Both lists must have the same length, as only the size of the first is checked.
float max_diff(const std::vector<Mat4>& a, const std::vector<Mat4>& b) {
  float worst = 0;
  for (size_t i = 0; i < a.size(); i++)
    for (int k = 0; k < 16; k++) worst = std::fmax(worst, std::fabs(a[i].m[k] - b[i].m[k]));
  return worst;
}

// Adds the frame's time to the debt that the update then takes over. A dt of 0 poses the tail
// without simulating it.
void run(TailChain* c, Rig* r, std::vector<Mat4>* frame, const Mat4* world, float dt) {
  c->pending_time += dt;
  tail_update(c, frame->data(), &r->instance, world);
}

}  // namespace

// A rotation of 3.0 has the matrix trace 1 + 2 cos 3, about -0.98. There w is small, so the
// largest of x, y and z has to lead the calculation; the three single-axis cases make each of them
// lead once.
TEST(TailMath, QuatFromMat4RotationInvertsTheNodeMatrixBuilder) {
  const Quat cases[] = {
      {0, 0, 0, 1},
      axis_angle(0, 0, 1, 0.7f),
      axis_angle(1, 0, 0, 3.0f),  // negative trace, x leads
      axis_angle(0, 1, 0, 3.0f),  // y leads
      axis_angle(0, 0, 1, 3.0f),  // z leads
      axis_angle(1, 2, -3, 2.5f),
      axis_angle(-1, 1, 1, -2.9f),
  };
  Vec3 zero{0, 0, 0};
  for (const Quat& q : cases) {
    Mat4 m;
    mat4_from_quat_translation(&m, &zero, &q);
    Quat back;
    quat_from_mat4_rotation(&m, &back);
    float s = q.w < 0 ? -1.0f : 1.0f;  // the result has w >= 0
    EXPECT_NEAR(back.x, s * q.x, 1e-5f);
    EXPECT_NEAR(back.y, s * q.y, 1e-5f);
    EXPECT_NEAR(back.z, s * q.z, 1e-5f);
    EXPECT_NEAR(back.w, s * q.w, 1e-5f);
  }
}

TEST(TailMath, QuatBlendCases) {
  Quat id{0, 0, 0, 1};
  Quat quarter = axis_angle(0, 0, 1, 1.5707964f);
  Quat out;
  quat_blend(&id, &quarter, 0.0009f, &out);  // below 0.001: a unchanged
  EXPECT_EQ(std::memcmp(&out, &id, sizeof out), 0);
  // A true blend at 0.9995 would miss z by about 0.0003, far more than the tolerance, so this
  // shows that the weight is rounded up to 1.
  quat_blend(&id, &quarter, 0.9995f, &out);  // taken as 1
  EXPECT_NEAR(out.z, quarter.z, 1e-6f);
  EXPECT_NEAR(out.w, quarter.w, 1e-6f);
  quat_blend(&id, &quarter, 0.5f, &out);  // great arc: half the turn
  Quat eighth = axis_angle(0, 0, 1, 0.7853982f);
  EXPECT_NEAR(out.z, eighth.z, 1e-5f);
  EXPECT_NEAR(out.w, eighth.w, 1e-5f);
  Quat near = axis_angle(0, 0, 1, 0.2f);  // close: linear, then normalised
  quat_blend(&id, &near, 0.5f, &out);
  float lz = 0.5f * near.z, lw = 0.5f * (1 + near.w), len = std::sqrt(lz * lz + lw * lw);
  EXPECT_NEAR(out.z, lz / len, 1e-6f);
  EXPECT_NEAR(out.w, lw / len, 1e-6f);
  // The dot product is -1, so the angle between them is pi and its sine, which a great-arc blend
  // divides by, is next to 0.
  Quat neg{0, 0, 0, -1};  // b = -a is not flipped and gives no NaN
  quat_blend(&id, &neg, 0.5f, &out);
  EXPECT_TRUE(std::isfinite(out.w) && std::isfinite(out.x));
}

// A link must carry the next number in its name, follow its parent's index directly and be an only
// child. Names match without regard to case, leading digits or a prefix byte, and the search stops
// at the first node that fails.
TEST(Tail, ChainSearch) {
  struct Case {
    const char* what;
    const char* base;
    const char* l1;
    const char* l2;
    const char* l3;
    // A second child under node 4, the second link, leaves it unclear which one goes on, so the
    // chain keeps 2 links.
    int extra_child_of;  // an extra node under this one, -1 none
    int base_node, links;
  } cases[] = {
      {"plain, zero-padded and capitals", "Bip01 Tail", "Bip01 Tail1", "Bip01 Tail02", "BIP01 TAIL3", -1, 2, 3},
      {"prefix byte and digits skipped", "\x13" "12bip01 tail", "07Bip01 Tail1", "Bip01 Tail2", "Bip01 Tail3", -1, 2, 3},
      {"two children end the chain", "Bip01 Tail", "Bip01 Tail1", "Bip01 Tail2", "Bip01 Tail3", 4, 2, 2},
      {"wrong link number", "Bip01 Tail", "Bip01 Tail1", "Bip01 Tail3", "Bip01 Tail3", -1, 2, 1},
      {"no base", "Bip01 Tai", "Bip01 Tail1", "Bip01 Tail2", "Bip01 Tail3", -1, -1, 0},
      {"base name must match whole", "Bip01 Tailx", "Bip01 Tail1", "Bip01 Tail2", "Bip01 Tail3", -1, -1, 0},
  };
  for (const Case& c : cases) {
    Rig r;
    r.add("Bip01", -1, {0, 0, 0});
    r.add("Bip01 Pelvis", 0, {0, 0, 0});
    r.add(c.base, 1, {0, -1, 0});
    r.add(c.l1, 2, {0, -1, 0});
    r.add(c.l2, 3, {0, -1, 0});
    r.add(c.l3, 4, {0, -1, 0});
    if (c.extra_child_of >= 0) r.add("Bip01 Tail3 Spike", c.extra_child_of, {1, 0, 0});
    r.finish();
    TailChain chain{};
    // Junk left in the record, to show that the search sets velocities back to the identity, even
    // when it finds no base.
    chain.velocities[3] = Quat{1, 2, 3, 4};
    tail_find_chain(&chain, &r.instance);
    // A search that finds nothing still counts as done.
    EXPECT_EQ(chain.initialised, 1) << c.what;
    EXPECT_EQ(chain.base_node, c.base_node) << c.what;
    EXPECT_EQ(chain.link_count, c.links) << c.what;
    EXPECT_EQ(chain.reset, 1);
    EXPECT_EQ(chain.velocities[3].w, 1.0f);
  }

  // A link whose index is not base + k ends the chain: the link sits after an unrelated node.
  Rig r;
  // The base is node 0, so the second link would have to be node 2, but Head sits there and the
  // matching name is at 3.
  r.add("Bip01 Tail", -1, {0, 0, 0});
  r.add("Bip01 Tail1", 0, {0, -1, 0});
  r.add("Bip01 Head", -1, {0, 0, 5});
  r.add("Bip01 Tail2", 1, {0, -1, 0});
  r.finish();
  TailChain chain{};
  tail_find_chain(&chain, &r.instance);
  EXPECT_EQ(chain.link_count, 1);

  TailChain none{};
  // Without an instance the search must still leave a record that says there is no tail.
  tail_find_chain(&none, nullptr);
  EXPECT_EQ(none.initialised, 1);
  EXPECT_EQ(none.base_node, -1);
}

TEST(Tail, BlendRampReachesItsTarget) {
  Rig r;
  tail_rig(&r);
  r.finish();
  Mat4 world = r.instance.world_matrix;
  std::vector<Mat4> frame = r.matrices;
  TailChain c{};
  // The rate is the change in weight over the time, 1.0 / 0.5 = 2 a second. It equals the inverse
  // duration here only because the weight starts at 0.
  tail_set_blend_target(&c, 1.0f, 0.5f);
  EXPECT_FLOAT_EQ(c.ramp_rate, 2.0f);
  EXPECT_FLOAT_EQ(c.ramp_inverse_duration, 2.0f);
  // Five frames make 0.25 seconds, half of the ramp. The six that follow run 0.05 past its end,
  // where the weight must stop at exactly 1.
  for (int i = 0; i < 5; i++) run(&c, &r, &frame, &world, 0.05f);
  EXPECT_NEAR(c.weight, 0.5f, 1e-5f);
  for (int i = 0; i < 6; i++) run(&c, &r, &frame, &world, 0.05f);
  EXPECT_EQ(c.weight, 1.0f);
  EXPECT_EQ(c.ramp_time_left, 0.0f);
  EXPECT_EQ(c.ramp_rate, 0.0f);

  // A ramp without time sets the weight at once.
  tail_set_blend_target(&c, 0.25f, 0.0f);
  EXPECT_EQ(c.weight, 0.25f);
  EXPECT_EQ(c.ramp_target, 0.25f);
  EXPECT_EQ(c.ramp_time_left, 0.0f);
}

// A step is taken only while the saved time is greater than one step, so a rest equal to a step
// waits for the next frame.
TEST(Tail, FixedStepsCarryTheRemainder) {
  struct Case {
    std::vector<float> frames;
    float remainder;
  } cases[] = {
      {{0.12f}, 0.12f - 3 * TAIL_STEP_SECONDS},        // three steps
      {{0.1f}, 0.1f - 2 * TAIL_STEP_SECONDS},          // only two: the rest is not above a step
      {{0.02f}, 0.02f},                                // none yet
      {{0.02f, 0.02f}, 0.04f - TAIL_STEP_SECONDS},     // one once the debt exceeds a step
  };
  for (const Case& k : cases) {
    Rig r;
    tail_rig(&r);
    r.finish();
    Mat4 world = r.instance.world_matrix;
    std::vector<Mat4> frame = r.matrices;
    TailChain c{};
    tail_set_blend_target(&c, 1.0f, 0.0f);
    for (float dt : k.frames) run(&c, &r, &frame, &world, dt);
    EXPECT_NEAR(c.step_accumulator, k.remainder, 1e-6f) << k.frames.size() << " " << k.frames[0];
    // The pending time moves into the accumulator even when it is too short for a step; left in
    // place it would be counted twice.
    EXPECT_EQ(c.pending_time, 0.0f);
  }
}

// A steady body, here turned and moved in the world, must not disturb the rest pose.
TEST(Tail, RestPoseStaysAndAZeroWeightRealigns) {
  Rig r;
  tail_rig(&r);
  r.finish();
  Mat4 world;
  mat4_from_z_rotation(&world, 5, 6, 0, 30.0f);
  TailChain c{};
  tail_set_blend_target(&c, 1.0f, 0.0f);
  std::vector<Mat4> frame;
  for (int i = 0; i < 30; i++) {
    frame = r.matrices;
    run(&c, &r, &frame, &world, 1.0f / 30.0f + 0.001f);
  }
  EXPECT_LT(max_diff(frame, r.matrices), 1e-4f);

  // Weight 0: nothing written, and the next active update starts aligned with the base.
  c.orientations[2] = axis_angle(1, 0, 0, 1.0f);
  tail_set_blend_target(&c, 0.0f, 0.0f);
  frame = r.matrices;
  // A marker that would be lost if the update wrote this link.
  frame[4].m[0] = 7.0f;
  run(&c, &r, &frame, &world, 0.1f);
  EXPECT_EQ(c.reset, 1);
  EXPECT_EQ(frame[4].m[0], 7.0f);
  tail_set_blend_target(&c, 1.0f, 0.0f);
  frame = r.matrices;
  // With no time to simulate, this update can only realign, which also clears the reset flag.
  // Orientations equal to the base's still give the drooping rest pose, so they leave out the rest
  // rotations.
  run(&c, &r, &frame, &world, 0.0f);
  EXPECT_EQ(c.reset, 0);
  EXPECT_EQ(std::memcmp(&c.orientations[2], &c.orientations[0], sizeof(Quat)), 0);
  EXPECT_LT(max_diff(frame, r.matrices), 1e-4f);
}

// Two passes from a fresh chain must give the same bytes, so the result may depend on nothing but
// the inputs.
TEST(Tail, TurnedBodyLagsThenSettlesTheSameEveryRun) {
  Rig r;
  tail_rig(&r);
  r.finish();
  Mat4 still, turned;
  mat4_identity(&still);
  mat4_from_z_rotation(&turned, 0, 0, 0, 60.0f);

  std::vector<Mat4> first_run;
  for (int pass = 0; pass < 2; pass++) {
    TailChain c{};
    tail_set_blend_target(&c, 1.0f, 0.0f);
    std::vector<Mat4> frame = r.matrices;
    // Lines the links up with the unturned body first; without this, the next call would align
    // them with the turned one and show no lag.
    run(&c, &r, &frame, &still, 0.05f);
    // The body turns: the links keep their old world orientation for now.
    frame = r.matrices;
    run(&c, &r, &frame, &turned, 0.0f);
    // The tip is compared in the body's own space, where links that stay put in the world appear
    // swung to the side.
    Vec3 end{frame[5].m[12], frame[5].m[13], frame[5].m[14]};
    EXPECT_GT(std::fabs(end.x - r.matrices[5].m[12]), 0.5f);
    // Link lengths are kept from the rest positions.
    for (int i = 3; i <= 5; i++) {
      float dx = frame[i].m[12] - frame[i - 1].m[12], dy = frame[i].m[13] - frame[i - 1].m[13],
            dz = frame[i].m[14] - frame[i - 1].m[14];
      EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 2.0f, 1e-4f);
    }
    // Five seconds of frames give the links time to catch up with the body and come to rest.
    for (int i = 0; i < 300; i++) {
      frame = r.matrices;
      run(&c, &r, &frame, &turned, 1.0f / 60.0f);
    }
    EXPECT_LT(max_diff(frame, r.matrices), 1e-3f);
    if (pass == 0)
      first_run = frame;
    else
      EXPECT_EQ(std::memcmp(first_run.data(), frame.data(), frame.size() * sizeof(Mat4)), 0);
  }
}

TEST(Tail, BadInputsLeaveTheFrameAlone) {
  Rig r;
  tail_rig(&r);
  r.finish();
  Mat4 world = r.instance.world_matrix;
  std::vector<Mat4> frame = r.matrices;
  frame[4].m[0] = 7.0f;

  TailChain c{};
  tail_set_blend_target(&c, 1.0f, 0.0f);
  // The time is dropped rather than stored, so the accumulator stays at 0 and later frames are not
  // affected.
  c.pending_time = INFINITY;  // would never finish the fixed steps
  tail_update(&c, frame.data(), &r.instance, &world);
  EXPECT_EQ(c.step_accumulator, 0.0f);

  // A chain that runs past the node count (a record searched on another skeleton).
  TailChain stale{};
  // Marked as searched, so the update uses these values as they are: base 4 plus 3 links reaches
  // node 7, while the rig ends at node 5.
  stale.initialised = 1;
  stale.base_node = 4;
  stale.link_count = 3;
  stale.weight = 1.0f;
  frame = r.matrices;
  frame[4].m[0] = 7.0f;
  tail_update(&stale, frame.data(), &r.instance, &world);
  EXPECT_EQ(frame[4].m[0], 7.0f);
  tail_update(&stale, frame.data(), nullptr, &world);
  EXPECT_EQ(frame[4].m[0], 7.0f);

  // A collapsed base matrix (all zero, as a zero scale gives) still writes finite links.
  TailChain flat{};
  tail_set_blend_target(&flat, 1.0f, 0.0f);
  for (int i = 0; i < 3; i++) {
    frame = r.matrices;
    // Clears the rotation part of the base and leaves its translation, so there is no direction to
    // take an orientation from.
    for (int k = 0; k < 12; k++) frame[2].m[k] = 0.0f;
    run(&flat, &r, &frame, &world, 0.05f);
  }
  // Makes sure the chain was found, as the finite check would also pass on a frame that was never
  // written.
  EXPECT_EQ(flat.link_count, 3);
  for (int i = 2; i <= 5; i++)
    for (int k = 0; k < 16; k++) EXPECT_TRUE(std::isfinite(frame[i].m[k])) << i << " " << k;
}
