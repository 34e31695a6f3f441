/*
 * Plays named sounds in two layers: an instance is what a caller holds by handle, and a voice runs
 * the sound's program and feeds the mixer slot of the same index. A non-positional sound gets its
 * voice at once, while a positional one waits until snd_update finds it near enough to the
 * listener. Each update advances the clock, runs programs and fades, then ranks positional
 * instances by distance and starts or drops their voices. Everything but the handle counter lives
 * in the shared SoundState. Stopping a sound releases its voice, which may go on for a while
 * without its instance.
 */
#include "audio/voices.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/trace.h"
#include "audio/sound_program.h"
#include "audio/sound_state.h"
#include "common/whole_number.h"

static const float k_pi = 3.14159265358979f;
static const float k_two_pi = 6.28318530717959f;

// Handles run from 1 for the whole program; bank loading does not restart them.
static int32_t g_next_handle = 1;

// Wraps back to 1 after SND_LAST_HANDLE, so 0 is never issued; it marks a free instance slot and a
// failed play.
static int32_t next_handle() {
  int32_t h = g_next_handle;
  g_next_handle = h >= SND_LAST_HANDLE ? 1 : h + 1;
  return h;
}

static int tracing() { return trace_on(TRACE_ALL); }

// INT32_MAX is itself handed out before the count returns to SND_FIRST_VOICE_ID, which avoids a
// signed overflow.
int32_t snd_next_voice_id() {
  SoundState* s = snd_state();
  int32_t id = s->next_voice_id;
  s->next_voice_id = id == INT32_MAX ? SND_FIRST_VOICE_ID : id + 1;
  return id;
}

int snd_voice_find(int voice_id) {
  // Free voices carry id -1, so without this test a search for -1 would return a free slot as a
  // match.
  if (voice_id < 0) return -1;
  SoundState* s = snd_state();
  for (int v = 0; v < SND_MAX_VOICES; v++)
    if (s->voices[v].id == voice_id) return v;
  return -1;
}

// Silences the mixer slot and frees the voice at once, without a fade. The fields set to -1 are
// those where the zero from memset would be a valid id, index or offset. Child voices are not
// touched.
void snd_voice_end(int v) {
  SoundState* s = snd_state();
  s->mixer[v].active = 0;
  SoundVoice* vo = &s->voices[v];
  std::memset(vo, 0, sizeof *vo);
  vo->id = -1;
  vo->parent_id = -1;
  vo->instance_index = -1;
  vo->program = -1;
}

static int find_instance(SoundHandle handle) {
  if (handle <= 0) return -1;
  SoundState* s = snd_state();
  for (int i = 0; i < SND_MAX_INSTANCES; i++)
    if (s->instances[i].handle == handle) return i;
  return -1;
}

// Cuts the link from live voices to an instance slot that is about to be freed. Otherwise
// update_voices would give them the position of whichever sound takes the slot next.
static void unlink_voices(int instance) {
  SoundState* s = snd_state();
  for (int v = 0; v < SND_MAX_VOICES; v++)
    if (s->voices[v].id != -1 && s->voices[v].instance_index == instance) s->voices[v].instance_index = -1;
}

static void free_instance(int i) { std::memset(&snd_state()->instances[i], 0, sizeof(SoundInstance)); }

// The release comes first because it needs voice_id, which free_instance wipes. The voice itself
// may still be fading when this returns.
static void stop_instance(int i) {
  snd_voice_release(snd_state()->instances[i].voice_id);
  unlink_voices(i);
  free_instance(i);
}

