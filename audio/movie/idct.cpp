#include "audio/movie/idct.h"
#include "common/whole_number.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The 8-point basis: basis[u][x] = c(u) / 2 * cos((2x + 1) u pi / 16), c(0) = 1 / sqrt 2, c(u) = 1
// otherwise, worked out in double precision and kept in single precision.
struct Basis {
  float c[8][8];
  Basis() {
    const double pi = 3.14159265358979323846;
    for (int u = 0; u < 8; u++)
      for (int x = 0; x < 8; x++)
        c[u][x] = (float)((u ? 1.0 : std::sqrt(0.5)) / 2 * std::cos((2 * x + 1) * u * pi / 16));
  }
};
const Basis BASIS;

inline uint8_t clamp_u8(int v) { return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v); }

// floor(v + 0.5) as a sample; the transform of saturated coefficients stays well inside 16 bits.
inline int16_t round_sample(float v) {
  const float r = std::floor(v + 0.5f);
  return whole_as<int16_t>(r < -32768.0f ? -32768.0f : r > 32767.0f ? 32767.0f : r);
}

}  // namespace

// Single-precision separable transform: the horizontal frequencies of each vertical frequency v
// first, then the vertical frequencies of each sample column; each sum runs in frequency order.
// A zero term adds exactly nothing, so rows without coefficients are left out of both passes.
void movie_idct_c(const int16_t* block, int16_t* out) {
  float tmp[8][8];  // tmp[v][x]
  int rows = 0;     // bit v: vertical frequency v has a coefficient
  for (int v = 0; v < 8; v++) {
    float acc[8] = {};
    for (int u = 0; u < 8; u++) {
      const float f = block[u * 8 + v];
      if (f == 0) continue;
      rows |= 1 << v;
      for (int x = 0; x < 8; x++) acc[x] += BASIS.c[u][x] * f;
    }
    for (int x = 0; x < 8; x++) tmp[v][x] = acc[x];
  }
  for (int y = 0; y < 8; y++) {
    float acc[8] = {};
    for (int v = 0; v < 8; v++) {
      if (!(rows >> v & 1)) continue;
      const float c = BASIS.c[v][y];
      for (int x = 0; x < 8; x++) acc[x] += c * tmp[v][x];
    }
    for (int x = 0; x < 8; x++) out[8 * y + x] = round_sample(acc[x]);
  }
}

#if defined(__SSE2__)

// The same sums four samples at a time: each lane adds the same products in the same order as the
// portable transform, and floor(v + 0.5) is taken exactly, so both give the same samples.
void movie_idct_sse2(const int16_t* block, int16_t* out) {
  __m128 lo[8], hi[8];  // tmp[v][0..3] and tmp[v][4..7]
  int rows = 0;
  for (int v = 0; v < 8; v++) {
    __m128 a0 = _mm_setzero_ps(), a1 = _mm_setzero_ps();
    for (int u = 0; u < 8; u++) {
      const float f = block[u * 8 + v];
      if (f == 0) continue;
      rows |= 1 << v;
      const __m128 fv = _mm_set1_ps(f);
      a0 = _mm_add_ps(a0, _mm_mul_ps(_mm_loadu_ps(BASIS.c[u]), fv));
      a1 = _mm_add_ps(a1, _mm_mul_ps(_mm_loadu_ps(BASIS.c[u] + 4), fv));
    }
    lo[v] = a0;
    hi[v] = a1;
  }
  const __m128 half = _mm_set1_ps(0.5f);
  for (int y = 0; y < 8; y++) {
    __m128 a0 = _mm_setzero_ps(), a1 = _mm_setzero_ps();
    for (int v = 0; v < 8; v++) {
      if (!(rows >> v & 1)) continue;
      const __m128 c = _mm_set1_ps(BASIS.c[v][y]);
      a0 = _mm_add_ps(a0, _mm_mul_ps(c, lo[v]));
      a1 = _mm_add_ps(a1, _mm_mul_ps(c, hi[v]));
    }
    // floor(t): truncate, then one less where truncation went up (negative fractions).
    __m128i r[2];
    const __m128 t[2] = {_mm_add_ps(a0, half), _mm_add_ps(a1, half)};
    for (int k = 0; k < 2; k++) {
      const __m128i i = _mm_cvttps_epi32(t[k]);
      r[k] = _mm_add_epi32(i, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(i), t[k])));
    }
    _mm_storeu_si128((__m128i*)(out + 8 * y), _mm_packs_epi32(r[0], r[1]));
  }
}

#endif

// A block with only coefficient 0: every sample is c0 * (c0 * dc), rounded, as the full transform
// works it out.
int movie_idct_dc_value(int dc) {
  const float c0 = BASIS.c[0][0];
  return round_sample(c0 * (c0 * (float)dc));
}

void movie_idct_put_dc(int value, uint8_t* dst, int stride) {
  const uint8_t v = clamp_u8(value);
  for (int y = 0; y < 8; y++, dst += stride)
    for (int x = 0; x < 8; x++) dst[x] = v;
}

void movie_idct_add_dc(int value, uint8_t* dst, int stride) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i add = _mm_set1_epi16((int16_t)(value < -512 ? -512 : value > 512 ? 512 : value));
  for (int y = 0; y < 8; y++, dst += stride) {
    __m128i p = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i*)dst), zero);
    _mm_storel_epi64((__m128i*)dst, _mm_packus_epi16(_mm_add_epi16(p, add), zero));
  }
#else
  for (int y = 0; y < 8; y++, dst += stride)
    for (int x = 0; x < 8; x++) dst[x] = clamp_u8(dst[x] + value);
#endif
}

// The low-frequency blocks take the full transform: its zero rows cost little.
void movie_idct_put_low(const int16_t* block, uint8_t* dst, int stride, int) { movie_idct_put(block, dst, stride); }
void movie_idct_add_low(const int16_t* block, uint8_t* dst, int stride, int) { movie_idct_add(block, dst, stride); }

void movie_idct_put(const int16_t* block, uint8_t* dst, int stride) {
  int16_t out[64];
#if defined(__SSE2__)
  movie_idct_sse2(block, out);
  for (int y = 0; y < 8; y++, dst += stride) {
    const __m128i r = _mm_loadu_si128((const __m128i*)(out + 8 * y));
    _mm_storel_epi64((__m128i*)dst, _mm_packus_epi16(r, r));
  }
#else
  movie_idct_c(block, out);
  for (int y = 0; y < 8; y++, dst += stride)
    for (int x = 0; x < 8; x++) dst[x] = clamp_u8(out[8 * y + x]);
#endif
}

void movie_idct_add(const int16_t* block, uint8_t* dst, int stride) {
  int16_t out[64];
#if defined(__SSE2__)
  movie_idct_sse2(block, out);
  const __m128i zero = _mm_setzero_si128();
  for (int y = 0; y < 8; y++, dst += stride) {
    const __m128i p = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i*)dst), zero);
    const __m128i r = _mm_loadu_si128((const __m128i*)(out + 8 * y));
    _mm_storel_epi64((__m128i*)dst, _mm_packus_epi16(_mm_adds_epi16(p, r), zero));
  }
#else
  movie_idct_c(block, out);
  for (int y = 0; y < 8; y++, dst += stride)
    for (int x = 0; x < 8; x++) dst[x] = clamp_u8(dst[x] + out[8 * y + x]);
#endif
}
