// The game camera: the one camera controller of a running game. It gives the frame the game is
// drawn with in one of four modes picked by name: the framing camera ("TwoTilts", also
// "default"), a free camera the main loop moves ("Free"), one that keeps its offset to the
// first monster ("Follow"), and a scripted camera looking from an eye point to a look-at
// point, each fixed or tied to a monster ("Script"). Mode changes can blend; short timed
// script shots return to the previous mode by themselves.
#pragma once
#include <cstdint>

#include "model/math.h"

struct CameraFraming;
struct CameraShake;
struct RenderCamera;

#define CAMERA_MAX_TIMED 8
#define CAMERA_TIMED_SHOT_TIME 1.5f
#define CAMERA_SMOOTH_RATE 30.0f
#define CAMERA_CUT_BLEND 0.001f      // a blend this short or shorter is a cut
#define CAMERA_DEGREES 57.29578f     // degrees per radian, for the renderer's field of view

enum CameraMode {
  CAMERA_FRAMING = 0,  // "TwoTilts" or "default"
  CAMERA_FREE = 1,
  CAMERA_FOLLOW = 2,
  CAMERA_SCRIPT = 3,
};

// Eye, basis rows right, forward and up, and the vertical field of view in radians.
struct CameraFrame {
  float eye[3];
  float basis[9];
  float fov;
};

// One monster as the camera sees it; heading in radians.
struct CameraTarget {
  float x, y, z;
  float heading;
};

struct ScriptCamera {
  int32_t look_player;   // -1: look_point is absolute
  int32_t look_turn;     // the offset turns with the monster's heading
  float look_point[3];
  int32_t eye_player;
  int32_t eye_turn;
  float eye_point[3];
  int32_t move_smooth;   // the eye follows its goal with a spring
  int32_t turn_smooth;   // the orientation turns with limited speed
  float out_smooth;      // share of the previous output kept per 1/30 s
  float eye_goal[3];
  float eye_pos[3];
  float eye_vel[3];
  Quat aim;
  Quat orient;
  float spin[3];         // radians per second
  float fov_now;
  float fov_goal;
  int32_t out_ready;
  Quat out_orient;
  float out_eye[3];
  int32_t cut;           // the next update jumps to the goals
};

struct GameCamera {
  CameraFraming* framing;  // may be null
  ScriptCamera script;
  int32_t mode;            // CameraMode
  int32_t blend_from;      // -1 when not blending
  int32_t previous_mode;   // the mode to return to, -1 none
  float blend_left;
  float blend_inv;
  int32_t blend_live;      // the old mode's eye is recomputed while blending
  CameraFrame blend_start;
  CameraFrame output;
  float timed[CAMERA_MAX_TIMED];
  int32_t timed_count;
  CameraFrame follow_frame;
  float follow_offset[3];
  float follow_target[3];
  int32_t has_target;
  float smooth_rate;
};

void camera_init(GameCamera* camera, CameraFraming* framing);
// The CameraMode of a name (ASCII case ignored), -1 for none.
int camera_mode_id(const char* name);
// -1 for a name that is not a mode; else 0: the current mode becomes the previous one and the
// camera switches when the mode differs.
int camera_set_mode_by_name(GameCamera* camera, const char* name, float blend);
void camera_switch_mode(GameCamera* camera, int mode, float blend);
void camera_restore_mode(GameCamera* camera, float blend);
// A camera event of the flow: a mode by name (or none), and eye and look-at points that apply
// to the script camera when both are given and the name is "Script" or absent.
void camera_flow_event(GameCamera* camera, const char* name, float blend, const float* eye, const float* look_at,
                       int cut);
// A 1.5 s script shot of that player's monster.
void camera_push_timed_script(GameCamera* camera, int player);
void camera_set_look_at(GameCamera* camera, int player, int turn, const float* point);
void camera_set_eye(GameCamera* camera, int player, int turn, const float* point, int cut);
void camera_cut(GameCamera* camera);
// One step; targets are the monsters in player order. The output is copied to `out` when given.
void camera_update(GameCamera* camera, float dt, const CameraTarget* targets, int count, CameraFrame* out);
void camera_compute_mode(GameCamera* camera, int mode, const CameraTarget* targets, int count, float dt,
                         CameraFrame* frame);
void camera_script_follow(ScriptCamera* script, int cut, const CameraTarget* targets, int count, float dt,
                          float rate);
// Rotation to unit quaternion (largest diagonal first); the basis rows are right, forward, up.
void camera_basis_to_quat(const float* basis, Quat* out);
// Adds dy to the y of every stored position (block chaining), the framing camera's eye included.
void camera_shift_y(GameCamera* camera, float dy);
// "TwoTilts", "Free", "Follow", "Script", or "" for another mode.
const char* camera_mode_name(const GameCamera* camera);

// The view drawn from a camera frame: its eye, its basis turned by the running shakes, and its
// field of view in degrees.
void camera_render_view(const CameraFrame* frame, const CameraShake* shakes, int shake_count, RenderCamera* view);
