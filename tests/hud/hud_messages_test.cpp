// Score popups, banners and the menus' event queues.
#include "hud/hud.h"
#include "tests/hud/hud_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

const float ORIGIN[3] = {100, 200, 10};

std::vector<std::string> popup_texts(const HudRecord* hud) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < hud->popup_count; i++) out.push_back(hud->popups[i].text);
  return out;
}

// Projects by dropping z; refuses points with negative x.
int32_t flat_projection(void* user, const float p[3], float screen[2], float* size) {
  ++*(int*)user;
  if (p[0] < 0) return 0;
  screen[0] = p[0];
  screen[1] = p[1];
  *size = 10;
  return 1;
}

std::vector<std::string> sound_names(HudRecord* hud) {
  UiSoundEvent buf[UI_SOUND_EVENT_MAX];
  int32_t n = ui_take_sound_events(hud, buf, UI_SOUND_EVENT_MAX);
  std::vector<std::string> out;
  for (int32_t i = 0; i < n; i++) out.push_back(buf[i].name);
  return out;
}

}  // namespace

TEST(HudPopups, TextColourLifeAndOrder) {
  HudBundles b;
  HudPtr hud = make_hud(b);
  hud_add_score_popup(hud.get(), 1234567890, ORIGIN, 2, 0);
  hud_add_score_popup(hud.get(), 50, ORIGIN, 0, 1.5f);
  hud_add_score_popup(hud.get(), 7, ORIGIN, 9, -1);
  hud_add_score_popup(hud.get(), 7, nullptr, 9, -1);  // no point: ignored
  ASSERT_EQ(hud->popup_count, 3);
  EXPECT_STREQ(hud->popups[0].text, "99999999");
  EXPECT_EQ(hud->popups[0].color, 0xFFFFFFFFu);
  EXPECT_EQ(hud->popups[1].color, 0xFFF0F0F0u);
  EXPECT_EQ(hud->popups[2].color, 0xFF00F0F0u);
  EXPECT_FLOAT_EQ(hud->popups[0].size, 0.8f);
  EXPECT_FLOAT_EQ(hud->popups[1].size, 1.5f);
  // At phase 0 the popup starts 2 below its origin and 1.5 x sin(1.4) to the side.
  EXPECT_NEAR(hud->popups[0].position[2], 8, 1e-5);
  EXPECT_NEAR(hud->popups[0].position[0], 100 + 1.5f * std::sin(1.4f), 1e-4);

  // It rises 12 units in 1.4 s and is gone after that.
  hud_update(hud.get(), 0.7f);
  hud_update(hud.get(), 0.69f);
  ASSERT_EQ(hud->popup_count, 3);
  EXPECT_NEAR(hud->popups[0].position[2], 10 - 2 + 12 * (2 * (1.39f / 1.4f) - std::pow(1.39f / 1.4f, 3)), 1e-3);
  hud_update(hud.get(), 0.02f);
  EXPECT_EQ(hud->popup_count, 0);

  // A 65th popup removes the first one added.
  for (int i = 0; i < 65; i++) hud_add_score_popup(hud.get(), i, ORIGIN, 1, 0);
  std::vector<std::string> texts = popup_texts(hud.get());
  ASSERT_EQ(texts.size(), 64u);
  EXPECT_EQ(texts.front(), "1");
  EXPECT_EQ(texts.back(), "64");
}

TEST(HudPopups, DrawnCentredWithAShadow) {
  HudBundles b;
  HudPtr hud = make_hud(b);
  hud_add_score_popup(hud.get(), 42, ORIGIN, 2, 0);
  hud_update(hud.get(), 0.7f);  // u = 0.5: scale (0.75 x 0.8 x 0.5 - 0.25) x 8 = 0.4
  std::vector<GuiDrawItem> items(64);
  int n = hud_draw_popups(hud.get(), items.data(), 64);
  ASSERT_EQ(n, 4);  // two glyphs, each shadow first
  const ScorePopup& p = hud->popups[0];
  const float sx = p.origin[0] + 8 * (p.position[0] - p.origin[0]);
  const float sy = p.origin[1] - 8 * (p.position[2] - p.origin[2]);
  const float s = 0.4f;
  EXPECT_NEAR(items[2].x0, sx + s * (-10 + 1), 1e-3);  // the main "4", centred on the point
  EXPECT_NEAR(items[2].y0, sy + s * (-6 + 12 - 16), 1e-3);
  EXPECT_NEAR(items[0].x0, items[2].x0 + 3 * s, 1e-3);
  EXPECT_NEAR(items[0].a, 196.0f / 255.0f, 1e-6);
  EXPECT_FLOAT_EQ(items[2].a, 1);

  // With a projection: points it refuses are skipped.
  int calls = 0;
  hud_set_popup_callback(hud.get(), flat_projection, &calls);
  const float behind[3] = {-5, 0, 0};
  hud_add_score_popup(hud.get(), 1, behind, 2, 0);
  n = hud_draw_popups(hud.get(), items.data(), 64);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(n, 4);
  EXPECT_NEAR(items[2].x0, p.position[0] + 0.5f * (-10 + 1), 1e-3);  // size 10: scale 0.05 x 10
}

