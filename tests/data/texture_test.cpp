/*
 * Checks texture_decode_rgba and texture_unswizzle8 against known pixels. Early tests use small
 * images with values worked out by hand, one rule at a time; the last test runs pseudo-random data
 * through second implementations of the same rules, wii_reference and ps2_reference, and compares
 * whole images. Headers and pixel data are put into a bundle, opened and decoded by name, because
 * a PS2 mode 19 texture has to find its palette as another item of the same bundle. Wii textures
 * go into big-endian bundles and PS2 ones into little-endian bundles, and this choice tells the
 * decoder which header to expect.
 */
#include "data/texture.h"

#include "tests/forge/forge_testing.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "data/bundle.h"
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_texture.h"

namespace {

// Must stay exactly four bytes in the order r, g, b, a, since decode copies the decoder's output
// straight over an array of these.
struct Rgba {
  uint8_t r, g, b, a;
  bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// Lets a failed comparison print the colour. The casts are needed because a uint8_t would be
// written as a character, not as a number.
std::ostream& operator<<(std::ostream& os, const Rgba& c) {
  return os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

// A decoded image; empty when the decode failed.
struct Image {
  int result = -1, width = 0, height = 0;
  std::vector<Rgba> pixels;
  // Rows run from the top without gaps, so pixel (x, y) is at y * width + x. There is no range
  // check; tests assert the result first, as a failed decode leaves the list empty.
  Rgba at(int x, int y) const { return pixels[(size_t)y * width + x]; }
};

Image decode(ForgeOpenBundle& tb, const char* name) {
  Image img;
  uint8_t* px = nullptr;
  // On success the decoder hands over a buffer that the caller must free, so the pixels are copied
  // and the buffer released at once. On failure nothing is copied or freed.
  img.result = texture_decode_rgba(&tb.b, tb.item(name), &px, &img.width, &img.height);
  if (img.result == 0) {
    img.pixels.resize((size_t)img.width * img.height);
    std::memcpy(img.pixels.data(), px, img.pixels.size() * 4);
    std::free(px);
  }
  return img;
}

Image decode_one(int big_endian, const ForgeBytes& header, const ForgeBytes& bulk) {
  ForgeBundle fb;
  forge_bundle_init(&fb, big_endian);
  forge_bundle_add(&fb, "Tex", 9, header, bulk);
  // The bundle is gone when this returns, which is fine because Image has its own copy of the
  // pixels. A texture that needs a palette item cannot be tested this way, as only the one item is
  // added.
  ForgeOpenBundle tb(fb);
  return decode(tb, "Tex");
}

}  // namespace

TEST(TexturePs2, Mode0KeepsColourAndDoublesAlphaBelow128) {
  // Stored alpha counts 128 as opaque. Values below it are doubled, 64 to 128 and 127 to 254, and
  // from 128 up the result is 255, so doubling never overflows a byte.
  const uint8_t px[] = {10, 20, 30, 0, 40, 50, 60, 64, 1, 2, 3, 127, 4, 5, 6, 128, 7, 8, 9, 200, 0, 0, 0, 1};
  Image img = decode_one(0, forge_texture_ps2_header(0, 0, 3, 2, 0), ForgeBytes(px, px + sizeof px));
  ASSERT_EQ(img.result, 0);
  ASSERT_EQ(img.width, 3);
  ASSERT_EQ(img.height, 2);
  EXPECT_EQ(img.at(0, 0), (Rgba{10, 20, 30, 0}));
  EXPECT_EQ(img.at(1, 0), (Rgba{40, 50, 60, 128}));
  EXPECT_EQ(img.at(2, 0), (Rgba{1, 2, 3, 254}));
  EXPECT_EQ(img.at(0, 1), (Rgba{4, 5, 6, 255}));
  EXPECT_EQ(img.at(1, 1), (Rgba{7, 8, 9, 255}));
  EXPECT_EQ(img.at(2, 1), (Rgba{0, 0, 0, 2}));
}

TEST(TexturePs2, Mode2ExpandsFiveBitChannels) {
  // Values written by hand: red bits 0-4, green 5-9, blue 10-14, alpha bit 15.
  std::vector<uint16_t> px = {0x801F, 0x7FE0, 0x0421, forge_ps2_rgba16(16, 8, 4, 1)};
  Image img = decode_one(0, forge_texture_ps2_header(2, 0, 2, 2, 0), forge_ps2_pixels16(px));
  ASSERT_EQ(img.result, 0);
  // Five-bit channels are shifted left by 3 and the low bits stay 0, so the largest value 31 gives
  // 248 and not 255. The Wii formats scale to the full range instead.
  EXPECT_EQ(img.at(0, 0), (Rgba{248, 0, 0, 255}));
  EXPECT_EQ(img.at(1, 0), (Rgba{0, 248, 248, 0}));
  // 0x0421 has the lowest bit of each channel set and the alpha bit clear, so every colour is 1 *
  // 8 = 8 and alpha is 0.
  EXPECT_EQ(img.at(0, 1), (Rgba{8, 8, 8, 0}));
  EXPECT_EQ(img.at(1, 1), (Rgba{128, 64, 32, 255}));
}

TEST(TexturePs2, Mode19ReadsPaletteInPs2Order) {
  // The palette bulk is written by hand here: entry k sits at position k with bits 3 and 4
  // exchanged, so entry 8 is stored at 16 and entry 16 at 8; entry 3 stays at 3.
  ForgeBytes pal(1024, 0);
  const uint8_t at16[] = {200, 100, 50, 64}, at8[] = {1, 2, 3, 128}, at3[] = {9, 9, 9, 127};
  std::memcpy(&pal[16 * 4], at16, 4);
  std::memcpy(&pal[8 * 4], at8, 4);
  std::memcpy(&pal[3 * 4], at3, 4);
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  // Returns the value by which the texture header names its palette. The same string is then the
  // name of the palette item, and that is how the decoder gets from one to the other.
  uint32_t pal_name = forge_bundle_string(&fb, "Pal");
  forge_bundle_add(&fb, "Pal", 13, ForgeBytes(16, 0), pal);
  forge_bundle_add(&fb, "Tex", 9, forge_texture_ps2_header(19, 0, 3, 1, pal_name), ForgeBytes{8, 16, 3});
  ForgeOpenBundle tb(fb);
  Image img = decode(tb, "Tex");
  ASSERT_EQ(img.result, 0);
  // Pixel byte 8 finds the entry stored at 16. Palette alpha follows the same doubling as direct
  // colour, so its 64 becomes 128.
  EXPECT_EQ(img.at(0, 0), (Rgba{200, 100, 50, 128}));
  EXPECT_EQ(img.at(1, 0), (Rgba{1, 2, 3, 255}));
  EXPECT_EQ(img.at(2, 0), (Rgba{9, 9, 9, 254}));
}

// These two palette names have no item in the bundle; the decoder makes the palettes itself. One
// is white with the index as alpha, the other is grey with full alpha. The 77 comes out as 77 and
// not 154, so the doubling of stored alpha must not show in a generated palette.
TEST(TexturePs2, GeneratedPalettes) {
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  uint32_t alpha = forge_bundle_string(&fb, "_Alpha8"), grey = forge_bundle_string(&fb, "_Intensity8");
  forge_bundle_add(&fb, "A", 9, forge_texture_ps2_header(19, 0, 2, 1, alpha), ForgeBytes{0, 77});
  forge_bundle_add(&fb, "I", 9, forge_texture_ps2_header(19, 0, 2, 1, grey), ForgeBytes{0, 77});
  ForgeOpenBundle tb(fb);
  Image a = decode(tb, "A"), i = decode(tb, "I");
  ASSERT_EQ(a.result, 0);
  ASSERT_EQ(i.result, 0);
  EXPECT_EQ(a.at(1, 0), (Rgba{255, 255, 255, 77}));
  EXPECT_EQ(i.at(1, 0), (Rgba{77, 77, 77, 255}));
  EXPECT_EQ(i.at(0, 0), (Rgba{0, 0, 0, 255}));
}

TEST(TexturePs2, SwizzledMode19MatchesHandComputedPositions) {
  // Source byte i holds i mod 256; with the grey palette each output pixel shows which source
  // byte it came from. Expected positions worked out by hand for a 32-pixel-wide image.
  const int w = 32, h = 32;
  ForgeBytes src(w * h);
  for (int i = 0; i < w * h; i++) src[i] = (uint8_t)i;
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  uint32_t grey = forge_bundle_string(&fb, "_Intensity8");
  // The flag 0x40 marks the pixel bytes as swizzled.
  forge_bundle_add(&fb, "Tex", 9, forge_texture_ps2_header(19, 0x40, w, h, grey), src);
  ForgeOpenBundle tb(fb);
  Image img = decode(tb, "Tex");
  ASSERT_EQ(img.result, 0);
  struct { int x, y, source; } cases[] = {{0, 0, 0},  {1, 0, 4},   {4, 0, 16},    {8, 0, 2},      {0, 1, 64},
                                          {0, 2, 17}, {5, 3, 69},  {12, 6, 147},  {17, 18, 565},  {31, 31, 1023}};
  // Take (5, 3): its row pair shifts x by 4, (5 + 4) % 8 = 1 gives byte 4 of source row 1, which
  // starts at 64, and the odd row pair adds 1, so 69. A byte holds only the low eight bits of a
  // position, so source 565 shows up as 53.
  for (auto& c : cases) EXPECT_EQ(img.at(c.x, c.y).r, c.source & 0xFF) << c.x << "," << c.y;
}

TEST(TexturePs2, SwizzleIsAPermutationAndSmallImagesStayInBounds) {
  // Every source byte of a 16 x 16 block is read exactly once.
  std::vector<uint8_t> ids(256), out(256);
  for (int i = 0; i < 256; i++) ids[i] = (uint8_t)i;
  texture_unswizzle8(ids.data(), out.data(), 16, 16);
  std::vector<int> seen(256, 0);
  for (uint8_t v : out) seen[v]++;
  // 256 values each seen once leave no room for a byte read twice or missed.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 256);
  const int w = 64, h = 32;
  std::vector<uint8_t> linear(w * h);
  // Without the row number i / 64 the pattern would repeat every 256 pixels, four rows here, and
  // rows mixed up by four would go unnoticed.
  for (int i = 0; i < w * h; i++) linear[i] = (uint8_t)(i * 7 + i / 64);
  // The forge swizzles and the decoder's function must undo it exactly.
  ForgeBytes sw = forge_ps2_swizzle8(linear, w, h);
  std::vector<uint8_t> back(w * h);
  texture_unswizzle8(sw.data(), back.data(), w, h);
  EXPECT_EQ(back, linear);
  // An 8 x 2 image maps some pixels outside its own 16 bytes: they read as 0, not past the end.
  std::vector<uint8_t> small_src(16, 0xAB), small_dst(16, 0x55);
  texture_unswizzle8(small_src.data(), small_dst.data(), 8, 2);
  EXPECT_EQ(small_dst[0], 0xAB);
  EXPECT_EQ(small_dst[8], 0);  // (0, 1) reads source byte 16
}

TEST(TextureWii, IntensityFormats) {
  // I4 8 x 8: value v gives 17v in all four channels.
  std::vector<uint32_t> i4(64);
  // The 8 x 8 image fills exactly one tile, and the values run 0 to 15 twice per four rows. Pixel
  // (7, 1) is number 15, and 15 * 17 = 255.
  for (int i = 0; i < 64; i++) i4[i] = (uint32_t)(i % 16);
  Image a = decode_one(1, forge_texture_wii_header(0, 8, 8, 1), forge_wii_pixels(0, 8, 8, i4));
  ASSERT_EQ(a.result, 0);
  EXPECT_EQ(a.at(3, 0), (Rgba{51, 51, 51, 51}));
  EXPECT_EQ(a.at(7, 1), (Rgba{255, 255, 255, 255}));
  // IA8 4 x 4: alpha byte then intensity byte.
  std::vector<uint32_t> ia8(16, 0x40C0);
  // Pixel 5 of a four-wide image is (1, 1). Its alpha and intensity differ from the rest, so both
  // the place and the byte order are checked.
  ia8[5] = 0xFF10;
  Image b = decode_one(1, forge_texture_wii_header(3, 4, 4, 1), forge_wii_pixels(3, 4, 4, ia8));
  ASSERT_EQ(b.result, 0);
  EXPECT_EQ(b.at(0, 0), (Rgba{0xC0, 0xC0, 0xC0, 0x40}));
  EXPECT_EQ(b.at(1, 1), (Rgba{0x10, 0x10, 0x10, 0xFF}));
}

TEST(TextureWii, I8PartialTileIsClippedAndNeedsWholeTile) {
  // A 5 x 3 I8 image needs one whole 8 x 4 tile: 32 bytes, written by hand (row-major tile).
  ForgeBytes tile(32);
  for (int i = 0; i < 32; i++) tile[i] = (uint8_t)(i * 3);
  Image img = decode_one(1, forge_texture_wii_header(1, 5, 3, 1), tile);
  ASSERT_EQ(img.result, 0);
  ASSERT_EQ(img.width, 5);
  ASSERT_EQ(img.height, 3);
  // The tile is eight bytes wide even though the image is five: (4, 0) is byte 4, value 12, and
  // (0, 2) is byte 2 * 8 = 16, value 48. A row step of 5 would give 30 for the second.
  EXPECT_EQ(img.at(4, 0), (Rgba{12, 12, 12, 12}));
  EXPECT_EQ(img.at(0, 2), (Rgba{48, 48, 48, 48}));
  // The last pixel in view is byte 2 * 8 + 4 = 20, so 31 bytes hold all that is shown. It is
  // refused all the same, because the size rule counts whole tiles.
  ForgeBytes short_tile(tile.begin(), tile.end() - 1);
  EXPECT_EQ(decode_one(1, forge_texture_wii_header(1, 5, 3, 1), short_tile).result, -1);
}

TEST(TextureWii, Rgb5a3BothForms) {
  // Top bit clear: alpha 3, red 4, green 5, blue 6. Top bit set: 5-bit red 31, green 16, blue 1.
  std::vector<uint32_t> px(16, 0);
  px[0] = (3 << 12) | (4 << 8) | (5 << 4) | 6;
  px[1] = 0x8000 | (31 << 10) | (16 << 5) | 1;
  // The largest value with the top bit clear: three bits of alpha and four of each colour, all
  // full, still give opaque white.
  px[4] = 0x7FFF;
  Image img = decode_one(1, forge_texture_wii_header(5, 4, 4, 1), forge_wii_pixels(5, 4, 4, px));
  ASSERT_EQ(img.result, 0);
  // Four-bit colours are multiplied by 17 and three-bit alpha is scaled with the fraction dropped:
  // 3 * 255 / 7 = 109.
  EXPECT_EQ(img.at(0, 0), (Rgba{68, 85, 102, 109}));
  // 16 * 255 / 31 is 131 after rounding down. Repeating the high bits instead would give 132, so
  // this pixel tells the two ways of widening apart.
  EXPECT_EQ(img.at(1, 0), (Rgba{255, 131, 8, 255}));
  EXPECT_EQ(img.at(0, 1), (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(img.at(2, 0), (Rgba{0, 0, 0, 0}));
}

TEST(TextureWii, Rgba8TwinOfPs2Mode0) {
  // The same picture as a Wii RGBA8 texture in a big-endian bundle and as a PS2 mode-0
  // texture in a little-endian one decodes to the same pixels.
  const int w = 6, h = 5;
  std::vector<uint32_t> values;
  ForgeBytes ps2;
  for (int i = 0; i < w * h; i++) {
    // Alpha is a multiple of 4, so half of it is exact and doubles back to the same number: i = 2
    // has 8 on the Wii side and 4 on the PS2 side. The largest, 29 * 4 = 116, keeps the stored
    // half well below 128.
    uint8_t r = (uint8_t)(i * 9), g = (uint8_t)(255 - i), b = (uint8_t)(i * 31), a2 = (uint8_t)(i * 4);
    values.push_back((uint32_t)r << 24 | (uint32_t)g << 16 | (uint32_t)b << 8 | (i == 0 ? 255u : a2));
    // Pixel 0 is the opaque case, stored as 255 on the Wii and as 128 on the PS2.
    uint8_t p[4] = {r, g, b, (uint8_t)(i == 0 ? 128 : a2 / 2)};
    forge_put_bytes(&ps2, p, 4);
  }
  Image wii = decode_one(1, forge_texture_wii_header(6, w, h, 1), forge_wii_pixels(6, w, h, values));
  Image le = decode_one(0, forge_texture_ps2_header(0, 0, w, h, 0), ps2);
  ASSERT_EQ(wii.result, 0);
  ASSERT_EQ(le.result, 0);
  EXPECT_EQ(wii.pixels, le.pixels);
  EXPECT_EQ(wii.at(2, 0), (Rgba{18, 253, 62, 8}));
}

TEST(TextureWii, CmprBlocksMatchIndependentReference) {
  // Reference colours from a separate DXT1-style calculation (floor expansion and
  // interpolation): block A is four-colour (first value greater), block B three-colour.
  ForgeCmprBlock a = {52830, 21125, {0x1B, 0xE4, 0x00, 0xFF}};
  // The first value is smaller, so index 2 is the plain average, 255 / 2 = 127 for red and blue,
  // and index 3 is transparent. Each row uses one index, which makes a flipped row order easy to
  // see.
  ForgeCmprBlock b = {0x001F, 0xF800, {0xAA, 0xFF, 0x55, 0x00}};
  // All zero still draws opaque black: the endpoints are equal, but the indices are 0 and only
  // index 3 is transparent in that mode.
  ForgeCmprBlock zero = {0, 0, {0, 0, 0, 0}};
  // C: equal endpoints (131, 129, 131) are the three-colour mode: index 3 is transparent.
  ForgeCmprBlock c = {0x8410, 0x8410, {0xE4, 0x1B, 0xFF, 0x00}};
  // D: green over blue, four colours; E: white over black, four colours.
  ForgeCmprBlock d = {0x07E0, 0x001F, {0x1B, 0x1B, 0x1B, 0x1B}};
  // Only the first row uses index 3, a third of white: 255 / 3 = 85. The other rows are pure
  // white.
  ForgeCmprBlock e = {0xFFFF, 0x0000, {0xFF, 0x00, 0x00, 0x00}};
  // 12 x 8 image: blocks A, B, zero across the top, C, D, E below. The first 8 x 8 tile holds
  // A, B, C and D as its four sub-blocks; the second holds zero and E and hangs over the edge.
  Image img = decode_one(1, forge_texture_wii_header(14, 12, 8, 1), forge_wii_cmpr(12, 8, {a, b, zero, c, d, e}));
  ASSERT_EQ(img.result, 0);
  ASSERT_EQ(img.height, 8);
  struct Pixel {
    int x, y;
    Rgba want;
  };
  const Pixel k_pixels[] = {
      {0, 0, {205, 202, 246, 255}}, {1, 0, {82, 80, 41, 255}},    {2, 0, {164, 161, 177, 255}},
      {3, 0, {123, 120, 109, 255}}, {0, 1, {123, 120, 109, 255}}, {3, 3, {123, 120, 109, 255}},
      {4, 0, {127, 0, 127, 255}},   {4, 1, {0, 0, 0, 0}},         {4, 2, {255, 0, 0, 255}},
      {4, 3, {0, 0, 255, 255}},     {8, 0, {0, 0, 0, 255}},
      {0, 4, {0, 0, 0, 0}},         {1, 4, {131, 129, 131, 255}}, {3, 4, {131, 129, 131, 255}},
      {3, 5, {0, 0, 0, 0}},         {2, 6, {0, 0, 0, 0}},         {3, 7, {131, 129, 131, 255}},
      {4, 4, {0, 255, 0, 255}},     {5, 5, {0, 0, 255, 255}},     {6, 6, {0, 170, 85, 255}},
      {7, 7, {0, 85, 170, 255}},
      {8, 4, {85, 85, 85, 255}},    {11, 4, {85, 85, 85, 255}},   {9, 5, {255, 255, 255, 255}},
      {11, 7, {255, 255, 255, 255}},
  };
  for (const Pixel& p : k_pixels) EXPECT_EQ(img.at(p.x, p.y), p.want) << p.x << ", " << p.y;
}

TEST(Texture, Refusals) {
  // All cases share 4096 bytes of data. The short ones need just over that: 32 * 33 * 4 and 64 *
  // 33 * 2 are both 4224, so one row less would have fitted.
  ForgeBytes bulk(4096, 1);
  ForgeBytes ps2_short = forge_texture_ps2_header(0, 0, 4, 4, 0);
  ps2_short.resize(35);
  ForgeBytes wii_short = forge_texture_wii_header(1, 8, 4, 1);
  wii_short.resize(15);
  struct Case {
    const char* what;
    int big_endian;
    uint8_t type;
    ForgeBytes header, bulk;
  } cases[] = {
      {"PS2 mode 1", 0, 9, forge_texture_ps2_header(1, 0, 4, 4, 0), bulk},
      {"Wii format 4 (RGB565)", 1, 9, forge_texture_wii_header(4, 4, 4, 1), bulk},
      {"not a texture item", 0, 13, forge_texture_ps2_header(0, 0, 4, 4, 0), bulk},
      {"no bulk data", 0, 9, forge_texture_ps2_header(0, 0, 4, 4, 0), ForgeBytes()},
      {"PS2 header of 35 bytes", 0, 9, ps2_short, bulk},
      {"Wii header of 15 bytes", 1, 9, wii_short, bulk},
      {"Wii width 0", 1, 9, forge_texture_wii_header(1, 0, 4, 1), bulk},
      {"PS2 mode 0 short of data", 0, 9, forge_texture_ps2_header(0, 0, 32, 33, 0), bulk},
      {"PS2 mode 2 short of data", 0, 9, forge_texture_ps2_header(2, 0, 64, 33, 0), bulk},
      {"PS2 mode 19 without palette", 0, 9, forge_texture_ps2_header(19, 0, 4, 4, 0), bulk},
      {"Wii RGBA8 short of data", 1, 9, forge_texture_wii_header(6, 64, 64, 1), bulk},
  };
  for (const Case& c : cases) {
    ForgeBundle fb;
    forge_bundle_init(&fb, c.big_endian);
    forge_bundle_add(&fb, "Tex", c.type, c.header, c.bulk);
    ForgeOpenBundle tb(fb);
    // A recognisable pointer that the decoder never made. A refused call must leave it and the
    // size alone, so a caller may not count on the outputs being cleared.
    uint8_t* px = (uint8_t*)&fb;  // must stay untouched
    int w = -7, h = -7;
    EXPECT_EQ(texture_decode_rgba(&tb.b, tb.item("Tex"), &px, &w, &h), -1) << c.what;
    EXPECT_EQ(px, (uint8_t*)&fb) << c.what;
    EXPECT_EQ(w, -7) << c.what;
  }
  EXPECT_EQ(texture_decode_rgba(nullptr, nullptr, nullptr, nullptr, nullptr), -1);
}

TEST(TexturePs2, PaletteMustBeAPaletteItemOfFullSize) {
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  uint32_t small = forge_bundle_string(&fb, "Small"), wrong = forge_bundle_string(&fb, "Wrong");
  // One byte short of the full 1024. The pixels use only index 0, so it is the size of the palette
  // that is judged, not whether the needed entry is there.
  forge_bundle_add(&fb, "Small", 13, ForgeBytes(16, 0), ForgeBytes(1023, 0));
  // Full size but item type 2 instead of 13: a matching name is not enough.
  forge_bundle_add(&fb, "Wrong", 2, ForgeBytes(16, 0), ForgeBytes(1024, 0));
  forge_bundle_add(&fb, "T1", 9, forge_texture_ps2_header(19, 0, 2, 2, small), ForgeBytes(4, 0));
  forge_bundle_add(&fb, "T2", 9, forge_texture_ps2_header(19, 0, 2, 2, wrong), ForgeBytes(4, 0));
  // 9999 was not handed out by forge_bundle_string, so it names no palette of this bundle.
  forge_bundle_add(&fb, "T3", 9, forge_texture_ps2_header(19, 0, 2, 2, 9999), ForgeBytes(4, 0));
  ForgeOpenBundle tb(fb);
  EXPECT_EQ(decode(tb, "T1").result, -1);
  EXPECT_EQ(decode(tb, "T2").result, -1);
  EXPECT_EQ(decode(tb, "T3").result, -1);
}

namespace {

// Pseudo-random bytes (a fixed linear congruential sequence).
ForgeBytes noise_bytes(size_t n, uint32_t seed) {
  ForgeBytes v(n);
  for (size_t i = 0; i < n; i++) {
    // Unsigned arithmetic wraps at 32 bits, which the sequence relies on. The same seed gives the
    // same bytes on each run, so a failure can be repeated.
    seed = seed * 1103515245u + 12345u;
    // Takes bits 16 to 23, because the low bits of such a sequence repeat after very few steps.
    v[i] = (uint8_t)(seed >> 16);
  }
  return v;
}

// Scales a value of the given width to 0 to 255 and rounds down: 16 in five bits gives 4080 / 31 =
// 131. The full value gives exactly 255.
uint8_t expand_ref(uint32_t v, uint32_t bits) { return (uint8_t)(v * 255 / ((1u << bits) - 1)); }

// The documented decoding, pixel by pixel, for a Wii texture of the format.
std::vector<Rgba> wii_reference(int format, int w, int h, const ForgeBytes& s) {
  struct Tile {
    int w, h, bytes;
  };
  // Width and height in pixels and the stored bytes of one tile. Format 6 needs 64 bytes for 16
  // pixels; the others use 32.
  const Tile t = format == 0 ? Tile{8, 8, 32} : format == 1 ? Tile{8, 4, 32} : format == 6 ? Tile{4, 4, 64}
                 : format == 14 ? Tile{8, 8, 32} : Tile{4, 4, 32};
  // Rounds up, since a tile that hangs over the right edge is stored whole: 13 pixels in tiles of
  // 8 take (13 + 7) / 8 = 2.
  const int across = (w + t.w - 1) / t.w;
  std::vector<Rgba> out((size_t)w * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      // Tiles follow each other left to right, then down. With w = 13, pixel (9, 8) of an 8 x 8
      // format lies in tile 1 * 2 + 1 = 3.
      const uint8_t* tile = s.data() + ((size_t)(y / t.h) * across + x / t.w) * t.bytes;
      const int tx = x % t.w, ty = y % t.h, i = ty * t.w + tx;
      Rgba c{};
      if (format == 0) {
        // Two pixels share a byte, and the even one has the high four bits.
        const uint8_t v = (uint8_t)(((tile[i / 2] >> (i % 2 ? 0 : 4)) & 15) * 17);
        c = {v, v, v, v};
      } else if (format == 1) {
        c = {tile[i], tile[i], tile[i], tile[i]};
      } else if (format == 3) {
        c = {tile[2 * i + 1], tile[2 * i + 1], tile[2 * i + 1], tile[2 * i]};
      } else if (format == 5) {
        const uint32_t v = (uint32_t)tile[2 * i] << 8 | tile[2 * i + 1];
        if (v & 0x8000)
          c = {expand_ref((v >> 10) & 31, 5), expand_ref((v >> 5) & 31, 5), expand_ref(v & 31, 5), 255};
        else
          c = {(uint8_t)(((v >> 8) & 15) * 17), (uint8_t)(((v >> 4) & 15) * 17), (uint8_t)((v & 15) * 17),
               expand_ref((v >> 12) & 7, 3)};
      } else if (format == 6) {
        // The tile has two halves of 32 bytes: alpha and red pairs first, then green and blue
        // pairs. The four channels of pixel i are therefore 32 bytes apart.
        c = {tile[2 * i + 1], tile[32 + 2 * i], tile[32 + 2 * i + 1], tile[2 * i]};
      } else {
        // An 8 x 8 tile is four blocks of 4 x 4 pixels, eight bytes each, in the order top left,
        // top right, bottom left, bottom right.
        const uint8_t* b = tile + ((ty / 4) * 2 + tx / 4) * 8;
        const uint32_t v0 = (uint32_t)b[0] << 8 | b[1], v1 = (uint32_t)b[2] << 8 | b[3];
        const int c0[3] = {expand_ref(v0 >> 11, 5), expand_ref((v0 >> 5) & 63, 6), expand_ref(v0 & 31, 5)};
        const int c1[3] = {expand_ref(v1 >> 11, 5), expand_ref((v1 >> 5) & 63, 6), expand_ref(v1 & 31, 5)};
        // One byte per row, with the leftmost pixel in the highest bits, so the shift goes 6, 4,
        // 2, 0.
        const int index = (b[4 + ty % 4] >> (6 - 2 * (tx % 4))) & 3;
        int rgb[3];
        // The order of the two endpoint values picks the mode. With v0 greater, indices 2 and 3
        // are the one-third steps; otherwise 2 is the average and 3 is black.
        for (int k = 0; k < 3; k++)
          rgb[k] = index == 0 ? c0[k] : index == 1 ? c1[k]
                   : v0 > v1  ? (index == 2 ? (2 * c0[k] + c1[k]) / 3 : (c0[k] + 2 * c1[k]) / 3)
                              : (index == 2 ? (c0[k] + c1[k]) / 2 : 0);
        // Equal endpoints belong to the three-colour mode, so index 3 is transparent for them too.
        const uint8_t a = (v0 <= v1 && index == 3) ? 0 : 255;
        c = {(uint8_t)rgb[0], (uint8_t)rgb[1], (uint8_t)rgb[2], a};
      }
      out[(size_t)y * w + x] = c;
    }
  return out;
}

uint8_t ps2_alpha_ref(uint8_t a) { return a < 128 ? (uint8_t)(2 * a) : 255; }

// The documented decoding of a PS2 texture; `palette` is the palette item's stored bytes.
std::vector<Rgba> ps2_reference(int mode, int swizzled, int w, int h, const ForgeBytes& s, const ForgeBytes& palette) {
  std::vector<Rgba> out((size_t)w * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const size_t i = (size_t)y * w + x;
      if (mode == 0) {
        out[i] = {s[4 * i], s[4 * i + 1], s[4 * i + 2], ps2_alpha_ref(s[4 * i + 3])};
      } else if (mode == 2) {
        const uint32_t v = s[2 * i] | (uint32_t)s[2 * i + 1] << 8;
        out[i] = {(uint8_t)((v & 31) << 3), (uint8_t)(((v >> 5) & 31) << 3), (uint8_t)(((v >> 10) & 31) << 3),
                  (uint8_t)(v & 0x8000 ? 255 : 0)};
      } else {
        // Where the pixel's index byte is stored; an unswizzled image has it at the pixel's own
        // number.
        size_t at = i;
        if (swizzled) {
          // Start of the 16 x 16 block. The sixteen rows of a block lie in eight source rows of 2
          // * w bytes, so a step of 16 pixels to the right moves 32 bytes.
          const size_t block = (size_t)(y / 16 * 16) * w + (size_t)(x / 16 * 16) * 2;
          // Rows 2 to 5 of every eight have the two halves of each group of eight pixels
          // exchanged.
          const int swap = ((y + 2) / 4) % 2 ? 4 : 0;
          // Rows 0 to 3 use source rows 0, 1, 0, 1 and rows 4 to 7 use 2, 3, 2, 3. Rows that share
          // a source row are told apart by the (y / 2) % 2 byte added below.
          const int row = ((y / 4 * 4) / 2 + y % 2) % 8;
          const size_t column = (size_t)row * w * 2 + (size_t)((x + swap) % 8) * 4;
          at = block + column + (y / 2) % 2 + (x / 8) % 2 * 2;  // x and x + 8 share a column word
        }
        // In images that do not fill whole blocks some positions fall past the data. They count as
        // index 0, so the pixel takes the colour of palette entry 0 and is not simply blank.
        const int k = at < (size_t)w * h ? s[at] : 0;
        // Exchanges bits 3 and 4 of the index: 8 becomes 16, 16 becomes 8, and 3 or 24 stay as
        // they are.
        const int stored = (k & ~0x18) | ((k & 8) << 1) | ((k & 16) >> 1);
        const uint8_t* e = palette.data() + stored * 4;
        out[i] = {e[0], e[1], e[2], ps2_alpha_ref(e[3])};
      }
    }
  return out;
}

}  // namespace

// Every form on pseudo-random data, at sizes with partial tiles and partial swizzle blocks, against
// the documented rules worked pixel by pixel.
TEST(Texture, EveryFormMatchesTheRulesPixelForPixel) {
  const int sizes[][2] = {{1, 1}, {5, 3}, {8, 8}, {13, 9}, {16, 16}, {24, 4}, {37, 21}, {64, 40}, {100, 70}};
  const struct {
    int format, bits_per_pixel;
  } wii[] = {{0, 4}, {1, 8}, {3, 16}, {5, 16}, {6, 32}, {14, 4}};
  uint32_t seed = 1;
  for (const auto& size : sizes) {
    const int w = size[0], h = size[1];
    for (const auto& f : wii) {
      const int tw = f.format == 3 || f.format == 5 || f.format == 6 ? 4 : 8;
      const int th = f.format == 0 || f.format == 14 ? 8 : 4;
      const size_t tile_bytes = f.format == 6 ? 64 : 32;
      // Exactly the whole tiles the image needs and no byte more, so a decoder that asks for too
      // much fails here. A 13 x 9 image in format 0 takes 2 * 2 tiles of 32 bytes, 128 in all.
      const size_t bytes = (size_t)((w + tw - 1) / tw) * ((h + th - 1) / th) * tile_bytes;
      // Each image gets its own seed. The seeds depend on the loop order, so adding a size or a
      // format changes the data of the cases after it.
      const ForgeBytes data = noise_bytes(bytes, seed++);
      Image img = decode_one(1, forge_texture_wii_header(f.format, w, h, 1), data);
      ASSERT_EQ(img.result, 0) << "format " << f.format;
      EXPECT_EQ(img.pixels, wii_reference(f.format, w, h, data)) << "format " << f.format << " " << w << "x" << h;
    }
    for (int mode : {0, 2}) {
      const ForgeBytes data = noise_bytes((size_t)w * h * (mode == 0 ? 4 : 2), seed++);
      Image img = decode_one(0, forge_texture_ps2_header(mode, 0, w, h, 0), data);
      ASSERT_EQ(img.result, 0);
      // The palette is left empty because modes 0 and 2 never look at it.
      EXPECT_EQ(img.pixels, ps2_reference(mode, 0, w, h, data, {})) << "mode " << mode << " " << w << "x" << h;
    }
    for (int swizzled : {0, 1}) {
      // The two declarations are evaluated left to right, so pixels and palette get different
      // seeds in a fixed order. At the smaller sizes, such as 5 x 3, the swizzled run also reaches
      // positions outside the data.
      const ForgeBytes data = noise_bytes((size_t)w * h, seed++), palette = noise_bytes(1024, seed++);
      ForgeBundle fb;
      forge_bundle_init(&fb, 0);
      const uint32_t name = forge_bundle_string(&fb, "Pal");
      forge_bundle_add(&fb, "Pal", 13, ForgeBytes(16, 0), palette);
      forge_bundle_add(&fb, "Tex", 9, forge_texture_ps2_header(19, swizzled ? 0x40 : 0, w, h, name), data);
      ForgeOpenBundle tb(fb);
      Image img = decode(tb, "Tex");
      ASSERT_EQ(img.result, 0);
      EXPECT_EQ(img.pixels, ps2_reference(19, swizzled, w, h, data, palette))
          << "mode 19 swizzled " << swizzled << " " << w << "x" << h;
    }
  }
}
