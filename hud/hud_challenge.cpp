/*
 * Runs the challenge panel, the boss health bars and the text that announces a challenge.
 * hud_load_challenge_panel comes first, since it caches the widgets the rest write to.
 * hud_set_challenge stores the description and picks the challenge or boss layout; progress and
 * health calls then move panel_state and boss2_state forward, and the per-frame updates play the
 * fades and the delayed reward banner. The announcement reads the stored description when it
 * opens, so the description must be set before it.
 */
#include "hud/hud_challenge.h"

#include "gui/gui_markup.h"
#include "gui/gui_resources.h"
#include "gui/gui_text.h"
#include "gui/gui_tree.h"
#include "hud/hud.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

const float GREEN[4] = {0, 1, 0, 1};
// Seconds between the banner for a met challenge and the one for its reward.
const float REWARD_DELAY = 2.0f;
// Alpha lost per second, so a beaten boss's bar is gone after two seconds.
const float BOSS_FADE_RATE = 0.5f;
const float TEXT_TIME_BOSS = 8.0f;
const float TEXT_TIME = 3.0f;

// Starts below the group, so a group called "icon" can be searched for the "icon" inside it
// without finding itself.
GuiGameNode* find_inside(GuiGameNode* group, const char* name) {
  return group ? gui_find_node(group->first_child, name) : nullptr;
}

void set_visible(GuiGameNode* w, int visible) {
  if (w) w->visible = visible;
}

void set_slider(GuiGameNode* w, float value) {
  if (w) w->slider_value = value;
}

void set_icon(const HudRecord* hud, GuiGameNode* w, const char* texture) {
  // The lookup must stand first: with the operands swapped, a widget that already has an image
  // would never get a new one. The second operand keeps the flag set when the new texture is not
  // found.
  if (w) w->image_found = gui_find_texture(&hud->ctx, texture, &w->image) || w->image_found;
}

void move_to(GuiGameNode* w, float x, float y) {
  if (!w) return;
  w->x = x;
  w->y = y;
  w->z = 0;
}

void show_met_banner(HudRecord* hud) {
  hud_show_banner(hud, "Challenge_Met", nullptr, GREEN, 1.0f, 0.35f, "v_challenge_complete");
}

// The title and fade pointers lead into the screen, so they end together with it. Clearing the
// record's pointer makes a second call do nothing.
void free_text(HudRecord* hud) {
  if (!hud->challenge_text) return;
  gui_free_document(hud->challenge_text->screen);
  std::free(hud->challenge_text);
  hud->challenge_text = nullptr;
}

// The localized text of a key, or the key itself.
const char* localized_or_key(const HudRecord* hud, const char* key) {
  const char* text = hud_lookup_string(hud, key);
  return text ? text : key;
}

// Boss block: title, message, objectives and hint stacked under one another.
void fill_boss_text(HudRecord* hud, HudChallengeText* t) {
  GuiGameDocument* doc = t->screen;
  t->wobble = gui_document_find(doc, "boss_title");
  GuiGameNode* message = gui_document_find(doc, "boss_message");
  GuiGameNode* objectives = gui_document_find(doc, "boss_objectives");
  GuiGameNode* hint = gui_document_find(doc, "boss_hint");
  // The texts go in before the stacking below, because the heights measured there depend on them.
  gui_set_text_key(&hud->ctx, t->wobble, "ChallengeBossTitle");
  gui_set_text_key(&hud->ctx, message, "ChallengeBoss");
  gui_set_text_key(&hud->ctx, objectives, "ChallengeBossObjectives");
  gui_set_text_key(&hud->ctx, hint, "ChallengeBossHint");
  if (message && objectives && hint) {
    const float message_h = gui_text_height(&hud->ctx, message);
    objectives->x = message->x;
    // With the message at y 100 and 40 high, the objectives start at 148; if they are 30 high, the
    // hint starts at 186. The panel is then 157 plus the hint's height.
    objectives->y = message->y + message_h + 8;
    const float objectives_h = gui_text_height(&hud->ctx, objectives);
    hint->y = objectives->y + objectives_h + 8;  // the hint keeps its own x
    if (GuiGameNode* rect = gui_document_find(doc, "ctRect"))
      rect->height = message_h + 87 + objectives_h + gui_text_height(&hud->ctx, hint);
  }
  move_to(gui_document_find(doc, "icon1"), 45, 35);
}

