// Screen documents: the mark-up text of ".ifc" items (bundle items of type 24) parsed into
// widget trees, in the front-end and the in-game variant.
#pragma once
#include "gui/gui_records.h"

// Elements nest at most this deep; deeper mark-up ends the parse like malformed mark-up.
enum : int32_t { GUI_MAX_NESTING = 128 };
// A list entry's grow and shrink rates (per second) are read within 0..GUI_RATE_MAX: an entry
// moves toward its target, never away from it, and no faster than a thousand times its
// distance a second, far beyond any real rate.
constexpr float GUI_RATE_MAX = 1000.0f;

// A position inside a mark-up text; nothing at or past `end` is read.
struct GuiCursor {
  const char* cur;
  const char* end;
};

// Loads the named document of a bundle: null when it is missing, empty, cannot be allocated
// or has no top-level widget. The front-end document holds extra + (count of '<') / 2 + 8
// widgets; a big-endian bundle is searched first for the document's resources while parsing.
GuiDocument* gui_load_document(GuiContext* ctx, Bundle* bundle, const char* name, uint32_t extra);
GuiGameDocument* gui_load_document(GuiGameContext* ctx, Bundle* bundle, const char* name);

// Parses one element (with its children) at the cursor under `enclosing` (null at the top
// level): 1 when an element or processing instruction was consumed, 0 at the end of the text
// or on malformed mark-up. A null document or cursor has nothing to parse into or from: 0.
int gui_parse_element(GuiContext* ctx, GuiDocument* doc, GuiCursor* cursor, GuiNode* enclosing);
int gui_parse_element(GuiGameContext* ctx, GuiGameDocument* doc, GuiCursor* cursor, GuiGameNode* enclosing);

// Applies one attribute of a font element ("g") to the widget.
void gui_parse_font_attribute(GuiNode* widget, const char* name, const char* value);
void gui_parse_font_attribute(GuiGameNode* widget, const char* name, const char* value);
