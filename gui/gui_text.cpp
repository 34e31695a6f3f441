/*
 * Breaks text into lines and measures it, in font units, then turns those measures into widget
 * widths, heights and horizontal extents. Templates in the unnamed namespace do the work once for
 * both toolkit variants, and the public overloads at the end forward to them. Each byte or icon
 * token becomes an Element; line_end adds up advances to find a break, measure_line walks the same
 * elements again for the line's size, and wrap_text drives both. The widget functions feed in the
 * widget's settings and apply text scale and shrink afterwards. No lines are kept between calls,
 * so every width, height or extent query wraps the text again.
 */
#include "gui/gui_text.h"

#include "gui/gui_resources.h"
#include "common/data_field.h"
#include "common/text_number.h"
#include "common/whole_number.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int is_digit(char c) { return c >= '0' && c <= '9'; }
int is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A decimal number at the start of `s`: digits with an optional sign, point and exponent,
// after blanks when `blanks` is set. The bytes read, 0 when no number is there. Words such as
// "inf" or hexadecimal forms are not numbers here, so an icon named "Info" stays a name. The
// number (an icon's scale, which multiplies a texture's size) is held within
// +-DATA_DISTANCE_MAX: "1e39" would read as infinite.
size_t read_decimal(const char* s, int blanks, float* out) {
  const char* p = s;
  if (blanks)
    while (is_blank(*p)) p++;
  float v = 0.0f;
  if (!text_read_float(p, &v, &p)) return 0;
  *out = data_float("texts", "icon.scale", v, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX, 1.0f, DATA_FIELD_HELD);
  // Counted from s, not from the first digit, so skipped blanks are included and the caller can
  // take the name from buf + used.
  return (size_t)(p - s);
}

// One element of a line: a glyph, an absent byte or an icon token.
struct Element {
  float advance;  // including the spacing for glyphs and tokens
  float height;   // what it raises its line to
  int32_t length; // bytes
  int counts;     // a present glyph or a token
};

// The cast keeps bytes above 127 from becoming negative indices where char is signed.
const GuiGlyph* glyph_of(const GuiFont* font, char c) { return &font->glyphs[(uint8_t)c]; }

float glyph_advance(const GuiGlyph* g) { return g->left_bearing + g->width + g->right_bearing; }

Element token_element(const GuiContext*, const GuiFont* font, const GuiIconToken* t, float k) {
  // The front-end sizes an icon from the line height alone; it does not raise its line.
  return Element{t->scale * font->line_height + k, 0.0f, t->length, 1};
}

Element token_element(const GuiGameContext* ctx, const GuiFont* font, const GuiIconToken* t, float k) {
  GuiTextureRef tex;
  float w = 0, h = 0;
  // An icon whose texture is not found still counts as an element, but takes only the spacing k
  // and adds no height.
  if (!gui_icon_size(ctx, font, t, &tex, &w, &h)) return Element{k, 0.0f, t->length, 1};
  return Element{w + k, h, t->length, 1};
}

// The overload is chosen by the context's type alone; the pointer is not read.
constexpr int front_end(const GuiContext*) { return 1; }
constexpr int front_end(const GuiGameContext*) { return 0; }

template <typename Ctx>
Element element_at(const Ctx* ctx, const GuiFont* font, const char* p, const char* seg_end, float k) {
  if (*p == GUI_ICON_MARKER) {
    GuiIconToken t;
    gui_read_icon_token(p, seg_end, front_end(ctx), &t);
    return token_element(ctx, font, &t, k);
  }
  const GuiGlyph* g = glyph_of(font, *p);
  // An absent byte takes no spacing either, but its length of 1 keeps the scanning loops moving.
  if (!g->present) return Element{0.0f, 0.0f, 1, 0};
  return Element{glyph_advance(g) + k, g->height, 1, 1};
}

// Where a line that starts at `start` ends within its segment.
template <typename Ctx>
const char* line_end(const Ctx* ctx, const GuiFont* font, const char* start, const char* seg_end, float k,
                     float wrap_width) {
  // Returns a position after start whenever start is before seg_end, and always on an element
  // boundary, so a token is not split. With a wrap width of 50 and advances of 10, "abcd efgh"
  // reaches 50 at the space and the line is "abcd".
  if (wrap_width <= 0) return seg_end;
  float sum = 0;
  const char* candidate = nullptr;
  const char* p = start;
  while (p < seg_end) {
    Element e = element_at(ctx, font, p, seg_end, k);
    // Noted before the width test, so a space that itself reaches the limit can be the break; the
    // space is then left off the line.
    if (*p == ' ') candidate = p;
    sum += e.advance;
    if (sum >= wrap_width) {
      // A space at the very start is no use as a break, since it would give an empty line.
      if (candidate && candidate > start) return candidate;
      // With no earlier space or hyphen the word is cut before the element that reached the limit.
      if (p > start) return p;
      // The first element alone is too wide: it stays on the line.
    }
    // Read before p moves on. For an icon token this is the marker byte, so a hyphen inside a
    // texture name gives no break.
    const char c = *p;
    p += e.length;
    // The break falls after the hyphen, which therefore stays on its line.
    if (c == '-') candidate = p;
  }
  return seg_end;
}

