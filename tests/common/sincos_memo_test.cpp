#include "tests/common/float_bits.h"
#include "common/sincos_memo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace {

}  // namespace

// One memo asked for a run of angles gives, bit for bit, what std::sin and std::cos give: a
// repeated angle is served from the memo, and angles that compare equal but differ in their bits
// (the two zeros) or never compare equal (NaN) are each worked out as themselves.
// The same for a cache of a few angles, asked for two angles in turn (each kept in its own entry)
// and then for a third that pushes one of them out.
TEST(SinCosMemo, GivesTheLibraryValuesForEachAngleInTurn) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float angles[] = {0.5f, 0.5f, -0.0f, 0.0f, -0.0f, 1.5707964f, nan, nan, 1e30f, -3.0f, -3.0f, 0.5f,
                          0.7f, 0.5f, 0.7f, 0.5f, 2.0f, 0.7f, 0.5f, 2.0f};
  SinCosMemo memo{};
  SinCosCache cache{};
  for (float a : angles) {
    volatile float angle = a;  // the library's own values, not ones folded at build time
    const uint32_t s_bits = bits_of(std::sin((float)angle)), c_bits = bits_of(std::cos((float)angle));
    float s = 0.0f, c = 0.0f;
    sincos_memo(&memo, a, &s, &c);
    EXPECT_EQ(bits_of(s), s_bits) << a;
    EXPECT_EQ(bits_of(c), c_bits) << a;
    s = c = 0.0f;
    sincos_cache(&cache, a, &s, &c);
    EXPECT_EQ(bits_of(s), s_bits) << "cache " << a;
    EXPECT_EQ(bits_of(c), c_bits) << "cache " << a;
  }
}
