#include "gui/gui_resources.h"

#include "data/bundle.h"
#include "data/byte_reader.h"
#include "common/whole_number.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

enum : uint64_t {
  TEXTURE_ENTRY_MIN = 32,
  TEXTURE_AT_FULL_WIDTH = 8,
  TEXTURE_AT_FULL_HEIGHT = 10,
  TEXTURE_AT_USED_WIDTH = 20,
  TEXTURE_AT_USED_HEIGHT = 22,

  FONT_ENTRY_MIN = 856,  // an entry of 855 bytes or less is refused
  FONT_AT_PATH = 256,
  FONT_PATH_SIZE = 256,
  FONT_AT_ROWS = 772,
  FONT_AT_SKIP_SIZE = 776,
  FONT_AT_ALIAS_SIZE = 780,
  FONT_AT_CHAR_SPACING = 784,
  FONT_AT_LINE_SPACING = 788,
  FONT_AT_SHADOW_X = 792,
  FONT_AT_SHADOW_Y = 796,
  FONT_AT_SHADOW_COLOR = 800,
  FONT_AT_TEXT_COLOR = 804,
  FONT_AT_SLANT = 812,
  FONT_HEADER_SIZE = 856,
  FONT_GLYPH_SIZE = 36,

  STRINGS_ENTRY_MIN = 84,
  STRINGS_AT_COUNT = 36,
  STRINGS_AT_KEYS = 40,
  STRINGS_AT_VALUES = 44,
};

int is_lead_byte(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF); }

// The entry bytes of an item (its header part).
const uint8_t* item_data(const BundleItem* item, uint64_t* size) {
  *size = item ? item->header_length : 0;
  return item ? item->header_data : nullptr;
}

// A header number (spacings, shadow offsets, slant in font units) truncated toward zero; one no
// int32 holds stops at its end and no number is 0. The layouts take it as a float only.
int32_t header_whole(const uint8_t* p) {
  float f;
  std::memcpy(&f, p, 4);
  return whole_number(f);
}

// A glyph's texture coordinate, bearing or width within +-DATA_DISTANCE_MAX, so that a text's
// advances summed and scaled stay numbers; no number is 0 (no width, as an absent glyph's).
float glyph_number(float v) { return data_distance(v); }

int find_texture(Bundle* const* bundles, int32_t count, const char* name, GuiTextureRef* out) {
  if (!name || !name[0]) return 0;
  for (int32_t i = 0; i < count; i++) {
    const Bundle* b = bundles[i];
    if (!b) continue;
    int32_t index = bundle_find_name(b, name);
    if (index < 0) continue;
    uint64_t size;
    const uint8_t* d = item_data(bundle_find_item(b, (uint32_t)index, BUNDLE_TEXTURE), &size);
    if (!d || size < TEXTURE_ENTRY_MIN) continue;
    float full_w = load_u16le(d + TEXTURE_AT_FULL_WIDTH);
    float full_h = load_u16le(d + TEXTURE_AT_FULL_HEIGHT);
    float used_w = load_u16le(d + TEXTURE_AT_USED_WIDTH);
    float used_h = load_u16le(d + TEXTURE_AT_USED_HEIGHT);
    if (used_w == 0 || used_w > full_w) used_w = full_w;
    if (used_h == 0 || used_h > full_h) used_h = full_h;
    out->bundle = b;
    out->index = index;
    out->used_width = used_w;
    out->used_height = used_h;
    out->u_scale = full_w == 0 ? 1.0f : used_w / full_w;
    out->v_scale = full_h == 0 ? 1.0f : used_h / full_h;
    return 1;
  }
  return 0;
}

