// A big settings file: reading it and writing one key back take time in proportion to it.
#include "app/settings.h"

#include "tests/forge/forge_testing.h"

#include <gtest/gtest.h>

#include <string>

TEST(AppLargeInput, BigSettingsFile) {
  ForgeTempDir dir("bigcfg");
  std::string text;
  while (text.size() < (4u << 20)) text += "width = 1280 # a comment that goes on for a while\r\nao_radius=2.5\n";
  text += "msaa=4\n";
  forge_put(dir / "gorvath.cfg", text);
  Settings s;
  settings_defaults(&s);
  testing::internal::CaptureStdout();
  double seconds = forge_seconds([&] {
    ASSERT_EQ(settings_read_file(&s, (dir / "gorvath.cfg").c_str()), 0);
    ASSERT_EQ(settings_write_key((dir / "gorvath.cfg").c_str(), "msaa", "8"), 0);
  });
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(s.width, 1280);
  EXPECT_EQ(s.msaa, 4);
  EXPECT_LT(seconds, forge_time_bound(text.size()));
}
