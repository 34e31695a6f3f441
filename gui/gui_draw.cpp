/*
 * Turns a widget tree into a flat list of 2D overlay items. draw_tree walks siblings and children,
 * combines position, scale and alpha on the way down, and hands each visible node to the function
 * for its type. Those functions work in local units, map them through a Place and end in emit_rect
 * or gui_emit_draw_item, which clip and append. GuiDrawWriter is the shared state: the item count,
 * plus a clip range and a slant that are set and restored around the work that needs them.
 * gui_shift_pass then works on finished items.
 */
#include "gui/gui_draw.h"

#include "gui/gui_shapes.h"
#include "gui/gui_text.h"
#include "gui/gui_tree.h"

#include <cmath>
#include <cstring>

namespace {

const float PI = 3.14159265358979f;
const float THIRD_OF_WIDTH = 640.0f / 3.0f;
const float TWO_THIRDS_OF_WIDTH = 1280.0f / 3.0f;

// One rectangle item before placement: screen corners and texture coordinates.
struct Rect {
  float x0, y0, x1, y1;
  float u0, v0, u1, v1;
};

// Clips [xa, xb] and the u range to the writer's clip; 0 when nothing is left.
int clip_span(const GuiDrawWriter* w, float* xa, float* xb, float* u0, float* u1) {
  if (!w->clip_on) return 1;
  // Refusing an empty or reversed span here also keeps the divisions below away from a zero width.
  if (*xb <= w->clip_min_x || *xb <= *xa || *xa >= w->clip_max_x) return 0;
  // u is cut in proportion to x. With a clip from 100 to 200, a span from 50 to 150 and u from 0
  // to 1, u0 becomes 50 x 1 / 100 = 0.5 and xa becomes 100. A mirrored range with u0 above u1
  // works too, as the difference is then negative.
  if (*xa < w->clip_min_x) {
    *u0 += (w->clip_min_x - *xa) * (*u1 - *u0) / (*xb - *xa);
    *xa = w->clip_min_x;
  }
  // Uses the xa and u0 already cut above; the slope of u over x is unchanged by that cut, so the
  // ends can be trimmed in turn.
  if (*xb > w->clip_max_x) {
    *u1 -= (*xb - w->clip_max_x) * (*u1 - *u0) / (*xb - *xa);
    *xb = w->clip_max_x;
  }
  return 1;
}

// The next item, cleared, or null when the writer is full or the colour is invisible.
GuiDrawItem* next_item(GuiDrawWriter* w, const float color[4]) {
  if (!w->items || w->count >= w->capacity || !(color[3] > 0)) return nullptr;
  // The count stays as it is: the caller fills the item and then raises w->count, otherwise the
  // next call hands out the same slot.
  GuiDrawItem* it = &w->items[w->count];
  std::memset(it, 0, sizeof *it);
  it->r = color[0];
  it->g = color[1];
  it->b = color[2];
  it->a = color[3];
  it->top_shear = w->slant;
  return it;
}

// Appends a rectangle item in screen units.
void emit_rect(GuiDrawWriter* w, Rect r, const float color[4], const Bundle* bundle, int32_t index, int additive) {
  // The same test as in next_item, made before clipping, so that the pointer returned below cannot
  // be null.
  if (!w->items || w->count >= w->capacity || !(color[3] > 0)) return;
  if (!clip_span(w, &r.x0, &r.x1, &r.u0, &r.u1)) return;
  GuiDrawItem* it = next_item(w, color);
  it->x0 = r.x0;
  it->y0 = r.y0;
  it->x1 = r.x1;
  it->y1 = r.y1;
  it->s0 = r.u0;
  it->t0 = r.v0;
  it->s1 = r.u1;
  it->t1 = r.v1;
  it->bundle = bundle;
  it->texture = bundle ? index : 0;
  it->additive = additive;
  w->count++;
}

// A widget's placement: screen = origin + scale x local.
struct Place {
  float x, y, s;
};

Rect placed(const Place& p, float lx0, float ly0, float lx1, float ly1, float u0 = 0, float v0 = 0, float u1 = 1,
            float v1 = 1) {
  return Rect{p.x + p.s * lx0, p.y + p.s * ly0, p.x + p.s * lx1, p.y + p.s * ly1, u0, v0, u1, v1};
}

void with_alpha(float out[4], const float color[4], float alpha) {
  out[0] = color[0];
  out[1] = color[1];
  out[2] = color[2];
  out[3] = color[3] * alpha;
}

// Swings between 0.6 at whole seconds and 1.0 at half seconds, so a pulsing widget dims but does
// not vanish.
float pulse(float t) { return 0.8f - 0.2f * std::cos(2.0f * PI * t); }

// --- text ------------------------------------------------------------------------------

struct LineLayout {
  float left;        // local x of the line's pen start
  float glyph_top;   // local y of the glyph quads
  float g;           // shrink
  float line_height; // L
};

// Walks one laid-out line with a pen in local units. The shadow and main passes must move the pen
// alike, so widths are added even where nothing is emitted.
void draw_line(GuiDrawWriter* w, const GuiGameContext* ctx, const GuiTextSettings* st, const GuiTextLine* line,
               const LineLayout& lay, float x, float y, float scale, const float color[4], float dx, float dy,
               int main_pass) {
  const GuiFont* font = st->font;
  const float g = lay.g;
  const float k = (float)st->spacing;
  const char* end = line->start + line->length;
  float pen = lay.left;
  const float saved_slant = w->slant;
  for (const char* p = line->start; p < end;) {
    if (*p == GUI_ICON_MARKER) {
      GuiIconToken t;
      gui_read_icon_token(p, end, 0, &t);
      GuiTextureRef tex;
      float iw = 0, ih = 0;
      if (gui_icon_size(ctx, font, &t, &tex, &iw, &ih)) {
        // Icons get no shadow, and they are drawn white rather than in the text colour, keeping
        // the text's alpha.
        if (main_pass) {
          // An icon shorter than the font's average glyph is moved down by half the difference; a
          // taller one starts at the glyph top. Average 20 and icon 12 give (20 - 12) / 2 = 4.
          const float top = lay.glyph_top + std::fmax(0.0f, font->average_glyph_height - tex.used_height) / 2;
          const float white[4] = {1, 1, 1, color[3]};
          w->slant = 0;
          Rect r = placed(Place{x, y, scale}, pen, top, pen + iw * g, top + ih * g, 0, 0, tex.u_scale, tex.v_scale);
          emit_rect(w, r, white, tex.bundle, tex.index, 0);
        }
        pen += (iw + k) * g;
      } else {
        pen += k * g;
      }
      p += t.length;
      continue;
    }
    const GuiGlyph* gl = &font->glyphs[(uint8_t)*p];
    p++;
    if (!gl->present) continue;
    const float advance = gl->left_bearing + gl->width + gl->right_bearing;
    // p already points past the character, hence p[-1]. A space moves the pen but costs no item.
    if (p[-1] != ' ') {
      const float left = pen + gl->left_bearing * g;
      // The shear is added in screen units, so the slant takes both the scale and the shrink.
      w->slant = scale * st->slant * g;
      Rect r = placed(Place{x + dx * scale, y + dy * scale, scale}, left, lay.glyph_top, left + gl->width * g,
                      lay.glyph_top + lay.line_height, gl->u_left, gl->v_top, gl->u_right, gl->v_bottom);
      emit_rect(w, r, color, font->texture.bundle, font->texture.index, 0);
    }
    pen += (advance + k) * g;
  }
  w->slant = saved_slant;
}

// --- widget kinds ------------------------------------------------------------------------

void draw_image(GuiDrawWriter* w, const GuiGameNode* n, const Place& p, float A) {
  if (n->flags3 & GUI_FLAG3_NO_IMAGE) return;
  if ((n->flags & GUI_FLAG_ONLY_IF_FOUND) && !n->image_found) return;
  float iw, ih;
  // An explicit size wins over the picture's own, and it also lets a widget without a found image
  // draw as a plain coloured rectangle.
  if (n->size_flag) {
    iw = n->width;
    ih = n->height;
  } else if (n->image_found) {
    iw = n->image.used_width;
    ih = n->image.used_height;
  } else {
    return;
  }
  const float ox = (n->flags2 & GUI_FLAG2_CENTRE_X) ? -iw / 2 : 0.0f;
  const float oy = (n->flags2 & GUI_FLAG2_CENTRE_Y) ? -ih / 2 : 0.0f;
  const float us = n->image_found ? n->image.u_scale : 1.0f;
  const float vs = n->image_found ? n->image.v_scale : 1.0f;
  Rect r = placed(p, ox, oy, ox + iw, oy + ih, 0, 0, us, vs);
  // A full-width strip reaches across the extra width of a wide window.
  const float o = gui_widescreen_offset();
  const float sw = iw * p.s, sh = ih * p.s;
  // Maps 0..640 onto -o..640 + o. With o = 80, k = 800 / 640 = 1.25, so x 0 becomes -80 and x 640
  // becomes 720. Tall pictures and widgets with a 2D transform are left out.
  if (n->image_found && o > 0 && !n->transform_2d && sh < 400 && sw >= 636 && sw <= 660) {
    const float k = (2 * o + 640) / 640;
    r.x0 = r.x0 * k - o;
    r.x1 = r.x1 * k - o;
  }
  float color[4];
  with_alpha(color, n->color, A);
  emit_rect(w, r, color, n->image_found ? n->image.bundle : nullptr, n->image.index,
            (n->flags3 & GUI_FLAG3_ADDITIVE) ? 1 : 0);
}

void draw_text_widget(GuiDrawWriter* w, const GuiGameContext* ctx, const GuiGameNode* n, float X, float Y, float S,
                      float parent_scale, float A) {
  if (!n->text[0] || !n->font) return;
  const float s = n->text_scale;
  const float sd = s > 0 ? s : 1.0f;
  GuiTextSettings st;
  st.font = n->font;
  st.halign = n->halign;
  st.valign = n->valign;
  st.spacing = gui_text_spacing(n);
  st.line_mode = n->line_mode;
  // The layout works in units before the text scale, so limits are divided by it: a maximum width
  // of 300 at text scale 1.5 becomes 200, which the final scale enlarges again.
  st.line_spacing = gui_text_line_spacing(n) / sd;
  st.max_width = n->max_width / sd;
  st.wrap_width = s > 0 && n->wrap_width > 0 ? n->wrap_width / s : 0.0f;
  st.slant = gui_text_slant(n);
  float color[4], shadow[4], font_color[4];
  gui_unpack_color_abgr(n->font->text_color, font_color);
  with_alpha(color, n->text_color_flag ? n->text_color : font_color, A);
  gui_unpack_color_abgr(n->font->shadow_color, font_color);
  with_alpha(shadow, font_color, A);
  // Item offsets count in the parent's units, hence parent_scale and not S, which includes the
  // widget's own scale.
  gui_draw_text(w, ctx, &st, n->text, X + n->item_offset_x * parent_scale, Y + n->item_offset_y * parent_scale,
                s * n->item_scale * S, color, shadow, n->font->shadow_x, n->font->shadow_y);
}

void draw_slider(GuiDrawWriter* w, const GuiGameNode* n, const Place& p, float A) {
  GuiShapeRect r[2];
  const int count = gui_slider_rects(n, r);
  float color[4];
  for (int i = 0; i < count; i++) {
    with_alpha(color, i == 0 ? n->bar_color : n->mask_color, A);
    emit_rect(w, placed(p, r[i].x0, r[i].y0, r[i].x1, r[i].y1, r[i].u0, 0, r[i].u1, 1), color, nullptr, 0, 0);
  }
}

// An item through four local corners (top-left, top-right, bottom-right, bottom-left).
void emit_corners(GuiDrawWriter* w, const Place& p, const float lx[4], const float ly[4], const float u[4],
                  const float v[4], const float color[4], const GuiTextureRef* tex) {
  float cx[4], cy[4];
  for (int i = 0; i < 4; i++) {
    cx[i] = p.x + p.s * lx[i];
    cy[i] = p.y + p.s * ly[i];
  }
  gui_emit_draw_item(w, cx, cy, u, v, color, tex->bundle, tex->index);
}

void draw_box(GuiDrawWriter* w, const GuiGameNode* n, const Place& p, float A) {
  if (!n->size_flag || !(n->width > 0) || !(n->height > 0)) return;
  const float bw = n->width, bh = n->height, bb = n->background_bias;
  float color[4];
  with_alpha(color, n->background_color, A);
  emit_rect(w, placed(p, -bb / 2, -bb / 2, bw + bb / 2, bh + bb / 2), color, nullptr, 0, 0);
  const float B = n->border;
  if (!(B > 0)) return;
  // The frame is at least two borders wide and high, so opposite corners do not overlap. A box 20
  // wide with a border of 16 gets a frame 32 wide, wider than the box itself.
  const float W = std::fmax(bw, 2 * B), H = std::fmax(bh, 2 * B);
  with_alpha(color, n->border_color, A);
  if (n->corner_found) {
    const GuiTextureRef& t = n->corner_image;
    GuiShapeRect c[4];
    gui_box_corner_rects(W, H, B, t.u_scale, t.v_scale, c);
    for (const GuiShapeRect& r : c)
      emit_rect(w, placed(p, r.x0, r.y0, r.x1, r.y1, r.u0, r.v0, r.u1, r.v1), color, t.bundle, t.index, 0);
  }
  if (n->side_found) {
    const GuiTextureRef& t = n->side_image;
    const float us = t.u_scale, vs = t.v_scale;
    GuiShapeRect e[2];
    gui_box_edge_rects(W, H, B, us, vs, e);
    for (const GuiShapeRect& r : e)
      emit_rect(w, placed(p, r.x0, r.y0, r.x1, r.y1, r.u0, r.v0, r.u1, r.v1), color, t.bundle, t.index, 0);
    // The side edges: the texture turned a quarter turn, its outer side at the box's edge.
    const float lx[4] = {0, B, B, 0}, ly[4] = {B, B, H - B, H - B};
    // u runs down the edge and v across it; v = vs falls on x = 0 here and on x = W at the right
    // edge, which mirrors the left.
    const float lu[4] = {0, 0, us, us}, lv[4] = {vs, 0, 0, vs};
    emit_corners(w, p, lx, ly, lu, lv, color, &t);
    const float rx[4] = {W - B, W, W, W - B};
    const float ru[4] = {0, 0, us, us}, rv[4] = {0, vs, vs, 0};
    emit_corners(w, p, rx, ly, ru, rv, color, &t);
  }
}

// A negative index gives the first child and one past the end gives null; invisible children count
// too.
const GuiGameNode* list_entry(const GuiGameNode* list, int32_t index) {
  const GuiGameNode* e = list->first_child;
  while (e && index-- > 0) e = e->next_sibling;
  return e;
}

// The bar under the selected entry of a list, one bar per wrapped line.
void draw_list_highlight(GuiDrawWriter* w, const GuiGameContext* ctx, const GuiGameNode* list, const Place& p,
                         float A) {
  if (!list->highlight_found && !list->endcap_found) return;
  const GuiGameNode* e = list_entry(list, list->list_selection < 0 ? 0 : list->list_selection);
  if (!e || e->type != GUI_GAME_NODE_TEXT || !e->visible || !e->text[0] || !e->font) return;
  float color[4];
  with_alpha(color, list->selector_color, A);
  // The record has no flag of its own for a pulsing selector: the list's pulse flag serves.
  if (list->flags & GUI_FLAG_PULSE) color[3] *= pulse(w->time);
  GuiShapeRect bars[GUI_MAX_TEXT_LINES];
  float cap_full = 0;
  const int n = gui_highlight_bars(ctx, list, e, bars, &cap_full);
  const GuiTextureRef& cap = list->endcap_image;
  const GuiTextureRef& hi = list->highlight_image;
  for (int k = 0; k < n; k++) {
    const float x0 = bars[k].x0, y0 = bars[k].y0, x1 = bars[k].x1, y1 = bars[k].y1;
    if (!list->endcap_found) {
      emit_rect(w, placed(p, x0, y0, x1, y1, 0, 0, hi.u_scale, hi.v_scale), color, hi.bundle, hi.index, 0);
    } else {
      const float cw = cap.used_width;
      emit_rect(w, placed(p, x0, y0, x0 + cw, y1, 0, 0, cap.u_scale, cap.v_scale), color, cap.bundle, cap.index, 0);
      // The right cap is the same picture mirrored, by swapping its u ends.
      emit_rect(w, placed(p, x1 - cw, y0, x1, y1, cap.u_scale, 0, 0, cap.v_scale), color, cap.bundle, cap.index, 0);
      if (list->highlight_found)
        emit_rect(w, placed(p, x0 + cw, y0, x1 - cw, y1, 0, 0, hi.u_scale, hi.v_scale), color, hi.bundle, hi.index,
                  0);
    }
  }
}

// Like every other kind, a list's background and a line take the widget's alpha (its own times
// its parents', with fades and pulse): a panel that fades in or out takes its line with it.
void draw_list(GuiDrawWriter* w, const GuiGameContext* ctx, const GuiGameNode* n, const Place& p, float A) {
  // Background first, then the highlight; draw_tree adds the children after both, so the entry
  // texts follow their bar in the item order.
  if (n->size_flag && n->color[3] > 0) {
    float color[4];
    with_alpha(color, n->color, A);
    emit_rect(w, placed(p, 0, 0, n->width, n->height), color, nullptr, 0, 0);
  }
  draw_list_highlight(w, ctx, n, p, A);
}

void draw_line_widget(GuiDrawWriter* w, const GuiGameNode* n, const Place& p, float A) {
  GuiShapeRect r;
  if (!gui_line_rect(n, &r)) return;
  float color[4];
  with_alpha(color, n->color, A);
  emit_rect(w, placed(p, r.x0, r.y0, r.x1, r.y1), color, nullptr, 0, 0);
}

// Turns the items from `first` on by the widget's 2 x 2 matrix about (X, Y).
void transform_items(GuiDrawWriter* w, int32_t first, const GuiGameNode* n, float X, float Y) {
  // The matrix works on offsets from the widget's origin. The quarter turn {0, 1, -1, 0} sends the
  // offset (10, 0) to (0, 10), which is clockwise on a screen with y down.
  const float m00 = n->rotation[0], m01 = n->rotation[1], m10 = n->rotation[2], m11 = n->rotation[3];
  for (int32_t i = first; i < w->count; i++) {
    GuiDrawItem* it = &w->items[i];
    if (!it->corner_form) {
      const float cx[4] = {it->x0 + it->top_shear, it->x1 + it->top_shear, it->x1, it->x0};
      const float cy[4] = {it->y0, it->y0, it->y1, it->y1};
      const float cu[4] = {it->s0, it->s1, it->s1, it->s0};
      const float cv[4] = {it->t0, it->t0, it->t1, it->t1};
      std::memcpy(it->corner_x, cx, sizeof cx);
      std::memcpy(it->corner_y, cy, sizeof cy);
      std::memcpy(it->corner_s, cu, sizeof cu);
      std::memcpy(it->corner_t, cv, sizeof cv);
      it->corner_form = 1;
      // The shear now sits in the two top corners, so it is cleared to keep it from counting
      // twice.
      it->top_shear = 0;
    }
    for (int c = 0; c < 4; c++) {
      const float dx = it->corner_x[c] - X, dy = it->corner_y[c] - Y;
      it->corner_x[c] = X + m00 * dx + m10 * dy;
      it->corner_y[c] = Y + m01 * dx + m11 * dy;
    }
    // gui_shift_pass reads these bounds, so they must follow the turned corners.
    it->x0 = std::fmin(std::fmin(it->corner_x[0], it->corner_x[1]), std::fmin(it->corner_x[2], it->corner_x[3]));
    it->x1 = std::fmax(std::fmax(it->corner_x[0], it->corner_x[1]), std::fmax(it->corner_x[2], it->corner_x[3]));
    it->y0 = std::fmin(std::fmin(it->corner_y[0], it->corner_y[1]), std::fmin(it->corner_y[2], it->corner_y[3]));
    it->y1 = std::fmax(std::fmax(it->corner_y[0], it->corner_y[1]), std::fmax(it->corner_y[2], it->corner_y[3]));
  }
}

// Parent values arrive as arguments, so only the clip needs undoing after each node. For a parent
// at x 100 with scale 2, a child with x 10 and scale 0.5 lands at 120 with total scale 1.
void draw_tree(GuiDrawWriter* w, const GuiGameContext* ctx, const GuiGameNode* node, float px, float py, float ps,
               float pa) {
  for (const GuiGameNode* n = node; n; n = n->next_sibling) {
    if (!n->visible) continue;
    const float S = n->scale * ps;
    const float X = n->x * ps + px;
    const float Y = n->y * ps + py;
    float A = n->alpha * pa;
    if (n->flags & GUI_FLAG_PULSE) A *= pulse(w->time);

    const int32_t saved_on = w->clip_on;
    const float saved_min = w->clip_min_x, saved_max = w->clip_max_x;
    // A widget's clip replaces the enclosing one instead of intersecting it, and its limits are
    // absolute, so X and S do not enter.
    if (n->clip) {
      w->clip_on = 1;
      w->clip_min_x = n->clip_min_x;
      w->clip_max_x = n->clip_max_x;
      // A clip that covers the full 640 width is opened by the widescreen offset: with o = 80,
      // 0..640 becomes -80..720. Otherwise a strip stretched by draw_image would be cut at the old
      // sides.
      if (n->clip_min_x <= 0 && n->clip_max_x >= 640) {
        const float o = gui_widescreen_offset();
        w->clip_min_x -= o;
        w->clip_max_x += o;
      }
    }

    const int32_t first = w->count;
    const Place p{X, Y, S};
    switch (n->type) {
      case GUI_GAME_NODE_IMAGE: draw_image(w, n, p, A); break;
      case GUI_GAME_NODE_TEXT: draw_text_widget(w, ctx, n, X, Y, S, ps, A); break;
      case GUI_GAME_NODE_SLIDER: draw_slider(w, n, p, A); break;
      case GUI_GAME_NODE_BOX: draw_box(w, n, p, A); break;
      case GUI_GAME_NODE_LIST: draw_list(w, ctx, n, p, A); break;
      case GUI_GAME_NODE_LINE: draw_line_widget(w, n, p, A); break;
      default: break;
    }
    draw_tree(w, ctx, n->first_child, X, Y, S, A);
    // Runs after the children so that they turn with the widget; clipping was already done in
    // unturned coordinates.
    if (n->transform_2d) transform_items(w, first, n, X, Y);

    w->clip_on = saved_on;
    w->clip_min_x = saved_min;
    w->clip_max_x = saved_max;
  }
}

}  // namespace

