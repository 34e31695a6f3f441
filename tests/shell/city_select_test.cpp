// The city select screen: the strip window over eight cities, the globe's turn and matrix, the
// campaign's locks and nights, the blinking message and the accepted city in the start record.
#include "shell/city_select.h"

#include "shell/shell_draw.h"
#include "common/whole_number.h"
#include "tests/forge/forge_frontend_model.h"
#include "tests/forge/hostile_numbers.h"
#include "tests/shell/screen_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const float DEG = 3.1415927f / 180.0f;

std::vector<ForgeShellCity> eight_cities() {
  std::vector<ForgeShellCity> c;
  const char* names[8] = {"Chicago", "NewYork", "Tokyo", "Paris", "London", "Rome", "Cairo", "Sydney"};
  for (int i = 0; i < 8; i++) c.push_back(forge_shell_city(names[i], i));
  c[2].campaign_night = 1;
  c[6].campaign_night = NAN;  // no number: day, as when missing
  c[3].globe.clear();  // no "GlobeLocation"
  return c;
}

std::vector<std::string> names_of(const std::vector<ForgeShellCity>& c) {
  std::vector<std::string> n;
  for (const ForgeShellCity& x : c) n.push_back(x.name);
  return n;
}

struct CitySelect : ::testing::Test {
  std::vector<ForgeShellCity> cities = eight_cities();
  ScreenShell sh{{"Bruntle"}, names_of(cities), forge_shell_data_places({"Bruntle"}, cities)};
  ShellCitySelect& c = sh.s->city_select;

  void open(int type, int city = 0) {
    sh.s->start.type = type;
    sh.s->start.city_index = city;
    shell_goto_screen(sh.s, SHELL_SCREEN_CITY_SELECT);
    sh.take();
  }
  void press(int button, int argument = 0) { shell_press(sh.s, button, argument, 0); }
  int entry_visible(int i) { return sh.find(SHELL_SCREEN_CITY_SELECT, cities[i].name.c_str())->visible; }
};

TEST(GlobeMatrix, FollowsTheThreeAngles) {
  float m[9];
  const float zero[3] = {0, 0, 0};
  shell_globe_matrix(zero, m);
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int i = 0; i < 9; i++) EXPECT_FLOAT_EQ(m[i], identity[i]);

  const float quarter[3] = {0, 90 * DEG, 0};  // the second angle alone
  shell_globe_matrix(quarter, m);
  const float expect[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
  for (int i = 0; i < 9; i++) EXPECT_NEAR(m[i], expect[i], 1e-6f) << i;

  const float a[3] = {0.3f, -0.7f, 1.1f};
  shell_globe_matrix(a, m);
  const float c1 = std::cos(a[0]), s1 = std::sin(a[0]), c2 = std::cos(a[1]), s2 = std::sin(a[1]);
  const float c3 = std::cos(a[2]), s3 = std::sin(a[2]);
  EXPECT_NEAR(m[1], c2 * s3 + s1 * s2 * c3, 1e-6f);
  EXPECT_NEAR(m[3], -c1 * s3, 1e-6f);
  EXPECT_NEAR(m[5], s1, 1e-6f);
  EXPECT_NEAR(m[7], s2 * s3 - s1 * c2 * c3, 1e-6f);
  // A rotation: the rows are unit length and at right angles.
  for (int r = 0; r < 3; r++)
    for (int q = 0; q < 3; q++) {
      const float dot = m[3 * r] * m[3 * q] + m[3 * r + 1] * m[3 * q + 1] + m[3 * r + 2] * m[3 * q + 2];
      EXPECT_NEAR(dot, r == q ? 1.0f : 0.0f, 1e-5f);
    }
}

