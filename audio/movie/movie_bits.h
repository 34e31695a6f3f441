// A big-endian bit reader over a byte span for the video decoder: a 64-bit cache refilled eight
// bytes at a time while they remain, byte by byte near the end, and with zero bits past the end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

struct MovieBits {
  const uint8_t* data;
  size_t size;
  size_t pos;          // next byte to load (past size: zero bytes handed out)
  uint64_t cache;      // the next bits, most significant first
  int32_t count;       // valid bits in the cache (0..63 after a refill: 56 or more)
};

static inline uint64_t movie_load_be64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}

// Tops the cache up to at least 56 bits.
static inline void movie_bits_refill(MovieBits* b) {
  if (b->pos + 8 <= b->size) {
    // Loads eight bytes; the bytes that do not fit whole are loaded again next time.
    b->cache |= movie_load_be64(b->data + b->pos) >> b->count;
    b->pos += (size_t)((63 - b->count) >> 3);
    b->count |= 56;
    return;
  }
  while (b->count < 56) {
    uint64_t byte = 0;
    if (b->pos < b->size) byte = b->data[b->pos];
    b->pos++;
    b->cache |= byte << (56 - b->count);
    b->count += 8;
  }
}

// Tops the cache up only when it holds fewer than n bits (n <= 56).
static inline void movie_bits_ensure(MovieBits* b, int n) {
  if (b->count < n) movie_bits_refill(b);
}

static inline void movie_bits_init(MovieBits* b, const uint8_t* data, size_t size) {
  b->data = data;
  b->size = size;
  b->pos = 0;
  b->cache = 0;
  b->count = 0;
  movie_bits_refill(b);
}

// The next n bits (1..32) without consuming them; the cache must hold n bits.
static inline uint32_t movie_bits_peek(const MovieBits* b, int n) { return (uint32_t)(b->cache >> (64 - n)); }
static inline void movie_bits_skip(MovieBits* b, int n) {
  b->cache <<= n;
  b->count -= n;
}
// Reads n bits (1..32), refilling first when needed.
static inline uint32_t movie_bits_get(MovieBits* b, int n) {
  if (b->count < n) movie_bits_refill(b);
  uint32_t v = movie_bits_peek(b, n);
  movie_bits_skip(b, n);
  return v;
}
static inline uint32_t movie_bits_get1(MovieBits* b) {
  if (b->count < 1) movie_bits_refill(b);
  uint32_t v = (uint32_t)(b->cache >> 63);
  movie_bits_skip(b, 1);
  return v;
}
// Bits consumed from the start of the span (zero bits past the end count too).
static inline uint64_t movie_bits_position(const MovieBits* b) {
  return (uint64_t)b->pos * 8 - (uint64_t)b->count;
}
// 1 when the reader has handed out bits past the end of its span.
static inline int movie_bits_overrun(const MovieBits* b) {
  return movie_bits_position(b) > (uint64_t)b->size * 8;
}
