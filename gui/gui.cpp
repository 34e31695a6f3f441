/*
 * Holds the shared widescreen offset: aspect 16:9 gives 106.67, 4:3 or narrower gives 0.
 */
#include "gui/gui.h"

static float g_widescreen_offset = 0.0f;

float gui_set_widescreen_from_aspect(float aspect) {
  float offset = (aspect * 480.0f - 640.0f) / 2.0f;
  g_widescreen_offset = offset > 0.0f ? offset : 0.0f;
  return g_widescreen_offset;
}

float gui_widescreen_offset() { return g_widescreen_offset; }
