// Writing a float with fixed decimals: the same bytes as printf's "%.*f", whatever the value.
#include "common/text_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace {

std::string printed(float v, int decimals) {
  char text[128];
  std::snprintf(text, sizeof text, "%.*f", decimals, (double)v);
  return text;
}

std::string written(float v, int decimals) {
  char text[128];
  const int n = text_write_fixed(text, sizeof text, v, decimals);
  EXPECT_EQ(n, (int)std::strlen(text));
  return text;
}

TEST(TextWriteFixed, SpecialValuesTiesAndSigns) {
  const float cases[] = {0.0f, -0.0f, 0.5f, 1.5f, 2.5f, -2.5f, 0.125f, 0.0005f, -0.0000004f, 1e-45f, 123456.789f,
                         16777216.0f, 9.0e15f, 3.4028235e38f, -3.4028235e38f, INFINITY, -INFINITY, NAN, -NAN,
                         0.00000049999997f, 0.0000005f, 9.9999995f};
  for (float v : cases)
    for (int d = 0; d <= 9; d++) EXPECT_EQ(written(v, d), printed(v, d)) << v << " with " << d;
  // A short buffer is cut like snprintf's, and the length it needed is still returned.
  char small[5];
  EXPECT_EQ(text_write_fixed(small, sizeof small, -12.3456f, 3), 7);
  EXPECT_STREQ(small, "-12.");
}

TEST(TextWriteFixed, EveryKindOfFloatMatchesPrintf) {
  // Random bit patterns (every exponent), values with few decimals, and values around the
  // rounding ties of the log's 3, 4 and 6 decimals.
  uint32_t seed = 2026;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return seed;
  };
  int checked = 0;
  for (int k = 0; k < 200000; k++) {
    uint32_t bits = next();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    if (k % 3 == 1) v = (float)((int)(next() % 2000001u) - 1000000) / 1000.0f;
    if (k % 3 == 2) v = (float)((int)(next() % 20001u) - 10000) * 0.0000005f;
    for (int d : {3, 4, 6}) {
      ASSERT_EQ(written(v, d), printed(v, d)) << std::hexfloat << v << " with " << d;
      checked++;
    }
  }
  EXPECT_EQ(checked, 600000);
}

}  // namespace
