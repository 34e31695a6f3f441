// The GUI toolkit's services to the main loop and the renderer: the interface draw item, the
// widescreen offsets and the display settings that the option menus start from.
#pragma once
#include "gui/gui_records.h"

#include <cstdint>

struct Bundle;

// One 2D overlay item in the virtual 640 x 480 space (y down).
struct GuiDrawItem {
  float x0, y0, x1, y1;
  float s0, t0, s1, t1;
  float r, g, b, a;
  const Bundle* bundle;   // texture bundle, null for none
  int32_t texture;        // name index; with a null bundle -1 is the movie picture, -2 the next embedded view
  float top_shear;        // added to x of the two top corners
  int32_t additive;
  int32_t pillarbox_exempt;
  int32_t corner_form;    // draw the four corners below instead of the rectangle
  float corner_x[4];
  float corner_y[4];
  float corner_s[4];
  float corner_t[4];
};

// The display settings handed to the front-end and the first HUD, in this order; the option
// menus edit copies of them.
struct GraphicsSnapshot {
  int32_t ambient_occlusion;  // 0 or 1
  int32_t smaa;               // 0..4
  int32_t msaa;               // 0, 2, 4 or 8 samples
  int32_t anisotropy;         // 1, 2, 4, 8 or 16
  int32_t mipmaps;            // 0 or 1
  int32_t fullscreen;         // 0 or 1
  int32_t vsync;              // 0 or 1
  int32_t language;           // 0..7
};

// One row of the option menus' graphics page (front-end and pause menu alike): its title, entry
// texts, their values and the default entry; the rows follow the snapshot's fields.
enum { GRAPHICS_ROW_COUNT = 7, GRAPHICS_MAX_ENTRIES = 5 };
struct GraphicsRow {
  const char* title;
  int32_t count;
  const char* entries[GRAPHICS_MAX_ENTRIES];
  int32_t values[GRAPHICS_MAX_ENTRIES];
  int32_t default_entry;
};
extern const GraphicsRow GRAPHICS_ROWS[GRAPHICS_ROW_COUNT];

// Stores and returns the in-game widescreen offset max(0, (aspect x 480 - 640) / 2).
float gui_set_widescreen_from_aspect(float aspect);
float gui_widescreen_offset();
