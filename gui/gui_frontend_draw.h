// Front-end drawing: a screen's widget tree carried down with a full 2-D affine transform
// (widgets may be turned, skewed and mirrored) into free quads with four corners each, then
// converted into GuiDrawItems of the interface draw list. Scene-object widgets leave a marker in
// the overlay order where their embedded 3-D view is drawn, and can be collected on the way.
#pragma once
#include <cstdint>

#include "gui/gui.h"
#include "gui/gui_records.h"

// The shell's quad buffer; the front-end's draw list holds fewer items, which bounds a frame.
enum : int32_t { GUI_FRONTEND_MAX_QUADS = 6144 };

// One front-end quad: corners top-left, top-right, bottom-right, bottom-left.
struct GuiQuad {
  float corner_x[4];
  float corner_y[4];
  float corner_u[4];
  float corner_v[4];
  float r, g, b, a;
  const Bundle* bundle;   // null for none
  int32_t texture;        // with a null bundle: -1 the movie picture, -2 the next 3-D view
  int32_t additive;
  int32_t full_window;
};

// An affine map: (x, y) -> (m00 x + m10 y + tx, m01 x + m11 y + ty).
struct GuiTransform {
  float m00, m01, m10, m11, tx, ty;
};
constexpr GuiTransform GUI_IDENTITY = {1, 0, 0, 1, 0, 0};

// The front-end output cursor of one drawing pass.
struct GuiDrawContext {
  GuiQuad* quads;
  int32_t count;
  int32_t capacity;
  GuiNode** scene_widgets;              // null when scene objects are not collected
  const GuiDocument** scene_documents;
  int32_t scene_count;
  int32_t scene_capacity;
  const GuiDocument* document;          // the document being drawn
  float slant;                          // top-edge shift of the quad being emitted (glyphs)
  int32_t additive;                     // copied into every quad; reset after the widget
  int32_t full_window;
  float widescreen_offset;
  int32_t frost;                        // inside a "frost tiles" backdrop
  float time;                           // seconds of the shell's clock: pulsing widgets
  int32_t movie_picture;                // a movie picture is there for the video widgets
};

// Draws the widget, its following siblings and their subtrees under the parent transform;
// pixel_placement is 0 outside backdrops and 1 inside. With `only` set, only that widget among
// the siblings is drawn.
void gui_draw_tree(GuiDrawContext* dc, const GuiContext* gui, const GuiNode* widget, const GuiTransform* parent,
                   int pixel_placement, float parent_alpha, const GuiNode* only);

// Appends the quad of the local rectangle through the transform (the top edge shifted by the
// context's slant); nothing when the context is full or the colour's alpha is not above 0.
void gui_emit_quad(GuiDrawContext* dc, const GuiTransform* t, float x0, float y0, float x1, float y1,
                   float u_left, float v_top, float u_right, float v_bottom, const float color[4],
                   const Bundle* bundle, int32_t texture);

// Converts quads into draw items (bounding box, texture coordinates from the nearest corners, the
// shear of a sheared rectangle, the four corners kept); the count written.
int gui_quads_to_items(const GuiQuad* quads, int count, GuiDrawItem* items, int capacity);