TEST(HudBanners, LifeOfOneSecondAndAQuarterPlusHold) {
  struct Case {
    float hold;
    std::vector<float> alive_at;  // phases at which it still lives
    float gone_at;
  };
  const Case cases[] = {{0, {0.5f, 1.2f}, 1.3f}, {0.35f, {0.74f, 1.0f, 1.55f}, 1.65f}, {2, {2.5f, 3.2f}, 3.3f}};
  HudBundles b;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hold);
    HudPtr hud = make_hud(b);
    const float blue[4] = {0, 0, 1, 1};
    hud_show_banner(hud.get(), "Challenge_Met", nullptr, blue, 2, c.hold, nullptr);
    ASSERT_EQ(hud->banner_count, 1);
    HudBanner* banner = hud->banners[0];
    hud_update(hud.get(), 0.3f);  // the first update starts it; the phase does not move
    EXPECT_EQ(banner->started, 1);
    EXPECT_FLOAT_EQ(banner->phase, 0);
    EXPECT_STREQ(banner->rage->text, "Challenge met!");
    EXPECT_FLOAT_EQ(banner->rage->text_color[2], 1);
    EXPECT_FLOAT_EQ(banner->rage->scale, 2);
    EXPECT_EQ(banner->rage->visible, 0);
    ASSERT_NE(banner->trail[14], nullptr);
    EXPECT_NEAR(banner->trail[14]->alpha, 14.0f / 15, 1e-6);
    float t = 0;
    for (float at : c.alive_at) {
      hud_update(hud.get(), at - t);
      t = at;
      EXPECT_EQ(hud->banner_count, 1) << at;
    }
    hud_update(hud.get(), c.gone_at - t);
    EXPECT_EQ(hud->banner_count, 0);
  }
}

TEST(HudBanners, PhasesOfTheAnimation) {
  HudBundles b;
  HudPtr hud = make_hud(b);
  hud_show_banner(hud.get(), "Gorvath", nullptr, nullptr, 1, 1, "Default");
  HudBanner* banner = hud->banners[0];
  hud_update(hud.get(), 0);
  EXPECT_FLOAT_EQ(banner->color[0], 1);  // red by default
  EXPECT_EQ(sound_names(hud.get()), std::vector<std::string>{"v_gorvath"});
  hud_update(hud.get(), 0.375f);  // flying in: copies fade up, "Rage" hidden
  EXPECT_EQ(banner->rage->visible, 0);
  EXPECT_NEAR(banner->trail[0]->alpha, std::sqrt(0.5f), 1e-5);
  EXPECT_EQ(banner->trail[0]->visible, 1);
  hud_update(hud.get(), 0.375f + 0.25f);  // held: shown in the middle, the copies hidden
  EXPECT_EQ(banner->rage->visible, 1);
  EXPECT_FLOAT_EQ(banner->rage->alpha, 1);
  EXPECT_NEAR(banner->rage->x, 320 + 3 * std::cos(3.14159265f), 1e-3);
  EXPECT_EQ(banner->trail[0]->visible, 0);
  hud_update(hud.get(), 0.75f + 0.25f);  // fading out: 0.5 at its start, half of that 1/8 s later
  EXPECT_NEAR(banner->rage->alpha, 0.5f - 2 * 0.25f * 0.5f, 1e-5);
}

TEST(HudBanners, TextsCuesAndLimits) {
  HudBundles b;
  HudPtr hud = make_hud(b);
  hud_show_banner(hud.get(), "Level\\nComplete\\nNow", "Reward", nullptr, 1, 0, "Beep");
  hud_show_banner(hud.get(), "\\nStart", nullptr, nullptr, 1, 0, nullptr);
  hud_show_banner_simple(hud.get(), "#Literal text", nullptr, 1, "Default");
  ASSERT_EQ(hud->banner_count, 3);
  EXPECT_STREQ(hud->banners[0]->text, "Level\nComplete\\nNow");
  EXPECT_STREQ(hud->banners[1]->text, "\\nStart");
  EXPECT_FLOAT_EQ(hud->banners[2]->hold, 0.35f);
  hud_update(hud.get(), 0);
  EXPECT_STREQ(hud->banners[0]->rage->text, "0x Level\nComplete\\nNow x0");
  GuiGameNode* line2 = gui_find_node(hud->banners[0]->rage->first_child, "line2");
  EXPECT_STREQ(line2->text, "Reward:");
  EXPECT_EQ(line2->visible, 1);
  EXPECT_STREQ(hud->banners[2]->rage->text, "Literal text");
  EXPECT_EQ(sound_names(hud.get()), (std::vector<std::string>{"Beep", "v_gorvath"}));

  // A ninth banner frees the oldest, even one still flying in.
  for (int i = 0; i < 6; i++) hud_new_banner(hud.get());
  HudBanner* second = hud->banners[1];
  hud_new_banner(hud.get());
  EXPECT_EQ(hud->banner_count, HUD_MAX_BANNERS);
  EXPECT_EQ(hud->banners[0], second);

  // Hiding keeps the banners made by hud_new_banner.
  hud_hide_banners(hud.get());
  EXPECT_EQ(hud->banners[0]->screen->root->visible, 0);
  EXPECT_EQ(hud->banners[7]->screen->root->visible, 1);
}

