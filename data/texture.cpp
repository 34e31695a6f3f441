#include "data/texture.h"

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "data/bundle.h"
#include "data/byte_reader.h"

namespace {

enum { ITEM_TEXTURE = 9, ITEM_PALETTE = 13 };

// n-bit value expanded to 8 bits: floor(v * 255 / (2^n - 1)), as one multiply and shift (the
// constants give exactly that for every n-bit value; 16-bit products, so SSE2 can use them too).
inline uint32_t expand5(uint32_t v) { return (v * 1053u) >> 7; }
inline uint32_t expand6(uint32_t v) { return (v * 259u + 3u) >> 6; }
inline uint32_t expand3(uint32_t v) { return (v * 583u) >> 4; }

// PS2 alpha runs 0..128; 128 and above is opaque.
inline uint8_t ps2_alpha(uint8_t a) { return a < 128 ? (uint8_t)(a * 2) : 255; }

inline int swap_bits34(int k) { return (k & ~0x18) | ((k & 0x08) << 1) | ((k & 0x10) >> 1); }

// One RGBA pixel as the 32-bit word whose bytes in memory are r, g, b, a.
inline uint32_t pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  const uint8_t p[4] = {(uint8_t)r, (uint8_t)g, (uint8_t)b, (uint8_t)a};
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline void store_px(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

uint8_t* alloc_image(uint64_t width, uint64_t height) {
  uint64_t bytes = width * height * 4;
  return (uint8_t*)std::malloc(bytes ? bytes : 1);
}

// Builds the 256-entry RGBA palette of a mode-19 texture; 0 or -1.
int build_palette(const Bundle* bundle, uint32_t name, uint32_t palette[256]) {
  if (!bundle) return -1;
  const char* text = bundle_string(bundle, name);
  if (std::strcmp(text, "_Alpha8") == 0 || std::strcmp(text, "_Intensity8") == 0) {
    int alpha = text[1] == 'A';
    for (uint32_t k = 0; k < 256; k++) palette[k] = alpha ? pack(255, 255, 255, k) : pack(k, k, k, 255);
    return 0;
  }
  const BundleItem* pal = bundle_item_by_name(bundle, name);
  if (!pal || pal->type != ITEM_PALETTE || !pal->bulk_data || pal->bulk_length < TEXTURE_PALETTE_BYTES)
    return -1;
  for (int k = 0; k < 256; k++) {
    const uint8_t* s = pal->bulk_data + swap_bits34(k) * 4;
    palette[k] = pack(s[0], s[1], s[2], ps2_alpha(s[3]));
  }
  return 0;
}

// Each index through the palette.
void map_indices(const uint8_t* idx, const uint32_t* palette, uint8_t* dst, uint64_t n) {
  for (uint64_t i = 0; i < n; i++) store_px(dst + i * 4, palette[idx[i]]);
}

// Row y of the linear image of a swizzled 8-bit image (see texture_unswizzle8). Within a 16 x 16
// block, x mod 8 picks a 32-bit column word and bit 3 of x the byte pair inside it (x and x + 8
// share the word), so every source byte is read exactly once. The pair is not taken from bit 2
// of x: x and x + 8 would then read one byte, and half of every block would never be read.
void unswizzle_row(const uint8_t* src, uint64_t w, uint64_t limit, uint64_t y, uint8_t* out) {
  const uint64_t swap = (((y + 2) / 4) & 1) ? 4 : 0;
  const uint64_t row = ((y & ~3ull) / 2 + (y & 1)) & 7;
  const uint64_t row_base = (y & ~15ull) * w + row * w * 2;
  const uint64_t byte_y = (y / 2) & 1;
  uint64_t x = 0;
#if defined(__SSE2__)
  // A whole 16-pixel group reads the 32 bytes from row_base + 2x: in each 32-bit word k the
  // byte pair of x = k (low half) and x = k + 8 (high half), byte_y choosing within the pair;
  // the swap turns the words by four.
  const __m128i low_bytes = _mm_set1_epi16(0x00FF), low_halves = _mm_set1_epi32(0xFFFF);
  for (; x + 16 <= w && row_base + 2 * x + 32 <= limit; x += 16) {
    __m128i a = _mm_loadu_si128((const __m128i*)(src + row_base + 2 * x));
    __m128i b = _mm_loadu_si128((const __m128i*)(src + row_base + 2 * x + 16));
    if (byte_y) {
      a = _mm_srli_epi16(a, 8);
      b = _mm_srli_epi16(b, 8);
    } else {
      a = _mm_and_si128(a, low_bytes);
      b = _mm_and_si128(b, low_bytes);
    }
    const __m128i first = _mm_packs_epi32(_mm_and_si128(a, low_halves), _mm_and_si128(b, low_halves));
    const __m128i second = _mm_packs_epi32(_mm_srli_epi32(a, 16), _mm_srli_epi32(b, 16));
    __m128i v = _mm_packus_epi16(first, second);
    if (swap) v = _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1));
    _mm_storeu_si128((__m128i*)(out + x), v);
  }
#endif
  for (; x < w; x++) {
    const uint64_t at = row_base + (x & ~15ull) * 2 + ((x + swap) & 7) * 4 + byte_y + ((x / 8) & 1) * 2;
    out[x] = at < limit ? src[at] : 0;
  }
}

