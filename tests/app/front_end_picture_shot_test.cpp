// The console program in the front-end (--shell) on the sample data set, driven by a --do
// script: a shot during the attract sequence's movies shows the movie picture, a shot of the
// city select shows the globe turned to the sample city, and a shot of the monster select shows
// the card's 3-D model on the card.
#include "audio/movie/movie_player.h"
#include "data/archive.h"
#include "tests/forge/forge_io.h"
#include "tests/forge/forge_shell_city.h"
#include "tests/forge/forge_shell_screens.h"
#include "tests/forge/forge_testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "stb_image.h"  // the decoder the library carries for texture packs
#include "tests/app/dev_run.h"

namespace {

// Past the first start's autosave warning (a --shot run keeps no profile, so the card has no
// room: "don't save"), then on to the main menu.
const std::string k_past_warning = "wait 1, menu accept, wait 0.5, menu back";
const std::string k_to_main_menu = k_past_warning + ", until MainMenu, wait 1";

struct Rgb {
  int r, g, b;
};

// The shot's pixels; the 640 x 480 screen is centred at the window's height.
struct Shot {
  unsigned char* img = nullptr;
  int w = 0, h = 0;
  float k = 1, left = 0;
  ~Shot() { stbi_image_free(img); }
  Rgb at(float vx, float vy) const {
    const int x = (int)(left + vx * k), y = (int)(vy * k);
    const unsigned char* p = img + ((size_t)y * w + x) * 3;
    return {p[0], p[1], p[2]};
  }
  // Whether any pixel of the virtual square around (vx, vy) passes the test.
  bool any(float vx, float vy, float half, const std::function<bool(Rgb)>& test) const {
    for (float y = vy - half; y <= vy + half; y += 1)
      for (float x = vx - half; x <= vx + half; x += 1)
        if (test(at(x, y))) return true;
    return false;
  }
};

::testing::AssertionResult near(Rgb got, Rgb want, int tolerance) {
  if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
      std::abs(got.b - want.b) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel (" << got.r << ", " << got.g << ", " << got.b << "), want ("
                                       << want.r << ", " << want.g << ", " << want.b << ")";
}

struct PictureShot : ::testing::Test {
  std::string dir = forge_temp_dir("pictureshot");
  Shot shot;
  void TearDown() override { forge_remove_tree(dir); }
  void take(const std::string& script) {
    const std::string out = dir + "/out.png";
    ForgeRunResult r = forge_run_program({k_dev, "--shell", "--do", script, "--shot", out, k_sample}, dir, k_quiet);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    int n = 0;
    shot.img = stbi_load(out.c_str(), &shot.w, &shot.h, &n, 3);
    ASSERT_NE(shot.img, nullptr);
    shot.k = (float)shot.h / 480.0f;
    shot.left = ((float)shot.w - 640.0f * shot.k) / 2;
  }
};

// The sample carries every movie the attract sequence asks for, as the front-end opens them.
TEST(SampleMovies, TheAttractSequenceFindsEachOfItsMovies) {
  Archive archive{};
  ASSERT_EQ(archive_open(&archive, k_sample.c_str()), 0);
  for (const char* name : {"tarsel", "quillmark", "digital", "intro"}) {
    char chosen[64] = "";
    MoviePlayer* m = movie_open_localized(&archive, name, 1, 1, chosen, sizeof chosen);
    EXPECT_NE(m, nullptr) << name;
    EXPECT_EQ(std::string(chosen), std::string(name) + ".PSS");
    movie_close(m);
  }
  archive_close(&archive);
}

// Halfway through the second logo movie: the picture (ffmpeg's test picture: six colour bars
// below the time code, red on the left) covers the whole window instead of the black "Video"
// widget. Its moving grey box may hide a bar or two.
TEST_F(PictureShot, MovieShowsItsPicture) {
  take(k_past_warning + ", wait 3.5");
  const Rgb bars[6] = {{255, 0, 0}, {0, 255, 0}, {255, 255, 0}, {0, 0, 255}, {255, 0, 255}, {0, 255, 255}};
  int matching = 0;
  for (int i = 0; i < 6; i++) {
    const size_t x = (size_t)((2 * i + 1) * shot.w / 12), y = (size_t)(shot.h * 19 / 20);
    const unsigned char* p = shot.img + (y * shot.w + x) * 3;
    matching += near(Rgb{p[0], p[1], p[2]}, bars[i], 50) ? 1 : 0;
  }
  EXPECT_GE(matching, 4);
}

// The globe model turned to Chicago: its marker faces the viewer near the globe's centre, the
// sphere fills its circle and the backdrop shows beyond it.
TEST_F(PictureShot, CitySelectShowsTheGlobeTurnedToTheCity) {
  take(k_to_main_menu + ", menu accept, wait 0.5, menu accept, wait 0.5, menu accept, wait 1");
  const float cx = 320, cy = 240 + 640 * FORGE_GLOBE_Y / (1 + FORGE_GLOBE_DEPTH);
  const float radius = 640 * FORGE_GLOBE_SCALE / (1 + FORGE_GLOBE_DEPTH);
  const Rgb backdrop{0x10, 0x20, 0x40};
  EXPECT_TRUE(shot.any(cx, cy, 16, [](Rgb p) { return p.r > 180 && p.g < 110 && p.b < 110; }));  // the marker
  for (float dx : {-0.6f, 0.6f}) {
    const Rgb p = shot.at(cx + dx * radius, cy + 0.3f * radius);
    EXPECT_FALSE(near(p, backdrop, 12)) << dx;
    EXPECT_GT(p.b + p.g, 2 * p.r) << dx;  // ocean or land, lit
  }
  EXPECT_TRUE(near(shot.at(cx + 1.2f * radius, cy), backdrop, 6));
  EXPECT_TRUE(near(shot.at(cx, cy - 1.2f * radius), backdrop, 6));
}

// One player's card (drawn 1.15 wide) carries the card model's plate at its place, in its
// colour, unlit.
TEST_F(PictureShot, MonsterSelectShowsTheCardModel) {
  take(k_to_main_menu + ", menu accept, wait 0.5, menu accept, wait 1");
  const float card_x = 320 - 60, card_y = 130, card_scale = 1.15f;
  const float vx = card_x + FORGE_CARD_MODEL_X * card_scale, vy = card_y + FORGE_CARD_MODEL_Y;
  auto channel = [](unsigned shift) { return (int)(((FORGE_CARD_MODEL_COLOR >> shift) & 0xFF) / 2 * 255 / 128); };
  const Rgb plate{channel(24), channel(16), channel(8)};
  EXPECT_TRUE(near(shot.at(vx, vy), plate, 6));
  EXPECT_FALSE(near(shot.at(vx + 2 * FORGE_CARD_MODEL_HALF, vy), plate, 6));  // only the plate's square
}

}  // namespace
