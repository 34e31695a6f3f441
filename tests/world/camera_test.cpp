// The framing camera against its placement rules, its tuning, and the camera shakes applied to
// a view.
#include "world/camera.h"
#include "world/camera_shake.h"

#include "data/props.h"
#include "tests/forge/forge_props.h"
#include "tests/forge/forge_props_file.h"
#include "tests/forge/forge_testing.h"
#include "tests/forge/hostile_numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

const float H = 0.25f;  // half the default field of view
const float RATIO = 0.75f;

struct Framing {
  CameraFraming f{};
  Framing() { cam_init(&f, nullptr); }
  void update(std::vector<std::vector<float>> pts, float dt = 1.0f / 30, int holding = 0) {
    float p[8][3];
    for (size_t i = 0; i < pts.size(); i++)
      for (int k = 0; k < 3; k++) p[i][k] = pts[i][k];
    cam_framing_update(&f, p, (int)pts.size(), holding, dt, RATIO);
  }
  const float* forward() const { return f.basis + 3; }
};

// The angle above the horizontal at which the eye sees the point (y, z) straight ahead (x
// equal).
float elevation(const float* eye, float y, float z) { return std::atan2(z - eye[2], y - eye[1]); }

float tan_half_h() { return std::tan(H) / RATIO; }

}  // namespace

TEST(CameraFraming, OnePlayerLowEdgesTouchTheMonsterAndTheGround) {
  // At z 25 the monster is near the ground (low state); the tilt is NearTilt (0) without spread.
  Framing c;
  c.update({{0, 0, 25}});
  EXPECT_EQ(c.f.tilt_state, CAM_TILT_LOW);
  EXPECT_FLOAT_EQ(c.f.tilt, 0.0f);
  EXPECT_EQ(c.f.reset, 0);
  // Upper edge through the monster's top (z + RepMonsterHeight), lower edge through (-15, 0).
  EXPECT_NEAR(elevation(c.f.eye, 0, 40), H, 1e-4);
  EXPECT_NEAR(elevation(c.f.eye, -15, 0), -H, 1e-4);
  EXPECT_NEAR(c.f.eye[0], 0.0f, 1e-5);
  EXPECT_NEAR(c.f.eye[1], -85.83f, 0.05);
  EXPECT_NEAR(c.f.eye[2], 18.09f, 0.05);
  EXPECT_NEAR(c.forward()[1], 1.0f, 1e-6);

  // On the ground the eye would sink below MinCamHeight: it rises along the lower edge.
  Framing g;
  g.update({{0, 0, 0}});
  EXPECT_NEAR(g.f.eye[2], 10.0f, 1e-4);
  EXPECT_NEAR(elevation(g.f.eye, -15, 0), -H, 1e-4);
  // Holding something adds HeldObjMinCamDistOffset to the height.
  Framing hold;
  hold.update({{0, 0, 0}}, 1.0f / 30, 1);
  EXPECT_NEAR(hold.f.eye[2], 15.0f, 1e-4);
}

TEST(CameraFraming, OnePlayerHighBacksOffToMinCamDist) {
  Framing c;
  c.update({{0, 0, 50}});
  EXPECT_EQ(c.f.tilt_state, CAM_TILT_HIGH);
  float t = -0.3f;
  EXPECT_FLOAT_EQ(c.f.tilt, t);
  // d = max(|v| / sin h, |v + 15 cos t| / sin h, 5 / sin(hh)), v = (50 - 57.5) cos t; then 75
  // is enforced along the angle h + t.
  float v = -7.5f * std::cos(t);
  float hh = std::atan(tan_half_h());
  float d = std::fmax(std::fabs(v) / std::sin(H), std::fmax(std::fabs(v + 15 * std::cos(t)) / std::sin(H), 5 / std::sin(hh)));
  float back = (75 - d) / std::cos(H);
  EXPECT_NEAR(c.f.eye[1], -d * std::cos(t) - back * std::cos(H + t), 1e-3);
  EXPECT_NEAR(c.f.eye[2], 57.5f - d * std::sin(t) - back * std::sin(H + t), 1e-3);
  EXPECT_NEAR(c.forward()[2], std::sin(t), 1e-5);
}

