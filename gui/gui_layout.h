// Per-frame layout of a widget tree (sizer rows and list boxes with their growing selected
// entry), list selection, and the fades of widgets. The widescreen offsets live in gui/gui.h.
#pragma once
#include "gui/gui_records.h"
#include "gui/gui_tree.h"

enum : int32_t {
  GUI_SIZER_MAX_CHILDREN = 16,  // further children of a sizer keep their positions
  GUI_GAME_FADE_MAX = 6,        // fade entries of one in-game screen
};

// Sizer flag bits ("sflags").
enum : uint32_t {
  GUI_SIZER_ROW = 0x1,
  GUI_SIZER_END_AT_ORIGIN = 0x4,
  GUI_SIZER_CENTRE = 0x8,
  GUI_SIZER_ALIGN_MASK = 0x7E,
  GUI_SIZER_STRETCH = 0x100,
};
// List flag bits ("a").
enum : uint32_t { GUI_LIST_ROW = 0x8 };

// The widgets an in-game screen fades: rate +1 fades in, -1 out, 0 rests. The in-game menus
// fade by the front-end's rule, so one update serves both lists.
struct GuiGameFadeList {
  GuiGameNode* widgets[GUI_GAME_FADE_MAX];
  float rates[GUI_GAME_FADE_MAX];
  int32_t count;
};

// Lays out the widget, the widgets following it as siblings and all their subtrees: sizer
// rows set their children's x, list boxes recolour, grow and place their text entries.
// dt (seconds) drives the growth of the selected entry.
void gui_layout_sizer(const GuiContext* ctx, GuiNode* widget, float dt);
void gui_layout_sizer(const GuiGameContext* ctx, GuiGameNode* widget, float dt);

// Selects a list entry, skipping hidden ones in the direction of travel, and recolours.
void gui_list_select(GuiNode* list, int32_t index);
void gui_list_select(GuiGameNode* list, int32_t index);

// Front-end: sets the selection without any check and recolours.
void gui_list_set_item_colors(GuiNode* list, int32_t index);
// Front-end: moves the selection off a hidden entry.
void shell_list_select_visible(GuiNode* list);

// Moves every fading entry's alpha by 2 x rate x min(dt, 0.1), clamped to 0..1 (where the fade
// ends); a widget is visible exactly while its alpha is not 0. The number of entries.
int32_t gui_fade_update(GuiFadeList* list, float dt);
int32_t gui_fade_update(GuiGameFadeList* list, float dt);
