// The challenge panel, the boss bars and the challenge text screen.
#include "hud/hud.h"
#include "tests/hud/hud_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Drives the HUD through its calls and reads back its record and widgets: the challenge panel with
// its goal count and banners, one or two boss bars, and the challenge text screen. The helper
// builds the info block that hud_set_challenge takes; that call picks the challenge or the boss
// form, and the progress, health and text screen calls then act on it. Timers and fades move on
// only through hud_update, so the timing checks depend on the sum of the steps passed so far.
ChallengeHudInfo challenge(int32_t required, const char* name = "Smash", uint32_t upgrades = 0, int32_t boss = 0) {
  // The values are positional and must follow the field order of ChallengeHudInfo. The 1.5 comes
  // back as the icon's scale in ChallengeTextScreen.
  return ChallengeHudInfo{boss, name, "ChallengeIcon", 1.5f, 4, upgrades, required};
}

// An index past the last banner gives an empty text, so a missing banner fails the comparison
// instead of reading beyond the list. Only the upper end is checked: i must not be negative.
std::string banner_text(const HudRecord* hud, int i) { return i < hud->banner_count ? hud->banners[i]->text : ""; }

}  // namespace

TEST(HudChallenge, ProgressOverGoalAndTheMetBanners) {
  HudBundles b;
  HudPtr hud = make_hud(b);
  ChallengeHudInfo info = challenge(5);
  hud_set_challenge(hud.get(), &info);
  EXPECT_STREQ(hud->challenge.name, "Smash");
  EXPECT_NE(hud->challenge.name, info.name);  // its own copy
  EXPECT_EQ(hud->challenge_icon->image_found, 1);
  EXPECT_EQ(hud->challenge_icon_inner->image_found, 1);
  EXPECT_EQ(hud->challenge_group->visible, 1);
  EXPECT_EQ(hud->boss_group->visible, 0);
  hud_update(hud.get(), 0.1f);
  EXPECT_EQ(hud->challenge_screen->root->visible, 1);
  EXPECT_STREQ(hud->challenge_status->text, "0/5");

  EXPECT_EQ(hud_set_challenge_progress(hud.get(), 2, 5), 0);
  EXPECT_STREQ(hud->challenge_status->text, "2/5");
  // Progress beyond the goal is shown clamped, 7 of 5 as 5/5, and the call that meets the goal is
  // the one that returns 1.
  EXPECT_EQ(hud_set_challenge_progress(hud.get(), 7, 5), 1);
  EXPECT_STREQ(hud->challenge_status->text, "5/5");
  ASSERT_EQ(hud->banner_count, 1);
  EXPECT_EQ(banner_text(hud.get(), 0), "Challenge_Met");
  EXPECT_STREQ(hud->banners[0]->cue, "v_challenge_complete");
  EXPECT_FLOAT_EQ(hud->banners[0]->color[1], 1);
  // Once met, further progress returns 0 and adds no second banner.
  EXPECT_EQ(hud_set_challenge_progress(hud.get(), 8, 5), 0);
  EXPECT_STREQ(hud->challenge_status->text, "5/5");
  EXPECT_EQ(hud->banner_count, 1);

  // Two seconds later the reward banner follows.
  hud_update(hud.get(), 1.0f);
  // 1.0 + 0.5 = 1.5 s have passed, so the reward still waits; the next half second completes the
  // two.
  hud_update(hud.get(), 0.5f);
  EXPECT_EQ(hud->reward_pending, 1);
  hud_update(hud.get(), 0.5f);
  EXPECT_EQ(hud->reward_pending, 0);
  EXPECT_EQ(banner_text(hud.get(), hud->banner_count - 1), "ChallengeReward");
  EXPECT_FLOAT_EQ(hud->banners[hud->banner_count - 1]->hold, 1.5f);

  // No goal yet: hidden. Goal 0 with progress 0: shown as 0/0 and never met.
  HudPtr empty = make_hud(b);
  ChallengeHudInfo none = challenge(0);
  hud_set_challenge(empty.get(), &none);
  // Progress equals the goal here, so comparing the two alone would count it as met.
  EXPECT_EQ(hud_set_challenge_progress(empty.get(), 0, 0), 0);
  hud_update(empty.get(), 0.1f);
  EXPECT_STREQ(empty->challenge_status->text, "0/0");
  EXPECT_EQ(empty->challenge_screen->root->visible, 1);
  EXPECT_EQ(empty->banner_count, 0);

  // Other views have no panel.
  HudPtr second = make_hud(b, 1, 2);
  // The same 7 of 5 returned 1 in the first view.
  EXPECT_EQ(hud_set_challenge_progress(second.get(), 7, 5), 0);
  EXPECT_EQ(second->banner_count, 0);
}

