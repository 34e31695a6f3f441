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

// Predicts the w x h block (w 16 or 8) whose top-left sample is (x, y) in plane coordinates,
// moved by (vx, vy) in half samples, into dst. A source position left of or above the plane is
// taken from 0 without the half sample; one past the right or bottom edge is moved back inside;
// a plane smaller than the block predicts nothing. average = 1 averages onto dst instead:
// (dst + prediction + 1) >> 1.
void movie_predict_block(uint8_t* dst, int dst_stride, const MoviePlaneRef* src, int x, int y, int vx, int vy,
                         int w, int h, int average);

// The row kernels behind it: the prediction from (sx, sy) with half-sample flags hx, hy.
void movie_predict_rows_c(uint8_t* dst, int dst_stride, const uint8_t* src, int src_stride, int hx, int hy, int w,
                          int h, int average);
#if defined(__SSE2__)
void movie_predict_rows_sse2(uint8_t* dst, int dst_stride, const uint8_t* src, int src_stride, int hx, int hy,
                             int w, int h, int average);
#endif
