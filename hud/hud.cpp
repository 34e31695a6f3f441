/*
 * Keeps one view's HUD widgets in step with the values the game hands in, and turns the widget
 * trees into draw items. Creation loads the screens and caches pointers to their named widgets.
 * The value and clock setters just store numbers in the record; hud_update later compares them
 * with the shown_ copies and rewrites texts and sliders where they differ. hud_build_draw_list
 * then walks the screens as they stand, so it shows what the last update left. Apart from the
 * layout, a screen or widget may be absent and is then passed over.
 */
#include "hud/hud.h"

#include "gui/gui_draw.h"
#include "gui/gui_layout.h"
#include "gui/gui_markup.h"
#include "gui/gui_resources.h"
#include "gui/gui_tree.h"
#include "common/whole_number.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Alpha gained per second, so the clock takes two thirds of a second to appear.
const float CLOCK_FADE_RATE = 1.5f;
// 59:59; the cap also keeps the tens of minutes at 5 or less, a single digit.
const int32_t CLOCK_MAX_SECONDS = 3599;
const float BLOCK_COUNTER_GREY = 0.4f;

int king_mode(const HudRecord* hud) { return hud->kind == HUD_KIND_KING_A || hud->kind == HUD_KIND_KING_B; }

void set_text(GuiGameNode* w, const char* format, int32_t value) {
  if (w) std::snprintf(w->text, sizeof w->text, format, value);
}

// The monster's head icon into "heads" and "blocks"; `only_missing` skips widgets that have it.
void look_up_head_icon(HudRecord* hud, int only_missing) {
  // Room for the longest stored monster name, 31 characters, plus the nine of the prefix and
  // suffix and the terminator.
  char name[HUD_NAME_SIZE + 16];
  std::snprintf(name, sizeof name, "Hud_%s_Head", hud->monster_name);
  GuiGameNode* widgets[2] = {hud->heads, hud->blocks};
  for (GuiGameNode* w : widgets) {
    if (!w || (only_missing && w->image_found)) continue;
    // A failed lookup clears the flag, which is what lets a later call with only_missing try this
    // widget again.
    w->image_found = gui_find_texture(&hud->ctx, name, &w->image);
  }
}

// Blocks in the king modes, heads otherwise; the block counter's children grey, one shown
// per block to win.
void set_up_counters(HudRecord* hud) {
  const int king = king_mode(hud);
  if (hud->blocks) {
    hud->blocks->visible = king;
    int32_t i = 0;
    for (GuiGameNode* c = hud->blocks->first_child; c; c = c->next_sibling, i++) {
      c->color[0] = c->color[1] = c->color[2] = BLOCK_COUNTER_GREY;
      c->color[3] = 1;
      // With a block_count of 3 in a king mode, children 0, 1 and 2 show and the rest are hidden.
      c->visible = king && i < hud->block_count;
    }
  }
  if (hud->heads) hud->heads->visible = !king;
  if (hud->num_text) hud->num_text->visible = hud->kind == HUD_KIND_CAMPAIGN;
}

// Works in two stages. A difference between the wanted and the actual visibility is settled first
// and ends the call; digits and fade-in follow from the next update on, while the clock stays
// shown.
void update_clock(HudRecord* hud, float dt) {
  GuiGameNode* clock = hud->clock;
  if (!clock) return;
  // A direct comparison works because both sides hold 0 or 1: hud_set_clock normalizes its flag
  // and this code writes nothing else to visible.
  if (clock->visible != hud->clock_shown) {
    clock->alpha = 0;
    hud->clock_fade = 0;
    if (!clock->visible) {
      clock->visible = 1;
      // No clamped time equals -1, so the digits are rewritten even if the clock returns with the
      // same time as before.
      hud->shown_seconds = -1;
    } else {
      clock->visible = 0;
    }
    return;
  }
  if (!hud->clock_shown) return;
  const float seconds = hud->clock_seconds;
  // The negated test sends NaN to 0 along with zero and negative times, and the cap comes before
  // the conversion, so whole_number sees just values between 0 and 3599.
  int32_t s = !(seconds > 0) ? 0 : seconds >= (float)CLOCK_MAX_SECONDS ? CLOCK_MAX_SECONDS : whole_number(seconds);
  if (s != hud->shown_seconds) {
    // The minute digits are written only from 60 and 600 seconds up, so they are blanked first or
    // old ones would linger. 754 seconds gives 1, 2, 3, 4 for 12:34; 45 seconds leaves both minute
    // digits empty.
    if (hud->ten_minute) hud->ten_minute->text[0] = 0;
    if (hud->one_minute) hud->one_minute->text[0] = 0;
    if (s >= 60) set_text(hud->one_minute, "%d", (s / 60) % 10);
    if (s >= 600) set_text(hud->ten_minute, "%d", s / 600);
    set_text(hud->ten_second, "%d", (s % 60) / 10);
    set_text(hud->one_second, "%d", s % 10);
    hud->shown_seconds = s;
  }
  if (hud->clock_fade < 1) {
    hud->clock_fade = std::fmin(1.0f, hud->clock_fade + CLOCK_FADE_RATE * dt);
    clock->alpha = hud->clock_fade;
  }
}

