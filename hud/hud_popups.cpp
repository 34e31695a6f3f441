/*
 * Keeps two lists on the HUD record, both dropping their oldest entry when full. Popups are stored
 * by value: hud_update_popups ages and moves them, and hud_draw_popups turns the live ones into
 * text draw items. Banners are heap records that own a loaded document, and their widgets are
 * animated in place. The show functions only fill in a banner; the first hud_update_banners call
 * starts it and later calls move it through fly-in, hold and fade-out until it is freed. Text,
 * colour, scale and cue must therefore be set before that first update.
 */
#include "hud/hud_popups.h"

#include "gui/gui_draw.h"
#include "gui/gui_markup.h"
#include "gui/gui_resources.h"
#include "gui/gui_tree.h"
#include "hud/hud.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const float PI = 3.14159265358979f;
const float POPUP_LIFE = 1.4f;
// Base size handed to the projection; without a projection it is also the number of screen units
// per unit of popup movement.
const float POPUP_BASE_SIZE = 8.0f;
const float FLY_IN = 0.75f;
const float FADE_OUT = 0.5f;

// Computes the position from origin and phase alone, so steps add up no error. The sideways shake
// dies out with the square of the remaining life. The height offset starts at -2, peaks near +11
// at about 82% of the life and ends at +10.
void popup_place(ScorePopup* p) {
  const float t = p->phase;
  const float u = t / POPUP_LIFE;
  const float h = 1.5f * (1 - u) * (1 - u);
  p->position[0] = p->origin[0] + std::sin(2 * PI * 8 * t + 1.4f) * h;
  p->position[1] = p->origin[1] + std::sin(2 * PI * 10 * t + 2.7f) * h;
  p->position[2] = p->origin[2] - 2 + 12 * (2 * u - u * u * u);
}

void free_banner(HudBanner* b) {
  if (!b) return;
  gui_free_document(b->screen);
  std::free(b);
}

// Drops the oldest banner.
void drop_oldest_banner(HudRecord* hud) {
  // Needs at least one banner. The record is freed before the pointers move down over its slot,
  // and the vacated last slot is cleared.
  free_banner(hud->banners[0]);
  std::memmove(&hud->banners[0], &hud->banners[1], (size_t)(hud->banner_count - 1) * sizeof(HudBanner*));
  hud->banners[--hud->banner_count] = nullptr;
}

// Sets a widget's text from a banner text: a key, or after "#" the text itself.
void set_banner_text(const HudRecord* hud, GuiGameNode* w, const char* text) {
  if (text[0] == '#') std::snprintf(w->text, sizeof w->text, "%s", text + 1);
  else gui_set_text_key(&hud->ctx, w, text);
}

void set_text_color(GuiGameNode* w, const float color[4]) {
  std::memcpy(w->text_color, color, sizeof w->text_color);
  w->text_color_flag = 1;
}

void start_banner(HudRecord* hud, HudBanner* b) {
  // The trail is cloned only after text, colour, scale and second line are set, so the copies
  // carry them. The original is then hidden and the copies alone play the fly-in.
  b->started = 1;
  set_banner_text(hud, b->rage, b->text);
  set_text_color(b->rage, b->color);
  b->rage->scale = b->scale;
  if (b->second[0]) {
    if (GuiGameNode* line2 = gui_find_node(b->rage->first_child, "line2")) {
      set_banner_text(hud, line2, b->second);
      set_text_color(line2, b->color);
      line2->visible = 1;
    }
  }
  for (int i = 0; i < HUD_BANNER_TRAIL; i++) {
    GuiGameNode* copy = gui_clone_subtree(b->screen, b->rage, b->rage->parent);
    b->trail[i] = copy;
    if (!copy) continue;
    copy->alpha = (float)i / (float)HUD_BANNER_TRAIL;
    copy->visible = 1;
  }
  b->rage->visible = 0;
  if (b->cue[0]) ui_queue_sound_event(hud, b->cue, 0);
}

