// Bounds-checked access to untrusted bytes (game data, save files, scripts, move logs).
// Every load checks its span in 64-bit arithmetic and fails instead of reading past the buffer.
#pragma once
#include <cstdint>
#include <cstddef>

// 1 when [offset, offset + length) lies inside a buffer of `size` bytes, without overflow.
int bytes_range_ok(uint64_t size, uint64_t offset, uint64_t length);
// 1 when count * elem_size bytes from offset fit; the product is checked for overflow too.
int bytes_array_ok(uint64_t size, uint64_t offset, uint64_t count, uint64_t elem_size);

// Random-access loads: 0 on success, -1 (out untouched) when the span is outside the buffer.
int bytes_u8(const uint8_t* data, uint64_t size, uint64_t offset, uint8_t* out);
int bytes_u16le(const uint8_t* data, uint64_t size, uint64_t offset, uint16_t* out);
int bytes_u16be(const uint8_t* data, uint64_t size, uint64_t offset, uint16_t* out);
int bytes_u32le(const uint8_t* data, uint64_t size, uint64_t offset, uint32_t* out);
int bytes_u32be(const uint8_t* data, uint64_t size, uint64_t offset, uint32_t* out);
int bytes_u64le(const uint8_t* data, uint64_t size, uint64_t offset, uint64_t* out);
int bytes_f32le(const uint8_t* data, uint64_t size, uint64_t offset, float* out);
int bytes_f32be(const uint8_t* data, uint64_t size, uint64_t offset, float* out);
// A NUL-terminated string starting at offset; fails when no NUL lies inside the buffer.
// On success *out points at the string and *length (when given) is its length without the NUL.
int bytes_cstr(const uint8_t* data, uint64_t size, uint64_t offset, const char** out, uint64_t* length);

// Unchecked loads for spans the caller has already checked.
static inline uint16_t load_u16le(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
static inline uint16_t load_u16be(const uint8_t* p) { return (uint16_t)((p[0] << 8) | p[1]); }
static inline uint32_t load_u32le(const uint8_t* p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
static inline uint32_t load_u32be(const uint8_t* p) {
  return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | (uint32_t)p[3];
}
static inline void store_u16le(uint8_t* p, uint16_t v) { p[0] = (uint8_t)v; p[1] = (uint8_t)(v >> 8); }
static inline void store_u16be(uint8_t* p, uint16_t v) { p[0] = (uint8_t)(v >> 8); p[1] = (uint8_t)v; }
static inline void store_u32le(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v; p[1] = (uint8_t)(v >> 8); p[2] = (uint8_t)(v >> 16); p[3] = (uint8_t)(v >> 24);
}
static inline void store_u32be(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)(v >> 24); p[1] = (uint8_t)(v >> 16); p[2] = (uint8_t)(v >> 8); p[3] = (uint8_t)v;
}

// Sequential reader: a cursor over a buffer in one byte order. A failed read sets `failed`,
// returns 0 and leaves the cursor where it was; later reads keep failing until br_clear_error.
struct ByteReader {
  const uint8_t* data;
  uint64_t size;
  uint64_t pos;
  int big_endian;
  int failed;
};

void br_init(ByteReader* r, const void* data, uint64_t size, int big_endian);
int br_seek(ByteReader* r, uint64_t pos);        // 0, or -1 past the end (pos == size is allowed)
int br_skip(ByteReader* r, uint64_t count);      // 0 or -1
uint64_t br_remaining(const ByteReader* r);
uint8_t br_u8(ByteReader* r);
uint16_t br_u16(ByteReader* r);
uint32_t br_u32(ByteReader* r);
int32_t br_i32(ByteReader* r);
float br_f32(ByteReader* r);
// A pointer to the next `count` bytes (and the cursor past them), or null.
const uint8_t* br_bytes(ByteReader* r, uint64_t count);
static inline void br_clear_error(ByteReader* r) { r->failed = 0; }