void update_values(HudRecord* hud, float dt) {
  const int king = king_mode(hud);
  // Both counters share shown_count, which works because the kind is set once at creation and so
  // the same counter is used throughout.
  GuiGameNode* counter = king ? hud->block_text : hud->num_text;
  const int32_t count = king ? hud->blocks_value : hud->head_count;
  if (count >= 0 && count != hud->shown_count && counter) {
    set_text(counter, "x%d", count);
    hud->shown_count = count;
  }
  if (hud->health_slider) {
    // The maximum is above zero here: hud_create sets it before its first update and
    // hud_set_values ignores anything not positive. Health 50 of 200 gives 25.
    const float v = hud->health / hud->max_health * 100;
    if (v != hud->shown_health) {
      hud->health_slider->slider_value = v;
      hud->shown_health = v;
    }
  }
  const float rage = hud->rage / hud->max_rage;
  if (hud->rage_slider) {
    // This slider runs backwards: rage 25 of 100 sets it to 75, and full rage sets it to 0.
    const float v = 100 - rage * 100;
    if (v != hud->shown_rage) {
      hud->rage_slider->slider_value = v;
      hud->shown_rage = v;
    }
  }
  if (hud->score != hud->shown_score) {
    set_text(hud->score_text, "%d", hud->score);
    hud->shown_score = hud->score;
  }
  // The rage bar flashes towards white while the rage is full.
  hud->rage_pulse += dt;
  if (hud->rage_slider) {
    float* c = hud->rage_slider->bar_color;
    // The cosine is moved into 0..1 and swings about 4.8 times a second. At k = 0 the bar is
    // orange (1, 0.5, 0.25), at k = 1 white; below full rage k stays 0.
    const float k = rage >= 1 ? (std::cos(30 * hud->rage_pulse) + 1) / 2 : 0.0f;
    c[0] = 1;
    c[1] = 0.5f + 0.5f * k;
    c[2] = 0.25f + 0.75f * k;
    c[3] = 1;
  }
}

// One screen drawn as one pass at the end of the list; with `shift` moved by the widescreen
// offset when it belongs to an edge of the view.
int pass(HudRecord* hud, GuiGameDocument* doc, int shift, GuiDrawItem* items, int written, int capacity) {
  if (!doc || !doc->root || written >= capacity) return written;
  GuiDrawWriter w{};
  w.items = items + written;
  // The pass gets the space left, but no more than its own limit: with capacity 3000 the first
  // pass may write 2048 items, and one starting at 1500 may write 1500.
  w.capacity = capacity - written < HUD_PASS_MAX_ITEMS ? capacity - written : HUD_PASS_MAX_ITEMS;
  w.time = hud->time;
  gui_draw_screen_tree(&w, &hud->ctx, doc->root, 0, 0, 1, 1);
  // Just the items of this pass are moved; those written earlier already have their final place.
  if (shift) gui_shift_pass(w.items, w.count);
  return written + w.count;
}

}  // namespace

