// The geometry that both toolkit variants share for a widget kind, in the widget's local units:
// the rectangle of a line, the bars of a slider and the highlight bars under a list's selected
// entry. Each variant places and emits them its own way.
#pragma once
#include "gui/gui_draw.h"
#include "gui/gui_records.h"
#include "gui/gui_text.h"

#include <cmath>

// A local rectangle with its texture coordinates at its top-left and bottom-right.
struct GuiShapeRect {
  float x0, y0, x1, y1;
  float u0, u1;
  float v0 = 0, v1 = 1;
};

// Where each wrapped line of a text starts: its pen's left and its glyph quads' top, in text
// units, with the shrink g and the glyph quad height.
struct GuiTextPlacement {
  int32_t count;
  float g;
  float glyph_height;
  float left[GUI_MAX_TEXT_LINES];
  float glyph_top[GUI_MAX_TEXT_LINES];
};

// Wraps and places a text block by its alignments, line mode, maximum width and line spacing.
template <typename Ctx>
void gui_place_text(const Ctx* ctx, const GuiTextSettings* st, const char* text, GuiTextLine lines[GUI_MAX_TEXT_LINES],
                    GuiTextPlacement* out) {
  const GuiFont* font = st->font;
  const int n = gui_wrap_text(ctx, font, text, st->spacing, st->slant, st->wrap_width, lines);
  float widest = 0, heights = 0;
  for (int i = 0; i < n; i++) {
    if (lines[i].width > widest) widest = lines[i].width;
    heights += lines[i].height;
  }
  const float g = st->max_width > 0 && st->max_width < widest ? st->max_width / widest : 1.0f;
  const float block_h = heights * g + (float)(n - 1) * st->line_spacing;
  const float block_w = widest * g;
  float run_y = st->valign == 1 ? -block_h / 2 : st->valign == 2 ? -block_h : 0.0f;
  const float block_left = st->halign == 1 ? -block_w / 2 : st->halign == 2 ? -block_w : 0.0f;
  const float L = font->line_height * g;
  out->count = n;
  out->g = g;
  out->glyph_height = L;
  for (int i = 0; i < n; i++) {
    const float lw = lines[i].width * g;
    float left;
    if (st->line_mode == 3) left = st->halign == 1 ? -lw / 2 : st->halign == 2 ? -lw : 0.0f;
    else left = block_left + (st->line_mode == 1 ? (block_w - lw) / 2 : st->line_mode == 2 ? block_w - lw : 0.0f);
    if (st->slant < 0) left += -st->slant * g;
    const float box_h = lines[i].height * g;
    float top = run_y + box_h - L;
    if (box_h > L) top -= (box_h - font->average_glyph_height * g) / 2;
    out->left[i] = left;
    out->glyph_top[i] = top;
    run_y += box_h + st->line_spacing;
  }
}

// A box's border pieces for a border B around W x H: the four corners with the corner image
// mirrored to each (u and v up to the given scales), and the top and bottom edges of the side
// image.
inline void gui_box_corner_rects(float W, float H, float B, float us, float vs, GuiShapeRect out[4]) {
  out[0] = GuiShapeRect{0, 0, B, B, 0, us, 0, vs};
  out[1] = GuiShapeRect{W - B, 0, W, B, us, 0, 0, vs};
  out[2] = GuiShapeRect{0, H - B, B, H, 0, us, vs, 0};
  out[3] = GuiShapeRect{W - B, H - B, W, H, us, 0, vs, 0};
}
inline void gui_box_edge_rects(float W, float H, float B, float us, float vs, GuiShapeRect out[2]) {
  out[0] = GuiShapeRect{B, 0, W - B, B, 0, us, vs, 0};
  out[1] = GuiShapeRect{B, H - B, W - B, H, 0, us, 0, vs};
}

