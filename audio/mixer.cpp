#include "audio/mixer.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "app/platform/platform_audio.h"
#include "audio/sound_state.h"
#include "common/whole_number.h"

int16_t snd_to_s16(float v) {
  if (v > 32767.0f) return 32767;
  return whole_as<int16_t>(std::fmax(v, -32768.0f));
}

static inline float gain15(int32_t g) {
  g &= 0x7FFF;
  return (float)((g & 0x4000) ? g - 0x8000 : g) * (1.0f / 16384.0f);
}

// Voice steps have 12 fractional bits and positions start whole, so a position is normally a
// multiple of 1/4096 and runs in fixed point: its fraction m / 4096 is exact, (d[j] - d[i]) x m
// needs 29 bits and rounds to a float once, as the double product does; each frame gives the
// float the double-precision formula gives.
constexpr int FIXED_BITS = 12;
constexpr int64_t FIXED_ONE = (int64_t)1 << FIXED_BITS;
constexpr int64_t FIXED_LIMIT = (int64_t)1 << 50;
constexpr float FIXED_UNIT = 1.0f / FIXED_ONE;

// Frames [0, n) from fixed position p in which i + 1 < length holds throughout (no end, no wrap).
static void mix_stretch(const int16_t* d, int64_t p, int64_t step, float gl, float gr, float* out, int n) {
  int f = 0;
#if defined(__SSE2__)
  const __m128 vgl = _mm_set1_ps(gl), vgr = _mm_set1_ps(gr), unit = _mm_set1_ps(FIXED_UNIT);
  const __m128i frac_mask = _mm_set1_epi32(FIXED_ONE - 1);
  // The fractions need only the low 32 bits of the four positions.
  const uint32_t p32 = (uint32_t)p, s32 = (uint32_t)step;
  __m128i low = _mm_set_epi32((int32_t)(p32 + 3 * s32), (int32_t)(p32 + 2 * s32), (int32_t)(p32 + s32), (int32_t)p32);
  const __m128i low_step = _mm_set1_epi32((int32_t)(4 * s32));
  for (; f + 4 <= n; f += 4) {
    alignas(16) uint32_t pair[4];  // d[i] and d[i + 1] of each frame
    for (int k = 0; k < 4; k++, p += step) std::memcpy(&pair[k], d + (p >> FIXED_BITS), 4);
    const __m128i both = _mm_load_si128((const __m128i*)pair);
    const __m128i a = _mm_srai_epi32(_mm_slli_epi32(both, 16), 16), b = _mm_srai_epi32(both, 16);
    const __m128 frac = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(low, frac_mask)), unit);
    low = _mm_add_epi32(low, low_step);
    const __m128 s = _mm_add_ps(_mm_cvtepi32_ps(a), _mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(b, a)), frac));
    const __m128 l = _mm_mul_ps(s, vgl), r = _mm_mul_ps(s, vgr);
    float* o = out + 2 * f;
    _mm_storeu_ps(o, _mm_add_ps(_mm_loadu_ps(o), _mm_unpacklo_ps(l, r)));
    _mm_storeu_ps(o + 4, _mm_add_ps(_mm_loadu_ps(o + 4), _mm_unpackhi_ps(l, r)));
  }
#endif
  for (; f < n; f++, p += step) {
    const int64_t i = p >> FIXED_BITS;
    const float frac = (float)(p & (FIXED_ONE - 1)) * FIXED_UNIT;
    const float sample = (float)d[i] + (float)(d[i + 1] - d[i]) * frac;
    out[2 * f] += sample * gl;
    out[2 * f + 1] += sample * gr;
  }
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
  const double fixed_step = step * (double)FIXED_ONE;
  int fixed = step > 0 && fixed_step == std::floor(fixed_step) && fixed_step < (double)FIXED_LIMIT;
  const int64_t fixed_end = (length - 1) * FIXED_ONE;  // positions below it have i + 1 < length
  float* out = s->mix;
  for (int f = 0; f < n;) {
    if (fixed) {
      const double at = pos * (double)FIXED_ONE;
      if (!(at >= 0 && at < (double)FIXED_LIMIT && at == std::floor(at))) {
        fixed = 0;
      } else if (whole_as<int64_t>(at) < fixed_end) {
        const int64_t p = whole_as<int64_t>(at), st = whole_as<int64_t>(fixed_step);
        int64_t frames = (fixed_end - p + st - 1) / st;
        if (frames > n - f) frames = n - f;
        mix_stretch(d, p, st, gl, gr, out + 2 * f, (int)frames);
        pos = (double)(p + frames * st) / (double)FIXED_ONE;
        f += (int)frames;
        continue;
      }
    }
    int64_t i = whole_as<int64_t>(pos);
    if (i >= length) {
      if (loop < 0) {
        mx->active = 0;
        break;
      }
      // Wrap as many loop lengths as the step went past the end: one subtraction would leave a
      // step longer than the loop past the sample's end.
      pos = (double)loop + std::fmod(pos - (double)loop, (double)(length - loop));
      i = whole_as<int64_t>(pos);
      if (i >= length) i = length - 1;
    }
    int64_t j = i + 1;
    if (j >= length) j = loop >= 0 ? loop : i;
    const float a = d[i];
    const float sample = a + (float)((double)(d[j] - d[i]) * (pos - (double)i));
    out[2 * f] += sample * gl;
    out[2 * f + 1] += sample * gr;
    pos += step;
    f++;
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
  int k = 0;
#if defined(__SSE2__)
  // The same rule: max with -32768 first (a NaN gives -32768, as fmax does), then min with
  // 32767, truncated.
  const __m128 lo = _mm_set1_ps(-32768.0f), hi = _mm_set1_ps(32767.0f);
  for (; k + 8 <= 2 * n; k += 8) {
    const __m128i a = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(mix + k), lo), hi));
    const __m128i b = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(mix + k + 4), lo), hi));
    _mm_storeu_si128((__m128i*)(out + k), _mm_packs_epi32(a, b));
  }
#endif
  for (; k < 2 * n; k++) out[k] = snd_to_s16(mix[k]);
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
  // Blocks still queued: a block the device has only partly played is not done, so it counts.
  const uint32_t queued = (uint32_t)(((uint64_t)ops->queued_bytes() + SND_OUT_BLOCK_BYTES - 1) / SND_OUT_BLOCK_BYTES);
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
  s->drop_accumulator += dt > 0 ? dt : 0.0f;
  int64_t frames = whole_as<int64_t>(s->drop_accumulator * (float)SND_RATE);
  s->drop_accumulator -= (float)frames / (float)SND_RATE;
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