TEST_F(CitySelect, StripWindowOverEightCities) {
  open(GAME_TYPE_KING_CITY);
  GuiNode* bar = sh.find(SHELL_SCREEN_CITY_SELECT, "city_bar");
  GuiNode* rect = sh.find(SHELL_SCREEN_CITY_SELECT, "city_rect");
  GuiNode* left = sh.find(SHELL_SCREEN_CITY_SELECT, "arrowleft");
  GuiNode* right = sh.find(SHELL_SCREEN_CITY_SELECT, "arrowright");
  EXPECT_EQ(c.state, 2);
  EXPECT_EQ(bar->x, 0.0f);
  for (int i = 0; i < 8; i++) EXPECT_EQ(entry_visible(i), i < 4) << i;
  EXPECT_EQ(left->visible, 0);
  EXPECT_EQ(right->visible, 1);

  press(SHELL_BUTTON_LEFT);  // already at the first city: nothing, no sound
  EXPECT_EQ(c.current, 0);
  EXPECT_EQ(sh.sounds(), "");

  for (int i = 0; i < 4; i++) press(SHELL_BUTTON_RIGHT);
  EXPECT_EQ(sh.sounds(), "Rollover Rollover Rollover Rollover");
  EXPECT_EQ(c.current, 4);
  EXPECT_EQ(rect->x, 512.0f);
  EXPECT_EQ(bar->x, -128.0f);
  for (int i = 0; i < 8; i++) EXPECT_EQ(entry_visible(i), i >= 1 && i <= 4) << i;
  EXPECT_EQ(left->visible, 1);
  EXPECT_EQ(right->visible, 1);
  EXPECT_EQ(sh.s->menus.city_index, 4);

  for (int i = 0; i < 5; i++) press(SHELL_BUTTON_RIGHT);
  EXPECT_EQ(c.current, 7);
  EXPECT_EQ(bar->x, -512.0f);
  EXPECT_EQ(right->visible, 0);

  // Entering on a city beyond the first four shows it as the window's last.
  shell_goto_screen(sh.s, SHELL_SCREEN_MAIN_MENU);
  open(GAME_TYPE_KING_CITY, 5);
  EXPECT_EQ(c.first_visible, 2);
  EXPECT_EQ(bar->x, -256.0f);
  EXPECT_EQ(rect->x, 640.0f);
}

TEST_F(CitySelect, GlobeTurnsToTheCityWithoutOvershootAndStartsItsEffect) {
  open(GAME_TYPE_KING_CITY);
  GuiNode* globe = sh.find(SHELL_SCREEN_CITY_SELECT, "globe");
  // The enter jumps to the city's place.
  EXPECT_NEAR(c.angles[0], 15 * DEG, 1e-6f);
  EXPECT_NEAR(c.angles[1], -40 * DEG, 1e-6f);
  float m[9];
  shell_globe_matrix(c.angles, m);
  for (int i = 0; i < 9; i++) EXPECT_FLOAT_EQ(globe->matrix[i], m[i]);
  EXPECT_EQ(globe->transform_3d, 1);
  EXPECT_TRUE(sh.find(SHELL_SCREEN_CITY_SELECT, "fx_Chicago")->scene_flags & GUI_SCENE_FLAG_START_REQUESTED);

  press(SHELL_BUTTON_RIGHT);
  GuiNode* fx0 = sh.find(SHELL_SCREEN_CITY_SELECT, "fx_Chicago");
  GuiNode* fx1 = sh.find(SHELL_SCREEN_CITY_SELECT, "fx_NewYork");
  EXPECT_TRUE(fx0->scene_flags & GUI_SCENE_FLAG_STOP_ASKED);
  EXPECT_FALSE(fx0->scene_flags & GUI_SCENE_FLAG_START_REQUESTED);
  const float target[3] = {25 * DEG, 60 * DEG, 0};
  for (int k = 0; k < 3; k++) EXPECT_NEAR(c.target[k], target[k], 1e-6f);
  float start_dist = std::hypot(target[0] - c.angles[0], target[1] - c.angles[1]);

  // One step of 0.05 radians per 1/60 s of frame time, whatever the frame time.
  shell_tick(sh.s, 1.0f / 30.0f + 1e-4f);
  float d = std::hypot(target[0] - c.angles[0], target[1] - c.angles[1]);
  EXPECT_NEAR(start_dist - d, 0.10f, 1e-4f);
  EXPECT_FALSE(fx1->scene_flags & GUI_SCENE_FLAG_START_REQUESTED);

  int ticks = 0;
  while (ticks < 200 && !(fx1->scene_flags & GUI_SCENE_FLAG_START_REQUESTED)) {
    shell_tick(sh.s, 1.0f / 60.0f);
    ticks++;
  }
  d = std::hypot(target[0] - c.angles[0], target[1] - c.angles[1]);
  EXPECT_LE(d, 0.45f);  // started on the step that began within 0.5
  EXPECT_GT(d, 0.40f);
  for (int i = 0; i < 200; i++) shell_tick(sh.s, 1.0f / 60.0f);
  d = std::hypot(target[0] - c.angles[0], target[1] - c.angles[1]);
  EXPECT_LT(d, 0.05f);  // within one step, never past it
  const float before[3] = {c.angles[0], c.angles[1], c.angles[2]};
  shell_tick(sh.s, 1.0f / 60.0f);
  for (int k = 0; k < 3; k++) EXPECT_EQ(c.angles[k], before[k]);

  // A city without a globe place turns the globe to (0, 0, 0).
  press(SHELL_BUTTON_RIGHT);
  press(SHELL_BUTTON_RIGHT);
  EXPECT_EQ(c.current, 3);
  for (int k = 0; k < 3; k++) EXPECT_EQ(c.target[k], 0.0f);

  // Leaving stops the current city's effect.
  shell_goto_screen(sh.s, SHELL_SCREEN_MAIN_MENU);
  EXPECT_EQ(c.state, 1);
}