// Fills `font` from a font entry; 0 on success, -1 for an entry that cannot be used.
int read_font(Bundle* const* bundles, int32_t count, const uint8_t* d, uint64_t size, GuiFont* font) {
  if (size < FONT_ENTRY_MIN) return -1;
  // Texture name: after the last '\' of the path, up to the first '.'.
  const char* path = (const char*)d + FONT_AT_PATH;
  size_t path_len = strnlen(path, FONT_PATH_SIZE);
  size_t start = 0;
  for (size_t i = 0; i < path_len; i++)
    if (path[i] == '\\') start = i + 1;
  size_t stop = start;
  while (stop < path_len && path[stop] != '.') stop++;
  char texture_name[FONT_PATH_SIZE + 1];
  std::memcpy(texture_name, path + start, stop - start);
  texture_name[stop - start] = 0;
  if (!find_texture(bundles, count, texture_name, &font->texture)) return -1;

  uint32_t rows = load_u32le(d + FONT_AT_ROWS);
  font->line_height = font->texture.used_height / (float)(rows > 1 ? rows : 1);
  font->char_spacing = header_whole(d + FONT_AT_CHAR_SPACING);
  font->line_spacing = header_whole(d + FONT_AT_LINE_SPACING);
  font->shadow_x = header_whole(d + FONT_AT_SHADOW_X);
  font->shadow_y = header_whole(d + FONT_AT_SHADOW_Y);
  font->shadow_color = load_u32le(d + FONT_AT_SHADOW_COLOR);
  font->text_color = load_u32le(d + FONT_AT_TEXT_COLOR);
  font->slant = header_whole(d + FONT_AT_SLANT);

  uint64_t skip = load_u32le(d + FONT_AT_SKIP_SIZE);
  uint64_t alias_size = load_u32le(d + FONT_AT_ALIAS_SIZE);
  uint64_t alias_at = FONT_HEADER_SIZE + skip;
  uint64_t glyphs_at = alias_at + alias_size;
  if (glyphs_at > size) return -1;

  double small_sum = 0, caps_sum = 0;
  int small_count = 0, caps_count = 0;
  for (uint64_t at = glyphs_at; at + FONT_GLYPH_SIZE <= size; at += FONT_GLYPH_SIZE) {
    const uint8_t* r = d + at;
    uint8_t code = r[32];
    if (is_lead_byte(code)) continue;
    float v[8];
    std::memcpy(v, r, sizeof v);
    GuiGlyph* g = &font->glyphs[code];
    g->present = 1;
    g->u_left = glyph_number(v[0]) * font->texture.u_scale;
    g->u_right = glyph_number(v[1]) * font->texture.u_scale;
    g->v_top = glyph_number(v[2]) * font->texture.v_scale;
    g->v_bottom = glyph_number(v[3]) * font->texture.v_scale;
    g->left_bearing = glyph_number(v[4]);
    g->width = glyph_number(v[5]);
    g->right_bearing = glyph_number(v[6]);
    // A negative height stands for the line height, and so does no number.
    g->height = v[7] < 0 || v[7] != v[7] ? font->line_height : glyph_number(v[7]);
    if ((code >= '0' && code <= '9') || (code >= 'a' && code <= 'z')) {
      small_sum += g->height;
      small_count++;
    } else if (code >= 'A' && code <= 'Z') {
      caps_sum += g->height;
      caps_count++;
    }
  }
  if (small_count > 0) font->average_glyph_height = (float)(small_sum / small_count);
  else if (caps_count > 0) font->average_glyph_height = (float)(caps_sum / caps_count);
  else font->average_glyph_height = font->line_height;

  // Alias pairs: a one-byte character takes the glyph of another.
  const uint8_t* a = d + alias_at;
  uint64_t pos = 0;
  for (;;) {
    int chars[2];
    int widths[2];
    int ok = 1;
    for (int k = 0; k < 2 && ok; k++) {
      if (pos >= alias_size || a[pos] == 0) {
        ok = 0;
        break;
      }
      if (is_lead_byte(a[pos])) {
        if (pos + 1 >= alias_size) {
          ok = 0;
          break;
        }
        chars[k] = (a[pos] << 8) | a[pos + 1];
        widths[k] = 2;
        pos += 2;
      } else {
        chars[k] = a[pos];
        widths[k] = 1;
        pos += 1;
      }
    }
    if (!ok) break;
    if (widths[0] == 1 && widths[1] == 1 && font->glyphs[chars[1]].present)
      font->glyphs[chars[0]] = font->glyphs[chars[1]];
  }
  return 0;
}

// The context's bundle count, kept within its list.
template <typename Ctx>
int32_t bundle_count(const Ctx* ctx) {
  const int32_t cap = (int32_t)(sizeof ctx->bundles / sizeof ctx->bundles[0]);
  return ctx->bundle_count < 0 ? 0 : ctx->bundle_count > cap ? cap : ctx->bundle_count;
}

template <typename Ctx>
GuiFont* load_font(Ctx* ctx, const char* name) {
  if (!ctx || !name) return nullptr;
  for (int32_t i = 0; i < ctx->font_count; i++)
    if (strcasecmp(ctx->font_names[i], name) == 0) return &ctx->fonts[i];
  if (ctx->font_count >= GUI_MAX_FONTS) return nullptr;
  GuiFont* font = &ctx->fonts[ctx->font_count];
  std::memset(font, 0, sizeof *font);
  char entry_name[80];
  std::snprintf(entry_name, sizeof entry_name, "%s.fdf", name);
  // The first bundle with a font entry of that name supplies it, even an empty one (refused below).
  const BundleItem* entry = nullptr;
  const int32_t count = bundle_count(ctx);
  for (int32_t i = 0; i < count && !entry; i++) {
    const Bundle* b = ctx->bundles[i];
    if (!b) continue;
    int32_t index = bundle_find_name(b, entry_name);
    if (index >= 0) entry = bundle_find_item(b, (uint32_t)index, BUNDLE_RAW);
  }
  uint64_t size = 0;
  const uint8_t* d = item_data(entry, &size);
  if (!d || read_font(ctx->bundles, count, d, size, font) != 0) {
    std::memset(font, 0, sizeof *font);
    return nullptr;
  }
  font->loaded = 1;
  std::snprintf(ctx->font_names[ctx->font_count], GUI_NAME_SIZE, "%s", name);
  ctx->font_count++;
  return font;
}

