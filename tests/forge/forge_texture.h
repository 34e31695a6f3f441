// Texture and palette items (types 9 and 13): PS2 pixel modes 0, 2 and 19 with swizzling and
// palettes, and the Wii tiled formats I4, I8, IA8, RGB5A3, RGBA8 and CMPR.
#pragma once
#include "tests/forge/forge_io.h"

#include <cstdint>
#include <vector>

// PS2 texture header, 36 bytes little-endian: mode at 4, flags at 7 (0x40 swizzled),
// width at 8, height at 10, palette name (string index) at 32.
ForgeBytes forge_texture_ps2_header(uint8_t mode, uint8_t flags, uint16_t width, uint16_t height,
                                    uint32_t palette_name);
// Wii texture header, 16 bytes in the bundle's byte order: format (32-bit) at 4, width at 8,
// height at 10.
ForgeBytes forge_texture_wii_header(uint32_t format, uint16_t width, uint16_t height, int big_endian);

// PS2 16-bit pixel: red bits 0-4, green 5-9, blue 10-14, alpha bit 15.
uint16_t forge_ps2_rgba16(uint8_t r5, uint8_t g5, uint8_t b5, int alpha);
// Mode-2 pixel data, little-endian.
ForgeBytes forge_ps2_pixels16(const std::vector<uint16_t>& pixels);
// The swizzled form of a linear 8-bit image, placing pixel (x, y) at the PS2 8-bit swizzle
// position. Width a multiple of 16 and height a multiple of 4.
ForgeBytes forge_ps2_swizzle8(const std::vector<uint8_t>& linear, int width, int height);
// A palette item's bulk: 256 RGBA entries (alpha 0..128) stored in the PS2 order, entry k at
// position k with its bits 3 and 4 exchanged.
ForgeBytes forge_ps2_palette(const std::vector<uint8_t>& entries_rgba);

// Wii tiled pixel data. `values` has one stored value per pixel, rows top to bottom:
// I4 0..15, I8 the byte, IA8 (alpha << 8) | intensity, RGB5A3 the 16-bit value, RGBA8
// (r << 24) | (g << 16) | (b << 8) | a. Pixels of tiles hanging over the edge are written 0.
ForgeBytes forge_wii_pixels(uint32_t format, int width, int height, const std::vector<uint32_t>& values);

// One 4 x 4 CMPR block: two RGB565 colours and one byte of 2-bit indices per row, leftmost
// pixel in the top bits.
struct ForgeCmprBlock {
  uint16_t color0;
  uint16_t color1;
  uint8_t rows[4];
};
// CMPR data from blocks given in image order, ceil(width / 4) across and ceil(height / 4)
// down; blocks of an 8 x 8 tile that lie outside that grid are written 0.
ForgeBytes forge_wii_cmpr(int width, int height, const std::vector<ForgeCmprBlock>& blocks);
uint16_t forge_rgb565(uint8_t r5, uint8_t g6, uint8_t b5);
