/*
 * Hands out widgets from a document's node array and releases whole documents, and holds the table
 * of graphics option rows. Both variants first get the shared defaults; the front-end one then
 * adds its border, 3D and lighting values. Widgets are never freed singly: the array does not
 * grow, so their pointers hold until the document is freed.
 */
#include "gui/gui_records.h"

#include "gui/gui.h"

#include <cstdlib>
#include <cstring>

namespace {

void set4(float* c, float r, float g, float b, float a) {
  c[0] = r;
  c[1] = g;
  c[2] = b;
  c[3] = a;
}

// The defaults both widget records share.
template <typename Node>
void node_defaults(Node* n, int32_t type) {
  // Must come first: it nulls the parent, child and sibling links, leaving the caller to link the
  // widget, and the non-zero defaults are written over it.
  std::memset(n, 0, sizeof *n);
  n->type = type;
  n->scale = 1.0f;
  set4(n->color, 1, 1, 1, 1);
  n->text_scale = 1.0f;
  n->line_mode = 3;
  n->slider_value = 100.0f;
  n->slider_max = 100.0f;
  set4(n->bar_color, 1, 1, 1, 1);
  set4(n->mask_color, 1, 1, 1, 1);
  set4(n->border_color, 1, 1, 1, 1);
  n->list_selection = -1;
  n->selected_scale = 1.0f;
  n->grow_rate = 4.0f;
  n->shrink_rate = 16.0f;
  n->item_scale = 1.0f;
  n->line_width = 3.0f;
  n->visible = 1;
  n->alpha = 1.0f;
}

}  // namespace

GuiNode* gui_new_node(GuiDocument* doc, int32_t type) {
  if (!doc || !doc->nodes || doc->node_count >= doc->capacity) return nullptr;
  GuiNode* n = &doc->nodes[doc->node_count++];
  node_defaults(n, type);
  n->hscale = 1.0f;
  n->border = 5.0f;
  n->matrix[0] = n->matrix[4] = n->matrix[8] = 1.0f;
  n->scale_3d = 1.0f;
  set4(n->ambient, 0, 0, 0, 1);
  const float grey = 128.0f / 255.0f;
  set4(n->diffuse, grey, grey, grey, 1);
  set4(n->specular, 0, 0, 0, 1);
  return n;
}

GuiGameNode* gui_new_node(GuiGameDocument* doc, int32_t type) {
  if (!doc || doc->node_count >= GUI_GAME_MAX_NODES) return nullptr;
  GuiGameNode* n = &doc->nodes[doc->node_count++];
  node_defaults(n, type);
  return n;
}

void gui_free_document(GuiDocument* doc) {
  if (!doc) return;
  // The array is a separate allocation here, so it goes before the record that points to it.
  std::free(doc->nodes);
  std::free(doc);
}

void gui_free_document(GuiGameDocument* doc) { std::free(doc); }

// The number after each label counts its options, and names and values pair by position: "8X" of
// MSAA is the fourth name and takes the fourth value, 8.
const GraphicsRow GRAPHICS_ROWS[GRAPHICS_ROW_COUNT] = {
    {"Ambient Occlusion:", 2, {"ON", "OFF"}, {1, 0}, 1},
    {"SMAA:", 5, {"OFF", "LOW", "MED", "HIGH", "ULTRA"}, {0, 1, 2, 3, 4}, 0},
    {"MSAA:", 4, {"OFF", "2X", "4X", "8X"}, {0, 2, 4, 8}, 0},
    {"Texture Filter:", 5, {"OFF", "2X", "4X", "8X", "16X"}, {1, 2, 4, 8, 16}, 0},
    {"Mipmaps:", 2, {"ON", "OFF"}, {1, 0}, 1},
    {"Fullscreen:", 2, {"ON", "OFF"}, {1, 0}, 1},
    {"VSync:", 2, {"ON", "OFF"}, {1, 0}, 0},
};
