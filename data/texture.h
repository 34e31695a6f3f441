// Texture items (bundle item type 9) decoded to plain RGBA8 images: the PS2 pixel modes
// 0, 2 and 19 (optionally swizzled, with palettes) and the Wii tiled formats.
#pragma once
#include <cstdint>

struct Bundle;
struct BundleItem;

// PS2 pixel modes.
enum {
  TEXTURE_PS2_RGBA32 = 0,
  TEXTURE_PS2_RGBA16 = 2,
  TEXTURE_PS2_INDEX8 = 19,
};
// Flag byte 7 of a PS2 texture header: the pixel data is swizzled.
enum { TEXTURE_PS2_SWIZZLED = 0x40 };

// Wii formats.
enum {
  TEXTURE_WII_I4 = 0,
  TEXTURE_WII_I8 = 1,
  TEXTURE_WII_IA8 = 3,
  TEXTURE_WII_RGB5A3 = 5,
  TEXTURE_WII_RGBA8 = 6,
  TEXTURE_WII_CMPR = 14,
};

enum {
  TEXTURE_PS2_HEADER_MIN = 36,
  TEXTURE_WII_HEADER_MIN = 16,
  TEXTURE_PALETTE_BYTES = 1024,
};

// Decodes a texture item to RGBA8 (rows top to bottom, no padding). 0 with a new buffer of
// width * height * 4 bytes that the caller frees with free(), or -1 with the outputs untouched.
int texture_decode_rgba(const Bundle* bundle, const BundleItem* item, uint8_t** out_pixels,
                        int* out_width, int* out_height);

// Writes the linear 8-bit image of a swizzled PS2 8-bit image of the same size. Source
// positions that fall outside width * height bytes read as index 0.
void texture_unswizzle8(const uint8_t* src, uint8_t* dst, int width, int height);
