/*
 * Turns a widget tree into a flat run of quads in overlay order: a widget comes before its
 * children, and an earlier sibling before a later one. gui_draw_tree combines the parent's
 * transform, alpha and placement mode with the widget's own, hands the result to the drawing
 * function for its kind, then recurses. Those functions append to the buffer in GuiDrawContext,
 * whose slant, additive and full_window values are read by make_quad, so they must be set before
 * it and put back afterwards. gui_quads_to_items is a separate second step over the finished
 * quads.
 */
#include "gui/gui_frontend_draw.h"

#include "gui/gui_resources.h"
#include "gui/gui_shapes.h"
#include "gui/gui_text.h"
#include "gui/gui_tree.h"
#include "common/whole_number.h"

#include <cmath>
#include <cstring>

namespace {

const float PI = 3.14159265358979f;

// Swings between 0.6 and 1.0 with a period of one second: 0.6 at t = 0, 0.8 at 0.25 and 1.0 at
// 0.5.
float pulse(float t) { return 0.8f - 0.2f * std::cos(2.0f * PI * t); }

void apply(const GuiTransform& t, float x, float y, float* ox, float* oy) {
  *ox = t.m00 * x + t.m10 * y + t.tx;
  *oy = t.m01 * x + t.m11 * y + t.ty;
}

// K = P's 2 x 2 times the local 2 x 2 (columns (l0, l1) and (l2, l3)).
GuiTransform compose(const GuiTransform& p, const float l[4]) {
  GuiTransform k;
  k.m00 = p.m00 * l[0] + p.m10 * l[1];
  k.m01 = p.m01 * l[0] + p.m11 * l[1];
  k.m10 = p.m00 * l[2] + p.m10 * l[3];
  k.m11 = p.m01 * l[2] + p.m11 * l[3];
  // The translation stays zero here because it depends on the placement mode; gui_draw_tree fills
  // it in on both of its branches.
  k.tx = k.ty = 0;
  return k;
}

// Scales the linear part only, so the local origin stays on the same screen point.
GuiTransform scaled(const GuiTransform& t, float s) {
  return GuiTransform{t.m00 * s, t.m01 * s, t.m10 * s, t.m11 * s, t.tx, t.ty};
}

void with_alpha(float out[4], const float color[4], float alpha) {
  out[0] = color[0];
  out[1] = color[1];
  out[2] = color[2];
  out[3] = color[3] * alpha;
}

// The tolerance is absolute and absorbs the rounding left by composed scales and rotations.
int near0(float v) { return std::fabs(v) <= 0.001f; }

// A quad of the local rectangle through the transform, not yet appended.
GuiQuad make_quad(const GuiDrawContext* dc, const GuiTransform& t, float x0, float y0, float x1, float y1, float ul,
                  float vt, float ur, float vb, const float color[4], const Bundle* bundle, int32_t texture) {
  GuiQuad q;
  // The slant moves only the two top corners, and does so in local units, so the lean is scaled
  // and turned with the rest of the rectangle.
  const float lx[4] = {x0 + dc->slant, x1 + dc->slant, x1, x0};
  const float ly[4] = {y0, y0, y1, y1};
  for (int c = 0; c < 4; c++) apply(t, lx[c], ly[c], &q.corner_x[c], &q.corner_y[c]);
  const float u[4] = {ul, ur, ur, ul}, v[4] = {vt, vt, vb, vb};
  std::memcpy(q.corner_u, u, sizeof u);
  std::memcpy(q.corner_v, v, sizeof v);
  q.r = color[0];
  q.g = color[1];
  q.b = color[2];
  q.a = color[3];
  q.bundle = bundle;
  q.texture = texture;
  // Both flags are taken from the context at this moment; a change made after this call does not
  // reach the quad.
  q.additive = dc->additive;
  q.full_window = dc->full_window;
  return q;
}

// A null buffer counts as full, so such a pass appends nothing.
int room(const GuiDrawContext* dc) { return dc->quads && dc->count < dc->capacity; }

// Drops the quad without notice when the buffer is full or its alpha is zero, negative or NaN.
void push(GuiDrawContext* dc, const GuiQuad& q) {
  if (room(dc) && q.a > 0.0f) dc->quads[dc->count++] = q;
}

void quad_bounds(const GuiQuad& q, float* x0, float* y0, float* x1, float* y1) {
  *x0 = *x1 = q.corner_x[0];
  *y0 = *y1 = q.corner_y[0];
  // The whole set of corners is compared because a turned or mirrored transform can put any of
  // them outermost.
  for (int c = 1; c < 4; c++) {
    *x0 = std::fmin(*x0, q.corner_x[c]);
    *x1 = std::fmax(*x1, q.corner_x[c]);
    *y0 = std::fmin(*y0, q.corner_y[c]);
    *y1 = std::fmax(*y1, q.corner_y[c]);
  }
}

void shift_x(GuiQuad* q, float d) {
  for (int c = 0; c < 4; c++) q->corner_x[c] += d;
}

// An image's quad with the widescreen rules: full-screen plain rectangles, frost backdrops and
// full-width strips reach into the extra width of a wide window.
void emit_image_quad(GuiDrawContext* dc, const GuiTransform& t, GuiQuad q) {
  if (!room(dc) || !(q.a > 0.0f)) return;
  float x0, y0, x1, y1;
  quad_bounds(q, &x0, &y0, &x1, &y1);
  // Only the linear part is compared with the identity; the position is tested through the corners
  // below.
  const int identity = near0(t.m00 - 1) && near0(t.m01) && near0(t.m10) && near0(t.m11 - 1);
  // With no turn or skew and a positive x scale, corners 1 and 2 are the right-hand ones, which
  // the widening below relies on.
  const int axis = near0(t.m01) && near0(t.m10) && t.m00 > 0;
  const float o = dc->widescreen_offset;
  // With no bundle, index -1 is the movie picture: a textured quad, never a plain fill.
  const int textured = q.bundle || q.texture == -1;
  if (!textured && identity && std::fabs(q.corner_x[0]) <= 0.5f && std::fabs(q.corner_y[0]) <= 0.5f &&
      x1 - x0 >= 639.5f && y1 - y0 >= 479.5f) {
    // A plain fill covering the 640 by 480 screen grows by a full screen width on both sides, so
    // 0..640 becomes -640..1280. This happens whatever the widescreen offset is.
    for (int c = 0; c < 4; c++) q.corner_x[c] += (c == 1 || c == 2) ? 640.0f : -640.0f;
    q.full_window = 1;
  } else if (!dc->full_window && o > 0) {
    if (dc->frost) {
      q.full_window = 1;
      // An upright frost quad is repeated one screen to the left and one to the right. The
      // original follows through the push at the end, so 0..640 ends up covering -640..1280.
      if (axis) {
        GuiQuad left = q, right = q;
        shift_x(&left, -640.0f);
        shift_x(&right, 640.0f);
        push(dc, left);
        push(dc, right);
      } else {
        // A turned, skewed or mirrored quad is moved instead of repeated, towards the side its
        // centre lies on: a centre at 100 goes left by the offset, one at 320 or more goes right.
        shift_x(&q, (x0 + x1) / 2 < 320.0f ? -o : o);
      }
    } else if (textured && axis && t.m11 > 0 && x0 >= -10.0f && x0 <= 1.0f && x1 >= 639.0f && x1 <= 650.0f) {
      q.full_window = 1;
      // Tall pictures have their edges moved outwards; lower strips are stretched about x = 320.
      // With an offset of 80, 0..640 becomes -80..720 either way, but an edge at -10 lands on -90
      // by the first rule and on -92.5 by the second.
      if (y1 - y0 >= 400.0f) {
        for (int c = 0; c < 4; c++) q.corner_x[c] += (c == 1 || c == 2) ? o : -o;
      } else {
        for (int c = 0; c < 4; c++) q.corner_x[c] = q.corner_x[c] * (640.0f + 2 * o) / 640.0f - o;
      }
    }
  }
  push(dc, q);
}

// --- widget kinds ------------------------------------------------------------------------

void draw_image(GuiDrawContext* dc, const GuiNode* n, const GuiTransform& t, float A) {
  float iw = 0, ih = 0;
  // An explicit size wins over the image's own. With neither, the size stays zero and the checks
  // below return before anything is drawn.
  if (n->size_flag) {
    iw = n->width;
    ih = n->height;
  } else if (n->image_found) {
    iw = n->image.used_width;
    ih = n->image.used_height;
  }
  const float ox = (n->flags2 & GUI_FLAG2_CENTRE_X) ? -iw / 2 : 0.0f;
  const float oy = (n->flags2 & GUI_FLAG2_CENTRE_Y) ? -ih / 2 : 0.0f;
  // The movie is tested before the image flags, so a video widget shows it even with
  // GUI_FLAG3_NO_IMAGE set. Only the alpha of the widget's colour is used, which leaves the
  // picture untinted.
  if (n->video && dc->movie_picture && iw > 0 && ih > 0) {
    const float white[4] = {1, 1, 1, n->color[3] * A};
    emit_image_quad(dc, t, make_quad(dc, t, ox, oy, ox + iw, oy + ih, 0, 0, 1, 1, white, nullptr, -1));
    return;
  }
  if (n->flags3 & GUI_FLAG3_NO_IMAGE) return;
  if ((n->flags & GUI_FLAG_ONLY_IF_FOUND) && !n->image_found) return;
  // A widget with a size but no image carries on and becomes a plain fill, with a null bundle and
  // texture 0.
  if (!n->size_flag && !n->image_found) return;
  const float us = n->image_found ? n->image.u_scale : 1.0f;
  const float vs = n->image_found ? n->image.v_scale : 1.0f;
  float color[4];
  with_alpha(color, n->color, A);
  // Must come before make_quad, which copies the flag; gui_draw_tree clears it once the widget is
  // done.
  dc->additive = (n->flags3 & GUI_FLAG3_ADDITIVE) ? 1 : 0;
  const Bundle* bundle = n->image_found ? n->image.bundle : nullptr;
  emit_image_quad(dc, t, make_quad(dc, t, ox, oy, ox + iw, oy + ih, 0, 0, us, vs, color, bundle,
                                   bundle ? n->image.index : 0));
}

// The settings shared by the shadow and main passes of one text, so both move the pen by the same
// amounts.
struct TextPass {
  const GuiContext* gui;
  const GuiFont* font;
  GuiTransform t;      // local text units to screen
  float spacing;
  float slant;
};

// Moves a pen along the line in local units and appends a quad for each icon or glyph it draws.
// The shadow pass (main_pass 0) draws no icons but still steps over them, otherwise the glyphs
// after an icon would lose their shadows' alignment.
void draw_text_line(GuiDrawContext* dc, const TextPass& p, const GuiTextLine& line, float left, float glyph_top,
                    float g, float L, const float color[4], float dx, float dy, int main_pass) {
  const GuiFont* font = p.font;
  const char* end = line.start + line.length;
  float pen = left;
  for (const char* c = line.start; c < end;) {
    if (*c == GUI_ICON_MARKER) {
      GuiIconToken tok;
      gui_read_icon_token(c, end, 1, &tok);
      const float side = tok.scale * font->line_height * g;
      GuiTextureRef tex;
      if (main_pass && gui_find_texture(p.gui, tok.name, &tex)) {
        // Centres the icon in the glyph height: with L = 20 and side = 16 it starts 2 units below
        // the glyph top.
        const float top = glyph_top + (L - side) / 2;
        // White keeps the icon's own colours, while its alpha still fades with the text.
        const float white[4] = {1, 1, 1, color[3]};
        // Clears the slant left by the previous glyph, so icons stay upright within slanted text.
        dc->slant = 0;
        push(dc, make_quad(dc, p.t, pen, top, pen + side, top + side, 0, 0, tex.u_scale, tex.v_scale, white,
                           tex.bundle, tex.index));
      }
      pen += side + p.spacing * g;
      c += tok.length;
      continue;
    }
    // The cast matters where char is signed: codes above 127 would otherwise index before the
    // table.
    const GuiGlyph* gl = &font->glyphs[(uint8_t)*c];
    const char ch = *c++;
    // A character the font lacks takes no width at all, whereas a space below moves the pen
    // without adding a quad.
    if (!gl->present) continue;
    if (ch != ' ') {
      const float x0 = pen + gl->left_bearing * g;
      dc->slant = p.slant * g;
      push(dc, make_quad(dc, p.t, x0 + dx, glyph_top + dy, x0 + gl->width * g + dx, glyph_top + L + dy, gl->u_left,
                         gl->v_top, gl->u_right, gl->v_bottom, color, font->texture.bundle, font->texture.index));
    }
    pen += (gl->left_bearing + gl->width + gl->right_bearing + p.spacing) * g;
  }
  // make_quad applies the slant for other widget kinds too, so a value left here would skew
  // whatever is drawn next.
  dc->slant = 0;
}

void draw_text(GuiDrawContext* dc, const GuiContext* gui, const GuiNode* n, const GuiTransform& t, float A) {
  const GuiFont* font = n->font;
  if (!n->text[0] || !font || !font->loaded) return;
  // The transform already contains the widget's own scale. Dividing the entry offset by its size
  // keeps the horizontal shift the same length whatever that scale is; zero falls back to 1.
  float hx = n->hscale_flag ? std::fabs(n->hscale) : n->scale;
  if (!(hx > 0)) hx = 1.0f;
  const float s = n->text_scale;
  const float sd = s > 0 ? s : 1.0f;
  TextPass p;
  p.gui = gui;
  p.font = font;
  // The text and growth scales enlarge the glyphs about the origin. The offset on the next line
  // goes through the unscaled transform, so neither of them stretches it.
  p.t = scaled(t, s * n->item_scale);
  apply(t, n->item_offset_x / hx, n->item_offset_y / hx, &p.t.tx, &p.t.ty);
  p.spacing = (float)gui_text_spacing(n);
  p.slant = gui_text_slant(n);
  // These lengths are meant before the text scale, but placement works in units that are scaled
  // afterwards, so they are divided by it: a max_width of 300 at text_scale 0.5 becomes 600.
  const float line_spacing = gui_text_line_spacing(n) / sd;
  const float max_width = n->max_width / sd;
  const float wrap = s > 0 && n->wrap_width > 0 ? n->wrap_width / s : 0.0f;

  float color[4], shadow[4], packed[4];
  // packed serves both colours in turn, so the text colour has to be copied out before the shadow
  // colour is unpacked into it.
  gui_unpack_color_abgr(font->text_color, packed);
  with_alpha(color, n->text_color_flag ? n->text_color : packed, A);
  gui_unpack_color_abgr(font->shadow_color, packed);
  with_alpha(shadow, n->shadow_flag ? n->shadow_color : packed, A);
  // shadow_flag replaces the font's shadow as a whole, offsets as well as colour.
  const float sdx = (float)(n->shadow_flag ? n->shadow_dx : font->shadow_x);
  const float sdy = (float)(n->shadow_flag ? n->shadow_dy : font->shadow_y);

  GuiTextSettings st;
  st.font = font;
  st.halign = n->halign;
  st.valign = n->valign;
  st.spacing = whole_number(p.spacing);
  st.line_mode = n->line_mode;
  st.line_spacing = line_spacing;
  st.max_width = max_width;
  st.wrap_width = wrap;
  st.slant = p.slant;
  GuiTextLine lines[GUI_MAX_TEXT_LINES];
  GuiTextPlacement at;
  gui_place_text(gui, &st, n->text, lines, &at);
  const float g = at.g, L = at.glyph_height;
  for (int i = 0; i < at.count; i++) {
    // The shadow goes in first so that the text covers it. With both offsets zero it would lie
    // exactly beneath the text, so it is skipped.
    if (sdx != 0 || sdy != 0)
      draw_text_line(dc, p, lines[i], at.left[i], at.glyph_top[i], g, L, shadow, sdx * g, sdy * g, 0);
    draw_text_line(dc, p, lines[i], at.left[i], at.glyph_top[i], g, L, color, 0, 0, 1);
  }
}

void draw_slider(GuiDrawContext* dc, const GuiNode* n, const GuiTransform& t, float A) {
  GuiShapeRect r[2];
  const int count = gui_slider_rects(n, r);
  float color[4];
  for (int i = 0; i < count; i++) {
    // The bar comes first and the mask second, so the mask lies over the bar.
    with_alpha(color, i == 0 ? n->bar_color : n->mask_color, A);
    gui_emit_quad(dc, &t, r[i].x0, r[i].y0, r[i].x1, r[i].y1, r[i].u0, 0, r[i].u1, 1, color, nullptr, 0);
  }
}

// A quad from four local corners with their own coordinates.
void emit_corners(GuiDrawContext* dc, const GuiTransform& t, const float lx[4], const float ly[4], const float u[4],
                  const float v[4], const float color[4], const GuiTextureRef& tex) {
  if (!room(dc) || !(color[3] > 0)) return;
  // make_quad supplies the colour, texture and context flags from an empty rectangle; the corners
  // and texture coordinates are then overwritten, which also discards any slant.
  GuiQuad q = make_quad(dc, t, 0, 0, 0, 0, 0, 0, 0, 0, color, tex.bundle, tex.index);
  for (int c = 0; c < 4; c++) apply(t, lx[c], ly[c], &q.corner_x[c], &q.corner_y[c]);
  std::memcpy(q.corner_u, u, sizeof q.corner_u);
  std::memcpy(q.corner_v, v, sizeof q.corner_v);
  push(dc, q);
}

void draw_box(GuiDrawContext* dc, const GuiNode* n, const GuiTransform& t, float A) {
  if (!n->size_flag || !(n->width > 0) || !(n->height > 0)) return;
  const float bw = n->width, bh = n->height, bb = n->background_bias;
  float color[4];
  with_alpha(color, n->background_color, A);
  // The bias spreads half to each side: a bias of 2 on a 100 by 50 box fills from -1 to 101 and
  // from -1 to 51.
  gui_emit_quad(dc, &t, -bb / 2, -bb / 2, bw + bb / 2, bh + bb / 2, 0, 0, 1, 1, color, nullptr, 0);
  const float B = n->border;
  if (!(B > 0)) return;
  // A box smaller than two borders is widened for the border only, so opposite edges meet at most
  // and do not overlap.
  const float W = std::fmax(bw, 2 * B), H = std::fmax(bh, 2 * B);
  with_alpha(color, n->border_color, A);
  if (!n->corner_found && !n->side_found) {
    // The left and right bars take the full height, and the other two fit between them. Each
    // corner is thus covered once, which keeps a translucent border even in tone.
    gui_emit_quad(dc, &t, 0, 0, B, H, 0, 0, 1, 1, color, nullptr, 0);
    gui_emit_quad(dc, &t, B, H - B, W - B, H, 0, 0, 1, 1, color, nullptr, 0);
    gui_emit_quad(dc, &t, W - B, 0, W, H, 0, 0, 1, 1, color, nullptr, 0);
    gui_emit_quad(dc, &t, B, 0, W - B, B, 0, 0, 1, 1, color, nullptr, 0);
    return;
  }
  if (n->corner_found) {
    const GuiTextureRef& c = n->corner_image;
    GuiShapeRect r[4];
    gui_box_corner_rects(W, H, B, c.u_scale, c.v_scale, r);
    for (const GuiShapeRect& q : r)
      gui_emit_quad(dc, &t, q.x0, q.y0, q.x1, q.y1, q.u0, q.v0, q.u1, q.v1, color, c.bundle, c.index);
  }
  // Corner and side images are independent: with only one of them found, the other part of the
  // border is left undrawn.
  if (n->side_found) {
    const GuiTextureRef& e = n->side_image;
    const float us = e.u_scale, vs = e.v_scale;
    GuiShapeRect r[2];
    gui_box_edge_rects(W, H, B, us, vs, r);
    for (const GuiShapeRect& q : r)
      gui_emit_quad(dc, &t, q.x0, q.y0, q.x1, q.y1, q.u0, q.v0, q.u1, q.v1, color, e.bundle, e.index);
    // The side edges as thin slices across the border, one texture row each.
    const float det = std::fabs(t.m00 * t.m11 - t.m01 * t.m10);
    // The square root of the determinant is the average scale, so this is the border's thickness
    // on screen, rounded and held to 1..32. A border of 8 at scale 1.5 gives 12 slices.
    int slices = whole_number(std::sqrt(det) * B + 0.5f);
    slices = slices < 1 ? 1 : slices > 32 ? 32 : slices;
    // Without corner images the sides run the full height, as nothing else would fill the corners.
    const float top = n->corner_found ? B : 0.0f, bottom = n->corner_found ? H - B : H;
    for (int j = 0; j < slices; j++) {
      const float a = (float)j * B / (float)slices, b = (float)(j + 1) * B / (float)slices;
      const float u[4] = {us / 2, us / 2, us / 2, us / 2};
      // Samples the middle of a texture row, from high v at the outer edge to low v at the inner.
      // Four slices take 0.875, 0.625, 0.375 and 0.125 of the v scale.
      const float vv = (1.0f - ((float)j + 0.5f) / (float)slices) * vs;
      const float v[4] = {vv, vv, vv, vv};
      const float ly[4] = {top, top, bottom, bottom};
      const float left[4] = {a, b, b, a};
      // Mirrors the left side, so slice 0 is again the outermost and both edges shade inwards
      // alike.
      const float right[4] = {W - b, W - a, W - a, W - b};
      emit_corners(dc, t, left, ly, u, v, color, e);
      emit_corners(dc, t, right, ly, u, v, color, e);
    }
  }
}

const GuiNode* list_entry(const GuiNode* list, int32_t index) {
  // Returns null past the end. A negative index would give the first child, so callers rule it out
  // beforehand.
  const GuiNode* e = list->first_child;
  while (e && index-- > 0) e = e->next_sibling;
  return e;
}

void draw_list_highlight(GuiDrawContext* dc, const GuiContext* gui, const GuiNode* list, const GuiTransform& t,
                         float A) {
  if (list->list_selection < 0 || (!list->highlight_found && !list->endcap_found)) return;
  const GuiNode* e = list_entry(list, list->list_selection);
  // The bars are measured from the entry's text, so a selected entry of another kind, or a hidden
  // one, gets no highlight.
  if (!e || e->type != GUI_NODE_TEXT || !e->visible || !e->font) return;
  float color[4];
  with_alpha(color, list->selector_color, A);
  // The record has no flag of its own for a pulsing selector: the list's pulse flag serves.
  if (list->flags & GUI_FLAG_PULSE) color[3] *= pulse(dc->time);
  GuiShapeRect bars[GUI_MAX_TEXT_LINES];
  float cw = 0;  // the end caps are as wide as their image's full texture
  const int n = gui_highlight_bars(gui, list, e, bars, &cw);
  const GuiTextureRef& cap = list->endcap_image;
  const GuiTextureRef& hi = list->highlight_image;
  for (int k = 0; k < n; k++) {
    const float x0 = bars[k].x0, y0 = bars[k].y0, x1 = bars[k].x1, y1 = bars[k].y1;
    if (!list->endcap_found) {  // mirrored in u
      gui_emit_quad(dc, &t, x0, y0, x1, y1, hi.u_scale, 0, 0, hi.v_scale, color, hi.bundle, hi.index);
    } else {
      // One cap image serves both ends: the right one swaps its u range to face the other way, and
      // the highlight fills the gap between them.
      gui_emit_quad(dc, &t, x0, y0, x0 + cw, y1, 0, 0, cap.u_scale, cap.v_scale, color, cap.bundle, cap.index);
      gui_emit_quad(dc, &t, x1 - cw, y0, x1, y1, cap.u_scale, 0, 0, cap.v_scale, color, cap.bundle, cap.index);
      if (list->highlight_found)
        gui_emit_quad(dc, &t, x0 + cw, y0, x1 - cw, y1, 0, 0, hi.u_scale, hi.v_scale, color, hi.bundle, hi.index);
    }
  }
}

// As in game, a list's background and a line take the widget's alpha like every other kind: the
// options page's line fades with its panel.
void draw_list(GuiDrawContext* dc, const GuiContext* gui, const GuiNode* n, const GuiTransform& t, float A) {
  if (n->size_flag && n->color[3] > 0) {
    float color[4];
    with_alpha(color, n->color, A);
    // The background precedes the highlight, and both precede the entries, which gui_draw_tree
    // reaches later as children.
    gui_emit_quad(dc, &t, 0, 0, n->width, n->height, 0, 0, 1, 1, color, nullptr, 0);
  }
  draw_list_highlight(dc, gui, n, t, A);
}

void draw_line(GuiDrawContext* dc, const GuiNode* n, const GuiTransform& t, float A) {
  GuiShapeRect r;
  if (!gui_line_rect(n, &r)) return;
  float color[4];
  with_alpha(color, n->color, A);
  gui_emit_quad(dc, &t, r.x0, r.y0, r.x1, r.y1, 0, 0, 1, 1, color, nullptr, 0);
}

// Compares the whole name without regard to case, so a longer name such as "backgrounds" does not
// match.
int named_background(const GuiNode* w) {
  const char* a = w->name;
  const char* b = "background";
  for (; *a && *b; a++, b++)
    if ((*a | 0x20) != *b) return 0;
  return *a == 0 && *b == 0;
}

// Matches a prefix without regard to case, so "Frost Tiles 2" counts as well. A name that ends
// early fails at its terminator, before anything beyond it is read.
int frost_backdrop(const GuiNode* w) {
  static const char FROST[] = "frost tiles";
  for (int i = 0; i < 11; i++) {
    const char c = w->name[i];
    if (!c) return 0;
    const char lower = (c >= 'A' && c <= 'Z') ? (char)(c + 32) : c;
    if (lower != FROST[i]) return 0;
  }
  return 1;
}

void draw_scene(GuiDrawContext* dc, const GuiNode* n, const GuiTransform& t, float A) {
  if (!(A > 0.01f) || !n->scene_name[0]) return;
  // When the collecting arrays are full the marker is left out too, because markers and collected
  // widgets have to pair up in order.
  if (dc->scene_widgets && dc->scene_count >= dc->scene_capacity) return;
  // An effect directly under the root, or under a widget named "background", is flagged for the
  // full window. This must precede make_quad, which copies the flag.
  if (n->scene_kind == GUI_SCENE_EFFECT && n->parent && (!n->parent->parent || named_background(n->parent)))
    dc->full_window = 1;
  const int before = dc->count;
  const float white[4] = {1, 1, 1, 1};
  GuiQuad q = make_quad(dc, t, 0, 0, 0, 0, 0, 0, 0, 0, white, nullptr, -2);
  // Appended directly with alpha 1, so the marker does not carry the widget's fade. Its four
  // corners coincide at the widget's origin.
  if (room(dc)) dc->quads[dc->count++] = q;
  // The widget is recorded only if its marker went in, which keeps the two sequences in step.
  if (dc->count > before && dc->scene_widgets) {
    // The walk reads the tree; the collected widgets belong to the caller's documents, which it may change.
    dc->scene_widgets[dc->scene_count] = const_cast<GuiNode*>(n);
    dc->scene_documents[dc->scene_count] = dc->document;
    dc->scene_count++;
  }
}

// Lists of two or more entries that stand at one spot show only their selected entry.
const GuiNode* stacked_entry(const GuiNode* list) {
  const GuiNode* first = list->first_child;
  // Null means no filtering, so the caller draws all entries; a single entry needs none.
  if (!first || !first->next_sibling) return nullptr;
  int count = 0;
  for (const GuiNode* e = first; e; e = e->next_sibling, count++)
    if (e->x != first->x || e->y != first->y) return nullptr;
  // A selection past the end also turns the filter off, while a negative one shows the first
  // entry.
  if (list->list_selection >= count) return nullptr;
  return list_entry(list, list->list_selection < 0 ? 0 : list->list_selection);
}

}  // namespace