// The bounding box of a line's two end points widened by half its width across its longer
// direction; 0 when the line has no end points.
template <typename Node>
int gui_line_rect(const Node* n, GuiShapeRect* r) {
  if (!n->end_points_flag) return 0;
  r->x0 = std::fmin(n->line_x0, n->line_x1);
  r->x1 = std::fmax(n->line_x0, n->line_x1);
  r->y0 = std::fmin(n->line_y0, n->line_y1);
  r->y1 = std::fmax(n->line_y0, n->line_y1);
  const float half = n->line_width / 2;
  if (r->x1 - r->x0 >= r->y1 - r->y0) {
    r->y0 -= half;
    r->y1 += half;
  } else {
    r->x0 -= half;
    r->x1 += half;
  }
  r->u0 = 0;
  r->u1 = 1;
  return 1;
}

// A slider centred on its position (given size, else 100 x 20): with a mask bar the whole bar
// and, below the full value, the masked part; without one the filled part. The number of
// rectangles (0..2); the first is in the bar colour, a second in the mask colour.
template <typename Node>
int gui_slider_rects(const Node* n, GuiShapeRect r[2]) {
  const float sw = n->size_flag ? n->width : 100.0f;
  const float sh = n->size_flag ? n->height : 20.0f;
  const float range = n->slider_max - n->slider_min;
  float f = range != 0 ? (n->slider_value - n->slider_min) / range : 0.0f;
  if (!(f > 0)) f = 0;  // also a value that is not a number
  if (f > 1) f = 1;
  if (n->mask_bar) {
    r[0] = GuiShapeRect{-sw / 2, -sh / 2, sw / 2, sh / 2, 0, 1};
    if (!(f < 1)) return 1;
    r[1] = GuiShapeRect{(f - 0.5f) * sw, -sh / 2, sw / 2, sh / 2, f, 1};
    return 2;
  }
  if (!(f > 0)) return 0;
  r[0] = GuiShapeRect{-sw / 2, -sh / 2, (f - 0.5f) * sw, sh / 2, 0, f};
  return 1;
}

// The highlight bars of a list's selected entry `e` (a visible text widget with a font), one per
// wrapped line, and the end-cap image's full texture width. The number of bars.
template <typename Ctx, typename Node>
int gui_highlight_bars(const Ctx* ctx, const Node* list, const Node* e, GuiShapeRect bars[GUI_MAX_TEXT_LINES],
                       float* cap_full) {
  const float v = e->scale * e->item_scale;
  GuiTextLine lines[GUI_MAX_TEXT_LINES];
  const int n = gui_wrap_widget_text(ctx, e, lines);
  const float block_w = gui_text_width(ctx, e) * v;
  const float block_h = gui_text_height(ctx, e) * v;
  const float corner_x = e->x + e->item_offset_x - (e->halign == 1 ? block_w / 2 : e->halign == 2 ? block_w : 0.0f);
  const float corner_y = e->y + e->item_offset_y - (e->valign == 1 ? block_h / 2 : e->valign == 2 ? block_h : 0.0f);
  const GuiTextureRef& cap = list->endcap_image;
  *cap_full = 0;
  if (list->endcap_found) *cap_full = cap.u_scale != 0 ? cap.used_width / cap.u_scale : cap.used_width;
  const int32_t mode = e->line_mode == 3 ? e->halign : e->line_mode;
  float centre = corner_y;
  for (int k = 0; k < n; k++) {
    float lw = lines[k].width * e->text_scale, lh = lines[k].height * e->text_scale;
    if (e->max_width > 0 && lw > e->max_width) {
      lh *= e->max_width / lw;
      lw = e->max_width;
    }
    lw *= v;
    lh *= v;
    if (k == 0) centre += lh / 2;
    float left = corner_x;
    if (k > 0) left += mode == 1 ? (block_w - lw) / 2 : mode == 2 ? block_w - lw : 0.0f;
    const float m = std::fmax(list->highlight_width * v, *cap_full * v - lw / 2);
    const float half_h = (lh + list->highlight_height * v) / 2;
    bars[k] = GuiShapeRect{left - m, centre - half_h, left + lw + m, centre + half_h, 0, 1};
    centre += lh;
  }
  return n;
}
