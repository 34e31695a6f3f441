// The animation lists of the results screens and the number formats of their count-ups.
#pragma once
#include <cstddef>
#include <cstdint>

#include "gui/gui_records.h"

struct MenuAnimList;
struct MenuAnim;

// An entry for the widget over [start, end] seconds whose values start and end at the widget's
// own; null (nothing added) without a widget or with the list full.
MenuAnim* anim_add(MenuAnimList* list, GuiGameNode* widget, float start, float end);
MenuAnim* anim_x(MenuAnimList* list, GuiGameNode* widget, float start, float end, float from, float to);
MenuAnim* anim_y(MenuAnimList* list, GuiGameNode* widget, float start, float end, float from, float to);
MenuAnim* anim_xy(MenuAnimList* list, GuiGameNode* widget, float start, float end, float x0, float y0, float x1,
                  float y1);
MenuAnim* anim_alpha(MenuAnimList* list, GuiGameNode* widget, float start, float end, float from, float to);
// Puts every listed widget at its start values; every kind's intro does it, so a late fade-in is not shown early.
void anim_apply_start(MenuAnimList* list);
// Advances the entries to the time; 1 while any entry is not done.
int anim_step(MenuAnimList* list, float time);

// A count-up number: "%d" below 1000, "%i,%03i" (thousands, rest) from 1000 on.
void results_format_count(int32_t value, char* out, size_t size);
// Seconds as "%d:%02d" above 59 seconds, else ":%02d".
void results_format_time(int32_t seconds, char* out, size_t size);
