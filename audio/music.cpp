/*
 * Streams music from whole files held in memory and keeps the volume levels of the sound groups.
 * Starting a track picks a slot, has the file read and checked, and sets up a fade that the slot
 * carries as start, end and target. mus_update_fades turns those into a current volume as the
 * shared clock s->now moves on, and frees slots whose fade-out has ended. mus_mix then decodes
 * ADPCM frames on demand and adds them to the output at that volume. Slots, levels and clock all
 * live in the one SoundState.
 */
#include "audio/music.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/trace.h"
#include "audio/adpcm.h"
#include "audio/sound_state.h"
#include "data/byte_reader.h"
#include "common/whole_number.h"

// Volume 1.0 gives level 127. The negated test also sends NaN to 0, and the cap keeps the
// conversion in integer range. Only the low 8 bits survive, so 3.0 gives 381 and comes back as
// 125.
int snd_level_from_volume(float volume) {
  float x = volume * 127.0f;
  if (!(x > 0)) return 0;
  if (x > 1e9f) x = 1e9f;
  return whole_number(x) & 0xFF;
}

// Negative and NaN times become 0. The cap of 1e9 ms stays below 2^31, which the signed clock
// differences in mus_update_fades depend on.
static int32_t ms_from_seconds(float seconds) {
  if (!(seconds > 0)) return 0;
  double ms = (double)seconds * 1000.0;
  return ms > 1e9 ? 1000000000 : whole_number(ms);
}

// Hands the file data back to the source that supplied it. The zeroed slot is inactive and stands
// at block 0, frame 0 with nothing decoded, the state mus_open_stream builds on.
void mus_free_slot(int slot) {
  SoundState* s = snd_state();
  if (slot < 0 || slot >= SND_MUSIC_SLOTS) return;
  MusicSlot* m = &s->music[slot];
  if (m->data && s->have_source && s->source.release) s->source.release(s->source.ctx, m->data);
  std::memset(m, 0, sizeof *m);
}

// The checks of a ".mic" file; 0 when it may be played.
static int mic_check(const uint8_t* d, uint64_t size) {
  if (!d || size < MUS_MIN_FILE) return -1;
  const uint64_t header = load_u32le(d), channels = load_u32le(d + 8), rate = load_u32le(d + 12);
  const uint64_t interleave = load_u32le(d + 16), blocks = load_u32le(d + 20);
  if (header < MUS_MIN_HEADER || (channels != 1 && channels != 2)) return -1;
  if (rate == 0 || rate > 0x7FFFFFFF) return -1;
  // Frames are addressed in 16-byte steps, so a block must hold a whole number of them. At least
  // one block must exist because decode_next_frame reads block 0 right after wrapping.
  if (interleave < 16 || interleave % 16 != 0 || blocks == 0) return -1;
  // header + channels x interleave x blocks <= size, without any product overflowing.
  if (header > size || blocks > (size - header) / (channels * interleave)) return -1;
  return 0;
}

// The new file is read and checked before the slot is released, so a failure here leaves the slot
// as it was. On success the slot owns the data; volume and fade fields stay zero for the caller to
// set.
int mus_open_stream(int slot, const char* name) {
  SoundState* s = snd_state();
  if (slot < 0 || slot >= SND_MUSIC_SLOTS || !name || !s->have_source) return -1;
  char file[48];
  std::snprintf(file, sizeof file, "%s%s", name, std::strchr(name, '.') ? "" : ".mic");
  uint32_t size = 0;
  uint8_t* data = s->source.read(s->source.ctx, 0, file, &size);
  if (!data) return -1;
  if (mic_check(data, size) != 0) {
    if (s->source.release) s->source.release(s->source.ctx, data);
    return -1;
  }
  mus_free_slot(slot);
  MusicSlot* m = &s->music[slot];
  m->data = data;
  m->size = size;
  m->header_size = load_u32le(data);
  m->channels = (int32_t)load_u32le(data + 8);
  m->rate = (int32_t)load_u32le(data + 12);
  m->interleave = load_u32le(data + 16);
  m->block_count = load_u32le(data + 20);
  m->active = 1;
  m->loop = 1;
  std::snprintf(m->name, sizeof m->name, "%s", name);
  if (trace_on(TRACE_ALL))
    std::printf("music %s (slot %d, group 3 at %d)\n", name, slot, s->group_levels[SND_MUSIC_GROUP]);
  return 0;
}

// Starts from the current volume, so interrupting a fade-in causes no jump. With no fade time the
// end equals the start, and the next mus_update_fades frees the slot.
static void fade_out_slot(MusicSlot* m, int32_t now, int32_t fade_ms) {
  m->fade_start = now;
  m->fade_start_volume = m->volume;
  m->fade_end = fade_ms > 0 ? (int32_t)((uint32_t)now + (uint32_t)fade_ms) : now;
  m->target_volume = 0;
  m->fading_out = 1;
}

