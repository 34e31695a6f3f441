#include "model/sway.h"

#include <cmath>
#include <cstring>

#include "common/rng.h"

namespace {

const float PI = 3.1415927f;
const float TWO_PI = 6.2831855f;
const float DEG_TO_RAD = 3.1415927f / 180.0f;
const float GRAVITY = 9.81f;
const float TINY = 0.000001f;
const float FULL_TURN_LIMIT = 6.2821856f;   // a full turn minus 0.001
const float HALF_PI = 1.5707964f;
const float ROTATION_CLEAR = 0.06283186f;
const float ELEVATION_CLEAR = 0.03141593f;
const float DEFAULT_ELEVATION_RANGE = 0.69813174f;  // 40 degrees

int set_is_empty(PropertySet set) { return set.data == nullptr || set.offset == 0; }

// The value of a float-typed, non-list property held within [lo, hi] (NaN reads as 0, as when
// absent); *out is left for any other type and for a list element.
void find_plain_float(PropertySet set, const char* name, float lo, float hi, float* out) {
  Property p;
  if (set_is_empty(set) || !props_find(set, name, &p)) return;
  if ((p.type & 0xFFu) != PROP_FLOAT || ((p.type >> 8) & 0xFFu) == PROPS_LIST_ELEMENT_KIND) return;
  *out = props_value_float_within(p, lo, hi, 0.0f);
}

float clampf(float v, float lo, float hi) {
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  return v;
}

// Moves current towards goal by at most step.
float approach(float current, float goal, float step) {
  float d = goal - current;
  if (d > step) d = step;
  if (d < -step) d = -step;
  return current + d;
}

}  // namespace

float sway_init_from_props(SwayState* state, PropertySet first, PropertySet fallback) {
  *state = SwayState{};
  // The sway's reach is a distance, held within +-DATA_DISTANCE_MAX: a position moved by it stays
  // a number; one of 0 or below is no sway, and the fallback set's is tried.
  float scale = 0.0f;
  find_plain_float(first, SWAY_SCALE_KEY, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX, &scale);
  if (!(scale > 0.0f) && !set_is_empty(fallback)) {
    scale = 0.0f;
    find_plain_float(fallback, SWAY_SCALE_KEY, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX, &scale);
  }
  // A phase below 0 asks for a random one.
  float phase = 0.0f;
  find_plain_float(first, SWAY_PHASE_KEY, -DATA_SECONDS_MAX, DATA_SECONDS_MAX, &phase);
  if (phase < 0.0f) phase = TWO_PI * rng_next_float();
  // The phase is the sway's start time: within DATA_SECONDS_MAX, so that its steps still move
  // it and three times it stays a number (beyond about 1.1e38 the pattern's angle is infinite).
  phase = float_within(phase, 0.0f, DATA_SECONDS_MAX, 0.0f);
  state->scale = scale;
  state->time = phase;
  return phase;
}

int sway_step_offset(SwayState* state, float dt, Vec3* out_change) {
  if (!(state->scale > 0.0f)) {
    *out_change = Vec3{0.0f, 0.0f, 0.0f};
    return 0;
  }
  state->time += dt;
  float x = state->scale * sinf(2.0f * state->time);
  float y = state->scale * cosf(3.0f * state->time);
  float z = 0.0f;
  *out_change = Vec3{x - state->last_x, y - state->last_y, z - state->last_z};
  state->last_x = x;
  state->last_y = y;
  state->last_z = z;
  return 1;
}

void sway_apply_rotation(Mat4* m, const Vec3* turn) {
  float e[3];
  rot_to_euler(m, e);
  rot_from_euler(e[0] + turn->x, e[1] + turn->y, e[2] + turn->z, m);
}

namespace {
float turret_degrees(PropertySet set, const char* key, float fallback) {
  return props_find_float_within(set, key, fallback, -DATA_ANGLE_MAX, DATA_ANGLE_MAX);
}
}  // namespace

void turret_limits_from_props(TurretRecord* turret, PropertySet set) {
  TurretLimits* l = &turret->limits;
  // Ranges in degrees within +-DATA_ANGLE_MAX, rates (radians a second) within +-DATA_SPEED_MAX:
  // the turret's angles stay numbers, and no number reads as the default.
  float rot_deg = props_find_float_within(set, "RotationRange", -1.0f, -DATA_ANGLE_MAX, DATA_ANGLE_MAX);
  l->rotation_range = rot_deg < 0.0f ? TWO_PI : rot_deg * DEG_TO_RAD;
  l->rotation_rate = props_find_float_within(set, "RotationRate", 1.0f, -DATA_SPEED_MAX, DATA_SPEED_MAX);
  float elev_deg = props_find_float_within(set, "ElevationRange", -1.0f, -DATA_ANGLE_MAX, DATA_ANGLE_MAX);
  l->elevation_range = elev_deg < 0.0f ? DEFAULT_ELEVATION_RANGE : elev_deg * DEG_TO_RAD;
  l->elevation_rate = props_find_float_within(set, "ElevationRate", 0.5f, -DATA_SPEED_MAX, DATA_SPEED_MAX);
  // The defaults are the ranges as stored, read back in degrees.
  float rot_range_deg = l->rotation_range / DEG_TO_RAD;
  float elev_range_deg = l->elevation_range / DEG_TO_RAD;
  l->rotation_min = turret_degrees(set, "RotationMinRange", -rot_range_deg) * DEG_TO_RAD;
  l->rotation_max = turret_degrees(set, "RotationMaxRange", rot_range_deg) * DEG_TO_RAD;
  l->elevation_min = turret_degrees(set, "ElevationMinRange", -elev_range_deg) * DEG_TO_RAD;
  l->elevation_max = turret_degrees(set, "ElevationMaxRange", elev_range_deg) * DEG_TO_RAD;
  l->requires_rotation_clear = props_find_flag(set, "RequiresRotationClearToFire", 1);
  l->requires_elevation_clear = props_find_flag(set, "RequiresElevationClearToFire", 1);
  l->recenter_when_no_target = props_find_flag(set, "ReCenterWhenNoTarget", 0);
  l->fire_once_committed = props_find_flag(set, "FireOnceCommited", 0);
  l->rotation_control_node = props_find_string(set, "RotationControlNode");
  l->elevation_control_node = props_find_string(set, "ElevationControlNode");
}

