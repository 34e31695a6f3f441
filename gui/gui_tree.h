// Operations on widget trees: find by name, find a parent, clone a subtree, unpack packed
// colours, colour the players' widgets and keep the front-end's fade list.
#pragma once
#include "gui/gui_records.h"

enum : int32_t { GUI_FADE_MAX = 12 };

// Widgets whose alpha the front-end fades: rate +1 fades in, -1 out, 0 rests.
struct GuiFadeList {
  GuiNode* widgets[GUI_FADE_MAX];
  float rates[GUI_FADE_MAX];
  int32_t count;
};

// The first widget named exactly `name`, depth first from `start` and its following
// siblings with all their descendants; null when there is none.
GuiNode* gui_find_node(GuiNode* start, const char* name);
GuiGameNode* gui_find_node(GuiGameNode* start, const char* name);

// The first widget so named in a document, its root included; null without a document.
GuiGameNode* gui_document_find(GuiGameDocument* doc, const char* name);

// The widget's parent, searched in the tree under `root`; null when it is not there.
GuiNode* gui_find_parent(GuiNode* root, const GuiNode* widget);
// The in-game one has no caller in the program (the HUD and the in-game menus follow a widget's
// own parent link); it is kept so that both variants offer the same tree operations.
GuiGameNode* gui_find_parent(GuiGameNode* root, const GuiGameNode* widget);

// A copy of the source's subtree appended under `new_parent` (detached when null): as much
// of it as the document has room for. Null for a null source or a full document.
GuiNode* gui_clone_subtree(GuiDocument* doc, const GuiNode* source, GuiNode* new_parent);
GuiGameNode* gui_clone_subtree(GuiGameDocument* doc, const GuiGameNode* source, GuiGameNode* new_parent);

// 0xRRGGBBAA into red, green, blue, alpha in 0..1.
void gui_unpack_color(uint32_t packed, float out[4]);
// 0xAABBGGRR: the first component from the lowest byte.
void gui_unpack_color_abgr(uint32_t packed, float out[4]);

// Gives the widgets named for players 1 to 4 (each name may be null or empty) that player's
// colour: text widgets as their text colour, others as their colour.
void gui_set_player_colors(GuiNode* root, const char* name1, const char* name2, const char* name3,
                           const char* name4);

// Lists the widget (at rest) when there is room and shows or hides it at once.
void gui_fade_set(GuiFadeList* list, GuiNode* widget, int32_t visible);
