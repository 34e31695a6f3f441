#include "audio/movie/idct.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// cos(k pi / 16) in 2.14 fixed point.
#define W1 16069
#define W2 15137
#define W3 13623
#define W4 11585
#define W5 9102
#define W6 6270
#define W7 3196
// The first pass keeps two fractional bits: 14 + 1 (the halving) - 2.
#define PASS1_SHIFT 13
// The second pass: 14 + 1 + 2.
#define PASS2_SHIFT 17

static inline uint8_t clamp_u8(int v) { return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v); }

// One 8-point transform of x[0], x[step], ..., x[7 step] into out[0], out[ostep], ...
static inline void idct_1d(const int16_t* x, int step, int16_t* out, int ostep, int shift) {
  const int32_t x0 = x[0], x1 = x[step], x2 = x[2 * step], x3 = x[3 * step];
  const int32_t x4 = x[4 * step], x5 = x[5 * step], x6 = x[6 * step], x7 = x[7 * step];
  const int32_t e0 = W4 * x0 + W4 * x4, e1 = W4 * x0 - W4 * x4;
  const int32_t f0 = W2 * x2 + W6 * x6, f1 = W6 * x2 - W2 * x6;
  const int32_t a0 = e0 + f0, a1 = e1 + f1, a2 = e1 - f1, a3 = e0 - f0;
  const int32_t b0 = (W1 * x1 + W7 * x7) + (W3 * x3 + W5 * x5);
  const int32_t b1 = (W3 * x1 - W5 * x7) + (-W7 * x3 - W1 * x5);
  const int32_t b2 = (W5 * x1 + W3 * x7) + (-W1 * x3 + W7 * x5);
  const int32_t b3 = (W7 * x1 - W1 * x7) + (-W5 * x3 + W3 * x5);
  const int32_t r = 1 << (shift - 1);
  out[0] = (int16_t)((a0 + b0 + r) >> shift);
  out[ostep] = (int16_t)((a1 + b1 + r) >> shift);
  out[2 * ostep] = (int16_t)((a2 + b2 + r) >> shift);
  out[3 * ostep] = (int16_t)((a3 + b3 + r) >> shift);
  out[4 * ostep] = (int16_t)((a3 - b3 + r) >> shift);
  out[5 * ostep] = (int16_t)((a2 - b2 + r) >> shift);
  out[6 * ostep] = (int16_t)((a1 - b1 + r) >> shift);
  out[7 * ostep] = (int16_t)((a0 - b0 + r) >> shift);
}

void movie_idct_c(const int16_t* block, int16_t* out) {
  // First pass, per vertical frequency v: the eight horizontal frequencies (stride 8) become
  // eight samples x, kept at tmp[x * 8 + v].
  int16_t tmp[64];
  for (int v = 0; v < 8; v++) idct_1d(block + v, 8, tmp + v, 8, PASS1_SHIFT);
  // Second pass, per column x: the eight vertical frequencies become the column's samples.
  for (int x = 0; x < 8; x++) idct_1d(tmp + x * 8, 1, out + x, 8, PASS2_SHIFT);
}

int movie_idct_dc_value(int dc) { return (W4 * ((W4 * dc + (1 << (PASS1_SHIFT - 1))) >> PASS1_SHIFT) + (1 << (PASS2_SHIFT - 1))) >> PASS2_SHIFT; }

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

#if defined(__SSE2__)

static inline __m128i pair(int c0, int c1) {
  return _mm_set1_epi32((int)((uint32_t)(uint16_t)c0 | ((uint32_t)(uint16_t)c1 << 16)));
}

// The eight results of the 8-point transform from its even terms a and odd terms b (32 bits):
// a_k + b_k and, mirrored, a_k - b_k, shifted.
template <int SHIFT>
static inline void butterfly(const __m128i* a, const __m128i* b, __m128i* out) {
  for (int k = 0; k < 4; k++) {
    out[k] = _mm_srai_epi32(_mm_add_epi32(a[k], b[k]), SHIFT);
    out[7 - k] = _mm_srai_epi32(_mm_sub_epi32(a[k], b[k]), SHIFT);
  }
}