void decode_rgba32(const uint8_t* src, uint8_t* img, uint64_t pixels) {
  uint64_t i = 0;
#if defined(__SSE2__)
  // Alpha added to itself with saturation: 2a below 128, else 255.
  const __m128i alpha = _mm_set1_epi32((int)0xFF000000u);
  for (; i + 4 <= pixels; i += 4) {
    const __m128i v = _mm_loadu_si128((const __m128i*)(src + i * 4));
    _mm_storeu_si128((__m128i*)(img + i * 4), _mm_adds_epu8(v, _mm_and_si128(v, alpha)));
  }
#endif
  for (; i < pixels; i++) {
    img[i * 4 + 0] = src[i * 4 + 0];
    img[i * 4 + 1] = src[i * 4 + 1];
    img[i * 4 + 2] = src[i * 4 + 2];
    img[i * 4 + 3] = ps2_alpha(src[i * 4 + 3]);
  }
}

void decode_rgba16(const uint8_t* src, uint8_t* img, uint64_t pixels) {
  uint64_t i = 0;
#if defined(__SSE2__)
  const __m128i top5 = _mm_set1_epi16(0xF8), low_byte = _mm_set1_epi16(0xFF);
  for (; i + 8 <= pixels; i += 8) {
    const __m128i v = _mm_loadu_si128((const __m128i*)(src + i * 2));
    const __m128i r = _mm_and_si128(_mm_slli_epi16(v, 3), top5);
    const __m128i g = _mm_and_si128(_mm_srli_epi16(v, 2), top5);
    const __m128i b = _mm_and_si128(_mm_srli_epi16(v, 7), top5);
    const __m128i a = _mm_and_si128(_mm_srai_epi16(v, 15), low_byte);
    const __m128i rg = _mm_or_si128(r, _mm_slli_epi16(g, 8)), ba = _mm_or_si128(b, _mm_slli_epi16(a, 8));
    _mm_storeu_si128((__m128i*)(img + i * 4), _mm_unpacklo_epi16(rg, ba));
    _mm_storeu_si128((__m128i*)(img + i * 4 + 16), _mm_unpackhi_epi16(rg, ba));
  }
#endif
  for (; i < pixels; i++) {
    uint16_t v = load_u16le(src + i * 2);
    store_px(img + i * 4, pack((v & 0x1F) << 3, ((v >> 5) & 0x1F) << 3, ((v >> 10) & 0x1F) << 3, (v & 0x8000) ? 255 : 0));
  }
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
    decode_rgba32(src, img, pixels);
  } else if (mode == TEXTURE_PS2_RGBA16) {
    if (src_len < pixels * 2) return -1;
    img = alloc_image(w, h);
    if (!img) return -1;
    decode_rgba16(src, img, pixels);
  } else if (mode == TEXTURE_PS2_INDEX8) {
    if (src_len < pixels) return -1;
    uint32_t palette[256];
    if (build_palette(bundle, load_u32le(hdr + 32), palette) != 0) return -1;
    // A swizzled image is first unswizzled into a linear copy of its indices.
    uint8_t* linear = nullptr;
    if (flags & TEXTURE_PS2_SWIZZLED) {
      linear = (uint8_t*)std::malloc(pixels ? pixels : 1);
      if (!linear) return -1;
      texture_unswizzle8(src, linear, (int)w, (int)h);
    }
    img = alloc_image(w, h);
    if (!img) {
      std::free(linear);
      return -1;
    }
    map_indices(linear ? linear : src, palette, img, pixels);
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

// One 4 x 4 CMPR (DXT1-style) block into rows of `stride` bytes.
[[maybe_unused]] inline void decode_cmpr_block(const uint8_t* s, uint8_t* out, uint64_t stride) {
  const uint32_t v0 = load_u16be(s), v1 = load_u16be(s + 2);
  const uint32_t r0 = expand5(v0 >> 11), g0 = expand6((v0 >> 5) & 0x3F), b0 = expand5(v0 & 0x1F);
  const uint32_t r1 = expand5(v1 >> 11), g1 = expand6((v1 >> 5) & 0x3F), b1 = expand5(v1 & 0x1F);
  uint32_t c[4];
  c[0] = pack(r0, g0, b0, 255);
  c[1] = pack(r1, g1, b1, 255);
  if (v0 > v1) {
    c[2] = pack((2 * r0 + r1) / 3, (2 * g0 + g1) / 3, (2 * b0 + b1) / 3, 255);
    c[3] = pack((r0 + 2 * r1) / 3, (g0 + 2 * g1) / 3, (b0 + 2 * b1) / 3, 255);
  } else {
    c[2] = pack((r0 + r1) / 2, (g0 + g1) / 2, (b0 + b1) / 2, 255);
    c[3] = 0;
  }
  for (int y = 0; y < 4; y++, out += stride) {
    const uint32_t bits = s[4 + y];
    const uint64_t left = c[bits >> 6] | (uint64_t)c[(bits >> 4) & 3] << 32;
    const uint64_t right = c[(bits >> 2) & 3] | (uint64_t)c[bits & 3] << 32;
    std::memcpy(out, &left, 8);
    std::memcpy(out + 8, &right, 8);
  }
}

[[maybe_unused]] inline uint32_t rgb5a3(uint32_t v) {
  if (v & 0x8000) return pack(expand5((v >> 10) & 0x1F), expand5((v >> 5) & 0x1F), expand5(v & 0x1F), 255);
  return pack(((v >> 8) & 0xF) * 17, ((v >> 4) & 0xF) * 17, (v & 0xF) * 17, expand3((v >> 12) & 7));
}

#if defined(__SSE2__)
// Eight pixels from 16-bit lanes holding r | g << 8 and b | a << 8: the first four into `out`,
// the other four into `next` (the tile's next row, or the next four pixels of the same row).
inline void store_rgba8(__m128i rg, __m128i ba, uint8_t* out, uint8_t* next) {
  _mm_storeu_si128((__m128i*)out, _mm_unpacklo_epi16(rg, ba));
  _mm_storeu_si128((__m128i*)next, _mm_unpackhi_epi16(rg, ba));
}

// Eight intensities (bytes 0..7 of v) as grey pixels with alpha equal to the intensity.
inline void store_intensity8(__m128i v, uint8_t* out) {
  const __m128i twice = _mm_unpacklo_epi8(v, v);
  _mm_storeu_si128((__m128i*)out, _mm_unpacklo_epi16(twice, twice));
  _mm_storeu_si128((__m128i*)(out + 16), _mm_unpackhi_epi16(twice, twice));
}

// Eight big-endian RGB5A3 values (two tile rows of four) into pixels.
inline void rgb5a3_x8(const uint8_t* s, uint8_t* out, uint8_t* next) {
  const __m128i raw = _mm_loadu_si128((const __m128i*)s);
  const __m128i v = _mm_or_si128(_mm_slli_epi16(raw, 8), _mm_srli_epi16(raw, 8));
  const __m128i five = _mm_set1_epi16(0x1F), four = _mm_set1_epi16(0xF), three = _mm_set1_epi16(7);
  const __m128i k5 = _mm_set1_epi16(1053), k4 = _mm_set1_epi16(17), k3 = _mm_set1_epi16(583);
  // Top bit set: 5-bit channels, opaque.
  const __m128i r5 = _mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(_mm_srli_epi16(v, 10), five), k5), 7);
  const __m128i g5 = _mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(_mm_srli_epi16(v, 5), five), k5), 7);
  const __m128i b5 = _mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(v, five), k5), 7);
  // Top bit clear: 4-bit channels times 17, 3-bit alpha.
  const __m128i r4 = _mm_mullo_epi16(_mm_and_si128(_mm_srli_epi16(v, 8), four), k4);
  const __m128i g4 = _mm_mullo_epi16(_mm_and_si128(_mm_srli_epi16(v, 4), four), k4);
  const __m128i b4 = _mm_mullo_epi16(_mm_and_si128(v, four), k4);
  const __m128i a3 = _mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(_mm_srli_epi16(v, 12), three), k3), 4);
  const __m128i rg5 = _mm_or_si128(r5, _mm_slli_epi16(g5, 8)), ba5 = _mm_or_si128(b5, _mm_set1_epi16((short)0xFF00));
  const __m128i rg4 = _mm_or_si128(r4, _mm_slli_epi16(g4, 8)), ba4 = _mm_or_si128(b4, _mm_slli_epi16(a3, 8));
  const __m128i opaque = _mm_srai_epi16(v, 15);
  const __m128i rg = _mm_or_si128(_mm_and_si128(opaque, rg5), _mm_andnot_si128(opaque, rg4));
  const __m128i ba = _mm_or_si128(_mm_and_si128(opaque, ba5), _mm_andnot_si128(opaque, ba4));
  store_rgba8(rg, ba, out, next);
}
// One 8 x 8 CMPR tile (four 4 x 4 blocks) at once. Lanes hold the blocks' colours 0 and 1 side
// by side, so one formula with each lane's neighbour gives colour 2 in the even lanes and colour
// 3 in the odd ones; each pixel then picks its colour by the two bits of its index.
inline void decode_cmpr_tile(const uint8_t* s, uint8_t* out, uint64_t stride) {
  const __m128i l0 = _mm_loadu_si128((const __m128i*)s), l1 = _mm_loadu_si128((const __m128i*)(s + 16));
  const __m128i t = _mm_unpacklo_epi32(l0, l1), u = _mm_unpackhi_epi32(l0, l1);
  const __m128i raw = _mm_unpacklo_epi32(t, u);  // colour words of blocks 0..3
  const __m128i idx = _mm_unpackhi_epi32(t, u);  // index words of blocks 0..3
  const __m128i v = _mm_or_si128(_mm_slli_epi16(raw, 8), _mm_srli_epi16(raw, 8));
  const __m128i r = _mm_srli_epi16(_mm_mullo_epi16(_mm_srli_epi16(v, 11), _mm_set1_epi16(1053)), 7);
  const __m128i g = _mm_srli_epi16(
      _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(_mm_srli_epi16(v, 5), _mm_set1_epi16(0x3F)), _mm_set1_epi16(259)),
                    _mm_set1_epi16(3)),
      6);
  const __m128i b = _mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(v, _mm_set1_epi16(0x1F)), _mm_set1_epi16(1053)), 7);
