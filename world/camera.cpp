#include "world/camera.h"

#include <cmath>
#include <cstring>

namespace {

const float PI = 3.14159265f;
const float DEFAULT_FOV = 0.5f;
const float FOV_MIN = 0.01f;
const float DEFAULT_RATIO = 0.75f;      // height over width when the view has no width
const float SPREAD_FULL = 110.0f;       // x spread that gives the full far tilt and margins
const float GROUND_Y = -15.0f;          // the ground point the low view's lower edge passes
const float SIDE_X = 60.0f;             // the block side the view may not pass at y = -15
const float YAW_X = 60.0f;              // eye x that gives the full yaw

const CameraTuning DEFAULTS = {0.5f, 0.9f, 0.0f, -0.2f, 2.0f, -0.3f, 0.3f, 2.0f, 75.0f, 10.0f, 15.0f, 5.0f, 0.4f, 30.0f};

float clampf(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

int all_zero(const CameraTuning* t) {
  static const CameraTuning zero = {};
  return std::memcmp(t, &zero, sizeof zero) == 0;
}

}  // namespace

void cam_tuning_defaults(CameraTuning* tuning) { *tuning = DEFAULTS; }

// The camera set's numbers are held where they are read, NaN giving the default: the field of
// view within what the framing can divide by, other angles in radians within a hundred turns, heights and distances within the data's distances, the
// smoothing within the 0..1 its use clamps it to, the margin scale within 1000 (real ones are a
// few), and the tilt's turn rate, a largest change, within 0 .. CAM_TURN_RATE_MAX radians a
// second, a value outside reading as its default.
void cam_read_tuning(CameraTuning* t, PropertySet set) {
  const float turns = 200.0f * PI, scale = 1000.0f;
  // The framing divides by the sine of half the field of view: one narrower than FOV_MIN (a
  // hundredth of a radian), or wider than a half turn less it, takes the default.
  t->fov = props_find_float_in_use(set, "FOV", DEFAULTS.fov, FOV_MIN, PI - FOV_MIN);
  t->smoothing = props_find_float_within(set, "SmoothingFactor", DEFAULTS.smoothing, 0.0f, 1.0f);
  t->near_tilt = props_find_float_within(set, "NearTilt", DEFAULTS.near_tilt, -turns, turns);
  t->far_extra_tilt = props_find_float_within(set, "FarExtraTilt", DEFAULTS.far_extra_tilt, -turns, turns);
  t->far_border_scale = props_find_float_within(set, "FarBorderScale", DEFAULTS.far_border_scale, -scale, scale);
  t->above_tilt = props_find_float_within(set, "AboveTilt", DEFAULTS.above_tilt, -turns, turns);
  t->state_trans_time = props_find_seconds(set, "StateTransTime", DEFAULTS.state_trans_time);
  // Below 0 the tilt's step limit had its low end above its high end: the tilt left its target
  // and turned on for good.
  t->max_angular_vel = props_find_float_in_use(set, "MaxAngularVel", DEFAULTS.max_angular_vel, 0.0f, CAM_TURN_RATE_MAX);
  t->min_cam_dist = props_find_distance(set, "MinCamDist", DEFAULTS.min_cam_dist);
  t->min_cam_height = props_find_distance(set, "MinCamHeight", DEFAULTS.min_cam_height);
  t->rep_monster_height = props_find_distance(set, "RepMonsterHeight", DEFAULTS.rep_monster_height);
  t->held_offset = props_find_distance(set, "HeldObjMinCamDistOffset", DEFAULTS.held_offset);
  t->yaw = props_find_float_within(set, "Yaw", DEFAULTS.yaw, -turns, turns);
  t->show_ground_height = props_find_distance(set, "ShowGroundHeight", DEFAULTS.show_ground_height);
}

void cam_init(CameraFraming* f, const CameraTuning* tuning) {
  std::memset(f, 0, sizeof *f);
  // A city without a camera set leaves the tuning as it was, all zero before the first one
  // is read; the framing divides by the sine of the field of view, so it takes the defaults.
  f->tuning = (!tuning || all_zero(tuning)) ? DEFAULTS : *tuning;
  if (!(f->tuning.fov > 0.0f && f->tuning.fov < PI)) f->tuning.fov = DEFAULT_FOV;
  f->orientation.w = 1.0f;
  cam_quat_to_basis(&f->orientation, f->basis);
  cam_framing_reset(f);
}

void cam_framing_reset(CameraFraming* f) {
  f->reset = 1;
  f->tilt_state = CAM_TILT_UNDECIDED;
  f->state_timer = 1e20f;
}

int cam_collect_points(float (*points)[3], int n, const float (*extra)[3], int extra_count) {
  float lo = 0.0f, hi = 0.0f;
  for (int i = 0; i < n; i++) {
    if (i == 0 || points[i][0] < lo) lo = points[i][0];
    if (i == 0 || points[i][0] > hi) hi = points[i][0];
  }
  float m = n > 0 ? (lo + hi) / 2.0f : 0.0f;
  for (int i = 0; i < extra_count && i < CAM_EXTRA_POINTS; i++) {
    points[n][0] = clampf(extra[i][0], m - 30.0f, m + 30.0f);
    points[n][1] = clampf(extra[i][1], -10.0f, 21.0f);
    points[n][2] = clampf(extra[i][2], 0.0f, 70.0f);
    n++;
  }
  return n;
}

void cam_quat_to_basis(const Quat* q, float b[9]) {
  // The images of x, y and z are the columns of the rotation, which Mat3 stores in this order.
  Mat3 m;
  mat3_from_quat(q, &m);
  std::memcpy(b, m.m, sizeof m.m);
}

Quat cam_quat_mul(const Quat& a, const Quat& b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

void cam_framing_update(CameraFraming* f, const float (*pts)[3], int n, int holding, float dt, float ratio) {
  if (!f || !pts || n < 1) return;
  const CameraTuning* t = &f->tuning;

  // 1. View values, worked out again only when the field of view or the ratio changed.
  float h = t->fov * 0.5f;
  if (!(ratio > 0.0f)) ratio = DEFAULT_RATIO;
  if (!f->view_made || std::memcmp(&f->view_fov, &t->fov, sizeof t->fov) != 0 ||
      std::memcmp(&f->view_ratio, &ratio, sizeof ratio) != 0) {
    float hh = std::atan(std::tan(h) / ratio);
    f->sin_half_fov = std::sin(h);
    f->cos_half_fov = std::cos(h);
    f->inv_sin_half_fov = 1.0f / f->sin_half_fov;
    f->sin_half_hfov = std::sin(hh);
    f->cos_half_hfov = std::cos(hh);
    f->inv_sin_half_hfov = 1.0f / f->sin_half_hfov;
    f->cot_half_hfov = ratio / std::tan(h);
    f->half_hfov = hh;
    f->tan_half_hfov = std::tan(hh);
    f->view_fov = t->fov;
    f->view_ratio = ratio;
    f->view_made = 1;
  }

  // 2. Bounds.
  float lo[3], hi[3];
  for (int k = 0; k < 3; k++) lo[k] = hi[k] = pts[0][k];
  for (int i = 1; i < n; i++)
    for (int k = 0; k < 3; k++) {
      if (pts[i][k] < lo[k]) lo[k] = pts[i][k];
      if (pts[i][k] > hi[k]) hi[k] = pts[i][k];
    }
  float spread = hi[0] - lo[0];
  float k = spread / SPREAD_FULL < 1.0f ? spread / SPREAD_FULL : 1.0f;
  float k2 = k * k;

  // 3. Tilt state and target tilt.
  int low = lo[2] <= t->show_ground_height;
  if (f->tilt_state == low) {
    f->state_timer = 0.0f;
  } else {
    f->state_timer += dt;
    if (f->state_timer > t->state_trans_time) {
      f->tilt_state = low;
      f->state_timer = 0.0f;
    }
  }
  float target = f->tilt_state == CAM_TILT_LOW ? t->near_tilt + t->far_extra_tilt * k2 : t->above_tilt;

  // 4. Tilt speed.
  if (f->reset) {
    f->tilt = target;
  } else {
    float step = t->max_angular_vel * dt;
    f->tilt += clampf(target - f->tilt, -step, step);
  }
  float tilt = f->tilt;

  // 5. Centre and margins.
  float c[3] = {(lo[0] + hi[0]) / 2.0f, (lo[1] + hi[1]) / 2.0f, t->rep_monster_height / 2.0f + (lo[2] + hi[2]) / 2.0f};
  float border = k2 * (t->far_border_scale - 1.0f) + 1.0f;
  float hold = holding ? t->held_offset : 0.0f;
  float eye[3] = {c[0], c[1], c[2]};

  if (f->tilt_state == CAM_TILT_LOW) {
    // 6. The upper view edge touches the highest framed point, the lower one passes the
    // ground point in front of the block.
    float a = h + tilt + PI / 2.0f, b = tilt - h + PI / 2.0f;
    float ca, sa, cb, sb;
    sincos_memo(&f->upper_edge_turn, a, &sa, &ca);
    sincos_memo(&f->lower_edge_turn, b, &sb, &cb);
    float m = pts[0][1] * ca + pts[0][2] * sa;
    for (int i = 1; i < n; i++) m = std::fmax(m, pts[i][1] * ca + pts[i][2] * sa);
    m += border * sa * t->rep_monster_height;
    float ground = GROUND_Y * border * cb;  // right side of the lower edge's line: y cb + z sb = -15 border cb
    float det = ca * sb - sa * cb;
    eye[1] = (m * sb - sa * ground) / det;
    eye[2] = (ca * ground - cb * m) / det;
    float need = f->cot_half_hfov * (spread + 20.0f * border) / 2.0f;
    float dist = std::hypot(eye[1] - c[1], eye[2] - c[2]);
    if (dist < need) {
      float back = (need - dist) / f->cos_half_fov;
      eye[1] -= back * std::cos(tilt - h);
      eye[2] -= back * std::sin(tilt - h);
    }
    float min_height = t->min_cam_height + hold;
    if (eye[2] < min_height) {
      float rise = min_height - eye[2];
      eye[2] = min_height;
      float slope = std::tan(tilt - h);
      if (std::fabs(slope) > 1e-6f) eye[1] += rise / slope;
    }
  } else {
    // 7. Far enough back that every point, its height above it and its x fit.
    float ct, st;
    sincos_memo(&f->tilt_turn, tilt, &st, &ct);
    float d = 0.0f;
    for (int i = 0; i < n; i++) {
      float v = (pts[i][2] - c[2]) * ct - (pts[i][1] - c[1]) * st;
      d = std::fmax(d, std::fabs(v) * f->inv_sin_half_fov);
      d = std::fmax(d, std::fabs(v + t->rep_monster_height * ct * border) * f->inv_sin_half_fov);
      d = std::fmax(d, (std::fabs(pts[i][0] - c[0]) + 5.0f * border) * f->inv_sin_half_hfov);
    }
    eye[1] = c[1] - d * ct;
    eye[2] = c[2] - d * st;
    float min_dist = t->min_cam_dist + hold;
    if (d < min_dist) {
      float back = (min_dist - d) / f->cos_half_fov;
      eye[1] -= back * std::cos(h + tilt);
      eye[2] -= back * std::sin(h + tilt);
    }
  }

  // 8. The side view plane on the eye's side may not cross x = 60 x border on the ground at
  // y = -15: along that plane from the eye, the ground line y = -15 is reached after a
  // forward distance p, where it lies p x tan(hh) further out than the eye.
  {
    float ct, st;
    sincos_memo(&f->tilt_turn, tilt, &st, &ct);
    float side = eye[0] >= 0.0f ? 1.0f : -1.0f;
    float p = -(eye[1] - GROUND_Y) * ct - eye[2] * st;
    if (p > 0.0f) {
      float out = side * eye[0] + p * f->tan_half_hfov - SIDE_X * border;
      if (out > 0.0f) {
        float pulled = side * eye[0] - out;
        eye[0] = pulled > 0.0f ? side * pulled : 0.0f;
      }
    }
  }

  // 9. Yaw toward the action's side, turning the eye about the centre.
  float yaw = clampf(t->yaw * eye[0] / YAW_X, -t->yaw, t->yaw);
  float cy = std::cos(yaw), sy = std::sin(yaw);
  float rx = eye[0] - c[0], ry = eye[1] - c[1];
  eye[0] = c[0] + cy * rx - sy * ry;
  eye[1] = c[1] + sy * rx + cy * ry;
  Quat qz = {0.0f, 0.0f, std::sin(yaw / 2.0f), std::cos(yaw / 2.0f)};
  float sh2, ch2;
  sincos_memo(&f->half_tilt_turn, tilt / 2.0f, &sh2, &ch2);
  Quat qx = {sh2, 0.0f, 0.0f, ch2};
  Quat q = cam_quat_mul(qz, qx);

  // 10. Smoothing toward the previous camera.
  if (f->reset) {
    f->reset = 0;
  } else {
    const Quat& p = f->orientation;
    if (q.x * p.x + q.y * p.y + q.z * p.z + q.w * p.w < 0.0f) q = {-q.x, -q.y, -q.z, -q.w};
    const float base = clampf(t->smoothing, 0.0f, 1.0f), power = 30.0f * dt;
    const float w = pow_memo(&f->weight, base, power);
    q = {q.x + w * (p.x - q.x), q.y + w * (p.y - q.y), q.z + w * (p.z - q.z), q.w + w * (p.w - q.w)};
    float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (len > 0.0f) q = {q.x / len, q.y / len, q.z / len, q.w / len};
    else q = p;
    for (int i = 0; i < 3; i++) eye[i] += w * (f->eye[i] - eye[i]);
  }
  f->orientation = q;
  for (int i = 0; i < 3; i++) f->eye[i] = eye[i];

  // 11.
  cam_quat_to_basis(&f->orientation, f->basis);
}
