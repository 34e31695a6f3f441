// The 8 x 8 inverse DCT of the video decoder: a separable single-precision transform (the
// horizontal frequencies first, then the vertical ones), each sample rounded as floor(v + 0.5),
// in portable C and, on x86-64, in SSE2.
// Coefficients are stored transposed: the coefficient of horizontal frequency u and vertical
// frequency v lies at index u * 8 + v.
#pragma once
#include <cstdint>

// Stored index of the coefficient at raster index r (v * 8 + u).
static inline int movie_idct_transposed(int r) { return (r & 7) * 8 + (r >> 3); }

// Writes the transform of `block`, clamped to 0..255, into an 8 x 8 area of a plane.
void movie_idct_put(const int16_t* block, uint8_t* dst, int stride);
// Adds the transform of `block` to the prediction in the area, clamping to 0..255.
void movie_idct_add(const int16_t* block, uint8_t* dst, int stride);
// The same for a block whose non-zero coefficients all have u < 4 and v < 4, but for
// coefficient 63 = 1 when `mismatch` is 1 (the mismatch control's toggle of a zero), kept as
// entry points of their own for the decoder's block kinds; the same result as the full transform.
void movie_idct_put_low(const int16_t* block, uint8_t* dst, int stride, int mismatch);
void movie_idct_add_low(const int16_t* block, uint8_t* dst, int stride, int mismatch);
// The value every sample of a block with only coefficient 0 transforms to (same as the full
// transform gives).
int movie_idct_dc_value(int dc);
// Fills or adds to an 8 x 8 area with one value (the DC-only case).
void movie_idct_put_dc(int value, uint8_t* dst, int stride);
void movie_idct_add_dc(int value, uint8_t* dst, int stride);

// The two implementations behind movie_idct_put / _add, giving the same samples: out holds 64
// samples (row by row).
void movie_idct_c(const int16_t* block, int16_t* out);
#if defined(__SSE2__)
#define MOVIE_IDCT_HAVE_SSE2 1
void movie_idct_sse2(const int16_t* block, int16_t* out);
#endif