// The 8-point transform across eight registers (one per input index), four lanes at a time
// in 32 bits, for both halves; the results replace the registers.
template <int SHIFT>
static inline void idct_sse2_pass(__m128i* r) {
  const __m128i round = _mm_set1_epi32(1 << (SHIFT - 1));
  const __m128i c04p = pair(W4, W4), c04m = pair(W4, -W4);
  const __m128i c26a = pair(W2, W6), c26b = pair(W6, -W2);
  const __m128i c17_0 = pair(W1, W7), c35_0 = pair(W3, W5);
  const __m128i c17_1 = pair(W3, -W5), c35_1 = pair(-W7, -W1);
  const __m128i c17_2 = pair(W5, W3), c35_2 = pair(-W1, W7);
  const __m128i c17_3 = pair(W7, -W1), c35_3 = pair(-W5, W3);
  __m128i out[2][8];
  for (int half = 0; half < 2; half++) {
    __m128i p04, p26, p17, p35;
    if (half == 0) {
      p04 = _mm_unpacklo_epi16(r[0], r[4]);
      p26 = _mm_unpacklo_epi16(r[2], r[6]);
      p17 = _mm_unpacklo_epi16(r[1], r[7]);
      p35 = _mm_unpacklo_epi16(r[3], r[5]);
    } else {
      p04 = _mm_unpackhi_epi16(r[0], r[4]);
      p26 = _mm_unpackhi_epi16(r[2], r[6]);
      p17 = _mm_unpackhi_epi16(r[1], r[7]);
      p35 = _mm_unpackhi_epi16(r[3], r[5]);
    }
    const __m128i e0 = _mm_add_epi32(_mm_madd_epi16(p04, c04p), round);
    const __m128i e1 = _mm_add_epi32(_mm_madd_epi16(p04, c04m), round);
    const __m128i f0 = _mm_madd_epi16(p26, c26a), f1 = _mm_madd_epi16(p26, c26b);
    const __m128i a[4] = {_mm_add_epi32(e0, f0), _mm_add_epi32(e1, f1), _mm_sub_epi32(e1, f1), _mm_sub_epi32(e0, f0)};
    const __m128i b[4] = {_mm_add_epi32(_mm_madd_epi16(p17, c17_0), _mm_madd_epi16(p35, c35_0)),
                          _mm_add_epi32(_mm_madd_epi16(p17, c17_1), _mm_madd_epi16(p35, c35_1)),
                          _mm_add_epi32(_mm_madd_epi16(p17, c17_2), _mm_madd_epi16(p35, c35_2)),
                          _mm_add_epi32(_mm_madd_epi16(p17, c17_3), _mm_madd_epi16(p35, c35_3))};
    butterfly<SHIFT>(a, b, out[half]);
  }
  for (int i = 0; i < 8; i++) r[i] = _mm_packs_epi32(out[0][i], out[1][i]);
}

// Four registers of lanes 0..3 of registers j (t_k interleaving registers k and k + 1 by their
// lower or upper halves) as the registers of lanes j: one half of an 8 x 8 transpose.
static inline void transpose_half(__m128i t0, __m128i t2, __m128i t4, __m128i t6, __m128i* out) {
  const __m128i u0 = _mm_unpacklo_epi32(t0, t2), u1 = _mm_unpackhi_epi32(t0, t2);
  const __m128i u4 = _mm_unpacklo_epi32(t4, t6), u5 = _mm_unpackhi_epi32(t4, t6);
  out[0] = _mm_unpacklo_epi64(u0, u4);
  out[1] = _mm_unpackhi_epi64(u0, u4);
  out[2] = _mm_unpacklo_epi64(u1, u5);
  out[3] = _mm_unpackhi_epi64(u1, u5);
}

static inline void transpose8(__m128i* r) {
  __m128i lo[4], hi[4];
  transpose_half(_mm_unpacklo_epi16(r[0], r[1]), _mm_unpacklo_epi16(r[2], r[3]), _mm_unpacklo_epi16(r[4], r[5]),
                 _mm_unpacklo_epi16(r[6], r[7]), lo);
  transpose_half(_mm_unpackhi_epi16(r[0], r[1]), _mm_unpackhi_epi16(r[2], r[3]), _mm_unpackhi_epi16(r[4], r[5]),
                 _mm_unpackhi_epi16(r[6], r[7]), hi);
  for (int k = 0; k < 4; k++) {
    r[k] = lo[k];
    r[4 + k] = hi[k];
  }
}