// The record starts zeroed, so pointers not yet filled are null and counts are 0. The order below
// matters: bundles go in before screens are loaded, widgets are cached before they are set up, and
// the maxima are set before the first update divides by them.
HudRecord* hud_create(Bundle* first, Bundle* second, const HudConfig* config) {
  if (!config || !first) return nullptr;
  HudRecord* hud = (HudRecord*)std::calloc(1, sizeof(HudRecord));
  if (!hud) return nullptr;
  hud->view_index = config->view_index;
  hud->view_count = config->view_count;
  hud->kind = config->kind;
  hud->block_count = config->block_count;
  // The name is copied, cut to 31 characters if longer, so the config's string need not outlive
  // this call.
  std::snprintf(hud->monster_name_copy, sizeof hud->monster_name_copy, "%s",
                config->monster_name ? config->monster_name : "Bruntle");
  hud->monster_name = hud->monster_name_copy;
  hud->ctx.bundles[hud->ctx.bundle_count++] = first;
  if (second) hud->ctx.bundles[hud->ctx.bundle_count++] = second;

  char name[16];
  const int32_t layout_index = config->view_index >= 0 && config->view_index < HUD_MAX_VIEWS ? config->view_index : 0;
  std::snprintf(name, sizeof name, "Hud%d.ifc", layout_index);
  hud->layout = gui_load_document(&hud->ctx, first, name);
  hud->clock_screen = gui_load_document(&hud->ctx, first, "Clock.ifc");
  hud->popup_font = gui_load_font(&hud->ctx, "PointsBanner");
  // Only the layout is essential. Without a clock screen the widget lookups give null and
  // update_clock returns at once.
  if (!hud->layout) {
    gui_free_document(hud->clock_screen);
    std::free(hud);
    return nullptr;
  }

  GuiGameDocument* layout = hud->layout;
  GuiGameNode* health = gui_document_find(layout, "health");
  GuiGameNode* rage = gui_document_find(layout, "rage");
  // The search starts at the group's children because both bars call their widget "slider" and a
  // search also covers the siblings after its start; from the group itself it could run on into
  // the other bar.
  hud->health_slider = health ? gui_find_node(health->first_child, "slider") : nullptr;
  hud->rage_slider = rage ? gui_find_node(rage->first_child, "slider") : nullptr;
  hud->score_text = gui_document_find(layout, "score");
  hud->heads = gui_document_find(layout, "heads");
  hud->blocks = gui_document_find(layout, "blocks");
  hud->num_text = gui_document_find(layout, "numText");
  hud->block_text = gui_document_find(layout, "blockText");
  look_up_head_icon(hud, 0);
  set_up_counters(hud);
  if (hud->view_index == 1 && hud->view_count == 2) {
    if (GuiGameNode* group = gui_document_find(layout, "group")) {
      group->x = 502;
      group->y = 60;
      group->z = 0;
    }
  }

  hud->max_health = 200;
  hud->max_rage = 100;
  // Negative counts mean that no value has arrived, so update_values leaves the counter's text
  // alone. The -1 in shown_score does the opposite and makes even a score of 0 get written.
  hud->head_count = -1;
  hud->blocks_value = -1;
  hud->shown_score = -1;
  hud->shown_count = -1;
  hud->sfx_volume = 0.5f;
  hud->music_volume = 0.25f;
  hud->rumble = 1;

  hud->clock = gui_document_find(hud->clock_screen, "clock");
  hud->ten_minute = gui_document_find(hud->clock_screen, "ten_minute");
  hud->one_minute = gui_document_find(hud->clock_screen, "one_minute");
  hud->ten_second = gui_document_find(hud->clock_screen, "ten_second");
  hud->one_second = gui_document_find(hud->clock_screen, "one_second");
  hud->shown_seconds = -1;
  // Matches the zeroed clock_shown, so the first update sees no change of visibility.
  if (hud->clock) hud->clock->visible = 0;

  if (hud->view_index == 0 && hud->kind == HUD_KIND_ATTRACT) {
    hud->attract = gui_load_document(&hud->ctx, first, "AttractMode.ifc");
    if (GuiGameNode* video = gui_document_find(hud->attract, "Video")) video->visible = 0;
    if (GuiGameNode* press = gui_document_find(hud->attract, "PressStart")) press->flags |= GUI_FLAG_PULSE;
  }

  // Needs the view index, the kind and the first bundle, all stored above.
  hud_load_challenge_panel(hud);
  // A step of zero seconds fills the widgets before anything is drawn, without advancing time.
  hud_update(hud, 0);
  return hud;
}

void hud_destroy(HudRecord* hud) {
  if (!hud) return;
  gui_free_document(hud->layout);
  gui_free_document(hud->clock_screen);
  gui_free_document(hud->attract);
  hud_free_challenge(hud);
  hud_free_banners(hud);
  menu_free(hud->results);
  menu_free(hud->pause);
  std::free(hud);
}

// The retry touches just the widgets still lacking the head icon, so an icon found earlier is not
// replaced by one from the new bundle.
void hud_add_bundle(HudRecord* hud, Bundle* bundle) {
  if (!hud || !bundle || hud->ctx.bundle_count >= GUI_GAME_MAX_BUNDLES) return;
  for (int32_t i = 0; i < hud->ctx.bundle_count; i++)
    if (hud->ctx.bundles[i] == bundle) return;
  hud->ctx.bundles[hud->ctx.bundle_count++] = bundle;
  look_up_head_icon(hud, 1);
}

