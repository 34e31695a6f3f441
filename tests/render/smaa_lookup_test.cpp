// The edge-smoothing lookup pictures: the search steps of every stopping case, areas of
// runs whose exact silhouette is known, and where the values sit in the pictures.
#include "render/smaa_lookup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(SmaaLookup, SearchStepsBackToTheRunsEnd) {
  // Line code: 8 the nearer pixel of the pair on the run, 4 the farther, 2 and 1 the same
  // pixels one line over (never part of the run). Crossing code: the same bits.
  const struct {
    int direction, line, cross, steps;
  } cases[] = {
      {0, 12, 0, 0},  // both on the run (the search ran out of steps)
      {0, 15, 0, 0},  // the other line does not matter
      {0, 8, 0, 1},   // the farther pixel is off the run
      {0, 4, 0, 2},   // the nearer pixel is off the run
      {0, 12, 8, 1},  // crossing on the nearer pixel's far side: it is the run's end
      {0, 12, 2, 1},  // the same crossing one line over
      {0, 12, 4, 0},  // crossing on the farther pixel: it is the end
      {0, 12, 1, 0},
      {1, 12, 0, 0},
      {1, 8, 0, 1},
      {1, 4, 0, 2},
      {1, 12, 8, 2},  // going the other way the crossing lies before the nearer pixel
      {1, 12, 2, 2},
      {1, 12, 4, 1},
      {1, 12, 1, 1},
  };
  std::vector<uint8_t> search(SMAA_SEARCH_WIDTH * SMAA_SEARCH_HEIGHT, 0xEE);
  smaa_make_search_texture(search.data());
  for (const auto& c : cases) {
    EXPECT_EQ(smaa_search_steps(c.direction, c.line, c.cross), c.steps)
        << c.direction << " " << c.line << " " << c.cross;
    EXPECT_EQ(search[c.cross * SMAA_SEARCH_WIDTH + 16 * c.direction + c.line], c.steps * SMAA_SEARCH_STEP_VALUE);
  }
  for (int row = 0; row < SMAA_SEARCH_HEIGHT; row++)
    for (int col = 32; col < SMAA_SEARCH_WIDTH; col++) EXPECT_EQ(search[row * SMAA_SEARCH_WIDTH + col], 0);
}

TEST(SmaaLookup, StraightRunAreasFollowTheSilhouette) {
  const float twenty_fourth = 1.0f / 24.0f;
  const struct {
    int end1, end2;
    float d1, d2, in, out;
  } cases[] = {
      // A one-pixel step between two crossings on opposite sides: the silhouette crosses the
      // pixel's middle.
      {SMAA_END_NEAR, SMAA_END_FAR, 0, 0, 0.125f, 0.125f},
      // A three-pixel step from +1/2 to -1/2.
      {SMAA_END_NEAR, SMAA_END_FAR, 0, 2, 0.5f - 1.0f / 6.0f, 0.0f},
      {SMAA_END_NEAR, SMAA_END_FAR, 1, 1, twenty_fourth, twenty_fourth},
      {SMAA_END_NEAR, SMAA_END_FAR, 2, 0, 0.0f, 0.5f - 1.0f / 6.0f},
      // L shape: from the crossing to the run's centre; the far half keeps its pixels.
      {SMAA_END_NEAR, SMAA_END_NONE, 0, 3, 0.375f, 0.0f},
      {SMAA_END_NEAR, SMAA_END_NONE, 3, 0, 0.0f, 0.0f},
      {SMAA_END_FAR, SMAA_END_NONE, 0, 3, 0.0f, 0.375f},
      // U shape: both halves bend to the same side.
      {SMAA_END_NEAR, SMAA_END_NEAR, 1, 1, 2.0f * twenty_fourth, 0.0f},
      // No shape at either end, or a cross: nothing to smooth.
      {SMAA_END_NONE, SMAA_END_NONE, 2, 5, 0.0f, 0.0f},
      {SMAA_END_BOTH, SMAA_END_BOTH, 0, 0, 0.0f, 0.0f},
  };
  for (const auto& c : cases) {
    float a[2];
    smaa_area_straight(c.end1, c.end2, c.d1, c.d2, a);
    EXPECT_NEAR(a[0], c.in, 1e-5) << c.end1 << c.end2 << " " << c.d1 << " " << c.d2;
    EXPECT_NEAR(a[1], c.out, 1e-5) << c.end1 << c.end2 << " " << c.d1 << " " << c.d2;
  }
}

TEST(SmaaLookup, DiagonalRunAreas) {
  float a[2];
  // A staircase at exactly 45 degrees: an eighth of the stair pixel and of each neighbour.
  smaa_area_diagonal(0, 0, 3, 3, a);
  EXPECT_NEAR(a[0], 0.125f, 1e-3);
  EXPECT_NEAR(a[1], 0.125f, 1e-3);
  // An extra step beyond the first end tilts the line towards the stair pixels there.
  float tilted[2];
  smaa_area_diagonal(1, 0, 0, 6, tilted);
  EXPECT_GT(tilted[0], 0.3f);
  EXPECT_LT(tilted[1], 0.05f);
  smaa_area_diagonal(2, 0, 0, 6, tilted);
  EXPECT_LT(tilted[0], 0.02f);
  EXPECT_GT(tilted[1], 0.3f);
}

TEST(SmaaLookup, AreaPictureLayout) {
  EXPECT_EQ(smaa_straight_distance(0), 0.0f);
  EXPECT_EQ(smaa_straight_distance(11), 11.0f);
  EXPECT_EQ(smaa_straight_distance(13), 13.0f);
  EXPECT_EQ(smaa_straight_distance(19), 61.0f);
  std::vector<uint8_t> area((size_t)SMAA_AREA_WIDTH * SMAA_AREA_HEIGHT * 2, 0xEE);
  smaa_make_area_texture(area.data());
  auto texel = [&](int x, int y, int c) { return (int)area[((size_t)y * SMAA_AREA_WIDTH + x) * 2 + c]; };
  // Straight: x by the first end and distance, y by the second (a one-pixel Z is 1/8 each).
  int x = SMAA_AREA_CELL * SMAA_END_NEAR, y = SMAA_AREA_CELL * SMAA_END_FAR;
  EXPECT_EQ(texel(x, y, 0), 32);
  EXPECT_EQ(texel(x, y, 1), 32);
  float a[2];
  smaa_area_straight(SMAA_END_NEAR, SMAA_END_NONE, 0, smaa_straight_distance(15), a);
  EXPECT_EQ(texel(x, 15, 0), (int)std::lround(a[0] * 255));
  // Diagonal half.
  smaa_area_diagonal(1, 0, 0, 6, a);
  EXPECT_EQ(texel(SMAA_AREA_DIAGONAL_X + SMAA_AREA_CELL, 6, 0), (int)std::lround(a[0] * 255));
  EXPECT_EQ(texel(SMAA_AREA_DIAGONAL_X + SMAA_AREA_CELL, 6, 1), (int)std::lround(a[1] * 255));
  // The further bands repeat the first.
  for (int band = 1; band < SMAA_AREA_HEIGHT / SMAA_AREA_BAND_ROWS; band++)
    for (int row = 0; row < SMAA_AREA_BAND_ROWS; row += 7)
      for (int col = 0; col < SMAA_AREA_WIDTH; col += 5)
        ASSERT_EQ(texel(col, band * SMAA_AREA_BAND_ROWS + row, 0), texel(col, row, 0));
}

}  // namespace
