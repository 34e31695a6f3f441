// The decoder's inner pieces: the code tables, the single-precision inverse DCT (rounded as the
// double-precision transform is, but at ties; SSE2, its short paths and portable agree exactly),
// the motion kernels (SSE2 and portable agree; edge rules) and the colour conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "audio/movie/idct.h"
#include "audio/movie/motion.h"
#include "audio/movie/mpeg2_tables.h"

namespace {

// The transform of a raster-order block in double precision.
void reference_idct(const int* raster, double* out) {
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) {
      double s = 0;
      for (int v = 0; v < 8; v++)
        for (int u = 0; u < 8; u++) {
          const double cu = u ? 1 : std::sqrt(0.5), cv = v ? 1 : std::sqrt(0.5);
          s += cu * cv / 4 * raster[v * 8 + u] * std::cos((2 * x + 1) * u * M_PI / 16) *
               std::cos((2 * y + 1) * v * M_PI / 16);
        }
      out[y * 8 + x] = s;
    }
}

void to_stored(const int* raster, int16_t* stored) {
  for (int r = 0; r < 64; r++) stored[movie_idct_transposed(r)] = (int16_t)raster[r];
}

TEST(MovieTables, BuildWithoutClashes) { EXPECT_EQ(movie_tables_build(), 0); }

// A coefficient code is one read of the table by the next 16 bits of the stream, whatever bits
// follow it; the entry's length counts a level's sign bit.
TEST(MovieTables, CoefficientCodesAreOneReadOfTheNext16Bits) {
  ASSERT_EQ(movie_tables_build(), 0);
  const size_t entries = sizeof movie_code_tables.dct[0] / sizeof movie_code_tables.dct[0][0];
  ASSERT_EQ(entries, 65536u);
  struct Case {
    int table;
    const char* bits;
    int run, level, length;  // length 0: no code begins so
  };
  const Case cases[] = {
      {0, "11", 0, 1, 3},
      {0, "011", 1, 1, 4},
      {0, "10", 0, 0, 2},                  // end of block
      {0, "000001", 1, 0, 6},              // escape
      {0, "0000000000010011", 1, 15, 17},  // the longest codes
      {0, "0000000000011111", 27, 1, 17},
      {0, "000000000000", 0, 0, 0},
      {1, "0110", 0, 0, 4},
      {1, "10", 0, 1, 3},
      {1, "11111111", 0, 15, 9},
      {1, "000001", 1, 0, 6},
      {1, "0000000000010000", 1, 18, 17},
      {1, "000000000000", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    const int n = (int)std::strlen(c.bits);
    uint32_t code = 0;
    for (int i = 0; i < n; i++) code = code << 1 | (uint32_t)(c.bits[i] == '1');
    const uint16_t want = c.length ? (uint16_t)(c.length << 11 | c.run << 6 | c.level) : 0;
    for (uint32_t tail = 0; tail < (1u << (16 - n)); tail++)
      ASSERT_EQ(movie_code_tables.dct[c.table][code << (16 - n) | tail], want) << tail;
  }
}

// Random blocks, dense and sparse, over the coefficient ranges: every sample is floor(v + 0.5) of
// the double-precision transform v, but where v lies so close to a half that single precision
// may round it the other way.
TEST(MovieIdct, RoundsTheExactTransform) {
  std::mt19937 rng(7);
  const int ranges[4][2] = {{-256, 255}, {-5, 5}, {-300, 300}, {-2048, 2047}};
  std::uniform_int_distribution<int> sparse(0, 5);
  int ties = 0;
  for (const auto& range : ranges) {
    std::uniform_int_distribution<int> coef(range[0], range[1]);
    for (int b = 0; b < 2000; b++) {
      int raster[64];
      for (int& c : raster) c = b % 2 || sparse(rng) == 0 ? coef(rng) : 0;
      double exact[64];
      reference_idct(raster, exact);
      int16_t stored[64], out[64];
      to_stored(raster, stored);
      movie_idct_c(stored, out);
      for (int i = 0; i < 64; i++) {
        const double want = std::floor(exact[i] + 0.5);
        if (out[i] == want) continue;
        ties++;
        ASSERT_LT(std::fabs(exact[i] - std::floor(exact[i]) - 0.5), 0.001)
            << range[0] << ".." << range[1] << " block " << b << " sample " << i << ": " << out[i] << " for "
            << exact[i];
      }
    }
  }
  EXPECT_LT(ties, 40);
}

// The DC-only shortcut gives what the full transform gives, for every DC value.
TEST(MovieIdct, DcShortcutMatchesFullTransform) {
  for (int dc = -2048; dc <= 2047; dc++) {
    int16_t stored[64] = {};
    stored[0] = (int16_t)dc;
    int16_t out[64];
    movie_idct_c(stored, out);
    const int value = movie_idct_dc_value(dc);
    for (int i = 0; i < 64; i++) ASSERT_EQ(out[i], value) << "dc " << dc;
  }
}

#if defined(MOVIE_IDCT_HAVE_SSE2)
TEST(MovieIdct, Sse2MatchesPortable) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> coef(-2048, 2047), sparse(0, 9);
  for (int b = 0; b < 20000; b++) {
    int16_t stored[64];
    for (int16_t& c : stored) c = (int16_t)(b % 3 == 0 || sparse(rng) == 0 ? coef(rng) : 0);
    int16_t a[64], s[64];
    movie_idct_c(stored, a);
    movie_idct_sse2(stored, s);
    ASSERT_EQ(std::memcmp(a, s, sizeof a), 0) << "block " << b;
  }
}
#endif