void hide_trail(HudBanner* b) {
  for (GuiGameNode* copy : b->trail)
    if (copy) copy->visible = 0;
}

// Advances a started banner; 0 once it has ended.
int animate_banner(HudBanner* b, float dt) {
  b->phase += dt;
  const float t = b->phase;
  GuiGameNode* rage = b->rage;
  if (t < FLY_IN) {
    // The copies swing around the widget's place on radii that shrink to nothing. At a quarter of
    // the fly-in f is 0.25 and s is 0.5, so a radius is at most 50 and copy 0 has alpha 0.5.
    // Higher copies are fainter, the last reaching only 1/15.
    const float f = std::fmin(t / FLY_IN, 1.0f);
    const float s = std::sqrt(f);
    for (int i = 0; i < HUD_BANNER_TRAIL; i++) {
      GuiGameNode* copy = b->trail[i];
      if (!copy) continue;
      const float r = std::cos(1.3f * (float)i) * (1 - s) * 100;
      const float a = (float)(i - 4) / 6 + f;
      copy->alpha = (float)(HUD_BANNER_TRAIL - i) * s / (float)HUD_BANNER_TRAIL;
      copy->x = rage->x + std::cos(a) * r;
      copy->y = rage->y + std::sin(a) * r;
      copy->z = rage->z;
    }
  } else if (t < FLY_IN + b->hold) {
    // A hold of 0 never enters this branch, which also keeps the division by the hold below from
    // seeing zero.
    hide_trail(b);
    rage->visible = 1;
    rage->alpha = 1;
    const float g = (t - FLY_IN) / b->hold;
    // Drifts around the middle of the 640 x 480 screen, two swings across and three down per hold,
    // ending where it began.
    rage->x = 320 + 3 * std::cos(4 * PI * g);
    rage->y = 240 + 2 * std::sin(6 * PI * g);
    rage->z = 0;
  } else if (t < FLY_IN + FADE_OUT + b->hold) {
    hide_trail(b);
    rage->visible = 1;
    // Alpha starts at 0.5 and reaches 0 after the half second of FADE_OUT. With a hold of 0.35 the
    // fade runs from 1.10 to 1.60 seconds.
    rage->alpha = (1 - 2 * (t - FLY_IN - b->hold)) * 0.5f;
  } else {
    return 0;
  }
  return 1;
}

}  // namespace

void hud_add_score_popup(HudRecord* hud, int32_t points, const float point[3], int32_t kind, float size) {
  if (!hud || !point) return;
  if (hud->popup_count >= HUD_MAX_POPUPS) {
    std::memmove(&hud->popups[0], &hud->popups[1], (HUD_MAX_POPUPS - 1) * sizeof(ScorePopup));
    hud->popup_count = HUD_MAX_POPUPS - 1;
  }
  ScorePopup* p = &hud->popups[hud->popup_count++];
  std::memset(p, 0, sizeof *p);
  // Only the upper end is clamped; a negative number is printed as it is and still fits the 16
  // bytes.
  std::snprintf(p->text, sizeof p->text, "%d", points < HUD_POPUP_MAX_POINTS ? points : HUD_POPUP_MAX_POINTS);
  // Packed red, green, blue, alpha from the lowest byte up.
  p->color = kind == 2 ? 0xFFFFFFFFu : kind == 0 ? 0xFFF0F0F0u : 0xFF00F0F0u;
  p->size = size > 0 ? size : 0.8f;
  std::memcpy(p->origin, point, sizeof p->origin);
  // Places the popup at phase 0, so it has a valid position even if it is drawn before its first
  // update.
  popup_place(p);
}

void hud_set_popup_callback(HudRecord* hud, HudProjectFn callback, void* user) {
  if (!hud) return;
  hud->project = callback;
  hud->project_user = user;
}

void hud_update_popups(HudRecord* hud, float dt) {
  int32_t kept = 0;
  for (int32_t i = 0; i < hud->popup_count; i++) {
    // Works on a copy and packs survivors towards the front, which keeps them oldest first, as
    // dropping entry 0 relies on.
    ScorePopup p = hud->popups[i];
    p.phase += dt;
    popup_place(&p);
    if (p.phase <= POPUP_LIFE) hud->popups[kept++] = p;
  }
  hud->popup_count = kept;
}