TEST(HudChallenge, BossBars) {
  struct Case {
    int kind;
    int first_bar;  // the bar that falls first
    // Banners expected once both bars are empty.
    int banner;
  };
  // A campaign gives one banner whichever bar falls first; a timed run gives none.
  const Case cases[] = {
      {HUD_KIND_CAMPAIGN, 0, 1},
      {HUD_KIND_CAMPAIGN, 1, 1},
      {HUD_KIND_TIMED, 0, 0},
  };
  HudBundles b;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first_bar);
    HudPtr hud = make_hud(b, 0, 1, c.kind);
    // The second bar is added before the boss block is set; its screen stays hidden until then.
    hud_add_boss2_bar(hud.get(), &b.world);
    ASSERT_NE(hud->boss2_screen, nullptr);
    EXPECT_EQ(hud->boss2_screen->root->visible, 0);
    GuiGameDocument* loaded = hud->boss2_screen;
    // Passing the other bundle together with the pointer check shows that the first screen is
    // kept, not loaded anew.
    hud_add_boss2_bar(hud.get(), &b.common);  // once only
    EXPECT_EQ(hud->boss2_screen, loaded);
    ChallengeHudInfo info = challenge(-1, "Boss", 0, 1);
    hud_set_challenge(hud.get(), &info);
    EXPECT_EQ(hud->panel_state, HUD_PANEL_BOSS);
    EXPECT_EQ(hud->boss_group->visible, 1);
    EXPECT_EQ(hud->challenge_group->visible, 0);
    EXPECT_EQ(hud->boss_icon->image_found, 1);
    EXPECT_EQ(hud->boss2_screen->root->visible, 1);
    EXPECT_EQ(hud->boss2_state, 1);

    // Bar 0 is boss_health and bar 1 boss2_health. Health goes in as a fraction and reaches the
    // slider as a percentage, 0.5 as 50.
    EXPECT_EQ(hud_set_boss_health(hud.get(), c.first_bar, 0.5f), 0);
    EXPECT_FLOAT_EQ((c.first_bar == 1 ? hud->boss2_health : hud->boss_health)->slider_value, 50);
    // One empty bar is not a win while the other still stands, so the answer is 0 and no banner
    // appears.
    EXPECT_EQ(hud_set_boss_health(hud.get(), c.first_bar, 0), 0);
    EXPECT_EQ(hud->banner_count, 0);
    // 1 - first_bar picks the other bar; with both empty the call returns 1.
    EXPECT_EQ(hud_set_boss_health(hud.get(), 1 - c.first_bar, 0), 1);
    EXPECT_EQ(hud->banner_count, c.banner);

    // Both bars fade out over two seconds.
    hud_update(hud.get(), 1.0f);
    // One of the two seconds has passed, so half the alpha is left.
    EXPECT_NEAR(hud->boss_group->alpha, 0.5f, 1e-6);
    hud_update(hud.get(), 1.0f);
    EXPECT_EQ(hud->panel_state, HUD_PANEL_FADED);
    EXPECT_EQ(hud->boss2_state, 3);
    EXPECT_FLOAT_EQ(hud->boss2_screen->root->alpha, 0);
  }

  // A boss block outside campaign and timed runs shows the challenge form; a second bar
  // that does not exist answers 0.
  HudPtr king = make_hud(b, 0, 1, HUD_KIND_KING_A);
  ChallengeHudInfo info = challenge(-1, "Boss", 0, 1);
  hud_set_challenge(king.get(), &info);
  EXPECT_EQ(king->panel_state, HUD_PANEL_CHALLENGE);
  // This HUD never had hud_add_boss2_bar called, so emptying bar 1 must not count as a victory.
  EXPECT_EQ(hud_set_boss_health(king.get(), 1, 0), 0);
}

