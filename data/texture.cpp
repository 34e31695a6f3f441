#include "data/texture.h"

#include <cstdlib>
#include <cstring>

#include "data/bundle.h"
#include "data/byte_reader.h"

namespace {

enum { ITEM_TEXTURE = 9, ITEM_PALETTE = 13 };

// n-bit value expanded to 8 bits: floor(v * 255 / (2^n - 1)).
inline uint8_t expand_bits(uint32_t v, uint32_t bits) {
  return (uint8_t)(v * 255u / ((1u << bits) - 1u));
}

// PS2 alpha runs 0..128; 128 and above is opaque.
inline uint8_t ps2_alpha(uint8_t a) { return a < 128 ? (uint8_t)(a * 2) : 255; }

inline int swap_bits34(int k) { return (k & ~0x18) | ((k & 0x08) << 1) | ((k & 0x10) >> 1); }

uint8_t* alloc_image(uint64_t width, uint64_t height) {
  uint64_t bytes = width * height * 4;
  return (uint8_t*)std::malloc(bytes ? bytes : 1);
}

// Builds the 256-entry RGBA palette of a mode-19 texture; 0 or -1.
int build_palette(const Bundle* bundle, uint32_t name, uint8_t palette[256 * 4]) {
  if (!bundle) return -1;
  const char* text = bundle_string(bundle, name);
  if (std::strcmp(text, "_Alpha8") == 0 || std::strcmp(text, "_Intensity8") == 0) {
    int alpha = text[1] == 'A';
    for (int k = 0; k < 256; k++) {
      uint8_t* p = palette + k * 4;
      if (alpha) {
        p[0] = p[1] = p[2] = 255;
        p[3] = (uint8_t)k;
      } else {
        p[0] = p[1] = p[2] = (uint8_t)k;
        p[3] = 255;
      }
    }
    return 0;
  }
  const BundleItem* pal = bundle_item_by_name(bundle, name);
  if (!pal || pal->type != ITEM_PALETTE || !pal->bulk_data || pal->bulk_length < TEXTURE_PALETTE_BYTES)
    return -1;
  for (int k = 0; k < 256; k++) {
    const uint8_t* s = pal->bulk_data + swap_bits34(k) * 4;
    uint8_t* p = palette + k * 4;
    p[0] = s[0];
    p[1] = s[1];
    p[2] = s[2];
    p[3] = ps2_alpha(s[3]);
  }
  return 0;
}

int decode_ps2(const Bundle* bundle, const BundleItem* item, uint8_t** out, int* out_w, int* out_h) {
  const uint8_t* hdr = item->header_data;
  if (!hdr || item->header_length < TEXTURE_PS2_HEADER_MIN) return -1;
  uint8_t mode = hdr[4];
  uint8_t flags = hdr[7];
  uint32_t w = load_u16le(hdr + 8);
  uint32_t h = load_u16le(hdr + 10);
  uint64_t pixels = (uint64_t)w * h;
  const uint8_t* src = item->bulk_data;
  uint64_t src_len = item->bulk_length;
  uint8_t* img = nullptr;

  if (mode == TEXTURE_PS2_RGBA32) {
    if (src_len < pixels * 4) return -1;
    img = alloc_image(w, h);
    if (!img) return -1;
    for (uint64_t i = 0; i < pixels; i++) {
      img[i * 4 + 0] = src[i * 4 + 0];
      img[i * 4 + 1] = src[i * 4 + 1];
      img[i * 4 + 2] = src[i * 4 + 2];
      img[i * 4 + 3] = ps2_alpha(src[i * 4 + 3]);
    }
  } else if (mode == TEXTURE_PS2_RGBA16) {
    if (src_len < pixels * 2) return -1;
    img = alloc_image(w, h);
    if (!img) return -1;
    for (uint64_t i = 0; i < pixels; i++) {
      uint16_t v = load_u16le(src + i * 2);
      img[i * 4 + 0] = (uint8_t)((v & 0x1F) << 3);
      img[i * 4 + 1] = (uint8_t)(((v >> 5) & 0x1F) << 3);
      img[i * 4 + 2] = (uint8_t)(((v >> 10) & 0x1F) << 3);
      img[i * 4 + 3] = (v & 0x8000) ? 255 : 0;
    }
  } else if (mode == TEXTURE_PS2_INDEX8) {
    if (src_len < pixels) return -1;
    uint8_t palette[256 * 4];
    if (build_palette(bundle, load_u32le(hdr + 32), palette) != 0) return -1;
    uint8_t* linear = nullptr;
    if (flags & TEXTURE_PS2_SWIZZLED) {
      linear = (uint8_t*)std::malloc(pixels ? pixels : 1);
      if (!linear) return -1;
      texture_unswizzle8(src, linear, (int)w, (int)h);
      src = linear;
    }
    img = alloc_image(w, h);
    if (!img) {
      std::free(linear);
      return -1;
    }
    uint32_t* dst = (uint32_t*)img;
    const uint32_t* table = (const uint32_t*)(void*)palette;
    for (uint64_t i = 0; i < pixels; i++) std::memcpy(dst + i, table + src[i], 4);
    std::free(linear);
  } else {
    return -1;
  }
  *out = img;
  *out_w = (int)w;
  *out_h = (int)h;
  return 0;
}

struct WiiFormat {
  uint32_t format;
  uint32_t tile_w, tile_h, tile_bytes;
};

const WiiFormat WII_FORMATS[] = {
    {TEXTURE_WII_I4, 8, 8, 32},     {TEXTURE_WII_I8, 8, 4, 32},   {TEXTURE_WII_IA8, 4, 4, 32},
    {TEXTURE_WII_RGB5A3, 4, 4, 32}, {TEXTURE_WII_RGBA8, 4, 4, 64}, {TEXTURE_WII_CMPR, 8, 8, 32},
};

inline void put(uint8_t* p, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  p[0] = r;
  p[1] = g;
  p[2] = b;
  p[3] = a;
}

// One 4 x 4 CMPR (DXT1-style) block into a tile of `stride` pixels per row.
void decode_cmpr_block(const uint8_t* s, uint8_t* tile, uint32_t stride) {
  uint16_t v0 = load_u16be(s), v1 = load_u16be(s + 2);
  uint8_t c[4][4];
  put(c[0], expand_bits(v0 >> 11, 5), expand_bits((v0 >> 5) & 0x3F, 6), expand_bits(v0 & 0x1F, 5), 255);
  put(c[1], expand_bits(v1 >> 11, 5), expand_bits((v1 >> 5) & 0x3F, 6), expand_bits(v1 & 0x1F, 5), 255);
  if (v0 > v1) {
    for (int i = 0; i < 3; i++) {
      c[2][i] = (uint8_t)((2 * c[0][i] + c[1][i]) / 3);
      c[3][i] = (uint8_t)((c[0][i] + 2 * c[1][i]) / 3);
    }
    c[2][3] = c[3][3] = 255;
  } else {
    for (int i = 0; i < 3; i++) c[2][i] = (uint8_t)((c[0][i] + c[1][i]) / 2);
    c[2][3] = 255;
    put(c[3], 0, 0, 0, 0);
  }
  for (int y = 0; y < 4; y++) {
    uint8_t bits = s[4 + y];
    for (int x = 0; x < 4; x++) {
      int index = (bits >> (6 - 2 * x)) & 3;
      std::memcpy(tile + (y * stride + x) * 4, c[index], 4);
    }
  }
}

// Decodes one tile (already bounds-checked) into `tile`, tile_w pixels per row.
void decode_wii_tile(uint32_t format, const uint8_t* s, uint8_t* tile) {
  switch (format) {
    case TEXTURE_WII_I4:
      for (int i = 0; i < 64; i++) {
        uint8_t v = (uint8_t)(((s[i / 2] >> ((i & 1) ? 0 : 4)) & 0x0F) * 17);
        put(tile + i * 4, v, v, v, v);
      }
      break;
    case TEXTURE_WII_I8:
      for (int i = 0; i < 32; i++) put(tile + i * 4, s[i], s[i], s[i], s[i]);
      break;
    case TEXTURE_WII_IA8:
      for (int i = 0; i < 16; i++) put(tile + i * 4, s[i * 2 + 1], s[i * 2 + 1], s[i * 2 + 1], s[i * 2]);
      break;
    case TEXTURE_WII_RGB5A3:
      for (int i = 0; i < 16; i++) {
        uint16_t v = load_u16be(s + i * 2);
        if (v & 0x8000)
          put(tile + i * 4, expand_bits((v >> 10) & 0x1F, 5), expand_bits((v >> 5) & 0x1F, 5),
              expand_bits(v & 0x1F, 5), 255);
        else
          put(tile + i * 4, (uint8_t)(((v >> 8) & 0xF) * 17), (uint8_t)(((v >> 4) & 0xF) * 17),
              (uint8_t)((v & 0xF) * 17), expand_bits((v >> 12) & 7, 3));
      }
      break;
    case TEXTURE_WII_RGBA8:
      for (int i = 0; i < 16; i++)
        put(tile + i * 4, s[i * 2 + 1], s[32 + i * 2], s[32 + i * 2 + 1], s[i * 2]);
      break;
    case TEXTURE_WII_CMPR:
      decode_cmpr_block(s, tile, 8);
      decode_cmpr_block(s + 8, tile + 4 * 4, 8);
      decode_cmpr_block(s + 16, tile + 4 * 8 * 4, 8);
      decode_cmpr_block(s + 24, tile + (4 * 8 + 4) * 4, 8);
      break;
  }
}

int decode_wii(const BundleItem* item, uint8_t** out, int* out_w, int* out_h) {
  const uint8_t* hdr = item->header_data;
  if (!hdr || item->header_length < TEXTURE_WII_HEADER_MIN) return -1;
  // The bundle open has already put the header's numbers into little-endian order.
  uint32_t format = load_u32le(hdr + 4);
  uint32_t w = load_u16le(hdr + 8);
  uint32_t h = load_u16le(hdr + 10);
  const WiiFormat* f = nullptr;
  for (const WiiFormat& cand : WII_FORMATS)
    if (cand.format == format) f = &cand;
  if (!f || w == 0 || h == 0) return -1;
  uint64_t across = (w + f->tile_w - 1) / f->tile_w;
  uint64_t down = (h + f->tile_h - 1) / f->tile_h;
  if ((uint64_t)item->bulk_length < across * down * f->tile_bytes) return -1;
  uint8_t* img = alloc_image(w, h);
  if (!img) return -1;
  uint8_t tile[8 * 8 * 4];
  const uint8_t* src = item->bulk_data;
  for (uint64_t ty = 0; ty < down; ty++) {
    for (uint64_t tx = 0; tx < across; tx++) {
      decode_wii_tile(format, src, tile);
      src += f->tile_bytes;
      uint64_t x0 = tx * f->tile_w, y0 = ty * f->tile_h;
      uint64_t cols = w - x0 < f->tile_w ? w - x0 : f->tile_w;
      for (uint32_t r = 0; r < f->tile_h && y0 + r < h; r++)
        std::memcpy(img + ((y0 + r) * w + x0) * 4, tile + r * f->tile_w * 4, cols * 4);
    }
  }
  *out = img;
  *out_w = (int)w;
  *out_h = (int)h;
  return 0;
}

}  // namespace

