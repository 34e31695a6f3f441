#include "common/float_minmax.h"
#include "tests/common/float_bits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Through pointers, so that the compiler cannot fold the library calls at build time.
float (*volatile library_min)(float, float) = fminf;
float (*volatile library_max)(float, float) = fmaxf;

void expect_same(float a, float b) {
  EXPECT_EQ(bits_of(library_min(a, b)), bits_of(float_min(a, b))) << std::hex << bits_of(a) << " " << bits_of(b);
  EXPECT_EQ(bits_of(library_max(a, b)), bits_of(float_max(a, b))) << std::hex << bits_of(a) << " " << bits_of(b);
}

// Every pair of the awkward values (both zeros, infinities, quiet and signalling NaNs of
// either sign, the smallest and largest numbers) and many random bit patterns give the
// library's bits.
TEST(FloatMinMax, MatchesTheLibraryBitForBit) {
  const std::vector<uint32_t> awkward = {0x00000000u, 0x80000000u, 0x3f800000u, 0xbf800000u, 0x7f800000u,
                                         0xff800000u, 0x7fc00000u, 0xffc00000u, 0x7fc12345u, 0x7f800001u,
                                         0xffa00000u, 0x00000001u, 0x80000001u, 0x7f7fffffu, 0xff7fffffu};
  for (uint32_t a : awkward)
    for (uint32_t b : awkward) expect_same(from_bits(a), from_bits(b));
  uint32_t seed = 12345u;
  for (int i = 0; i < 200000; i++) {
    seed = seed * 1103515245u + 12345u;
    const uint32_t a = seed;
    seed = seed * 1103515245u + 12345u;
    expect_same(from_bits(a), from_bits(i % 3 == 0 ? a ^ 0x80000000u : seed));
  }
}

}  // namespace