void gui_draw_screen_tree(GuiDrawWriter* writer, const GuiGameContext* ctx, const GuiGameNode* widget,
                          float parent_x, float parent_y, float parent_scale, float parent_alpha) {
  if (!writer || !widget) return;
  draw_tree(writer, ctx, widget, parent_x, parent_y, parent_scale, parent_alpha);
}

void gui_draw_text(GuiDrawWriter* writer, const GuiGameContext* ctx, const GuiTextSettings* st, const char* text,
                   float x, float y, float scale, const float color[4], const float shadow_color[4],
                   int32_t shadow_dx, int32_t shadow_dy) {
  if (!writer || !st || !text || !text[0] || !st->font || !st->font->loaded || !color) return;
  GuiTextLine lines[GUI_MAX_TEXT_LINES];
  GuiTextPlacement at;
  gui_place_text(ctx, st, text, lines, &at);
  const float g = at.g;
  const int shadow = (shadow_dx != 0 || shadow_dy != 0) && shadow_color;
  for (int i = 0; i < at.count; i++) {
    LineLayout lay;
    lay.g = g;
    lay.line_height = at.glyph_height;
    lay.left = at.left[i];
    lay.glyph_top = at.glyph_top[i];
    // Each line's shadow goes just before its own glyphs. The offset takes the shrink here and the
    // scale in draw_line: 2 at g = 0.5 and scale 3 gives 3 units.
    if (shadow)
      draw_line(writer, ctx, st, &lines[i], lay, x, y, scale, shadow_color, (float)shadow_dx * g, (float)shadow_dy * g,
                0);
    draw_line(writer, ctx, st, &lines[i], lay, x, y, scale, color, 0, 0, 1);
  }
}

