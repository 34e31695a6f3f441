// The console program in the front-end (--shell) on the sample data set, driven by a --do
// script: a shot during the attract sequence's movies shows the movie picture, the main menu
// shows one panel at a time with its own button hints and its play modes as named pictures, the
// options screen's pages fit their panel over the main menu, a shot of the city select shows the
// globe turned to the sample city, the loading screen is the city's own, and a shot of the
// monster select shows the card's 3-D model on the card.
#include "audio/movie/movie_player.h"
#include "data/archive.h"
#include "tests/app/shot_image.h"
#include "tests/forge/forge_io.h"
#include "tests/forge/forge_shell_city.h"
#include "tests/forge/forge_shell_screens.h"
#include "tests/forge/forge_testing.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Past the first start's autosave warning (a --shot run keeps no profile, so the card has no
// room: "don't save"), then on to the main menu.
const std::string k_past_warning = "wait 1, menu accept, wait 0.5, menu back";
const std::string k_to_main_menu = k_past_warning + ", until MainMenu, wait 1";

struct PictureShot : ::testing::Test {
  std::string dir = forge_temp_dir("pictureshot");
  ShotImage shot;
  void TearDown() override { forge_remove_tree(dir); }
  void take(const std::string& script) {
    const std::string out = dir + "/out.png";
    ForgeRunResult r = forge_run_program({k_dev, "--shell", "--do", script, "--shot", out, k_sample}, dir, k_quiet);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_TRUE(shot.load(out));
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
// below the time code, red on the left) fills the frame of the "Video" widget (416 x 312 at
// (112, 96)) instead of its black. Its moving grey box may hide a bar or two.
TEST_F(PictureShot, MovieShowsItsPicture) {
  take(k_past_warning + ", wait 3.5");
  const Rgb bars[6] = {{255, 0, 0}, {0, 255, 0}, {255, 255, 0}, {0, 0, 255}, {255, 0, 255}, {0, 255, 255}};
  int matching = 0;
  for (int i = 0; i < 6; i++)
    matching += near(shot.at(112 + (2 * i + 1) * 416 / 12.0f, 96 + 312 * 0.95f), bars[i], 50) ? 1 : 0;
  EXPECT_GE(matching, 4);
}

// The main menu shows the play modes with their hints at the bottom, nothing at the top edge and
// no retro-games panel; its players panel ("HOW MANY PLAYERS?") replaces the modes' hints with
// its own and is drawn over no other panel.
TEST_F(PictureShot, MainMenuShowsOnePanelAtATime) {
  auto lit = [](Rgb p) { return p.r + p.g + p.b > 60; };
  auto cyan = [](Rgb p) { return p.b > 200 && p.g > 150 && p.r < 60; };
  auto retro_blue = [](Rgb p) { return near(p, {0x40, 0x40, 0xA0}, 24); };
  take(k_to_main_menu);
  EXPECT_EQ(shot.count(300, 0, 639, 14, lit), 0);             // no hint clipped at the top edge
  EXPECT_EQ(shot.count(220, 220, 420, 320, retro_blue), 0);   // no retro panel over the modes
  EXPECT_GT(shot.count(480, 434, 600, 454, cyan), 0);         // "SELECT" on the bottom line
  EXPECT_GT(shot.count(480, 414, 600, 434, lit), 0);          // "PROFILE" above it

  take(k_to_main_menu + ", menu accept, wait 1");
  EXPECT_EQ(shot.count(220, 220, 420, 320, retro_blue), 0);
  EXPECT_EQ(shot.count(20, 394, 620, 434, lit), 0);           // no other panel's hints
  EXPECT_GT(shot.count(480, 434, 600, 454, cyan), 0);         // the panel's own "SELECT"
}

// The play modes are pictures with their names under them: the chosen one (the campaign's flag,
// drawn 1.4 times as large) in green, the others (0.9 times) in red. A picture covers only part
// of its box, unlike a plain bar.
TEST_F(PictureShot, MainMenuPlayModesArePicturesWithNames) {
  take(k_to_main_menu);
  auto green = [](Rgb p) { return p.g > p.r + 50 && p.g > p.b + 50; };
  auto red = [](Rgb p) { return p.r > 70 && p.g < 45 && p.b < 45; };
  auto label = [](Rgb p) { return p.r > 150 && std::abs(p.r - p.g) < 20 && std::abs(p.r - p.b) < 20; };
  const float xs[4] = {140, 260, 380, 500};
  for (int i = 0; i < 4; i++) {
    const float s = i == 0 ? 1.4f : 0.9f, hw = 32 * s, hh = 24 * s;
    const int box = (int)((2 * hw + 1) * (2 * hh + 1));
    const int tinted = shot.count(xs[i] - hw, 230 - hh, xs[i] + hw, 230 + hh, i == 0 ? green : red);
    EXPECT_GT(tinted, box / 10) << i;
    EXPECT_LT(tinted, box * 6 / 10) << i;
    EXPECT_GT(shot.count(xs[i] - 55, 230 + hh, xs[i] + 55, 230 + 28 * s + 14, label), 20) << i;  // its name
  }
}

// The options page over the main menu: its panel hides the main menu's play-mode name, the five
// languages stand inside it, and its buttons sit apart in its bottom right corner, each word
// after its button's symbol. The graphics page's seven rows and buttons fit its wider panel.
TEST_F(PictureShot, OptionsPagesFitTheirPanel) {
  auto lit = [](Rgb p) { return p.r + p.g + p.b > 150; };
  auto panel = [](Rgb p) { return near(p, {0x20, 0x20, 0x40}, 6); };
  take(k_to_main_menu + ", button 1, wait 1");
  EXPECT_EQ(shot.count(280, 138, 360, 150, [&](Rgb p) { return !panel(p); }), 0);  // no "CAMPAIGN" showing through
  EXPECT_GT(shot.count(455, 252, 478, 270, lit), 5);   // "ES", the fifth language
  EXPECT_EQ(shot.count(480, 245, 512, 275, lit), 0);   // and nothing between it and the border
  const float words[3][2] = {{232, 312}, {356, 396}, {440, 500}};  // "Graphics", "Back", "Accept"
  for (const auto& w : words) EXPECT_GT(shot.count(w[0], 308, w[1], 328, lit), 40) << w[0];
  EXPECT_EQ(shot.count(314, 306, 334, 330, lit), 0);   // a gap after "Graphics"
  EXPECT_EQ(shot.count(398, 306, 418, 330, lit), 0);   // and after "Back"

  take(k_to_main_menu + ", button 1, wait 1, button 1, wait 1");
  EXPECT_GT(shot.count(100, 290, 540, 330, lit), 200);  // the last rows
  EXPECT_EQ(shot.count(90, 368, 550, 430, lit), 0);     // nothing below the panel
  EXPECT_EQ(shot.count(556, 77, 700, 363, lit), 0);     // nor right of it
}

// The first start's autosave warning and the card's "no room" box that answering it brings sit in
// the middle of the screen with their title, text and buttons written out.
TEST_F(PictureShot, MemoryCardBoxesShowTheirTexts) {
  auto lit = [](Rgb p) { return p.r > 200 && p.g > 200 && p.b > 200; };
  auto box = [](Rgb p) { return near(p, {0x20, 0x20, 0x20}, 6); };
  take("wait 1");
  EXPECT_GT(shot.count(100, 180, 540, 300, box), 20000);   // the box, centred
  EXPECT_GT(shot.count(110, 185, 530, 205, lit), 40);      // its title
  EXPECT_GT(shot.count(110, 215, 530, 235, lit), 80);      // its text
  EXPECT_EQ(shot.count(0, 0, 90, 170, box), 0);            // nothing left at the corner

  take("wait 1, menu accept, wait 0.5");
  EXPECT_GT(shot.count(110, 215, 530, 235, lit), 80);      // "no room" with the figure
  auto player_colour = [](Rgb p) { return p.r + p.g + p.b > 250; };
  auto cyan = [](Rgb p) { return p.b > 200 && p.g > 150 && p.r < 60; };
  EXPECT_GT(shot.count(110, 268, 400, 290, player_colour), 40);  // its buttons, in the player colours:
  EXPECT_GT(shot.count(110, 268, 400, 290, cyan), 20);           // the first one's is cyan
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
  // Chicago's entry, its picture seen through the frame, stands in the strip under the globe,
  // not at the top edge.
  auto picture = [](Rgb p) { return near(p, {112, 148, 184}, 12); };
  EXPECT_GT(shot.count(68, 300, 188, 370, picture), 5000);
  EXPECT_EQ(shot.count(0, 0, 639, 60, picture), 0);
}

// Accepting the city shows Chicago's own loading screen: the city's name in orange at the top
// while its picture, the skyline with its lit windows, slides in.
TEST_F(PictureShot, LoadingShowsTheCitysOwnScreen) {
  take(k_to_main_menu + ", menu accept, wait 0.5, menu accept, wait 0.5, menu accept, wait 1, menu accept, wait 0.4");
  auto orange = [](Rgb p) { return near(p, {0xE0, 0x80, 0x20}, 40); };
  auto window = [](Rgb p) { return near(p, {230, 200, 90}, 40); };
  EXPECT_GT(shot.count(200, 40, 440, 80, orange), 300);
  EXPECT_GT(shot.count(160, 60, 640, 400, window), 20);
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
