#include "render/screenshot.h"

#include <GL/gl.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/crc32.h"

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

// The same read as RGBA, which GL hands over without a conversion, with the alpha dropped in
// place; null when the buffer cannot be had.
static uint8_t* read_pixels_fast(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  size_t count = (size_t)width * (size_t)height;
  uint8_t* pixels = (uint8_t*)std::calloc(count, 4);
  if (!pixels) return nullptr;
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  for (size_t i = 0; i < count; i++) {
    pixels[3 * i] = pixels[4 * i];
    pixels[3 * i + 1] = pixels[4 * i + 1];
    pixels[3 * i + 2] = pixels[4 * i + 2];
  }
  return pixels;
}

namespace {

enum : size_t {
  STORED_BLOCK_MAX = 65535,
  ADLER_MOD = 65521,
  ADLER_RUN = 5552,  // bytes summed before the modulo is due: s2 stays below 2^32
};

uint8_t* put_u32_be(uint8_t* out, uint32_t v) {
  out[0] = (uint8_t)(v >> 24);
  out[1] = (uint8_t)(v >> 16);
  out[2] = (uint8_t)(v >> 8);
  out[3] = (uint8_t)v;
  return out + 4;
}

// Continues an Adler-32 (s1, s2) over the bytes, taking the modulo once per run.
void adler_update(uint32_t* s1, uint32_t* s2, const uint8_t* p, size_t n) {
  uint32_t a = *s1, b = *s2;
  while (n > 0) {
    size_t run = n < ADLER_RUN ? n : ADLER_RUN;
    n -= run;
    for (size_t i = 0; i < run; i++) {
      a += p[i];
      b += a;
    }
    p += run;
    a %= ADLER_MOD;
    b %= ADLER_MOD;
  }
  *s1 = a;
  *s2 = b;
}

// A chunk whose data was written at `at` + 8: its length and type before, its CRC after.
uint8_t* finish_chunk(uint8_t* at, const char* type, size_t size) {
  put_u32_be(at, (uint32_t)size);
  std::memcpy(at + 4, type, 4);
  return put_u32_be(at + 8 + size, crc32_update(0, at + 4, size + 4));
}

}  // namespace

// The whole PNG file of an RGB picture given bottom row first, built in one buffer: the image
// data (rows from the top down, each after its filter byte 0) goes straight into the stored
// blocks of the zlib stream, and the Adler-32 runs over each block as it is filled.
// The file is malloc'ed into *file with its size in *file_size; -1 when it cannot be.
static int build_png(const uint8_t* pixels, int width, int height, uint8_t** file, size_t* file_size) {
  size_t row = (size_t)width * 3;
  size_t data_size = (size_t)height * (row + 1);
  size_t blocks = (data_size + STORED_BLOCK_MAX - 1) / STORED_BLOCK_MAX;
  if (data_size > 0xFFFFFFFFu - 5 * blocks - 6 - 64) return -1;  // beyond a chunk's length
  size_t z_size = 2 + data_size + 5 * blocks + 4;
  *file_size = 8 + (12 + 13) + (12 + z_size) + 12;
  uint8_t* out = (uint8_t*)std::malloc(*file_size);
  if (!out) return -1;
  *file = out;

  static const uint8_t signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  std::memcpy(out, signature, 8);
  uint8_t* ihdr = out + 8;
  uint8_t* p = put_u32_be(ihdr + 8, (uint32_t)width);
  p = put_u32_be(p, (uint32_t)height);
  p[0] = 8;  // bit depth
  p[1] = 2;  // RGB
  p[2] = p[3] = p[4] = 0;
  uint8_t* idat = finish_chunk(ihdr, "IHDR", 13);

  uint8_t* z = idat + 8;
  z[0] = 0x78;
  z[1] = 0x01;
  uint8_t* at = z + 2;
  uint32_t s1 = 1, s2 = 0;
  size_t done = 0;  // image-data bytes written
  int y = 0;
  size_t in_row = 0;  // bytes of row y written, the filter byte counted
  while (done < data_size) {
    size_t len = data_size - done < STORED_BLOCK_MAX ? data_size - done : STORED_BLOCK_MAX;
    at[0] = done + len == data_size ? 1 : 0;
    at[1] = (uint8_t)len;
    at[2] = (uint8_t)(len >> 8);
    at[3] = (uint8_t)~len;
    at[4] = (uint8_t)(~len >> 8);
    uint8_t* payload = at + 5;
    size_t filled = 0;
    while (filled < len) {
      if (in_row == 0) {
        payload[filled++] = 0;  // filter byte: none
        in_row = 1;
        continue;
      }
      size_t take = row + 1 - in_row;
      if (take > len - filled) take = len - filled;
      const uint8_t* src = pixels + (size_t)(height - 1 - y) * row + (in_row - 1);
      std::memcpy(payload + filled, src, take);
      filled += take;
      in_row += take;
      if (in_row == row + 1) {
        in_row = 0;
        y++;
      }
    }
    adler_update(&s1, &s2, payload, len);
    at = payload + len;
    done += len;
  }
  put_u32_be(at, (s2 << 16) | s1);
  uint8_t* iend = finish_chunk(idat, "IDAT", z_size);
  finish_chunk(iend, "IEND", 0);
  return 0;
}

int shot_write_png(const char* path, int width, int height) {
  if (!path || !*path) {
    errno = ENOENT;
    return -1;
  }
  uint8_t* pixels = read_pixels_fast(width, height);
  if (!pixels) {
    errno = width <= 0 || height <= 0 ? EINVAL : ENOMEM;
    return -1;
  }
  uint8_t* file = nullptr;
  size_t file_size = 0;
  int built = build_png(pixels, width, height, &file, &file_size);
  std::free(pixels);
  if (built != 0) {
    errno = ENOMEM;
    return -1;
  }

  std::vector<char> temp(std::strlen(path) + 5);
  std::snprintf(temp.data(), temp.size(), "%s.tmp", path);
  FILE* f = std::fopen(temp.data(), "wb");
  if (!f) {
    const int error = errno;
    std::free(file);
    errno = error;
    return -1;
  }
  // The first failing step's errno is the reason the caller reports.
  int error = 0;
  if (std::fwrite(file, 1, file_size, f) != file_size) error = errno ? errno : EIO;
  std::free(file);
  if (std::fflush(f) != 0 && !error) error = errno ? errno : EIO;
  if (std::fclose(f) != 0 && !error) error = errno ? errno : EIO;
  if (!error && std::rename(temp.data(), path) != 0) error = errno ? errno : EIO;
  if (error) {
    std::remove(temp.data());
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
