/*
 * Loads numbers and strings from a byte buffer, either at an absolute offset or through a cursor
 * that moves past what it reads. The offset-based number loads share one range test and write
 * their result only when it passes. The cursor functions keep pos at or below size and set a
 * failed flag that sticks, so a caller can run a series of reads and test the flag once at the
 * end.
 */
#include "data/byte_reader.h"

#include <cstring>

// Testing offset first keeps size - offset from wrapping, and offset + length is never formed.
// With size 100 and offset 90, length 10 passes and 11 fails.
int bytes_range_ok(uint64_t size, uint64_t offset, uint64_t length) {
  return offset <= size && length <= size - offset;
}

int bytes_array_ok(uint64_t size, uint64_t offset, uint64_t count, uint64_t elem_size) {
  // For elem_size 4 the limit is 2^62 - 1: a count of 2^62 would wrap the product to 0 and pass
  // the range test. Zero-sized elements skip the division.
  if (elem_size != 0 && count > UINT64_MAX / elem_size) return 0;
  return bytes_range_ok(size, offset, count * elem_size);
}

int bytes_u8(const uint8_t* data, uint64_t size, uint64_t offset, uint8_t* out) {
  if (!data || !bytes_range_ok(size, offset, 1)) return -1;
  *out = data[offset];
  return 0;
}

int bytes_u16le(const uint8_t* data, uint64_t size, uint64_t offset, uint16_t* out) {
  if (!data || !bytes_range_ok(size, offset, 2)) return -1;
  *out = load_u16le(data + offset);
  return 0;
}

int bytes_u16be(const uint8_t* data, uint64_t size, uint64_t offset, uint16_t* out) {
  if (!data || !bytes_range_ok(size, offset, 2)) return -1;
  *out = load_u16be(data + offset);
  return 0;
}

int bytes_u32le(const uint8_t* data, uint64_t size, uint64_t offset, uint32_t* out) {
  if (!data || !bytes_range_ok(size, offset, 4)) return -1;
  *out = load_u32le(data + offset);
  return 0;
}

int bytes_u32be(const uint8_t* data, uint64_t size, uint64_t offset, uint32_t* out) {
  if (!data || !bytes_range_ok(size, offset, 4)) return -1;
  *out = load_u32be(data + offset);
  return 0;
}

int bytes_u64le(const uint8_t* data, uint64_t size, uint64_t offset, uint64_t* out) {
  if (!data || !bytes_range_ok(size, offset, 8)) return -1;
  *out = (uint64_t)load_u32le(data + offset) | ((uint64_t)load_u32le(data + offset + 4) << 32);
  return 0;
}

int bytes_f32le(const uint8_t* data, uint64_t size, uint64_t offset, float* out) {
  uint32_t bits;
  if (bytes_u32le(data, size, offset, &bits) != 0) return -1;
  std::memcpy(out, &bits, 4);
  return 0;
}

int bytes_f32be(const uint8_t* data, uint64_t size, uint64_t offset, float* out) {
  uint32_t bits;
  if (bytes_u32be(data, size, offset, &bits) != 0) return -1;
  std::memcpy(out, &bits, 4);
  return 0;
}

int bytes_cstr(const uint8_t* data, uint64_t size, uint64_t offset, const char** out, uint64_t* length) {
  // Even an empty string needs its NUL, so offset == size fails.
  if (!data || offset >= size) return -1;
  const void* nul = std::memchr(data + offset, 0, (size_t)(size - offset));
  if (!nul) return -1;
  *out = (const char*)(data + offset);
  if (length) *length = (uint64_t)((const uint8_t*)nul - (data + offset));
  return 0;
}

void br_init(ByteReader* r, const void* data, uint64_t size, int big_endian) {
  r->data = (const uint8_t*)data;
  // A null buffer counts as empty, so reading a byte from it fails instead of dereferencing null.
  r->size = data ? size : 0;
  r->pos = 0;
  r->big_endian = big_endian;
  r->failed = 0;
}

// Moves the cursor even while failed is set but does not clear the flag, so reads after a good
// seek still fail until br_clear_error.
int br_seek(ByteReader* r, uint64_t pos) {
  if (pos > r->size) {
    r->failed = 1;
    return -1;
  }
  r->pos = pos;
  return 0;
}

int br_skip(ByteReader* r, uint64_t count) {
  if (r->failed || !bytes_range_ok(r->size, r->pos, count)) {
    r->failed = 1;
    return -1;
  }
  r->pos += count;
  return 0;
}

uint64_t br_remaining(const ByteReader* r) { return r->size - r->pos; }

// The typed reads below take their bytes here, which gives them one shared check, cursor step and
// failure flag.
const uint8_t* br_bytes(ByteReader* r, uint64_t count) {
  if (r->failed || !bytes_range_ok(r->size, r->pos, count)) {
    r->failed = 1;
    return nullptr;
  }
  const uint8_t* p = r->data + r->pos;
  r->pos += count;
  return p;
}

uint8_t br_u8(ByteReader* r) {
  const uint8_t* p = br_bytes(r, 1);
  return p ? p[0] : 0;
}

uint16_t br_u16(ByteReader* r) {
  const uint8_t* p = br_bytes(r, 2);
  if (!p) return 0;
  return r->big_endian ? load_u16be(p) : load_u16le(p);
}

uint32_t br_u32(ByteReader* r) {
  const uint8_t* p = br_bytes(r, 4);
  if (!p) return 0;
  return r->big_endian ? load_u32be(p) : load_u32le(p);
}

int32_t br_i32(ByteReader* r) { return (int32_t)br_u32(r); }

float br_f32(ByteReader* r) {
  uint32_t bits = br_u32(r);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}