TEST(CameraFraming, TwoPlayersSpreadGivesFarTiltMarginAndDistance) {
  Framing c;
  c.update({{-40, 0, 0}, {40, 10, 0}});
  float k2 = (80.0f / 110) * (80.0f / 110);
  float t = -0.2f * k2, border = k2 + 1;
  EXPECT_NEAR(c.f.tilt, t, 1e-6);
  // The lower edge still passes the ground point at -15 x border after the eye backs off to
  // show the x spread: the distance needed is cot(hh) (spread + 20 border) / 2.
  EXPECT_NEAR(elevation(c.f.eye, -15 * border, 0), t - H, 1e-4);
  float need = (80 + 20 * border) / 2 / tan_half_h();
  // Before backing off, the eye stood where both edges meet; it moved back by the shortfall
  // divided by cos h, so it lies farther than `need` from the centre.
  float centre[2] = {5, 7.5f};
  float dist = std::hypot(c.f.eye[1] - centre[0], c.f.eye[2] - centre[1]);
  EXPECT_GT(dist, need);
  float a = H + t + 1.5707964f, b = t - H + 1.5707964f;
  float m = std::fmax(0 * std::cos(a), 10 * std::cos(a)) + border * std::sin(a) * 15;
  float det = std::cos(a) * std::sin(b) - std::sin(a) * std::cos(b);
  float ground = -15 * border * std::cos(b);
  float y0 = (m * std::sin(b) - std::sin(a) * ground) / det, z0 = (std::cos(a) * ground - std::cos(b) * m) / det;
  float d0 = std::hypot(y0 - centre[0], z0 - centre[1]);
  float shift = (need - d0) / std::cos(H);
  EXPECT_NEAR(c.f.eye[1], y0 - shift * std::cos(t - H), 1e-2);
  EXPECT_NEAR(c.f.eye[2], z0 - shift * std::sin(t - H), 1e-2);

  // Four monsters over 110 units or more: the full far tilt and twice the margins.
  Framing four;
  four.update({{-60, 0, 0}, {-20, 0, 0}, {20, 0, 0}, {60, 0, 0}});
  EXPECT_NEAR(four.f.tilt, -0.2f, 1e-6);
  EXPECT_NEAR(elevation(four.f.eye, -30, 0), -0.2f - H, 1e-4);
}

TEST(CameraFraming, TiltStateChangesOnlyAfterStateTransTime) {
  Framing c;
  c.update({{0, 0, 50}});
  ASSERT_EQ(c.f.tilt_state, CAM_TILT_HIGH);
  const float dt = 0.1f;
  c.update({{0, 0, 20}}, dt);
  c.update({{0, 0, 20}}, dt);
  c.update({{0, 0, 20}}, dt);
  EXPECT_EQ(c.f.tilt_state, CAM_TILT_HIGH);  // 0.3 s is not more than 0.3 s
  c.update({{0, 0, 50}}, dt);               // back up: the timer starts again
  EXPECT_EQ(c.f.state_timer, 0.0f);
  for (int i = 0; i < 3; i++) c.update({{0, 0, 20}}, dt);
  EXPECT_EQ(c.f.tilt_state, CAM_TILT_HIGH);
  float before = c.f.tilt;
  c.update({{0, 0, 20}}, dt);
  EXPECT_EQ(c.f.tilt_state, CAM_TILT_LOW);
  // The tilt turns toward NearTilt by at most MaxAngularVel x dt per step.
  EXPECT_NEAR(c.f.tilt - before, 2.0f * dt, 1e-5);
  c.update({{0, 0, 20}}, dt);
  EXPECT_NEAR(c.f.tilt, 0.0f, 1e-5);
}