// Register u holds the coefficients of horizontal frequency u for v = 0..7: the first pass
// gives register x with lanes v; after the transpose register v holds lanes x, and the second
// pass gives the rows.
static inline void idct_sse2_rows(const int16_t* block, __m128i* r) {
  for (int i = 0; i < 8; i++) r[i] = _mm_loadu_si128((const __m128i*)(block + 8 * i));
  idct_sse2_pass<PASS1_SHIFT>(r);
  transpose8(r);
  idct_sse2_pass<PASS2_SHIFT>(r);
}

// What the first pass makes of a column holding only x7 = 1 (the mismatch control's coefficient
// 63 in an otherwise empty column), sample x.
static constexpr int16_t pass1_of_unit_x7(int x) {
  const int32_t a = 1 << (PASS1_SHIFT - 1);
  const int32_t b[4] = {W7, -W5, W3, -W1};
  return (int16_t)((x < 4 ? a + b[x] : a - b[7 - x]) >> PASS1_SHIFT);
}

// The even and odd terms of the 8-point transform when only inputs 0..3 can be non-zero: p02 and
// p13 hold (x0, x2) and (x1, x3) interleaved.
static inline void low_terms(__m128i p02, __m128i p13, __m128i round, __m128i* a, __m128i* b) {
  a[0] = _mm_add_epi32(_mm_madd_epi16(p02, pair(W4, W2)), round);
  a[1] = _mm_add_epi32(_mm_madd_epi16(p02, pair(W4, W6)), round);
  a[2] = _mm_add_epi32(_mm_madd_epi16(p02, pair(W4, -W6)), round);
  a[3] = _mm_add_epi32(_mm_madd_epi16(p02, pair(W4, -W2)), round);
  b[0] = _mm_madd_epi16(p13, pair(W1, W3));
  b[1] = _mm_madd_epi16(p13, pair(W3, -W7));
  b[2] = _mm_madd_epi16(p13, pair(W5, -W1));
  b[3] = _mm_madd_epi16(p13, pair(W7, -W5));
}

// The same transform of a block whose coefficients all have u < 4 and v < 4, except (TOGGLED)
// coefficient 63 = 1: the zero inputs' products are left out (the integer sums are the same).
// The first pass needs only lanes v < 4 (lane 7 of a lone coefficient 63 gives fixed values);
// after it only registers v < 4 (and v = 7) are non-zero.
template <int TOGGLED>
static inline void idct_sse2_low(const int16_t* block, __m128i* r) {
  const __m128i zero = _mm_setzero_si128();
  __m128i x[8];
  {
    const __m128i p02 = _mm_unpacklo_epi16(_mm_loadl_epi64((const __m128i*)block),
                                           _mm_loadl_epi64((const __m128i*)(block + 16)));
    const __m128i p13 = _mm_unpacklo_epi16(_mm_loadl_epi64((const __m128i*)(block + 8)),
                                           _mm_loadl_epi64((const __m128i*)(block + 24)));
    __m128i a[4], b[4], out[8];
    low_terms(p02, p13, _mm_set1_epi32(1 << (PASS1_SHIFT - 1)), a, b);
    butterfly<PASS1_SHIFT>(a, b, out);
    for (int k = 0; k < 8; k++) x[k] = _mm_packs_epi32(out[k], zero);
  }
  // Register x holds lanes v = 0..3: the four registers v of lanes x (and v = 7).
  __m128i v[4];
  transpose_half(_mm_unpacklo_epi16(x[0], x[1]), _mm_unpacklo_epi16(x[2], x[3]), _mm_unpacklo_epi16(x[4], x[5]),
                 _mm_unpacklo_epi16(x[6], x[7]), v);
  const __m128i v7 = _mm_setr_epi16(pass1_of_unit_x7(0), pass1_of_unit_x7(1), pass1_of_unit_x7(2), pass1_of_unit_x7(3),
                                    pass1_of_unit_x7(4), pass1_of_unit_x7(5), pass1_of_unit_x7(6), pass1_of_unit_x7(7));
  __m128i out[2][8];
  for (int half = 0; half < 2; half++) {
    __m128i a[4], b[4];
    low_terms(half ? _mm_unpackhi_epi16(v[0], v[2]) : _mm_unpacklo_epi16(v[0], v[2]),
              half ? _mm_unpackhi_epi16(v[1], v[3]) : _mm_unpacklo_epi16(v[1], v[3]),
              _mm_set1_epi32(1 << (PASS2_SHIFT - 1)), a, b);
    if (TOGGLED) {
      // Register v = 7's part of the odd terms.
      const __m128i p7 = half ? _mm_unpackhi_epi16(v7, zero) : _mm_unpacklo_epi16(v7, zero);
      b[0] = _mm_add_epi32(b[0], _mm_madd_epi16(p7, pair(W7, 0)));
      b[1] = _mm_add_epi32(b[1], _mm_madd_epi16(p7, pair(-W5, 0)));
      b[2] = _mm_add_epi32(b[2], _mm_madd_epi16(p7, pair(W3, 0)));
      b[3] = _mm_add_epi32(b[3], _mm_madd_epi16(p7, pair(-W1, 0)));
    }
    butterfly<PASS2_SHIFT>(a, b, out[half]);
  }
  for (int i = 0; i < 8; i++) r[i] = _mm_packs_epi32(out[0][i], out[1][i]);
}