int turret_aim(TurretRecord* turret, const Mat4* body, const Vec3* muzzle, const Vec3* target, float dt) {
  const TurretLimits* l = &turret->limits;
  if (!target) {
    if (l->recenter_when_no_target) {
      turret->current_yaw = approach(turret->current_yaw, 0.0f, l->rotation_rate * dt);
      turret->current_pitch = approach(turret->current_pitch, 0.0f, l->elevation_rate * dt);
    }
    return 0;
  }
  const float* m = body->m;
  Vec3 d{target->x - muzzle->x, target->y - muzzle->y, target->z - muzzle->z};

  // Aim above the target by the projectile's drop over its flight time.
  float g = turret->gravity_scale * GRAVITY;
  if (turret->projectile_speed > 0.0f && g > 0.0f) {
    float t = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z) / turret->projectile_speed;
    d.z += 0.5f * g * t * t;
  }

  float len = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
  float aim_yaw, aim_elevation;
  if (len < TINY) {
    aim_yaw = atan2f(-1.0f, 0.0f);
    aim_elevation = 0.0f;
  } else {
    aim_yaw = atan2f(-d.x / len, d.y / len);
    aim_elevation = asinf(clampf(d.z / len, -1.0f, 1.0f));
  }

  // The body's heading and tilt (roll from its x axis, pitch from its y axis) come from six
  // matrix entries, which stay the same while the body only moves or stands.
  uint32_t bits[6];
  std::memcpy(bits, m, 3 * sizeof(float));
  std::memcpy(bits + 3, m + 4, 3 * sizeof(float));
  if (!turret->body_known || std::memcmp(bits, turret->body_bits, sizeof bits) != 0) {
    turret->body_heading = atan2f(-m[4], m[5]);
    float lx = sqrtf(m[0] * m[0] + m[1] * m[1]);
    if (lx < TINY) lx = m[0];
    float ly = sqrtf(m[4] * m[4] + m[5] * m[5]);
    if (ly < TINY) ly = m[4];
    float roll = acosf(lx < 1.0f ? lx : 1.0f);
    if (m[2] < 0.0f) roll = -roll;
    float pitch = acosf(ly < 1.0f ? ly : 1.0f);
    if (m[6] < 0.0f) pitch = -pitch;
    turret->body_roll = roll;
    turret->body_pitch = pitch;
    std::memcpy(turret->body_bits, bits, sizeof bits);
    turret->body_known = 1;
  }
  const float heading = turret->body_heading, roll = turret->body_roll, pitch = turret->body_pitch;

  // Yaw relative to the body's heading, wrapped into -pi..pi.
  float yaw_goal = aim_yaw - heading;
  while (yaw_goal > PI) yaw_goal -= TWO_PI;
  while (yaw_goal < -PI) yaw_goal += TWO_PI;

  float roll_term = turret->current_yaw < 0.0f ? -roll : roll;
  float pitch_term = fabsf(turret->current_yaw) > HALF_PI ? pitch : -pitch;
  float elevation_goal = aim_elevation;
  if (fabsf(roll) >= fabsf(pitch))
    elevation_goal += roll_term + 0.5f * pitch_term;
  else
    elevation_goal += pitch_term + 0.5f * roll_term;

  if (l->rotation_max - l->rotation_min < FULL_TURN_LIMIT)
    yaw_goal = clampf(yaw_goal, l->rotation_min, l->rotation_max);
  elevation_goal = clampf(elevation_goal, l->elevation_min, l->elevation_max);

  turret->current_yaw = approach(turret->current_yaw, yaw_goal, l->rotation_rate * dt);
  turret->current_pitch = approach(turret->current_pitch, elevation_goal, l->elevation_rate * dt);

  if (l->requires_rotation_clear && fabsf(yaw_goal - turret->current_yaw) > ROTATION_CLEAR) return 0;
  if (!l->requires_elevation_clear) return 1;
  return fabsf(elevation_goal - turret->current_pitch) < ELEVATION_CLEAR ? 1 : 0;
}
