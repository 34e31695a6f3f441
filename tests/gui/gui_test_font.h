// A font built in memory for the layout and drawing tests: every letter, digit, space and
// hyphen advances 10 units (bearings 1 and 1, drawn width 8), glyphs are 12 high, lines 16.
// Glyph c spans u from c / 256 to (c + 1) / 256, so drawn items can be read back as text.
#pragma once
#include "gui/gui_records.h"

#include <memory>
#include <string>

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