TEST(CameraFraming, SmoothingBlendsTowardThePreviousCamera) {
  Framing a, b;
  a.update({{0, 0, 25}});
  b.update({{0, 20, 25}});  // where a would go without smoothing
  float before[3] = {a.f.eye[0], a.f.eye[1], a.f.eye[2]};
  const float dt = 0.05f;
  a.update({{0, 20, 25}}, dt);
  float w = std::pow(0.9f, 30 * dt);
  for (int k = 0; k < 3; k++) EXPECT_NEAR(a.f.eye[k], b.f.eye[k] + w * (before[k] - b.f.eye[k]), 1e-3) << k;
  // A reset takes the new place at once.
  cam_framing_reset(&a.f);
  a.update({{0, 20, 25}}, dt);
  for (int k = 0; k < 3; k++) EXPECT_NEAR(a.f.eye[k], b.f.eye[k], 1e-4) << k;
}

// The kept sines and cosines of the tilt's angles and the kept smoothing weight give, bit for
// bit, what working them out afresh gives: while the tilt settles, stays, moves with the
// monsters' spread and swaps state, and while the step length and the smoothing factor change.
TEST(CameraFraming, KeptTiltTurnsAndWeightGiveWhatFreshOnesGive) {
  Framing kept, fresh;
  for (int step = 0; step < 260; step++) {
    SCOPED_TRACE(step);
    const float spread = step < 60 ? 10.0f : step < 90 ? 10.0f + (float)(step - 60) : 40.0f;
    const float z = step >= 120 && step < 200 ? 45.0f : 0.0f;  // low, high, low again
    const float x = -12.0f + 0.05f * (float)(step % 40);
    const std::vector<std::vector<float>> pts = {{x, 0.0f, z}, {x + spread, 5.0f, z}};
    fresh.f.tilt_turn = fresh.f.half_tilt_turn = fresh.f.upper_edge_turn = fresh.f.lower_edge_turn = SinCosMemo{};
    fresh.f.weight = PowMemo{};
    const float dt = step % 70 < 40 ? 1.0f / 30 : 1.0f / 60;
    if (step == 150) kept.f.tuning.smoothing = fresh.f.tuning.smoothing = 0.8f;
    kept.update(pts, dt, step % 50 == 7);
    fresh.update(pts, dt, step % 50 == 7);
    ASSERT_EQ(std::memcmp(kept.f.eye, fresh.f.eye, sizeof kept.f.eye), 0);
    ASSERT_EQ(std::memcmp(&kept.f.orientation, &fresh.f.orientation, sizeof kept.f.orientation), 0);
    ASSERT_EQ(std::memcmp(kept.f.basis, fresh.f.basis, sizeof kept.f.basis), 0);
  }
  EXPECT_EQ(kept.f.tilt_state, CAM_TILT_LOW);
}

