// Helpers of the layout and drawing tests: a font built in memory and widget trees built by
// hand in either variant.
#pragma once
#include "gui/gui_records.h"
#include "tests/forge/forge_gui.h"
#include "tests/forge/forge_testing.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// Every letter, digit, space and hyphen advances 10 units (bearings 1 and 1, drawn width 8),
// glyphs are 12 high, lines 16. Glyph c spans u from c / 256 to (c + 1) / 256, so drawn items
// can be read back as text.
inline std::unique_ptr<GuiFont> make_test_font() {
  std::unique_ptr<GuiFont> f(new GuiFont());
  f->loaded = 1;
  f->line_height = 16;
  f->average_glyph_height = 12;
  const std::string chars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -x";
  for (char c : chars) {
    GuiGlyph* g = &f->glyphs[(uint8_t)c];
    g->present = 1;
    g->u_left = (float)(uint8_t)c / 256.0f;
    g->u_right = (float)((uint8_t)c + 1) / 256.0f;
    g->v_top = 0;
    g->v_bottom = 1;
    g->left_bearing = 1;
    g->width = 8;
    g->right_bearing = 1;
    g->height = 12;
  }
  return f;
}

// The character a glyph item was drawn from (its left texture coordinate).
inline char test_font_char(float u_left) { return (char)(int)(u_left * 256.0f + 0.5f); }

// An in-game document built by hand: widgets appended under a parent.
struct GameTree {
  std::unique_ptr<GuiGameDocument> doc{new GuiGameDocument()};
  std::unique_ptr<GuiFont> font = make_test_font();
  const GuiGameContext* ctx = nullptr;

  GuiGameNode* add(GuiGameNode* parent, int32_t type) {
    GuiGameNode* n = gui_new_node(doc.get(), type);
    n->parent = parent;
    if (parent) {
      GuiGameNode** link = &parent->first_child;
      while (*link) link = &(*link)->next_sibling;
      *link = n;
    }
    return n;
  }
  // An image child of the given size (centred on its origin with `centred`).
  GuiGameNode* box(GuiGameNode* parent, float w, int centred = 0, float h = 10) {
    GuiGameNode* n = add(parent, GUI_GAME_NODE_IMAGE);
    n->size_flag = 1;
    n->width = w;
    n->height = h;
    if (centred) n->flags2 = GUI_FLAG2_CENTRE_X;
    return n;
  }
  GuiGameNode* entry(GuiGameNode* list, const char* text, int visible = 1) {
    GuiGameNode* n = add(list, GUI_GAME_NODE_TEXT);
    n->font = font.get();
    std::snprintf(n->text, sizeof n->text, "%s", text);
    n->visible = visible;
    return n;
  }
};

// The same for the front-end variant.
struct FrontTree {
  std::vector<GuiNode> nodes;
  GuiDocument doc;
  std::unique_ptr<GuiFont> font = make_test_font();

  explicit FrontTree(int capacity = 32) : nodes((size_t)capacity), doc{nodes.data(), 0, capacity, nullptr, nullptr} {}

  GuiNode* add(GuiNode* parent, int32_t type) {
    GuiNode* n = gui_new_node(&doc, type);
    n->parent = parent;
    if (parent) {
      GuiNode** link = &parent->first_child;
      while (*link) link = &(*link)->next_sibling;
      *link = n;
    }
    return n;
  }
  GuiNode* entry(GuiNode* list, const char* text, int visible = 1) {
    GuiNode* n = add(list, GUI_NODE_TEXT);
    n->font = font.get();
    std::snprintf(n->text, sizeof n->text, "%s", text);
    n->visible = visible;
    return n;
  }
};

// A one-texture bundle for icon tokens: "Icon" uses 20 x 32 texels of a 64 x 64 texture.
struct IconBundle {
  ForgeBundle fb;
  std::unique_ptr<ForgeOpenBundle> open;
  std::unique_ptr<GuiContext> ctx{new GuiContext()};
  std::unique_ptr<GuiGameContext> game{new GuiGameContext()};
  IconBundle() {
    forge_bundle_init(&fb, 0);
    forge_gui_add_texture(&fb, "Icon", 64, 64, 20, 32);
    open.reset(new ForgeOpenBundle(fb));
    ctx->bundles[0] = &open->b;
    ctx->bundle_count = 1;
    game->bundles[0] = &open->b;
    game->bundle_count = 1;
  }
};
