// Short-lived messages over a player view: score popups rising from the world point where
// points were earned, and banners (large animated texts across the middle of the screen).
#pragma once
#include <cstdint>

#include "gui/gui_records.h"

struct HudRecord;
struct GuiDrawItem;

enum : int32_t {
  HUD_MAX_POPUPS = 64,
  HUD_MAX_BANNERS = 8,
  HUD_BANNER_TRAIL = 15,
  HUD_BANNER_TEXT_SIZE = 256,
  HUD_BANNER_CUE_SIZE = 32,
  HUD_POPUP_TEXT_SIZE = 16,
  HUD_POPUP_MAX_POINTS = 99999999,
};

// Projects a world point into the virtual 640 x 480 screen; `size` comes in as the popup's
// base size and goes out as its size on screen. 0 when the point cannot be shown.
typedef int32_t (*HudProjectFn)(void* user, const float point[3], float screen[2], float* size);

struct ScorePopup {
  float phase;        // seconds since it was added
  float size;         // size factor, 0.8 unless given
  float origin[3];    // where it was added
  float position[3];  // the animated point
  uint32_t color;     // packed, red in the lowest byte
  char text[HUD_POPUP_TEXT_SIZE];
};

struct HudBanner {
  GuiGameDocument* screen;               // "Rage.ifc", owned
  GuiGameNode* rage;                     // the text widget
  GuiGameNode* head;
  GuiGameNode* trail[HUD_BANNER_TRAIL];  // copies of "Rage", made on the first update
  int32_t started;                       // set by the first update
  int32_t shown;                         // set by the show operations
  float phase;                           // seconds since the first update
  float hold;                            // seconds fully shown
  float scale;
  float color[4];
  char text[HUD_BANNER_TEXT_SIZE];       // a text key, or "#" and a literal text
  char second[HUD_BANNER_TEXT_SIZE];     // a text key for "line2"
  char cue[HUD_BANNER_CUE_SIZE];         // sound played when it starts, empty for none
};

// Adds a popup of `points` (at most 99999999) at a world point; kind 2 white, 0 light grey,
// others yellow; a size of 0 or less means 0.8. The oldest goes when 64 exist.
void hud_add_score_popup(HudRecord* hud, int32_t points, const float point[3], int32_t kind, float size);
void hud_set_popup_callback(HudRecord* hud, HudProjectFn callback, void* user);

// A new banner with the defaults (the title text and its cue, red, scale 1, no hold); the
// oldest is freed when 8 are live. Null when "Rage.ifc" or its "Rage" widget is missing.
HudBanner* hud_alloc_banner(HudRecord* hud);
// Plays a banner with its defaults.
void hud_new_banner(HudRecord* hud);
// Shows a banner: the first "\n" (not at the very start) of the key becomes a line break;
// second text, colour (red) and cue may be null; the cue "Default" keeps the default one.
void hud_show_banner(HudRecord* hud, const char* key, const char* second, const float color[4], float scale,
                     float hold, const char* cue);
void hud_show_banner_simple(HudRecord* hud, const char* key, const float color[4], float scale, const char* cue);
// "MonsterRevealed" with the monster's localized name in place of its "%s".
void hud_show_monster_revealed(HudRecord* hud, const char* monster_name);
// Hides the screens of the banners made by the show operations; they end as usual.
void hud_hide_banners(HudRecord* hud);

// Per-step parts of the HUD update, and what the HUD draws and frees.
void hud_update_popups(HudRecord* hud, float dt);
void hud_update_banners(HudRecord* hud, float dt);
// The popups' texts appended to `items`; the count written.
int32_t hud_draw_popups(HudRecord* hud, GuiDrawItem* items, int32_t capacity);
void hud_free_banners(HudRecord* hud);
