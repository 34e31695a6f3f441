#include "audio/mixer.h"

#include <cmath>
#include <cstring>

#include "app/platform/platform_audio.h"
#include "audio/sound_state.h"

int16_t snd_to_s16(float v) {
  if (v > 32767.0f) return 32767;
  return (int16_t)std::fmax(v, -32768.0f);
}

static inline float gain15(int32_t g) {
  g &= 0x7FFF;
  return (float)((g & 0x4000) ? g - 0x8000 : g) * (1.0f / 16384.0f);
}

static void mix_voice(SoundState* s, int v, int n) {
  MixerVoice* mx = &s->mixer[v];
  const DecodedSample* smp = mx->sample;
  if (!smp || !smp->data || smp->length <= 0) {
    mx->active = 0;
    return;
  }
  const float scale = s->voices[v].volume_scale * s->effects_gain;
  const float gl = gain15(mx->left_gain) * scale;
  const float gr = gain15(mx->right_gain) * scale;
  const int16_t* d = smp->data;
  const int64_t length = smp->length;
  const int64_t loop = (smp->loop_start >= 0 && smp->loop_start < length) ? smp->loop_start : -1;
  // A one-shot that does not advance would never end: it ends now.
  if (loop < 0 && !(mx->step > 0)) {
    mx->active = 0;
    return;
  }
  double pos = mx->position;
  const double step = mx->step > 0 ? mx->step : 0;
  float* out = s->mix;
  for (int f = 0; f < n; f++) {
    int64_t i = (int64_t)pos;
    if (i >= length) {
      if (loop < 0) {
        mx->active = 0;
        break;
      }
      // Wrap as many loop lengths as the step went past the end.
      pos = (double)loop + std::fmod(pos - (double)loop, (double)(length - loop));
      i = (int64_t)pos;
      if (i >= length) i = length - 1;
    }
    int64_t j = i + 1;
    if (j >= length) j = loop >= 0 ? loop : i;
    const float a = d[i];
    const float sample = a + (float)((double)(d[j] - d[i]) * (pos - (double)i));
    out[2 * f] += sample * gl;
    out[2 * f + 1] += sample * gr;
    pos += step;
  }
  mx->position = pos;
}

void snd_mix(int n) {
  SoundState* s = snd_state();
  if (n <= 0) return;
  if (n > SND_MIX_FRAMES) n = SND_MIX_FRAMES;
  std::memset(s->mix, 0, sizeof(float) * 2 * (size_t)n);
  for (int v = 0; v < SND_MAX_VOICES; v++)
    if (s->mixer[v].active && !s->voices[v].paused) mix_voice(s, v, n);
  mus_mix(s->mix, n);
  if (s->stream_fn) {
    s->stream_fn(s->stream_context, s->stream_scratch, n);
    for (int k = 0; k < 2 * n; k++) s->mix[k] += (float)s->stream_scratch[k];
  }
}

static void convert(const float* mix, int16_t* out, int n) {
  for (int k = 0; k < 2 * n; k++) out[k] = snd_to_s16(mix[k]);
}

int snd_out_open() {
  SoundState* s = snd_state();
  if (s->out_open) return 0;
  if (platform_audio_ops()->open(SND_RATE, 2) != 0) return -1;
  s->out_open = 1;
  snd_out_pump();
  return 0;
}

void snd_out_pump() {
  SoundState* s = snd_state();
  if (!s->out_open) return;
  const PlatformAudioOps* ops = platform_audio_ops();
  // Blocks still queued: the queued byte count over the block size.
  uint32_t queued = ops->queued_bytes() / SND_OUT_BLOCK_BYTES;
  if (queued > SND_OUT_KEEP_QUEUED - 1) return;
  for (uint32_t k = queued; k < SND_OUT_KEEP_QUEUED; k++) {
    snd_mix(SND_MIX_FRAMES);
    convert(s->mix, s->out_block, SND_MIX_FRAMES);
    if (ops->queue(s->out_block, SND_OUT_BLOCK_BYTES) != 0) break;
  }
}

void snd_out_close() {
  SoundState* s = snd_state();
  if (!s->out_open) return;
  platform_audio_ops()->close();
  s->out_open = 0;
}

int snd_render_capture(int16_t* buffer, int n) {
  SoundState* s = snd_state();
  s->capture = 1;
  for (int done = 0; done < n;) {
    int chunk = n - done < SND_MIX_FRAMES ? n - done : SND_MIX_FRAMES;
    snd_mix(chunk);
    if (buffer) convert(s->mix, buffer + 2 * (size_t)done, chunk);
    done += chunk;
  }
  return n;
}

void snd_drop_elapsed(float dt) {
  SoundState* s = snd_state();
  s->drop_accumulator += dt > 0 ? dt : 0;
  int64_t frames = (int64_t)(s->drop_accumulator * SND_RATE);
  s->drop_accumulator -= (double)frames / SND_RATE;
  while (frames > 0) {
    int chunk = frames < SND_MIX_FRAMES ? (int)frames : SND_MIX_FRAMES;
    snd_mix(chunk);
    frames -= chunk;
  }
}

void snd_set_master_gains(float effects_gain, float music_gain) {
  snd_state()->effects_gain = effects_gain;
  snd_state()->music_gain = music_gain;
}

void snd_set_stream_source(AudioStreamFn fn, void* context) {
  snd_state()->stream_fn = fn;
  snd_state()->stream_context = fn ? context : nullptr;
}