TEST(CameraFraming, YawTowardTheActionAndTheBlockSides) {
  // High state, action at x 30: yaw 0.4 x 30 / 60; the eye is turned about the centre by it
  // and the view turns with it.
  Framing c, straight;
  c.update({{30, 0, 50}});
  straight.update({{0, 0, 50}});
  float yaw = 0.2f;
  float dx = c.f.eye[0] - 30, dy = c.f.eye[1];
  EXPECT_NEAR(std::atan2(dx, -dy), yaw, 1e-5);  // behind the centre, turned by the yaw
  EXPECT_NEAR(std::hypot(dx, dy), -straight.f.eye[1], 1e-3);
  EXPECT_NEAR(c.f.eye[2], straight.f.eye[2], 1e-4);
  EXPECT_NEAR(std::atan2(-c.forward()[0], c.forward()[1]), yaw, 1e-5);
  EXPECT_NEAR(c.f.basis[2], 0.0f, 1e-6);  // the right row stays horizontal

  // Far to the side without yaw: the eye is pulled in until the side view plane meets the
  // ground line y = -15 at x = 60.
  CameraTuning t;
  cam_tuning_defaults(&t);
  t.yaw = 0;
  CameraFraming f;
  cam_init(&f, &t);
  float p[1][3] = {{100, 0, 0}};
  cam_framing_update(&f, p, 1, 0, 1.0f / 30, RATIO);
  EXPECT_LT(f.eye[0], 100.0f);
  const float* r = f.basis;
  const float* fw = f.basis + 3;
  const float* up = f.basis + 6;
  float hh = std::atan(tan_half_h());
  float d[3], n[3];
  for (int k = 0; k < 3; k++) d[k] = std::cos(hh) * fw[k] + std::sin(hh) * r[k];
  n[0] = d[1] * up[2] - d[2] * up[1];
  n[1] = d[2] * up[0] - d[0] * up[2];
  n[2] = d[0] * up[1] - d[1] * up[0];
  float g[3] = {60 - f.eye[0], -15 - f.eye[1], 0 - f.eye[2]};
  EXPECT_NEAR(n[0] * g[0] + n[1] * g[1] + n[2] * g[2], 0.0f, 1e-3);
}

TEST(CameraFraming, ExtraPointsAreClamped) {
  float pts[4][3] = {{-10, 0, 0}, {30, 5, 0}};
  const float extra[3][3] = {{100, -50, 90}, {-100, 50, -5}, {0, 0, 0}};
  EXPECT_EQ(cam_collect_points(pts, 2, extra, 3), 4);  // at most two
  EXPECT_FLOAT_EQ(pts[2][0], 40.0f);  // middle x 10, +-30
  EXPECT_FLOAT_EQ(pts[2][1], -10.0f);
  EXPECT_FLOAT_EQ(pts[2][2], 70.0f);
  EXPECT_FLOAT_EQ(pts[3][0], -20.0f);
  EXPECT_FLOAT_EQ(pts[3][1], 21.0f);
  EXPECT_FLOAT_EQ(pts[3][2], 0.0f);
  float none[2][3];
  EXPECT_EQ(cam_collect_points(none, 0, extra, 1), 1);
  EXPECT_FLOAT_EQ(none[0][0], 30.0f);  // around 0 without points
}

// A city without a "camera" file leaves the tuning all zero; the framing then divides by the
// sine of a zero field of view. It takes the defaults instead.
TEST(CameraFraming, MissingOrZeroTuningUsesTheDefaults) {
  CameraTuning zero = {};
  CameraFraming f;
  cam_init(&f, &zero);
  EXPECT_FLOAT_EQ(f.tuning.fov, 0.5f);
  EXPECT_FLOAT_EQ(f.tuning.min_cam_dist, 75.0f);
  EXPECT_FLOAT_EQ(f.tuning.show_ground_height, 30.0f);
  float p[1][3] = {{0, 0, 50}};
  cam_framing_update(&f, p, 1, 0, 1.0f / 30, RATIO);
  for (int k = 0; k < 3; k++) EXPECT_TRUE(std::isfinite(f.eye[k])) << k;
  for (int k = 0; k < 9; k++) EXPECT_TRUE(std::isfinite(f.basis[k])) << k;

  // A read tuning with a zero field of view keeps its other keys.
  CameraTuning odd;
  cam_tuning_defaults(&odd);
  odd.fov = 0;
  odd.min_cam_dist = 90;
  cam_init(&f, &odd);
  EXPECT_FLOAT_EQ(f.tuning.fov, 0.5f);
  EXPECT_FLOAT_EQ(f.tuning.min_cam_dist, 90.0f);

  // Reading: present keys from the set, the rest their defaults; an empty set gives defaults.
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  ForgeProps fp;
  int set = forge_props_add_set(&fp, "TwoTilts");
  forge_props_float(&fp, set, "FOV", 0.8f);
  forge_props_float(&fp, set, "yaw", 0.1f);
  forge_props_add_to_bundle(&fb, &fp, "camera");
  ForgeOpenBundle ob(fb);
  PropertyData pd;
  ASSERT_EQ(props_bind(&pd, &ob.b), 0);
  CameraTuning read;
  cam_read_tuning(&read, props_find_set_by_name(&pd, "TwoTilts"));
  EXPECT_FLOAT_EQ(read.fov, 0.8f);
  EXPECT_FLOAT_EQ(read.yaw, 0.1f);
  EXPECT_FLOAT_EQ(read.smoothing, 0.9f);
  EXPECT_FLOAT_EQ(read.far_extra_tilt, -0.2f);
  cam_read_tuning(&read, PropertySet{});
  EXPECT_FLOAT_EQ(read.fov, 0.5f);
  EXPECT_FLOAT_EQ(read.rep_monster_height, 15.0f);
}

