#include "render/screenshot.h"

#include <GL/gl.h>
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

static void put_u32_be(std::vector<uint8_t>* out, uint32_t v) {
  uint8_t b[4] = {(uint8_t)(v >> 24), (uint8_t)(v >> 16), (uint8_t)(v >> 8), (uint8_t)v};
  out->insert(out->end(), b, b + 4);
}

static void put_chunk(std::vector<uint8_t>* out, const char* type, const uint8_t* data, size_t size) {
  put_u32_be(out, (uint32_t)size);
  size_t start = out->size();
  out->insert(out->end(), type, type + 4);
  if (size) out->insert(out->end(), data, data + size);
  put_u32_be(out, crc32_update(0, out->data() + start, size + 4));
}

// The whole PNG file of an RGB picture given bottom row first.
static int build_png(const uint8_t* pixels, int width, int height, std::vector<uint8_t>* file) {
  size_t row = (size_t)width * 3;
  size_t data_size = (size_t)height * (row + 1);
  size_t blocks = (data_size + 65534) / 65535;
  if (data_size > 0xFFFFFFFFu - 5 * blocks - 6 - 64) return -1;  // beyond a chunk's length
  std::vector<uint8_t> z;
  z.reserve(data_size + 5 * blocks + 6);
  z.push_back(0x78);
  z.push_back(0x01);
  uint32_t s1 = 1, s2 = 0;
  size_t done = 0;
  // Image data: rows from the top of the picture down, each with filter byte 0, cut
  // into stored blocks as it goes.
  std::vector<uint8_t> data(data_size);
  for (int y = 0; y < height; y++) {
    uint8_t* dst = data.data() + (size_t)y * (row + 1);
    dst[0] = 0;
    std::memcpy(dst + 1, pixels + (size_t)(height - 1 - y) * row, row);
  }
  for (size_t i = 0; i < data_size; i++) {
    s1 = (s1 + data[i]) % 65521;
    s2 = (s2 + s1) % 65521;
  }
  while (done < data_size) {
    size_t len = data_size - done < 65535 ? data_size - done : 65535;
    z.push_back(done + len == data_size ? 1 : 0);
    z.push_back((uint8_t)len);
    z.push_back((uint8_t)(len >> 8));
    z.push_back((uint8_t)~len);
    z.push_back((uint8_t)(~len >> 8));
    z.insert(z.end(), data.begin() + (ptrdiff_t)done, data.begin() + (ptrdiff_t)(done + len));
    done += len;
  }
  put_u32_be(&z, (s2 << 16) | s1);

  static const uint8_t signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  file->assign(signature, signature + 8);
  uint8_t ihdr[13];
  for (int i = 0; i < 4; i++) {
    ihdr[i] = (uint8_t)((uint32_t)width >> (24 - 8 * i));
    ihdr[4 + i] = (uint8_t)((uint32_t)height >> (24 - 8 * i));
  }
  ihdr[8] = 8;   // bit depth
  ihdr[9] = 2;   // RGB
  ihdr[10] = 0;
  ihdr[11] = 0;
  ihdr[12] = 0;
  put_chunk(file, "IHDR", ihdr, 13);
  put_chunk(file, "IDAT", z.data(), z.size());
  put_chunk(file, "IEND", nullptr, 0);
  return 0;
}

int shot_write_png(const char* path, int width, int height) {
  if (!path || !*path) return -1;
  uint8_t* pixels = read_pixels(width, height);
  if (!pixels) return -1;
  std::vector<uint8_t> file;
  int built = build_png(pixels, width, height, &file);
  std::free(pixels);
  if (built != 0) return -1;

  std::vector<char> temp(std::strlen(path) + 5);
  std::snprintf(temp.data(), temp.size(), "%s.tmp", path);
  FILE* f = std::fopen(temp.data(), "wb");
  if (!f) return -1;
  size_t written = std::fwrite(file.data(), 1, file.size(), f);
  int flushed = std::fflush(f);
  int closed = std::fclose(f);
  if (written != file.size() || flushed != 0 || closed != 0 || std::rename(temp.data(), path) != 0) {
    std::remove(temp.data());
    return -1;
  }
  return 0;
}

int shot_write_raw(FILE* file, int width, int height) {
  if (!file) return -1;
  uint8_t* pixels = read_pixels(width, height);
  if (!pixels) return -1;
  size_t size = (size_t)width * (size_t)height * 3;
  size_t written = std::fwrite(pixels, 1, size, file);
  std::free(pixels);
  return written == size ? 0 : -1;
}
