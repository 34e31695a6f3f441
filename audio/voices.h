// Sound instances and voices: sounds asked for by name (optionally at a position), the
// 16-nearest rule for positional sounds, the listener and 3-D gains, voice release, the
// tracked script sounds and the per-frame sound update.
#pragma once
#include <cstdint>

struct SoundBank;
struct DecodedSample;

#define SND_MAX_INSTANCES 160
#define SND_MAX_POSITIONAL 128
#define SND_MAX_NONPOSITIONAL 32
#define SND_MAX_VOICES 40
#define SND_NEAREST 16
#define SND_MAX_TRACKED 16
#define SND_NAME_CAP 48
#define SND_FIRST_VOICE_ID 100
#define SND_LAST_HANDLE 0x7FFFFFF0

typedef int32_t SoundHandle;

struct SoundInstance {
  int32_t handle;  // 0 = free
  int32_t positional;
  char name[SND_NAME_CAP];
  int32_t voice_id;  // -1 = no voice
  int32_t keep;
  int32_t velocity_tracking;
  float position[3];
  float previous_position[3];
  float velocity[3];
  float range;
  float range_squared;
  float distance_squared;  // to the listener over x and y
  float volume_scale;
};

struct SoundVoice {
  int32_t id;         // -1 = free
  int32_t parent_id;  // -1 = none
  SoundBank* bank;
  int64_t program;    // byte offset of the program in the bank's uber data, -1 = none
  int32_t instance_index;
  int32_t program_index;
  int32_t instruction_index;
  int32_t held;
  int32_t positional;
  int32_t paused;
  int32_t volume;  // level << 7
  int32_t volume_group;
  int16_t loop_counter;
  int32_t step_time;  // ms
  int32_t ramp_start;
  int32_t ramp_end;  // 0 = no ramp
  int32_t ramp_target;
  float position[3];
  float velocity[3];
  float range;
  float volume_scale;
};

struct MixerVoice {
  int32_t active;
  DecodedSample* sample;
  double position;  // samples
  double step;      // samples per output frame
  int32_t rate;
  int32_t volume_3d;   // -1 = not set
  int32_t left_gain;   // 15-bit two's complement, bit 14 the sign
  int32_t right_gain;
  int32_t positional;
  int32_t phase_sign;  // +1 or -1
  float pan_angle;     // radians; 2 pi = not computed yet
};

struct TrackedSound {
  int32_t handle;
  float position[3];
  int32_t report;
  int32_t armed;
};

SoundHandle snd_play(const char* name, const float* position, float volume_scale);
SoundHandle snd_play_at(const char* name, const float* position, float range, int keep, float volume_scale);
int snd_instance_new(const char* name, int positional, const float* position, float range, int keep,
                     float volume_scale);
int snd_voice_start(const char* name, int instance_index, float volume_scale);
void snd_set_position(SoundHandle handle, const float* position);
void snd_stop(SoundHandle handle);
void snd_stop_all_positional();
void snd_stop_named(const char* name);
int snd_pause_all(int flag);
int snd_is_playing(SoundHandle handle);
void snd_voice_release(int voice_id);
// basis: three rows of three floats: right (unused), forward, up.
void snd_set_listener(const float* position, const float* basis);
int snd_track_start(const char* name, int report);
void snd_track_set_position(int slot, const float* position);
void snd_track_stop(int slot);
void snd_track_stop_all();
void snd_update(float frame_time);

// 3-D gains and doppler factor of voice v for its mixer voice; returns the doppler factor.
float snd_pan_3d(int v);
// Samples per output frame for a rate and doppler factor (12 fractional bits, never negative).
double snd_voice_step(int32_t rate, float factor);
// Index of the running voice with that id, or -1.
int snd_voice_find(int voice_id);
// Frees a voice slot and silences its mixer voice.
void snd_voice_end(int v);
// A new voice id (100 upward, restarting at 100 before turning negative).
int32_t snd_next_voice_id();
