/*
 * Turns 4-bit ADPCM into 16-bit samples, each a scaled nibble plus a prediction from the two
 * previous clamped outputs; the PS history lives with the caller, so frames go in stream order,
 * while each DSP call starts from zero history.
 */
#include "audio/adpcm.h"

static const int32_t k_ps_filters[5][2] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}};

static inline int16_t clamp16(int64_t v) {
  if (v > 32767) return 32767;
  if (v < -32768) return -32768;
  return (int16_t)v;
}

void adpcm_ps_decode_frame(const uint8_t* frame, int16_t* out, int32_t* h1, int32_t* h2) {
  int header = frame[0];
  int filter = header >> 4;
  int shift = header & 15;
  // Filters 5 to 15 have no table row.
  if (header >= 0x50) filter = 0;
  if (shift > 12) shift = 9;
  const int32_t c0 = k_ps_filters[filter][0];
  const int32_t c1 = k_ps_filters[filter][1];
  int32_t s1 = *h1, s2 = *h2;
  for (int i = 0; i < ADPCM_PS_FRAME_SAMPLES; i++) {
    // Low nibble first, unlike the DSP data.
    int nibble = (frame[2 + i / 2] >> ((i & 1) * 4)) & 15;
    // The nibble in the top four bits of a 16-bit word, shifted down arithmetically.
    int32_t base = (int16_t)(uint16_t)(nibble << 12);
    base >>= shift;
    // Coefficients are in 64ths: s1 = 100 with filter 1 predicts (6000 + 32) >> 6 = 94.
    int32_t sample = clamp16((int64_t)base + (((int64_t)s1 * c0 + (int64_t)s2 * c1 + 32) >> 6));
    out[i] = (int16_t)sample;
    s2 = s1;
    s1 = sample;
  }
  *h1 = s1;
  *h2 = s2;
}

int64_t adpcm_dsp_decode(const uint8_t* data, uint64_t start, uint64_t count, const int16_t* coefs,
                         int16_t* out) {
  int64_t produced = 0;
  int32_t h1 = 0, h2 = 0;
  for (uint64_t a = start; a < start + count; a++) {
    if (a % 16 < 2) continue;
    // Address 18 has its header in byte 8 and its sample in the high half of byte 9.
    uint8_t header = data[8 * (a / 16)];
    // Eight coefficient pairs exist; the predictor's top bit selects nothing further.
    int p = (header >> 4) & 7;
    int shift = header & 15;
    uint8_t byte = data[a / 2];
    int nibble = (a & 1) ? (byte & 15) : (byte >> 4);
    if (nibble >= 8) nibble -= 16;
    // The nibble is scaled to the coefficients' 2048ths; 1024 rounds the shift by 11.
    int64_t v = ((int64_t)nibble * ((int64_t)1 << shift)) * 2048 + (int64_t)coefs[2 * p] * h1 +
                (int64_t)coefs[2 * p + 1] * h2 + 1024;
    int32_t sample = clamp16(v >> 11);
    out[produced++] = (int16_t)sample;
    h2 = h1;
    h1 = sample;
  }
  return produced;
}
