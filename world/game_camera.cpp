/*
 * Produces one camera frame (eye, basis, field of view) per update from whichever mode is active,
 * and blends between modes when the mode changes. camera_update runs down the timed shots,
 * remembers the first target's position, asks camera_compute_mode for the active mode's frame and
 * mixes it with the old mode's into the output. Switches read that output back: the script and
 * follow modes start from the view last shown, not from a pose of their own. camera_render_view
 * then turns a finished frame into the renderer's view, adding shake without storing it.
 */
#include "world/game_camera.h"

#include "data/names.h"
#include "render/renderer.h"
#include "world/camera.h"
#include "world/camera_shake.h"

#include <cmath>
#include <cstring>

namespace {

const float HALF_PI = 1.5707964f;
const float DEFAULT_FOV = 0.5f;
const float EYE_ACCEL = 1000.0f;   // the script eye's largest change of speed per second, and speed
const float TIMED_BLEND_IN = 0.25f;
const float TIMED_BLEND_OUT = 0.5f;
const float TIMED_LOOK[3] = {0.0f, 0.0f, 8.0f};
const float TIMED_EYE[3] = {0.0f, -50.0f, 15.0f};

const Quat IDENTITY = {0.0f, 0.0f, 0.0f, 1.0f};

float dot4(const Quat& a, const Quat& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
Quat neg(const Quat& q) { return {-q.x, -q.y, -q.z, -q.w}; }

// The test is written as a negated >= so that a NaN length also takes the fallback, as a near zero
// one does.
Quat normalised(const Quat& q, const Quat& fallback) {
  float len = std::sqrt(dot4(q, q));
  if (!(len >= 1e-12f)) return fallback;
  return {q.x / len, q.y / len, q.z / len, q.w / len};
}

float length3(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Scales v down to at most `limit` long.
void limit3(float* v, float limit) {
  float len = length3(v);
  // Shorter vectors pass unchanged; a limit of 0 turns any longer one into zero without dividing
  // by zero.
  if (len > limit && len > 0.0f)
    for (int i = 0; i < 3; i++) v[i] *= limit / len;
}

// From the new orientation toward the old one by w (1 at the switch, 0 at the end).
Quat blend_toward(const Quat& from, Quat to, float w) {
  // q and -q are the same rotation, so flipping one when the dot product is negative makes the
  // blend take the shorter way round.
  if (dot4(from, to) < 0.0f) to = neg(to);
  if (w > 0.999f) w = 1.0f;
  float c = dot4(from, to);
  // Rounding can push the dot product of two unit quaternions just above 1, where acos gives NaN.
  if (c > 1.0f) c = 1.0f;
  float angle = std::acos(c);
  float s = std::sin(angle);
  Quat r;
  // Nearly equal orientations make the sine vanish, so a straight mix replaces the spherical one,
  // which divides by it.
  if (angle < 1e-5f || s < 1e-6f) {
    r = {from.x + w * (to.x - from.x), from.y + w * (to.y - from.y), from.z + w * (to.z - from.z),
         from.w + w * (to.w - from.w)};
  } else {
    float a = std::sin((1.0f - w) * angle) / s, b = std::sin(w * angle) / s;
    r = {a * from.x + b * to.x, a * from.y + b * to.y, a * from.z + b * to.z, a * from.w + b * to.w};
  }
  return normalised(r, IDENTITY);
}

// A point of a script spec: absolute, or the monster's position plus the offset (its x and y
// turned by the heading when asked). 0, or -1 for a player index without a target.
int spec_point(int player, int turn, const float* offset, const CameraTarget* targets, int count, float* out) {
  if (player == -1) {
    for (int i = 0; i < 3; i++) out[i] = offset[i];
    return 0;
  }
  // On failure `out` is left untouched. The script camera relies on this: its eye goal simply
  // stays where it was when the target is missing.
  if (player < 0 || player >= count || !targets) return -1;
  const CameraTarget* t = &targets[player];
  float x = offset[0], y = offset[1];
  if (turn) {
    // With a heading of half pi, the offset (0, -50) becomes (50, 0); the z offset is never
    // turned.
    float c = std::cos(t->heading), s = std::sin(t->heading);
    x = c * offset[0] - s * offset[1];
    y = s * offset[0] + c * offset[1];
  }
  out[0] = t->x + x;
  out[1] = t->y + y;
  out[2] = t->z + offset[2];
  return 0;
}

// The orientation looking from `eye` toward `at` with z up.
Quat look_rotation(const float* eye, const float* at) {
  float f[3] = {at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]};
  float len = length3(f);
  // An eye sitting on its look-at point has no direction to normalise, so the view falls back to
  // looking along +x.
  if (len < 1e-5f) {
    f[0] = 1.0f;
    f[1] = f[2] = 0.0f;
  } else {
    for (int i = 0; i < 3; i++) f[i] /= len;
  }
  // The right vector is forward crossed with z up: forward (0, 1, 0) gives right (1, 0, 0) and up
  // (0, 0, 1). Looking straight up or down makes it zero, and +x is used instead.
  float r[3] = {f[1], -f[0], 0.0f};
  float rl = length3(r);
  if (rl < 1e-5f) {
    r[0] = 1.0f;
    r[1] = 0.0f;
  } else {
    r[0] /= rl;
    r[1] /= rl;
  }
  float basis[9] = {r[0], r[1], r[2], f[0], f[1], f[2],
                    r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2], r[0] * f[1] - r[1] * f[0]};
  Quat q;
  camera_basis_to_quat(basis, &q);
  return normalised(q, IDENTITY);
}

void frame_of(CameraFrame* frame, const float* eye, const Quat& q, float fov) {
  for (int i = 0; i < 3; i++) frame->eye[i] = eye[i];
  cam_quat_to_basis(&q, frame->basis);
  frame->fov = fov;
}

void reset_script(ScriptCamera* s) {
  std::memset(s, 0, sizeof *s);
  // Player -1 marks a point as absolute. Zero would mean the first target, so the memset alone is
  // not enough.
  s->look_player = s->eye_player = -1;
  s->move_smooth = s->turn_smooth = 1;
  s->out_smooth = 0.95f;
  s->aim = s->orient = s->out_orient = IDENTITY;
  s->fov_now = s->fov_goal = DEFAULT_FOV;
}

// Makes both points absolute, dropping any tie to a player and any turning by heading.
void set_points(ScriptCamera* s, const float* eye, const float* look) {
  s->look_player = s->eye_player = -1;
  s->look_turn = s->eye_turn = 0;
  for (int i = 0; i < 3; i++) {
    s->look_point[i] = look[i];
    s->eye_point[i] = eye[i];
  }
}

}  // namespace

