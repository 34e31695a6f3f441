// The challenge and boss panels of the first view: the status panel with the challenge's
// progress or the boss health bars, the banners of a met challenge, and the challenge text
// screen that the flow opens for a few seconds.
#pragma once
#include <cstdint>

#include "gui/gui_layout.h"
#include "gui/gui_records.h"

struct HudRecord;
struct Bundle;

enum : int32_t { HUD_CHALLENGE_NAME_SIZE = 64 };

// Panel states.
enum : int32_t {
  HUD_PANEL_CHALLENGE = 0,
  HUD_PANEL_BOSS = 1,
  HUD_PANEL_BEATEN = 2,  // fading out
  HUD_PANEL_FADED = 3,
};

// The challenge summary the challenge module hands the HUD.
struct ChallengeHudInfo {
  int32_t boss;            // non-zero for a boss block
  const char* name;        // text key, or null
  const char* icon;        // texture name, never null (empty for none)
  float icon_scale;
  float icon_shift;        // added to the icon's x
  uint32_t upgrade_bits;   // upgrades offered
  int32_t total_required;  // -1 without goals
};

// The challenge text screen, one at a time.
struct HudChallengeText {
  GuiGameDocument* screen;  // "ChallengeText.ifc", owned
  GuiGameFadeList fades;
  GuiGameNode* wobble;      // the title
  float timer;              // seconds until it fades out
  float wobble_phase;
  float wobble_amplitude;
  int32_t wobble_on;
};

// Describes the block's challenge (null: none) and puts the panel into its challenge or boss
// form.
void hud_set_challenge(HudRecord* hud, const ChallengeHudInfo* info);
// Stores the progress; 1 when this call found the challenge met for the first time.
int32_t hud_set_challenge_progress(HudRecord* hud, int32_t progress, int32_t goal);
int32_t hud_update_challenge_counter(HudRecord* hud, int32_t progress, int32_t goal);
// Sets a boss bar (1 the second, any other the first) to the fraction; 1 when every boss bar
// is down.
int32_t hud_set_boss_health(HudRecord* hud, int32_t bar, float fraction);
// Loads the second boss bar "ChallengeBoss2.ifc" from the bundle (first view, once).
void hud_add_boss2_bar(HudRecord* hud, Bundle* bundle);
// Opens "ChallengeText" or a "Rage" banner by name; 1 when something was opened.
int32_t hud_open_challenge_text(HudRecord* hud, const char* name);

// Set-up, per-step parts and freeing, for the HUD record.
void hud_load_challenge_panel(HudRecord* hud);
void hud_update_challenge_panel(HudRecord* hud, float dt);
void hud_update_challenge_text(HudRecord* hud, float dt);
void hud_free_challenge(HudRecord* hud);