template <int TOGGLED>
static void idct_low_put(const int16_t* block, uint8_t* dst, int stride) {
  __m128i r[8];
  idct_sse2_low<TOGGLED>(block, r);
  for (int i = 0; i < 8; i++, dst += stride) _mm_storel_epi64((__m128i*)dst, _mm_packus_epi16(r[i], r[i]));
}

template <int TOGGLED>
static void idct_low_add(const int16_t* block, uint8_t* dst, int stride) {
  __m128i r[8];
  idct_sse2_low<TOGGLED>(block, r);
  const __m128i zero = _mm_setzero_si128();
  for (int i = 0; i < 8; i++, dst += stride) {
    __m128i p = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i*)dst), zero);
    _mm_storel_epi64((__m128i*)dst, _mm_packus_epi16(_mm_adds_epi16(p, r[i]), zero));
  }
}

void movie_idct_sse2_low(const int16_t* block, int16_t* out) {
  __m128i r[8];
  if (block[63])
    idct_sse2_low<1>(block, r);
  else
    idct_sse2_low<0>(block, r);
  for (int i = 0; i < 8; i++) _mm_storeu_si128((__m128i*)(out + 8 * i), r[i]);
}

void movie_idct_put_low(const int16_t* block, uint8_t* dst, int stride, int mismatch) {
  if (mismatch)
    idct_low_put<1>(block, dst, stride);
  else
    idct_low_put<0>(block, dst, stride);
}

void movie_idct_add_low(const int16_t* block, uint8_t* dst, int stride, int mismatch) {
  if (mismatch)
    idct_low_add<1>(block, dst, stride);
  else
    idct_low_add<0>(block, dst, stride);
}

void movie_idct_sse2(const int16_t* block, int16_t* out) {
  __m128i r[8];
  idct_sse2_rows(block, r);
  for (int i = 0; i < 8; i++) _mm_storeu_si128((__m128i*)(out + 8 * i), r[i]);
}

void movie_idct_put(const int16_t* block, uint8_t* dst, int stride) {
  __m128i r[8];
  idct_sse2_rows(block, r);
  for (int i = 0; i < 8; i++, dst += stride) _mm_storel_epi64((__m128i*)dst, _mm_packus_epi16(r[i], r[i]));
}

void movie_idct_add(const int16_t* block, uint8_t* dst, int stride) {
  __m128i r[8];
  idct_sse2_rows(block, r);
  const __m128i zero = _mm_setzero_si128();
  for (int i = 0; i < 8; i++, dst += stride) {
    __m128i p = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i*)dst), zero);
    _mm_storel_epi64((__m128i*)dst, _mm_packus_epi16(_mm_adds_epi16(p, r[i]), zero));
  }
}

#else

void movie_idct_put_low(const int16_t* block, uint8_t* dst, int stride, int) { movie_idct_put(block, dst, stride); }
void movie_idct_add_low(const int16_t* block, uint8_t* dst, int stride, int) { movie_idct_add(block, dst, stride); }

void movie_idct_put(const int16_t* block, uint8_t* dst, int stride) {
  int16_t out[64];
  movie_idct_c(block, out);
  for (int y = 0; y < 8; y++, dst += stride)
    for (int x = 0; x < 8; x++) dst[x] = clamp_u8(out[8 * y + x]);
}

void movie_idct_add(const int16_t* block, uint8_t* dst, int stride) {
  int16_t out[64];
  movie_idct_c(block, out);
  for (int y = 0; y < 8; y++, dst += stride)
    for (int x = 0; x < 8; x++) dst[x] = clamp_u8(dst[x] + out[8 * y + x]);
}

#endif