void camera_basis_to_quat(const float* b, Quat* q) {
  // The basis rows are the rotation's columns, which Mat3 stores in this order.
  Mat3 m;
  std::memcpy(m.m, b, sizeof m.m);
  quat_from_mat3(&m, q);
}

// The framing may be null; otherwise only its pointer is kept, so it must outlive the camera. The
// output gets a valid basis and field of view even without one, because a mode switch can read it
// before the first update.
void camera_init(GameCamera* c, CameraFraming* framing) {
  std::memset(c, 0, sizeof *c);
  c->framing = framing;
  c->mode = CAMERA_FRAMING;
  c->blend_from = -1;
  c->smooth_rate = CAMERA_SMOOTH_RATE;
  reset_script(&c->script);
  c->output.basis[0] = c->output.basis[4] = c->output.basis[8] = 1.0f;
  c->output.fov = DEFAULT_FOV;
  if (framing) {
    cam_framing_reset(framing);
    std::memcpy(c->output.eye, framing->eye, sizeof c->output.eye);
    std::memcpy(c->output.basis, framing->basis, sizeof c->output.basis);
    c->output.fov = framing->tuning.fov;
  }
}

// Case is ignored, and -1 stands for both a null and an unknown name, which callers take as "leave
// the mode alone".
int camera_mode_id(const char* name) {
  if (!name) return -1;
  if (names_equal_nocase(name, "TwoTilts") || names_equal_nocase(name, "default")) return CAMERA_FRAMING;
  if (names_equal_nocase(name, "Free")) return CAMERA_FREE;
  if (names_equal_nocase(name, "Follow")) return CAMERA_FOLLOW;
  if (names_equal_nocase(name, "Script")) return CAMERA_SCRIPT;
  return -1;
}