// Challenge block: title, the challenge's name and its reward.
void fill_challenge_text(HudRecord* hud, HudChallengeText* t, const char* title) {
  GuiGameDocument* doc = t->screen;
  t->wobble = gui_document_find(doc, "title");
  gui_set_text_key(&hud->ctx, t->wobble, title);
  gui_set_text_key(&hud->ctx, gui_document_find(doc, "message"), hud->challenge.name);
  if (GuiGameNode* rect = gui_document_find(doc, "ctRect")) rect->height = 115;
  move_to(gui_document_find(doc, "icon1"), 45, 60);
  if (GuiGameNode* reward = gui_document_find(doc, "reward")) {
    char key[32];
    // Upgrade bits of 4 give the key "Upgrade4"; without any the general reward text is used. A
    // key with no translation appears as it is.
    if (hud->challenge.upgrade_bits) std::snprintf(key, sizeof key, "Upgrade%u", hud->challenge.upgrade_bits);
    else std::snprintf(key, sizeof key, "ChallengeReward");
    std::snprintf(reward->text, sizeof reward->text, "%s %s", localized_or_key(hud, "Reward"),
                  localized_or_key(hud, key));
  }
}

}  // namespace

// A null info keeps the stored description and just applies it to the panel again, which is how
// the panel gets its initial state.
void hud_set_challenge(HudRecord* hud, const ChallengeHudInfo* info) {
  if (!hud) return;
  if (info) {
    hud->challenge = *info;
    std::snprintf(hud->challenge_name, sizeof hud->challenge_name, "%s", info->name ? info->name : "");
    std::snprintf(hud->challenge_icon_name, sizeof hud->challenge_icon_name, "%s", info->icon ? info->icon : "");
    // The copied struct still points at the caller's strings; redirecting it to the record's own
    // buffers lets the caller release them.
    hud->challenge.name = hud->challenge_name;
    hud->challenge.icon = hud->challenge_icon_name;
    hud->challenge_goal = info->total_required;
  }
  GuiGameDocument* screen = hud->challenge_screen;
  // A view without the panel stops here but has kept the description, which
  // hud_open_challenge_text also reads.
  if (!screen) return;
  const int boss = hud->challenge.boss && (hud->kind == HUD_KIND_CAMPAIGN || hud->kind == HUD_KIND_TIMED);
  hud->panel_state = boss ? HUD_PANEL_BOSS : HUD_PANEL_CHALLENGE;
  set_visible(hud->challenge_group, !boss);
  set_visible(hud->boss_group, boss);
  // Lets the new challenge be reported as met once more.
  hud->met = 0;
  const char* icon = hud->challenge_icon_name;
  if (boss) {
    set_slider(hud->boss_health, 100);
    // An earlier beaten boss has faded this group out, so its alpha must be restored.
    if (hud->boss_group) hud->boss_group->alpha = 1;
    screen->root->visible = 1;
    if (icon[0]) set_icon(hud, hud->boss_icon, icon);
    if (GuiGameDocument* second = hud->boss2_screen) {
      if (GuiGameNode* group = gui_document_find(second, "boss_group")) {
        group->visible = 1;
        group->alpha = 1;
      }
      set_slider(hud->boss2_health, 100);
      second->root->visible = 1;
      second->root->alpha = 1;
      // Marks the second bar as alive, so that emptying the first one does not yet count as a win.
      hud->boss2_state = 1;
    }
  } else {
    if (hud->challenge_status)
      std::snprintf(hud->challenge_status->text, sizeof hud->challenge_status->text, "0/%d", hud->shown_goal);
    if (icon[0]) {
      set_icon(hud, hud->challenge_icon, icon);
      set_icon(hud, hud->challenge_icon_inner, icon);
    }
  }
}

// Returns 1 just in the call where the goal is reached, and 0 for repeats, for a boss panel or
// without a panel. The text is rewritten only when the progress or the goal has changed.
int32_t hud_update_challenge_counter(HudRecord* hud, int32_t progress, int32_t goal) {
  if (!hud || !hud->challenge_screen || hud->panel_state != HUD_PANEL_CHALLENGE) return 0;
  GuiGameNode* status = hud->challenge_status;
  if (goal != hud->shown_goal) {
    hud->shown_goal = goal;
    if (progress > goal) progress = goal;
    if (status) std::snprintf(status->text, sizeof status->text, "%d/%d", progress, goal);
    // A goal of -1 means there is no challenge and hides the panel. The zeroed shown_goal differs
    // from the initial -1, so the first update already hides it.
    hud->challenge_screen->root->visible = goal != -1;
  }
  if (progress == hud->shown_progress) return 0;
  hud->shown_progress = progress;
  int32_t met_now = 0;
  // Requiring at least 1 keeps zero progress from meeting a goal of 0 or -1, and met stops further
  // progress from repeating the banner.
  if (progress >= 1 && progress >= goal && !hud->met) {
    hud->met = 1;
    hud->reward_timer = REWARD_DELAY;
    hud->reward_pending = 1;
    show_met_banner(hud);
    met_now = 1;
  }
  // Progress beyond the goal is cut for display: 7 of 5 reads "5/5".
  if (status) std::snprintf(status->text, sizeof status->text, "%d/%d", progress < goal ? progress : goal, goal);
  return met_now;
}