void gui_emit_quad(GuiDrawContext* dc, const GuiTransform* t, float x0, float y0, float x1, float y1, float u_left,
                   float v_top, float u_right, float v_bottom, const float color[4], const Bundle* bundle,
                   int32_t texture) {
  // Adds the quad without the widescreen rules, which only draw_image applies through
  // emit_image_quad.
  if (!dc || !t || !color || !room(dc) || !(color[3] > 0)) return;
  push(dc, make_quad(dc, *t, x0, y0, x1, y1, u_left, v_top, u_right, v_bottom, color, bundle, texture));
}

void gui_draw_tree(GuiDrawContext* dc, const GuiContext* gui, const GuiNode* widget, const GuiTransform* parent,
                   int pixel_placement, float parent_alpha, const GuiNode* only) {
  if (!dc || !parent) return;
  const GuiTransform& P = *parent;
  for (const GuiNode* n = widget; n; n = n->next_sibling) {
    // Skipping a hidden widget skips its whole subtree as well.
    if (!n->visible || (only && n != only)) continue;
    const float s = n->scale;
    float local[4] = {s, 0, 0, s};
    if (n->transform_2d)
      for (int i = 0; i < 4; i++) local[i] = s * n->rotation[i];
    // hscale replaces the entire first column, including any rotation in it, and a negative value
    // mirrors the widget.
    if (n->hscale_flag) {
      local[0] = n->hscale;
      local[1] = 0;
    }
    GuiTransform K = compose(P, local);
    const int backdrop = n->type == GUI_NODE_BACKDROP;
    int child_placement = pixel_placement;
    if (backdrop && pixel_placement == 0) {
      // Outside a backdrop, translations count in units of 640 pixels and scaling is about the
      // screen centre (320, 240). A backdrop turns this into pixels, taking its own x and y as
      // pixels; under an identity parent its origin is simply (x, y). Its children then use pixel
      // placement.
      K.tx = P.m00 * n->x + P.m10 * n->y + 640.0f * P.tx + 320.0f - (P.m00 * 320.0f + P.m10 * 240.0f);
      K.ty = P.m01 * n->x + P.m11 * n->y + 640.0f * P.ty + 240.0f - (P.m01 * 320.0f + P.m11 * 240.0f);
      child_placement = 1;
    } else {
      apply(P, n->x, n->y, &K.tx, &K.ty);
    }
    // Children inherit K, still in the parent's units. Only the copy used for drawing is
    // converted, otherwise the conversion would be applied again at each level.
    GuiTransform own = K;
    if (pixel_placement == 0 && !backdrop) {
      // Worked example: x = 0.25 under an identity parent gives 160 + 320 - 320 = 160 at scale 1,
      // and 160 + 320 - 160 = 320 at scale 0.5.
      own.tx = 640.0f * K.tx + 320.0f - (K.m00 * 320.0f + K.m10 * 240.0f);
      own.ty = 640.0f * K.ty + 240.0f - (K.m01 * 320.0f + K.m11 * 240.0f);
    }
    float A = n->alpha * parent_alpha;
    // A is also handed down as the parent alpha, so the whole subtree pulses with the widget.
    if (n->flags & GUI_FLAG_PULSE) A *= pulse(dc->time);
    // Saved so that frost covers this subtree only and an enclosing frost backdrop's setting
    // survives a nested one.
    const int saved_frost = dc->frost;
    if (backdrop && frost_backdrop(n)) dc->frost = 1;

    switch (n->type) {
      case GUI_NODE_IMAGE: draw_image(dc, n, own, A); break;
      case GUI_NODE_TEXT: draw_text(dc, gui, n, own, A); break;
      case GUI_NODE_SLIDER: draw_slider(dc, n, own, A); break;
      case GUI_NODE_BOX: draw_box(dc, n, own, A); break;
      case GUI_NODE_LIST: draw_list(dc, gui, n, own, A); break;
      case GUI_NODE_LINE: draw_line(dc, n, own, A); break;
      // Of the scene objects only effects and meshes are drawn; a plain 3-D group still places its
      // subtree, which is where the meshes and effects it groups stand.
      case GUI_NODE_SCENE:
        if (n->scene_kind == GUI_SCENE_EFFECT || n->scene_kind == GUI_SCENE_MESH) draw_scene(dc, n, own, A);
        break;
      default: break;
    }
    // Cleared before the recursion, since the children's quads would otherwise copy this widget's
    // blend and window flags.
    dc->additive = 0;
    dc->full_window = 0;
    // The filter reaches only the list's direct children; deeper levels get their own value from
    // this line.
    const GuiNode* only_child = n->type == GUI_NODE_LIST ? stacked_entry(n) : nullptr;
    gui_draw_tree(dc, gui, n->first_child, &K, child_placement, A, only_child);
    dc->frost = saved_frost;
  }
}