const char* camera_mode_name(const GameCamera* c) {
  switch (c ? c->mode : -1) {
    case CAMERA_FRAMING: return "TwoTilts";
    case CAMERA_FREE: return "Free";
    case CAMERA_FOLLOW: return "Follow";
    case CAMERA_SCRIPT: return "Script";
    default: return "";
  }
}

void camera_switch_mode(GameCamera* c, int mode, float blend) {
  // Asking for the active mode does nothing, so it neither restarts a running blend nor resets the
  // script camera.
  if (mode == c->mode || mode < CAMERA_FRAMING || mode > CAMERA_SCRIPT) return;
  if (mode == CAMERA_SCRIPT) {
    ScriptCamera* s = &c->script;
    for (int i = 0; i < 3; i++) {
      // The script camera starts at rest from the view on screen. Goals are seeded too, so it
      // holds still if its targets cannot be resolved.
      s->eye_goal[i] = s->eye_pos[i] = c->output.eye[i];
      s->eye_vel[i] = s->spin[i] = 0.0f;
    }
    Quat q;
    camera_basis_to_quat(c->output.basis, &q);
    s->orient = s->aim = normalised(q, IDENTITY);
    s->fov_now = s->fov_goal = c->output.fov;
    s->out_ready = 0;
    // A pending cut is dropped here, so callers that want one must request it after the switch.
    s->cut = 0;
  } else if (mode == CAMERA_FOLLOW) {
    c->follow_frame = c->output;
    // Follow keeps the distance the view had from the target recorded by the last camera_update;
    // before any target was seen the offset is zero.
    for (int i = 0; i < 3; i++) c->follow_offset[i] = c->has_target ? c->output.eye[i] - c->follow_target[i] : 0.0f;
  } else if (mode == CAMERA_FRAMING && c->framing) {
    cam_framing_reset(c->framing);
  }
  if (c->mode >= 0) {
    // A blend this short counts as a cut, which also keeps the division below away from zero.
    if (blend <= CAMERA_CUT_BLEND) {
      c->blend_from = -1;
    } else {
      c->blend_live = 1;
      c->blend_start = c->output;
      c->blend_from = c->mode;
      c->blend_left = blend;
      c->blend_inv = 1.0f / blend;
    }
  }
  c->mode = mode;
}

int camera_set_mode_by_name(GameCamera* c, const char* name, float blend) {
  int mode = camera_mode_id(name);
  if (mode < 0) return -1;
  // The previous mode is recorded even if the named mode is already active; camera_restore_mode
  // then has nothing to go back to.
  c->previous_mode = c->mode;
  if (mode != c->mode) camera_switch_mode(c, mode, blend);
  return 0;
}

void camera_restore_mode(GameCamera* c, float blend) {
  // The previous mode itself is not changed, so calling this again once back in it has no effect.
  if (c->previous_mode >= 0 && c->previous_mode != c->mode) camera_switch_mode(c, c->previous_mode, blend);
}

void camera_flow_event(GameCamera* c, const char* name, float blend, const float* eye, const float* look_at, int cut) {
  int mode = camera_mode_id(name);
  // The switch comes before the points because entering script mode clears the cut flag. A null
  // name switches nothing but still lets the event move the script camera's points.
  camera_set_mode_by_name(c, name, blend);
  if (eye && look_at && (!name || mode == CAMERA_SCRIPT)) {
    set_points(&c->script, eye, look_at);
    if (cut) c->script.cut = 1;
  }
}

void camera_push_timed_script(GameCamera* c, int player) {
  // Only a shot that starts outside script mode records where to return. A second shot during the
  // first would otherwise record script mode itself and never leave it.
  if (c->mode != CAMERA_SCRIPT) {
    c->previous_mode = c->mode;
    camera_switch_mode(c, CAMERA_SCRIPT, TIMED_BLEND_IN);
  }
  camera_set_look_at(c, player, 0, TIMED_LOOK);
  camera_set_eye(c, player, 0, TIMED_EYE, 1);
  // With the list full the shot still aims the camera but gets no timer of its own; the timers
  // already running end it.
  if (c->timed_count < CAMERA_MAX_TIMED) c->timed[c->timed_count++] = CAMERA_TIMED_SHOT_TIME;
}

