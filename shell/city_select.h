// The city select screen: a strip of city entries (four visible) with a frame on the current one,
// a globe that turns to the city's place, the time of day, a blinking message naming the city and,
// in a campaign, locks, stars and a statistics panel. Accepting a city fills the city part of the
// game start record and brings up the loading screen.
#pragma once
#include <cstdint>

#include "gui/gui_records.h"
#include "gui/gui_tree.h"

struct Shell;

enum : int32_t {
  CITY_SELECT_VISIBLE = 4,       // city entries shown at a time
  CITY_SELECT_ENTRY_WIDTH = 128, // strip units per entry
  CITY_SELECT_KEY_SIZE = 32,
};

constexpr float CITY_GLOBE_STEP = 0.05f;         // radians per globe step
constexpr float CITY_GLOBE_REST = 0.01f;         // the globe rests this close to its target
constexpr float CITY_GLOBE_EFFECT_NEAR = 0.5f;   // the city's effect starts this close
constexpr float CITY_GLOBE_STEP_SECONDS = 1.0f / 60.0f;
constexpr float CITY_BLINK_SHOWN = 1.0f;         // seconds the message is shown
constexpr float CITY_BLINK_HIDDEN = 0.25f;       // seconds it is hidden

// The city select screen's part of the shell record.
struct ShellCitySelect {
  GuiNode* city_bar;
  GuiNode* city_rect;
  GuiNode* arrow_left;
  GuiNode* arrow_right;
  GuiNode* time_text;
  GuiNode* city_stats;
  GuiNode* nb_select;
  GuiNode* nb_stats;
  GuiNode* moving_text;
  GuiNode* globe;
  GuiNode* lights;
  GuiNode* time_of_day;
  GuiNode* line;
  GuiNode* jump_block;
  GuiNode* effects[8];           // "fx_<city>" per city
  GuiNode* entries[8];           // the city entries found by name at the enter
  int32_t state;                 // 0 not initialised, 1 initialised or left, 2 entered
  int32_t current;
  int32_t first_visible;
  int32_t locked;
  int32_t night;
  int32_t stats_shown;
  char message_key[CITY_SELECT_KEY_SIZE];
  float blink_timer;
  float angles[3];               // radians
  float target[3];
  float direction[3];            // unit
  float step_accumulator;
  int32_t effect_started;
  GuiFadeList fades;
};

// The screen's handling of one message (init, enter, leave, tick or a button).
void shell_city_select(Shell* shell, int32_t message, int32_t argument, int32_t pad, float dt);
// Moves the current city by `step` (0 re-applies the current one).
void shell_city_move(Shell* shell, int32_t step);
// Flips the night choice when `toggle` is 1, then shows the choice.
void shell_city_toggle_night(Shell* shell, int32_t toggle);
// One globe step: 0.05 radians towards the target whatever dt is; dt 0 always steps.
void shell_globe_step(Shell* shell, float dt);
void shell_city_jump_block(Shell* shell);
// The globe's 3-D matrix (row by row) for three angles in radians.
void shell_globe_matrix(const float angles[3], float out[9]);