#define CMPR_NEIGHBOUR(x) _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1))
  // Four colours where colour 0's value is greater (unsigned), decided in the even lane and
  // copied to its odd neighbour.
  const __m128i sign = _mm_set1_epi16((short)0x8000);
  const __m128i greater = _mm_cmpgt_epi16(_mm_xor_si128(v, sign), _mm_xor_si128(CMPR_NEIGHBOUR(v), sign));
  const __m128i four = _mm_shufflehi_epi16(_mm_shufflelo_epi16(greater, _MM_SHUFFLE(2, 2, 0, 0)), _MM_SHUFFLE(2, 2, 0, 0));
  // Three colours: colour 3 (the odd lanes) is transparent black.
  const __m128i odd = _mm_set1_epi32((int)0xFFFF0000u);
  const __m128i keep = _mm_or_si128(four, _mm_andnot_si128(odd, _mm_set1_epi16(-1)));
  const __m128i third = _mm_set1_epi16(21846);  // (x * 21846) >> 16 is x / 3 for x <= 765
  __m128i mixed[3];
  const __m128i ch[3] = {r, g, b};
  for (int k = 0; k < 3; k++) {
    const __m128i n = CMPR_NEIGHBOUR(ch[k]);
    const __m128i by3 = _mm_mulhi_epu16(_mm_add_epi16(_mm_add_epi16(ch[k], ch[k]), n), third);
    const __m128i by2 = _mm_srli_epi16(_mm_add_epi16(ch[k], n), 1);
    mixed[k] = _mm_and_si128(_mm_or_si128(_mm_and_si128(four, by3), _mm_andnot_si128(four, by2)), keep);
  }
