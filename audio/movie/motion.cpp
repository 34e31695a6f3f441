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

// Loads or stores W (16 or 8) bytes.
template <int W>
static inline __m128i load_row(const uint8_t* p) {
  return W == 16 ? _mm_loadu_si128((const __m128i*)p) : _mm_loadl_epi64((const __m128i*)p);
}

template <int W>
static inline void store_row(uint8_t* p, __m128i v) {
  if (W == 16)
    _mm_storeu_si128((__m128i*)p, v);
  else
    _mm_storel_epi64((__m128i*)p, v);
}

// One kernel per block width, half-sample flags and averaging. Each source row is loaded once
// and serves as the lower row of one output row and the upper row of the next. Both half samples:
// with x = avg(a, b) and y = avg(c, d) (each rounding up), (a + b + c + d + 2) >> 2 is avg(x, y)
// less one where a + b or c + d was odd and x + y odd, in eight bits throughout.
template <int W, int HX, int HY, int AVERAGE>
static void predict_rows(uint8_t* dst, int dst_stride, const uint8_t* src, int src_stride, int h) {
  const __m128i one = _mm_set1_epi8(1);
  __m128i a = load_row<W>(src), b = HX ? load_row<W>(src + 1) : a;
  __m128i pair = HX ? _mm_avg_epu8(a, b) : a;
  __m128i odd = HX ? _mm_xor_si128(a, b) : a;
  for (int j = 0; j < h; j++, dst += dst_stride, src += src_stride) {
    __m128i p;
    if (HY) {
      const __m128i c = load_row<W>(src + src_stride);
      if (HX) {
        const __m128i d = load_row<W>(src + src_stride + 1);
        const __m128i below = _mm_avg_epu8(c, d), below_odd = _mm_xor_si128(c, d);
        const __m128i fix = _mm_and_si128(_mm_and_si128(_mm_or_si128(odd, below_odd), _mm_xor_si128(pair, below)), one);
        p = _mm_sub_epi8(_mm_avg_epu8(pair, below), fix);
        pair = below;
        odd = below_odd;
      } else {
        p = _mm_avg_epu8(pair, c);
        pair = c;
      }
    } else {
      p = HX ? _mm_avg_epu8(load_row<W>(src), load_row<W>(src + 1)) : load_row<W>(src);
    }
    if (AVERAGE) p = _mm_avg_epu8(p, load_row<W>(dst));
    store_row<W>(dst, p);
  }
  (void)odd;
}

typedef void (*PredictRows)(uint8_t*, int, const uint8_t*, int, int);

template <int W>
static PredictRows rows_kernel(int hx, int hy, int average) {
  static const PredictRows kernels[8] = {
      predict_rows<W, 0, 0, 0>, predict_rows<W, 0, 0, 1>, predict_rows<W, 0, 1, 0>, predict_rows<W, 0, 1, 1>,
      predict_rows<W, 1, 0, 0>, predict_rows<W, 1, 0, 1>, predict_rows<W, 1, 1, 0>, predict_rows<W, 1, 1, 1>};
  return kernels[hx * 4 + hy * 2 + average];
}

void movie_predict_rows_sse2(uint8_t* dst, int dst_stride, const uint8_t* src, int src_stride, int hx, int hy,
                             int w, int h, int average) {
  const PredictRows kernel = w == 16 ? rows_kernel<16>(hx != 0, hy != 0, average != 0)
                                     : rows_kernel<8>(hx != 0, hy != 0, average != 0);
  kernel(dst, dst_stride, src, src_stride, h);
}

#endif