void camera_set_look_at(GameCamera* c, int player, int turn, const float* point) {
  c->script.look_player = player;
  c->script.look_turn = turn;
  // A null point means no offset: the target's own position, or the world origin for player -1.
  for (int i = 0; i < 3; i++) c->script.look_point[i] = point ? point[i] : 0.0f;
}

void camera_set_eye(GameCamera* c, int player, int turn, const float* point, int cut) {
  c->script.eye_player = player;
  c->script.eye_turn = turn;
  for (int i = 0; i < 3; i++) c->script.eye_point[i] = point ? point[i] : 0.0f;
  if (cut) c->script.cut = 1;
}

void camera_cut(GameCamera* c) { c->script.cut = 1; }

// Advances the script camera by one step in a fixed order: the eye moves first, since the aim is
// taken from where it now stands, then the orientation turns and the smoothed output follows. A
// cut skips the easing and puts everything at its goal.
void camera_script_follow(ScriptCamera* s, int cut, const CameraTarget* targets, int count, float dt, float rate) {
  // 1. Eye goal.
  spec_point(s->eye_player, s->eye_turn, s->eye_point, targets, count, s->eye_goal);

  // 2. Eye motion: a spring whose change of speed and speed are limited.
  if (!cut && s->move_smooth) {
    float d[3] = {s->eye_goal[0] - s->eye_pos[0], s->eye_goal[1] - s->eye_pos[1], s->eye_goal[2] - s->eye_pos[2]};
    float limit = EYE_ACCEL * dt;
    // Within 0.1 of the goal and slow enough to stop in one step, the eye snaps onto it instead of
    // creeping closer forever.
    if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] < 0.01f && length3(s->eye_vel) < limit) {
      for (int i = 0; i < 3; i++) {
        s->eye_pos[i] = s->eye_goal[i];
        s->eye_vel[i] = 0.0f;
      }
    } else {
      // The wanted velocity is twice the distance left, so the eye slows as it arrives. From rest,
      // 10 units away at dt 1/60, the wanted change of 20 is cut to 16.7, and the eye moves about
      // 0.28 in that step.
      float change[3] = {2.0f * d[0] - s->eye_vel[0], 2.0f * d[1] - s->eye_vel[1], 2.0f * d[2] - s->eye_vel[2]};
      limit3(change, limit);
      for (int i = 0; i < 3; i++) s->eye_vel[i] += change[i];
      limit3(s->eye_vel, EYE_ACCEL);
      for (int i = 0; i < 3; i++) s->eye_pos[i] += s->eye_vel[i] * dt;
    }
  } else {
    for (int i = 0; i < 3; i++) {
      s->eye_pos[i] = s->eye_goal[i];
      s->eye_vel[i] = 0.0f;
    }
  }

  // 3. Aim at the look-at point.
  float look[3];
  // If the look-at target is missing, the last aim stays in force.
  if (spec_point(s->look_player, s->look_turn, s->look_point, targets, count, look) == 0)
    s->aim = look_rotation(s->eye_pos, look);

  // 4. Turning with a limited angular speed.
  if (!cut && s->turn_smooth) {
    Quat conj = {-s->orient.x, -s->orient.y, -s->orient.z, s->orient.w};
    // This is the rotation still to make, in world axes, which is why the step's turn is
    // multiplied on the left below.
    Quat delta = cam_quat_mul(s->aim, conj);
    if (delta.w < 0.0f) delta = neg(delta);
    float v = std::sqrt(delta.x * delta.x + delta.y * delta.y + delta.z * delta.z);
    float theta = 2.0f * std::atan2(v, delta.w);
    if (theta >= 0.001f && v > 0.0f) {
      // The wanted turning speed is twice the angle left, at most a quarter turn per second. The
      // spin changes by at most HALF_PI * dt per step, so reaching full speed from rest takes
      // about a second.
      float speed = std::fmin(2.0f * theta, HALF_PI);
      float change[3] = {delta.x / v * speed - s->spin[0], delta.y / v * speed - s->spin[1],
                         delta.z / v * speed - s->spin[2]};
      limit3(change, HALF_PI * dt);
      for (int i = 0; i < 3; i++) s->spin[i] += change[i];
      limit3(s->spin, HALF_PI);
      float rate_len = length3(s->spin);
      float angle = rate_len * dt;
      if (rate_len > 0.0f && angle > 0.0f) {
        // The spin vector is axis times speed; dividing by its length here leaves the unit axis
        // scaled by the half angle's sine, as a quaternion needs.
        float h = std::sin(angle / 2.0f) / rate_len;
        Quat turn = {s->spin[0] * h, s->spin[1] * h, s->spin[2] * h, std::cos(angle / 2.0f)};
        s->orient = normalised(cam_quat_mul(turn, s->orient), s->aim);
      }
    } else {
      s->orient = s->aim;
      s->spin[0] = s->spin[1] = s->spin[2] = 0.0f;
    }
  } else {
    s->orient = s->aim;
    s->spin[0] = s->spin[1] = s->spin[2] = 0.0f;
    s->fov_now = s->fov_goal;
  }

  // 5. Field of view.
  float df = s->fov_goal - s->fov_now;
  // Differences below 0.001 are left as they are; larger ones close at a steady rate, and the last
  // step lands exactly on the goal.
  if (std::fabs(df) >= 0.001f) {
    float step = HALF_PI * dt;
    s->fov_now += df > step ? step : df < -step ? -step : df;
  }

  // 6. Output, smoothed unless cut, not turning or the first time.
  if (cut || !s->turn_smooth || !s->out_ready) {
    s->out_orient = s->orient;
    for (int i = 0; i < 3; i++) s->out_eye[i] = s->eye_pos[i];
    s->out_ready = 1;
    return;
  }
  // f is the share of the old output kept. Raising it to elapsed time makes the smoothing
  // independent of the frame rate: at 0.95, rate * dt of 1 keeps 0.95 of the gap and 2 keeps
  // 0.9025, the same as two steps of 1.
  float f = s->out_smooth <= 0.0f ? 0.0f : s->out_smooth >= 1.0f ? 1.0f : std::pow(s->out_smooth, rate * dt);
  Quat o = s->out_orient;
  if (dot4(o, s->orient) < 0.0f) o = neg(o);
  Quat r = {s->orient.x + f * (o.x - s->orient.x), s->orient.y + f * (o.y - s->orient.y),
            s->orient.z + f * (o.z - s->orient.z), s->orient.w + f * (o.w - s->orient.w)};
  s->out_orient = normalised(r, s->orient);
  for (int i = 0; i < 3; i++) s->out_eye[i] = s->eye_pos[i] + f * (s->out_eye[i] - s->eye_pos[i]);
}