TEST(HudChallenge, ChallengeTextScreen) {
  struct Case {
    const char* name;
    int kind;
    int32_t required;
    // The expected return value; the text screen must exist exactly when it is 1.
    int opened;
  };
  // Only the first case opens the screen. Each of the others changes one thing in it: the name,
  // the kind of run, or the goal, which becomes 0.
  const Case cases[] = {
      {"Smash", HUD_KIND_CAMPAIGN, 5, 1}, {"Xo oX", HUD_KIND_CAMPAIGN, 5, 0}, {"", HUD_KIND_CAMPAIGN, 5, 0},
      {nullptr, HUD_KIND_CAMPAIGN, 5, 0}, {"Smash", HUD_KIND_KING_A, 5, 0},  {"Smash", HUD_KIND_CAMPAIGN, 0, 0},
  };
  HudBundles b;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    HudPtr hud = make_hud(b, 0, 1, c.kind);
    ChallengeHudInfo info = challenge(c.required, c.name, 4);
    hud_set_challenge(hud.get(), &info);
    // The name is in lower case here and in mixed case further down; both open the screen, so case
    // does not matter.
    EXPECT_EQ(hud_open_challenge_text(hud.get(), "challengetext"), c.opened);
    EXPECT_EQ(hud->challenge_text != nullptr, c.opened == 1);
  }

  HudPtr hud = make_hud(b);
  ChallengeHudInfo info = challenge(5, "Smash", 4);
  hud_set_challenge(hud.get(), &info);
  ASSERT_EQ(hud_open_challenge_text(hud.get(), "ChallengeText"), 1);
  HudChallengeText* t = hud->challenge_text;
  GuiGameDocument* s = t->screen;
  // The upgrade value 4 in the info block selects this title and also appears in the reward line.
  EXPECT_STREQ(gui_document_find(s, "title")->text, "Upgrade challenge");
  EXPECT_STREQ(gui_document_find(s, "message")->text, "0x Smash x0");
  EXPECT_STREQ(gui_document_find(s, "reward")->text, "Reward: Upgrade 4");
  EXPECT_EQ(gui_document_find(s, "boss")->visible, 0);
  EXPECT_FLOAT_EQ(gui_document_find(s, "ctRect")->height, 115);
  GuiGameNode* icon = gui_document_find(s, "icon1");
  EXPECT_EQ(icon->image_found, 1);
  EXPECT_FLOAT_EQ(icon->scale, 1.5f);
  EXPECT_FLOAT_EQ(icon->x, 49);
  EXPECT_EQ(t->wobble_on, 1);
  EXPECT_EQ(t->wobble, gui_document_find(s, "title"));

  // The title wobbles with a shrinking swing; after 3 s the screen fades out in half a second.
  hud_update(hud.get(), 0.25f);
  // sin(1.5) is about 0.997, so the title is drawn at about 1.249 times its size.
  EXPECT_NEAR(t->wobble->scale, 1 + std::sin(1.5f) * 0.25f, 1e-5);
  EXPECT_NEAR(t->wobble_amplitude, 0.975f, 1e-6);
  // 0.25 + 2.7 = 2.95 s, just short of the 3 s timer, so the screen is still opaque.
  hud_update(hud.get(), 2.7f);
  EXPECT_FLOAT_EQ(s->root->alpha, 1);
  hud_update(hud.get(), 0.1f);  // the timer runs out and the fade starts in the same step
  // The whole 0.1 s step counts towards the fade, not just the 0.05 s beyond the timer: 1 - 0.1 /
  // 0.5 = 0.8.
  EXPECT_NEAR(s->root->alpha, 0.8f, 1e-5);
  // Each step takes another 0.2 off, from 0.8 down to 0.2.
  for (int i = 0; i < 3; i++) hud_update(hud.get(), 0.1f);
  // s belongs to the open text screen, so it may be read only while that screen still exists.
  ASSERT_NE(hud->challenge_text, nullptr);
  EXPECT_NEAR(s->root->alpha, 0.2f, 1e-5);
  // Half a second after the timer the alpha is at 0 (a rounding rest may take one step more).
  hud_update(hud.get(), 0.1f);
  if (hud->challenge_text) hud_update(hud.get(), 0.1f);
  EXPECT_EQ(hud->challenge_text, nullptr);

  // A boss block stacks its texts and stays 8 seconds.
  HudPtr boss = make_hud(b);
  ChallengeHudInfo boss_info = challenge(3, "Boss", 0, 1);
  hud_set_challenge(boss.get(), &boss_info);
  ASSERT_EQ(hud_open_challenge_text(boss.get(), "ChallengeText"), 1);
  GuiGameDocument* bs = boss->challenge_text->screen;
  EXPECT_FLOAT_EQ(boss->challenge_text->timer, 8);
  EXPECT_EQ(gui_document_find(bs, "challenge")->visible, 0);
  GuiGameNode* message = gui_document_find(bs, "boss_message");
  GuiGameNode* objectives = gui_document_find(bs, "boss_objectives");
  EXPECT_STREQ(message->text, "Defeat the boss");
  EXPECT_FLOAT_EQ(objectives->x, message->x);
  // Each text starts 12 + 8 = 20 below the one above it; the hint follows the objectives by the
  // same step.
  EXPECT_FLOAT_EQ(objectives->y, message->y + 12 + 8);
  GuiGameNode* hint = gui_document_find(bs, "boss_hint");
  EXPECT_FLOAT_EQ(hint->x, 60);  // below the objectives, at its own x
  EXPECT_FLOAT_EQ(hint->y, objectives->y + 12 + 8);
  // The panel grows to 123 for the stacked boss texts, against 115 for the plain challenge above.
  EXPECT_FLOAT_EQ(gui_document_find(bs, "ctRect")->height, 12 + 87 + 12 + 12);
  EXPECT_FLOAT_EQ(gui_document_find(bs, "icon1")->y, 35);

  // "Rage" makes a banner; other names nothing.
  EXPECT_EQ(hud_open_challenge_text(hud.get(), "Rage"), 1);
  EXPECT_EQ(hud_open_challenge_text(hud.get(), "Other"), 0);
}
