// The game camera: modes by name, blends, timed script shots, the script camera's follower,
// flow events, the block shift and the view handed to the renderer.
#include "world/game_camera.h"

#include "render/renderer.h"
#include "world/camera.h"
#include "world/camera_shake.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

float dist3(const float* a, const float* b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

struct Camera : ::testing::Test {
  CameraFraming framing{};
  GameCamera cam{};
  CameraTarget targets[2] = {{10, 20, 0, 0}, {-10, 0, 0, 1.5707964f}};
  void SetUp() override {
    cam_init(&framing, nullptr);
    float p[1][3] = {{0, 0, 25}};
    cam_framing_update(&framing, p, 1, 0, 1.0f / 30, 0.75f);
    camera_init(&cam, &framing);
  }
  void update(float dt, int count = 2) { camera_update(&cam, dt, targets, count, nullptr); }
};

}  // namespace

TEST_F(Camera, InitialisationAndModeNames) {
  EXPECT_EQ(cam.mode, CAMERA_FRAMING);
  EXPECT_EQ(cam.blend_from, -1);
  EXPECT_EQ(cam.previous_mode, 0);
  EXPECT_EQ(framing.reset, 1);
  for (int k = 0; k < 3; k++) EXPECT_EQ(cam.output.eye[k], framing.eye[k]);
  EXPECT_FLOAT_EQ(cam.output.fov, 0.5f);
  EXPECT_EQ(cam.script.look_player, -1);
  EXPECT_FLOAT_EQ(cam.script.out_smooth, 0.95f);
  EXPECT_FLOAT_EQ(cam.smooth_rate, 30.0f);
  GameCamera bare;
  camera_init(&bare, nullptr);
  EXPECT_FLOAT_EQ(bare.output.fov, 0.5f);
  EXPECT_EQ(bare.output.basis[4], 1.0f);

  struct Name {
    const char* name;
    int mode;
  };
  const Name names[] = {{"TwoTilts", 0}, {"default", 0}, {"twotilts", 0}, {"Free", 1},  {"FOLLOW", 2},
                        {"script", 3},   {"Orbit", -1},  {"", -1},          {nullptr, -1}};
  for (const Name& n : names) EXPECT_EQ(camera_mode_id(n.name), n.mode) << (n.name ? n.name : "null");
  EXPECT_STREQ(camera_mode_name(&cam), "TwoTilts");
  EXPECT_EQ(camera_set_mode_by_name(&cam, "Orbit", 0), -1);
  EXPECT_EQ(camera_set_mode_by_name(&cam, "Follow", 0), 0);
  EXPECT_STREQ(camera_mode_name(&cam), "Follow");
  EXPECT_EQ(cam.previous_mode, 0);
  camera_restore_mode(&cam, 0);
  EXPECT_EQ(cam.mode, 0);
}

// A blend of 0.001 s or less cuts at once; a longer one blends the eye and view from the old
// mode's live frame toward the new one.
TEST_F(Camera, BlendsAndCuts) {
  update(0.1f);
  camera_switch_mode(&cam, CAMERA_FOLLOW, 0.001f);
  EXPECT_EQ(cam.blend_from, -1);
  targets[0].x += 5;
  update(0.1f);
  EXPECT_NEAR(cam.output.eye[0], framing.eye[0] + 5, 1e-4);  // the follow frame, at once

  camera_switch_mode(&cam, CAMERA_FRAMING, 1.0f);
  EXPECT_EQ(cam.blend_from, CAMERA_FOLLOW);
  float follow_eye[3] = {cam.output.eye[0], cam.output.eye[1], cam.output.eye[2]};
  update(0.25f);
  float w = 0.75f;
  for (int k = 0; k < 3; k++)
    EXPECT_NEAR(cam.output.eye[k], framing.eye[k] + w * (follow_eye[k] - framing.eye[k]), 1e-4) << k;
  // The old mode's eye is live: the monster moves, the follow eye moves with it.
  targets[0].x += 8;
  update(0.25f);
  w = 0.5f;
  EXPECT_NEAR(cam.output.eye[0], framing.eye[0] + w * (follow_eye[0] + 8 - framing.eye[0]), 1e-4);
  update(0.499f);  // 0.001 left: the blend ends
  EXPECT_EQ(cam.blend_from, -1);
  EXPECT_NEAR(cam.output.eye[0], framing.eye[0], 1e-5);
}

TEST_F(Camera, FreeKeepsThePictureUntilMoved) {
  update(0.1f);
  CameraFrame before = cam.output;
  camera_switch_mode(&cam, CAMERA_FREE, 0.5f);
  for (int i = 0; i < 5; i++) update(0.1f);
  for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(cam.output.eye[k], before.eye[k]);
  for (int k = 0; k < 9; k++) EXPECT_NEAR(cam.output.basis[k], before.basis[k], 1e-6);
  cam.output.eye[2] += 3;  // the main loop moves it
  update(0.1f);
  EXPECT_FLOAT_EQ(cam.output.eye[2], before.eye[2] + 3);
}