// Blocks with coefficients only at u < 4 and v < 4 (and then coefficient 63 = 1, as the mismatch
// control leaves it) give the same samples through the low-frequency entry points as through the
// full ones, written and added.
TEST(MovieIdct, LowFrequencyPathMatchesFullTransform) {
  std::mt19937 rng(13);
  std::uniform_int_distribution<int> coef(-2048, 2047), small(-40, 40), pick(0, 3);
  for (int b = 0; b < 40000; b++) {
    int16_t stored[64] = {};
    for (int u = 0; u < 4; u++)
      for (int v = 0; v < 4; v++)
        if (b % 4 == 0 || pick(rng) == 0) stored[u * 8 + v] = (int16_t)(b % 2 ? coef(rng) : small(rng));
    const int mismatch = (b / 2) % 2;
    stored[63] = (int16_t)mismatch;
    uint8_t full[64], low[64];
    for (int i = 0; i < 64; i++) full[i] = low[i] = (uint8_t)(i * 37 + b);
    movie_idct_add(stored, full, 8);
    movie_idct_add_low(stored, low, 8, mismatch);
    ASSERT_EQ(std::memcmp(full, low, sizeof full), 0) << "add, block " << b;
    movie_idct_put(stored, full, 8);
    movie_idct_put_low(stored, low, 8, mismatch);
    ASSERT_EQ(std::memcmp(full, low, sizeof full), 0) << "put, block " << b;
  }
}

// put and add clamp to 0..255 around the transform.
TEST(MovieIdct, PutAndAddClamp) {
  int16_t stored[64] = {};
  stored[0] = 2047;  // about +256 everywhere
  uint8_t area[8 * 8];
  std::memset(area, 100, sizeof area);
  movie_idct_add(stored, area, 8);
  for (uint8_t v : area) EXPECT_EQ(v, 255);
  stored[0] = -2048;
  movie_idct_put(stored, area, 8);
  for (uint8_t v : area) EXPECT_EQ(v, 0);
}

