#include "common/float_wrap.h"
#include "tests/common/float_bits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Through a pointer, so that the compiler cannot fold the library call at build time.
float (*volatile library_fmod)(float, float) = fmodf;

void expect_same(float x, float period) {
  EXPECT_EQ(bits_of(library_fmod(x, period)), bits_of(float_wrap(x, period)))
      << std::hex << bits_of(x) << " " << bits_of(period);
}

// The awkward values against each other (zeros of both signs, the period itself, its double,
// just below and above them, infinities, NaNs, the smallest and largest numbers), the values a
// step gives around a period, and many random bit patterns give the library's bits.
TEST(FloatWrap, MatchesTheLibraryBitForBit) {
  const std::vector<uint32_t> awkward = {0x00000000u, 0x80000000u, 0x3f800000u, 0xbf800000u, 0x40000000u,
                                         0xc0000000u, 0x3f7fffffu, 0x3f800001u, 0x3fffffffu, 0x40000001u,
                                         0x7f800000u, 0xff800000u, 0x7fc00000u, 0xffc00000u, 0x00000001u,
                                         0x80000001u, 0x7f7fffffu, 0xff7fffffu, 0x7f000000u, 0x3dcccccdu};
  for (uint32_t x : awkward)
    for (uint32_t p : awkward) expect_same(from_bits(x), from_bits(p));
  for (float period : {1.0f, 0.7f, 2.5333333f, 1e-30f, 1e38f})
    for (int k = -90; k <= 90; k++) expect_same((float)k / 37.0f * period, period);
  uint32_t seed = 54321u;
  for (int i = 0; i < 200000; i++) {
    seed = seed * 1103515245u + 12345u;
    const uint32_t x = seed;
    seed = seed * 1103515245u + 12345u;
    // Every third pair keeps the exponents close, so that the value lies within a few periods.
    const uint32_t p = i % 3 == 0 ? (x & 0xff800000u) | (seed & 0x007fffffu) : seed;
    expect_same(from_bits(x), from_bits(p));
  }
}

}  // namespace