void camera_compute_mode(GameCamera* c, int mode, const CameraTarget* targets, int count, float dt,
                         CameraFrame* frame) {
  switch (mode) {
    case CAMERA_SCRIPT: {
      ScriptCamera* s = &c->script;
      // The flag is cleared and a zero-length pass places the eye, aim and output at their goals;
      // the normal pass after it then starts from there with no speed left over.
      if (s->cut) {
        s->cut = 0;
        camera_script_follow(s, 1, targets, count, 0.0f, c->smooth_rate);
      }
      camera_script_follow(s, 0, targets, count, dt, c->smooth_rate);
      frame_of(frame, s->out_eye, s->out_orient, s->fov_now);
      return;
    }
    case CAMERA_FOLLOW:
      // Only the eye follows the target; basis and field of view stay as they were at the switch.
      // With no target the last frame is held.
      if (count >= 1 && targets) {
        c->follow_frame.eye[0] = targets[0].x + c->follow_offset[0];
        c->follow_frame.eye[1] = targets[0].y + c->follow_offset[1];
        c->follow_frame.eye[2] = targets[0].z + c->follow_offset[2];
      }
      *frame = c->follow_frame;
      return;
    case CAMERA_FRAMING:
      // Copies the framing's current result without stepping it, so it must be up to date before
      // this call.
      if (c->framing) {
        std::memcpy(frame->eye, c->framing->eye, sizeof frame->eye);
        std::memcpy(frame->basis, c->framing->basis, sizeof frame->basis);
        frame->fov = c->framing->tuning.fov;
        return;
      }
      *frame = c->output;
      return;
    // Free mode comes here too and keeps showing the last output.
    default:
      *frame = c->output;
      return;
  }
}