// Reserves a slot and fills it without starting a voice; returns the slot index, or -1 for an
// unknown name, a full table or a reached limit. Positional and other sounds are counted against
// separate limits, so neither kind can use up the other's share.
int snd_instance_new(const char* name, int positional, const float* position, float range, int keep,
                     float volume_scale) {
  SoundState* s = snd_state();
  SoundEntry row;
  if (snd_find_sound(name, nullptr, &row) != 0) return -1;
  int pos_count = 0, other_count = 0, free_slot = -1;
  for (int i = 0; i < SND_MAX_INSTANCES; i++) {
    if (s->instances[i].handle == 0) {
      if (free_slot < 0) free_slot = i;
    } else if (s->instances[i].positional) {
      pos_count++;
    } else {
      other_count++;
    }
  }
  if (positional ? pos_count >= SND_MAX_POSITIONAL : other_count >= SND_MAX_NONPOSITIONAL) return -1;
  if (free_slot < 0) return -1;
  SoundInstance* in = &s->instances[free_slot];
  std::memset(in, 0, sizeof *in);
  in->handle = next_handle();
  in->positional = positional ? 1 : 0;
  std::snprintf(in->name, sizeof in->name, "%s", name);
  in->voice_id = -1;
  in->keep = keep ? 1 : 0;
  in->velocity_tracking = (row.flags & SND_FLAG_VELOCITY) ? 1 : 0;
  if (position) {
    std::memcpy(in->position, position, sizeof in->position);
    // Starting both positions equal makes the first velocity sample measure real movement, not a
    // jump from the origin.
    std::memcpy(in->previous_position, position, sizeof in->previous_position);
  }
  // A range of 0 means 1000 before scaling: with range_scale 0.5 it becomes 500. If the scale is 0
  // the product is 0, and the next line goes back to 1000.
  float r = (range != 0 ? range : 1000.0f) * row.range_scale;
  if (r == 0) r = 1000.0f;
  in->range = r;
  in->range_squared = r * r;
  in->volume_scale = volume_scale;
  return free_slot;
}

// Claims a free voice and points it at the first instruction of the sound's program; the program
// first runs in a later update_voices pass. Returns the voice id, not the slot, or -1 on failure.
int snd_voice_start(const char* name, int instance_index, float volume_scale) {
  SoundState* s = snd_state();
  int bank_index = -1;
  SoundEntry row;
  if (snd_find_sound(name, &bank_index, &row) != 0) return -1;
  SoundBank* bank = &s->banks[bank_index];
  const int64_t program = snd_bank_program(bank, row.program_index);
  int running = 0, free_voice = -1;
  for (int v = 0; v < SND_MAX_VOICES; v++) {
    const SoundVoice* vo = &s->voices[v];
    if (vo->id == -1) {
      if (free_voice < 0) free_voice = v;
      continue;
    }
    // Voices are compared by program, so sounds sharing a program share the limit.
    if (vo->program == program && (program < 0 || vo->bank == bank)) running++;
  }
  // The new voice is not in the count, so a voice_limit of 0 still admits one voice and a limit of
  // 2 admits three.
  if (running > row.voice_limit || free_voice < 0) return -1;
  SoundVoice* vo = &s->voices[free_voice];
  std::memset(vo, 0, sizeof *vo);
  vo->id = snd_next_voice_id();
  vo->parent_id = -1;
  vo->bank = bank;
  vo->program = program;
  vo->program_index = row.program_index;
  vo->instruction_index = 0;
  vo->held = 1;
  vo->paused = 0;
  vo->loop_counter = 0;
  vo->volume_group = row.volume_group;
  // Scales a group level to the volume range used by the mixer gains: level 127 becomes 16256, and
  // even 255 gives 32640, which fits in 15 bits.
  vo->volume = s->group_levels[row.volume_group] << 7;
  vo->step_time = s->now;
  vo->volume_scale = volume_scale;
  s->mixer[free_voice].active = 0;
  // Both the sound's own flag and a valid instance are needed. Without either one the voice plays
  // unpanned and follows no instance.
  const int linked = (row.flags & SND_FLAG_POSITIONAL) && instance_index >= 0 && instance_index < SND_MAX_INSTANCES;
  vo->instance_index = linked ? instance_index : -1;
  vo->positional = linked;
  if (linked) {
    const SoundInstance* in = &s->instances[instance_index];
    std::memcpy(vo->position, in->position, sizeof vo->position);
    std::memcpy(vo->velocity, in->velocity, sizeof vo->velocity);
    vo->range = in->range;
  }
  return vo->id;
}

static int sound_usable(const char* name) {
  return snd_state()->sound_on && name && *name && snd_find_sound(name, nullptr, nullptr) == 0;
}

// With a position the handle is returned before any voice exists, since update_positional starts
// it. Without one the voice starts here, and if that fails the instance is given back so its slot
// is not lost.
SoundHandle snd_play(const char* name, const float* position, float volume_scale) {
  if (!sound_usable(name)) return 0;
  int i = snd_instance_new(name, position != nullptr, position, 0, 0, volume_scale);
  if (i < 0) return 0;
  SoundInstance* in = &snd_state()->instances[i];
  if (!position) {
    int id = snd_voice_start(name, -1, volume_scale);
    if (id < 0) {
      free_instance(i);
      return 0;
    }
    in->voice_id = id;
  }
  return in->handle;
}