int32_t hud_set_challenge_progress(HudRecord* hud, int32_t progress, int32_t goal) {
  if (!hud) return 0;
  // The pair is stored because hud_update_challenge_panel passes it on again at every update.
  hud->challenge_progress = progress;
  hud->challenge_goal = goal;
  return hud_update_challenge_counter(hud, progress, goal);
}

// Returns 1 when the bar that reaches zero is the last one standing. With two bars, emptying the
// first gives 0 and sets it fading; emptying the second then gives 1, and the reverse order works
// alike. Bar 1 is the second bar, any other number the first.
int32_t hud_set_boss_health(HudRecord* hud, int32_t bar, float fraction) {
  if (!hud || !hud->challenge_screen) return 0;
  if (bar == 1) {
    if (!hud->boss2_screen) return 0;
    set_slider(hud->boss2_health, 100 * fraction);
    if (fraction > 0) return 0;
    hud->boss2_state = 2;
    // Relies on the beaten state being numbered above the challenge and boss states.
    if (hud->panel_state < HUD_PANEL_BEATEN) return 0;
  } else {
    set_slider(hud->boss_health, 100 * fraction);
    if (fraction > 0) return 0;
    hud->panel_state = HUD_PANEL_BEATEN;
    if (hud->boss2_screen && hud->boss2_state < 2) return 0;
  }
  if (hud->kind == HUD_KIND_CAMPAIGN) show_met_banner(hud);
  return 1;
}

void hud_add_boss2_bar(HudRecord* hud, Bundle* bundle) {
  if (!hud || hud->view_index != 0 || !bundle || hud->boss2_screen) return;
  hud->boss2_screen = gui_load_document(&hud->ctx, bundle, "ChallengeBoss2.ifc");
  if (!hud->boss2_screen) return;
  hud->boss2_health = gui_document_find(hud->boss2_screen, "bossHealth");
  set_slider(hud->boss2_health, 100);
  // Stays hidden until hud_set_challenge next runs for a boss, so the bar has to be added before
  // that call.
  hud->boss2_screen->root->visible = 0;
  hud->boss2_state = 0;
}

int32_t hud_open_challenge_text(HudRecord* hud, const char* name) {
  if (!hud || !name) return 0;
  if (strcasecmp(name, "Rage") == 0) return hud_alloc_banner(hud) ? 1 : 0;
  if (strcasecmp(name, "ChallengeText") != 0) return 0;

  free_text(hud);
  if (hud->ctx.bundle_count < 1) return 0;
  HudChallengeText* t = (HudChallengeText*)std::calloc(1, sizeof(HudChallengeText));
  if (!t) return 0;
  t->screen = gui_load_document(&hud->ctx, hud->ctx.bundles[0], "ChallengeText.ifc");
  if (!t->screen) {
    std::free(t);
    return 0;
  }
  // From here the record owns the text, so free_text can release it on the early exit below.
  hud->challenge_text = t;
  GuiGameNode* root = t->screen->root;
  root->visible = 1;
  root->alpha = 1;
  const int boss = hud->challenge.boss != 0;
  t->timer = boss ? TEXT_TIME_BOSS : TEXT_TIME;
  const char* title = "CT_Challenge";
  if (hud->challenge.upgrade_bits) {
    title = "CT_Challenge_Upgrade";
    t->wobble_on = 1;
  }
  t->wobble_amplitude = 1;
  set_visible(gui_document_find(t->screen, "challenge"), !boss);
  set_visible(gui_document_find(t->screen, "boss"), boss);
  if (boss) fill_boss_text(hud, t);
  else fill_challenge_text(hud, t, title);
  if (t->wobble) t->wobble->scale = 1;
  t->fades.widgets[0] = root;
  // Rate 0 keeps the root at rest until the timer runs out and hud_update_challenge_text turns the
  // fade on.
  t->fades.rates[0] = 0;
  t->fades.count = 1;

  const char* challenge_name = hud->challenge.name ? hud->challenge.name : "";
  if (std::strcmp(challenge_name, "Xo oX") == 0 || !challenge_name[0] || hud->challenge.total_required <= 0 ||
      hud->kind != HUD_KIND_CAMPAIGN) {
    // The text remains only for a named campaign challenge with a positive requirement; otherwise
    // the screen just built is thrown away and the caller gets 0.
    free_text(hud);
    return 0;
  }
  if (GuiGameNode* icon = gui_document_find(t->screen, "icon1")) {
    set_icon(hud, icon, hud->challenge.icon);
    icon->scale = hud->challenge.icon_scale;
    // Added to the position the fill functions gave the icon, so it has to come after them: a
    // shift of 10 puts it at x 55.
    icon->x += hud->challenge.icon_shift;
  }
  return 1;
}