// Within a 16 x 16 block, x mod 8 picks a 32-bit column word and bit 3 of x the byte pair
// inside it (x and x + 8 share the word), so every source byte is read exactly once.
void texture_unswizzle8(const uint8_t* src, uint8_t* dst, int width, int height) {
  if (width <= 0 || height <= 0) return;
  uint64_t w = (uint64_t)width, limit = w * (uint64_t)height;
  for (uint64_t y = 0; y < (uint64_t)height; y++) {
    uint64_t swap = (((y + 2) / 4) & 1) ? 4 : 0;
    uint64_t row = ((y & ~3ull) / 2 + (y & 1)) & 7;
    uint64_t row_base = (y & ~15ull) * w + row * w * 2;
    uint64_t byte_y = (y / 2) & 1;
    for (uint64_t x = 0; x < w; x++) {
      uint64_t at = row_base + (x & ~15ull) * 2 + ((x + swap) & 7) * 4 + byte_y + ((x / 8) & 1) * 2;
      dst[y * w + x] = at < limit ? src[at] : 0;
    }
  }
}

int texture_decode_rgba(const Bundle* bundle, const BundleItem* item, uint8_t** out_pixels,
                        int* out_width, int* out_height) {
  if (!item || item->type != ITEM_TEXTURE || !item->bulk_data || item->bulk_length == 0)
    return -1;
  if (item->big_endian) return decode_wii(item, out_pixels, out_width, out_height);
  return decode_ps2(bundle, item, out_pixels, out_width, out_height);
}