// With keep set, the instance outlives leaving the range and gets a new voice on its return. It
// still goes once its sound has ended.
SoundHandle snd_play_at(const char* name, const float* position, float range, int keep, float volume_scale) {
  if (!sound_usable(name) || !position) return 0;
  int i = snd_instance_new(name, 1, position, range, keep, volume_scale);
  return i < 0 ? 0 : snd_state()->instances[i].handle;
}

// Moves only the instance; update_voices copies the position to the voice, and update_positional
// derives the velocity from the change.
void snd_set_position(SoundHandle handle, const float* position) {
  int i = find_instance(handle);
  if (i < 0 || !position) return;
  std::memcpy(snd_state()->instances[i].position, position, 3 * sizeof(float));
}

void snd_stop(SoundHandle handle) {
  int i = find_instance(handle);
  if (i >= 0) stop_instance(i);
}

void snd_stop_all_positional() {
  SoundState* s = snd_state();
  for (int i = 0; i < SND_MAX_INSTANCES; i++)
    if (s->instances[i].handle && s->instances[i].positional) stop_instance(i);
}

void snd_stop_named(const char* name) {
  if (!name) return;
  SoundState* s = snd_state();
  for (int i = 0; i < SND_MAX_INSTANCES; i++)
    if (s->instances[i].handle && snd_name_equal(s->instances[i].name, name)) stop_instance(i);
}

// Affects only voices live at this moment, as snd_voice_start clears the flag for new ones. A
// paused voice's program stands still, but the clock and its volume fades go on.
int snd_pause_all(int flag) {
  SoundState* s = snd_state();
  for (int v = 0; v < SND_MAX_VOICES; v++)
    if (s->voices[v].id != -1) s->voices[v].paused = flag ? 1 : 0;
  return flag ? 1 : 0;
}

// A positional instance counts as playing for as long as its handle exists, even out of range
// without a voice. For other sounds a finished voice frees the instance here, so the handle is no
// longer found afterwards.
int snd_is_playing(SoundHandle handle) {
  int i = find_instance(handle);
  if (i < 0) return 0;
  SoundInstance* in = &snd_state()->instances[i];
  if (in->positional) return 1;
  if (snd_voice_find(in->voice_id) >= 0) return 1;
  free_instance(i);
  return 0;
}

// Lets a voice finish in one of two ways: a wait instruction with a nonzero second byte is told to
// move on, so the program can play its own ending, and anything else fades to silence over 100 ms.
// Children are then released the same way through parent_id. The depth limit ends the recursion
// even if parent links formed a loop.
static void release_voice(int voice_id, int depth) {
  if (voice_id < 0 || depth > SND_MAX_VOICES) return;
  SoundState* s = snd_state();
  for (int v = 0; v < SND_MAX_VOICES; v++) {
    SoundVoice* vo = &s->voices[v];
    if (vo->id != voice_id) continue;
    const uint8_t* ins = snd_program_instruction(vo, vo->instruction_index);
    if (ins && ins[0] == SND_OP_WAIT && ins[1] != 0) {
      vo->held = 0;  // the wait moves on
    } else {
      vo->ramp_start = s->now;
      // The unsigned sum wraps where a signed one would overflow; at clock 5000 the fade ends at
      // 5100.
      vo->ramp_end = (int32_t)((uint32_t)s->now + 100u);
      vo->ramp_target = 0;
    }
  }
  for (int v = 0; v < SND_MAX_VOICES; v++)
    if (s->voices[v].id != -1 && s->voices[v].parent_id == voice_id) release_voice(s->voices[v].id, depth + 1);
}

void snd_voice_release(int voice_id) { release_voice(voice_id, 0); }

void snd_set_listener(const float* position, const float* basis) {
  SoundState* s = snd_state();
  if (position) std::memcpy(s->listener_position, position, 3 * sizeof(float));
  if (!basis) return;
  // The basis holds three vectors of three floats; the first is ignored, and right is computed as
  // forward cross up. Forward +y with up +z gives right +x.
  const float* f = basis + 3;
  const float* u = basis + 6;
  std::memcpy(s->listener_forward, f, 3 * sizeof(float));
  std::memcpy(s->listener_up, u, 3 * sizeof(float));
  float r[3] = {f[1] * u[2] - f[2] * u[1], f[2] * u[0] - f[0] * u[2], f[0] * u[1] - f[1] * u[0]};
  float len2 = r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
  // Forward and up that are nearly parallel have no usable cross product, so +x stands in and the
  // division by a tiny length is avoided.
  if (len2 < 1e-6f) {
    r[0] = 1;
    r[1] = r[2] = 0;
  } else {
    float inv = 1.0f / std::sqrt(len2);
    for (float& c : r) c *= inv;
  }
  std::memcpy(s->listener_right, r, sizeof r);
}