#undef CMPR_NEIGHBOUR
  const __m128i opaque = _mm_set1_epi16((short)0xFF00);
  const __m128i rg01 = _mm_or_si128(r, _mm_slli_epi16(g, 8)), ba01 = _mm_or_si128(b, opaque);
  const __m128i rg23 = _mm_or_si128(mixed[0], _mm_slli_epi16(mixed[1], 8));
  const __m128i ba23 = _mm_or_si128(mixed[2], _mm_and_si128(opaque, keep));
  const __m128i c01_lo = _mm_unpacklo_epi16(rg01, ba01), c01_hi = _mm_unpackhi_epi16(rg01, ba01);
  const __m128i c23_lo = _mm_unpacklo_epi16(rg23, ba23), c23_hi = _mm_unpackhi_epi16(rg23, ba23);
  // Each block's four colours, and where its rows go.
  const __m128i palettes[4] = {_mm_unpacklo_epi64(c01_lo, c23_lo), _mm_unpackhi_epi64(c01_lo, c23_lo),
                               _mm_unpacklo_epi64(c01_hi, c23_hi), _mm_unpackhi_epi64(c01_hi, c23_hi)};
  uint8_t* const corners[4] = {out, out + 16, out + 4 * stride, out + 4 * stride + 16};
  // Pixel x of a row takes index bits 7 - 2x (high) and 6 - 2x (low) of the row's byte.
  const __m128i low_bits = _mm_set_epi32(0x01, 0x04, 0x10, 0x40), high_bits = _mm_set_epi32(0x02, 0x08, 0x20, 0x80);
  alignas(16) uint32_t words[4];
  _mm_store_si128((__m128i*)words, idx);
  for (int k = 0; k < 4; k++) {
    const __m128i p = palettes[k];
    const __m128i c0 = _mm_shuffle_epi32(p, 0x00), c2 = _mm_shuffle_epi32(p, 0xAA);
    const __m128i x01 = _mm_xor_si128(c0, _mm_shuffle_epi32(p, 0x55));
    const __m128i x23 = _mm_xor_si128(c2, _mm_shuffle_epi32(p, 0xFF));
    uint8_t* row = corners[k];
    for (int y = 0; y < 4; y++, row += stride) {
      const __m128i bits = _mm_set1_epi32((int)((words[k] >> (8 * y)) & 0xFF));
      const __m128i lo = _mm_cmpeq_epi32(_mm_and_si128(bits, low_bits), low_bits);
      const __m128i hi = _mm_cmpeq_epi32(_mm_and_si128(bits, high_bits), high_bits);
      const __m128i first = _mm_xor_si128(c0, _mm_and_si128(x01, lo));
      const __m128i second = _mm_xor_si128(c2, _mm_and_si128(x23, lo));
      _mm_storeu_si128((__m128i*)row, _mm_xor_si128(first, _mm_and_si128(_mm_xor_si128(first, second), hi)));
    }
  }
}
#endif