TEST_F(Camera, TimedScriptShotsReturnToThePreviousMode) {
  camera_push_timed_script(&cam, 0);
  EXPECT_EQ(cam.mode, CAMERA_SCRIPT);
  EXPECT_EQ(cam.previous_mode, CAMERA_FRAMING);
  EXPECT_EQ(cam.script.look_player, 0);
  EXPECT_EQ(cam.script.cut, 1);
  update(1.0f);
  camera_push_timed_script(&cam, 1);
  EXPECT_EQ(cam.timed_count, 2);
  update(0.49f);
  EXPECT_EQ(cam.mode, CAMERA_SCRIPT);
  update(0.02f);  // 1.5 s after the first push
  EXPECT_EQ(cam.mode, CAMERA_FRAMING);
  EXPECT_EQ(cam.blend_from, CAMERA_SCRIPT);
  EXPECT_EQ(cam.timed_count, 1);
  update(1.0f);  // the second runs out without a further switch
  EXPECT_EQ(cam.timed_count, 0);
  EXPECT_EQ(cam.mode, CAMERA_FRAMING);
  for (int i = 0; i < 9; i++) camera_push_timed_script(&cam, 0);
  EXPECT_EQ(cam.timed_count, CAMERA_MAX_TIMED);
}

TEST_F(Camera, ScriptShotLooksAtTheMonsterAfterItsCut) {
  camera_push_timed_script(&cam, 0);
  update(0.1f);
  // Eye = monster + (0, -50, 15), looking at monster + (0, 0, 8).
  const float eye[3] = {10, -30, 15};
  EXPECT_NEAR(dist3(cam.script.out_eye, eye), 0.0f, 1e-3);
  CameraFrame f;
  camera_compute_mode(&cam, CAMERA_SCRIPT, targets, 2, 0.0f, &f);
  float to[3] = {0, 50, -7};
  float len = std::sqrt(50.0f * 50 + 49);
  for (int k = 0; k < 3; k++) EXPECT_NEAR(f.basis[3 + k], to[k] / len, 1e-4) << k;
  EXPECT_NEAR(f.basis[2], 0.0f, 1e-6);
  // A turning offset follows the monster's heading: player 1 faces +y turned by 90 degrees.
  const float offset[3] = {0, -10, 0};
  camera_set_eye(&cam, 1, 1, offset, 1);
  update(0.0f);
  EXPECT_NEAR(cam.script.eye_pos[0], 0.0f, 1e-4);   // -10 + 10
  EXPECT_NEAR(cam.script.eye_pos[1], 0.0f, 1e-4);
  // A player without a target keeps the goal.
  camera_set_eye(&cam, 5, 0, offset, 0);
  update(0.1f);
  EXPECT_NEAR(cam.script.eye_goal[0], 0.0f, 1e-4);
}

TEST_F(Camera, FollowerSpeedAndTurnLimits) {
  camera_switch_mode(&cam, CAMERA_SCRIPT, 0);
  const float dt = 1.0f / 60;
  const float look[3] = {0, 100, 20};
  camera_set_look_at(&cam, -1, 0, look);
  // The goal jumps away: the eye gets there, never faster than 1000 units per second.
  struct Jump {
    float distance, top_at_least;
  };
  const Jump jumps[] = {{500, 500}, {5000, 999}};
  const float* far = nullptr;
  float goal[3];
  for (const Jump& j : jumps) {
    const float start[3] = {0, 0, 20};
    camera_set_eye(&cam, -1, 0, start, 1);
    update(0.0f);
    goal[0] = j.distance;
    goal[1] = 0;
    goal[2] = 20;
    far = goal;
    camera_set_eye(&cam, -1, 0, far, 0);
    float previous[3] = {cam.script.eye_pos[0], cam.script.eye_pos[1], cam.script.eye_pos[2]};
    float top = 0;
    int steps = 0;
    while (dist3(cam.script.eye_pos, far) > 0.0f && steps < 2000) {
      update(dt);
      top = std::fmax(top, dist3(cam.script.eye_pos, previous) / dt);
      for (int k = 0; k < 3; k++) previous[k] = cam.script.eye_pos[k];
      steps++;
    }
    EXPECT_LE(top, 1000.0f + 1e-2f) << j.distance;
    EXPECT_GE(top, j.top_at_least) << j.distance;
    EXPECT_LT(steps, 2000) << j.distance;  // it lands on the goal
    EXPECT_EQ(cam.script.eye_vel[0], 0.0f);
  }

  // Turning to look the other way: at most pi/2 per second.
  camera_set_look_at(&cam, -1, 0, far);  // from (500, 0, 20) toward itself: forward +x
  const float behind[3] = {500, -100, 20};
  camera_set_look_at(&cam, -1, 0, behind);
  Quat last = cam.script.orient;
  for (int i = 0; i < 30; i++) {
    update(dt);
    Quat q = cam.script.orient;
    float d = std::fabs(q.x * last.x + q.y * last.y + q.z * last.z + q.w * last.w);
    EXPECT_LE(2 * std::acos(std::fmin(d, 1.0f)), 1.5707964f * dt + 1e-3f) << i;
    last = q;
  }
}