// Takes the highest free slot and starts the sound at the origin, where it stays until
// snd_track_set_position moves it. If the play fails the slot stays free, because its handle is
// still 0.
int snd_track_start(const char* name, int report) {
  SoundState* s = snd_state();
  for (int slot = SND_MAX_TRACKED - 1; slot >= 0; slot--) {
    TrackedSound* t = &s->tracked[slot];
    if (t->handle) continue;
    std::memset(t, 0, sizeof *t);
    SoundHandle h = snd_play_at(name, t->position, 0, 1, 1.0f);
    if (!h) return -1;
    t->handle = h;
    t->report = report ? 1 : 0;
    if (tracing()) std::printf("sound effect %d: %s\n", slot, name);
    return slot;
  }
  return -1;
}

void snd_track_set_position(int slot, const float* position) {
  if (slot < 0 || slot >= SND_MAX_TRACKED || !position) return;
  TrackedSound* t = &snd_state()->tracked[slot];
  std::memcpy(t->position, position, sizeof t->position);
  if (t->handle) snd_set_position(t->handle, position);
}

void snd_track_stop(int slot) {
  if (slot < 0 || slot >= SND_MAX_TRACKED) return;
  TrackedSound* t = &snd_state()->tracked[slot];
  if (!t->handle) return;
  snd_stop(t->handle);
  std::memset(t, 0, sizeof *t);
}

void snd_track_stop_all() {
  for (int slot = 0; slot < SND_MAX_TRACKED; slot++) snd_track_stop(slot);
}

// Gives the source frames to advance per output frame at 48000 Hz, rounded down to 1/4096. Rate
// 22050 with factor 1 gives 1881/4096, about 0.459. The negated test also turns NaN into 0, and
// the cap keeps the 64-bit product from overflowing.
double snd_voice_step(int32_t rate, float factor) {
  double scaled = std::floor((double)rate * (double)factor);
  if (!(scaled > 0)) return 0;
  if (scaled > 2147483647.0) scaled = 2147483647.0;
  int64_t q = whole_as<int64_t>(scaled) * 4096 / 48000;
  return (double)q / 4096.0;
}

// Brings an angle into -pi to pi. fmod keeps the sign of its input, hence the correction for
// negatives: 3pi/2 becomes 5pi/2, then pi/2, and comes out as -pi/2.
static float wrap_pi(float a) {
  if (a >= -k_pi && a <= k_pi) return a;
  a = std::fmod(a + k_pi, k_two_pi);
  if (a < 0) a += k_two_pi;
  return a - k_pi;
}

static float wrap_two_pi(float a) {
  a = std::fmod(a, k_two_pi);
  return a < 0 ? a + k_two_pi : a;
}

// Float to int by truncation, saturating instead of overflowing.
static int32_t trunc_i32(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return whole_number(v);
}