void camera_update(GameCamera* c, float dt, const CameraTarget* targets, int count, CameraFrame* out) {
  // 1. Timed script shots run out; each that does returns to the previous mode.
  for (int i = 0; i < c->timed_count;) {
    c->timed[i] -= dt;
    if (c->timed[i] > 0.0f) {
      i++;
      continue;
    }
    // The last timer fills the gap and i stays put, so the moved timer is still counted down in
    // this pass.
    c->timed[i] = c->timed[--c->timed_count];
    camera_restore_mode(c, TIMED_BLEND_OUT);
  }
  // 2.
  if (count >= 1 && targets) {
    // Recorded in every mode, so that a later switch to follow has a position to measure its
    // offset from.
    c->follow_target[0] = targets[0].x;
    c->follow_target[1] = targets[0].y;
    c->follow_target[2] = targets[0].z;
    c->has_target = 1;
  }
  // 3.
  CameraFrame frame;
  camera_compute_mode(c, c->mode, targets, count, dt, &frame);
  // 4. Blend from the old mode's frame.
  if (c->blend_from < 0) {
    c->output = frame;
  } else {
    c->blend_left -= dt;
    if (c->blend_left <= CAMERA_CUT_BLEND) {
      c->blend_from = -1;
      c->output = frame;
    } else {
      // w is the old view's share: 0.1 s into a 0.5 s blend, 0.4 * 2 gives 0.8.
      float w = c->blend_left * c->blend_inv;
      CameraFrame old = c->blend_start;
      if (c->blend_live) {
        CameraFrame live;
        // The old mode keeps running during the blend, so its eye still tracks moving targets; its
        // orientation and field of view stay frozen at the switch. Blending out of script mode
        // therefore still advances the script camera.
        camera_compute_mode(c, c->blend_from, targets, count, dt, &live);
        std::memcpy(old.eye, live.eye, sizeof old.eye);
      }
      Quat qn, qo;
      camera_basis_to_quat(frame.basis, &qn);
      camera_basis_to_quat(old.basis, &qo);
      Quat q = blend_toward(normalised(qn, IDENTITY), normalised(qo, IDENTITY), w);
      cam_quat_to_basis(&q, c->output.basis);
      for (int i = 0; i < 3; i++) c->output.eye[i] = frame.eye[i] + w * (old.eye[i] - frame.eye[i]);
      c->output.fov = frame.fov + w * (old.fov - frame.fov);
    }
  }
  if (out) *out = c->output;
}

// Moves each stored world position by the same amount, so a shift of the world along y shows no
// jump or catch-up motion. Velocities and player-relative offsets are differences and stay as they
// are.
void camera_shift_y(GameCamera* c, float dy) {
  c->output.eye[1] += dy;
  c->blend_start.eye[1] += dy;
  c->follow_frame.eye[1] += dy;
  c->follow_target[1] += dy;
  ScriptCamera* s = &c->script;
  s->eye_goal[1] += dy;
  s->eye_pos[1] += dy;
  s->out_eye[1] += dy;
  // Only absolute points move; one tied to a player follows its target's new position.
  if (s->look_player == -1) s->look_point[1] += dy;
  if (s->eye_player == -1) s->eye_point[1] += dy;
  // The framing eye is smoothed toward its last place, so it moves with the block too.
  if (c->framing) c->framing->eye[1] += dy;
}

void camera_render_view(const CameraFrame* frame, const CameraShake* shakes, int shake_count, RenderCamera* view) {
  float basis[9];
  // Shake goes into a local basis only, so it never reaches the stored frame and cannot build up
  // from frame to frame. The eye itself is not shaken.
  if (shakes && shake_count > 0) cam_shake_apply(frame->eye, frame->basis, shakes, shake_count, basis);
  else std::memcpy(basis, frame->basis, sizeof basis);
  view->x = frame->eye[0];
  view->y = frame->eye[1];
  view->z = frame->eye[2];
  view->explicit_basis = 1;
  for (int i = 0; i < 3; i++) {
    view->right[i] = basis[i];
    view->forward[i] = basis[3 + i];
    view->up[i] = basis[6 + i];
  }
  view->fov = frame->fov * CAMERA_DEGREES;
}