// Decodes one tile (already bounds-checked) into rows of `stride` bytes; every row and column of
// the tile is written.
void decode_wii_tile(uint32_t format, const uint8_t* s, uint8_t* out, uint64_t stride) {
  switch (format) {
    case TEXTURE_WII_I4:
      for (int y = 0; y < 8; y++, out += stride) {
#if defined(__SSE2__)
        // Four bytes, high nibble first, each nibble times 17 (n << 4 | n).
        uint32_t four;
        std::memcpy(&four, s + y * 4, 4);
        const __m128i v = _mm_cvtsi32_si128((int)four), nibble = _mm_set1_epi8(0x0F);
        const __m128i n = _mm_unpacklo_epi8(_mm_and_si128(_mm_srli_epi16(v, 4), nibble), _mm_and_si128(v, nibble));
        store_intensity8(_mm_or_si128(n, _mm_slli_epi16(n, 4)), out);
#else
        for (int x = 0; x < 8; x++) {
          const uint32_t v = ((s[y * 4 + x / 2] >> ((x & 1) ? 0 : 4)) & 0x0F) * 17;
          store_px(out + x * 4, v * 0x01010101u);
        }
#endif
      }
      break;
    case TEXTURE_WII_I8:
      for (int y = 0; y < 4; y++, out += stride) {
#if defined(__SSE2__)
        store_intensity8(_mm_loadl_epi64((const __m128i*)(s + y * 8)), out);
#else
        for (int x = 0; x < 8; x++) store_px(out + x * 4, s[y * 8 + x] * 0x01010101u);
#endif
      }
      break;
    case TEXTURE_WII_IA8:
#if defined(__SSE2__)
      // Lanes of alpha | intensity << 8 become (i | i << 8) and (i | a << 8).
      for (int y = 0; y < 4; y += 2, out += 2 * stride) {
        const __m128i v = _mm_loadu_si128((const __m128i*)(s + y * 8));
        const __m128i i = _mm_srli_epi16(v, 8);
        store_rgba8(_mm_or_si128(i, _mm_slli_epi16(i, 8)), _mm_or_si128(i, _mm_slli_epi16(v, 8)), out, out + stride);
      }
#else
      for (int y = 0; y < 4; y++, out += stride)
        for (int x = 0; x < 4; x++) {
          const uint8_t* p = s + (y * 4 + x) * 2;
          store_px(out + x * 4, pack(p[1], p[1], p[1], p[0]));
        }
#endif
      break;
    case TEXTURE_WII_RGB5A3:
#if defined(__SSE2__)
      for (int y = 0; y < 4; y += 2, out += 2 * stride) rgb5a3_x8(s + y * 8, out, out + stride);
#else
      for (int y = 0; y < 4; y++, out += stride)
        for (int x = 0; x < 4; x++) store_px(out + x * 4, rgb5a3(load_u16be(s + (y * 4 + x) * 2)));
#endif
      break;
    case TEXTURE_WII_RGBA8:
#if defined(__SSE2__)
      // Lanes of a | r << 8 and g | b << 8 become (r | g << 8) and (b | a << 8).
      for (int y = 0; y < 4; y += 2, out += 2 * stride) {
        const __m128i ar = _mm_loadu_si128((const __m128i*)(s + y * 8));
        const __m128i gb = _mm_loadu_si128((const __m128i*)(s + 32 + y * 8));
        store_rgba8(_mm_or_si128(_mm_srli_epi16(ar, 8), _mm_slli_epi16(gb, 8)),
                    _mm_or_si128(_mm_srli_epi16(gb, 8), _mm_slli_epi16(ar, 8)), out, out + stride);
      }
#else
      for (int y = 0; y < 4; y++, out += stride)
        for (int x = 0; x < 4; x++) {
          const int i = y * 4 + x;
          store_px(out + x * 4, pack(s[i * 2 + 1], s[32 + i * 2], s[32 + i * 2 + 1], s[i * 2]));
        }
#endif
      break;
    case TEXTURE_WII_CMPR:
#if defined(__SSE2__)
      decode_cmpr_tile(s, out, stride);
#else
      decode_cmpr_block(s, out, stride);
      decode_cmpr_block(s + 8, out + 4 * 4, stride);
      decode_cmpr_block(s + 16, out + 4 * stride, stride);
      decode_cmpr_block(s + 24, out + 4 * stride + 4 * 4, stride);
#endif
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
  const uint64_t stride = (uint64_t)w * 4;
  uint8_t tile[8 * 8 * 4];
  const uint8_t* src = item->bulk_data;
  for (uint64_t ty = 0; ty < down; ty++) {
    const uint64_t y0 = ty * f->tile_h;
    const uint64_t rows = h - y0 < f->tile_h ? h - y0 : f->tile_h;
    for (uint64_t tx = 0; tx < across; tx++, src += f->tile_bytes) {
      const uint64_t x0 = tx * f->tile_w;
      const uint64_t cols = w - x0 < f->tile_w ? w - x0 : f->tile_w;
      uint8_t* at = img + y0 * stride + x0 * 4;
      if (rows == f->tile_h && cols == f->tile_w) {
        decode_wii_tile(format, src, at, stride);
        continue;
      }
      // A tile that hangs over the edge: decoded aside, its inside part copied.
      decode_wii_tile(format, src, tile, f->tile_w * 4);
      for (uint64_t r = 0; r < rows; r++) std::memcpy(at + r * stride, tile + r * f->tile_w * 4, cols * 4);
    }
  }
  *out = img;
  *out_w = (int)w;
  *out_h = (int)h;
  return 0;
}

}  // namespace

void texture_unswizzle8(const uint8_t* src, uint8_t* dst, int width, int height) {
  if (width <= 0 || height <= 0) return;
  const uint64_t w = (uint64_t)width, limit = w * (uint64_t)height;
  for (uint64_t y = 0; y < (uint64_t)height; y++) unswizzle_row(src, w, limit, y, dst + y * w);
}

int texture_decode_rgba(const Bundle* bundle, const BundleItem* item, uint8_t** out_pixels,
                        int* out_width, int* out_height) {
  if (!item || item->type != ITEM_TEXTURE || !item->bulk_data || item->bulk_length == 0)
    return -1;
  if (item->big_endian) return decode_wii(item, out_pixels, out_width, out_height);
  return decode_ps2(bundle, item, out_pixels, out_width, out_height);
}
