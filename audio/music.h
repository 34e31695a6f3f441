// Music streams (".mic", PS ADPCM) in two crossfading slots, and the 64 volume groups.
#pragma once
#include <cstdint>

#define SND_MUSIC_SLOTS 2
#define SND_VOLUME_GROUPS 64
#define SND_MUSIC_GROUP 3
#define MUS_NAME_CAP 32
#define MUS_MIN_FILE 64
#define MUS_MIN_HEADER 24

struct MusicSlot {
  uint8_t* data;  // owned ".mic" file
  uint32_t size;
  int32_t active;
  int32_t loop;
  int32_t channels;
  int32_t rate;
  uint32_t interleave;
  uint32_t block_count;
  uint32_t header_size;
  uint32_t block;
  uint32_t frame;
  int16_t decoded[2][28];
  int32_t play_position;
  int32_t available;
  int32_t history[2][2];
  double accumulator;
  int32_t volume;
  int32_t target_volume;
  int32_t fade_start_volume;
  int32_t fading_out;
  int32_t fade_end;
  int32_t fade_start;
  char name[MUS_NAME_CAP];
};

int mus_play(const char* name, float fade_out_seconds, float fade_in_seconds);
int mus_play_now(const char* name);
void mus_fade_out(float seconds);
int mus_is_playing();
void mus_play_cue(int event_type, const char* name);
int mus_open_stream(int slot, const char* name);

void snd_set_group_volume(int group, float volume, int time_ms);
float snd_get_group_volume(int group);
int snd_set_volumes(float effects, float music, int fade_ms);

// Level 0..127 of a volume 0..1 (trunc(volume x 127), low 8 bits).
int snd_level_from_volume(float volume);
// Frees a music slot's stream and zeroes it.
void mus_free_slot(int slot);
// Advances both slots' fades to the sound clock (part of the sound update).
void mus_update_fades();
// Adds n frames of the active slots into the stereo float mix buffer.
void mus_mix(float* mix, int n);