#if defined(__SSE2__)
TEST(MovieMotion, Sse2MatchesPortable) {
  std::mt19937 rng(5);
  std::vector<uint8_t> plane(64 * 64);
  for (uint8_t& v : plane) v = (uint8_t)rng();
  for (int w : {8, 16})
    for (int h : {4, 8, 16})
      for (int hx = 0; hx < 2; hx++)
        for (int hy = 0; hy < 2; hy++)
          for (int average = 0; average < 2; average++) {
            uint8_t a[16 * 16], s[16 * 16];
            for (int i = 0; i < 256; i++) a[i] = s[i] = (uint8_t)(i * 7);
            movie_predict_rows_c(a, 16, plane.data() + 64 * 3 + 5, 64, hx, hy, w, h, average);
            movie_predict_rows_sse2(s, 16, plane.data() + 64 * 3 + 5, 64, hx, hy, w, h, average);
            ASSERT_EQ(std::memcmp(a, s, sizeof a), 0) << w << "x" << h << " " << hx << hy << average;
          }
}
#endif

// A vector 8 samples left of the picture takes column 0 without the horizontal half sample;
// the vertical half sample still applies. Past the right edge the block is moved back inside.
TEST(MovieMotion, EdgesClampTheSourcePosition) {
  uint8_t plane[32 * 32];
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++) plane[y * 32 + x] = (uint8_t)(x * 4 + y * 2);
  const MoviePlaneRef ref{plane, 32, 32, 32};
  uint8_t out[16 * 16];
  movie_predict_block(out, 16, &ref, 0, 0, -16 - 1, 1, 16, 16, 0);  // x - 8.5, y + 0.5
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++)
      ASSERT_EQ(out[y * 16 + x], (plane[y * 32 + x] + plane[(y + 1) * 32 + x] + 1) >> 1) << x << "," << y;
  movie_predict_block(out, 16, &ref, 16, 16, 2 * 10 + 1, 0, 16, 16, 0);  // right: 16 + 15 + 1 > 32
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++)
      ASSERT_EQ(out[y * 16 + x], (plane[(16 + y) * 32 + 15 + x] + plane[(16 + y) * 32 + 16 + x] + 1) >> 1);
  // A plane smaller than the block predicts nothing.
  const MoviePlaneRef small{plane, 32, 8, 8};
  std::memset(out, 77, sizeof out);
  movie_predict_block(out, 16, &small, 0, 0, 0, 0, 16, 16, 0);
  for (uint8_t v : out) ASSERT_EQ(v, 77);
}

}  // namespace

#include <cstdlib>

#include "audio/movie/movie_player.h"

namespace {

// Studio-range BT.601 to full-range RGBA with the nearest chroma sample: the ends of the range
// and a sweep of values against the formula, over a row wide enough for the vector path.
TEST(MovieColour, StudioRangeToFullRange) {
  const int W = 48, H = 2;
  MoviePlayer* p = (MoviePlayer*)std::calloc(1, sizeof(MoviePlayer));
  p->video.width = W;
  p->video.height = H;
  std::vector<uint8_t> store(W * H + 2 * (W / 2) * (H / 2));
  p->video.stores[0].planes[0] = store.data();
  p->video.stores[0].planes[1] = store.data() + W * H;
  p->video.stores[0].planes[2] = store.data() + W * H + W / 2;
  std::vector<uint8_t> rgba(W * H * 4);
  p->picture.pixels = rgba.data();
  p->last_output = 0;
  for (int x = 0; x < W; x++) {
    store[x] = (uint8_t)(x == 0 ? 16 : x == 1 ? 235 : x * 5);
    store[W + x] = (uint8_t)(255 - x * 5);
  }
  for (int x = 0; x < W / 2; x++) {
    p->video.stores[0].planes[1][x] = (uint8_t)(x == 0 ? 128 : x * 11);
    p->video.stores[0].planes[2][x] = (uint8_t)(x == 0 ? 128 : 250 - x * 9);
  }
  movie_convert_picture(p);
  EXPECT_EQ(p->rgba_current, 1);
  const uint8_t black[4] = {0, 0, 0, 255}, white[4] = {255, 255, 255, 255};
  EXPECT_EQ(std::memcmp(&rgba[0], black, 4), 0);
  EXPECT_EQ(std::memcmp(&rgba[4], white, 4), 0);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      const int Y = store[y * W + x], cb = p->video.stores[0].planes[1][x / 2] - 128,
                cr = p->video.stores[0].planes[2][x / 2] - 128;
      const int want[3] = {(298 * Y + 409 * cr - 4640) >> 8, (298 * Y - 100 * cb - 208 * cr - 4640) >> 8,
                           (298 * Y + 516 * cb - 4640) >> 8};
      for (int c = 0; c < 3; c++)
        ASSERT_EQ(rgba[(y * W + x) * 4 + c], want[c] < 0 ? 0 : want[c] > 255 ? 255 : want[c]) << x << "," << y;
      ASSERT_EQ(rgba[(y * W + x) * 4 + 3], 255);
    }
  std::free(p);
}

}  // namespace

