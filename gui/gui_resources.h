// Resolving the names that widgets carry through a context's bundles: texture entries become
// GuiTextureRefs, ".fdf" font entries become cached GuiFonts, and string-table entries give
// the text of the context's language. Every lookup walks the bundle list in order and takes
// the first match. All failures are silent.
#pragma once
#include "gui/gui_records.h"

// 1 with `out` filled when a texture entry of that name exists, 0 (out unchanged) otherwise.
int gui_find_texture(const GuiContext* ctx, const char* name, GuiTextureRef* out);
int gui_find_texture(const GuiGameContext* ctx, const char* name, GuiTextureRef* out);

// The cached font of that name (loaded on first use), or null when it cannot be loaded or
// the cache already holds 8 other fonts.
GuiFont* gui_load_font(GuiContext* ctx, const char* name);
GuiFont* gui_load_font(GuiGameContext* ctx, const char* name);

// The text of `key` in the context's language (inside the bundle's data), or null.
const char* gui_lookup_string(const GuiContext* ctx, const char* key);
const char* gui_lookup_string(const GuiGameContext* ctx, const char* key);

// Sets the widget's text from a key: a key starting with a digit stands for itself, a
// missing text shows as "0x %s x0". A null widget is ignored.
void gui_set_text_key(const GuiContext* ctx, GuiNode* widget, const char* key);
void gui_set_text_key(const GuiGameContext* ctx, GuiGameNode* widget, const char* key);
