#include "common/crc32.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define CRC32_HAVE_CLMUL_PATH 1
#endif

// Eight tables, built on first use: table 0 is the byte-wise table; table k gives the CRC of
// a byte followed by k zero bytes, so eight bytes are folded in per step.
static uint32_t g_table[8][256];
static int g_table_ready = 0;

static void build_table() {
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    g_table[0][i] = c;
  }
  for (uint32_t i = 0; i < 256; i++)
    for (int k = 1; k < 8; k++) g_table[k][i] = (g_table[k - 1][i] >> 8) ^ g_table[0][g_table[k - 1][i] & 0xFF];
  g_table_ready = 1;
}

#if defined(CRC32_HAVE_CLMUL_PATH)
// Carry-less multiplication folding (x86-64 processors with PCLMULQDQ, chosen at run time): four
// 128-bit lanes folded over 64-byte steps, then into one lane, a 64-bit fold and a Barrett
// reduction, in the reflected domain. Takes the register (not the CRC), needs length >= 64 and a
// multiple of 16, and returns the register.
__attribute__((target("pclmul,sse4.1"))) static uint32_t crc32_clmul(uint32_t c, const uint8_t* p, size_t length) {
  // Powers of x modulo the polynomial (reflected) that move a lane 64 bytes and 16 bytes on, the
  // one of the 64-bit fold, and the polynomial with its Barrett quotient.
  alignas(16) static const uint64_t k1k2[2] = {0x0154442bd4, 0x01c6e41596};
  alignas(16) static const uint64_t k3k4[2] = {0x01751997d0, 0x00ccaa009e};
  alignas(16) static const uint64_t k5k0[2] = {0x0163cd6124, 0};
  alignas(16) static const uint64_t poly[2] = {0x01db710641, 0x01f7011641};
  __m128i x1 = _mm_loadu_si128((const __m128i*)p), x2 = _mm_loadu_si128((const __m128i*)(p + 16));
  __m128i x3 = _mm_loadu_si128((const __m128i*)(p + 32)), x4 = _mm_loadu_si128((const __m128i*)(p + 48));
  x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128((int)c));
  __m128i k = _mm_load_si128((const __m128i*)k1k2);
  p += 64;
  length -= 64;
  for (; length >= 64; p += 64, length -= 64) {
    const __m128i a1 = _mm_clmulepi64_si128(x1, k, 0x00), a2 = _mm_clmulepi64_si128(x2, k, 0x00);
    const __m128i a3 = _mm_clmulepi64_si128(x3, k, 0x00), a4 = _mm_clmulepi64_si128(x4, k, 0x00);
    x1 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x1, k, 0x11), a1), _mm_loadu_si128((const __m128i*)p));
    x2 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x2, k, 0x11), a2), _mm_loadu_si128((const __m128i*)(p + 16)));
    x3 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x3, k, 0x11), a3), _mm_loadu_si128((const __m128i*)(p + 32)));
    x4 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x4, k, 0x11), a4), _mm_loadu_si128((const __m128i*)(p + 48)));
  }
  // Four lanes into one, then the remaining 16-byte steps.
  k = _mm_load_si128((const __m128i*)k3k4);
  const __m128i rest[3] = {x2, x3, x4};
  for (const __m128i& next : rest)
    x1 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x1, k, 0x11), _mm_clmulepi64_si128(x1, k, 0x00)), next);
  for (; length >= 16; p += 16, length -= 16)
    x1 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x1, k, 0x11), _mm_clmulepi64_si128(x1, k, 0x00)),
                       _mm_loadu_si128((const __m128i*)p));
  // 128 bits to 64, then to 32 with the Barrett reduction.
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k, 0x10));
  k = _mm_loadl_epi64((const __m128i*)k5k0);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x00), _mm_srli_si128(x1, 4));
  k = _mm_load_si128((const __m128i*)poly);
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), k, 0x00);
  return (uint32_t)_mm_extract_epi32(_mm_xor_si128(x1, t), 1);
}

// 1 when the processor has the carry-less multiply (and SSE4.1), asked once.
static int clmul_usable() {
  static const int usable = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return usable;
}
#endif

uint32_t crc32_update(uint32_t previous, const void* data, size_t length) {
  if (!data) return 0;
  if (length == 0) return previous;
  if (!g_table_ready) build_table();
  const uint8_t* p = (const uint8_t*)data;
  uint32_t c = previous ^ 0xFFFFFFFFu;
#if defined(CRC32_HAVE_CLMUL_PATH)
  if (length >= 64 && clmul_usable()) {
    const size_t bulk = length & ~(size_t)15;
    c = crc32_clmul(c, p, bulk);
    p += bulk;
    length -= bulk;
  }
#endif
  for (; length >= 8; length -= 8, p += 8) {
    // The first four bytes fold into the running value (little-endian order of the bytes).
    uint32_t lo = c ^ ((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
    c = g_table[7][lo & 0xFF] ^ g_table[6][(lo >> 8) & 0xFF] ^ g_table[5][(lo >> 16) & 0xFF] ^ g_table[4][lo >> 24] ^
        g_table[3][p[4]] ^ g_table[2][p[5]] ^ g_table[1][p[6]] ^ g_table[0][p[7]];
  }
  for (; length > 0; length--, p++) c = g_table[0][(c ^ *p) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}
