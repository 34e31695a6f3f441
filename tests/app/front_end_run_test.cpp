// The console program driven by one --do script from the first start through the front-end
// into a campaign game of the sample city, through the block's results (saved from the results
// screen) and back to the front-end; the profile file then holds the game's result.
#include "shell/profile.h"
#include "shell/profile_file.h"
#include "tests/forge/forge_io.h"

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

// Front-end: the autosave warning, the title, a new profile "ANN", the campaign with one player,
// Bruntle and the city; the wait is cut short by the game start. Game: the block is wrecked, the
// results' save button pressed once the intro has run, the results accepted; the level's end
// hands the rest back to the front-end, which comes back on the city select of the next level.
const char* const k_script =
    "menu accept, wait 1, menu start, wait 3, type Ann, done, until MainMenu, "
    "menu accept, wait 1, menu accept, wait 1, menu accept, wait 1, menu accept, wait 30, "
    "wait 10, collapseall, wait 11, menu b1, wait 3, menu accept, wait 5, menu accept, wait 30, "
    "until CitySelect, wait 1";

TEST(FrontEndRun, CampaignBlockGoesBackToTheFrontEndWithItsResultSaved) {
  const std::string dir = forge_temp_dir("frontendrun");
  const std::string profile = dir + "/profile.bin";
  const std::string shot = dir + "/end.png";
  ForgeRunResult r = forge_run_program(
      {k_dev, "--shell", "--profile", profile, "--do", k_script, "--shot", shot, k_sample}, dir, k_quiet);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // The game ran both blocks of the level (the second is chained during the first's results).
  EXPECT_NE(r.out.find("Chicago Downtown:"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Chicago Harbor:"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("wrote " + shot), std::string::npos) << r.out;

  PlayerProfile back;
  profile_init_defaults(&back);
  ASSERT_EQ(profile_load(&back, profile.c_str()), 1) << r.out;
  EXPECT_STREQ(back.saved.name, "ANN");
  const int chicago = profile_find_city(&back, "Chicago");
  ASSERT_GE(chicago, 0);
  // The level's score and result bits, and Chicago done and unlocked in the city flags.
  const ProfileProgress& stored = back.saved.stored;
  EXPECT_EQ(stored.level_value, 2000);  // both blocks down within their time bonus
  EXPECT_EQ(stored.level_word, back.saved.city_flags[chicago]);
  EXPECT_EQ(back.saved.city_flags[chicago] & (CITY_UNLOCKED | CITY_COMPLETED), CITY_UNLOCKED | CITY_COMPLETED);

  // The front-end came back on the city select (its backdrop), not the main menu (black).
  int w = 0, h = 0, n = 0;
  unsigned char* img = stbi_load(shot.c_str(), &w, &h, &n, 3);
  ASSERT_NE(img, nullptr);
  const float k = (float)h / 480.0f;
  const int x = (int)(((float)w - 640.0f * k) / 2 + 20 * k), y = (int)(240 * k);
  const unsigned char* p = img + ((size_t)y * w + x) * 3;
  EXPECT_NEAR(p[0], 0x10, 6);
  EXPECT_NEAR(p[1], 0x20, 6);
  EXPECT_NEAR(p[2], 0x40, 6);
  stbi_image_free(img);
  forge_remove_tree(dir);
}

}  // namespace