void hud_load_challenge_panel(HudRecord* hud) {
  // These defaults are set before the view check, so that views without a panel also start with no
  // goal and a valid icon string.
  hud->challenge.total_required = -1;
  hud->challenge.icon = hud->challenge_icon_name;
  hud->challenge_goal = -1;
  if (hud->view_index != 0) return;
  hud->challenge_screen = gui_load_document(&hud->ctx, hud->ctx.bundles[0], "ChallengeStatus.ifc");
  GuiGameDocument* s = hud->challenge_screen;
  if (s) {
    hud->challenge_icon = gui_document_find(s, "icon");
    hud->challenge_icon_inner = find_inside(hud->challenge_icon, "icon");
    hud->challenge_status = gui_document_find(s, "status");
    hud->challenge_group = gui_document_find(s, "challenge_group");
    hud->boss_health = gui_document_find(s, "bossHealth");
    hud->boss_group = gui_document_find(s, "boss_group");
    hud->boss_icon = find_inside(hud->boss_group, "icon");
  }
  hud->reward_timer = -1;
  hud_set_challenge(hud, nullptr);
}

void hud_update_challenge_panel(HudRecord* hud, float dt) {
  if (!hud->challenge_screen) return;
  if (hud->panel_state == HUD_PANEL_BEATEN && hud->boss_group) {
    hud->boss_group->alpha -= BOSS_FADE_RATE * dt;
    if (hud->boss_group->alpha <= 0) {
      hud->boss_group->alpha = 0;
      // Leaving the beaten state ends the fade, so alpha is not lowered further.
      hud->panel_state = HUD_PANEL_FADED;
    }
  }
  if (hud->panel_state == HUD_PANEL_CHALLENGE) {
    hud_update_challenge_counter(hud, hud->challenge_progress, hud->challenge_goal);
    // The countdown starts when the counter meets its goal, and clearing the flag makes the reward
    // banner appear once.
    if (hud->reward_pending) {
      hud->reward_timer -= dt;
      if (hud->reward_timer <= 0) {
        hud->reward_pending = 0;
        hud_show_banner(hud, "ChallengeReward", "", GREEN, 1.0f, 1.5f, "v_challenge_complete");
      }
    }
  }
  if (hud->boss2_screen && hud->boss2_state == 2) {
    GuiGameNode* root = hud->boss2_screen->root;
    // The second bar fades through its screen's root, independently of the first bar's state.
    root->alpha -= BOSS_FADE_RATE * dt;
    if (root->alpha <= 0) {
      root->alpha = 0;
      hud->boss2_state = 3;
    }
  }
}

void hud_update_challenge_text(HudRecord* hud, float dt) {
  HudChallengeText* t = hud->challenge_text;
  if (!t) return;
  const float before = t->timer;
  t->timer -= dt;
  // Comparing the timer before and after the step catches the crossing of zero once: 0.01 less a
  // step of 0.016 starts the fade, and on later updates the earlier value is already negative.
  if (before > 0 && t->timer <= 0) t->fades.rates[0] = -1;
  gui_fade_update(&t->fades, dt);
  if (t->wobble_on && t->wobble) {
    t->wobble_phase += 6 * dt;
    // The title swings about once a second, at first between 0.75 and 1.25 of its size.
    t->wobble->scale = 1 + std::sin(t->wobble_phase) * t->wobble_amplitude * 0.25f;
    // The damping applies per call, not per second; about 28 updates halve the swing.
    t->wobble_amplitude *= 0.975f;
  }
  // Must stay last, since it frees the text that t points to.
  if (!t->screen->root->visible) free_text(hud);
}

void hud_free_challenge(HudRecord* hud) {
  free_text(hud);
  gui_free_document(hud->challenge_screen);
  gui_free_document(hud->boss2_screen);
  // The cached widget pointers end with their screens; the null here makes the counter and the
  // panel update return before using them.
  hud->challenge_screen = nullptr;
  hud->boss2_screen = nullptr;
}
