// In-game drawing: a screen's widget tree turned straight into GuiDrawItems of the interface
// draw list (virtual 640 x 480, y down), with clip ranges, glyph layout, clipped emission and
// the widescreen shift of one pass.
#pragma once
#include "gui/gui.h"
#include "gui/gui_records.h"

// The output cursor of one drawing call; the caller sets it up with the clip off.
struct GuiDrawWriter {
  GuiDrawItem* items;  // the first free item
  int32_t count;       // items written so far
  int32_t capacity;    // items that may be written
  int32_t clip_on;
  float clip_min_x;    // absolute virtual x
  float clip_max_x;
  float slant;         // shear of glyph items while a text is laid out, 0 otherwise
  float time;          // seconds of the caller's clock: drives pulsing widgets
};

// What text drawing needs, filled from a text widget (or by the caller) for each text.
struct GuiTextSettings {
  const GuiFont* font;
  int32_t halign;       // 0 left, 1 centre, 2 right
  int32_t valign;       // 0 top, 1 middle, 2 bottom
  int32_t spacing;      // character spacing
  int32_t line_mode;    // 0 left, 1 centre, 2 right, 3 each line by the horizontal alignment
  float line_spacing;
  float max_width;
  float wrap_width;     // 0 for none
  float slant;
};

// Draws the widget, the widgets following it as siblings and all their subtrees.
void gui_draw_screen_tree(GuiDrawWriter* writer, const GuiGameContext* ctx, const GuiGameNode* widget,
                          float parent_x, float parent_y, float parent_scale, float parent_alpha);

// Lays a text out into glyph items at (x, y) with the scale; the shadow pass runs only when
// shadow_dx or shadow_dy is not 0.
void gui_draw_text(GuiDrawWriter* writer, const GuiGameContext* ctx, const GuiTextSettings* settings,
                   const char* text, float x, float y, float scale, const float color[4],
                   const float shadow_color[4], int32_t shadow_dx, int32_t shadow_dy);

// Appends one clipped item with four free corners (top-left, top-right, bottom-right,
// bottom-left); its rectangle is their bounding box.
void gui_emit_draw_item(GuiDrawWriter* writer, const float corner_x[4], const float corner_y[4],
                        const float corner_u[4], const float corner_v[4], const float color[4],
                        const Bundle* bundle, int32_t texture_index);

// Moves a pass that lies in the left third of the screen left by the widescreen offset, one in
// the right third right; the count, unchanged.
int gui_shift_pass(GuiDrawItem* items, int count);