// Every key of the camera set at each hostile number is held where it is read (no number
// takes the default): the camera framing a monster that walks off steps, and its view stays
// a number.
TEST(CameraTuning, HostileNumbersLeaveACameraOfNumbers) {
  const char* const keys[] = {"FOV",        "SmoothingFactor", "NearTilt",         "FarExtraTilt",
                              "FarBorderScale", "AboveTilt",   "StateTransTime",   "MaxAngularVel",
                              "MinCamDist", "MinCamHeight",    "RepMonsterHeight", "HeldObjMinCamDistOffset",
                              "Yaw",        "ShowGroundHeight"};
  for (float v : HOSTILE_FLOATS) {
    ForgeProps fp;
    const int set = forge_props_add_set(&fp, "TwoTilts");
    for (const char* key : keys) forge_props_float(&fp, set, key, v);
    std::unique_ptr<ForgePropsFile> file = forge_props_open(fp);
    ASSERT_TRUE(file);
    CameraTuning t;
    cam_read_tuning(&t, props_find_set_by_name(&file->pd, "TwoTilts"));
    CameraFraming f;
    cam_init(&f, &t);
    for (int k = 0; k < 60; k++) {
      const float p[1][3] = {{0.5f * (float)k, 0.0f, k < 30 ? 0.0f : 40.0f}};
      cam_framing_update(&f, p, 1, k % 2, 1.0f / 30.0f, RATIO);
    }
    SCOPED_TRACE(v);
    for (float x : {f.eye[0], f.eye[1], f.eye[2], f.orientation.x, f.orientation.w, f.tilt})
      EXPECT_TRUE(std::isfinite(x));
    if (std::isnan(v)) {
      EXPECT_FLOAT_EQ(t.smoothing, 0.9f);
    }
  }
}

// The tilt's turn rate is a largest change, 0 .. CAM_TURN_RATE_MAX radians a second: at each
// end as it is, below 0 (just, or at the end of the old range) and just beyond the end as its
// default, 2.
TEST(CameraTuning, ATurnRateOutsideItsUseReadsAsItsDefault) {
  const struct {
    float value, read;
  } rows[] = {{0.0f, 0.0f},
              {CAM_TURN_RATE_MAX, CAM_TURN_RATE_MAX},
              {-1e-6f, 2.0f},
              {-1.0f, 2.0f},
              {-CAM_TURN_RATE_MAX, 2.0f},
              {std::nextafter(CAM_TURN_RATE_MAX, 1e30f), 2.0f}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.value);
    ForgeProps fp;
    forge_props_float(&fp, forge_props_add_set(&fp, "TwoTilts"), "MaxAngularVel", r.value);
    std::unique_ptr<ForgePropsFile> file = forge_props_open(fp);
    ASSERT_TRUE(file);
    CameraTuning t;
    cam_read_tuning(&t, props_find_set_by_name(&file->pd, "TwoTilts"));
    EXPECT_EQ(t.max_angular_vel, r.read);
  }
}