// Prefers an idle slot; when both are active, the one not chosen last is cut off. The slot is
// emptied here, before the caller knows whether its new file will open.
static int choose_slot() {
  SoundState* s = snd_state();
  int slot;
  if (!s->music[0].active)
    slot = 0;
  else if (!s->music[1].active)
    slot = 1;
  else
    slot = (s->current_music_slot + 1) % SND_MUSIC_SLOTS;
  s->current_music_slot = slot;
  mus_free_slot(slot);
  return slot;
}

// Crossfades: the new track rises from 0 to the music group's level while the other slot fades
// out. If the file fails to open, the other slot keeps playing unchanged.
int mus_play(const char* name, float fade_out_seconds, float fade_in_seconds) {
  SoundState* s = snd_state();
  const int32_t now = s->now;
  const int32_t out_ms = ms_from_seconds(fade_out_seconds), in_ms = ms_from_seconds(fade_in_seconds);
  if (!name || !*name) {
    for (int k = 0; k < SND_MUSIC_SLOTS; k++)
      if (s->music[k].active) fade_out_slot(&s->music[k], now, out_ms);
    return 0;
  }
  const int slot = choose_slot();
  if (mus_open_stream(slot, name) != 0) return -1;
  MusicSlot* m = &s->music[slot];
  m->volume = 0;
  m->fade_start_volume = 0;
  m->fade_start = now;
  m->fade_end = in_ms > 0 ? (int32_t)((uint32_t)now + (uint32_t)in_ms) : now;
  m->target_volume = s->group_levels[SND_MUSIC_GROUP];
  m->fading_out = 0;
  MusicSlot* other = &s->music[1 - slot];
  if (other->active) fade_out_slot(other, now, out_ms);
  return 0;
}

int mus_play_now(const char* name) {
  SoundState* s = snd_state();
  if (!name || !*name) return -1;
  const int slot = choose_slot();
  if (mus_open_stream(slot, name) != 0) return -1;
  MusicSlot* m = &s->music[slot];
  // Equal volume and target make mus_update_fades pass over this slot, so the track sounds at full
  // group level from its first sample.
  m->volume = m->target_volume = m->fade_start_volume = s->group_levels[SND_MUSIC_GROUP];
  m->fade_start = m->fade_end = s->now;
  m->fading_out = 0;
  return 0;
}

void mus_fade_out(float seconds) { mus_play("", seconds, 0); }

// A track that is fading out still counts as playing until mus_update_fades frees its slot.
int mus_is_playing() { return snd_state()->music[0].active || snd_state()->music[1].active; }

void mus_play_cue(int event_type, const char* name) {
  // Levels 0 to 6 fall below this limit (6 / 127 is about 0.047), and the cue is then ignored with
  // current music left alone.
  if (snd_get_group_volume(SND_MUSIC_GROUP) < 0.05f) return;
  if (event_type == 7)
    mus_play("Velmo", 0.5f, 0.5f);
  else if (event_type == 5)
    mus_play(name && *name ? name : "Ferrin", 0.5f, 0.5f);
}

void mus_update_fades() {
  SoundState* s = snd_state();
  const int32_t now = s->now;
  for (int k = 0; k < SND_MUSIC_SLOTS; k++) {
    MusicSlot* m = &s->music[k];
    // A slot fading out is handled even when its volume already equals the target, since it still
    // has to be freed.
    if (!m->active || (!m->fading_out && m->volume == m->target_volume)) continue;
    if ((int32_t)((uint32_t)m->fade_end - (uint32_t)now) > 0 && m->fade_end != m->fade_start) {
      // Differences on the wrapping millisecond clock: a fade that spans the clock's wrap runs on.
      const int64_t span = (int32_t)((uint32_t)m->fade_end - (uint32_t)m->fade_start);
      const int64_t done = (int32_t)((uint32_t)now - (uint32_t)m->fade_start);
      // Linear in time: from 100 to 0 over 500 ms, 200 ms in, gives 100 - 100 * 200 / 500 = 60.
      // The 64-bit operands keep the product from overflowing on long fades.
      m->volume = (int32_t)((m->fade_start_volume + (m->target_volume - m->fade_start_volume) * done / span) & 0xFF);
    } else {
      m->volume = m->target_volume;
      if (m->fading_out) mus_free_slot(k);
    }
  }
}

static void decode_next_frame(MusicSlot* m) {
  // Past the last block the track loops to its start, and the predictor history is cleared so the
  // first frame decodes as it did the first time.
  if (m->block >= m->block_count) {
    m->block = 0;
    m->frame = 0;
    std::memset(m->history, 0, sizeof m->history);
  }
  for (int ch = 0; ch < m->channels; ch++) {
    // Each block holds one interleave-sized run per channel. With header 2048, interleave 4096 and
    // two channels, block 1, channel 1, frame 2 lies at 2048 + 4096 * 3 + 32 = 14368. The size
    // test in mic_check keeps this inside the file.
    const uint64_t at = (uint64_t)m->header_size +
                        (uint64_t)m->interleave * ((uint64_t)m->channels * m->block + (uint64_t)ch) +
                        16 * (uint64_t)m->frame;
    adpcm_ps_decode_frame(m->data + at, m->decoded[ch], &m->history[ch][0], &m->history[ch][1]);
  }
  if (++m->frame >= m->interleave / 16) {
    m->frame = 0;
    m->block++;
  }
  m->play_position = 0;
  m->available = ADPCM_PS_FRAME_SAMPLES;
}

