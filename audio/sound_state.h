// The one record of the audio subsystem's state; loading the banks resets it.
#pragma once
#include "audio/mixer.h"
#include "audio/music.h"
#include "audio/sound_bank.h"
#include "audio/sound_program.h"
#include "audio/voices.h"

struct SoundState {
  SoundBank banks[SND_MAX_BANKS];
  int32_t bank_count;
  int32_t sound_on;
  SoundFileSource source;  // kept for the music streams
  int32_t have_source;

  SoundInstance instances[SND_MAX_INSTANCES];
  SoundVoice voices[SND_MAX_VOICES];
  MixerVoice mixer[SND_MAX_VOICES];
  TrackedSound tracked[SND_MAX_TRACKED];
  int32_t next_voice_id;
  float listener_position[3];
  float listener_forward[3];
  float listener_up[3];
  float listener_right[3];
  int32_t now;  // sound clock, ms
  double ms_remainder;
  uint32_t random_state;
  int32_t unclamped_levels;
  // What snd_sound_loops found for a bank's program, so that each is walked once per bank load:
  // key (bank index << 16 | program index) + 1, 0 empty; the verdict 0 or 1.
  int32_t loop_keys[SND_LOOP_VERDICTS];
  int8_t loop_verdicts[SND_LOOP_VERDICTS];

  MusicSlot music[SND_MUSIC_SLOTS];
  int32_t current_music_slot;
  uint8_t group_levels[SND_VOLUME_GROUPS];

  float mix[SND_MIX_FRAMES * 2];
  float effects_gain;
  float music_gain;
  AudioStreamFn stream_fn;
  void* stream_context;
  int16_t stream_scratch[SND_MIX_FRAMES * 2];
  int32_t out_open;
  int16_t out_block[SND_MIX_FRAMES * 2];
  int32_t capture;
  float drop_accumulator;  // seconds
};

SoundState* snd_state();
// Clears the state after (un)loading: voices free, default groups and gains, listener at
// the origin facing +y, clock 0.
void snd_state_reset();
