#include "render/screenshot.h"

#include <GL/gl.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/crc32.h"  // the chunk CRCs: the program's one CRC-32, which pads and profiles use too
#include "common/save_file.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The read buffer's RGB pixels as OpenGL gives them (bottom row first); null when the
// buffer cannot be had.
static uint8_t* read_pixels(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  size_t size = (size_t)width * (size_t)height * 3;
  uint8_t* pixels = (uint8_t*)std::calloc(size, 1);
  if (!pixels) return nullptr;
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels);
  return pixels;
}

// The same read as RGBA, which GL hands over without a conversion; rows bottom first, four
// bytes a pixel. Null when the buffer cannot be had.
static uint8_t* read_pixels_rgba(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  uint8_t* pixels = (uint8_t*)std::calloc((size_t)width * (size_t)height, 4);
  if (!pixels) return nullptr;
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  return pixels;
}

namespace {

enum : size_t {
  STORED_BLOCK_MAX = 65535,
  STORED_HEADER = 5,
  ADLER_MOD = 65521,
  ADLER_RUN = 5552,  // bytes summed before the modulo is due: s2 stays below 2^32
  BATCH_BYTES = 96 * 1024,  // staged rows per write: still in the cache when the write copies them
};

uint8_t* put_u32_be(uint8_t* out, uint32_t v) {
  out[0] = (uint8_t)(v >> 24);
  out[1] = (uint8_t)(v >> 16);
  out[2] = (uint8_t)(v >> 8);
  out[3] = (uint8_t)v;
  return out + 4;
}

// A pixel row's RGB bytes from its RGBA pixels, with the Adler-32 (s1, s2) continued over them.
void rgba_to_rgb_adler(const uint8_t* src, uint8_t* dst, size_t pixels, uint32_t* s1, uint32_t* s2) {
  uint32_t a = *s1, b = *s2;
  size_t i = 0;
#if defined(__SSE2__)
  // Four pixels a step: their 12 colour bytes are packed together (a 16-byte store whose last four
  // bytes the next step overwrites, so the row's last pixel is left to the plain loop); s1 gains
  // their sum, s2 gains 12 x s1 before the step plus the bytes weighted 12 down to 1. A run of
  // steps stays short enough for 32-bit sums.
  const __m128i zero = _mm_setzero_si128(), colour = _mm_set1_epi32(0x00FFFFFF);
  const __m128i lane_low3 = _mm_set1_epi64x(0x0000000000FFFFFFll), lane_next3 = _mm_set1_epi64x(0x0000FFFFFF000000ll);
  const __m128i first6 = _mm_set_epi32(0, 0, 0x0000FFFF, (int)0xFFFFFFFFu);
  const __m128i next6 = _mm_set_epi32(0, (int)0xFFFFFFFFu, (int)0xFFFF0000u, 0);
  const __m128i weights_lo = _mm_set_epi16(0, 7, 8, 9, 0, 10, 11, 12), weights_hi = _mm_set_epi16(0, 1, 2, 3, 0, 4, 5, 6);
  const size_t RUN_STEPS = ADLER_RUN / 12;
  while (i + 5 <= pixels) {
    size_t steps = (pixels - 1 - i) / 4;
    if (steps > RUN_STEPS) steps = RUN_STEPS;
    __m128i sum = zero, before = zero, weighted = zero;
    for (size_t k = 0; k < steps; k++, i += 4, src += 16, dst += 12) {
      const __m128i rgb = _mm_and_si128(_mm_loadu_si128((const __m128i*)src), colour);
      const __m128i pairs = _mm_or_si128(_mm_and_si128(rgb, lane_low3), _mm_and_si128(_mm_srli_epi64(rgb, 8), lane_next3));
      _mm_storeu_si128((__m128i*)dst, _mm_or_si128(_mm_and_si128(pairs, first6), _mm_and_si128(_mm_srli_si128(pairs, 2), next6)));
      before = _mm_add_epi32(before, sum);
      sum = _mm_add_epi32(sum, _mm_sad_epu8(rgb, zero));
      weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(rgb, zero), weights_lo));
      weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(rgb, zero), weights_hi));
    }
    alignas(16) uint32_t lanes[3][4];
    _mm_store_si128((__m128i*)lanes[0], sum);
    _mm_store_si128((__m128i*)lanes[1], before);
    _mm_store_si128((__m128i*)lanes[2], weighted);
    b += a * (uint32_t)(12 * steps) + 12 * (lanes[1][0] + lanes[1][2]) + lanes[2][0] + lanes[2][1] + lanes[2][2] +
         lanes[2][3];
    a += lanes[0][0] + lanes[0][2];
    a %= ADLER_MOD;
    b %= ADLER_MOD;
  }
