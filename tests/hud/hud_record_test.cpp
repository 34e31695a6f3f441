// HUD set-up, its setters and the per-frame update of bars, counters, score and clock.
#include "hud/hud.h"
#include "tests/forge/forge_gui.h"
#include "tests/hud/hud_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

// A null display config or a null world bundle makes hud_create return null. The third refusal
// passes b.common as the world, so it shows that a valid bundle without the layout screen is
// refused as well.
TEST(HudCreate, ScreensWidgetsAndDefaults) {
  HudBundles b;
  EXPECT_EQ(hud_create(&b.world, &b.common, nullptr), nullptr);
  HudConfig c{0, 1, HUD_KIND_CAMPAIGN, 0, nullptr};
  EXPECT_EQ(hud_create(nullptr, &b.common, &c), nullptr);
  EXPECT_EQ(hud_create(&b.common, nullptr, &c), nullptr);  // no layout screen there

  HudPtr seventh = make_hud(b, 7, 4);  // a view index outside 0..3 takes the first layout
  ASSERT_NE(seventh, nullptr);
  EXPECT_FLOAT_EQ(gui_document_find(seventh->layout, "group")->x, FORGE_HUD_LAYOUTS[0].x);
  // View 3 is the last valid index, so it reads its own entry of FORGE_HUD_LAYOUTS, while the 7
  // above falls back to entry 0.
  HudPtr wrong_side = make_hud(b, 3, 4);
  EXPECT_FLOAT_EQ(gui_document_find(wrong_side->layout, "group")->x, FORGE_HUD_LAYOUTS[3].x);

  HudPtr hud = make_hud(b);
  ASSERT_NE(hud, nullptr);
  EXPECT_STREQ(hud->monster_name, "Bruntle");
  EXPECT_EQ(hud->heads->image_found, 1);  // "Hud_Bruntle_Head"
  ASSERT_NE(hud->health_slider, nullptr);
  ASSERT_NE(hud->rage_slider, nullptr);
  // The null checks alone would also pass if both look-ups ended on one node, and then health and
  // rage would overwrite each other's bar.
  EXPECT_NE(hud->health_slider, hud->rage_slider);
  ASSERT_NE(hud->popup_font, nullptr);
  EXPECT_FLOAT_EQ(hud->max_health, 200);
  EXPECT_FLOAT_EQ(hud->max_rage, 100);
  // -1 stands for "no count yet": num_text is visible in a campaign, but its text stays empty
  // until hud_set_values supplies a head count.
  EXPECT_EQ(hud->head_count, -1);
  EXPECT_FLOAT_EQ(hud->sfx_volume, 0.5f);
  EXPECT_FLOAT_EQ(hud->music_volume, 0.25f);
  EXPECT_EQ(hud->rumble, 1);
  EXPECT_EQ(hud->clock->visible, 0);
  EXPECT_EQ(hud->num_text->visible, 1);  // campaign
  EXPECT_EQ(hud->heads->visible, 1);
  EXPECT_EQ(hud->blocks->visible, 0);
  EXPECT_EQ(hud->attract, nullptr);
  // The challenge panel waits for a goal: hidden, and only on the first view.
  ASSERT_NE(hud->challenge_screen, nullptr);
  EXPECT_EQ(hud->challenge_screen->root->visible, 0);
  EXPECT_EQ(hud->challenge_goal, -1);
  EXPECT_EQ(hud->challenge.total_required, -1);
  EXPECT_FLOAT_EQ(hud->reward_timer, -1);
  EXPECT_STREQ(hud->challenge.icon, "");
  EXPECT_STREQ(hud_lookup_string(hud.get(), "Reward"), "Reward:");
  EXPECT_EQ(hud_lookup_string(nullptr, "Reward"), nullptr);

  HudPtr other = make_hud(b, 2, 4, HUD_KIND_CAMPAIGN, 0, "Nobody");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->challenge_screen, nullptr);
  // A monster without a head icon does not make creation fail. The record comes back with
  // image_found at 0, and a bundle added later can still supply the icon.
  EXPECT_EQ(other->heads->image_found, 0);
  EXPECT_STREQ(other->monster_name, "Nobody");
}

