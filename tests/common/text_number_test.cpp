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

namespace {

// A whole number from text is held within the range asked for, however many digits it has; no
// digit (an infinity, NaN or sign alone) is no number and changes nothing.
TEST(TextReadWhole, HostileTextsAreHeldOrNoNumber) {
  struct Row {
    const char* text;
    int read;
    int32_t value;   // held within -1000 .. 1000, 7 when none was read
    size_t length;   // characters read
  } const rows[] = {
      {"12", 1, 12, 2},
      {"  \t-34x", 1, -34, 6},
      {"+5", 1, 5, 2},
      {"12.9", 1, 12, 2},  // the digits only, as strtol reads base 10
      {"1000", 1, 1000, 4},
      {"1001", 1, 1000, 4},
      {"-1001", 1, -1000, 5},
      {"2147483648", 1, 1000, 10},
      {"99999999999999999999999999999999", 1, 1000, 32},
      {"-99999999999999999999999999999999", 1, -1000, 33},
      {"0x10", 1, 0, 1},
      {"inf", 0, 7, 0},
      {"-inf", 0, 7, 0},
      {"nan", 0, 7, 0},
      {"-", 0, 7, 0},
      {"", 0, 7, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    int32_t v = 7;
    const char* end = nullptr;
    EXPECT_EQ(text_read_whole(r.text, -1000, 1000, &v, &end), r.read);
    EXPECT_EQ(v, r.value);
    if (r.read) {
      EXPECT_EQ((size_t)(end - r.text), r.length);
    }
  }
  int32_t v = 0;
  ASSERT_EQ(text_read_whole("-99999999999", INT32_MIN, INT32_MAX, &v), 1);
  EXPECT_EQ(v, INT32_MIN);
  ASSERT_EQ(text_read_whole("4294967297", INT32_MIN, INT32_MAX, &v), 1);
  EXPECT_EQ(v, INT32_MAX);
}

// A float from text reads as strtof reads its spelling: beyond the float range as an infinity
// (for the reader's range to hold), and no infinity, NaN or hexadecimal spelling.
TEST(TextReadFloat, HostileTextsReadAsStrtofOrNoNumber) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Row {
    const char* text;
    int read;
    float value;
  } const rows[] = {
      {"0.1", 1, 0.1f},         {"-2.5e3", 1, -2500.0f}, {"1e39", 1, inf},   {"-1e39", 1, -inf},
      {"1e-50", 1, 0.0f},       {"3e38", 1, 3e38f},      {"0x1p4", 1, 0.0f}, {"inf", 0, 0.0f},
      {"nan", 0, 0.0f},         {"-", 0, 0.0f},          {".", 0, 0.0f},     {"e5", 0, 0.0f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    float v = 0.0f;
    const char* end = r.text;
    EXPECT_EQ(text_read_float(r.text, &v, &end), r.read);
    EXPECT_EQ(v, r.value);
  }
}

}  // namespace
