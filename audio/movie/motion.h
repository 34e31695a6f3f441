// Motion-compensated prediction of the video decoder: one block copied or averaged from a
// reference plane at a half-sample position, whole rows at a time.
#pragma once
#include <cstdint>

// A source plane (or one field of it: every second line from a start line).
struct MoviePlaneRef {
  const uint8_t* data;
  int32_t stride;
  int32_t width;
  int32_t height;
};

// The row kernels behind movie_predict_block: the prediction from (sx, sy) with half-sample flags
// hx, hy.
void movie_predict_rows_c(uint8_t* dst, int dst_stride, const uint8_t* src, int src_stride, int hx, int hy, int w,
                          int h, int average);
#if defined(__SSE2__)
void movie_predict_rows_sse2(uint8_t* dst, int dst_stride, const uint8_t* src, int src_stride, int hx, int hy,
                             int w, int h, int average);
#endif

// Predicts the w x h block (w 16 or 8) whose top-left sample is (x, y) in plane coordinates,
// moved by (vx, vy) in half samples, into dst. A source position left of or above the plane is
// taken from 0 without the half sample; one past the right or bottom edge is moved back inside;
// a plane smaller than the block predicts nothing. average = 1 averages onto dst instead:
// (dst + prediction + 1) >> 1. Inline: the decoder calls it for every block, with constant sizes.
inline void movie_predict_block(uint8_t* dst, int dst_stride, const MoviePlaneRef* src, int x, int y, int vx, int vy,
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