void gui_emit_draw_item(GuiDrawWriter* w, const float corner_x[4], const float corner_y[4], const float corner_u[4],
                        const float corner_v[4], const float color[4], const Bundle* bundle, int32_t texture_index) {
  if (!w || !w->items || w->count >= w->capacity || !color || !(color[3] > 0)) return;
  float xa = std::fmin(std::fmin(corner_x[0], corner_x[1]), std::fmin(corner_x[2], corner_x[3]));
  float xb = std::fmax(std::fmax(corner_x[0], corner_x[1]), std::fmax(corner_x[2], corner_x[3]));
  // Corners 0 and 2 are opposite, so they span the u range even where the texture is turned and
  // corners 0 and 1 share a u, as at a box's side edges.
  float u0 = corner_u[0], u1 = corner_u[2];
  if (!clip_span(w, &xa, &xb, &u0, &u1)) return;
  GuiDrawItem* it = next_item(w, color);
  it->x0 = xa;
  it->x1 = xb;
  it->y0 = std::fmin(std::fmin(corner_y[0], corner_y[1]), std::fmin(corner_y[2], corner_y[3]));
  it->y1 = std::fmax(std::fmax(corner_y[0], corner_y[1]), std::fmax(corner_y[2], corner_y[3]));
  it->s0 = u0;
  it->t0 = corner_v[0];
  it->s1 = u1;
  it->t1 = corner_v[2];
  it->bundle = bundle;
  it->texture = bundle ? texture_index : 0;
  it->corner_form = 1;
  std::memcpy(it->corner_x, corner_x, sizeof it->corner_x);
  std::memcpy(it->corner_y, corner_y, sizeof it->corner_y);
  std::memcpy(it->corner_s, corner_u, sizeof it->corner_s);
  std::memcpy(it->corner_t, corner_v, sizeof it->corner_t);
  w->count++;
}

int gui_shift_pass(GuiDrawItem* items, int count) {
  const float o = gui_widescreen_offset();
  if (!items || !(o > 0) || count <= 0) return count;
  float lo = items[0].x0, hi = items[0].x0;
  for (int i = 0; i < count; i++) {
    lo = std::fmin(lo, std::fmin(items[i].x0, items[i].x1));
    hi = std::fmax(hi, std::fmax(items[i].x0, items[i].x1));
  }
  // The whole pass moves as one, judged by the centre of its bounds. With o = 80, a pass from 20
  // to 120 has centre 70, below 213.33, and moves left by 80; a full-width pass has centre 320 and
  // stays.
  const float c = (lo + hi) / 2;
  float d = c < THIRD_OF_WIDTH ? -o : c > TWO_THIRDS_OF_WIDTH ? o : 0.0f;
  if (d == 0) return count;
  for (int i = 0; i < count; i++) {
    items[i].x0 += d;
    items[i].x1 += d;
    for (int k = 0; k < 4; k++) items[i].corner_x[k] += d;
  }
  return count;
}
