// Sway of mounted objects and turret aiming: the bob pattern that vehicles, units and bosses
// add to their positions or orientations, and the rate-limited yaw and elevation of a turret
// that leads its target for gravity and makes up for the tilt of the body it sits on.
#pragma once
#include <cstdint>

#include "data/props.h"
#include "model/math.h"

// Bob state: (scale sin 2t, scale cos 3t, 0), handed out as changes of the offset.
struct SwayState {
  float scale;
  float time;     // starts as the phase
  float last_x;   // the offset handed out so far
  float last_y;
  float last_z;
};

// Turret limits read from a weapon cluster's property set. Angles are radians here; the
// properties hold degrees, except the two rates (radians per second).
struct TurretLimits {
  float rotation_range;
  float rotation_rate;
  float elevation_range;
  float elevation_rate;
  float rotation_min;
  float rotation_max;
  float elevation_min;
  float elevation_max;
  int32_t requires_rotation_clear;
  int32_t requires_elevation_clear;
  int32_t recenter_when_no_target;
  int32_t fire_once_committed;          // read by the owner only
  const char* rotation_control_node;    // node the owner turns, null when none
  const char* elevation_control_node;   // node the owner elevates, null when none
};

// The turret part of an owner's record.
struct TurretRecord {
  float gravity_scale;     // multiplies 9.81 for the drop compensation; 0 none
  float projectile_speed;  // units per second; 0 none
  float current_yaw;       // relative to the body, radians
  float current_pitch;     // radians
  TurretLimits limits;
  // The body's heading, roll and pitch as turret_aim last worked them out, for the matrix
  // entries whose bits are kept here (body_known 0: none yet).
  uint32_t body_bits[6];
  float body_heading, body_roll, body_pitch;
  int32_t body_known;
};

#define SWAY_SCALE_KEY "OscillationScale"
#define SWAY_PHASE_KEY "OscillationOffset"

// Fills the state from the float-typed "OscillationScale" (the fallback set's when the first
// has none above 0) and "OscillationOffset" of the first set; a negative phase becomes a
// random one in 0..2 pi (one draw of the shared generator). Returns the phase.
float sway_init_from_props(SwayState* state, PropertySet first, PropertySet fallback);
// Advances the bob by dt and writes the change of the offset since the previous call:
// 1, or 0 with a zero change when the scale is not above 0.
int sway_step_offset(SwayState* state, float dt, Vec3* out_change);
// Adds turn.x to the pitch, turn.y to the roll and turn.z to the yaw of the rotation block
// of m (the Euler angles of rot_to_euler); other elements are left as they were.
void sway_apply_rotation(Mat4* m, const Vec3* turn);

// Fills the record's limits from the set (numbers with inheritance, integers converted).
void turret_limits_from_props(TurretRecord* turret, PropertySet set);
// Moves the current yaw and pitch towards the target (or back to 0 without one, when the
// limits say so). `body` is the orientation of the body the turret sits on. Returns 1 when
// the turret may fire, else 0.
int turret_aim(TurretRecord* turret, const Mat4* body, const Vec3* muzzle, const Vec3* target, float dt);
