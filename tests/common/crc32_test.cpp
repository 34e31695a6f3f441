#include "common/crc32.h"

#include <gtest/gtest.h>

TEST(Crc32, KnownValues) {
  EXPECT_EQ(crc32_update(0, "IEND", 4), 0xAE426082u);
  EXPECT_EQ(crc32_update(0, "123456789", 9), 0xCBF43926u);
  EXPECT_EQ(crc32_update(crc32_update(0, "1234", 4), "56789", 5), 0xCBF43926u);
}