#endif
  for (; i < pixels; i++, src += 4, dst += 3) {
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
    a += src[0];
    b += a;
    a += src[1];
    b += a;
    a += src[2];
    b += a;
    if ((i & 1023) == 1023) {
      a %= ADLER_MOD;
      b %= ADLER_MOD;
    }
  }
  *s1 = a % ADLER_MOD;
  *s2 = b % ADLER_MOD;
}

// The PNG as it is written: the file, the running CRC of the chunk being written, the Adler-32
// of the image data, and how far the stored blocks have got.
struct PngOut {
  FILE* file;
  int failed;
  uint32_t crc;
  uint32_t s1, s2;
  size_t data_size;  // image data of the whole picture
  size_t data_done;  // image data written so far
};

void out_write(PngOut* o, const uint8_t* bytes, size_t n) {
  o->crc = crc32_update(o->crc, bytes, n);
  if (!o->failed && std::fwrite(bytes, 1, n, o->file) != n) o->failed = 1;
}

// Starts a chunk: its length and type; the CRC starts at the type.
void chunk_begin(PngOut* o, const char* type, uint32_t length) {
  uint8_t head[8];
  put_u32_be(head, length);
  std::memcpy(head + 4, type, 4);
  if (!o->failed && std::fwrite(head, 1, 4, o->file) != 4) o->failed = 1;
  o->crc = 0;
  out_write(o, head + 4, 4);
}

void chunk_end(PngOut* o) {
  uint8_t tail[4];
  put_u32_be(tail, o->crc);
  if (!o->failed && std::fwrite(tail, 1, 4, o->file) != 4) o->failed = 1;
}

// The stored-block header due before image-data byte `at`.
void stored_header(const PngOut* o, size_t at, uint8_t* out) {
  const size_t len = o->data_size - at < STORED_BLOCK_MAX ? o->data_size - at : STORED_BLOCK_MAX;
  out[0] = at + len == o->data_size ? 1 : 0;
  out[1] = (uint8_t)len;
  out[2] = (uint8_t)(len >> 8);
  out[3] = (uint8_t)~len;
  out[4] = (uint8_t)(~len >> 8);
}

// Most bytes one row of image data takes in the stream: the row and the stored-block headers
// that can begin inside it.
size_t staged_row_max(size_t width) {
  const size_t row = 1 + 3 * width;
  return row + STORED_HEADER * (row / STORED_BLOCK_MAX + 2);
}

// Stages one row of image data (filter byte 0, then the RGB bytes of the RGBA pixels) as it goes
// into the stored blocks, with the header of every block that begins inside it, at `out`; the
// Adler-32 and the CRC run over it. Returns the bytes staged. `out` may not overlap the pixels.
size_t stage_row(PngOut* o, const uint8_t* rgba, size_t width, uint8_t* out) {
  const size_t row = 1 + 3 * width;
  const size_t first = o->data_done;
  // Block starts inside [first, first + row): multiples of the block size.
  const size_t next_start = (first + STORED_BLOCK_MAX - 1) / STORED_BLOCK_MAX * STORED_BLOCK_MAX;
  const size_t starts = next_start < first + row ? (first + row - 1 - next_start) / STORED_BLOCK_MAX + 1 : 0;
  // The row goes in after room for its headers, then the pieces are moved forward around them.
  uint8_t* data = out + STORED_HEADER * starts;
  data[0] = 0;
  o->s2 = (o->s2 + o->s1) % ADLER_MOD;  // the filter byte adds 0 to s1
  rgba_to_rgb_adler(rgba, data + 1, width, &o->s1, &o->s2);
  size_t done = 0;
  for (size_t at = 0; at < row;) {
    const size_t absolute = first + at;
    if (absolute % STORED_BLOCK_MAX == 0) {
      stored_header(o, absolute, out + done);
      done += STORED_HEADER;
    }
    const size_t to_boundary = STORED_BLOCK_MAX - absolute % STORED_BLOCK_MAX;
    const size_t take = row - at < to_boundary ? row - at : to_boundary;
    if (out + done != data + at) std::memmove(out + done, data + at, take);
    done += take;
    at += take;
  }
  o->data_done += row;
  o->crc = crc32_update(o->crc, out, done);
  return done;
}

void out_raw(PngOut* o, const uint8_t* bytes, size_t n) {
  if (!o->failed && std::fwrite(bytes, 1, n, o->file) != n) o->failed = 1;
}

}  // namespace

