// The options screen over the main menu: the effects and music volumes, rumble and the language
// for the next start on the main page, and a graphics page of seven display settings that the
// screen builds into its own document. Changes are heard, felt and seen at once through the
// shell's events; accept keeps them, back restores the old ones. Also the self-running mode's
// chooser of monster pairs.
#pragma once
#include <cstdint>

#include "gui/gui.h"
#include "gui/gui_records.h"

struct Shell;

enum : int32_t {
  OPTIONS_ROW_SOUND = 0,
  OPTIONS_ROW_MUSIC = 1,
  OPTIONS_ROW_RUMBLE = 2,
  OPTIONS_ROW_LANGUAGE = 3,
  OPTIONS_LANGUAGES = 5,
  OPTIONS_RUMBLE_PULSE_MS = 250,
};

constexpr float OPTIONS_SLIDER_STEP_SECONDS = 1.0f / 60.0f;
constexpr float OPTIONS_ANALOG_DEAD = 0.05f;
constexpr float OPTIONS_ADDED_ROW = 40.0f;   // height the language row adds
constexpr float GRAPHICS_TITLE_SCALE = 0.65f;

// The options screen's part of the shell record.
struct ShellOptions {
  GuiNode* group;             // "options_group"
  GuiNode* sound;
  GuiNode* music;
  GuiNode* rumble;
  GuiNode* sound_title;
  GuiNode* music_title;
  GuiNode* rumble_title;
  GuiNode* rect;              // "options_rect"
  GuiNode* title;             // "options_title"
  GuiNode* line;              // "line_horizontal"
  GuiNode* button_sizer;
  GuiNode* nb_back;
  GuiNode* listboxes;
  GuiNode* language_title;
  GuiNode* language;
  GuiNode* nb_graphics;
  GuiNode* graphics_group;
  GuiNode* graphics_titles[GRAPHICS_ROW_COUNT];
  GuiNode* graphics_lists[GRAPHICS_ROW_COUNT];
  int32_t initialised;
  int32_t row;
  int32_t leaving;
  int32_t graphics_page;
  int32_t graphics_row;
  float saved_sfx_volume;
  float saved_music_volume;
  int32_t saved_rumble;
  int32_t sound_pending;
  float pulse_clock;
  float slider_accumulator;
  float rect_x, rect_y, rect_width, rect_height;
  float sizer_x, sizer_y;
  float line_length;
  int32_t line_has_ends;
  float title_x;
  char title_text[GUI_TEXT_SIZE];
  GuiTextureRef options_image;   // the main menu's "btn_options" picture
  int32_t options_image_found;
  GuiTextureRef retro_image;     // the main menu's "btn_retro" picture
  int32_t retro_image_found;
  GraphicsSnapshot saved_choices;  // when the page opened; the current ones are the shell's
};

// The screen's handling of one message (init, enter, leave, tick or a button).
void shell_options_screen(Shell* shell, int32_t message, int32_t argument, int32_t pad, float dt);
void shell_options_add_language(Shell* shell, GuiNode* root);
void shell_options_build_graphics(Shell* shell, GuiNode* root);
// The values of a visit, from the profile view and the display settings.
void shell_options_load(Shell* shell);
// 1 shows the graphics page (when it was built), 0 the main page.
void shell_options_show_graphics(Shell* shell, int32_t on);
void shell_graphics_open(Shell* shell);
void shell_graphics_press(Shell* shell, int32_t button, int32_t argument);
// The rows' selections become the current graphics choices.
void shell_graphics_collect(Shell* shell);
// Accept: the volumes and rumble into the profile view, the apply and language requests.
void shell_options_apply(Shell* shell);

// The self-running mode's next pair of monsters (card 0, card 1) for a list of n monsters. The
// chooser's place is kept for the whole run of the program.
void shell_next_monster_pair(int32_t n, int32_t pair[2]);
void shell_monster_pair_reset();
