/*
 * Builds the bytes of GUI resources and adds them to a forge bundle as entries. Each builder
 * appends fields in file order, so a field's offset is the sum of what was put before it, and
 * resizing one shifts all that follow. Textures and string tables take the bundle's byte order,
 * while fonts are little-endian in any bundle. Fonts and documents pass through the hostile hooks
 * just before they are written.
 */
#include "tests/forge/forge_gui.h"
#include "tests/forge/forge_hostile.h"

#include <cstring>

void forge_gui_add_texture(ForgeBundle* fb, const std::string& name, uint16_t full_width,
                           uint16_t full_height, uint16_t used_width, uint16_t used_height) {
  const int be = fb->big_endian;
  ForgeBytes header;
  forge_put_zeros(&header, 8);
  forge_put_u16(&header, full_width, be);    // 8
  forge_put_u16(&header, full_height, be);   // 10
  forge_put_zeros(&header, 8);
  forge_put_u16(&header, used_width, be);    // 20
  forge_put_u16(&header, used_height, be);   // 22
  forge_put_zeros(&header, 12);
  forge_bundle_add(fb, name, 9, header);
}

ForgeBytes forge_gui_font(const ForgeFont& given) {
  // The hook edits in place, so it gets a copy and the caller's font keeps its numbers.
  ForgeFont font = given;
  forge_hostile_font(&font);  // a hostile copy's numbers, when one is asked for
  ForgeBytes b;
  forge_put_zeros(&b, 256);
  char path[256] = {0};
  // At most 255 characters go into the zeroed buffer, so a longer path is cut but still ends in
  // NUL.
  std::strncpy(path, font.texture_path.c_str(), sizeof path - 1);
  forge_put_bytes(&b, path, sizeof path);
  forge_put_zeros(&b, 260);
  forge_put_u32(&b, font.rows, 0);                        // 772
  forge_put_u32(&b, (uint32_t)font.skipped.size(), 0);    // 776
  forge_put_u32(&b, (uint32_t)font.aliases.size(), 0);    // 780
  forge_put_f32(&b, font.char_spacing, 0);                // 784
  forge_put_f32(&b, font.line_spacing, 0);                // 788
  forge_put_f32(&b, font.shadow_x, 0);                    // 792
  forge_put_f32(&b, font.shadow_y, 0);                    // 796
  forge_put_u32(&b, font.shadow_color, 0);                // 800
  forge_put_u32(&b, font.text_color, 0);                  // 804
  forge_put_zeros(&b, 4);                                 // 808
  forge_put_f32(&b, font.slant, 0);                       // 812
  forge_put_zeros(&b, 40);                                // 816
  forge_put_bytes(&b, font.skipped.data(), font.skipped.size());  // 856
  forge_put_bytes(&b, font.aliases.data(), font.aliases.size());
  for (const ForgeGlyph& g : font.glyphs) {
    const float v[8] = {g.u_left, g.u_right, g.v_top, g.v_bottom, g.left_bearing, g.width, g.right_bearing, g.height};
    for (float f : v) forge_put_f32(&b, f, 0);
    forge_put_u8(&b, g.code);
    // Eight floats, the code byte and these three zeros make the 36-byte record.
    forge_put_zeros(&b, 3);
  }
  return b;
}

void forge_gui_add_font(ForgeBundle* fb, const std::string& name, const ForgeFont& font) {
  forge_bundle_add(fb, name + ".fdf", 2, forge_gui_font(font));
}

ForgeBytes forge_gui_string_table(const std::vector<std::string>& keys,
                                  const std::vector<std::vector<std::string>>& values, int big_endian) {
  const uint32_t n = (uint32_t)keys.size();
  const uint32_t languages = 9;
  ForgeBytes b;
  forge_put_zeros(&b, 36);
  forge_put_u32(&b, n, big_endian);
  // Offset tables follow the 84-byte header: keys, then one table per language.
  const uint32_t key_table = 84;
  forge_put_u32(&b, key_table, big_endian);
  // With 12 keys a table takes 48 bytes: the keys' table is at 84, language 0's at 132, language
  // 8's at 516, and the strings start at 564.
  for (uint32_t l = 0; l < languages; l++) forge_put_u32(&b, key_table + 4 * n * (l + 1), big_endian);
  forge_put_zeros(&b, 84 - b.size());
  size_t tables = b.size();
  // The tables are reserved as zeros first, because a string's offset is known only once the
  // buffer has grown up to it; each slot is then patched just before its string is appended.
  forge_put_zeros(&b, 4 * (size_t)n * (languages + 1));
  for (uint32_t i = 0; i < n; i++) {
    forge_set_u32(&b, tables + 4 * i, (uint32_t)b.size(), big_endian);
    forge_put_cstr(&b, keys[i].c_str());
  }
  for (uint32_t l = 0; l < languages; l++) {
    for (uint32_t i = 0; i < n; i++) {
      // Both indices are checked, so short or uneven value lists work; an empty string that is
      // present is kept.
      const std::string& text = l < values.size() && i < values[l].size() ? values[l][i] : keys[i];
      forge_set_u32(&b, tables + 4 * ((size_t)n * (l + 1) + i), (uint32_t)b.size(), big_endian);
      forge_put_cstr(&b, text.c_str());
    }
  }
  return b;
}

void forge_gui_add_string_table(ForgeBundle* fb, const std::string& name, const std::vector<std::string>& keys,
                                const std::vector<std::vector<std::string>>& values) {
  forge_bundle_add(fb, name, 23, forge_gui_string_table(keys, values, fb->big_endian));
}

void forge_gui_add_document(ForgeBundle* fb, const std::string& name, const std::string& text) {
  const std::string written = forge_hostile_text(FORGE_HOSTILE_LAYOUTS, text);
  ForgeBytes bytes(written.begin(), written.end());
  forge_bundle_add(fb, name, 24, bytes);
}