TEST(HudCreate, KindsAndViews) {
  HudBundles b;
  // A king mode with three blocks to win: the first three block marks show, greyed.
  HudPtr king = make_hud(b, 0, 1, HUD_KIND_KING_A, 3);
  ASSERT_NE(king, nullptr);
  EXPECT_EQ(king->blocks->visible, 1);
  EXPECT_EQ(king->heads->visible, 0);
  EXPECT_EQ(king->num_text->visible, 0);
  // The index runs on over the hidden marks, and the check for 5 after the loop keeps a short or
  // empty child list from passing unnoticed. With three blocks to win, marks 0 to 2 show and 3 and
  // 4 are hidden, but the grey 0.4 is set on all five.
  int i = 0;
  for (GuiGameNode* c = king->blocks->first_child; c; c = c->next_sibling, i++) {
    EXPECT_EQ(c->visible, i < 3 ? 1 : 0) << i;
    EXPECT_FLOAT_EQ(c->color[0], 0.4f);
  }
  EXPECT_EQ(i, 5);

  // The attract demo shows its screen with a pulsing prompt and no video.
  HudPtr demo = make_hud(b, 0, 1, HUD_KIND_ATTRACT);
  ASSERT_NE(demo->attract, nullptr);
  EXPECT_EQ(gui_document_find(demo->attract, "Video")->visible, 0);
  EXPECT_TRUE(gui_document_find(demo->attract, "PressStart")->flags & GUI_FLAG_PULSE);
  EXPECT_STREQ(gui_document_find(demo->attract, "PressStart")->text, "PRESS START");

  // The second view of two moves its group; of four it does not.
  HudPtr two = make_hud(b, 1, 2);
  // View index 1 gets a position of its own when there are two views. With four, the same index
  // keeps the x from the layout table, so the view count matters as much as the index.
  EXPECT_FLOAT_EQ(gui_document_find(two->layout, "group")->x, 502);
  EXPECT_FLOAT_EQ(gui_document_find(two->layout, "group")->y, 60);
  HudPtr four = make_hud(b, 1, 4);
  EXPECT_FLOAT_EQ(gui_document_find(four->layout, "group")->x, FORGE_HUD_LAYOUTS[1].x);
}

TEST(HudCreate, BundlesAndTheHeadIconRetry) {
  HudBundles b;
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  forge_hud_add_head_icons(&fb, {"Late"});
  ForgeOpenBundle late(fb);
  // The HUD is made before the "Late" bundle is added, so image_found has to start at 0. Only then
  // does the 1 further down prove that hud_add_bundle looks for the icon again.
  HudPtr hud = make_hud(b, 0, 1, HUD_KIND_CAMPAIGN, 0, "Late");
  EXPECT_EQ(hud->heads->image_found, 0);
  hud_add_bundle(hud.get(), &b.world);  // already listed
  EXPECT_EQ(hud->ctx.bundle_count, 2);
  hud_add_bundle(hud.get(), &late.b);
  EXPECT_EQ(hud->ctx.bundle_count, 3);
  EXPECT_EQ(hud->heads->image_found, 1);
  EXPECT_EQ(hud->blocks->image_found, 1);
  // The image refers to the added bundle itself, so that bundle has to stay open while the HUD can
  // draw it. Here late is declared before hud and is therefore destroyed after it.
  EXPECT_EQ(hud->heads->image.bundle, &late.b);

  // Three bundles are listed by now. The first five extras fill slots 3 to 7, and the sixth must
  // be turned away without overwriting the last slot.
  std::vector<Bundle> extra(6);
  for (Bundle& e : extra) hud_add_bundle(hud.get(), &e);
  EXPECT_EQ(hud->ctx.bundle_count, GUI_GAME_MAX_BUNDLES);  // the ninth is refused
  EXPECT_NE(hud->ctx.bundles[7], &extra[5]);
}