namespace {

// A player record holding one W x H picture store (Y, then Cb and Cr) and its RGBA picture,
// as the colour conversion reads them.
struct ColourFixture {
  MoviePlayer* p;
  std::vector<uint8_t> store, rgba;
  ColourFixture(int W, int H) : store(W * H + 2 * (W / 2) * (H / 2)), rgba(W * H * 4) {
    p = (MoviePlayer*)std::calloc(1, sizeof(MoviePlayer));
    p->video.width = W;
    p->video.height = H;
    p->video.stores[0].planes[0] = store.data();
    p->video.stores[0].planes[1] = store.data() + W * H;
    p->video.stores[0].planes[2] = store.data() + W * H + (W / 2) * (H / 2);
    p->picture.pixels = rgba.data();
    p->last_output = 0;
  }
  ~ColourFixture() { std::free(p); }
  // The formula's value of channel c (0 R, 1 G, 2 B) for luma Y and chroma Cb, Cr.
  static int want(int c, int Y, int cb, int cr) {
    cb -= 128;
    cr -= 128;
    const int v = c == 0 ? (298 * Y + 409 * cr - 4640) >> 8
                  : c == 1 ? (298 * Y - 100 * cb - 208 * cr - 4640) >> 8
                           : (298 * Y + 516 * cb - 4640) >> 8;
    return v < 0 ? 0 : v > 255 ? 255 : v;
  }
};

// Every pair of chroma values (Cb along x, Cr along y of a 512 x 512 picture), each under four
// luma values that change from picture to picture, against the formula.
TEST(MovieColour, EveryChromaPairUnderManyLumaValues) {
  const int W = 512, H = 512;
  ColourFixture f(W, H);
  uint8_t* luma = f.p->video.stores[0].planes[0];
  uint8_t* cb = f.p->video.stores[0].planes[1];
  uint8_t* cr = f.p->video.stores[0].planes[2];
  for (int y = 0; y < H / 2; y++)
    for (int x = 0; x < W / 2; x++) {
      cb[y * (W / 2) + x] = (uint8_t)x;
      cr[y * (W / 2) + x] = (uint8_t)y;
    }
  for (int pass = 0; pass < 16; pass++) {
    for (int i = 0; i < W * H; i++) luma[i] = (uint8_t)(i * 7 + (i / W) * 13 + pass * 61);
    movie_convert_picture(f.p);
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        const int at = (y / 2) * (W / 2) + x / 2;
        for (int c = 0; c < 3; c++)
          ASSERT_EQ(f.rgba[(y * W + x) * 4 + c], ColourFixture::want(c, luma[y * W + x], cb[at], cr[at]))
              << x << "," << y << " channel " << c << " pass " << pass;
        ASSERT_EQ(f.rgba[(y * W + x) * 4 + 3], 255);
      }
  }
}

}  // namespace