// Sets the voice's left and right gains from its place relative to the listener and returns a
// pitch factor for its motion. Angles run from 0 at the right through pi/2 ahead to pi at the
// left, with negative values behind.
float snd_pan_3d(int v) {
  SoundState* s = snd_state();
  SoundVoice* vo = &s->voices[v];
  MixerVoice* mx = &s->mixer[v];
  const float* l = s->listener_position;
  float d[3] = {vo->position[0] - l[0], vo->position[1] - l[1], vo->position[2] - l[2]};
  float dist = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  int32_t h = mx->volume_3d != -1 ? mx->volume_3d : vo->volume;
  const float* F = s->listener_forward;
  const float* R = s->listener_right;
  float a = d[0] * F[0] + d[1] * F[1] + d[2] * F[2];
  float b = d[0] * R[0] + d[1] * R[1] + d[2] * R[2];
  float angle;
  if (b == 0)
    angle = a < 0 ? -k_pi / 2 : (a > 0 ? k_pi / 2 : 0.0f);
  else
    angle = std::atan2(a, b);
  float w = angle;
  // A stored angle of 2 pi lies outside the normal range and means there is no earlier angle, so
  // the first one is taken as it is. After that each call moves a tenth of the way along the
  // shorter arc: from 0 towards pi/2 gives 0.05 pi. This smooths sudden pan changes.
  if (mx->pan_angle != k_two_pi) {
    float v_old = mx->pan_angle;
    float delta = wrap_pi(wrap_two_pi(angle) - wrap_two_pi(v_old));
    w = wrap_pi(angle - 0.9f * delta);
    // Crossing between the front half and the back half on the left side flips the phase.
    if ((w >= 0) != (v_old >= 0) && std::fabs(w) >= k_pi / 2) mx->phase_sign = -mx->phase_sign;
  }
  // Volume falls linearly with distance: at 250 of a range of 1000, three quarters remain. Beyond
  // the range, or with range 0, the voice is silent.
  float attenuation = (vo->range > 0 && dist <= vo->range) ? (vo->range - dist) / vo->range : 0.0f;
  int32_t level = trunc_i32((double)h * attenuation);
  // Halving the angle lets cosine and sine share the level at constant power. Straight ahead gives
  // p = pi/4 and about 0.707 on both sides; fully left gives p = 0 and puts everything on the
  // left.
  float p = ((w > 0 ? k_pi : -k_pi) - w) / 2;
  mx->pan_angle = w;
  mx->left_gain = (trunc_i32(std::cos(p) * level) * mx->phase_sign) & 0x7FFF;
  mx->right_gain = (trunc_i32(std::sin(p) * level) * mx->phase_sign) & 0x7FFF;
  float pred[3];
  for (int k = 0; k < 3; k++) pred[k] = vo->position[k] + vo->velocity[k] * 0.01f - l[k];
  // Despite its name, this is positive when the distance grows, estimated over the next 0.01 s.
  // Moving away at 350 units per second gives a factor of 0.5, approaching at 175 gives 2; speeds
  // outside the limits leave the pitch unchanged.
  float closing = (std::sqrt(pred[0] * pred[0] + pred[1] * pred[1] + pred[2] * pred[2]) - dist) / 0.01f;
  return (closing >= -192.5f && closing <= 350.0f) ? 350.0f / (closing + 350.0f) : 1.0f;
}

// Out of range or beyond the nearest 16: the voice goes; without keep the instance too.
static void drop_instance(int i) {
  SoundInstance* in = &snd_state()->instances[i];
  snd_voice_release(in->voice_id);
  // Forgetting the voice lets a kept instance start a fresh one when it is near again, even while
  // the old one is still fading.
  in->voice_id = -1;
  if (!in->keep) {
    unlink_voices(i);
    free_instance(i);
  }
}

static void update_voices() {
  SoundState* s = snd_state();
  for (int v = 0; v < SND_MAX_VOICES; v++) {
    SoundVoice* vo = &s->voices[v];
    if (vo->id == -1) continue;
    const int32_t id = vo->id;
    MixerVoice* mx = &s->mixer[v];
    if (vo->instance_index >= 0 && s->instances[vo->instance_index].handle) {
      const SoundInstance* in = &s->instances[vo->instance_index];
      std::memcpy(vo->position, in->position, sizeof vo->position);
      std::memcpy(vo->velocity, in->velocity, sizeof vo->velocity);
      vo->range = in->range;
    }
    // Panning runs before the program and the fade, so it uses the volume_3d left by the previous
    // update.
    if (vo->positional && mx->active) mx->step = snd_voice_step(mx->rate, snd_pan_3d(v));
    if (!vo->paused && snd_program_run(v)) continue;
    // The id is compared because the slot may no longer hold the same voice after its program ran.
    // A ramp_end of 0 means no fade is under way.
    if (vo->id != id || vo->ramp_end == 0) continue;
    // Unsigned differences stay right when the clock wraps past INT32_MAX.
    const uint32_t span = (uint32_t)vo->ramp_end - (uint32_t)vo->ramp_start;
    const uint32_t elapsed = (uint32_t)s->now - (uint32_t)vo->ramp_start;
    const double t = span ? (double)elapsed / (double)span : 1.0;
    int32_t value;
    if (vo->ramp_end == vo->ramp_start || t >= 1.0) {
      vo->ramp_start = vo->ramp_end = 0;
      vo->volume = vo->ramp_target;
      value = vo->ramp_target;
    } else {
      // volume keeps the starting level until the fade ends, so each update interpolates from the
      // same base: from 16000 to 0, a quarter of the way in, gives 12000.
      value = trunc_i32(vo->ramp_target + (double)(vo->volume - vo->ramp_target) * (1.0 - t));
    }
    // Silence also clears held, so a program waiting on it can move on and does not keep a silent
    // voice.
    if (value == 0) {
      mx->active = 0;
      vo->held = 0;
    } else if (vo->positional) {
      mx->volume_3d = value;
    } else if (mx->active) {
      mx->left_gain = mx->right_gain = value;
    }
  }
}

