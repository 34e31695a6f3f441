#include "audio/movie/motion.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void movie_predict_rows_c(uint8_t* dst, int dst_stride, const uint8_t* src, int src_stride, int hx, int hy, int w,
                          int h, int average) {
  for (int j = 0; j < h; j++, dst += dst_stride, src += src_stride) {
    const uint8_t* a = src;
    const uint8_t* c = src + src_stride;
    for (int i = 0; i < w; i++) {
      int p;
      if (hx && hy)
        p = (a[i] + a[i + 1] + c[i] + c[i + 1] + 2) >> 2;
      else if (hx)
        p = (a[i] + a[i + 1] + 1) >> 1;
      else if (hy)
        p = (a[i] + c[i] + 1) >> 1;
      else
        p = a[i];
      dst[i] = (uint8_t)(average ? (dst[i] + p + 1) >> 1 : p);
    }
  }
}

#if defined(__SSE2__)

// Loads w (16 or 8) bytes.
static inline __m128i load_row(const uint8_t* p, int w) {
  return w == 16 ? _mm_loadu_si128((const __m128i*)p) : _mm_loadl_epi64((const __m128i*)p);
}

static inline void store_row(uint8_t* p, __m128i v, int w) {
  if (w == 16)
    _mm_storeu_si128((__m128i*)p, v);
  else
    _mm_storel_epi64((__m128i*)p, v);
}

// (a + b + c + d + 2) >> 2 per byte, in 16 bits.
static inline __m128i avg4(__m128i a, __m128i b, __m128i c, __m128i d) {
  const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2);
  __m128i lo = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero)),
                             _mm_add_epi16(_mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(d, zero)));
  __m128i hi = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero)),
                             _mm_add_epi16(_mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi8(d, zero)));
  lo = _mm_srli_epi16(_mm_add_epi16(lo, two), 2);
  hi = _mm_srli_epi16(_mm_add_epi16(hi, two), 2);
  return _mm_packus_epi16(lo, hi);
}

void movie_predict_rows_sse2(uint8_t* dst, int dst_stride, const uint8_t* src, int src_stride, int hx, int hy,
                             int w, int h, int average) {
  // Each source row is loaded once (with its right neighbours for a horizontal half sample)
  // and serves as the lower row of one output row and the upper row of the next.
  __m128i above = load_row(src, w), above_right = hx ? load_row(src + 1, w) : above;
  for (int j = 0; j < h; j++, dst += dst_stride, src += src_stride) {
    __m128i p;
    if (hy) {
      const __m128i below = load_row(src + src_stride, w);
      const __m128i below_right = hx ? load_row(src + src_stride + 1, w) : below;
      p = hx ? avg4(above, above_right, below, below_right) : _mm_avg_epu8(above, below);
      above = below;
      above_right = below_right;
    } else {
      p = hx ? _mm_avg_epu8(above, above_right) : above;
      if (j + 1 < h) {
        above = load_row(src + src_stride, w);
        above_right = hx ? load_row(src + src_stride + 1, w) : above;
      }
    }
    if (average) p = _mm_avg_epu8(p, load_row(dst, w));
    store_row(dst, p, w);
  }
}

#endif

void movie_predict_block(uint8_t* dst, int dst_stride, const MoviePlaneRef* src, int x, int y, int vx, int vy,
                         int w, int h, int average) {
  int hx = vx & 1, hy = vy & 1;
  int sx = x + (vx >> 1), sy = y + (vy >> 1);
  if (sx < 0) {
    sx = 0;
    hx = 0;
  }
  if (sx + w + hx > src->width) sx = src->width - w - hx;
  if (sy < 0) {
    sy = 0;
    hy = 0;
  }
  if (sy + h + hy > src->height) sy = src->height - h - hy;
  if (sx < 0 || sy < 0) return;  // the plane is smaller than the block
  const uint8_t* s = src->data + (intptr_t)sy * src->stride + sx;
#if defined(__SSE2__)
  movie_predict_rows_sse2(dst, dst_stride, s, src->stride, hx, hy, w, h, average);
#else
  movie_predict_rows_c(dst, dst_stride, s, src->stride, hx, hy, w, h, average);
#endif
}