TEST(HudUpdate, BarsCountersAndScore) {
  HudBundles b;
  HudPtr hud = make_hud(b);
  EXPECT_STREQ(hud->num_text->text, "");  // head count -1: no counter text
  EXPECT_STREQ(hud->score_text->text, "0");

  // The arguments are health and its maximum, rage and its maximum, score, head count and block
  // count. Health 50 of 200 puts the slider at 25.
  hud_set_values(hud.get(), 50, 200, 100, 100, 1234, 3, -1);
  hud_update(hud.get(), 0.0f);
  EXPECT_FLOAT_EQ(hud->health_slider->slider_value, 25);
  // The rage slider runs backwards: it holds 100 minus the percentage, so full rage gives 0 and
  // the rage of 40 set further down gives 60.
  EXPECT_FLOAT_EQ(hud->rage_slider->slider_value, 0);
  EXPECT_STREQ(hud->num_text->text, "x3");
  EXPECT_STREQ(hud->score_text->text, "1234");

  // Values that mean "unchanged".
  hud_set_values(hud.get(), -1, 0, -1, -5, -1, -1, -1);
  EXPECT_FLOAT_EQ(hud->health, 50);
  EXPECT_FLOAT_EQ(hud->max_health, 200);
  EXPECT_FLOAT_EQ(hud->rage, 100);
  EXPECT_EQ(hud->score, 1234);
  EXPECT_EQ(hud->head_count, 3);

  // Full rage pulses the rage bar between orange and white, with a period of 2 pi / 30 s.
  const float period = 2 * 3.14159265f / 30;
  float* c = hud->rage_slider->bar_color;
  // Phase 0 is the white end of the pulse. One whole period comes back to white, and half a period
  // more reaches orange, with green at 0.5 and blue at 0.25. The update advances the phase before
  // it works out the colour, so each step shows at once.
  hud->rage_pulse = 0;
  hud_update(hud.get(), period);
  EXPECT_NEAR(c[1], 1, 1e-3);
  EXPECT_NEAR(c[2], 1, 1e-3);
  hud_update(hud.get(), period / 2);
  EXPECT_NEAR(c[1], 0.5f, 1e-3);
  EXPECT_NEAR(c[2], 0.25f, 1e-3);
  // Below the maximum the bar rests on plain orange. If it were still pulsing, this quarter period
  // would bring green to about 0.75 instead of 0.5.
  hud_set_values(hud.get(), -1, -1, 40, -1, -1, -1, -1);
  hud_update(hud.get(), period / 4);
  EXPECT_FLOAT_EQ(c[1], 0.5f);
  EXPECT_FLOAT_EQ(hud->rage_slider->slider_value, 60);

  // The king modes count blocks in "blockText".
  HudPtr king = make_hud(b, 0, 1, HUD_KIND_KING_B, 2);
  // Both counts are passed, 3 heads and 1 block, and the HUD's kind decides which is shown. The
  // head counter has to stay empty here.
  hud_set_values(king.get(), -1, -1, -1, -1, -1, 3, 1);
  hud_update(king.get(), 0.0f);
  EXPECT_STREQ(gui_document_find(king->layout, "blockText")->text, "x1");
  EXPECT_STREQ(king->num_text->text, "");
}

