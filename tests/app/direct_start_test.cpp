// The console program started directly on the sample data set: the city's first block is set
// up and drawn in view mode (no monster) into the --shot picture.
#include "tests/forge/forge_io.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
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

::testing::AssertionResult pixel_near(const unsigned char* img, int w, int x, int y, int r, int g, int b) {
  const unsigned char* p = img + ((size_t)y * w + x) * 3;
  if (std::abs(p[0] - r) <= 6 && std::abs(p[1] - g) <= 6 && std::abs(p[2] - b) <= 6)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is (" << (int)p[0] << ", " << (int)p[1]
                                       << ", " << (int)p[2] << "), want (" << r << ", " << g << ", " << b << ")";
}

TEST(DirectStart, SampleCityDrawsItsBlockInViewMode) {
  std::string dir = forge_temp_dir("directstart");
  std::vector<std::string> env = k_quiet;
  env.push_back("GORVATH_TRACE=1");
  ForgeRunResult r = forge_run_program({k_dev, "--shot", dir + "/out.png", k_sample}, dir, env);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("wrote " + dir + "/out.png"), std::string::npos) << r.out;
  // The block summary: the sky box and the grounds of this block and the next one, nothing
  // missing.
  size_t at = r.out.find("\nChicago Downtown: ");
  ASSERT_NE(at, std::string::npos) << r.out;
  unsigned models = 0;
  int people = -1, rockets = -1, missing = -1;
  EXPECT_EQ(std::sscanf(r.out.c_str() + at, "\nChicago Downtown: %u models drawn, %d people, %d rockets, %d not found",
                        &models, &people, &rockets, &missing),
            4)
      << r.out;
  EXPECT_GE(models, 2u);
  EXPECT_EQ(people + rockets + missing, 0);
  EXPECT_NE(r.out.find("street objects: 0\n"), std::string::npos) << r.out;
  // The block's one obstacle, the tower, with its box; no buildings are built yet.
  EXPECT_NE(r.out.find("obstacle 0: 20.0 -25.0 0.0 .. 30.0 -15.0 60.0\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("obstacle 1"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("building "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("a guard's hut at 40.0 -55.0\n"), std::string::npos) << r.out;

  int w = 0, h = 0, n = 0;
  unsigned char* img = stbi_load((dir + "/out.png").c_str(), &w, &h, &n, 3);
  ASSERT_NE(img, nullptr);
  // Above the horizon the sky box covers the clear colour (the block's fog, 102, 153, 204)
  // with its blue; below it the ground's texture (200, 120, 40) under the sample lights.
  for (int x : {5, w / 2}) {
    const unsigned char* p = img + (size_t)5 * w * 3 + (size_t)x * 3;
    EXPECT_FALSE(pixel_near(img, w, x, 5, 102, 153, 204));
    EXPECT_GT(p[2], p[0] + 30) << x;
    EXPECT_GT(p[2], p[1] + 15) << x;
  }
  EXPECT_TRUE(pixel_near(img, w, w / 2, h - 10, 200, 120, 40));
  EXPECT_TRUE(pixel_near(img, w, 20, h - 10, 200, 120, 40));
  // The placed crate (blue) left of the middle, the tower (green) right of it, both standing
  // on the ground in front of the camera.
  const unsigned char* crate = img + ((size_t)(h * 0.69) * w + (size_t)(w * 0.344)) * 3;
  EXPECT_GT(crate[2], crate[0] + 60) << (int)crate[0] << " " << (int)crate[1] << " " << (int)crate[2];
  EXPECT_GT(crate[2], crate[1] + 40) << (int)crate[0] << " " << (int)crate[1] << " " << (int)crate[2];
  const unsigned char* tower = img + ((size_t)(h * 0.45) * w + (size_t)(w * 0.63)) * 3;
  EXPECT_GT(tower[1], tower[0] + 40) << (int)tower[0] << " " << (int)tower[1] << " " << (int)tower[2];
  EXPECT_GT(tower[1], tower[2] + 40) << (int)tower[0] << " " << (int)tower[1] << " " << (int)tower[2];
  stbi_image_free(img);

  // Without tracing only the summary line is printed.
  ForgeRunResult quiet = forge_run_program({k_dev, "--shot", dir + "/quiet.png", k_sample}, dir, k_quiet);
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out.find("street objects"), std::string::npos) << quiet.out;
  EXPECT_NE(quiet.out.find("Chicago Downtown: "), std::string::npos) << quiet.out;
  forge_remove_tree(dir);
}

TEST(DirectStart, CityAndBlockWordsPickTheBlock) {
  std::string dir = forge_temp_dir("directstart");
  struct Case {
    std::vector<std::string> words;
    const char* summary;
  };
  const Case cases[] = {
      {{"Chicago", "2", "--night"}, "\nChicago Harbor (night): "},
      {{"chicago", "9"}, "\nChicago Downtown: "},  // beyond the block list: the first block
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {k_dev, "--shot", dir + "/out.png", k_sample};
    argv.insert(argv.end(), c.words.begin(), c.words.end());
    ForgeRunResult r = forge_run_program(argv, dir, k_quiet);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(("\n" + r.out).find(c.summary), std::string::npos) << r.out;
  }
  forge_remove_tree(dir);
}

TEST(DirectStart, CityWithoutItsBundlesStillFails) {
  std::string dir = forge_temp_dir("directstart");
  ForgeRunResult r = forge_run_program({k_dev, "--shot", dir + "/out.png", k_sample, "London"}, dir, k_quiet);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("The city's bundles are not in GORVATH.VOL."), std::string::npos) << r.err;
  forge_remove_tree(dir);
}

}  // namespace
