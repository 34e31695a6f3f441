#include "common/crc32.h"

static uint32_t g_table[256];
static int g_table_ready = 0;

static void build_table() {
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    g_table[i] = c;
  }
  g_table_ready = 1;
}

uint32_t crc32_update(uint32_t previous, const void* data, size_t length) {
  if (!data) return 0;
  if (length == 0) return previous;
  if (!g_table_ready) build_table();
  const uint8_t* p = (const uint8_t*)data;
  uint32_t c = previous ^ 0xFFFFFFFFu;
  for (size_t i = 0; i < length; i++) c = g_table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}
