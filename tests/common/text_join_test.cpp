#include "common/text_join.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

// The joined text is byte for byte what snprintf writes with "%s%s", including the cut.
TEST(TextJoin, WritesWhatSnprintfWrites) {
  struct Case {
    const char* a;
    const char* b;
  };
  const Case cases[] = {{"", ""}, {"Effect|", "HitEffect"}, {"", "Mass"}, {"OTRef|", ""}, {"abcdefgh", "ijklmnop"},
                        {nullptr, "x"}, {"y", nullptr}};
  for (const Case& c : cases)
    for (size_t size = 0; size <= 20; size++) {
      char want[24], got[24];
      std::memset(want, '#', sizeof want);
      std::memset(got, '#', sizeof got);
      const char* a = c.a;  // through variables: snprintf of a literal null is refused at build time
      const char* b = c.b;
      std::snprintf(want, size, "%s%s", a, b);
      text_join(got, size, a, b);
      EXPECT_EQ(0, std::memcmp(want, got, sizeof want)) << (a ? a : "null") << " + " << (b ? b : "null") << " in " << size;
    }
}
