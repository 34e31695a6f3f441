// The framing camera ("TwoTilts"): each step it places itself so that every monster (and up
// to two tracked points) fits in view, with a low tilt while something is near the ground and
// a high one otherwise, a limited tilt speed, the view kept inside the block's sides, a small
// yaw toward the side the action is on, and smoothing. Its tuning comes from the city's
// "camera" property file.
#pragma once
#include <cstdint>

#include "common/pow_memo.h"
#include "common/sincos_memo.h"
#include "data/props.h"
#include "model/math.h"

#define CAM_EXTRA_POINTS 2          // tracked points added to the framed monsters at most
// The largest "MaxAngularVel" the camera takes, radians a second: far beyond any real one, the
// tilt then jumps to its target in a step.
constexpr float CAM_TURN_RATE_MAX = 1000.0f;

// The keys of the "TwoTilts" set, in this order, with their defaults.
struct CameraTuning {
  float fov;                 // "FOV" 0.5: full vertical field of view, radians
  float smoothing;           // "SmoothingFactor" 0.9: share of the previous camera kept per 1/30 s
  float near_tilt;           // "NearTilt" 0
  float far_extra_tilt;      // "FarExtraTilt" -0.2
  float far_border_scale;    // "FarBorderScale" 2
  float above_tilt;          // "AboveTilt" -0.3
  float state_trans_time;    // "StateTransTime" 0.3
  float max_angular_vel;     // "MaxAngularVel" 2
  float min_cam_dist;        // "MinCamDist" 75
  float min_cam_height;      // "MinCamHeight" 10
  float rep_monster_height;  // "RepMonsterHeight" 15
  float held_offset;         // "HeldObjMinCamDistOffset" 5
  float yaw;                 // "Yaw" 0.4
  float show_ground_height;  // "ShowGroundHeight" 30
};

enum CameraTiltState { CAM_TILT_HIGH = 0, CAM_TILT_LOW = 1, CAM_TILT_UNDECIDED = 2 };

struct CameraFraming {
  CameraTuning tuning;
  // View values of the last update.
  float sin_half_fov, cos_half_fov, inv_sin_half_fov;
  float sin_half_hfov, cos_half_hfov, inv_sin_half_hfov, cot_half_hfov;
  // The field of view and ratio they were worked out for (kept while those stay), and the
  // half horizontal field of view.
  int32_t view_made;
  float view_fov, view_ratio, half_hfov, tan_half_hfov;
  int32_t reset;             // the next update places the camera without limits or smoothing
  int32_t tilt_state;        // CameraTiltState
  float state_timer;         // seconds the condition has differed from the state
  float tilt;                // radians, negative looks down
  Quat orientation;
  float eye[3];
  float basis[9];            // rows: right, forward, up
  // Sines and cosines of the last angles of the tilt's terms: the tilt stays put for long
  // stretches while the monsters move.
  SinCosMemo tilt_turn, half_tilt_turn, upper_edge_turn, lower_edge_turn;
  // The smoothing weight, kept with the smoothing factor and step length it was raised for: the
  // step length seldom changes.
  PowMemo weight;
};

void cam_tuning_defaults(CameraTuning* tuning);
// Reads the 14 keys from the set, each with its default.
void cam_read_tuning(CameraTuning* tuning, PropertySet set);
// Zeroes the framing, takes the tuning and sets reset. A tuning that was never read (null or
// all zero) is replaced by the defaults, and a field of view outside (0, pi) by 0.5.
void cam_init(CameraFraming* framing, const CameraTuning* tuning);
void cam_framing_reset(CameraFraming* framing);
// Appends up to two extra points (their x kept within 30 of the middle x of the points
// present, y within [-10, 21], z within [0, 70]); the new point count. `points` holds room
// for n + 2.
int cam_collect_points(float (*points)[3], int n, const float (*extra)[3], int extra_count);
// One step of the framing. `ratio` is the view's height over width.
void cam_framing_update(CameraFraming* framing, const float (*points)[3], int n, int holding, float dt, float ratio);

// The camera basis of a rotation, rows right, forward and up: the images of x, y and z.
// The identity looks along +y with z up.
void cam_quat_to_basis(const Quat* q, float basis[9]);
// a then b: the rotation that turns by b first, then by a.
Quat cam_quat_mul(const Quat& a, const Quat& b);