// The globe mesh's scene item: its place and scale from its group, its turn from the globe's
// matrix of the three angles, in the renderer's axes (x, z, -y); the city's marker on the sample
// globe model faces the viewer (-y) once the globe has turned to the city.
TEST_F(CitySelect, GlobeSceneItemFollowsTheAnglesAndFacesTheCity) {
  open(GAME_TYPE_KING_CITY);
  GuiNode* globe = sh.find(SHELL_SCREEN_CITY_SELECT, "globe");
  auto globe_item = [&](GuiSceneItem* out) {
    GuiSceneItem items[GUI_MAX_SCENE_ITEMS];
    const int n = gui_collect_scene_items(sh.s, items, GUI_MAX_SCENE_ITEMS);
    for (int i = 0; i < n; i++)
      if (items[i].widget == globe) {
        *out = items[i];
        return true;
      }
    return false;
  };
  for (int city : {0, 1}) {
    if (city == 1) press(SHELL_BUTTON_RIGHT);
    for (int i = 0; i < 300; i++) shell_tick(sh.s, 1.0f / 60.0f);  // the screen faded in, the globe at rest
    GuiSceneItem it;
    ASSERT_TRUE(globe_item(&it)) << city;
    EXPECT_EQ(it.kind, 0);
    EXPECT_STREQ(it.name, FORGE_GLOBE_MODEL);
    EXPECT_EQ(it.lighting, 1);
    const float c1 = std::cos(c.angles[0]), s1 = std::sin(c.angles[0]), c2 = std::cos(c.angles[1]);
    const float s2 = std::sin(c.angles[1]), c3 = std::cos(c.angles[2]), s3 = std::sin(c.angles[2]);
    const float rows[3][3] = {{c2 * c3 - s1 * s2 * s3, c2 * s3 + s1 * s2 * c3, -c1 * s2},
                              {-c1 * s3, c1 * c3, s1},
                              {s2 * c3 + s1 * c2 * s3, s2 * s3 - s1 * c2 * c3, c1 * c2}};
    // The item's columns are the rows 0, 2 and -1 in renderer axes, times the group's scale.
    const float k = FORGE_GLOBE_SCALE;
    const float* r[3] = {rows[0], rows[2], rows[1]};
    const float sign[3] = {1, 1, -1};
    for (int col = 0; col < 3; col++) {
      const float want[3] = {sign[col] * k * r[col][0], sign[col] * k * r[col][2], -sign[col] * k * r[col][1]};
      for (int e = 0; e < 3; e++) EXPECT_NEAR(it.world.m[4 * col + e], want[e], 1e-5f) << city << " " << col << e;
    }
    EXPECT_NEAR(it.world.m[12], 0.0f, 1e-6f);
    EXPECT_NEAR(it.world.m[13], FORGE_GLOBE_DEPTH, 1e-6f);
    EXPECT_NEAR(it.world.m[14], -FORGE_GLOBE_Y, 1e-6f);
    // The city's marker point on the model, turned: straight towards the viewer.
    float p[3];
    forge_frontend_globe_point(cities[city].globe, p);
    for (int e = 0; e < 3; e++) {
      const float turned = it.world.m[e] * p[0] + it.world.m[4 + e] * p[1] + it.world.m[8 + e] * p[2];
      EXPECT_NEAR(turned, e == 1 ? -k : 0.0f, k * CITY_GLOBE_STEP) << city << " " << e;  // at rest within a step
    }
  }
}