namespace {
// A curve whose first angle is amp_a x sin(pi / 2) for its whole length.
const ShakeCurve STEADY_A = {1.0f, 0.01f, 0.0f, 0.0f, 0.0f, 1.5707964f, 0.0f, 0.0f, 0.0f};
const ShakeCurve STEADY_B = {1.0f, 0.0f, 0.0f, 0.02f, 0.0f, 0.0f, 0.0f, 1.5707964f, 0.0f};
const float LEVEL[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
}  // namespace

TEST(CameraShakes, WeightByDistance) {
  struct Case {
    float distance, weight;
  };
  const Case cases[] = {{0, 1}, {99, 1}, {100, 1}, {450, 0.6f}, {800, 0.2f}, {801, 0.2f}, {5000, 0.2f}};
  for (const Case& c : cases) {
    CameraShake s = {};
    s.curve = &STEADY_A;
    s.scale = 1;
    s.position[1] = c.distance;
    const float cam[3] = {0, 0, 0};
    float out[9];
    cam_shake_apply(cam, LEVEL, &s, 1, out);
    EXPECT_NEAR(std::atan2(out[1], out[0]), 0.01f * c.weight, 1e-6) << c.distance;
    EXPECT_NEAR(out[2], 0.0f, 1e-7);
  }
}

TEST(CameraShakes, TickTurnAndLevelHorizon) {
  CameraShake slots[3] = {};
  slots[0].curve = &STEADY_B;
  slots[0].scale = 2;
  slots[1].curve = &STEADY_A;
  slots[1].elapsed = 1.0f;  // ended
  cam_shakes_tick(slots, 3, 0.25f);
  EXPECT_FLOAT_EQ(slots[0].elapsed, 0.25f);
  EXPECT_FLOAT_EQ(slots[1].elapsed, 1.0f);
  EXPECT_FLOAT_EQ(slots[2].elapsed, 0.0f);
  const float cam[3] = {0, 0, 0};
  float out[9];
  cam_shake_apply(cam, LEVEL, slots, 3, out);
  EXPECT_NEAR(std::asin(out[5]), 0.04f, 1e-6);  // B turns forward toward up; the ended A adds nothing
  EXPECT_FLOAT_EQ(out[0], 1.0f);

  // No running shake: the basis is copied.
  CameraShake idle = {};
  cam_shake_apply(cam, LEVEL, &idle, 1, out);
  for (int k = 0; k < 9; k++) EXPECT_EQ(out[k], LEVEL[k]);

  // A tilted camera turned by A gets a right row with a vertical part; it is levelled.
  float tilted[9] = {1, 0, 0, 0, std::cos(0.5f), std::sin(0.5f), 0, -std::sin(0.5f), std::cos(0.5f)};
  const ShakeCurve strong = {1.0f, 0.1f, 0.0f, 0.0f, 0.0f, 1.5707964f, 0.0f, 0.0f, 0.0f};
  CameraShake s = {};
  s.curve = &strong;
  s.scale = 1;
  cam_shake_apply(cam, tilted, &s, 1, tilted);
  const float* r = tilted;
  const float* f = tilted + 3;
  const float* u = tilted + 6;
  EXPECT_EQ(r[2], 0.0f);
  EXPECT_NEAR(r[0] * r[0] + r[1] * r[1], 1.0f, 1e-5);
  EXPECT_NEAR(r[0] * f[0] + r[1] * f[1] + r[2] * f[2], 0.0f, 1e-5);
  EXPECT_NEAR(f[0] * f[0] + f[1] * f[1] + f[2] * f[2], 1.0f, 1e-5);
  EXPECT_NEAR(u[2], r[0] * f[1] - r[1] * f[0], 1e-6);
  EXPECT_GT(u[2], 0.8f);
}