void hud_set_language(HudRecord* hud, int32_t language) {
  if (hud) hud->ctx.language = language;
}

void hud_set_values(HudRecord* hud, float health, float max_health, float rage, float max_rage, int32_t score,
                    int32_t heads, int32_t blocks) {
  if (!hud) return;
  // A caller can pass -1 to leave a value as it is; NaN fails these comparisons too and is
  // ignored.
  if (health >= 0) hud->health = health;
  if (max_health > 0) hud->max_health = max_health;
  if (rage >= 0) hud->rage = rage;
  if (max_rage > 0) hud->max_rage = max_rage;
  if (score >= 0) hud->score = score;
  if (heads >= 0) hud->head_count = heads;
  if (blocks >= 0) hud->blocks_value = blocks;
}

void hud_set_clock(HudRecord* hud, int32_t shown, float seconds) {
  if (!hud) return;
  hud->clock_shown = shown != 0;
  hud->clock_seconds = seconds;
}

void hud_set_alpha(HudRecord* hud, float alpha) {
  if (!hud) return;
  if (hud->layout) hud->layout->root->alpha = alpha;
  if (hud->challenge_screen) hud->challenge_screen->root->alpha = alpha;
}

// Hides the layout screen alone, through its alpha; a later hud_set_alpha brings it back.
void hud_hide(HudRecord* hud) {
  if (hud && hud->layout) hud->layout->root->alpha = 0;
}

void hud_set_graphics_settings(HudRecord* hud, const GraphicsSnapshot* options) {
  if (hud && options) hud->current_graphics = *options;
}

// The pointer leads into the record itself, so it must not be used after hud_destroy.
const GraphicsSnapshot* pause_get_graphics_settings(const HudRecord* hud) {
  return hud ? &hud->chosen_graphics : nullptr;
}

void hud_set_overlay_active(HudRecord* hud, int32_t flag) {
  if (hud) hud->overlay_active = flag != 0;
}

const char* hud_lookup_string(const HudRecord* hud, const char* key) {
  return hud ? gui_lookup_string(&hud->ctx, key) : nullptr;
}

void hud_update(HudRecord* hud, float dt) {
  if (!hud) return;
  hud->time += dt;
  update_values(hud, dt);
  update_clock(hud, dt);
  // Score popups stand still while the results hold or the pause menu is open; the other parts
  // keep running.
  if (!hud->results_hold && !pause_is_open(hud)) hud_update_popups(hud, dt);
  hud_update_challenge_panel(hud, dt);
  hud_update_challenge_text(hud, dt);
  hud_update_banners(hud, dt);
  results_update(hud, dt);
  pause_update(hud, dt);
  if (hud->results && hud->results->screen) gui_layout_sizer(&hud->ctx, hud->results->screen->root, dt);
  if (hud->pause && hud->pause->screen) gui_layout_sizer(&hud->ctx, hud->pause->screen->root, dt);
}

int hud_build_draw_list(HudRecord* hud, GuiDrawItem* items, int capacity) {
  if (!hud || !items || capacity <= 0) return 0;
  // Each step takes the running count and returns the new one, so a missing screen or a full list
  // leaves it unchanged and the items stay contiguous.
  int written = hud_draw_popups(hud, items, capacity);
  written = pass(hud, hud->layout, 1, items, written, capacity);
  written = pass(hud, hud->clock_screen, 1, items, written, capacity);
  written = pass(hud, hud->attract, 1, items, written, capacity);
  written = pass(hud, hud->challenge_screen, 1, items, written, capacity);
  written = pass(hud, hud->boss2_screen, 1, items, written, capacity);
  if (hud->challenge_text) written = pass(hud, hud->challenge_text->screen, 0, items, written, capacity);
  for (int32_t i = 0; i < hud->banner_count; i++)
    if (hud->banners[i]->started) written = pass(hud, hud->banners[i]->screen, 0, items, written, capacity);
  if (hud->results) written = pass(hud, hud->results->screen, 0, items, written, capacity);
  if (hud->pause) written = pass(hud, hud->pause->screen, 0, items, written, capacity);

  // Full-width plain panels cover the whole of a wide window.
  const float o = gui_widescreen_offset();
  if (o > 0) {
    for (int i = 0; i < written; i++) {
      GuiDrawItem* it = &items[i];
      // Only items without a bundle or corner form that span 0 to 640 are widened. With an offset
      // of 100 such a panel runs from -100 to 740.
      if (it->bundle || it->corner_form || it->x0 > 0 || it->x1 < 640) continue;
      it->x0 -= o;
      it->x1 += o;
    }
  }
  return written;
}