TEST_F(CitySelect, CampaignLocksStarsAndNights) {
  sh.s->view.city_flags[0] = CITY_UNLOCKED | 0x5;  // stars 0 and 2
  sh.s->view.city_flags[2] = CITY_UNLOCKED;
  sh.s->view.city_resume_blocks[2] = 3;
  open(GAME_TYPE_CAMPAIGN);
  GuiNode* nb_select = sh.find(SHELL_SCREEN_CITY_SELECT, "nb_select");
  GuiNode* chicago = sh.find(SHELL_SCREEN_CITY_SELECT, "Chicago");
  GuiNode* stars = gui_find_node(chicago->first_child, "stars");
  EXPECT_EQ(stars->visible, 1);
  EXPECT_EQ(gui_find_node(chicago->first_child, "locked")->visible, 0);
  EXPECT_EQ(stars->first_child->color[0], 1.0f);                      // lit
  EXPECT_NEAR(stars->first_child->next_sibling->color[0], 75 / 255.0f, 1e-6f);  // unlit
  GuiNode* newyork = sh.find(SHELL_SCREEN_CITY_SELECT, "NewYork");
  EXPECT_EQ(gui_find_node(newyork->first_child, "locked")->visible, 1);
  EXPECT_EQ(gui_find_node(sh.find(SHELL_SCREEN_CITY_SELECT, "Tokyo")->first_child, "night")->visible, 1);
  EXPECT_EQ(gui_find_node(chicago->first_child, "night")->visible, 0);
  EXPECT_EQ(gui_find_node(sh.find(SHELL_SCREEN_CITY_SELECT, "Cairo")->first_child, "night")->visible, 0);
  EXPECT_EQ(sh.find(SHELL_SCREEN_CITY_SELECT, "timeofday")->first_child->visible, 0);

  press(SHELL_BUTTON_RIGHT);  // a locked city
  EXPECT_EQ(c.locked, 1);
  EXPECT_EQ(nb_select->alpha, 0.5f);
  sh.take();
  press(SHELL_BUTTON_ACCEPT);
  press(SHELL_BUTTON_EXTRA, 0);  // no statistics for a locked city
  EXPECT_EQ(sh.take().size(), 0u);
  EXPECT_STREQ(shell_screen_name(sh.s), "CitySelect");
  EXPECT_EQ(c.night, 0);
  press(SHELL_BUTTON_UP);  // the campaign decides day or night
  EXPECT_EQ(c.night, 0);

  press(SHELL_BUTTON_RIGHT);  // Tokyo: open, at night
  EXPECT_EQ(c.locked, 0);
  EXPECT_EQ(nb_select->alpha, 1.0f);
  EXPECT_EQ(c.night, 1);
  EXPECT_STREQ(sh.find(SHELL_SCREEN_CITY_SELECT, "timetext")->text, "NIGHT");
  GuiNode* lights = sh.find(SHELL_SCREEN_CITY_SELECT, "lights");
  EXPECT_NEAR(lights->ambient[0], 100 / 255.0f, 1e-6f);
  EXPECT_NEAR(lights->specular[1], 5 / 255.0f, 1e-6f);

  sh.take();
  press(SHELL_BUTTON_EXTRA, 0);  // statistics fade in
  EXPECT_EQ(sh.sounds(), "Click");
  EXPECT_EQ(c.stats_shown, 1);
  for (int i = 0; i < 40; i++) shell_tick(sh.s, 1.0f / 60.0f);
  EXPECT_EQ(sh.find(SHELL_SCREEN_CITY_SELECT, "city_stats")->alpha, 1.0f);

  press(SHELL_BUTTON_ACCEPT);
  const GameStartRecord* r = shell_game_start_record(sh.s);
  EXPECT_EQ(r->city_index, 2);
  EXPECT_STREQ(r->city_name, "Tokyo");
  EXPECT_EQ(r->night, 1);
  EXPECT_EQ(r->start_block, 3);  // where the campaign continues
  EXPECT_STREQ(shell_screen_name(sh.s), "Loading");
}

