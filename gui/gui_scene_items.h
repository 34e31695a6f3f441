// Front-end scene items: one item per drawn mesh or effect widget of the front-end's documents,
// in drawing order (the n-th item belongs to the n-th embedded 3-D view marker), with its world
// matrix in the renderer's axes, the mesh it hangs on, its lights and its effect control bits;
// then the effect widgets that are on but were not drawn.
#pragma once
#include <cstdint>

#include "gui/gui_records.h"
#include "model/math.h"

enum : int32_t {
  GUI_MAX_SCENE_ITEMS = 64,  // drawn widgets collected per frame
  GUI_SCENE_MAX_LIGHTS = 3,
};

struct GuiSceneItem {
  int32_t kind;              // 0 a mesh, 1 an effect
  GuiNode* widget;
  int32_t viewport_index;    // the index of its 3-D view marker; -1 for an effect not drawn
  const char* name;          // mesh or effect name
  const Bundle* bundle;      // of the widget's document; null when it has none
  Mat4 world;                // renderer axes, column-major, translation in 12..14
  int32_t parent;            // index of the mesh item it hangs on; -1 for none
  const char* attach_node;   // node of the parent model to follow; null for none
  int32_t effect_on;         // scene flag 0x200
  int32_t stop_request;      // scene flag 0x1000
  int32_t restart_stamp;
  int32_t edge_fade;         // an effect whose parent is the document root
  int32_t lighting;          // the mesh's light set was found
  float ambient[3];
  int32_t light_count;
  float light_direction[GUI_SCENE_MAX_LIGHTS][3];
  float light_diffuse[GUI_SCENE_MAX_LIGHTS][3];
  float light_ambient[GUI_SCENE_MAX_LIGHTS][3];
  float light_specular[GUI_SCENE_MAX_LIGHTS][3];
};

// Fills the items of `collected` widgets (drawn in that order, each with its document), then
// appends the effect widgets of `documents` that are on (or asked to stop) but were not collected,
// while fewer than `capacity` items exist. The number of items.
int gui_scene_items_fill(GuiNode* const* collected, const GuiDocument* const* collected_documents, int collected_count,
                         const GuiDocument* const* documents, int document_count, GuiSceneItem* items, int capacity);
