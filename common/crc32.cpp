#include "common/crc32.h"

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

uint32_t crc32_update(uint32_t previous, const void* data, size_t length) {
  if (!data) return 0;
  if (length == 0) return previous;
  if (!g_table_ready) build_table();
  const uint8_t* p = (const uint8_t*)data;
  uint32_t c = previous ^ 0xFFFFFFFFu;
  for (; length >= 8; length -= 8, p += 8) {
    // The first four bytes fold into the running value (little-endian order of the bytes).
    uint32_t lo = c ^ ((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
    c = g_table[7][lo & 0xFF] ^ g_table[6][(lo >> 8) & 0xFF] ^ g_table[5][(lo >> 16) & 0xFF] ^ g_table[4][lo >> 24] ^
        g_table[3][p[4]] ^ g_table[2][p[5]] ^ g_table[1][p[6]] ^ g_table[0][p[7]];
  }
  for (; length > 0; length--, p++) c = g_table[0][(c ^ *p) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}