template <typename Ctx>
GuiTextLine measure_line(const Ctx* ctx, const GuiFont* font, const char* start, const char* end, float k,
                         float slant) {
  float sum = 0, tallest = 0;
  int any = 0;
  for (const char* p = start; p < end;) {
    Element e = element_at(ctx, font, p, end, k);
    if (e.counts) {
      any = 1;
      sum += e.advance;
      if (e.height > tallest) tallest = e.height;
    }
    p += e.length;
  }
  GuiTextLine line;
  line.start = start;
  line.length = (int32_t)(end - start);
  // Each counted element brought its own k, so the one after the last is taken off: three glyphs
  // of width 10 with k = 2 sum to 36 and measure 34, plus the slant.
  line.width = any ? sum + slant - k : 0.0f;
  // Front-end icons report height 0, so a line made only of them falls back to the font's average
  // height here.
  line.height = any && tallest > 0 ? tallest : font->average_glyph_height;
  return line;
}

template <typename Ctx>
int wrap_text(const Ctx* ctx, const GuiFont* font, const char* text, int32_t spacing, float slant, float wrap_width,
              GuiTextLine* lines) {
  if (!lines) return 0;
  if (!font || !text) {
    // The start is never null, even for a null text.
    lines[0] = GuiTextLine{text ? text : "", 0, 0.0f, 0.0f};
    return 1;
  }
  const float k = (float)spacing;
  int n = 0;
  const char* seg = text;
  while (n < GUI_MAX_TEXT_LINES) {
    const char* seg_end = std::strchr(seg, '\n');
    if (!seg_end) seg_end = seg + std::strlen(seg);
    if (seg == seg_end) {
      // An empty line keeps a height so that consecutive line feeds leave room. A text ending in a
      // line feed also comes here: "a\n" gives two lines.
      lines[n++] = GuiTextLine{seg, 0, 0.0f, font->average_glyph_height};
    } else {
      const char* start = seg;
      while (n < GUI_MAX_TEXT_LINES) {
        const char* end = line_end(ctx, font, start, seg_end, k, wrap_width);
        lines[n++] = measure_line(ctx, font, start, end, k, slant);
        if (end == seg_end) break;
        while (end < seg_end && *end == ' ') end++;
        // Tested again because the skipped spaces may have reached the segment's end; trailing
        // spaces do not open another line.
        if (end == seg_end) break;
        start = end;
      }
    }
    if (*seg_end == 0) break;
    seg = seg_end + 1;
  }
  return n;
}

// --- widgets ---------------------------------------------------------------------------

template <typename Node>
int32_t text_spacing(const Node* w) {
  // The flag decides, not the value, so a widget can override its font with an explicit 0.
  if (w->char_spacing_flag) return w->char_spacing;
  return w->font ? w->font->char_spacing : 0;
}
template <typename Node>
float text_slant(const Node* w) {
  if (w->slant_flag) return w->slant;
  return w->font ? (float)w->font->slant : 0.0f;
}
template <typename Node>
float text_line_spacing(const Node* w) {
  if (w->line_spacing_flag) return (float)w->line_spacing;
  return w->font ? (float)w->font->line_spacing : 0.0f;
}

template <typename Ctx, typename Node>
int wrap_widget_text(const Ctx* ctx, const Node* w, GuiTextLine* lines) {
  const float s = w->text_scale;
  // Lines are measured before the text scale, so the limit is brought into the same units: a wrap
  // width of 200 at scale 2 wraps at 100. A scale or width not above 0 turns wrapping off.
  const float wrap = s > 0 && w->wrap_width > 0 ? w->wrap_width / s : 0.0f;
  return wrap_text(ctx, w->font, w->text, text_spacing(w), text_slant(w), wrap, lines);
}

// The text scale used as a divisor: 1 when not above 0.
template <typename Node>
float divisor_scale(const Node* w) {
  return w->text_scale > 0 ? w->text_scale : 1.0f;
}

