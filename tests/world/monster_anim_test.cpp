// The monster-row operations on the sample character: blends, the left/right flip, the root,
// placement, the building stood on, node matrices and grab points.
#include "model/mirror.h"
#include "tests/world/character_fixture.h"
#include "world/monster_anim.h"
#include "world/world_animate.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Runs the monster-row calls on one sample character and checks what they leave in its model
// instance. Each test starts with a freshly spawned character, addressed as row 0. Most then set a
// clip and let instances_update build poses and node matrices, since blends, hand matrices and
// grab points read that result. The expected values are worked out from the instance's own pose,
// skeleton and world matrix.
struct MonsterRow : ::testing::Test {
  CharacterWorld w;
  ForgeCharacter c = forge_sample_character("Bruntle");
  void SetUp() override {
    w.open_character(c);
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to use row
    // 0 without its character.
    ASSERT_EQ(w.spawn("Bruntle"), 0);
  }
  ModelInstance* body() { return w.body(); }
  // The index comes from the forged character but is used on the loaded instance's poses and node
  // matrices, so both must keep the same bone order.
  int bone(const char* name) { return forge_character_bone(c, name); }
};

// The tolerance is absolute and applies to each element; in a failure message, elements 12 to 14
// are the translation.
void expect_mat_near(const Mat4& a, const Mat4& b, float tol = 1e-5f) {
  for (int k = 0; k < 16; k++) EXPECT_NEAR(a.m[k], b.m[k], tol) << "element " << k;
}

TEST_F(MonsterRow, FadeStartsOnlyWithPosesAndAClipAndCountsDown) {
  ModelInstance* b = body();
  ASSERT_EQ(mslot_set_clip(w.scene, 0, "walk"), 0);
  // This pass makes the pose that the blend start copies; the copy is compared byte for byte
  // below.
  instances_update(w.scene, 0.3, 0);
  mslot_blend_start(w.scene, 0, 0.3f);
  EXPECT_FLOAT_EQ(b->fade_time, 0.3f);
  EXPECT_FLOAT_EQ(b->fade_duration, 0.3f);
  EXPECT_EQ(std::memcmp(b->fade_pose, b->pose, sizeof(PoseBone) * b->skeleton.bone_count), 0);
  mslot_blend_start(w.scene, 0, 0.0f);  // duration 0 cancels
  EXPECT_FLOAT_EQ(b->fade_time, 0.0f);
  // A running fade is needed first, or the zero expected after the refused start would prove
  // nothing.
  mslot_blend_start(w.scene, 0, 0.3f);
  b->own_clip_active = 0;
  mslot_blend_start(w.scene, 0, 0.3f);  // no clip: cancels too
  EXPECT_FLOAT_EQ(b->fade_time, 0.0f);
  b->own_clip_active = 1;

  mslot_blend_start(w.scene, 0, 0.3f);
  mslot_overlay_start(w.scene, 0, 0.4f);
  ASSERT_NE(b->overlay_pose, nullptr);
  // One tick takes the step off both blends without clamping at zero: 0.3 - 0.5 = -0.2 and 0.4 -
  // 0.5 = -0.1.
  mslot_blend_tick(w.scene, 0, 0.5f);
  EXPECT_NEAR(b->fade_time, -0.2f, 1e-6);
  EXPECT_NEAR(b->overlay_time, -0.1f, 1e-6);
  mslot_blend_tick(w.scene, 0, 0.5f);  // ended blends stay where they are
  EXPECT_NEAR(b->fade_time, -0.2f, 1e-6);
  // The next pose has no fade: it is the clip's own.
  instances_update(w.scene, 0.0, 0);
  std::vector<PoseBone> with(b->pose, b->pose + b->skeleton.bone_count);
  // The ended fade's pose is spoiled on purpose: if the next pass still read it, the thigh would
  // move and the byte comparison with the earlier pose would fail.
  b->fade_pose[bone("Bip01 L Thigh")].position[0] = 50.0f;
  instances_update(w.scene, 0.0, 0);
  EXPECT_EQ(std::memcmp(with.data(), b->pose, sizeof(PoseBone) * with.size()), 0);
}