int gui_quads_to_items(const GuiQuad* quads, int count, GuiDrawItem* items, int capacity) {
  if (!quads || !items || count <= 0 || capacity <= 0) return 0;
  const int n = count < capacity ? count : capacity;
  for (int i = 0; i < n; i++) {
    const GuiQuad& q = quads[i];
    GuiDrawItem* it = &items[i];
    // Zeroing gives the fields not set below a defined value, such as top_shear for a quad without
    // shear.
    std::memset(it, 0, sizeof *it);
    float x0, y0, x1, y1;
    quad_bounds(q, &x0, &y0, &x1, &y1);
    // Finds the corners nearest the box's top-left and bottom-right, so a mirrored quad keeps its
    // mirrored texture: flipped in x, corner 1 is top-left, and u running 0..1 comes out as s0 =
    // 1, s1 = 0.
    int tl = 0, br = 0;
    float best_tl = 0, best_br = 0;
    for (int c = 0; c < 4; c++) {
      const float dtl = (q.corner_x[c] - x0) * (q.corner_x[c] - x0) + (q.corner_y[c] - y0) * (q.corner_y[c] - y0);
      const float dbr = (q.corner_x[c] - x1) * (q.corner_x[c] - x1) + (q.corner_y[c] - y1) * (q.corner_y[c] - y1);
      if (c == 0 || dtl < best_tl) {
        best_tl = dtl;
        tl = c;
      }
      if (c == 0 || dbr < best_br) {
        best_br = dbr;
        br = c;
      }
    }
    it->x0 = x0;
    it->y0 = y0;
    it->x1 = x1;
    it->y1 = y1;
    it->s0 = q.corner_u[tl];
    it->t0 = q.corner_v[tl];
    it->s1 = q.corner_u[br];
    it->t1 = q.corner_v[br];
    const float* cx = q.corner_x;
    const float* cy = q.corner_y;
    // Recognises an upright parallelogram, such as a slanted glyph. The box then follows the
    // bottom edge and the top's shift goes into top_shear: a bottom of 100..110 with a top of
    // 103..113 gives x0 = 100, x1 = 110 and shear 3.
    if (cy[0] == cy[1] && cy[2] == cy[3] && cy[0] < cy[3] && cx[0] != cx[3] &&
        std::fabs((cx[1] - cx[0]) - (cx[2] - cx[3])) <= 0.001f) {
      it->x0 = cx[3];
      it->x1 = cx[2];
      it->top_shear = cx[0] - cx[3];
      it->s0 = q.corner_u[0];
      it->t0 = q.corner_v[0];
      it->s1 = q.corner_u[2];
      it->t1 = q.corner_v[2];
    }
    it->r = q.r;
    it->g = q.g;
    it->b = q.b;
    it->a = q.a;
    it->bundle = q.bundle;
    it->texture = q.texture;
    it->additive = q.additive;
    it->pillarbox_exempt = q.full_window;
    it->corner_form = 1;
    std::memcpy(it->corner_x, q.corner_x, sizeof it->corner_x);
    std::memcpy(it->corner_y, q.corner_y, sizeof it->corner_y);
    std::memcpy(it->corner_s, q.corner_u, sizeof it->corner_s);
    std::memcpy(it->corner_t, q.corner_v, sizeof it->corner_t);
  }
  return n;
}
