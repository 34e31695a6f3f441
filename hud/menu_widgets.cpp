/*
 * Finds, moves, copies and relabels widgets of a loaded screen for the menu code. Children hang
 * off first_child and are chained by next_sibling, so appending, counting and reordering walk that
 * chain. Node arguments may be null, which lets a caller pass on a failed lookup unchecked.
 */
#include "hud/menu_widgets.h"

#include "gui/gui_layout.h"
#include "gui/gui_resources.h"
#include "gui/gui_tree.h"
#include "hud/hud.h"

#include <cstdio>

GuiGameNode* menu_child(GuiGameNode* node, const char* name) {
  return node ? gui_find_node(node->first_child, name) : nullptr;
}

void menu_place(GuiGameNode* w, float x, float y, float z) {
  if (!w) return;
  w->x = x;
  w->y = y;
  w->z = z;
}

int menu_list_step(HudRecord* hud, GuiGameNode* list, int step) {
  if (!list) return 0;
  const int32_t before = list->list_selection;
  // Reading the selection back decides the result, so a step the list does not take makes no
  // sound.
  gui_list_select(list, before + step);
  if (list->list_selection == before) return 0;
  ui_queue_sound_event(hud, "Rollover", 0);
  return 1;
}

int menu_list_direction(HudRecord* hud, GuiGameNode* list, int button) {
  if (!(button & (MENU_BUTTON_UP | MENU_BUTTON_LEFT | MENU_BUTTON_DOWN | MENU_BUTTON_RIGHT))) return 0;
  // Up or left wins if buttons are combined; the 1 returned below means the button was handled,
  // even when the selection stayed put.
  menu_list_step(hud, list, (button & (MENU_BUTTON_UP | MENU_BUTTON_LEFT)) ? -1 : 1);
  return 1;
}

GuiGameNode* menu_nth_child(GuiGameNode* node, int n) {
  if (!node || n < 0) return nullptr;
  GuiGameNode* c = node->first_child;
  for (int i = 0; c && i < n; i++) c = c->next_sibling;
  return c;
}

int menu_child_count(const GuiGameNode* node) {
  int n = 0;
  for (const GuiGameNode* c = node ? node->first_child : nullptr; c; c = c->next_sibling) n++;
  return n;
}

const char* menu_text(const HudRecord* hud, const char* key, const char* fallback) {
  const char* s = key && key[0] ? hud_lookup_string(hud, key) : nullptr;
  return s ? s : fallback;
}

GuiGameNode* menu_copy_node(GuiGameDocument* doc, const GuiGameNode* source, GuiGameNode* parent) {
  if (!source) return nullptr;
  GuiGameNode* n = gui_new_node(doc, source->type);
  if (!n) return nullptr;
  *n = *source;
  // The struct copy also brought the source's links, which would tie the copy to foreign children
  // and siblings.
  n->parent = parent;
  n->first_child = nullptr;
  n->next_sibling = nullptr;
  if (parent) {
    GuiGameNode** link = &parent->first_child;
    while (*link) link = &(*link)->next_sibling;
    *link = n;
  }
  return n;
}

void menu_make_first(GuiGameNode* child) {
  GuiGameNode* parent = child ? child->parent : nullptr;
  if (!parent || parent->first_child == child) return;
  for (GuiGameNode* c = parent->first_child; c; c = c->next_sibling)
    if (c->next_sibling == child) {
      // Unlink before relinking at the front, or the chain would loop; A, B, C with C moved
      // becomes C, A, B.
      c->next_sibling = child->next_sibling;
      break;
    }
  child->next_sibling = parent->first_child;
  parent->first_child = child;
}

void menu_set_text(GuiGameNode* w, const char* text) {
  if (w) std::snprintf(w->text, sizeof w->text, "%s", text ? text : "");
}
