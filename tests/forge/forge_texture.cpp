/*
 * Builds the bytes of PS2 and Wii texture items, so that a test knows where each pixel ends up.
 * The PS2 functions lay out a header, pack 16-bit pixels, and move 8-bit pixels and palette
 * entries to their stored places. The Wii functions write a header and cut an image into tiles,
 * keeping each tile's pixels together. They share no state: each returns a fresh buffer, and none
 * joins a header to its pixels.
 */
#include "tests/forge/forge_texture.h"

ForgeBytes forge_texture_ps2_header(uint8_t mode, uint8_t flags, uint16_t width, uint16_t height,
                                    uint32_t palette_name) {
  ForgeBytes h(36, 0);
  h[4] = mode;
  h[7] = flags;
  h[8] = (uint8_t)width;
  h[9] = (uint8_t)(width >> 8);
  h[10] = (uint8_t)height;
  h[11] = (uint8_t)(height >> 8);
  forge_set_u32(&h, 32, palette_name, 0);
  return h;
}

ForgeBytes forge_texture_wii_header(uint32_t format, uint16_t width, uint16_t height, int big_endian) {
  ForgeBytes h;
  // This zero word puts the format at byte 4; the fields are appended, so the order of the calls
  // sets their offsets.
  forge_put_u32(&h, 0, big_endian);
  forge_put_u32(&h, format, big_endian);
  forge_put_u16(&h, width, big_endian);
  forge_put_u16(&h, height, big_endian);
  forge_put_u16(&h, 0, big_endian);
  forge_put_u16(&h, 0, big_endian);
  return h;
}

// The masks keep an oversized channel out of its neighbour, and any nonzero alpha sets bit 15:
// (31, 0, 0, 1) gives 0x801F.
uint16_t forge_ps2_rgba16(uint8_t r5, uint8_t g5, uint8_t b5, int alpha) {
  return (uint16_t)((r5 & 31) | ((g5 & 31) << 5) | ((b5 & 31) << 10) | (alpha ? 0x8000 : 0));
}

ForgeBytes forge_ps2_pixels16(const std::vector<uint16_t>& pixels) {
  ForgeBytes b;
  for (uint16_t p : pixels) forge_put_u16(&b, p, 0);
  return b;
}

ForgeBytes forge_ps2_swizzle8(const std::vector<uint8_t>& linear, int width, int height) {
  ForgeBytes out((size_t)width * height, 0);
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      // With width 16, pixel (9, 2) has block 0, swap 4, row 0, column 20 and byte 3, so
      // linear[41] lands at out[23].
      int block = (y & ~15) * width + (x & ~15) * 2;
      // Rows 2 to 5 of each eight are shifted by four columns.
      int swap = (((y + 2) >> 2) & 1) * 4;
      int row = ((y & ~3) / 2 + (y & 1)) % 8;
      int column = row * width * 2 + ((x + swap) % 8) * 4;
      int byte = ((y / 2) % 2) + ((x / 8) % 2) * 2;  // bit 3 of x picks the byte pair
      out[(size_t)(block + column + byte)] = linear[(size_t)y * width + x];
    }
  }
  return out;
}

ForgeBytes forge_ps2_palette(const std::vector<uint8_t>& entries_rgba) {
  ForgeBytes out(1024, 0);
  for (int k = 0; k < 256; k++) {
    // Entry 8 goes to position 16 and entry 16 to 8, while 0 and 24 stay. The input must hold all
    // 1024 bytes.
    int pos = (k & ~0x18) | ((k & 0x08) << 1) | ((k & 0x10) >> 1);
    for (int c = 0; c < 4; c++) out[(size_t)pos * 4 + c] = entries_rgba[(size_t)k * 4 + c];
  }
  return out;
}

namespace {
struct TileShape {
  int w, h;
};
TileShape tile_of(uint32_t format) {
  switch (format) {
    case 0: return {8, 8};
    case 1: return {8, 4};
    default: return {4, 4};
  }
}
}  // namespace

ForgeBytes forge_wii_pixels(uint32_t format, int width, int height, const std::vector<uint32_t>& values) {
  TileShape t = tile_of(format);
  // Rounded up, so an I8 image 10 wide takes two tiles across.
  int across = (width + t.w - 1) / t.w, down = (height + t.h - 1) / t.h;
  ForgeBytes out;
  for (int ty = 0; ty < down; ty++) {
    for (int tx = 0; tx < across; tx++) {
      std::vector<uint32_t> tile;
      for (int r = 0; r < t.h; r++) {
        for (int c = 0; c < t.w; c++) {
          int x = tx * t.w + c, y = ty * t.h + r;
          tile.push_back(x < width && y < height ? values[(size_t)y * width + x] : 0);
        }
      }
      // A format without a case here adds no bytes, though tile_of gives it a 4 x 4 tile.
      switch (format) {
        case 0:  // I4: two pixels a byte, high nibble first
          for (size_t i = 0; i < tile.size(); i += 2)
            forge_put_u8(&out, (uint8_t)(((tile[i] & 15) << 4) | (tile[i + 1] & 15)));
          break;
        case 1:
          for (uint32_t v : tile) forge_put_u8(&out, (uint8_t)v);
          break;
        case 3:
        case 5:
          for (uint32_t v : tile) forge_put_u16(&out, (uint16_t)v, 1);
          break;
        case 6:  // alpha, red pairs, then green, blue pairs
          for (uint32_t v : tile) {
            forge_put_u8(&out, (uint8_t)v);
            forge_put_u8(&out, (uint8_t)(v >> 24));
          }
          for (uint32_t v : tile) {
            forge_put_u8(&out, (uint8_t)(v >> 16));
            forge_put_u8(&out, (uint8_t)(v >> 8));
          }
          break;
      }
    }
  }
  return out;
}

ForgeBytes forge_wii_cmpr(int width, int height, const std::vector<ForgeCmprBlock>& blocks) {
  // At width 12 there are 3 blocks but 2 tiles across, so the second tile's right-hand blocks (bx
  // 3) are zeros.
  int bw = (width + 3) / 4, bh = (height + 3) / 4;
  int across = (width + 7) / 8, down = (height + 7) / 8;
  ForgeBytes out;
  for (int ty = 0; ty < down; ty++) {
    for (int tx = 0; tx < across; tx++) {
      for (int sub = 0; sub < 4; sub++) {  // top left, top right, bottom left, bottom right
        int bx = tx * 2 + (sub & 1), by = ty * 2 + (sub >> 1);
        if (bx >= bw || by >= bh) {
          forge_put_zeros(&out, 8);
          continue;
        }
        const ForgeCmprBlock& b = blocks[(size_t)by * bw + bx];
        forge_put_u16(&out, b.color0, 1);
        forge_put_u16(&out, b.color1, 1);
        forge_put_bytes(&out, b.rows, 4);
      }
    }
  }
  return out;
}

uint16_t forge_rgb565(uint8_t r5, uint8_t g6, uint8_t b5) {
  return (uint16_t)(((r5 & 31) << 11) | ((g6 & 63) << 5) | (b5 & 31));
}