// The PNG written straight to the file: IHDR, then the IDAT chunk, whose zlib stream is the
// image data (rows from the top down, each after its filter byte 0) in stored blocks, then IEND;
// the CRC-32 and the Adler-32 run along. The rows are made from the RGBA picture as GL gives it
// (bottom row first), which this uses up: the rows already sent have left their room at the
// picture's end, where the next rows are staged, a batch of up to BATCH_BYTES per write, without
// another buffer; the top row (and any row while that room is too small) goes through
// `row_buffer`.
static int write_png_file(FILE* file, uint8_t* rgba, int width, int height, uint8_t* row_buffer) {
  const size_t w = (size_t)width, h = (size_t)height, row = 1 + 3 * w, in_row = 4 * w;
  const size_t data_size = h * row;
  const size_t blocks = (data_size + STORED_BLOCK_MAX - 1) / STORED_BLOCK_MAX;
  const size_t z_size = 2 + data_size + STORED_HEADER * blocks + 4;
  PngOut o{file, 0, 0, 1, 0, data_size, 0};

  static const uint8_t signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  out_raw(&o, signature, 8);
  uint8_t ihdr[13];
  uint8_t* p = put_u32_be(ihdr, (uint32_t)width);
  p = put_u32_be(p, (uint32_t)height);
  p[0] = 8;  // bit depth
  p[1] = 2;  // RGB
  p[2] = p[3] = p[4] = 0;
  chunk_begin(&o, "IHDR", 13);
  out_write(&o, ihdr, 13);
  chunk_end(&o);

  chunk_begin(&o, "IDAT", (uint32_t)z_size);
  static const uint8_t zlib_header[2] = {0x78, 0x01};
  out_write(&o, zlib_header, 2);
  const size_t most = staged_row_max(w);
  size_t y = 0;  // rows sent, from the top
  while (y < h && !o.failed) {
    // Rows 0..y-1 were the last y rows of the picture.
    uint8_t* room = rgba + (h - y) * in_row;
    size_t rows = y * in_row / most;
    if (rows > BATCH_BYTES / most) rows = BATCH_BYTES / most;
    if (rows > h - y) rows = h - y;
    if (rows == 0) {  // no room yet (the top row, or rows narrower than their staging)
      room = row_buffer;
      rows = 1;
    }
    size_t staged = 0;
    for (size_t k = 0; k < rows; k++, y++) staged += stage_row(&o, rgba + (h - 1 - y) * in_row, w, room + staged);
    out_raw(&o, room, staged);
  }
  uint8_t adler[4];
  put_u32_be(adler, (o.s2 << 16) | o.s1);
  out_write(&o, adler, 4);
  chunk_end(&o);
  chunk_begin(&o, "IEND", 0);
  chunk_end(&o);
  return o.failed ? -1 : 0;
}

int shot_write_png(const char* path, int width, int height) {
  if (!path || !*path) {
    errno = ENOENT;
    return -1;
  }
  if (width <= 0 || height <= 0) {
    errno = EINVAL;
    return -1;
  }
  const size_t row = 1 + 3 * (size_t)width, data_size = (size_t)height * row;
  const size_t blocks = (data_size + STORED_BLOCK_MAX - 1) / STORED_BLOCK_MAX;
  if (data_size > 0xFFFFFFFFu - STORED_HEADER * blocks - 6 - 64) {  // beyond a chunk's length
    errno = EFBIG;
    return -1;
  }
  uint8_t* row_buffer = (uint8_t*)std::malloc(staged_row_max((size_t)width));
  uint8_t* pixels = row_buffer ? read_pixels_rgba(width, height) : nullptr;
  if (!pixels) {
    std::free(row_buffer);
    errno = ENOMEM;
    return -1;
  }
  SaveFile save;
  if (save_open(&save, path, ".tmp.XXXXXX", 0) != 0) {
    const int error = errno;
    std::free(pixels);
    std::free(row_buffer);
    errno = error;
    return -1;
  }
  // Unbuffered: the rows are written from the writer's own buffers in few large writes. The
  // first failing step's errno is the reason the caller reports.
  std::setvbuf(save.file, nullptr, _IONBF, 0);
  errno = 0;
  int error = write_png_file(save.file, pixels, width, height, row_buffer) != 0 ? (errno ? errno : EIO) : 0;
  std::free(pixels);
  std::free(row_buffer);
  if (!error && save_finish(&save) != 0) error = errno ? errno : EIO;
  if (error) {
    save_discard(&save);
    errno = error;
    return -1;
  }
  return 0;
}

int shot_write_raw(FILE* file, int width, int height) {
  if (!file) {
    errno = EBADF;
    return -1;
  }
  uint8_t* pixels = read_pixels(width, height);
  if (!pixels) {
    errno = width <= 0 || height <= 0 ? EINVAL : ENOMEM;
    return -1;
  }
  size_t size = (size_t)width * (size_t)height * 3;
  errno = 0;
  size_t written = std::fwrite(pixels, 1, size, file);
  const int error = errno ? errno : EIO;
  std::free(pixels);
  if (written == size) return 0;
  errno = error;
  return -1;
}
