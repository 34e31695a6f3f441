/*
 * Searches and copies widget trees linked by first_child, next_sibling and parent, and sets widget
 * colours and fade states. The tree templates serve both toolkit variants through thin public
 * overloads. Cloned nodes are taken from the document's own node array by raising node_count,
 * which nothing here lowers again.
 */
#include "gui/gui_tree.h"

#include <cstring>

namespace {

// Goes depth first, and covers the later siblings of start as well as its subtree. With duplicate
// names the first in that order wins.
template <typename Node>
Node* find_node(Node* start, const char* name) {
  if (!name) return nullptr;
  for (Node* n = start; n; n = n->next_sibling) {
    if (std::strcmp(n->name, name) == 0) return n;
    if (Node* hit = find_node(n->first_child, name)) return hit;
  }
  return nullptr;
}

// Compares pointers on the way down and does not read the widget's parent field. The root itself,
// or a widget outside the tree, gives null.
template <typename Node>
Node* find_parent(Node* root, const Node* widget) {
  if (!root || !widget) return nullptr;
  for (Node* c = root->first_child; c; c = c->next_sibling) {
    if (c == widget) return root;
    if (Node* hit = find_parent(c, widget)) return hit;
  }
  return nullptr;
}

template <typename Node>
void append_child(Node* parent, Node* child) {
  child->parent = parent;
  // A cloned node still carries its source's sibling link, which must be cleared before it joins
  // another list.
  child->next_sibling = nullptr;
  if (!parent) return;
  if (!parent->first_child) {
    parent->first_child = child;
    return;
  }
  // Added at the end, so cloned children keep their source's order.
  Node* last = parent->first_child;
  while (last->next_sibling) last = last->next_sibling;
  last->next_sibling = child;
}

template <typename Node>
int document_full(const GuiDocument* doc, const Node*) {
  return !doc->nodes || doc->node_count >= doc->capacity;
}
template <typename Node>
int document_full(const GuiGameDocument* doc, const Node*) {
  return doc->node_count >= GUI_GAME_MAX_NODES;
}

template <typename Doc, typename Node>
Node* clone_subtree(Doc* doc, const Node* source, Node* new_parent) {
  // The new parent must not lie within the source, or the loop below would reach the copy and keep
  // cloning until the document is full.
  if (!doc || !source || document_full(doc, source)) return nullptr;
  Node* copy = &doc->nodes[doc->node_count++];
  // A plain byte copy: any pointer in the node goes on referring to what the source's does.
  std::memcpy((void*)copy, (const void*)source, sizeof *copy);
  // Without this the copy would still lead to the source's children.
  copy->first_child = nullptr;
  append_child(new_parent, copy);
  for (const Node* c = source->first_child; c; c = c->next_sibling) {
    // When the document fills up midway, the nodes copied so far stay and the partial copy is
    // returned.
    if (document_full(doc, source)) break;
    clone_subtree(doc, c, copy);
  }
  return copy;
}

// Player colours, bytes red, green, blue, alpha.
const uint8_t PLAYER_COLORS[4][4] = {
    {0, 186, 255, 255},
    {190, 45, 39, 255},
    {220, 108, 194, 255},
    {0, 240, 156, 255},
};

}  // namespace

GuiNode* gui_find_node(GuiNode* start, const char* name) { return find_node(start, name); }
GuiGameNode* gui_find_node(GuiGameNode* start, const char* name) { return find_node(start, name); }

GuiGameNode* gui_document_find(GuiGameDocument* doc, const char* name) {
  return doc ? find_node(doc->root, name) : nullptr;
}

GuiNode* gui_find_parent(GuiNode* root, const GuiNode* widget) { return find_parent(root, widget); }
GuiGameNode* gui_find_parent(GuiGameNode* root, const GuiGameNode* widget) {
  return find_parent(root, widget);
}

GuiNode* gui_clone_subtree(GuiDocument* doc, const GuiNode* source, GuiNode* new_parent) {
  return clone_subtree(doc, source, new_parent);
}
GuiGameNode* gui_clone_subtree(GuiGameDocument* doc, const GuiGameNode* source, GuiGameNode* new_parent) {
  return clone_subtree(doc, source, new_parent);
}

void gui_unpack_color(uint32_t packed, float out[4]) {
  // Red is in the top byte: 0xFF8000FF gives 1, 0.502, 0, 1.
  out[0] = (float)((packed >> 24) & 0xFF) / 255.0f;
  out[1] = (float)((packed >> 16) & 0xFF) / 255.0f;
  out[2] = (float)((packed >> 8) & 0xFF) / 255.0f;
  out[3] = (float)(packed & 0xFF) / 255.0f;
}

void gui_unpack_color_abgr(uint32_t packed, float out[4]) {
  // Red is in the lowest byte: 0xFF0080FF gives 1, 0.502, 0, 1.
  out[0] = (float)(packed & 0xFF) / 255.0f;
  out[1] = (float)((packed >> 8) & 0xFF) / 255.0f;
  out[2] = (float)((packed >> 16) & 0xFF) / 255.0f;
  out[3] = (float)((packed >> 24) & 0xFF) / 255.0f;
}

void gui_set_player_colors(GuiNode* root, const char* name1, const char* name2, const char* name3,
                           const char* name4) {
  const char* names[4] = {name1, name2, name3, name4};
  for (int k = 0; k < 4; k++) {
    // A missing name skips its colour without shifting the others. The search starts below the
    // root, so the root itself is not matched.
    if (!names[k] || !names[k][0] || !root) continue;
    GuiNode* w = gui_find_node(root->first_child, names[k]);
    if (!w) continue;
    float* dst = w->type == GUI_NODE_TEXT ? w->text_color : w->color;
    for (int c = 0; c < 4; c++) dst[c] = (float)PLAYER_COLORS[k][c] / 255.0f;
    if (w->type == GUI_NODE_TEXT) w->text_color_flag = 1;
  }
}

void gui_fade_set(GuiFadeList* list, GuiNode* widget, int32_t visible) {
  if (!list || !widget) return;
  int32_t found = -1;
  for (int32_t i = 0; i < list->count && i < GUI_FADE_MAX; i++)
    if (list->widgets[i] == widget) found = i;
  if (found >= 0) {
    list->rates[found] = 0.0f;
  } else {
    // With the list full, an unlisted widget is left unchanged, its visible and alpha included; a
    // listed one is still set.
    if (list->count >= GUI_FADE_MAX) return;
    list->widgets[list->count] = widget;
    list->rates[list->count] = 0.0f;
    list->count++;
  }
  widget->visible = visible;
  widget->alpha = visible ? 1.0f : 0.0f;
}
