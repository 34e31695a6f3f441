/*
 * Plays timed widget animations for the results screens and formats their numbers. The anim
 * builders fill a list whose entries begin with the widget's current pose at both ends and then
 * replace just the values to animate. Once the list is built, anim_apply_start sets the opening
 * pose, and repeated anim_step calls with a rising time move the widgets to their end.
 */
#include "hud/results_anim.h"

#include "hud/ingame_menu.h"

#include <cstdio>

MenuAnim* anim_add(MenuAnimList* list, GuiGameNode* widget, float start, float end) {
  // A null result means no widget or no room; the builders pass it on, so a missing widget just
  // drops its animation.
  if (!widget || list->count >= list->capacity || list->count >= RESULTS_INTRO_MAX) return nullptr;
  MenuAnim* a = &list->entries[list->count++];
  *a = MenuAnim{};
  a->widget = widget;
  a->start = start;
  a->end = end;
  a->from[0] = a->to[0] = widget->x;
  a->from[1] = a->to[1] = widget->y;
  a->from[2] = a->to[2] = widget->z;
  a->from_scale = a->to_scale = widget->scale;
  a->from_alpha = a->to_alpha = widget->alpha;
  return a;
}

// An entry moving one coordinate (0 x, 1 y) between two values.
static MenuAnim* anim_axis(MenuAnimList* list, GuiGameNode* widget, float start, float end, int axis, float from,
                           float to) {
  MenuAnim* a = anim_add(list, widget, start, end);
  if (a) {
    a->from[axis] = from;
    a->to[axis] = to;
  }
  return a;
}

MenuAnim* anim_x(MenuAnimList* list, GuiGameNode* widget, float start, float end, float from, float to) {
  return anim_axis(list, widget, start, end, 0, from, to);
}

MenuAnim* anim_y(MenuAnimList* list, GuiGameNode* widget, float start, float end, float from, float to) {
  return anim_axis(list, widget, start, end, 1, from, to);
}

MenuAnim* anim_xy(MenuAnimList* list, GuiGameNode* widget, float start, float end, float x0, float y0, float x1,
                  float y1) {
  MenuAnim* a = anim_x(list, widget, start, end, x0, x1);
  if (a) {
    a->from[1] = y0;
    a->to[1] = y1;
  }
  return a;
}

MenuAnim* anim_alpha(MenuAnimList* list, GuiGameNode* widget, float start, float end, float from, float to) {
  MenuAnim* a = anim_add(list, widget, start, end);
  if (a) {
    a->from_alpha = from;
    a->to_alpha = to;
  }
  return a;
}

// Writes position, scale and alpha together, even unchanged ones, so if two entries drive one
// widget in the same step, the later one wins.
static void apply(MenuAnim* a, float f) {
  GuiGameNode* w = a->widget;
  w->x = a->from[0] + (a->to[0] - a->from[0]) * f;
  w->y = a->from[1] + (a->to[1] - a->from[1]) * f;
  w->z = a->from[2] + (a->to[2] - a->from[2]) * f;
  w->scale = a->from_scale + (a->to_scale - a->from_scale) * f;
  w->alpha = a->from_alpha + (a->to_alpha - a->from_alpha) * f;
}

void anim_apply_start(MenuAnimList* list) {
  for (int32_t i = 0; i < list->count; i++) apply(&list->entries[i], 0);
}

int anim_step(MenuAnimList* list, float time) {
  for (int32_t i = 0; i < list->count; i++) {
    MenuAnim* a = &list->entries[i];
    if (a->done || time < a->start) continue;
    // From 1 to 3, time 1.5 gives 0.25. An end not after the start jumps straight to the end,
    // avoiding a division by zero.
    float f = a->end > a->start ? (time - a->start) / (a->end - a->start) : 1.0f;
    if (time >= a->end) {
      // A late frame would overshoot, so the last step lands exactly on the end values.
      f = 1;
      a->done = 1;
    }
    apply(a, f);
  }
  // Entries still waiting for their start also count as running; an empty list returns 0.
  for (int32_t i = 0; i < list->count; i++)
    if (!list->entries[i].done) return 1;
  return 0;
}

// The lower part is padded with zeros: 12005 gives "12,005".
void results_format_count(int32_t value, char* out, size_t size) {
  if (value < 1000) std::snprintf(out, size, "%d", value);
  else std::snprintf(out, size, "%i,%03i", value / 1000, value % 1000);
}

// 125 gives "2:05"; below a minute the minutes are left out, so 45 gives ":45".
void results_format_time(int32_t seconds, char* out, size_t size) {
  if (seconds > 59) std::snprintf(out, size, "%d:%02d", seconds / 60, seconds % 60);
  else std::snprintf(out, size, ":%02d", seconds);
}
