// The HUD's draw list: items of its screens in order, placed for one and for four player views
// in 4:3 and 16:9 windows, with the widescreen shift and the widening of full-width panels.
#include "hud/hud.h"
#include "tests/hud/hud_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

const float WIDE = 106.666664f;  // the widescreen offset of a 16:9 window

// Sets the in-game widescreen offset as the main loop does and clears it afterwards.
struct Aspect {
  explicit Aspect(float aspect) { gui_set_widescreen_from_aspect(aspect); }
  ~Aspect() { gui_set_widescreen_from_aspect(0); }
};

// One expected item: rectangle, colour as 0xRRGGBBAA, and what it shows: 0 plain, 'H' the head
// icon, else a glyph's character.
struct Expect {
  float x0, y0, x1, y1;
  uint32_t rgba;
  char shows;
};

uint32_t pack(const GuiDrawItem& it) {
  auto byte = [](float v) { return (uint32_t)std::lround(v * 255.0f); };
  return byte(it.r) << 24 | byte(it.g) << 16 | byte(it.b) << 8 | byte(it.a);
}

char shows(const HudRecord* hud, const GuiDrawItem& it) {
  if (!it.bundle) return 0;
  if (it.bundle == hud->heads->image.bundle && it.texture == hud->heads->image.index) return 'H';
  return forge_hud_glyph_char(it.s0);
}

// The items of the first layout screen and the clock with the values of `set_values`, in a
// 4:3 window: the health bar at 75 %, the rage bar with half its length masked, the score
// "1234", the head icon with "x3", then the clock at 1:15.
const std::vector<Expect> VIEW0_LAYOUT = {
    {20, 20, 140, 36, 0x30E040FF, 0},   {20, 40, 180, 52, 0xFF8040FF, 0},   {100, 40, 180, 52, 0x202020C0, 0},
    {21, 56, 29, 72, 0xFFFF40FF, '1'},  {31, 56, 39, 72, 0xFFFF40FF, '2'},  {41, 56, 49, 72, 0xFFFF40FF, '3'},
    {51, 56, 59, 72, 0xFFFF40FF, '4'},  {200, 20, 224, 44, 0xFFFFFFFF, 'H'}, {229, 20, 237, 36, 0xFFFFFFFF, 'x'},
    {239, 20, 247, 36, 0xFFFFFFFF, '3'},
};
const std::vector<Expect> CLOCK = {
    {301, 4, 309, 20, 0xFFFFFFFF, '1'},
    {311, 4, 319, 20, 0xFFFFFFFF, ':'},
    {321, 4, 329, 20, 0xFFFFFFFF, '1'},
    {331, 4, 339, 20, 0xFFFFFFFF, '5'},
};

void set_values(HudRecord* hud, int view) {
  hud_set_values(hud, 150, 200, 50, 100, 1234, 3, -1);
  hud_set_clock(hud, view == 0, 75);
  hud_update(hud, 1.0f);  // the clock appears
  hud_update(hud, 1.0f);  // its digits, fully faded in
}

// The view's layout items moved to its corner and by the widescreen shift of its side.
std::vector<Expect> layout_of(int view, float offset) {
  const ForgeHudLayout at = FORGE_HUD_LAYOUTS[view];
  const float shift = at.x > 0 ? offset : -offset;
  std::vector<Expect> out;
  for (Expect e : VIEW0_LAYOUT) {
    e.x0 += at.x + shift;
    e.x1 += at.x + shift;
    e.y0 += at.y;
    e.y1 += at.y;
    out.push_back(e);
  }
  return out;
}

void expect_items(const HudRecord* hud, const GuiDrawItem* items, int count, const std::vector<Expect>& want) {
  ASSERT_EQ(count, (int)want.size());
  for (int i = 0; i < count; i++) {
    SCOPED_TRACE(i);
    const GuiDrawItem& it = items[i];
    EXPECT_NEAR(it.x0, want[i].x0, 1e-3);
    EXPECT_NEAR(it.y0, want[i].y0, 1e-3);
    EXPECT_NEAR(it.x1, want[i].x1, 1e-3);
    EXPECT_NEAR(it.y1, want[i].y1, 1e-3);
    EXPECT_EQ(pack(it), want[i].rgba);
    EXPECT_EQ(shows(hud, it), want[i].shows);
    EXPECT_EQ(it.corner_form, 0);
  }
}

}  // namespace

TEST(HudDrawList, OnePlayer) {
  struct Case {
    float aspect;
    float offset;
  };
  for (Case c : {Case{4.0f / 3.0f, 0}, Case{16.0f / 9.0f, WIDE}}) {
    SCOPED_TRACE(c.aspect);
    Aspect a(c.aspect);
    HudBundles b;
    HudPtr hud = make_hud(b);
    set_values(hud.get(), 0);
    EXPECT_STREQ(hud->score_text->text, "1234");
    std::vector<GuiDrawItem> items(8192);
    int n = hud_build_draw_list(hud.get(), items.data(), (int)items.size());
    std::vector<Expect> want = layout_of(0, c.offset);
    want.insert(want.end(), CLOCK.begin(), CLOCK.end());  // centred: never shifted
    expect_items(hud.get(), items.data(), n, want);
  }
}