TEST_F(CitySelect, OutsideACampaignDayOrNightIsChosenAndTheFirstBlockPlayed) {
  sh.s->view.city_resume_blocks[1] = 4;
  open(GAME_TYPE_KING_CITY);
  EXPECT_EQ(sh.find(SHELL_SCREEN_CITY_SELECT, "nb_stats")->alpha, 0.0f);
  EXPECT_STREQ(sh.find(SHELL_SCREEN_CITY_SELECT, "timetext")->text, "DAY");
  press(SHELL_BUTTON_DOWN);
  EXPECT_EQ(sh.sounds(), "Rollover");
  EXPECT_EQ(c.night, 1);
  EXPECT_STREQ(sh.find(SHELL_SCREEN_CITY_SELECT, "timetext")->text, "NIGHT");
  EXPECT_EQ(gui_find_node(sh.find(SHELL_SCREEN_CITY_SELECT, "Rome")->first_child, "night")->visible, 1);
  press(SHELL_BUTTON_RIGHT);
  press(SHELL_BUTTON_ACCEPT);
  const GameStartRecord* r = shell_game_start_record(sh.s);
  EXPECT_EQ(r->city_index, 1);
  EXPECT_STREQ(r->city_name, "NewYork");
  EXPECT_EQ(r->night, 1);
  EXPECT_EQ(r->start_block, 0);
}

TEST_F(CitySelect, MessageBlinksInUpperCase) {
  open(GAME_TYPE_KING_CITY);
  GuiNode* text = sh.find(SHELL_SCREEN_CITY_SELECT, "movingtext");
  EXPECT_EQ(text->visible, 0);
  shell_tick(sh.s, 0.01f);
  EXPECT_STREQ(text->text, "WRECK CHICAGO");
  EXPECT_EQ(text->visible, 1);
  shell_tick(sh.s, 0.98f);
  EXPECT_EQ(text->visible, 1);
  shell_tick(sh.s, 0.02f);  // shown for 1 s
  EXPECT_EQ(text->visible, 0);
  shell_tick(sh.s, 0.24f);
  EXPECT_EQ(text->visible, 0);
  shell_tick(sh.s, 0.02f);  // hidden for 0.25 s
  EXPECT_EQ(text->visible, 1);
}

// The message is a format from the game data: only its first "%s" takes the city name, any other
// '%' stays as it stands.
TEST_F(CitySelect, MessageFormatFromTheDataTakesOnlyTheCityName) {
  sh.s->menus.seated_count = 2;
  open(GAME_TYPE_KING_CITY);
  shell_tick(sh.s, 0.01f);
  EXPECT_STREQ(sh.find(SHELL_SCREEN_CITY_SELECT, "movingtext")->text, "WRECK CHICAGO, 100% %D");
}

TEST_F(CitySelect, BackReturnsToMonsterSelect) {
  open(GAME_TYPE_KING_CITY);
  press(SHELL_BUTTON_BACK);
  EXPECT_EQ(sh.s->current_screen, SHELL_SCREEN_MONSTER_SELECT);
  EXPECT_EQ(sh.sounds(), "Cancel");
  EXPECT_EQ(c.state, 1);
}

}  // namespace

// A city's globe place of hostile numbers is read held (degrees within a hundred turns, no number
// as none): the globe's angles it turns to and through stay numbers.
TEST(CitySelectData, AGlobePlaceOfHostileNumbersIsReadHeld) {
  for (float v : HOSTILE_FLOATS) {
    SCOPED_TRACE(v);
    std::vector<ForgeShellCity> cities = eight_cities();
    cities[0].globe = {v, v, v};
    ScreenShell sh{{"Bruntle"}, names_of(cities), forge_shell_data_places({"Bruntle"}, cities)};
    sh.s->start.type = GAME_TYPE_KING_CITY;
    sh.s->start.city_index = 0;
    shell_goto_screen(sh.s, SHELL_SCREEN_CITY_SELECT);
    sh.take();
    const ShellCitySelect& c = sh.s->city_select;
    for (int k = 0; k < 3; k++) EXPECT_TRUE(std::fabs(c.target[k]) <= DATA_ANGLE_MAX * DEG) << c.target[k];
    for (int i = 0; i < 10; i++) shell_tick(sh.s, 1.0f / 60.0f);
    for (int k = 0; k < 3; k++) EXPECT_TRUE(std::isfinite(c.angles[k])) << c.angles[k];
    if (std::isnan(v)) {
      for (int k = 0; k < 3; k++) EXPECT_EQ(c.target[k], 0.0f);
    }
  }
}
