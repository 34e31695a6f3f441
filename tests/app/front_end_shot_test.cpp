// The console program started into the front-end (--shell) on the sample data set draws the
// first front-end screen into the --shot picture; without the shell's bundles it stops. One
// --do script takes it from the first start through a campaign game and its results back to
// the front-end, with the result saved in the profile file.
#include "shell/profile.h"
#include "shell/profile_file.h"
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
#include "tests/app/dev_run.h"
#pragma GCC diagnostic pop

namespace {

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
  // The first start: the title's letters seen through the autosave warning's background (black
  // at 0.6), above the framed black "Video"; "PRESS START" is hidden until the sequence has run
  // once.
  int title = 0;
  for (float vy = 14; vy < 50; vy += 1)
    for (float vx = 200; vx < 440; vx += 1)
      if (pixel_near(img, w, (int)(left + vx * k), (int)(vy * k), {0x5A, 0x33, 0x0D})) title++;
  EXPECT_GT(title, 500);
  EXPECT_TRUE(at(320, 250, {0, 0, 0}));
  EXPECT_TRUE(at(60, 100, {0, 0, 0}));
  int white = 0;
  for (float vx = 240; vx < 400; vx += 2)
    if (pixel_near(img, w, (int)(left + vx * k), (int)(436 * k), {255, 255, 255})) white++;
  EXPECT_EQ(white, 0);
  stbi_image_free(img);
  forge_remove_tree(dir);
}

// Front-end: the autosave warning, the title, a new profile "ANN", the campaign with one player,
// Bruntle and the city; the wait is cut short by the game start. Game: each of the three blocks is
// wrecked (the last one's boss struck down too), its results' save button pressed once the intro
// has run, its results accepted; the level's end hands the rest back to the front-end, which
// comes back on the city select of the next level.
const char* const k_script =
    "menu accept, wait 1, until MemoryCard, wait 1, menu start, wait 3, type Ann, done, until MainMenu, "
    "menu accept, wait 1, menu accept, wait 1, menu accept, wait 1, menu accept, wait 30, "
    "wait 10, collapseall, wait 11, menu b1, wait 3, menu accept, wait 5, "
    "collapseall, wait 11, menu b1, wait 3, menu accept, wait 5, "
    "bosshit 1000000, collapseall, wait 11, menu b1, wait 3, menu accept, wait 5, menu accept, wait 30, "
    "until CitySelect, wait 1";

TEST(FrontEndRun, CampaignBlockGoesBackToTheFrontEndWithItsResultSaved) {
  const std::string dir = forge_temp_dir("frontendrun");
  const std::string profile = dir + "/profile.bin";
  const std::string shot = dir + "/end.png";
  ForgeRunResult r = forge_run_program(
      {k_dev, "--shell", "--profile", profile, "--do", k_script, "--shot", shot, k_sample}, dir, k_quiet);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // The game ran the three blocks of the level (each chained during the results before it).
  EXPECT_NE(r.out.find("Chicago Downtown:"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Chicago Harbor:"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Chicago Stadium:"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("wrote " + shot), std::string::npos) << r.out;

  PlayerProfile back;
  profile_init_defaults(&back);
  ASSERT_EQ(profile_load(&back, profile.c_str()), 1) << r.out;
  EXPECT_STREQ(back.saved.name, "ANN");
  const int chicago = profile_find_city(&back, "Chicago");
  ASSERT_GE(chicago, 0);
  // The level's score and result bits, and Chicago done and unlocked in the city flags.
  const ProfileProgress& stored = back.saved.stored;
  // The blocks down within their time bonus (2000), and the boss struck down: its 500 points and
  // the 5000 for its last bar.
  EXPECT_EQ(stored.level_value, 7500);
  EXPECT_EQ(stored.level_word, back.saved.city_flags[chicago]);
  EXPECT_EQ(back.saved.city_flags[chicago] & (CITY_UNLOCKED | CITY_COMPLETED), CITY_UNLOCKED | CITY_COMPLETED);

  // The front-end came back on the city select (its backdrop), not the main menu (black).
  int w = 0, h = 0, n = 0;
  unsigned char* img = stbi_load(shot.c_str(), &w, &h, &n, 3);
  ASSERT_NE(img, nullptr);
  const float k = (float)h / 480.0f;
  EXPECT_TRUE(pixel_near(img, w, (int)(((float)w - 640.0f * k) / 2 + 20 * k), (int)(240 * k), {0x10, 0x20, 0x40}));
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