static void update_positional(float dt) {
  SoundState* s = snd_state();
  int list[SND_MAX_INSTANCES];
  int count = 0;
  for (int i = 0; i < SND_MAX_INSTANCES; i++) {
    SoundInstance* in = &s->instances[i];
    if (!in->handle || !in->positional) continue;
    // A zero frame time would divide by zero, so velocity and previous position then stay as they
    // are.
    if (dt > 0 && in->velocity_tracking) {
      for (int k = 0; k < 3; k++) {
        // Each sample counts for a tenth, which evens out uneven frames: moving 5 units in 0.05 s
        // from rest gives 10, not 100.
        in->velocity[k] = 0.9f * in->velocity[k] + 0.1f * (in->position[k] - in->previous_position[k]) / dt;
        in->previous_position[k] = in->position[k];
      }
    }
    float dx = in->position[0] - s->listener_position[0];
    float dy = in->position[1] - s->listener_position[1];
    // Height is left out of this distance, which decides ranking and range, although snd_pan_3d
    // includes it in the volume.
    in->distance_squared = dx * dx + dy * dy;
    // An insertion sort keeps the list nearest first; at equal distance the lower slot stays
    // ahead.
    int at = count;
    while (at > 0 && s->instances[list[at - 1]].distance_squared > in->distance_squared) {
      list[at] = list[at - 1];
      at--;
    }
    list[at] = i;
    count++;
  }
  for (int k = SND_NEAREST; k < count; k++) drop_instance(list[k]);
  for (int k = 0; k < count && k < SND_NEAREST; k++) {
    const int i = list[k];
    SoundInstance* in = &s->instances[i];
    if (in->distance_squared > in->range_squared) {
      drop_instance(i);
    } else if (in->voice_id < 0) {
      // A failed start leaves -1 in voice_id, so it is tried again on the next update while the
      // instance remains in range.
      in->voice_id = snd_voice_start(in->name, i, in->volume_scale);
    } else if (snd_voice_find(in->voice_id) < 0) {
      // The sound has ended: the instance goes, keep flag or not.
      unlink_voices(i);
      free_instance(i);
    }
  }
}

// Frees reporting slots whose sound is over. The first update only arms a slot, and checking
// begins with the next. An instance without a voice counts as ended too, including a kept one that
// went out of range.
static void update_tracked() {
  SoundState* s = snd_state();
  for (int slot = 0; slot < SND_MAX_TRACKED; slot++) {
    TrackedSound* t = &s->tracked[slot];
    if (!t->handle || !t->report) continue;
    if (!t->armed) {
      t->armed = 1;
      continue;
    }
    int i = find_instance(t->handle);
    int ended = i < 0 || s->instances[i].voice_id < 0 || snd_voice_find(s->instances[i].voice_id) < 0;
    if (!ended) continue;
    if (tracing()) std::printf("sound effect %d has played\n", slot);
    if (i >= 0) stop_instance(i);
    std::memset(t, 0, sizeof *t);
  }
}

// Voices run before the positional pass, so a voice started there first runs its program in the
// next update. With sound off nothing advances, not even the clock.
void snd_update(float frame_time) {
  SoundState* s = snd_state();
  if (!s->sound_on) return;
  float dt = frame_time > 0 ? frame_time : 0.0f;
  // The fraction of a millisecond is carried over so the clock does not drift: frames of 16.7 ms
  // add 16, then 17 with 0.4 left.
  double ms = (double)dt * 1000.0 + s->ms_remainder;
  double whole = std::floor(ms);
  s->now = (int32_t)((uint32_t)s->now + (uint32_t)whole_as<int64_t>(whole));
  s->ms_remainder = ms - whole;
  update_voices();
  update_positional(dt);
  for (int i = 0; i < SND_MAX_INSTANCES; i++) {
    SoundInstance* in = &s->instances[i];
    // Positional instances are skipped here because update_positional has already dealt with
    // theirs.
    if (in->handle && !in->positional && snd_voice_find(in->voice_id) < 0) free_instance(i);
  }
  mus_update_fades();
  update_tracked();
  if (s->out_open)
    snd_out_pump();
  else if (!s->capture)
    snd_drop_elapsed(dt);
}