// Adds to the interleaved stereo buffer rather than overwriting it, so both slots can sound during
// a crossfade.
void mus_mix(float* mix, int n) {
  SoundState* s = snd_state();
  for (int k = 0; k < SND_MUSIC_SLOTS; k++) {
    MusicSlot* m = &s->music[k];
    if (!m->active) continue;
    // Level 64 gives 64 * 128 / 16384 = 0.5 before music_gain is applied.
    const float gain = (float)((int8_t)(uint8_t)m->volume * 128) * (1.0f / 16384.0f) * s->music_gain;
    const double step = (double)m->rate / SND_RATE;
    // For a mono track this is channel 0 again, so both outputs get the same sample.
    const int last = m->channels - 1;
    for (int f = 0; f < n; f++) {
      if (m->play_position >= m->available) decode_next_frame(m);
      mix[2 * f] += (float)m->decoded[0][m->play_position] * gain;
      mix[2 * f + 1] += (float)m->decoded[last][m->play_position] * gain;
      // The accumulator carries the fractional source position between calls. At half the output
      // rate the step is 0.5 and each source sample is used twice.
      m->accumulator += step;
      if (m->accumulator >= 1.0) {
        double whole = std::floor(m->accumulator);
        m->accumulator -= whole;
        // The position may reach or pass the end of the frame; the check at the top of the loop
        // decodes the next frame before anything is read.
        m->play_position = whole >= ADPCM_PS_FRAME_SAMPLES ? ADPCM_PS_FRAME_SAMPLES : m->play_position + whole_number(whole);
      }
    }
  }
}

float snd_get_group_volume(int group) {
  if (group < 0 || group >= SND_VOLUME_GROUPS) return 0;
  return snd_state()->group_levels[group] / 127.0f;
}

// A timed change ramps from the present volume, even in the middle of another fade. Without a time
// the level applies at once, with no wait for mus_update_fades.
static void music_to_level(int level, int time_ms) {
  SoundState* s = snd_state();
  for (int k = 0; k < SND_MUSIC_SLOTS; k++) {
    MusicSlot* m = &s->music[k];
    if (!m->active) continue;
    m->fade_start = s->now;
    m->target_volume = level;
    if (time_ms <= 0) {
      m->volume = level;
      m->fade_start_volume = level;
      m->fade_end = s->now;
    } else {
      m->fade_start_volume = m->volume;
      m->fade_end = (int32_t)((uint32_t)s->now + (uint32_t)time_ms);
    }
  }
}

void snd_set_group_volume(int group, float volume, int time_ms) {
  SoundState* s = snd_state();
  if (group < 0 || group >= SND_VOLUME_GROUPS) return;
  const int level = snd_level_from_volume(volume);
  // Only the low 16 bits count, so the longest ramp is 65535 ms and 65536 acts as 0.
  const int time = time_ms & 0xFFFF;
  s->group_levels[group] = (uint8_t)level;
  if (group == SND_MUSIC_GROUP) {
    music_to_level(level, time);
    return;
  }
  for (int v = 0; v < SND_MAX_VOICES; v++) {
    SoundVoice* vo = &s->voices[v];
    // Group 0 addresses held voices of every group, though only its own stored level changes.
    if (vo->id == -1 || !vo->held || (group != 0 && vo->volume_group != group)) continue;
    vo->ramp_start = s->now;
    vo->ramp_end = (int32_t)((uint32_t)s->now + (uint32_t)time);
    vo->ramp_target = level << 7;
  }
}

// The fade time applies to the music alone; held voices of the effect groups get a ramp of zero
// length. Returns the music level, not the effects level.
int snd_set_volumes(float effects, float music, int fade_ms) {
  SoundState* s = snd_state();
  static const int k_effect_groups[4] = {1, 9, 10, 11};
  const int effects_level = snd_level_from_volume(effects);
  for (int g : k_effect_groups) {
    s->group_levels[g] = (uint8_t)effects_level;
    for (int v = 0; v < SND_MAX_VOICES; v++) {
      SoundVoice* vo = &s->voices[v];
      if (vo->id == -1 || !vo->held || vo->volume_group != g) continue;
      vo->ramp_target = effects_level << 7;
      vo->ramp_start = vo->ramp_end = s->now;
    }
  }
  const int music_level = snd_level_from_volume(music);
  s->group_levels[SND_MUSIC_GROUP] = (uint8_t)music_level;
  music_to_level(music_level, fade_ms & 0xFFFF);
  return music_level;
}
