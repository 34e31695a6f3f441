// Small widget helpers of the in-game menu screens and the menu button codes they react to.
#pragma once
#include <cstdint>

#include "gui/gui_records.h"

struct HudRecord;
struct IngameMenuState;

// The ShellButtons codes the menus receive.
enum : int32_t {
  MENU_BUTTON_RIGHT = 2,
  MENU_BUTTON_LEFT = 4,
  MENU_BUTTON_UP = 8,
  MENU_BUTTON_DOWN = 16,
  MENU_BUTTON_BACK = 32,
  MENU_BUTTON_ACCEPT = 64,
  MENU_BUTTON_START = 128,
  MENU_BUTTON_EXTRA = 256,
};

// The first widget so named under `node` (its own subtree, not its siblings'); null for none.
GuiGameNode* menu_child(GuiGameNode* node, const char* name);
void menu_place(GuiGameNode* w, float x, float y, float z);
// The list's selection moved by `step`; "Rollover" when it changed; 1 when it changed.
int menu_list_step(HudRecord* hud, GuiGameNode* list, int step);
// A direction button on a list: up or left one up, down or right one down; 0 for any other
// button (nothing moves), else 1.
int menu_list_direction(HudRecord* hud, GuiGameNode* list, int button);
// The n-th child (from 0) or null.
GuiGameNode* menu_nth_child(GuiGameNode* node, int n);
int menu_child_count(const GuiGameNode* node);
// The localized text of a key, or `fallback` when it has none.
const char* menu_text(const HudRecord* hud, const char* key, const char* fallback);
// A copy of one widget without its children appended under `parent`; null when the document is full.
GuiGameNode* menu_copy_node(GuiGameDocument* doc, const GuiGameNode* source, GuiGameNode* parent);
// Moves a child to the front of its parent's children.
void menu_make_first(GuiGameNode* child);
void menu_set_text(GuiGameNode* w, const char* text);

// The confirm-quit answer "quit" on a results screen.
void results_confirm_quit(HudRecord* hud, IngameMenuState* menu);
