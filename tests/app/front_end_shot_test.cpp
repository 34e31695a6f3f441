// The console program started into the front-end (--shell) on the sample data set draws the
// first front-end screen into the --shot picture; without the shell's bundles it stops.
#include "tests/forge/forge_archive.h"
#include "tests/forge/forge_io.h"
#include "tests/forge/forge_testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include "stb_image.h"
#pragma GCC diagnostic pop

namespace {

const std::string k_dev = std::string(WRECKHOLD_BUILD_DIR) + "/Wreckhold-dev";
const std::string k_sample = std::string(WRECKHOLD_BUILD_DIR) + "/sample/GORVATH.VOL";
const std::vector<std::string> k_quiet = {"DISPLAY", "WAYLAND_DISPLAY", "GORVATH_CONSOLE", "GORVATH_VOL",
                                          "GORVATH_TRACE"};

struct Rgb {
  int r, g, b;
};

::testing::AssertionResult pixel_near(const unsigned char* img, int w, int x, int y, Rgb want) {
  const unsigned char* p = img + ((size_t)y * w + x) * 3;
  if (std::abs(p[0] - want.r) <= 6 && std::abs(p[1] - want.g) <= 6 && std::abs(p[2] - want.b) <= 6)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is (" << (int)p[0] << ", " << (int)p[1]
                                       << ", " << (int)p[2] << "), want (" << want.r << ", " << want.g << ", "
                                       << want.b << ")";
}

TEST(FrontEndShot, SampleShowsTheAttractScreen) {
  std::string dir = forge_temp_dir("frontendshot");
  ForgeRunResult r = forge_run_program({k_dev, "--shell", "--shot", dir + "/out.png", k_sample}, dir, k_quiet);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("wrote " + dir + "/out.png"), std::string::npos) << r.out;
  int w = 0, h = 0, n = 0;
  unsigned char* img = stbi_load((dir + "/out.png").c_str(), &w, &h, &n, 3);
  ASSERT_NE(img, nullptr);
  // The 640 x 480 screen is centred at the window's height: virtual (vx, vy) is pixel
  // (left + vx * k, vy * k).
  const float k = (float)h / 480.0f;
  const float left = ((float)w - 640.0f * k) / 2;
  auto at = [&](float vx, float vy, Rgb want) {
    return pixel_near(img, w, (int)(left + vx * k), (int)(vy * k), want);
  };
  // The first start: the title band seen through the autosave warning's background (black at
  // 0.6), over the black "Video"; "PRESS START" is hidden until the sequence has run once.
  EXPECT_TRUE(at(320, 100, {0x5A, 0x33, 0x0D}));
  EXPECT_TRUE(at(130, 70, {0x5A, 0x33, 0x0D}));
  EXPECT_TRUE(at(320, 250, {0, 0, 0}));
  EXPECT_TRUE(at(110, 100, {0, 0, 0}));
  int white = 0;
  for (float vx = 240; vx < 400; vx += 2)
    if (pixel_near(img, w, (int)(left + vx * k), (int)(406 * k), {255, 255, 255})) white++;
  EXPECT_EQ(white, 0);
  stbi_image_free(img);
  forge_remove_tree(dir);
}

TEST(FrontEndShot, WithoutTheShellBundlesItStops) {
  std::string dir = forge_temp_dir("frontendmissing");
  forge_put_bytes(dir + "/GORVATH.VOL", forge_archive({{"readme.txt", ForgeBytes{'x'}}}));
  ForgeRunResult r =
      forge_run_program({k_dev, "--shell", "--shot", dir + "/out.png", dir + "/GORVATH.VOL"}, dir, k_quiet);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("The shell's bundles are not in GORVATH.VOL.\n"), std::string::npos) << r.err;
  forge_remove_tree(dir);
}

}  // namespace
