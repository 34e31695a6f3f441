// GUI resources: texture entries with a used area, ".fdf" fonts, string tables of nine
// languages and ".ifc" mark-up documents, added to a forge bundle.
#pragma once
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_io.h"

#include <string>
#include <vector>

// A texture entry (type 9) of 36 bytes, no pixels: full size at 8 and 10, used size at 20
// and 22 (16-bit, in the bundle's byte order).
void forge_gui_add_texture(ForgeBundle* fb, const std::string& name, uint16_t full_width,
                           uint16_t full_height, uint16_t used_width, uint16_t used_height);

struct ForgeGlyph {
  float u_left, u_right, v_top, v_bottom;  // relative to the texture's used area
  float left_bearing, width, right_bearing, height;
  uint8_t code;
};

struct ForgeFont {
  std::string texture_path;     // e.g. "C:\\fonts\\Big.tga"
  uint32_t rows = 1;
  ForgeBytes skipped;           // block A
  ForgeBytes aliases;           // block B, character pairs
  float char_spacing = 0, line_spacing = 0, shadow_x = 0, shadow_y = 0;
  uint32_t shadow_color = 0, text_color = 0;
  float slant = 0;
  std::vector<ForgeGlyph> glyphs;
};

// The ".fdf" entry: an 856-byte little-endian header, block A, block B, 36-byte glyphs.
ForgeBytes forge_gui_font(const ForgeFont& font);
// Adds the font as the type-2 item "<name>.fdf".
void forge_gui_add_font(ForgeBundle* fb, const std::string& name, const ForgeFont& font);

// A string table entry (type 23) in the bundle's byte order: 36 unread bytes, the count,
// the key-table offset and nine value-table offsets (84 bytes), then the offset tables and
// the NUL-terminated strings. values[L][i] is entry i in language L; missing languages or
// entries repeat the key.
ForgeBytes forge_gui_string_table(const std::vector<std::string>& keys,
                                  const std::vector<std::vector<std::string>>& values, int big_endian);
void forge_gui_add_string_table(ForgeBundle* fb, const std::string& name, const std::vector<std::string>& keys,
                                const std::vector<std::vector<std::string>>& values);

// Adds a mark-up document as the type-24 item `name` (the text as it stands, no NUL added).
void forge_gui_add_document(ForgeBundle* fb, const std::string& name, const std::string& text);
