// The carried SMAA lookup pictures: they decode, as the post effects decode them, to the
// published sizes and formats, and hold the published values (the search picture's rows and
// values; areas of the "Z" and "U" patterns worked out from the published area rules, stored
// truncated as the published picture stores them).
#include "render/smaa_lookup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/render/smaa_picture.h"

namespace {

TEST(SmaaLookup, PicturesDecodeToThePublishedSizesAndFormats) {
  SmaaPicture area(SMAA_AREA_PNG, SMAA_AREA_PNG_SIZE, 2);
  EXPECT_EQ(area.width, 160);
  EXPECT_EQ(area.height, 560);
  EXPECT_EQ(area.channels, 2);  // two 8-bit channels in the image itself, not reduced from colour
  EXPECT_EQ(area.pixels.size(), (size_t)160 * 560 * 2);
  SmaaPicture search(SMAA_SEARCH_PNG, SMAA_SEARCH_PNG_SIZE, 1);
  EXPECT_EQ(search.width, 64);
  EXPECT_EQ(search.height, 16);
  EXPECT_EQ(search.channels, 1);
  EXPECT_EQ(search.pixels.size(), (size_t)64 * 16);
}

TEST(SmaaLookup, SearchPictureHoldsThePublishedSteps) {
  SmaaPicture search(SMAA_SEARCH_PNG, SMAA_SEARCH_PNG_SIZE, 1);
  ASSERT_EQ(search.pixels.size(), (size_t)64 * 16);
  for (unsigned char v : search.pixels) EXPECT_TRUE(v == 0 || v == 127 || v == 254) << (int)v;
  // The published first row, then the empty rows at the bottom.
  const unsigned char first[16] = {254, 254, 0, 127, 127, 0, 0, 254, 254, 0, 127, 127, 0, 0, 0, 0};
  for (int x = 0; x < 16; x++) EXPECT_EQ(search.pixels[x], first[x]) << x;
  for (int y = 12; y < 16; y++)
    for (int x = 0; x < 64; x++) EXPECT_EQ(search.pixels[(size_t)y * 64 + x], 0) << x << " " << y;
}

TEST(SmaaLookup, AreaPictureHoldsThePublishedOrthogonalAreas) {
  SmaaPicture area(SMAA_AREA_PNG, SMAA_AREA_PNG_SIZE, 2);
  ASSERT_EQ(area.pixels.size(), (size_t)160 * 560 * 2);
  auto texel = [&](int x, int y, int c) { return (int)area.pixels[((size_t)y * 160 + x) * 2 + c]; };
  // Texel (i, j) of a cell is for the distances i * i and j * j to the line's two ends; the
  // published picture holds each share in 255ths, truncated. "Z" pattern (crossing edges 1 and
  // 3, cell at 16, 48): the silhouette runs from half a pixel on one side at the left end to
  // half a pixel on the other at the right end. "U" pattern (crossing edges 1 and 1, cell at
  // 16, 16): down at both ends, its short lines smoothed towards the square root of twice their
  // area as the published rules do below a length of 32.
  const struct {
    int cell_x, cell_y, left, right;
    int red, green;  // exact shares in 255ths in the comments
  } cases[] = {
      {16, 48, 0, 0, 31, 31},   // 31.875 either side: a one-pixel step
      {16, 48, 0, 1, 0, 63},    // 63.75
      {16, 48, 1, 0, 63, 0},
      {16, 48, 0, 16, 0, 120},  // 120
      {16, 48, 1, 1, 10, 10},   // 10.625
      {16, 48, 4, 9, 0, 45},    // 45.54
      {16, 48, 16, 4, 72, 0},   // 72.86
      {16, 48, 16, 16, 0, 0},   // 0.97
      {16, 16, 0, 0, 0, 125},   // 125.5 (unsmoothed 63.75)
      {16, 16, 1, 0, 0, 88},    // 88.5 (63.75)
      {16, 16, 1, 1, 0, 68},    // 68.7 (21.25)
      {16, 16, 4, 4, 0, 32},    // 32.6
      {16, 16, 9, 9, 0, 13},    // 13.9
  };
  for (const auto& c : cases) {
    int x = c.cell_x + (int)std::lround(std::sqrt(c.left)), y = c.cell_y + (int)std::lround(std::sqrt(c.right));
    SCOPED_TRACE(::testing::Message() << "cell " << c.cell_x << "," << c.cell_y << " distances " << c.left << ","
                                      << c.right);
    EXPECT_EQ(texel(x, y, 0), c.red);
    EXPECT_EQ(texel(x, y, 1), c.green);
  }
  // No crossing edge at either end: nothing to blend, in every subsample band.
  for (int band = 0; band < 7; band++)
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 16; x++) {
        EXPECT_EQ(texel(x, band * 80 + y, 0), 0);
        EXPECT_EQ(texel(x, band * 80 + y, 1), 0);
      }
}

}  // namespace