int32_t hud_draw_popups(HudRecord* hud, GuiDrawItem* items, int32_t capacity) {
  const GuiFont* font = hud->popup_font;
  if (!font || !font->loaded) return 0;
  GuiTextSettings st{};
  st.font = font;
  st.halign = 1;
  st.valign = 1;
  st.line_mode = 3;
  st.spacing = font->char_spacing;
  st.line_spacing = (float)font->line_spacing;
  st.slant = (float)font->slant;
  const float shadow[4] = {0, 0, 0, 196.0f / 255.0f};
  int32_t written = 0;
  for (int32_t i = 0; i < hud->popup_count && written < capacity; i++) {
    const ScorePopup* p = &hud->popups[i];
    float screen[2];
    float size = POPUP_BASE_SIZE;
    if (hud->project) {
      if (!hud->project(hud->project_user, p->position, screen, &size)) continue;
    } else {
      // Without a projection the origin is taken as a screen point. Screen y grows downwards, so
      // rising is subtracted: the starting offset of -2 puts the text 16 below the origin.
      screen[0] = p->origin[0] + POPUP_BASE_SIZE * (p->position[0] - p->origin[0]);
      screen[1] = p->origin[1] - POPUP_BASE_SIZE * (p->position[2] - p->origin[2]);
    }
    const float u = p->phase / POPUP_LIFE;
    // The text grows, then shrinks to the 0.01 floor. For size factor 0.8 the curve is 0.6u - u *
    // u: it peaks at 0.09 when u is 0.3 and stays on the floor from u = 0.6.
    const float scale = std::fmax(0.01f, 0.75f * p->size * u - u * u) * size;
    float color[4];
    gui_unpack_color_abgr(p->color, color);
    GuiDrawWriter w{};
    w.items = items + written;
    // One popup may use at most HUD_PASS_MAX_ITEMS and never more than the room left in the
    // caller's array.
    w.capacity = capacity - written < HUD_PASS_MAX_ITEMS ? capacity - written : HUD_PASS_MAX_ITEMS;
    w.time = hud->time;
    gui_draw_text(&w, &hud->ctx, &st, p->text, screen[0], screen[1], scale, color, shadow, 3, 3);
    written += w.count;
  }
  return written;
}

HudBanner* hud_alloc_banner(HudRecord* hud) {
  if (!hud || hud->ctx.bundle_count < 1) return nullptr;
  // Room is made before loading, so with a full list the oldest banner goes even if this then
  // returns null.
  if (hud->banner_count >= HUD_MAX_BANNERS) drop_oldest_banner(hud);
  // Zero filling leaves hold, shown and started at 0, so an unchanged banner goes straight from
  // fly-in to fade-out.
  HudBanner* b = (HudBanner*)std::calloc(1, sizeof(HudBanner));
  if (!b) return nullptr;
  b->screen = gui_load_document(&hud->ctx, hud->ctx.bundles[0], "Rage.ifc");
  b->rage = b->screen ? gui_find_node(b->screen->root, "Rage") : nullptr;
  if (!b->rage) {
    free_banner(b);
    return nullptr;
  }
  if ((b->head = gui_find_node(b->screen->root, "Head"))) {
    b->head->scale = 4;
    b->head->visible = 0;
  }
  b->rage->alpha = 0;
  std::snprintf(b->text, sizeof b->text, "Gorvath");
  std::snprintf(b->cue, sizeof b->cue, "v_gorvath");
  const float red[4] = {1, 0, 0, 1};
  std::memcpy(b->color, red, sizeof red);
  b->scale = 1;
  hud->banners[hud->banner_count++] = b;
  return b;
}

void hud_new_banner(HudRecord* hud) { hud_alloc_banner(hud); }