float widest_of(const GuiTextLine* lines, int n) {
  float widest = 0;
  for (int i = 0; i < n; i++)
    if (lines[i].width > widest) widest = lines[i].width;
  return widest;
}

template <typename Node>
float shrink_factor(const Node* w, float widest) {
  // The maximum width is also compared in font units. With max_width 100, scale 2 and a widest
  // line of 80, m is 50 and the factor 0.625, and text_width then returns 80 x 0.625 x 2 = 100. A
  // max_width of 0 sets no limit.
  const float m = w->max_width / divisor_scale(w);
  return m > 0 && widest > m ? m / widest : 1.0f;
}

template <typename Ctx, typename Node>
float text_width(const Ctx* ctx, const Node* w) {
  if (!w || !w->font) return 0.0f;
  GuiTextLine lines[GUI_MAX_TEXT_LINES];
  int n = wrap_widget_text(ctx, w, lines);
  float widest = widest_of(lines, n);
  return widest * shrink_factor(w, widest) * w->text_scale;
}

template <typename Ctx, typename Node>
float text_height(const Ctx* ctx, const Node* w) {
  if (!w || !w->font) return 0.0f;
  GuiTextLine lines[GUI_MAX_TEXT_LINES];
  int n = wrap_widget_text(ctx, w, lines);
  float sum = 0;
  for (int i = 0; i < n; i++) sum += lines[i].height;
  const float shrink = shrink_factor(w, widest_of(lines, n));
  // Dividing the line spacing by the scale cancels the final multiplication, so for scales above 0
  // the gaps follow neither scale nor shrink. Two lines of height 20 at scale 2 with spacing 6 and
  // no shrink give (3 + 40) x 2 = 86.
  return (text_line_spacing(w) / divisor_scale(w) * (float)(n - 1) + sum * shrink) * w->text_scale;
}

constexpr int32_t text_type(const GuiNode*) { return GUI_NODE_TEXT; }
constexpr int32_t text_type(const GuiGameNode*) { return GUI_GAME_NODE_TEXT; }
constexpr int32_t image_type(const GuiNode*) { return GUI_NODE_IMAGE; }
constexpr int32_t image_type(const GuiGameNode*) { return GUI_GAME_NODE_IMAGE; }

// The absolute value keeps the child's minimum and maximum from changing places when hscale is
// negative.
float child_scale(const GuiNode* c) { return c->hscale_flag ? std::fabs(c->hscale) : c->scale; }
float child_scale(const GuiGameNode* c) { return c->scale; }

// Works depth first: each child's extent is scaled, moved by its x and merged into the parent's.
// The widget's own scale is left to the caller, and visibility is not considered.
template <typename Ctx, typename Node>
void node_extent(const Ctx* ctx, const Node* w, float* out_min, float* out_max) {
  float lo = 0, hi = 0;
  float width = 0, offset = 0;
  int measured = 0;
  if (w->type == text_type(w)) {
    width = text_width(ctx, w);
    offset = w->halign == 1 ? -width / 2 : w->halign == 2 ? -width : 0.0f;
    measured = 1;
  } else if (w->type == image_type(w)) {
    width = w->size_flag ? w->width : w->image_found ? w->image.used_width : 0.0f;
    offset = (w->flags2 & GUI_FLAG2_CENTRE_X) ? -width / 2 : 0.0f;
    measured = 1;
  }
  if (measured) {
    // The range always takes in the widget's origin: right-aligned text of width 100 gives -100 to
    // 0.
    lo = offset < 0 ? offset : 0.0f;
    hi = width + offset > 0 ? width + offset : 0.0f;
  }
  for (const Node* c = w->first_child; c; c = c->next_sibling) {
    float cmin, cmax;
    node_extent(ctx, c, &cmin, &cmax);
    const float k = child_scale(c);
    const float a = cmin * k + c->x;
    const float b = cmax * k + c->x;
    // The self-comparison is true only for NaN, so a lo that is not a number gives way to the
    // child's value. A child 80 wide at x = 30 with scale 0.5 reaches 30 to 70.
    if (a < lo || lo != lo) lo = a;
    if (b > hi || hi != hi) hi = b;
  }
  *out_min = lo;
  *out_max = hi;
}

// The extent, 0 and 0 without a widget; either output may be null.
template <typename Ctx, typename Node>
void extent_or_zero(const Ctx* ctx, const Node* w, float* min_x, float* max_x) {
  float lo = 0, hi = 0;
  if (w) node_extent(ctx, w, &lo, &hi);
  if (min_x) *min_x = lo;
  if (max_x) *max_x = hi;
}

}  // namespace

