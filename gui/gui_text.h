// Text wrapping and measuring: a text broken into at most 16 lines for a font, a character
// spacing, a slant and a wrap width, each line with its start, length, width and height; the
// text width and height of a text widget and the horizontal extent of a widget's subtree.
// Both toolkit variants; they differ only in how an inline icon is sized.
//
// An inline icon is the byte 0x0B, an optional scale number, a texture name and a closing 0x0B;
// it wraps, measures and draws as one glyph.
#pragma once
#include "gui/gui_records.h"

enum : int32_t {
  GUI_MAX_TEXT_LINES = 16,   // what would follow the 16th line is dropped
  GUI_ICON_TOKEN_SIZE = 48,  // the bytes between the markers: 47 kept
};

enum : char { GUI_ICON_MARKER = 0x0B };

// One line of a wrapped text; width and height in font units (before the text scale).
struct GuiTextLine {
  const char* start;
  int32_t length;
  float width;
  float height;
};

// An inline icon token as read from a text.
struct GuiIconToken {
  int32_t length;                  // bytes from the opening marker through the closing one
  float scale;                     // 1 unless the token starts with a number
  char name[GUI_ICON_TOKEN_SIZE];  // texture name
};

// Reads the token whose opening marker is at `p`; a token without a closing marker runs to
// `segment_end`. The front-end reads a leading decimal number with optional blanks, sign,
// point and exponent; in game a number is read only when the token begins with a digit.
void gui_read_icon_token(const char* p, const char* segment_end, int front_end, GuiIconToken* out);

// In-game icon size: the texture found by the token's name, drawn at
// scale x used size x min(1, average glyph height / used height). 0 when not found or of no
// height; `out_texture`, `out_width` and `out_height` are written only on success.
int gui_icon_size(const GuiGameContext* ctx, const GuiFont* font, const GuiIconToken* token,
                  GuiTextureRef* out_texture, float* out_width, float* out_height);

// Breaks `text` into lines (at least 1, at most 16) for the font. A wrap width of 0 or less
// breaks only at line feeds. A null font or text gives one empty line of height 0.
int gui_wrap_text(const GuiContext* ctx, const GuiFont* font, const char* text, int32_t spacing, float slant,
                  float wrap_width, GuiTextLine lines[GUI_MAX_TEXT_LINES]);
int gui_wrap_text(const GuiGameContext* ctx, const GuiFont* font, const char* text, int32_t spacing, float slant,
                  float wrap_width, GuiTextLine lines[GUI_MAX_TEXT_LINES]);

// The text widget's spacing, slant and line spacing: the widget's own when given, else the
// font's defaults (0 without a font).
int32_t gui_text_spacing(const GuiNode* w);
int32_t gui_text_spacing(const GuiGameNode* w);
float gui_text_slant(const GuiNode* w);
float gui_text_slant(const GuiGameNode* w);
float gui_text_line_spacing(const GuiNode* w);
float gui_text_line_spacing(const GuiGameNode* w);

// Wraps a widget's text with its own settings (the wrap width divided by the text scale).
int gui_wrap_widget_text(const GuiContext* ctx, const GuiNode* w, GuiTextLine lines[GUI_MAX_TEXT_LINES]);
int gui_wrap_widget_text(const GuiGameContext* ctx, const GuiGameNode* w, GuiTextLine lines[GUI_MAX_TEXT_LINES]);

// Width and height of a widget's text in its parent's units (text scale and the shrink to its
// maximum width applied); 0 without a widget or font.
float gui_text_width(const GuiContext* ctx, const GuiNode* w);
float gui_text_width(const GuiGameContext* ctx, const GuiGameNode* w);
float gui_text_height(const GuiContext* ctx, const GuiNode* w);
float gui_text_height(const GuiGameContext* ctx, const GuiGameNode* w);

// Horizontal extent of the widget and its subtree relative to the widget's position, in its
// parent's units before the widget's own scale.
void gui_node_extent(const GuiContext* ctx, const GuiNode* w, float* min_x, float* max_x);
void gui_node_extent(const GuiGameContext* ctx, const GuiGameNode* w, float* min_x, float* max_x);