// 1 when a NUL-terminated string starts at `offset` and ends inside the entry.
int entry_string(const uint8_t* d, uint64_t size, uint64_t offset, const char** out) {
  return bytes_cstr(d, size, offset, out, nullptr) == 0;
}

// 1 when the entry holds `key` (ASCII case ignored) with its NUL at `offset`. Only as many bytes
// as the key has are looked at, so keys that share one long text cost no more than short ones.
int entry_key_equals(const uint8_t* d, uint64_t size, uint64_t offset, const char* key) {
  size_t n = std::strlen(key);
  if (!bytes_range_ok(size, offset, (uint64_t)n + 1)) return 0;
  return strncasecmp((const char*)d + offset, key, n) == 0 && d[offset + n] == 0;
}

const char* lookup_string(Bundle* const* bundles, int32_t count, int32_t language, const char* key) {
  if (!key || !key[0]) return nullptr;
  // A negative language also reads column 0: column -1 would take the key table for texts.
  uint64_t column = (language >= 0 && language < GUI_LANGUAGE_COUNT) ? (uint64_t)language : 0;
  for (int32_t bi = 0; bi < count; bi++) {
    const Bundle* b = bundles[bi];
    if (!b) continue;
    for (uint32_t it = 0; it < b->item_count; it++) {
      const BundleItem* item = &b->items[it];
      if (item->type != BUNDLE_STRING_TABLE) continue;
      uint64_t size;
      const uint8_t* d = item_data(item, &size);
      if (!d || size < STRINGS_ENTRY_MIN) continue;
      uint64_t n = load_u32le(d + STRINGS_AT_COUNT);
      uint64_t keys = load_u32le(d + STRINGS_AT_KEYS);
      uint64_t values = load_u32le(d + STRINGS_AT_VALUES + 4 * column);
      if (n == 0 || !bytes_array_ok(size, keys, n, 4) || !bytes_array_ok(size, values, n, 4)) continue;
      for (uint64_t i = 0; i < n; i++) {
        uint64_t key_at = load_u32le(d + keys + 4 * i);
        uint64_t value_at = load_u32le(d + values + 4 * i);
        if (key_at >= size || value_at >= size) continue;
        // Keys and texts must end inside the entry, so that no reader runs past it.
        const char* v;
        if (!entry_key_equals(d, size, key_at, key)) continue;
        if (!entry_string(d, size, value_at, &v)) continue;
        return v;
      }
    }
  }
  return nullptr;
}

template <typename Ctx, typename Node>
void set_text_key(const Ctx* ctx, Node* widget, const char* key) {
  char text[sizeof widget->text];
  if (key && key[0] >= '0' && key[0] <= '9') {
    std::snprintf(text, sizeof text, "%s", key);
  } else {
    const char* found = ctx ? gui_lookup_string(ctx, key) : nullptr;
    if (found) std::snprintf(text, sizeof text, "%s", found);
    else std::snprintf(text, sizeof text, "0x %s x0", key ? key : "");
  }
  if (widget) std::memcpy(widget->text, text, sizeof text);
}

}  // namespace

int gui_find_texture(const GuiContext* ctx, const char* name, GuiTextureRef* out) {
  return ctx && out ? find_texture(ctx->bundles, bundle_count(ctx), name, out) : 0;
}
int gui_find_texture(const GuiGameContext* ctx, const char* name, GuiTextureRef* out) {
  return ctx && out ? find_texture(ctx->bundles, bundle_count(ctx), name, out) : 0;
}

GuiFont* gui_load_font(GuiContext* ctx, const char* name) { return load_font(ctx, name); }
GuiFont* gui_load_font(GuiGameContext* ctx, const char* name) { return load_font(ctx, name); }

const char* gui_lookup_string(const GuiContext* ctx, const char* key) {
  return ctx ? lookup_string(ctx->bundles, bundle_count(ctx), ctx->language, key) : nullptr;
}
const char* gui_lookup_string(const GuiGameContext* ctx, const char* key) {
  return ctx ? lookup_string(ctx->bundles, bundle_count(ctx), ctx->language, key) : nullptr;
}

void gui_set_text_key(const GuiContext* ctx, GuiNode* widget, const char* key) {
  set_text_key(ctx, widget, key);
}
void gui_set_text_key(const GuiGameContext* ctx, GuiGameNode* widget, const char* key) {
  set_text_key(ctx, widget, key);
}
