#include "common/crc32.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Pseudo-random bytes, and the CRC worked one bit at a time.
std::vector<uint8_t> noise(size_t n, uint32_t seed) {
  std::vector<uint8_t> data(n);
  for (uint8_t& b : data) {
    seed = seed * 1103515245u + 12345u;
    b = (uint8_t)(seed >> 16);
  }
  return data;
}

uint32_t bitwise(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; i++) {
    c ^= p[i];
    for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return c ^ 0xFFFFFFFFu;
}

}  // namespace

TEST(Crc32, KnownValues) {
  EXPECT_EQ(crc32_update(0, "IEND", 4), 0xAE426082u);
  EXPECT_EQ(crc32_update(0, "123456789", 9), 0xCBF43926u);
  EXPECT_EQ(crc32_update(crc32_update(0, "1234", 4), "56789", 5), 0xCBF43926u);
}

// Eight bytes at a time give what one bit at a time gives, for every length and start
// (aligned or not) and when continued across a split.
TEST(Crc32, MatchesABitwiseCrcAtEveryLengthAndSplit) {
  const std::vector<uint8_t> bytes = noise(300, 7);
  const uint8_t* data = bytes.data();
  for (size_t start = 0; start < 9; start++)
    for (size_t n = 0; n + start <= 120; n++) {
      uint32_t want = bitwise(data + start, n);
      ASSERT_EQ(crc32_update(0, data + start, n), want) << start << " " << n;
      size_t split = n / 3;
      ASSERT_EQ(crc32_update(crc32_update(0, data + start, split), data + start + split, n - split), want);
    }
  EXPECT_EQ(crc32_update(0, data, bytes.size()), bitwise(data, bytes.size()));
}

// Long runs (folded 64 and 16 bytes at a time where the processor allows, the rest byte-wise):
// lengths around the step sizes, from unaligned starts, continued across splits.
TEST(Crc32, LongRunsMatchTheBitwiseCrc) {
  const std::vector<uint8_t> data = noise(5000, 11);
  for (size_t n : {63, 64, 65, 79, 80, 127, 128, 129, 200, 1023, 3846, 4999})
    for (size_t start : {0, 1, 7}) {
      if (start + n > data.size()) continue;
      const uint32_t want = bitwise(data.data() + start, n);
      EXPECT_EQ(crc32_update(0, data.data() + start, n), want) << start << " " << n;
      const size_t split = n / 3 + 1;
      EXPECT_EQ(crc32_update(crc32_update(0, data.data() + start, split), data.data() + start + split, n - split), want)
          << start << " " << n;
    }
}