TEST_F(MonsterRow, MirroringFlipsTheRunningBlendPosesOnceEachWay) {
  ModelInstance* b = body();
  mslot_set_clip(w.scene, 0, "punch");
  instances_update(w.scene, 0.2, 0);
  mslot_blend_start(w.scene, 0, 0.5f);
  std::vector<PoseBone> captured(b->fade_pose, b->fade_pose + b->skeleton.bone_count);
  int left = bone("Bip01 L UpperArm"), right = bone("Bip01 R UpperArm");
  mslot_set_mirrored(w.scene, 0, 1);
  EXPECT_EQ(b->mirrored, 1);
  PoseBone expect;
  // A flip crosses sides, so the left arm's new fade pose is the mirror of what the right arm held
  // before.
  mirror_pose_bone(&b->skeleton, left, &captured[(size_t)right], &expect);
  EXPECT_EQ(std::memcmp(&b->fade_pose[left], &expect, sizeof expect), 0);
  std::vector<PoseBone> once(b->fade_pose, b->fade_pose + b->skeleton.bone_count);
  // Any non-zero value is stored as 1; flipping again here would undo the first flip.
  mslot_set_mirrored(w.scene, 0, 2);  // still mirrored: nothing changes
  EXPECT_EQ(b->mirrored, 1);
  EXPECT_EQ(std::memcmp(once.data(), b->fade_pose, sizeof(PoseBone) * once.size()), 0);
  mslot_set_mirrored(w.scene, 0, 0);
  // Two flips give the captured positions back only within rounding, hence a tolerance instead of
  // memcmp.
  for (size_t i = 0; i < captured.size(); i++)
    for (int a = 0; a < 3; a++) EXPECT_NEAR(b->fade_pose[i].position[a], captured[i].position[a], 1e-5) << i;
}

TEST_F(MonsterRow, RootPlacementParamsAndBuilding) {
  Vec3 p;
  Quat q;
  ASSERT_EQ(mslot_set_clip(w.scene, 0, "jump"), 0);
  ASSERT_EQ(mslot_root_at(w.scene, 0, 0.3, &p, &q), 0);  // the clip keeps the root at rest
  EXPECT_FLOAT_EQ(p.z, 0.0f);
  EXPECT_FLOAT_EQ(q.w, 1.0f);
  ASSERT_EQ(mslot_clip_root_at(w.scene, 0, "000jump", 0.5, &p), -1);  // names are compared without it
  ASSERT_EQ(mslot_clip_root_at(w.scene, 0, "JUMP", 0.5, &p), 0);
  EXPECT_EQ(mslot_clip_root_at(w.scene, 0, "fly", 0.5, &p), -1);

  Vec3 at = {1, 2, 3};
  Quat turn = {0, 0, 0.6f, 0.8f};
  mslot_set_root(w.scene, 0, &at, &turn);
  // Position is checked in the current pose and rotation in the fade pose, so the root has to be
  // written to both.
  EXPECT_FLOAT_EQ(body()->pose[0].position[1], 2.0f);
  EXPECT_FLOAT_EQ(body()->fade_pose[0].rotation.z, 0.6f);

  mslot_set_position(w.scene, 0, 5, 6, 7, 90.0f);
  const float* m = body()->world_matrix.m;
  // The heading is in degrees: 90 turns the x axis onto y, so m[0] = 0, m[1] = 1 and m[4] = -1.
  EXPECT_NEAR(m[0], 0.0f, 1e-6);
  EXPECT_NEAR(m[1], 1.0f, 1e-6);
  EXPECT_NEAR(m[4], -1.0f, 1e-6);
  EXPECT_FLOAT_EQ(m[14], 7.0f);
  EXPECT_FLOAT_EQ(m[15], 1.0f);

  instance_set_params(w.scene, 0, 5, &at, 30.0f);
  EXPECT_EQ(body()->root_override_mask, 5u);
  EXPECT_FLOAT_EQ(body()->root_override[2], 3.0f);
  EXPECT_FLOAT_EQ(body()->root_turn, 30.0f);
  world_advance_clock(w.scene, 0.25f);
  world_advance_clock(w.scene, 0.5f);
  EXPECT_FLOAT_EQ(w.scene->cloth_step_time, 0.75f);

  w.scene->building_count = 2;
  struct Case {
    int slot, building, want;
  } cases[] = {{0, 1, 1}, {0, 2, -1}, {0, -3, -1}, {3, 0, 0}};
  for (const Case& k : cases) {
    world_set_slot(w.scene, k.slot, k.building);
    EXPECT_EQ(w.scene->monster_rows[k.slot].building, k.want) << k.slot << " " << k.building;
  }
  world_set_slot(w.scene, 4, 1);  // beyond the four rows: ignored
  w.scene->building_count = 0;
  EXPECT_EQ(mslot_find_by_instance(w.scene, w.scene->monster_rows[0].body), 0);
  EXPECT_EQ(mslot_find_by_instance(w.scene, -1), -1);
}