void gui_read_icon_token(const char* p, const char* segment_end, int front_end, GuiIconToken* out) {
  const char* inner = p + 1;
  const char* close = inner;
  while (close < segment_end && *close != GUI_ICON_MARKER) close++;
  out->length = (int32_t)((close < segment_end ? close + 1 : segment_end) - p);
  // At least one byte, or the loops that step by this length would not end.
  if (out->length < 1) out->length = 1;
  char buf[GUI_ICON_TOKEN_SIZE];
  size_t n = 0;
  // Only the name is cut to the buffer; the length above still spans the whole token, so the text
  // after it is found correctly.
  for (const char* q = inner; q < close && n + 1 < sizeof buf; q++) buf[n++] = *q;
  buf[n] = 0;
  out->scale = 1.0f;
  size_t used = 0;
  float v;
  if (front_end) {
    used = read_decimal(buf, 1, &v);
  } else if (is_digit(buf[0])) {
    used = read_decimal(buf, 0, &v);
  }
  // When no number was read v is unset and the scale stays 1.
  if (used) out->scale = v;
  // The extra byte is the terminator. "0.5star" gives scale 0.5 and the name "star".
  std::memcpy(out->name, buf + used, n - used + 1);
}

int gui_icon_size(const GuiGameContext* ctx, const GuiFont* font, const GuiIconToken* token,
                  GuiTextureRef* out_texture, float* out_width, float* out_height) {
  GuiTextureRef tex;
  // A height of 0 or less is refused before it is used as a divisor.
  if (!font || !token || !gui_find_texture(ctx, token->name, &tex) || tex.used_height <= 0) return 0;
  // Fitting only shrinks, and the token's scale applies afterwards: a texture 40 high in a font
  // averaging 20 fits at 0.5, and scale 1.5 draws it 30 high.
  const float fit = std::fmin(1.0f, font->average_glyph_height / tex.used_height);
  if (out_texture) *out_texture = tex;
  if (out_width) *out_width = token->scale * tex.used_width * fit;
  if (out_height) *out_height = token->scale * tex.used_height * fit;
  return 1;
}

int gui_wrap_text(const GuiContext* ctx, const GuiFont* font, const char* text, int32_t spacing, float slant,
                  float wrap_width, GuiTextLine lines[GUI_MAX_TEXT_LINES]) {
  return wrap_text(ctx, font, text, spacing, slant, wrap_width, lines);
}
int gui_wrap_text(const GuiGameContext* ctx, const GuiFont* font, const char* text, int32_t spacing, float slant,
                  float wrap_width, GuiTextLine lines[GUI_MAX_TEXT_LINES]) {
  return wrap_text(ctx, font, text, spacing, slant, wrap_width, lines);
}

int32_t gui_text_spacing(const GuiNode* w) { return text_spacing(w); }
int32_t gui_text_spacing(const GuiGameNode* w) { return text_spacing(w); }
float gui_text_slant(const GuiNode* w) { return text_slant(w); }
float gui_text_slant(const GuiGameNode* w) { return text_slant(w); }
float gui_text_line_spacing(const GuiNode* w) { return text_line_spacing(w); }
float gui_text_line_spacing(const GuiGameNode* w) { return text_line_spacing(w); }

int gui_wrap_widget_text(const GuiContext* ctx, const GuiNode* w, GuiTextLine lines[GUI_MAX_TEXT_LINES]) {
  return wrap_widget_text(ctx, w, lines);
}
int gui_wrap_widget_text(const GuiGameContext* ctx, const GuiGameNode* w, GuiTextLine lines[GUI_MAX_TEXT_LINES]) {
  return wrap_widget_text(ctx, w, lines);
}

// The result includes text_scale but not the widget's scale or item_scale; gui_highlight_bars
// multiplies those in itself.
float gui_text_width(const GuiContext* ctx, const GuiNode* w) { return text_width(ctx, w); }
float gui_text_width(const GuiGameContext* ctx, const GuiGameNode* w) { return text_width(ctx, w); }
float gui_text_height(const GuiContext* ctx, const GuiNode* w) { return text_height(ctx, w); }
float gui_text_height(const GuiGameContext* ctx, const GuiGameNode* w) { return text_height(ctx, w); }

void gui_node_extent(const GuiContext* ctx, const GuiNode* w, float* min_x, float* max_x) {
  extent_or_zero(ctx, w, min_x, max_x);
}
void gui_node_extent(const GuiGameContext* ctx, const GuiGameNode* w, float* min_x, float* max_x) {
  extent_or_zero(ctx, w, min_x, max_x);
}
