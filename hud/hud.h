// One player view's in-game interface: health and rage bars, score, head or block counter,
// clock, score popups, banners, the challenge and boss panels, and (on the first view) the
// in-game menus with the queues through which they ask the game for work. Block set-up makes
// one record per view and hands it the values it shows through the setters; the world step
// updates it; the main loop draws its items into the frame's overlay.
#pragma once
#include <cstdint>

#include "gui/gui.h"
#include "gui/gui_records.h"
#include "hud/hud_challenge.h"
#include "hud/hud_popups.h"
#include "hud/ingame_menu.h"
#include "hud/ui_events.h"

struct Bundle;

enum : int32_t {
  HUD_MAX_VIEWS = 4,
  HUD_NAME_SIZE = 32,
  HUD_PASS_MAX_ITEMS = 2048,  // items one screen pass may write
};

// HUD kinds: the game type of the running game.
enum : int32_t {
  HUD_KIND_ATTRACT = 0,
  HUD_KIND_CAMPAIGN = 2,
  HUD_KIND_KING_A = 3,
  HUD_KIND_KING_B = 4,
  HUD_KIND_TIMED = 5,
};

struct HudConfig {
  int32_t view_index;       // 0 the first (focus) view; selects "Hud%d.ifc"
  int32_t view_count;       // 1..4
  int32_t kind;             // HUD kind
  int32_t block_count;      // blocks on the block counter (king modes), else 0
  const char* monster_name; // or null
};

struct HudRecord {
  int32_t view_index;
  int32_t view_count;
  int32_t kind;
  int32_t block_count;
  const char* monster_name;           // points at monster_name_copy
  char monster_name_copy[HUD_NAME_SIZE];
  int32_t overlay_active;             // an overlay shell is up
  GraphicsSnapshot current_graphics;  // what the options lists start from
  GraphicsSnapshot chosen_graphics;   // what the graphics options produced

  GuiGameContext ctx;                 // this view's bundles, fonts and language
  GuiGameDocument* layout;            // "Hud%d.ifc"
  GuiGameDocument* clock_screen;      // "Clock.ifc"
  GuiGameDocument* attract;           // "AttractMode.ifc"
  GuiGameNode* health_slider;
  GuiGameNode* rage_slider;
  GuiGameNode* score_text;            // "score"
  GuiGameNode* heads;
  GuiGameNode* blocks;
  GuiGameNode* num_text;              // "numText"
  GuiGameNode* block_text;            // "blockText"

  float health;
  float max_health;                   // 200
  float rage;
  float max_rage;                     // 100
  int32_t score;
  int32_t head_count;                 // -1
  int32_t blocks_value;               // -1
  int32_t shown_score;                // -1
  int32_t shown_count;                // -1
  float shown_health;
  float shown_rage;
  float rage_pulse;

  GuiGameNode* clock;
  GuiGameNode* ten_minute;
  GuiGameNode* one_minute;
  GuiGameNode* ten_second;
  GuiGameNode* one_second;
  int32_t clock_shown;
  int32_t shown_seconds;              // -1
  float clock_seconds;
  float clock_fade;

  GuiFont* popup_font;                // "PointsBanner"
  ScorePopup popups[HUD_MAX_POPUPS];
  int32_t popup_count;
  HudProjectFn project;
  void* project_user;

  GuiGameDocument* challenge_screen;  // "ChallengeStatus.ifc", first view only
  GuiGameNode* challenge_icon;        // "icon"
  GuiGameNode* challenge_icon_inner;  // the "icon" inside it
  GuiGameNode* challenge_status;      // "status"
  GuiGameNode* challenge_group;       // "challenge_group"
  GuiGameNode* boss_health;           // "bossHealth"
  GuiGameNode* boss_group;            // "boss_group"
  GuiGameNode* boss_icon;             // the "icon" inside it
  int32_t shown_progress;
  int32_t shown_goal;
  int32_t reward_pending;
  int32_t panel_state;
  int32_t met;
  float reward_timer;                 // -1
  GuiGameDocument* boss2_screen;      // "ChallengeBoss2.ifc"
  GuiGameNode* boss2_health;
  int32_t boss2_state;                // 0 hidden, 1 shown, 2 beaten and fading, 3 faded
  HudChallengeText* challenge_text;
  ChallengeHudInfo challenge;
  char challenge_name[HUD_CHALLENGE_NAME_SIZE];
  char challenge_icon_name[HUD_CHALLENGE_NAME_SIZE];
  int32_t challenge_progress;
  int32_t challenge_goal;             // -1

  HudBanner* banners[HUD_MAX_BANNERS];  // oldest first
  int32_t banner_count;

  IngameMenuState* results;
  int32_t results_request;
  int32_t results_hold;
  float results_auto_advance;
  int32_t results_skip_counter;       // self-running presses act on every sixth call
  UiSoundEvent sound_events[UI_SOUND_EVENT_MAX];
  int32_t sound_event_count;
  IngameMenuState* pause;
  int32_t pause_outcome;
  float sfx_volume;                   // 0.5
  float music_volume;                 // 0.25
  int32_t rumble;                     // 1
  float menu_stick_x;
  int32_t menu_left_held;
  int32_t menu_right_held;
  UiEvent events[UI_EVENT_MAX];
  int32_t event_count;

  float time;                         // seconds of HUD updates: drives pulsing widgets
};

// A HUD for one view from its bundles (the first required, the second optional), or null
// when the layout screen cannot be loaded.
HudRecord* hud_create(Bundle* first, Bundle* second, const HudConfig* config);
void hud_destroy(HudRecord* hud);

// Appends a bundle to the HUD's list (at most 8, no duplicates) and retries the head icon.
void hud_add_bundle(HudRecord* hud, Bundle* bundle);
void hud_set_language(HudRecord* hud, int32_t language);
// Each value is stored only when meaningful: health, rage, score and counts when >= 0, the
// maxima when > 0.
void hud_set_values(HudRecord* hud, float health, float max_health, float rage, float max_rage, int32_t score,
                    int32_t heads, int32_t blocks);
void hud_set_clock(HudRecord* hud, int32_t shown, float seconds);
// The alpha of the layout screen and of the challenge panel.
void hud_set_alpha(HudRecord* hud, float alpha);
void hud_hide(HudRecord* hud);
void hud_set_graphics_settings(HudRecord* hud, const GraphicsSnapshot* options);
const GraphicsSnapshot* pause_get_graphics_settings(const HudRecord* hud);
void hud_set_overlay_active(HudRecord* hud, int32_t flag);
// The text of a key in the HUD's language, or null.
const char* hud_lookup_string(const HudRecord* hud, const char* key);

// Brings the widgets in line with the stored values and advances popups, panels, banners and
// menus by dt seconds.
void hud_update(HudRecord* hud, float dt);

// Appends the HUD's items (popups, then each screen as one pass) to `items`; the count
// written, never above the capacity.
int hud_build_draw_list(HudRecord* hud, GuiDrawItem* items, int capacity);