TEST_F(Camera, FlowEventsAndTheBlockShift) {
  const float eye[3] = {1, 2, 3}, look[3] = {4, 5, 6};
  camera_flow_event(&cam, nullptr, 0.5f, eye, look, 1);
  EXPECT_EQ(cam.mode, CAMERA_FRAMING);  // no name: only the script points
  EXPECT_EQ(cam.script.eye_point[1], 2.0f);
  EXPECT_EQ(cam.script.look_point[2], 6.0f);
  EXPECT_EQ(cam.script.cut, 1);
  camera_flow_event(&cam, "Follow", 0.0f, look, eye, 0);
  EXPECT_EQ(cam.mode, CAMERA_FOLLOW);
  EXPECT_EQ(cam.script.eye_point[0], 1.0f);  // not a script camera: the points stay
  camera_flow_event(&cam, "Script", 0.0f, look, eye, 1);
  EXPECT_EQ(cam.mode, CAMERA_SCRIPT);
  EXPECT_EQ(cam.previous_mode, CAMERA_FOLLOW);
  update(0.1f);
  EXPECT_NEAR(dist3(cam.output.eye, look), 0.0f, 1e-4);  // cut: at the eye point at once

  camera_set_look_at(&cam, 0, 0, eye);  // tied to player 0: not shifted
  float before_eye_point = cam.script.eye_point[1];
  float out_y = cam.output.eye[1], framing_y = framing.eye[1];
  camera_shift_y(&cam, -41);
  EXPECT_FLOAT_EQ(cam.output.eye[1], out_y - 41);
  EXPECT_FLOAT_EQ(framing.eye[1], framing_y - 41);
  EXPECT_FLOAT_EQ(cam.script.eye_point[1], before_eye_point - 41);
  EXPECT_FLOAT_EQ(cam.script.look_point[1], 2.0f);
  EXPECT_FLOAT_EQ(cam.follow_target[1], 20.0f - 41);
}

TEST(CameraView, RenderViewInDegreesWithShakes) {
  CameraFrame f = {{1, 2, 3}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 0.5f};
  RenderCamera v = {};
  camera_render_view(&f, nullptr, 0, &v);
  EXPECT_EQ(v.explicit_basis, 1);
  EXPECT_FLOAT_EQ(v.fov, 0.5f * 57.29578f);
  EXPECT_EQ(v.y, 2.0f);
  EXPECT_EQ(v.forward[1], 1.0f);
  const ShakeCurve steady = {1.0f, 0.01f, 0.0f, 0.0f, 0.0f, 1.5707964f, 0.0f, 0.0f, 0.0f};
  CameraShake s[CAM_SHAKE_SLOTS] = {};
  s[3].curve = &steady;
  s[3].scale = 1;
  camera_render_view(&f, s, CAM_SHAKE_SLOTS, &v);
  EXPECT_NEAR(std::atan2(v.right[1], v.right[0]), 0.01f, 1e-6);
  EXPECT_EQ(f.basis[1], 0.0f);  // the frame itself is not shaken
}

TEST(CameraView, BasisToQuaternionRoundTrip) {
  const float angles[][3] = {{0, 0, 0}, {0.3f, 0, 0}, {0, 3.0f, 0}, {0, 0, 3.1f}, {2.5f, 1, 0.2f}, {-1, 2.9f, -2.9f}};
  for (const auto& a : angles) {
    // A rotation built from three half-angle quaternions.
    Quat qx = {std::sin(a[0] / 2), 0, 0, std::cos(a[0] / 2)};
    Quat qy = {0, std::sin(a[1] / 2), 0, std::cos(a[1] / 2)};
    Quat qz = {0, 0, std::sin(a[2] / 2), std::cos(a[2] / 2)};
    auto mul = [](const Quat& p, const Quat& q) {
      return Quat{p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y, p.w * q.y - p.x * q.z + p.y * q.w + p.z * q.x,
                  p.w * q.z + p.x * q.y - p.y * q.x + p.z * q.w, p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z};
    };
    Quat q = mul(qz, mul(qy, qx));
    float basis[9], again[9];
    cam_quat_to_basis(&q, basis);
    Quat back;
    camera_basis_to_quat(basis, &back);
    float d = std::fabs(q.x * back.x + q.y * back.y + q.z * back.z + q.w * back.w);
    EXPECT_NEAR(d, 1.0f, 1e-5) << a[0] << " " << a[1] << " " << a[2];
    cam_quat_to_basis(&back, again);
    for (int k = 0; k < 9; k++) EXPECT_NEAR(again[k], basis[k], 1e-5);
  }
}