// The upgrade banner as the game shows it: its title, the upgrade's name and how to use it come
// from the HUD's text data, for every upgrade bit and for the catch-all 0.
TEST(HudBanners, UpgradeTextsAreInTheHudsTextData) {
  HudBundles b;
  HudPtr hud = make_hud(b);
  for (int bit : {0, 1, 2, 4, 8, 16}) {
    const std::string name = "Upgrade" + std::to_string(bit), hint = "Inst_Upgrade" + std::to_string(bit);
    hud_show_banner(hud.get(), name.c_str(), hint.c_str(), nullptr, 1, 3, "");
    hud_update(hud.get(), 0);
    HudBanner* banner = hud->banners[hud->banner_count - 1];
    EXPECT_STREQ(banner->rage->text, ("Upgrade " + std::to_string(bit)).c_str());
    const GuiGameNode* line2 = gui_find_node(banner->rage->first_child, "line2");
    EXPECT_STREQ(line2->text, ("How to use upgrade " + std::to_string(bit)).c_str());
  }
  EXPECT_STREQ(hud_lookup_string(hud.get(), "MonsterUpgrade"), "Monster upgrade!");
}

TEST(HudBanners, MonsterRevealed) {
  HudBundles b;
  HudPtr hud = make_hud(b);
  hud_show_monster_revealed(hud.get(), "Zorga");
  ASSERT_EQ(hud->banner_count, 1);
  HudBanner* banner = hud->banners[0];
  EXPECT_STREQ(banner->text, "#Zorga revealed!");
  EXPECT_FLOAT_EQ(banner->scale, 0.5f);
  EXPECT_STREQ(banner->cue, "V_Monster_Reveal_Seq");
  hud_update(hud.get(), 0);
  EXPECT_STREQ(banner->rage->text, "Zorga revealed!");
  // A name with a text of its own is shown localized.
  hud_show_monster_revealed(hud.get(), "Reward");
  EXPECT_STREQ(hud->banners[1]->text, "#Reward: revealed!");
}

TEST(UiQueues, CoalescingLimitsAndTaking) {
  HudBundles b;
  HudPtr hud = make_hud(b);
  HudRecord* h = hud.get();
  ui_queue_event(h, UI_EV_MUSIC_VOLUME, 0.3f, 0);
  ui_queue_event(h, UI_EV_MUSIC_VOLUME, 0.5f, 1000);
  ASSERT_EQ(h->event_count, 1);
  EXPECT_FLOAT_EQ(h->events[0].value, 0.5f);
  EXPECT_EQ(h->events[0].parameter, 1000);
  ui_queue_event(h, UI_EV_RUMBLE, 1, 0);
  ui_queue_event(h, UI_EV_MUSIC_VOLUME, 0.1f, 0);
  EXPECT_EQ(h->event_count, 3);
  ui_queue_event(h, UI_EV_MUSIC_START, 0, 0);
  ui_queue_event(h, UI_EV_GRAPHICS, 0, 1);
  ui_queue_event(h, UI_EV_MUSIC_START, 0, 0);  // one is waiting already
  EXPECT_EQ(h->event_count, 5);

  UiEvent out[8];
  EXPECT_EQ(ui_take_events(h, out, 2), 2);
  EXPECT_EQ(out[0].kind, UI_EV_MUSIC_VOLUME);
  EXPECT_EQ(out[1].kind, UI_EV_RUMBLE);
  EXPECT_EQ(h->event_count, 3);
  EXPECT_EQ(h->events[0].kind, UI_EV_MUSIC_VOLUME);
  EXPECT_EQ(ui_take_events(h, out, 8), 3);
  EXPECT_EQ(ui_take_events(h, out, 8), 0);
  EXPECT_EQ(ui_take_events(h, nullptr, 8), 0);

  for (int i = 0; i < 60; i++) ui_queue_event(h, i % 2 ? UI_EV_SFX_VOLUME : UI_EV_GRAPHICS, (float)i, 0);
  EXPECT_EQ(h->event_count, UI_EVENT_MAX);
  // A full queue drops new kinds but still takes over its last event's kind.
  EXPECT_EQ(h->events[UI_EVENT_MAX - 1].kind, UI_EV_SFX_VOLUME);
  EXPECT_FLOAT_EQ(h->events[UI_EVENT_MAX - 1].value, 59);
  EXPECT_FLOAT_EQ(h->events[UI_EVENT_MAX - 2].value, 46);

  ui_queue_sound_event(h, "", 0);
  ui_queue_sound_event(h, nullptr, 0);
  ui_queue_sound_event(h, std::string(40, 'k').c_str(), 1);
  for (int i = 0; i < 40; i++) ui_queue_sound_event(h, "Click", 0);
  EXPECT_EQ(h->sound_event_count, UI_SOUND_EVENT_MAX);
  EXPECT_EQ(std::string(h->sound_events[0].name), std::string(31, 'k'));
  EXPECT_EQ(h->sound_events[0].value, 1);
}
