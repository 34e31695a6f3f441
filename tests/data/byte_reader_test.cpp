/*
 * Checks the range arithmetic, the stateless loads that return a status, and the cursor, which
 * keeps its failure until it is cleared.
 */
#include "data/byte_reader.h"

#include <gtest/gtest.h>

TEST(ByteReader, RangeChecksRefuseOverflowAndOutOfBounds) {
  EXPECT_TRUE(bytes_range_ok(10, 0, 10));
  EXPECT_TRUE(bytes_range_ok(10, 10, 0));
  EXPECT_FALSE(bytes_range_ok(10, 11, 0));
  EXPECT_FALSE(bytes_range_ok(10, 8, 3));
  EXPECT_FALSE(bytes_range_ok(10, UINT64_MAX, 2));
  // 4 * (2^63 - 1) does not fit in 64 bits.
  EXPECT_FALSE(bytes_array_ok(100, 0, UINT64_MAX / 2, 4));
  // 4 + 24 * 4 ends exactly at 100; a start of 8 would end at 104.
  EXPECT_TRUE(bytes_array_ok(100, 4, 24, 4));
  EXPECT_FALSE(bytes_array_ok(100, 8, 24, 4));
}

TEST(ByteReader, LoadsBothByteOrdersAndFailsAtTheEnd) {
  const uint8_t buf[] = {0x01, 0x02, 0x03, 0x04, 0x05, 'a', 'b', 0};
  uint32_t v = 0;
  EXPECT_EQ(bytes_u32le(buf, sizeof buf, 0, &v), 0);
  EXPECT_EQ(v, 0x04030201u);
  EXPECT_EQ(bytes_u32be(buf, sizeof buf, 1, &v), 0);
  EXPECT_EQ(v, 0x02030405u);
  // Three bytes remain at offset 5, so the load fails and v keeps its old value.
  EXPECT_EQ(bytes_u32le(buf, sizeof buf, 5, &v), -1);
  EXPECT_EQ(v, 0x02030405u);
  const char* s = nullptr;
  uint64_t len = 0;
  EXPECT_EQ(bytes_cstr(buf, sizeof buf, 5, &s, &len), 0);
  EXPECT_STREQ(s, "ab");
  EXPECT_EQ(len, 2u);
  EXPECT_EQ(bytes_cstr(buf, 7, 5, &s, &len), -1);  // no NUL inside the buffer

  ByteReader r;
  br_init(&r, buf, sizeof buf, 1);
  EXPECT_EQ(br_u16(&r), 0x0102);
  EXPECT_EQ(br_u32(&r), 0x03040561u);
  EXPECT_EQ(br_u32(&r), 0u);  // only two bytes left
  EXPECT_TRUE(r.failed);
  // The failed read consumed nothing: 2 + 4 bytes were taken before it.
  EXPECT_EQ(r.pos, 6u);
  EXPECT_EQ(br_u8(&r), 0);  // stays failed
  br_clear_error(&r);
  EXPECT_EQ(br_u8(&r), 'b');
  EXPECT_EQ(br_seek(&r, 8), 0);
  EXPECT_EQ(br_seek(&r, 9), -1);
}