TEST(HudDrawList, FourPlayers) {
  for (float aspect : {4.0f / 3.0f, 16.0f / 9.0f}) {
    SCOPED_TRACE(aspect);
    Aspect a(aspect);
    const float offset = gui_widescreen_offset();
    HudBundles b;
    HudPtr huds[4];
    for (int v = 0; v < 4; v++) {
      huds[v] = make_hud(b, v, 4);
      set_values(huds[v].get(), v);
    }
    // The main loop's order: the other views, then the first view on top.
    std::vector<GuiDrawItem> items(8192);
    int n = 0;
    const int order[4] = {1, 2, 3, 0};
    std::vector<Expect> want;
    for (int v : order) {
      n += hud_build_draw_list(huds[v].get(), items.data() + n, (int)items.size() - n);
      std::vector<Expect> view = layout_of(v, offset);
      want.insert(want.end(), view.begin(), view.end());
    }
    want.insert(want.end(), CLOCK.begin(), CLOCK.end());
    expect_items(huds[0].get(), items.data(), n, want);
  }
}

TEST(HudDrawList, PanelsBannersAndPopups) {
  Aspect a(16.0f / 9.0f);
  HudBundles b;
  HudPtr hud = make_hud(b);
  ChallengeHudInfo info{0, "Smash", "ChallengeIcon", 1, 0, 0, 5};
  hud_set_challenge(hud.get(), &info);
  hud_set_challenge_progress(hud.get(), 2, 5);
  hud_show_banner(hud.get(), "Challenge_Met", nullptr, nullptr, 1, 1, nullptr);
  hud_set_values(hud.get(), 200, 200, 0, 100, 0, -1, -1);
  std::vector<GuiDrawItem> items(8192);

  // Before its first update the banner is not drawn; the challenge panel (centred at the
  // bottom) is, unshifted: its icon, the inner icon and "2/5".
  int n = hud_build_draw_list(hud.get(), items.data(), 8192);
  ASSERT_EQ(n, 2 + 1 + 1 + 5);  // bars (full rage: no mask), score "0", the head, the panel
  EXPECT_NEAR(items[4].x0, 320 - 60, 1e-3);
  EXPECT_EQ(shows(hud.get(), items[6]), '2');
  EXPECT_EQ(shows(hud.get(), items[7]), '/');

  // Held in the middle: the banner's text, centred on (317, 238) and drawn last, unshifted.
  hud_update(hud.get(), 0);
  hud_update(hud.get(), 1.0f);
  n = hud_build_draw_list(hud.get(), items.data(), 8192);
  std::string drawn;
  for (int i = n - 13; i < n; i++) drawn += shows(hud.get(), items[i]);
  EXPECT_EQ(drawn, "Challengemet!");  // the space draws nothing
  EXPECT_NEAR(items[n - 1].x0, 317 - 70 + 131, 1e-3);
  EXPECT_NEAR(items[n - 1].y0, 238 - 10, 1e-3);

  // Popups come first in the list.
  const float origin[3] = {300, 300, 0};
  hud_add_score_popup(hud.get(), 77, origin, 2, 0);
  hud_update(hud.get(), 0.7f);
  const int before = n;
  n = hud_build_draw_list(hud.get(), items.data(), 8192);
  EXPECT_GT(n, before);
  EXPECT_NEAR(items[0].a, 196.0f / 255.0f, 1e-6);  // a popup's shadow
}

TEST(HudDrawList, CapacityAndWidening) {
  HudBundles b;
  HudPtr hud = make_hud(b);
  hud_set_values(hud.get(), 100, 200, 0, 100, 5, -1, -1);
  hud_update(hud.get(), 0);
  std::vector<GuiDrawItem> items(200);
  const int all = hud_build_draw_list(hud.get(), items.data(), 200);
  ASSERT_EQ(all, 2 + 1 + 1);  // the bars, "5" and the head
  EXPECT_EQ(hud_build_draw_list(hud.get(), items.data(), 2), 2);
  EXPECT_EQ(hud_build_draw_list(hud.get(), items.data(), 0), 0);
  EXPECT_EQ(hud_build_draw_list(hud.get(), nullptr, 10), 0);

  // Thirty popups of two digits fill a list of 100 places: later screens are skipped.
  const float origin[3] = {300, 300, 0};
  for (int i = 0; i < 30; i++) hud_add_score_popup(hud.get(), 10 + i, origin, 1, 0);
  hud_update(hud.get(), 0.7f);
  EXPECT_EQ(hud_build_draw_list(hud.get(), items.data(), 100), 100);

  // An attract screen's full-width plain backdrop covers a wide window.
  Aspect a(16.0f / 9.0f);
  HudPtr demo = make_hud(b, 0, 1, HUD_KIND_ATTRACT);
  gui_document_find(demo->attract, "Video")->visible = 1;
  const int n = hud_build_draw_list(demo.get(), items.data(), 200);
  int widened = 0;
  for (int i = 0; i < n; i++) {
    if (items[i].y1 - items[i].y0 < 479) continue;
    EXPECT_NEAR(items[i].x0, -WIDE, 1e-3);
    EXPECT_NEAR(items[i].x1, 640 + WIDE, 1e-3);
    widened++;
  }
  EXPECT_EQ(widened, 1);
}