void hud_show_banner(HudRecord* hud, const char* key, const char* second, const float color[4], float scale,
                     float hold, const char* cue) {
  if (!hud || !key) return;
  HudBanner* b = hud_alloc_banner(hud);
  if (!b) return;
  std::snprintf(b->text, sizeof b->text, "%s", key);
  // The first "\n" not at the very start becomes a line break.
  char* nl = b->text[0] ? std::strstr(b->text + 1, "\\n") : nullptr;
  // Two characters, a backslash and an n, become one line feed; the tail moves left by one
  // together with its terminator.
  if (nl) {
    nl[0] = '\n';
    std::memmove(nl + 1, nl + 2, std::strlen(nl + 2) + 1);
  }
  std::snprintf(b->second, sizeof b->second, "%s", second ? second : "");
  if (color) std::memcpy(b->color, color, sizeof b->color);
  b->scale = scale;
  b->hold = hold;
  b->shown = 1;
  // A null cue empties the default so that start_banner queues no sound.
  if (!cue) b->cue[0] = 0;
  else if (std::strcmp(cue, "Default") != 0) std::snprintf(b->cue, sizeof b->cue, "%s", cue);
}

void hud_show_banner_simple(HudRecord* hud, const char* key, const float color[4], float scale, const char* cue) {
  hud_show_banner(hud, key, nullptr, color, scale, 0.35f, cue);
}

void hud_show_monster_revealed(HudRecord* hud, const char* monster_name) {
  if (!hud) return;
  const char* name = monster_name ? monster_name : "";
  const char* localized = hud_lookup_string(hud, name);
  if (localized) name = localized;
  const char* pattern = hud_lookup_string(hud, "MonsterRevealed");
  char text[HUD_BANNER_TEXT_SIZE];
  const char* at = pattern ? std::strstr(pattern, "%s") : nullptr;
  // The pattern is cut at its first "%s" and never used as a format itself. The leading "#" makes
  // set_banner_text take the result literally, not as a key. Without a "%s" the pattern stands
  // alone, and without a pattern the name does.
  if (at) std::snprintf(text, sizeof text, "#%.*s%s%s", (int)(at - pattern), pattern, name, at + 2);
  else std::snprintf(text, sizeof text, "#%s", pattern ? pattern : name);
  HudBanner* b = hud_alloc_banner(hud);
  if (!b) return;
  std::memcpy(b->text, text, sizeof text);
  b->second[0] = 0;
  const float color[4] = {220.0f / 255.0f, 0, 0, 1};
  std::memcpy(b->color, color, sizeof color);
  b->hold = 0.35f;
  b->scale = 0.5f;
  std::snprintf(b->cue, sizeof b->cue, "V_Monster_Reveal_Seq");
  b->shown = 1;
}

void hud_hide_banners(HudRecord* hud) {
  if (!hud) return;
  // Only the root is hidden, so the phase keeps running. Banners from hud_new_banner have shown at
  // 0 and are left alone.
  for (int32_t i = 0; i < hud->banner_count; i++)
    if (hud->banners[i]->shown && hud->banners[i]->screen->root) hud->banners[i]->screen->root->visible = 0;
}

void hud_update_banners(HudRecord* hud, float dt) {
  int32_t kept = 0;
  for (int32_t i = 0; i < hud->banner_count; i++) {
    HudBanner* b = hud->banners[i];
    int alive = 1;
    // The starting step does not advance the phase; time counts from the next update.
    if (!b->started) start_banner(hud, b);
    else alive = animate_banner(b, dt);
    if (alive) hud->banners[kept++] = b;
    else free_banner(b);
  }
  // Clears the slots behind the survivors, which may still point to freed or moved banners.
  for (int32_t i = kept; i < hud->banner_count; i++) hud->banners[i] = nullptr;
  hud->banner_count = kept;
}

void hud_free_banners(HudRecord* hud) {
  for (int32_t i = 0; i < hud->banner_count; i++) {
    free_banner(hud->banners[i]);
    hud->banners[i] = nullptr;
  }
  hud->banner_count = 0;
}