TEST_F(MonsterRow, NodeAndHandMatricesFollowTheMirror) {
  ModelInstance* b = body();
  mslot_set_position(w.scene, 0, 10, 0, 0, 180.0f);
  mslot_set_clip(w.scene, 0, "punch");
  instances_update(w.scene, 0.2, 0);
  int lhand = bone("Bip01 L Hand"), rhand = bone("Bip01 R Hand");
  Mat4 got, want;
  ASSERT_EQ(mslot_node_matrix(w.scene, 0, "bip01 l HAND", &got), 0);
  mat4_multiply(&want, &b->world_matrix, &b->node_matrices[lhand]);
  expect_mat_near(got, want);
  EXPECT_EQ(mslot_node_matrix(w.scene, 0, "Bip01 X Hand", &got), -1);
  Mat4 root;
  mat4_identity(&root);
  // The given root replaces the row's world matrix, so an identity yields the bare node matrix.
  ASSERT_EQ(mslot_node_matrix_at(w.scene, 0, "Bip01 L Hand", &root, &got), 0);
  expect_mat_near(got, b->node_matrices[lhand]);

  // Grab points come from the last pass: the hand's matrix, the shoulder and the reach.
  ASSERT_EQ(mslot_grab_point_matrix(w.scene, 0, 0, &got), 0);
  expect_mat_near(got, want);
  Vec3 shoulder;
  float reach = 0;
  ASSERT_EQ(mslot_grab_point(w.scene, 0, 1, &shoulder, &reach), 0);
  EXPECT_NEAR(reach, 6.0f, 1e-4);
  const Mat4& upper = b->node_matrices[bone("Bip01 R UpperArm")];
  EXPECT_NEAR(shoulder.x, 10.0f - upper.m[12], 1e-4);  // heading 180 turns x around
  EXPECT_EQ(mslot_grab_point(w.scene, 0, 2, &shoulder, &reach), -1);

  // Mirrored: the left hand is read from the right one, mirrored under its rule.
  b->mirrored = 1;
  // Setting the flag alone leaves the last pass's matrices in place; grab points need this new
  // pass to follow the mirror.
  instances_update(w.scene, 0.2, 0);
  ASSERT_EQ(mslot_node_matrix(w.scene, 0, "Bip01 L Hand", &got), 0);
  Mat4 mirrored;
  mirror_node_matrix(&b->node_matrices[rhand], mirror_node_axis(&b->skeleton, rhand), &mirrored);
  mat4_multiply(&want, &b->world_matrix, &mirrored);
  expect_mat_near(got, want);
  ASSERT_EQ(mslot_grab_point_matrix(w.scene, 0, 0, &got), 0);
  expect_mat_near(got, want);

  EXPECT_EQ(mslot_node_matrix(w.scene, 1, "Bip01", &got), -1);  // a row not in use
}

}  // namespace
