// The monster sheet: every monster of the list at once as a grid of small cards in two rows that
// scrolls sideways, for the one seat whose card opened it from the monster select screen. A frame
// marks the current monster; a large card (the blow-up) can be zoomed in and flipped; taking a
// monster puts it on the seat's card. Monsters that other seats hold are marked and cannot be taken.
#pragma once
#include <cstdint>

#include "gui/gui_records.h"

struct Shell;

enum : int32_t {
  SHEET_MODE_GRID = 0,
  SHEET_MODE_BLOWUP = 1,
  SHEET_MODE_ZOOMING = 2,
  SHEET_TARGET_BLOWUP = 3,
  SHEET_TARGET_GRID = 4,
  SHEET_COLUMN_WIDTH = 130,   // grid units per column
  SHEET_ROW_HEIGHT = 170,     // the frame's y on the second row
  SHEET_VIEW_WIDTH = 390,     // the view shows this much of the grid
  SHEET_MAX_TAKEN = 3,
  SHEET_MAX_CELLS = 40,
};

constexpr float SHEET_STICK_DEAD = 0.05f;      // the stick scrolls beyond this
constexpr float SHEET_STICK_CENTRE = 0.55f;    // left and right work within this
constexpr float SHEET_STICK_SPEED = 16.0f;     // grid units per 1/60 s at full deflection

// The monster sheet's part of the shell record. The seat and pad that opened it are the monster
// select screen's (sheet seat, sheet pad).
struct ShellSheet {
  GuiNode* cards;
  GuiNode* blowup;
  GuiNode* arrows;
  GuiNode* arrow_right;
  GuiNode* arrow_left;
  GuiNode* select_rect;
  GuiNode* card_template;
  GuiNode* rows[2];
  GuiNode* player_id;
  GuiNode* play_mode;
  GuiNode* nb_grow;
  GuiNode* nb_select;
  GuiNode* nb_flip;
  GuiNode* offset;
  GuiNode* cells[SHEET_MAX_CELLS];   // by monster; null for a monster without a cell
  int32_t initialised;
  int32_t mode;
  int32_t zoom_target;
  float zoom_time;
  int32_t row;
  int32_t column;
  int32_t current;
  int32_t selectable;
  int32_t taken[SHEET_MAX_TAKEN];
  int32_t rollover_sent;
  int32_t flip_state;
  float flip_timer;
  float blowup_scale;
  float cursor_x;
  float cursor_max;
  float view_left;
  float view_right;
  float scroll_offset;
  float last_cursor_x;
};

// The screen's handling of one message (init, enter, leave, tick or a button).
void shell_monster_sheet(Shell* shell, int32_t message, int32_t argument, int32_t pad, float dt);
// Puts the cursor on the monster of that name (the first monster when none has it).
void shell_sheet_open(Shell* shell, const char* monster_name);
// Clamps the cursor, scrolls the grid to it and moves the frame.
void shell_sheet_scroll(Shell* shell);
void shell_sheet_update_current(Shell* shell, int32_t sound);
// -1 held by another seat, 0 not available to the sheet's seat, 1 available.
int32_t shell_sheet_monster_available(const Shell* shell, int32_t monster);
void shell_sheet_grid_press(Shell* shell, int32_t message, int32_t argument, float dt);
