/*
 * Turns the mark-up text of a screen into a tree of widgets, with one set of templates serving
 * both the front-end's and the in-game node types. Loading finds the text in a bundle and hands it
 * to parse_element, which calls itself for nested elements. A tag known as a widget becomes a node
 * linked under the enclosing one; any other tag is a property element whose text apply_property
 * writes into the enclosing widget, so properties take effect in document order. The readers share
 * one cursor, and an element that cannot be read returns 0 through every level and ends the parse.
 */
#include "gui/gui_markup.h"

#include "common/data_field.h"
#include "common/text_number.h"
#include "common/whole_number.h"
#include "data/bundle.h"
#include "gui/gui_resources.h"
#include "gui/gui_tree.h"
#include "common/whole_number.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <type_traits>

namespace {

// The KEEP values leave out the terminator, so the buffers are one larger. Longer input is still
// consumed in full but stored cut: a tag of 30 characters is kept as its first 23.
enum : int {
  TAG_KEEP = 23,
  ATTR_NAME_KEEP = 15,
  ATTR_VALUE_KEEP = 63,
  MAX_ATTRIBUTES = 8,
  NODE_NAME_KEEP = 31,
};

struct Attribute {
  char name[ATTR_NAME_KEEP + 1];
  char value[ATTR_VALUE_KEEP + 1];
};

// The tag and its first MAX_ATTRIBUTES attributes. Every nested parse_element call holds one on
// the stack, so larger limits cost stack at each level of nesting.
struct Element {
  char tag[TAG_KEEP + 1];
  Attribute attrs[MAX_ATTRIBUTES];
  int count;
};

// Just these four characters count, whatever the locale; the number readers use std::isspace
// instead.
int is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Stops at `end` and not at a zero byte, since the text is bounded by its size.
void skip_ws(GuiCursor* c) {
  while (c->cur < c->end && is_space(*c->cur)) c->cur++;
}

// Steps to the next '>' and past it (or to the end).
void skip_past_gt(GuiCursor* c) {
  while (c->cur < c->end && *c->cur != '>') c->cur++;
  // When the text ran out there is no '>' to step over, and the cursor must not pass `end`.
  if (c->cur < c->end) c->cur++;
}

// A name runs to a space, '"', '/', '=', '>' or the end; `keep` characters are kept.
void read_name(GuiCursor* c, char* out, int keep) {
  int n = 0;
  while (c->cur < c->end) {
    char ch = *c->cur;
    if (ch == ' ' || ch == '"' || ch == '/' || ch == '=' || ch == '>') break;
    // Characters beyond `keep` are dropped but still stepped over, so the cursor lands on the
    // delimiter even after an overlong name.
    if (n < keep) out[n++] = ch;
    c->cur++;
  }
  out[n] = 0;
}

// Cuts the source to fit and terminates it. dst_size must be at least 1, because dst_size - 1
// would wrap at 0.
void copy_text(char* dst, size_t dst_size, const char* src) {
  size_t n = strnlen(src, dst_size - 1);
  std::memcpy(dst, src, n);
  dst[n] = 0;
}

// Reads the attributes up to '/' or '>': 1 there, 0 at the end of the text or on an
// attribute that cannot be read. The `n` of a new widget names it and is not kept.
template <typename Node>
int read_attributes(GuiCursor* c, Element* el, Node* widget) {
  el->count = 0;
  for (;;) {
    skip_ws(c);
    if (c->cur >= c->end) return 0;
    char ch = *c->cur;
    // The cursor stays on the '/' or '>', because parse_element looks at that character to tell an
    // empty element from one with content.
    if (ch == '/' || ch == '>') return 1;
    if (ch == '"') return 0;  // a quote where a name should begin
    // Each round consumes at least one character, either of the name or the '=' after an empty
    // name, so the loop ends.
    Attribute a;
    read_name(c, a.name, ATTR_NAME_KEEP);
    a.value[0] = 0;
    skip_ws(c);
    if (c->cur < c->end && *c->cur == '=') {
      c->cur++;
      // An '=' without a quoted value leaves the value empty, and reading resumes right after the
      // '='. So `a=b` gives two attributes, `a` and `b`, both with empty values.
      const char* after = c->cur;
      skip_ws(c);
      if (c->cur < c->end && *c->cur == '"') {
        c->cur++;
        int n = 0;
        while (c->cur < c->end && *c->cur != '"') {
          // A long value is cut to 63 characters while the cursor runs on to the closing quote.
          // Entities are not decoded here; literal_text does that for element text alone.
          if (n < ATTR_VALUE_KEEP) a.value[n++] = *c->cur;
          c->cur++;
        }
        a.value[n] = 0;
        if (c->cur < c->end) c->cur++;
      } else {
        c->cur = after;
      }
    }
    // `widget` is null for a property element, whose `n` is then kept like any other attribute.
    // For a widget the name takes up none of the kept attribute slots.
    if (widget && std::strcmp(a.name, "n") == 0) {
      copy_text(widget->name, sizeof widget->name, a.value);
    } else if (el->count < MAX_ATTRIBUTES) {
      el->attrs[el->count++] = a;
    }
  }
}

// --- numbers -------------------------------------------------------------------------

// A decimal floating-point number at *p (leading whitespace skipped); 1 and *p past it. Every
// number of the mark-up (positions, sizes, scales, borders, margins) is held here within
// +-DATA_DISTANCE_MAX, told as the layout's field `key` (its element's tag): a number too large
// for a float would read as infinite. Words such as "inf", "nan" or hexadecimal forms are no
// numbers.
int scan_number(const char** p, float* out, const char* key) {
  const char* s = *p;
  while (*s && std::isspace((unsigned char)*s)) s++;
  float value = 0.0f;
  if (!text_read_float(s, &value, &s)) return 0;
  *out = data_float("layouts", key, value, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX, 0.0f, DATA_FIELD_HELD);
  *p = s;
  return 1;
}

// An unsigned 32-bit word (flags, colours): decimal, hexadecimal after 0x, octal after a leading
// 0. One beyond 32 bits is no word (the field keeps what it had), told as the layout's field.
int scan_uint(const char** p, uint32_t* out, const char* key) {
  const char* s = *p;
  while (*s && std::isspace((unsigned char)*s)) s++;
  // strtoull would take a leading '-' and wrap the value around, so "-1" would pass for a huge
  // number. Asking for a digit first rules out signs and words.
  if (!(*s >= '0' && *s <= '9')) return 0;
  char* end = nullptr;
  // strtoull tells an overflow apart from a genuine maximum through errno alone, and it does not
  // clear an old error itself.
  errno = 0;
  const unsigned long long v = std::strtoull(s, &end, 0);
  const bool word = errno == 0 && v <= 0xFFFFFFFFull;
  // Reported before the range test, so a value too large for the field is told as well.
  data_field_note("layouts", key, (double)v, 0.0, 4294967295.0, 0.0, DATA_FIELD_IN_USE,
                  DATA_FIELD_WHOLE | DATA_FIELD_FOUND);
  *p = end;
  if (!word) return 0;
  *out = (uint32_t)v;
  return 1;
}

// A decimal integer held within the int32 range (0 when none can be read), told as the layout's
// field.
int32_t decimal_int(const char* s, const char* key) {
  // Unreadable text leaves this 0, so callers overwrite their field with 0 where the scan_
  // functions would let them keep it.
  int32_t v = 0;
  if (text_read_whole(s, INT32_MIN, INT32_MAX, &v))
    v = data_whole("layouts", key, v, INT32_MIN, INT32_MAX, 0, DATA_FIELD_HELD);
  return v;
}

// For fields that must get a value even from unreadable text; the fallback then replaces what the
// field held.
float number_or(const char* s, float fallback, const char* key) {
  float v;
  return scan_number(&s, &v, key) ? v : fallback;
}

// Reads up to `max` numbers; the count read before the first failure.
int scan_numbers(const char* s, float* out, int max, const char* key) {
  // Slots from the returned count on are left untouched, so callers either test the count or fill
  // the array with defaults first.
  int n = 0;
  while (n < max && scan_number(&s, &out[n], key)) n++;
  return n;
}

// Writes `out` only on success. Callers scan into a temporary and copy it, so an unreadable colour
// leaves the widget's own unchanged.
int scan_color(const char* s, float out[4], const char* key) {
  uint32_t packed;
  if (!scan_uint(&s, &packed, key)) return 0;
  gui_unpack_color(packed, out);
  return 1;
}

// f32 truncated toward zero; values no int32 holds are clamped (NaN gives 0).
int32_t truncate_to_int(float v) {
  // NaN is the one value unequal to itself. It has to go first, as both range tests below are
  // false for it.
  if (!(v == v)) return 0;
  // 2147483520 is the largest float below 2^31; the next one up is 2^31 itself, which no int32
  // holds.
  if (v >= 2147483520.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return whole_number(v);
}

// --- variants --------------------------------------------------------------------------

template <typename Node>
constexpr bool is_front_end() {
  return std::is_same_v<Node, GuiNode>;
}

// What a tag stands for. With is_node 0 the tag is a property element or unknown, and the other
// fields mean nothing.
struct TagKind {
  int is_node;
  int32_t type;
  int32_t scene_kind;
  int sizer;
};

// Case matters throughout: "s" makes a mesh while "S" is the specular property, and "DD" is a
// widget while "D" is the diffuse property. Comparing the first character merely spares most
// strcmp calls.
TagKind front_end_tag(const char* t) {
  static const struct {
    const char* tag;
    int32_t type, scene_kind, sizer;
  } TABLE[] = {
      {"o", GUI_NODE_GROUP, 0, 0},     {"i", GUI_NODE_GROUP, 0, 0},    {"sz", GUI_NODE_GROUP, 0, 1},
      {"DD", GUI_NODE_BACKDROP, 0, 0}, {"q", GUI_NODE_IMAGE, 0, 0},    {"t", GUI_NODE_TEXT, 0, 0},
      {"sl", GUI_NODE_SLIDER, 0, 0},   {"r", GUI_NODE_BOX, 0, 0},      {"lb", GUI_NODE_LIST, 0, 0},
      {"l", GUI_NODE_LINE, 0, 0},      {"X", GUI_NODE_SCENE, GUI_SCENE_TRANSFORM, 0},
      {"e", GUI_NODE_SCENE, GUI_SCENE_EFFECT, 0}, {"s", GUI_NODE_SCENE, GUI_SCENE_MESH, 0},
      {"ls", GUI_NODE_SCENE, GUI_SCENE_LIGHT_SET, 0}, {"lt", GUI_NODE_SCENE, GUI_SCENE_LIGHT, 0},
  };
  for (const auto& e : TABLE)
    if (t[0] == e.tag[0] && std::strcmp(t, e.tag) == 0) return {1, e.type, e.scene_kind, e.sizer};
  return {0, 0, 0, 0};
}

// The in-game set has no scene tags, and "DD" makes a plain group. A scene tag met here is
// therefore handled as a property element with an unlisted tag: its text is ignored and widgets
// inside it join the enclosing widget.
TagKind game_tag(const char* t) {
  static const struct {
    const char* tag;
    int32_t type, sizer;
  } TABLE[] = {
      {"o", GUI_GAME_NODE_GROUP, 0},  {"i", GUI_GAME_NODE_GROUP, 0},  {"sz", GUI_GAME_NODE_GROUP, 1},
      {"DD", GUI_GAME_NODE_GROUP, 0}, {"q", GUI_GAME_NODE_IMAGE, 0},  {"t", GUI_GAME_NODE_TEXT, 0},
      {"sl", GUI_GAME_NODE_SLIDER, 0}, {"r", GUI_GAME_NODE_BOX, 0},   {"lb", GUI_GAME_NODE_LIST, 0},
      {"l", GUI_GAME_NODE_LINE, 0},
  };
  for (const auto& e : TABLE)
    if (t[0] == e.tag[0] && std::strcmp(t, e.tag) == 0) return {1, e.type, 0, e.sizer};
  return {0, 0, 0, 0};
}

// Appends a child to `parent` after `*last`, the parent's last child (null while it has none),
// and makes it the last: loading stays linear however many siblings a widget has.
template <typename Node>
void append_child(Node* parent, Node** last, Node* child) {
  // Without a parent the node stays unlinked, and parse_element makes it the document's root.
  child->parent = parent;
  child->next_sibling = nullptr;
  if (!parent) return;
  if (*last) (*last)->next_sibling = child;
  else parent->first_child = child;
  *last = child;
}

// Walks all siblings, so it runs once per gui_parse_element call. Within a parse the last child is
// carried along through a pointer.
template <typename Node>
Node* last_child(Node* parent) {
  Node* last = parent ? parent->first_child : nullptr;
  while (last && last->next_sibling) last = last->next_sibling;
  return last;
}

// Literal text: CR dropped, the five entities decoded, any other '&' kept.
void literal_text(char* dst, size_t dst_size, const char* src) {
  static const struct {
    const char* entity;
    char ch;
  } ENTITIES[] = {{"&apos;", '\''}, {"&quot;", '"'}, {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}};
  size_t n = 0;
  // The test leaves room for the terminator, as each round stores at most one character.
  while (*src && n + 1 < dst_size) {
    if (*src == '\r') {
      src++;
      continue;
    }
    int matched = 0;
    if (*src == '&') {
      for (const auto& e : ENTITIES) {
        size_t len = std::strlen(e.entity);
        if (std::strncmp(src, e.entity, len) == 0) {
          dst[n++] = e.ch;
          // Steps over the whole entity, so its result is not decoded again: "&amp;lt;" becomes
          // "&lt;" and not '<'.
          src += len;
          matched = 1;
          break;
        }
      }
    }
    if (!matched) dst[n++] = *src++;
  }
  dst[n] = 0;
}

// The first letter of the name decides, in either case, so "s" and "Size" both set the text scale.
// The flags mark a value as given, even when it could not be read and became 0.
template <typename Node>
void font_attribute(Node* w, const char* name, const char* value) {
  if (!w || !name || !value) return;
  char first = (char)std::tolower((unsigned char)name[0]);
  switch (first) {
    case 'c':
      w->char_spacing = decimal_int(value, "g.c");
      w->char_spacing_flag = 1;
      break;
    case 'i':
      w->slant = number_or(value, 0.0f, "g.i");
      w->slant_flag = 1;
      break;
    case 'j':
    // 'j' and 'o' do the same thing: the word itself picks the axis. The six words begin with
    // different letters, so a single letter is enough: "m" sets valign to 1 just as "middle" does,
    // and "c" sets halign to 1. An unknown word changes nothing.
    case 'o': {
      static const struct {
        const char* word;
        int vertical;
        int32_t value;
      } WORDS[] = {{"left", 0, 0}, {"center", 0, 1}, {"right", 0, 2},
                   {"top", 1, 0},  {"middle", 1, 1}, {"bottom", 1, 2}};
      size_t len = std::strlen(value);
      for (const auto& e : WORDS) {
        int match = len == 1 ? std::tolower((unsigned char)value[0]) == e.word[0]
                             : strcasecmp(value, e.word) == 0;
        if (!match) continue;
        if (e.vertical) w->valign = e.value;
        else w->halign = e.value;
        break;
      }
      break;
    }
    case 'l':
      w->line_spacing = decimal_int(value, "g.l");
      w->line_spacing_flag = 1;
      break;
    case 'm': {
      char m = (char)std::tolower((unsigned char)value[0]);
      // Anything but c, l or r gives mode 3, an empty value included.
      w->line_mode = m == 'c' ? 1 : m == 'l' ? 0 : m == 'r' ? 2 : 3;
      break;
    }
    case 's': w->text_scale = number_or(value, 0.0f, "g.s"); break;
    case 'w': w->wrap_width = number_or(value, 0.0f, "g.w"); break;
    default: break;
  }
}

void set_color(float* dst, const float* src) { std::memcpy(dst, src, 4 * sizeof(float)); }

// The property elements a widget takes, by tag (exact case); a tag not listed is ignored.
enum PropertyTag {
  PROPERTY_UNKNOWN = 0,
  PROPERTY_POSITION,
  PROPERTY_SCALE,
  PROPERTY_SIZE,
  PROPERTY_ALPHA,
  PROPERTY_MATRIX,
  PROPERTY_FLAGS,
  PROPERTY_FLAGS2,
  PROPERTY_FLAGS3,
  PROPERTY_TEXT_KEY,
  PROPERTY_TEXT,
  PROPERTY_COLOR,
  PROPERTY_IMAGE,
  PROPERTY_SIDE_IMAGE,
  PROPERTY_CORNER_IMAGE,
  PROPERTY_FONT,
  PROPERTY_MAX_WIDTH,
  PROPERTY_SLIDER_VALUE,
  PROPERTY_MASK_BAR,
  PROPERTY_BAR_COLOR,
  PROPERTY_MASK_COLOR,
  PROPERTY_BACKGROUND_COLOR,
  PROPERTY_BORDER_COLOR,
  PROPERTY_BORDER,
  PROPERTY_BACKGROUND_BIAS,
  PROPERTY_LIST_FLAGS,
  PROPERTY_LIST_SPACING,
  PROPERTY_GROWTH,
  PROPERTY_END_POINTS,
  PROPERTY_LINE_WIDTH,
  PROPERTY_SIZER_FLAGS,
  PROPERTY_SIZER_ITEM,
  PROPERTY_STRETCH,
  PROPERTY_SHADOW,
  PROPERTY_ATTACH_NODE,
  PROPERTY_LIGHT_SET,
  PROPERTY_AMBIENT,
  PROPERTY_DIFFUSE,
  PROPERTY_SPECULAR,
  PROPERTY_SCENE_FLAGS,
};

// Tags differing only in case are different properties, such as "m" for scale and "M" for flags3.
// Widget tags are looked up first, so a tag added here must not be in the widget tables as well.
const struct {
  const char* tag;
  PropertyTag kind;
} PROPERTY_TAGS[] = {
    {"p", PROPERTY_POSITION}, {"m", PROPERTY_SCALE}, {"d", PROPERTY_SIZE},
    {"z", PROPERTY_ALPHA}, {"x", PROPERTY_MATRIX}, {"F", PROPERTY_FLAGS},
    {"Q", PROPERTY_FLAGS2}, {"M", PROPERTY_FLAGS3}, {"L", PROPERTY_TEXT_KEY},
    {"v", PROPERTY_TEXT}, {"c", PROPERTY_COLOR}, {"b", PROPERTY_IMAGE},
    {"st", PROPERTY_SIDE_IMAGE}, {"ct", PROPERTY_CORNER_IMAGE}, {"g", PROPERTY_FONT},
    {"maxwidth", PROPERTY_MAX_WIDTH}, {"val", PROPERTY_SLIDER_VALUE}, {"hasMaskBar", PROPERTY_MASK_BAR},
    {"barColor", PROPERTY_BAR_COLOR}, {"maskColor", PROPERTY_MASK_COLOR}, {"bkgdColor", PROPERTY_BACKGROUND_COLOR},
    {"bc", PROPERTY_BORDER_COLOR}, {"B", PROPERTY_BORDER}, {"bbias", PROPERTY_BACKGROUND_BIAS},
    {"a", PROPERTY_LIST_FLAGS}, {"sp", PROPERTY_LIST_SPACING}, {"growth", PROPERTY_GROWTH},
    {"ep", PROPERTY_END_POINTS}, {"width", PROPERTY_LINE_WIDTH}, {"sflags", PROPERTY_SIZER_FLAGS},
    {"si", PROPERTY_SIZER_ITEM}, {"stretch", PROPERTY_STRETCH}, {"sh", PROPERTY_SHADOW},
    {"k", PROPERTY_ATTACH_NODE}, {"la", PROPERTY_LIGHT_SET}, {"A", PROPERTY_AMBIENT},
    {"D", PROPERTY_DIFFUSE}, {"S", PROPERTY_SPECULAR}, {"E", PROPERTY_SCENE_FLAGS},
};

PropertyTag property_tag(const char* tag) {
  for (const auto& e : PROPERTY_TAGS)
    if (tag[0] == e.tag[0] && std::strcmp(tag, e.tag) == 0) return e.kind;
  return PROPERTY_UNKNOWN;
}

// The properties only the front-end's nodes have: the text shadow, and the attach node,
// lights and flags of scene nodes.
void apply_front_end_property(GuiNode* w, PropertyTag kind, const char* tag, const char* value) {
  const char* s = value;
  float color[4];
  uint32_t u;
  if (kind == PROPERTY_SHADOW) {
    float dx, dy;
    int got_dx = 0, got_dy = 0;
    // Two words come first and the second overwrites the first in `u`, so the second is the
    // colour. "1 0xFF000000 2 3.7" takes 0xFF000000 as colour and gives the offsets 2 and 3.
    if (scan_uint(&s, &u, tag) && scan_uint(&s, &u, tag)) {
      gui_unpack_color_abgr(u, w->shadow_color);
      got_dx = scan_number(&s, &dx, tag);
      // dy is read only after dx succeeded, and the got_ flags keep an unread float from being
      // used below. Missing offsets become 0, and the shadow flag is set in any case.
      got_dy = got_dx && scan_number(&s, &dy, tag);
    }
    w->shadow_dx = got_dx ? truncate_to_int(dx) : 0;
    w->shadow_dy = got_dy ? truncate_to_int(dy) : 0;
    w->shadow_flag = 1;
    return;
  }
  // The remaining properties belong to scene nodes; on other widgets they are ignored.
  if (w->type != GUI_NODE_SCENE) return;
  switch (kind) {
    case PROPERTY_ATTACH_NODE:
      copy_text(w->attach_node, sizeof w->attach_node, value);
      break;
    case PROPERTY_LIGHT_SET:
      copy_text(w->light_set, sizeof w->light_set, value);
      break;
    case PROPERTY_AMBIENT:
      if (scan_color(value, color, tag)) set_color(w->ambient, color);
      break;
    case PROPERTY_DIFFUSE:
      if (scan_color(value, color, tag)) set_color(w->diffuse, color);
      break;
    case PROPERTY_SPECULAR:
      if (scan_color(value, color, tag)) set_color(w->specular, color);
      break;
    case PROPERTY_SCENE_FLAGS:
      // Replaces the whole word, including bits that scene_setup set from the opening tag's
      // attributes.
      if (scan_uint(&s, &u, tag)) w->scene_flags = u;
      break;
    default:
      break;
  }
}

// Applies a property element's value to the widget.
template <typename Ctx, typename Node>
void apply_property(Ctx* ctx, Node* w, const Element* el, const char* value) {
  if (!w) return;
  constexpr bool FE = is_front_end<Node>();
  const char* tag = el->tag;
  // The variant of a property is the name of its first attribute, not a value: `<c highlight>`
  // sets the highlight colour. A second attribute is not looked at for this.
  const char* state = el->count > 0 ? el->attrs[0].name : "";
  const int32_t text_type = FE ? (int32_t)GUI_NODE_TEXT : (int32_t)GUI_GAME_NODE_TEXT;
  float v[16];
  float color[4];
  uint32_t u;
  const char* s = value;

  PropertyTag kind = property_tag(tag);
  switch (kind) {
    case PROPERTY_POSITION: {
      // A short list changes only the leading coordinates: "5 7" sets x and y and keeps z.
      int n = scan_numbers(value, v, 3, tag);
      if (n > 0) w->x = v[0];
      if (n > 1) w->y = v[1];
      if (n > 2) w->z = v[2];
      break;
    }
    case PROPERTY_SCALE: {
      if (scan_number(&s, &v[0], tag)) {
        w->scale = v[0];
        if constexpr (FE) {
          // Order matters. A scale after the matrix multiplies scale_3d, which the matrix had set
          // to 1, so 2 gives 2. A scale before the matrix is lost, since the matrix sets both
          // scales anew.
          if (w->transform_3d) w->scale_3d = data_distance(w->scale_3d * v[0]);
        }
      }
      break;
    }
    case PROPERTY_SIZE: {
      int n = scan_numbers(value, v, 2, tag);
      if (!std::strcmp(state, "highlight")) {
        if (n > 0) w->highlight_width = v[0];
        if (n > 1) w->highlight_height = v[1];
      } else {
        if (n > 0) w->width = v[0];
        if (n > 1) w->height = v[1];
        w->size_flag = 1;
      }
      break;
    }
    case PROPERTY_ALPHA:
      if (scan_number(&s, &v[0], tag)) w->alpha = v[0];
      break;
    case PROPERTY_MATRIX: {
      // Starts as the identity with no offset, so numbers missing at the end keep those values.
      // Elements 9 to 11 are the position.
      float m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
      scan_numbers(value, m, 12, tag);
      w->x = m[9];
      w->y = m[10];
      w->z = m[11];
      // The length of the first row's x and y serves as the uniform scale. With "2 0 0 0 2 0 0 0 1
      // 10 20 0" the scale is 2, the rotation 1 0 0 1, x is 10 and y is 20.
      float scale = std::sqrt(m[0] * m[0] + m[1] * m[1]);
      if constexpr (FE) {
        // Keeps the divisions below from dividing by zero; the scale is then stored as 1.
        if (scale == 0.0f) scale = 1.0f;
        w->scale = scale;
        w->rotation[0] = m[0] / scale;
        w->rotation[1] = m[1] / scale;
        w->rotation[2] = m[3] / scale;
        w->rotation[3] = m[4] / scale;
        w->transform_2d = 1;
        std::memcpy(w->matrix, m, sizeof w->matrix);
        w->scale_3d = 1.0f;
        w->transform_3d = 1;
      } else {
        w->scale = scale;
        // With scale 0 the in-game node keeps its rotation and stores the 0, unlike the front-end.
        if (scale > 0.0f) {
          float r[4] = {m[0] / scale, m[1] / scale, m[3] / scale, m[4] / scale};
          std::memcpy(w->rotation, r, sizeof r);
          const float identity[4] = {1, 0, 0, 1};
          int near_identity = 1;
          for (int k = 0; k < 4; k++)
            if (std::fabs(r[k] - identity[k]) > 0.0001f) near_identity = 0;
          // A rotation within 0.0001 of the identity does not switch the 2D transform on, so a
          // matrix that only moves and scales leaves the flag as it was.
          if (!near_identity) w->transform_2d = 1;
        }
      }
      break;
    }
    case PROPERTY_FLAGS:
      if (scan_uint(&s, &u, tag)) w->flags = u;
      break;
    case PROPERTY_FLAGS2:
      if (scan_uint(&s, &u, tag)) w->flags2 = u;
      break;
    case PROPERTY_FLAGS3:
      if (scan_uint(&s, &u, tag)) w->flags3 = u;
      break;
    case PROPERTY_TEXT_KEY:
      gui_set_text_key(ctx, w, value);
      break;
    case PROPERTY_TEXT:
      literal_text(w->text, sizeof w->text, value);
      break;
    case PROPERTY_COLOR: {
      if (!scan_color(value, color, tag)) return;
      if (!std::strcmp(state, "highlight")) {
        set_color(w->highlight_color, color);
        w->highlight_color_flag = 1;
      } else if (!std::strcmp(state, "normal")) {
        set_color(w->normal_color, color);
        w->normal_color_flag = 1;
      } else if (!std::strcmp(state, "disabled")) {
        set_color(w->disabled_color, color);
        w->disabled_color_flag = 1;
      } else if (!std::strcmp(state, "selector")) {
        set_color(w->selector_color, color);
      } else if (w->type == text_type) {
        set_color(w->text_color, color);
        w->text_color_flag = 1;
      } else {
        set_color(w->color, color);
      }
      break;
    }
    case PROPERTY_IMAGE: {
      if (!std::strcmp(state, "highlight")) w->highlight_found = gui_find_texture(ctx, value, &w->highlight_image);
      else if (!std::strcmp(state, "endcap")) w->endcap_found = gui_find_texture(ctx, value, &w->endcap_image);
      else w->image_found = gui_find_texture(ctx, value, &w->image);
      break;
    }
    case PROPERTY_SIDE_IMAGE:
      w->side_found = gui_find_texture(ctx, value, &w->side_image);
      break;
    case PROPERTY_CORNER_IMAGE:
      w->corner_found = gui_find_texture(ctx, value, &w->corner_image);
      break;
    case PROPERTY_FONT: {
      // The attributes carry spacing, alignment and scale, while the element's text names the
      // font.
      for (int i = 0; i < el->count; i++) font_attribute(w, el->attrs[i].name, el->attrs[i].value);
      w->font = gui_load_font(ctx, value);
      break;
    }
    case PROPERTY_MAX_WIDTH:
      if (scan_number(&s, &v[0], tag)) w->max_width = v[0];
      break;
    case PROPERTY_SLIDER_VALUE:
      if (scan_number(&s, &v[0], tag)) w->slider_value = v[0];
      break;
    case PROPERTY_MASK_BAR:
      w->mask_bar = decimal_int(value, tag) != 0;
      break;
    case PROPERTY_BAR_COLOR:
      if (scan_color(value, color, tag)) set_color(w->bar_color, color);
      break;
    case PROPERTY_MASK_COLOR:
      if (scan_color(value, color, tag)) set_color(w->mask_color, color);
      break;
    case PROPERTY_BACKGROUND_COLOR:
      if (scan_color(value, color, tag)) set_color(w->background_color, color);
      break;
    case PROPERTY_BORDER_COLOR:
      if (scan_color(value, color, tag)) set_color(w->border_color, color);
      break;
    case PROPERTY_BORDER:
      if (scan_number(&s, &v[0], tag)) w->border = v[0];
      break;
    case PROPERTY_BACKGROUND_BIAS:
      if (scan_number(&s, &v[0], tag)) w->background_bias = v[0];
      break;
    case PROPERTY_LIST_FLAGS:
      if (scan_uint(&s, &u, tag)) w->list_flags = u;
      break;
    case PROPERTY_LIST_SPACING:
      if (scan_number(&s, &v[0], tag)) w->list_spacing = v[0];
      break;
    case PROPERTY_GROWTH: {
      int n = scan_numbers(value, v, 4, tag);
      // The first of the four numbers is read but not stored. "0 1.2 5 4" gives selected_scale
      // 1.2, grow_rate 5 and shrink_rate 4, provided GUI_RATE_MAX allows them.
      if (n > 1) w->selected_scale = v[1];
      if (n > 2) w->grow_rate = float_within(v[2], 0.0f, GUI_RATE_MAX, 0.0f);
      if (n > 3) w->shrink_rate = float_within(v[3], 0.0f, GUI_RATE_MAX, 0.0f);
      break;
    }
    case PROPERTY_END_POINTS: {
      float count;
      // Written as a negated range so that NaN would be refused too. The count is 2 to 5 points of
      // three numbers each, which is what the 15 slots hold.
      if (!scan_number(&s, &count, tag) || !(count >= 2.0f && count < 6.0f)) return;
      int n = whole_number(count);
      float p[15] = {0};
      scan_numbers(s, p, 15, tag);
      w->line_x0 = p[0];
      w->line_y0 = p[1];
      // Only the first and last points are kept, without their third coordinate. For a count of 3
      // the last point starts at p[6]; for 5 at p[12]. Coordinates missing from the text are 0.
      w->line_x1 = p[3 * (n - 1)];
      w->line_y1 = p[3 * (n - 1) + 1];
      w->end_points_flag = 1;
      break;
    }
    case PROPERTY_LINE_WIDTH:
      // Unreadable text sets the width to 3 instead of keeping the old one.
      w->line_width = number_or(value, 3.0f, tag);
      break;
    case PROPERTY_SIZER_FLAGS:
      if (scan_uint(&s, &u, tag)) w->sizer_flags = u;
      break;
    case PROPERTY_SIZER_ITEM: {
      int n = scan_numbers(value, v, 2, tag);
      if (n > 0) w->margin_before = v[0];
      if (n > 1) w->margin_after = v[1];
      // The weight comes from the attribute `s`, the margins from the element's text.
      for (int i = 0; i < el->count; i++)
        if (!std::strcmp(el->attrs[i].name, "s")) w->weight = decimal_int(el->attrs[i].value, "si.s");
      break;
    }
    case PROPERTY_STRETCH:
      if (scan_number(&s, &v[0], tag)) w->stretch = v[0];
      break;
    case PROPERTY_SHADOW:
    case PROPERTY_ATTACH_NODE:
    case PROPERTY_LIGHT_SET:
    case PROPERTY_AMBIENT:
    case PROPERTY_DIFFUSE:
    case PROPERTY_SPECULAR:
    case PROPERTY_SCENE_FLAGS:
      // For in-game nodes these tags are known but have no effect, and the call is not even
      // compiled, as their type lacks the fields.
      if constexpr (FE) apply_front_end_property(w, kind, tag, value);
      break;
    case PROPERTY_UNKNOWN:
      break;
  }
}

// Scene objects take their kind and names from the tag's attributes.
void scene_setup(GuiNode* w, const Element* el, int32_t scene_kind) {
  w->scene_kind = scene_kind;
  for (int i = 0; i < el->count; i++) {
    const Attribute* a = &el->attrs[i];
    if (scene_kind == GUI_SCENE_EFFECT) {
      // Any value but exactly "true" makes the effect manual, an `auto` without a value included.
      if (!std::strcmp(a->name, "auto") && std::strcmp(a->value, "true") != 0)
        w->scene_flags |= GUI_SCENE_FLAG_MANUAL;
      else if (!std::strcmp(a->name, "edf")) copy_text(w->scene_name, sizeof w->scene_name, a->value);
    } else if (scene_kind == GUI_SCENE_MESH) {
      if (!std::strcmp(a->name, "M") || !std::strcmp(a->name, "m") || !std::strcmp(a->name, "mesh"))
        copy_text(w->scene_name, sizeof w->scene_name, a->value);
    }
  }
  // Has to follow the loop, since `auto` may come after the attribute that names the effect. A
  // start is requested only for a named effect that is not manual.
  if (scene_kind == GUI_SCENE_EFFECT && w->scene_name[0] && !(w->scene_flags & GUI_SCENE_FLAG_MANUAL))
    w->scene_flags |= GUI_SCENE_FLAG_START_REQUESTED;
}

// `enclosing_last` is the enclosing widget's last child so far, kept up to date.
template <typename Ctx, typename Doc, typename Node>
int parse_element(Ctx* ctx, Doc* doc, GuiCursor* c, Node* enclosing, Node** enclosing_last, int depth) {
  constexpr bool FE = is_front_end<Node>();
  skip_ws(c);
  if (c->cur >= c->end || *c->cur != '<') return 0;
  // Bounds the recursion, and with it the stack. An element nested too deeply fails and so ends
  // the whole parse.
  if (depth >= GUI_MAX_NESTING) return 0;
  if (c->end - c->cur >= 2 && c->cur[1] == '?') {
    // The instruction ends at the first "?>", the opening '?' included: "<?>" is whole.
    c->cur += 1;
    while (c->cur < c->end && !(c->cur[0] == '?' && c->end - c->cur >= 2 && c->cur[1] == '>')) c->cur++;
    // Lands just past "?>", or at the end of the text when the instruction is never closed.
    c->cur = c->end - c->cur >= 2 ? c->cur + 2 : c->end;
    return 1;
  }
  c->cur++;
  Element el;
  read_name(c, el.tag, TAG_KEEP);
  TagKind kind = FE ? front_end_tag(el.tag) : game_tag(el.tag);
  // Null for a property element, and also when gui_new_node returns none. Such a widget is then
  // read as a property element whose unlisted tag is ignored, so parsing can go on.
  Node* w = kind.is_node ? gui_new_node(doc, kind.type) : nullptr;
  if (w && kind.sizer) w->sizer = 1;
  if (!read_attributes(c, &el, w)) return 0;

  if (w) {
    if constexpr (FE) {
      if (w->type == GUI_NODE_SCENE) scene_setup(w, &el, kind.scene_kind);
    }
    // Linked before its content is read, so siblings stand in document order. A widget whose
    // attributes failed has already returned and is never linked.
    append_child(enclosing, enclosing_last, w);
  }

  if (*c->cur == '/') {
    // Steps over '/' and the character after it. An empty element has no text step, so a property
    // written as `<g/>` changes nothing, while `<v></v>` applies an empty text.
    c->cur = c->end - c->cur >= 2 ? c->cur + 2 : c->end;
  } else {
    c->cur++;  // past '>'
    // Remembered before the white space is skipped, so that literal text keeps its leading spaces.
    const char* text_start = c->cur;
    skip_ws(c);
    int closing = c->end - c->cur >= 2 && c->cur[0] == '<' && c->cur[1] == '/';
    if (c->cur < c->end && *c->cur == '<' && !closing) {
      Node* receiver = w;
      // The last child is tracked in a local for a new widget, which starts without children. When
      // children go to the enclosing widget instead, the caller's pointer is shared, or the next
      // sibling would be linked over them.
      Node* own_last = nullptr;
      Node** receiver_last = &own_last;
      // In-game, widgets inside a property element become children of the enclosing widget. The
      // front-end does that only if the hidden group cannot be made.
      if (!w) {
        receiver = enclosing;
        receiver_last = enclosing_last;
        if constexpr (FE) {
          // A property element holding elements: they go into a hidden group.
          if (Node* g = gui_new_node(doc, GUI_NODE_SCENE)) {
            g->scene_kind = GUI_SCENE_TRANSFORM;
            g->visible = 0;
            append_child(enclosing, enclosing_last, g);
            receiver = g;
            receiver_last = &own_last;
          }
        }
      }
      for (;;) {
        skip_ws(c);
        if (c->cur >= c->end) break;
        if (c->end - c->cur >= 2 && c->cur[0] == '<' && c->cur[1] == '/') break;
        // Stray text between child elements is no '<', so it fails here and ends the parse.
        // Running out of text instead leaves the loop normally, and the element counts as read.
        if (!parse_element(ctx, doc, c, receiver, receiver_last, depth + 1)) return 0;
      }
      // Passes the closing tag without comparing its name to the opening one.
      skip_past_gt(c);
    } else {
      // Sized like a widget's text, so a "v" element can fill it. sizeof does not evaluate its
      // operand, which makes a null `w` harmless here.
      char text[sizeof w->text];
      size_t n = 0;
      const char* p = text_start;
      while (p < c->end && *p != '<') {
        if (n + 1 < sizeof text) text[n++] = *p;
        p++;
      }
      text[n] = 0;
      c->cur = p;
      // Text written directly inside a widget's tag is dropped; a widget gets its text from a
      // property element.
      if (!w) apply_property(ctx, enclosing, &el, text);
      skip_past_gt(c);
    }
  }

  if (w) {
    // Must wait until the content is read, because the flags arrive in a property element inside
    // the widget.
    if (w->flags & GUI_FLAG_HIDDEN) w->visible = 0;
    // Reached only when the whole subtree was read, so a top-level widget that failed never
    // becomes the root. Of several top-level widgets the last one read is the root.
    if (!enclosing) doc->root = w;
  }
  return 1;
}

// Parses the whole text into the document.
template <typename Ctx, typename Doc>
void parse_text(Ctx* ctx, Doc* doc, const char* text, uint64_t size) {
  // The bundle's text is bounded by its size, though a zero byte between top-level elements ends
  // it too. Reading stops at the first element that fails, and the loaders judge the result by
  // whether there is a root.
  GuiCursor c = {text, text + size};
  while (c.cur < c.end && *c.cur != 0 && gui_parse_element(ctx, doc, &c, nullptr)) skip_ws(&c);
}

// The ".ifc" text of a bundle item, or null.
const char* document_text(const Bundle* bundle, const char* name, uint64_t* size) {
  if (!bundle || !name) return nullptr;
  int32_t index = bundle_find_name(bundle, name);
  if (index < 0) return nullptr;
  // The name gives an index, which must also hold an item of the screen type. The text returned
  // lies inside the bundle and is not copied.
  const BundleItem* item = bundle_find_item(bundle, (uint32_t)index, BUNDLE_GUI_SCREEN);
  if (!item || !item->header_data || item->header_length == 0) return nullptr;
  *size = item->header_length;
  return (const char*)item->header_data;
}

}  // namespace

GuiDocument* gui_load_document(GuiContext* ctx, Bundle* bundle, const char* name, uint32_t extra) {
  uint64_t size = 0;
  const char* text = document_text(bundle, name, &size);
  if (!text) return nullptr;
  uint64_t lt = 0;
  for (uint64_t i = 0; i < size; i++) lt += text[i] == '<';
  // A widget with a closing tag takes two '<', hence half their number, plus 8 spare and the nodes
  // the caller asks for in `extra`. 100 '<' and an extra of 20 give 20 + 50 + 8 = 78 nodes.
  uint64_t capacity = (uint64_t)extra + lt / 2 + 8;
  // Summed in 64 bits so a huge extra cannot wrap to a small array; a count no int32 holds
  // cannot be allocated.
  if (capacity > (uint64_t)INT32_MAX) return nullptr;
  // Zeroed memory matters: the root stays null until a top-level widget has been read, which is
  // the test for success below.
  GuiDocument* doc = (GuiDocument*)std::calloc(1, sizeof(GuiDocument));
  if (!doc) return nullptr;
  doc->nodes = (GuiNode*)std::calloc(capacity, sizeof(GuiNode));
  if (!doc->nodes) {
    std::free(doc);
    return nullptr;
  }
  doc->capacity = (int32_t)capacity;
  doc->bundle = bundle;

  // A big-endian document bundle is searched first while its document is parsed.
  int32_t moved_from = -1;
  if (ctx && bundle->big_endian) {
    // Starts at 1, because a bundle already at index 0 needs no move. moved_from stays -1 if the
    // bundle is not in the list.
    for (int32_t i = 1; i < ctx->bundle_count && i < GUI_MAX_BUNDLES; i++)
      if (ctx->bundles[i] == bundle) {
        moved_from = i;
        break;
      }
  }
  Bundle* saved[GUI_MAX_BUNDLES];
  if (moved_from > 0) {
    std::memcpy(saved, ctx->bundles, sizeof saved);
    // Shifts the bundles before it up by one and puts it in front: with A B C D and the document
    // in C, moved_from is 2 and the order becomes C A B D. The ranges overlap, hence memmove.
    std::memmove(&ctx->bundles[1], &ctx->bundles[0], (size_t)moved_from * sizeof(Bundle*));
    ctx->bundles[0] = bundle;
  }
  parse_text(ctx, doc, text, size);
  // Put back before the root is tested, so the context has its old search order whether loading
  // succeeds or not.
  if (moved_from > 0) std::memcpy(ctx->bundles, saved, sizeof saved);

  if (!doc->root) {
    gui_free_document(doc);
    return nullptr;
  }
  return doc;
}

// The in-game variant sets up no node array and leaves the context's bundle order alone. As with
// the front-end, the caller receives the document, or null when no root was read.
GuiGameDocument* gui_load_document(GuiGameContext* ctx, Bundle* bundle, const char* name) {
  uint64_t size = 0;
  const char* text = document_text(bundle, name, &size);
  if (!text) return nullptr;
  GuiGameDocument* doc = (GuiGameDocument*)std::calloc(1, sizeof(GuiGameDocument));
  if (!doc) return nullptr;
  parse_text(ctx, doc, text, size);
  if (!doc->root) {
    gui_free_document(doc);
    return nullptr;
  }
  return doc;
}

// Adds one element, with all it contains, after the existing children of `enclosing`; with a null
// `enclosing` a widget becomes the root. Nesting is counted from 0 here, however deep `enclosing`
// lies. On failure the cursor stays where reading stopped, and widgets already linked remain.
int gui_parse_element(GuiContext* ctx, GuiDocument* doc, GuiCursor* cursor, GuiNode* enclosing) {
  if (!doc || !cursor) return 0;
  GuiNode* last = last_child(enclosing);
  return parse_element(ctx, doc, cursor, enclosing, &last, 0);
}

int gui_parse_element(GuiGameContext* ctx, GuiGameDocument* doc, GuiCursor* cursor, GuiGameNode* enclosing) {
  if (!doc || !cursor) return 0;
  GuiGameNode* last = last_child(enclosing);
  return parse_element(ctx, doc, cursor, enclosing, &last, 0);
}

// Applies a single font attribute outside a parse, by the same rules as the "g" element. A null
// argument makes it do nothing.
void gui_parse_font_attribute(GuiNode* widget, const char* name, const char* value) {
  font_attribute(widget, name, value);
}
void gui_parse_font_attribute(GuiGameNode* widget, const char* name, const char* value) {
  font_attribute(widget, name, value);
}