TEST(HudUpdate, ClockDigitsAndFade) {
  struct Case {
    float seconds;
    const char* digits[4];  // ten_minute, one_minute, ten_second, one_second
  };
  // Fractions are cut off, so 59.9 shows 59. Leading minute zeros stay blank, but both second
  // digits are always written, as 61 shows with "1", "0", "1". Times are held between 0 and 59:59,
  // which turns 4000 into 59:59 and -3 into 00. 754.5 is 12 minutes (720 s) and 34 seconds.
  const Case cases[] = {
      {59.9f, {"", "", "5", "9"}},
      {61, {"", "1", "0", "1"}},
      {4000, {"5", "9", "5", "9"}},
      {-3, {"", "", "0", "0"}},
      {754.5f, {"1", "2", "3", "4"}},
  };
  HudBundles b;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    // Each case needs a fresh HUD, because the clock's visibility, fade and last shown second
    // carry over from one update to the next.
    HudPtr hud = make_hud(b);
    hud_set_clock(hud.get(), 1, c.seconds);
    hud_update(hud.get(), 0.1f);  // the clock appears; its digits follow one update later
    EXPECT_EQ(hud->clock->visible, 1);
    EXPECT_FLOAT_EQ(hud->clock->alpha, 0);
    EXPECT_STREQ(hud->one_second->text, "");
    hud_update(hud.get(), 0.1f);
    GuiGameNode* w[4] = {hud->ten_minute, hud->one_minute, hud->ten_second, hud->one_second};
    for (int k = 0; k < 4; k++) EXPECT_STREQ(w[k]->text, c.digits[k]) << k;
  }

  // Fading in over 2/3 s; hiding and showing again starts a new fade.
  HudPtr hud = make_hud(b);
  hud_set_clock(hud.get(), 1, 30);
  hud_update(hud.get(), 0.1f);
  // The update that makes the clock appear adds nothing to the fade. Alpha then grows by 1.5 a
  // second: 0.4 s gives 0.6, and another 0.4 s would give 1.2, which is held at 1.
  hud_update(hud.get(), 0.4f);
  EXPECT_NEAR(hud->clock->alpha, 0.6f, 1e-6);
  hud_update(hud.get(), 0.4f);
  EXPECT_FLOAT_EQ(hud->clock->alpha, 1);
  hud_set_clock(hud.get(), 0, 30);
  hud_update(hud.get(), 0.1f);
  EXPECT_EQ(hud->clock->visible, 0);
  hud_set_clock(hud.get(), 1, 29);
  hud_update(hud.get(), 0.1f);
  EXPECT_EQ(hud->clock->visible, 1);
  EXPECT_FLOAT_EQ(hud->clock->alpha, 0);
  // Showing the clock again resets shown_seconds to -1, which no real time matches, so the next
  // update writes the digits afresh.
  EXPECT_EQ(hud->shown_seconds, -1);
  hud_update(hud.get(), 0.1f);
  EXPECT_STREQ(hud->one_second->text, "9");
  EXPECT_NEAR(hud->clock->alpha, 0.15f, 1e-6);
}

TEST(HudSetters, AlphaHideGraphicsAndNullRecords) {
  HudBundles b;
  HudPtr hud = make_hud(b);
  hud_set_alpha(hud.get(), 0.5f);
  EXPECT_FLOAT_EQ(hud->layout->root->alpha, 0.5f);
  EXPECT_FLOAT_EQ(hud->challenge_screen->root->alpha, 0.5f);
  // Hiding only clears the alpha of the layout screen. The challenge panel keeps the 0.5 that
  // hud_set_alpha gave to both screens.
  hud_hide(hud.get());
  EXPECT_FLOAT_EQ(hud->layout->root->alpha, 0);
  EXPECT_FLOAT_EQ(hud->challenge_screen->root->alpha, 0.5f);
  GraphicsSnapshot g{1, 2, 4, 8, 1, 0, 1, 3};
  hud_set_graphics_settings(hud.get(), &g);
  EXPECT_EQ(hud->current_graphics.msaa, 4);
  // The getter returns the address of the chosen settings inside the record, not of the current
  // ones, so the pointer is good only as long as the HUD lives.
  EXPECT_EQ(pause_get_graphics_settings(hud.get()), &hud->chosen_graphics);
  hud_set_overlay_active(hud.get(), 5);
  // Any non-zero argument such as 5 is stored as 1.
  EXPECT_EQ(hud->overlay_active, 1);
  hud_set_language(hud.get(), 4);
  EXPECT_EQ(hud->ctx.language, 4);

  // Every operation accepts a null record.
  hud_destroy(nullptr);
  hud_update(nullptr, 0.1f);
  hud_set_values(nullptr, 1, 1, 1, 1, 1, 1, 1);
  hud_set_clock(nullptr, 1, 1);
  hud_set_alpha(nullptr, 1);
  hud_hide(nullptr);
  hud_add_bundle(nullptr, &b.world);
  EXPECT_EQ(pause_get_graphics_settings(nullptr), nullptr);
  EXPECT_EQ(hud_build_draw_list(nullptr, nullptr, 0), 0);
  EXPECT_EQ(hud_set_challenge_progress(nullptr, 1, 1), 0);
  EXPECT_EQ(hud_open_challenge_text(nullptr, "ChallengeText"), 0);
  EXPECT_EQ(hud_alloc_banner(nullptr), nullptr);
}
