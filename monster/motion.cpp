/*
 * Moves a monster's velocity and position through one ground or air step, and turns a blow into a
 * knock-back velocity, a friction and a reaction action. Both public steps work on local copies
 * and hand them to a common commit, so the caller's arrays change only after the finite check.
 * Nothing is remembered between calls: what persists, the air hit count included, lives in the
 * caller's variables.
 */
#include "monster/motion.h"

#include <cmath>

namespace {

bool all_finite(const float* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// Commits a step's velocity and position when every number is finite. Otherwise the position
// keeps its last finite value and the velocity comes to rest, so that a knock-back or a push
// too large for a float leaves the monster where it was, to fall and land from there.
void commit_step(float velocity[3], float position[3], const float v[3], const float p[3]) {
  // A non-finite velocity also discards a finite position, so the two never come from different
  // steps.
  if (all_finite(v, 3) && (!position || all_finite(p, 3))) {
    for (int i = 0; i < 3; ++i) velocity[i] = v[i];
    if (position)
      for (int i = 0; i < 3; ++i) position[i] = p[i];
    return;
  }
  velocity[0] = velocity[1] = velocity[2] = 0.0f;
}

void ground_step(float velocity[3], float position[3], float friction, float dt, uint32_t flags, int keep_vertical) {
  // Cleared before the length is taken, so that a dropped vertical speed doesn't dilute the
  // friction on the horizontal one.
  if (!keep_vertical) velocity[2] = 0.0f;
  const float vx = velocity[0], vy = velocity[1], vz = velocity[2];
  const float len2 = vx * vx + vy * vy + vz * vz;
  // Below 0.001 units/s nothing moves, which also keeps the divisions by len away from zero.
  if (len2 < 0.000001f) return;
  const bool vertical = (flags & MOTION_VERTICAL_FLAGS) != 0;
  if (position) {
    // The position advances at the speed from before friction.
    position[0] += vx * dt;
    position[1] += vy * dt;
    if (vertical) position[2] += vz * dt;
  }
  const float len = std::sqrt(len2);
  // k is the share of the speed lost in this step: friction 50, dt 0.02 and speed 10 give 0.1, so
  // 10 becomes 9.
  const float k = friction * dt / len;
  const float nx = vx * (1.0f - k), ny = vy * (1.0f - k);
  const float nz = vertical ? vz * (1.0f - k) : vz;
  // A velocity that friction would turn around comes to rest instead.
  const float q = nx * vx + ny * vy + (vertical ? nz * vz : (vz / len) * vz);
  // With vz at 0, q is (1 - k) * len2: speed 0.8, friction 50 and dt 0.02 give k = 1.25, so the
  // velocity stops instead of reversing.
  if (q <= 0.0f) {
    velocity[0] = velocity[1] = velocity[2] = 0.0f;
    return;
  }
  velocity[0] = nx;
  velocity[1] = ny;
  if (vertical) velocity[2] = nz;
}

void air_step(float velocity[3], float position[3], float dt, int no_gravity) {
  const float len2 = velocity[0] * velocity[0] + velocity[1] * velocity[1] + velocity[2] * velocity[2];
  if (len2 >= 0.000001f) {
    const float drag = 0.002f * std::sqrt(len2) * dt;
    for (int i = 0; i < 3; ++i) velocity[i] -= velocity[i] * drag;
  }
  if (position)
    for (int i = 0; i < 3; ++i) position[i] += velocity[i] * dt;
  // Gravity comes after the move, so this step's pull first shows in the position on the next
  // step.
  if (!no_gravity) velocity[2] -= MOTION_GRAVITY * dt;
}

}  // namespace

void motion_ground_step(float velocity[3], float position[3], float friction, float dt, uint32_t flags,
                        int keep_vertical) {
  float v[3] = {velocity[0], velocity[1], velocity[2]};
  float p[3] = {0.0f, 0.0f, 0.0f};
  if (position) p[0] = position[0], p[1] = position[1], p[2] = position[2];
  ground_step(v, position ? p : nullptr, friction, dt, flags, keep_vertical);
  commit_step(velocity, position, v, p);
}

void motion_air_step(float velocity[3], float position[3], float dt, int no_gravity) {
  float v[3] = {velocity[0], velocity[1], velocity[2]};
  float p[3] = {0.0f, 0.0f, 0.0f};
  if (position) p[0] = position[0], p[1] = position[1], p[2] = position[2];
  air_step(v, position ? p : nullptr, dt, no_gravity);
  commit_step(velocity, position, v, p);
}

float motion_ease_height(float height, float target, int hold, float power) {
  // Tested before hold, so a held height still snaps to a target this close.
  if (std::fabs(target - height) < 0.001f) return target;
  if (hold) return height;
  // Height 10 and target 0 give 7 at power 1 and 4.9 at power 2.
  return target + (height - target) * std::pow(0.7f, power);
}

float motion_merge_impulse(float velocity[3], const float impulse[3]) {
  // Velocity (3, 0, -5) with impulse (-4, 1, 2) becomes (-4, 1, -5); on equal magnitudes the
  // velocity stays.
  for (int i = 0; i < 3; ++i)
    if (std::fabs(impulse[i]) > std::fabs(velocity[i])) velocity[i] = impulse[i];
  return MOTION_DEFAULT_FRICTION;
}

namespace {

int ground_base(const BlowRecord* b, bool ground_launch, int behind, float l) {
  const int level = b->level;
  switch (b->kind) {
    case 0:
      if (ground_launch) return behind ? 72 : 71;
      if (behind) return level + 15;
      if (b->side == 0) return level + 6;
      return l < 0.0f ? level + 12 : level + 9;
    case 1:
      if (ground_launch) return behind ? 72 : 71;
      return level + 3 * behind;
    case 2:
      return level + (behind ? 36 : 30) + (l > 0.0f ? 3 : 0);
    case 3:
      return level + 3 * behind + 18;
    case 4:
      return level + 3 * behind + 24;
    default:
      return -1;
  }
}

}  // namespace

int monster_blow_reaction(const BlowRecord* blow, const float victim_pos[2], const float victim_right[2],
                          int victim_mirrored, int victim_mode, int from_behind, int32_t* air_hit_count,
                          float velocity_out[3], float* friction_out) {
  // Reduced to 0 or 1 because the action numbers below multiply by it.
  const int behind = from_behind ? 1 : 0;
  // Knock-back direction: the attacker's facing, or away from the attacker.
  float dx = blow->attacker_facing[0], dy = blow->attacker_facing[1];
  if (blow->push_away) {
    const float px = victim_pos[0] - blow->attacker_x, py = victim_pos[1] - blow->attacker_y;
    const float len2 = px * px + py * py;
    // A victim practically on top of the attacker gives no direction, so the attacker's facing
    // stays in use.
    if (len2 >= 0.000001f) {
      const float len = std::sqrt(len2);
      dx = px / len;
      dy = py / len;
    }
  } else {
    const float len2 = dx * dx + dy * dy;
    if (len2 >= 0.000001f) {
      const float len = std::sqrt(len2);
      dx /= len;
      dy /= len;
    }
  }
  const float t = blow->mirrored ? -blow->turn : blow->turn;
  const float ct = std::cos(t), st = std::sin(t);
  const float ddx = ct * dx - st * dy, ddy = st * dx + ct * dy;

  if (victim_mode == 1) {
    // The fourth blow in the air leaves here, before velocity_out or friction_out is written.
    if (*air_hit_count > 2) return BLOW_AIR_LIMIT;
    ++*air_hit_count;
  }

  const bool airish = victim_mode == 1 || victim_mode == 2;
  // Without a distance the victim stops, and friction_out keeps the caller's value.
  if (std::fabs(blow->distance) <= 0.001f) {
    velocity_out[0] = velocity_out[1] = velocity_out[2] = 0.0f;
  } else {
    // Level 2 launches in every mode, level 1 for an airborne victim or kind 2, and the other
    // levels only for an airborne victim.
    const bool launch = blow->level == 2 || (blow->level == 1 && (airish || blow->kind == 2)) ||
                        (blow->level != 1 && blow->level != 2 && airish);
    if (launch) {
      if (blow->time > 0.0f) {
        // Distance 6 in 0.5 s gives speed 12; a launch angle of 45 degrees adds 12 upward.
        const float speed = blow->distance / blow->time;
        velocity_out[0] = ddx * speed;
        velocity_out[1] = ddy * speed;
        velocity_out[2] = std::hypot(velocity_out[0], velocity_out[1]) * std::tan(blow->launch_angle);
      }
      *friction_out = MOTION_DEFAULT_FRICTION;
    } else if (blow->time > 0.0f) {
      // Constant deceleration that stops the slide after the given time and distance.
      const float u = 2.0f * blow->distance / blow->time;
      // Distance 4 in 0.5 s starts at 16 with friction 32, and 16 * 16 / (2 * 32) is 4 again.
      velocity_out[0] = ddx * u;
      velocity_out[1] = ddy * u;
      velocity_out[2] = 0.0f;
      *friction_out = u / blow->time;
    } else {
      *friction_out = MOTION_DEFAULT_FRICTION;
    }
  }

  // Returned only now, so a level 4 blow still pushes its victim.
  if (blow->level == 4) return -1;

  int side = blow->side;
  if ((side == 1 || side == 2) && blow->mirrored) side = 3 - side;
  float l = blow->attacker_right[0] * victim_right[0] + blow->attacker_right[1] * victim_right[1];
  // l is positive when both right vectors point the same way; its sign flips when just one of
  // "side is 2" and "victim mirrored" holds.
  if ((side == 2) != (victim_mirrored != 0)) l = -l;
  const bool ground_launch = blow->level == 2 && velocity_out[2] <= 0.001f;

  switch (victim_mode) {
    case 0:
    case 5: {
      const int base = ground_base(blow, ground_launch, behind, l);
      // An unknown kind gives no reaction even when the blow carries overrides.
      if (base < 0) return -1;
      // A blow from the front tries the first override, then the second; one from behind tries
      // only the second.
      if (!behind && blow->overrides[0] != BLOW_NO_OVERRIDE) return blow->overrides[0];
      if (blow->overrides[1] != BLOW_NO_OVERRIDE) return blow->overrides[1];
      return base;
    }
    case 1:
    case 2:
      if (!behind && blow->overrides[2] != BLOW_NO_OVERRIDE) return blow->overrides[2];
      if (blow->overrides[3] != BLOW_NO_OVERRIDE) return blow->overrides[3];
      return 42 + (victim_mode == 1 ? 1 : 0) + 2 * behind;
    case 4:
      // Only the velocity is halved; the friction stays as worked out above.
      for (int i = 0; i < 3; ++i) velocity_out[i] *= 0.5f;
      return 54;
    default:
      return -1;
  }
}
