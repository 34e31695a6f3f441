// The front-end's drawing: the shell's visible documents in their order (victory, the six
// screens, the memory-card dialog, the loading screen) drawn into the shell's quads and converted
// into the interface draw list, and the scene items of their 3-D widgets.
#pragma once
#include <cstdint>

#include "gui/gui.h"
#include "gui/gui_scene_items.h"

struct GuiDrawContext;
struct GuiQuad;
struct Shell;

// Stores the front-end's widescreen offset in the shell (negative values as 0).
void gui_set_widescreen_offset(Shell* shell, float offset);
// Draws the shell's visible documents into `quads`; the number of quads.
int gui_draw_documents(Shell* shell, GuiQuad* quads, int capacity);
// Draws into the shell's quad buffer and converts the quads; the number of items.
int gui_build_draw_items(Shell* shell, GuiDrawItem* items, int capacity);
// The scene items of the shell's visible 3-D widgets in drawing order, then the effects that are on
// but were not drawn; the number of items.
int gui_collect_scene_items(Shell* shell, GuiSceneItem* items, int capacity);
// Clears the start and stop bits of an effect widget's scene flags.
void gui_effect_clear_requests(Shell* shell, GuiNode* widget);
