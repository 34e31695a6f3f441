// Text wrapping and measuring: line breaks, widths, heights, icons and widget extents.
#include "gui/gui_text.h"
#include "gui/gui_records.h"
#include "common/whole_number.h"
#include "tests/forge/forge_gui.h"
#include "tests/forge/forge_testing.h"
#include "tests/gui/gui_test_helpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct WrapCase {
  const char* name;
  std::string text;
  int32_t spacing;
  float slant;
  float wrap;
  std::vector<std::string> lines;
  std::vector<float> widths;  // empty: not checked
};

std::vector<std::string> line_texts(const GuiTextLine* lines, int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; i++) out.push_back(std::string(lines[i].start, (size_t)lines[i].length));
  return out;
}

}  // namespace

TEST(GuiWrap, BreaksAndWidths) {
  const std::string twenty_feeds(20, '\n');
  const WrapCase cases[] = {
      {"space just reached", "abc def", 0, 0, 50, {"abc", "def"}, {30, 30}},
      {"spacing and slant", "abc def", 1, 2, 55, {"abc", "def"}, {34, 34}},
      {"break at the space itself", "abc def", 0, 0, 40, {"abc", "def"}, {30, 30}},
      {"two spaces are skipped", "abc  def", 0, 0, 40, {"abc", "def"}, {}},
      {"trailing spaces end the text", "abc   ", 0, 0, 35, {"abc"}, {30}},
      {"long word breaks before the overflow", "abcdefgh", 0, 0, 35, {"abc", "def", "gh"}, {30, 30, 20}},
      {"too wide a first character stays", "abc", 0, 0, 5, {"a", "b", "c"}, {10, 10, 10}},
      {"hyphen stays on the first line", "ab-cdef", 0, 0, 45, {"ab-", "cdef"}, {30, 40}},
      {"explicit breaks", "a\n\nb", 0, 0, 0, {"a", "", "b"}, {10, 0, 10}},
      {"final line feed", "ab\n", 0, 0, 0, {"ab", ""}, {20, 0}},
      {"empty text", "", 0, 0, 50, {""}, {0}},
      {"no wrap width", "abcdefghij abcdefghij abcdefghij", 0, 0, 0, {"abcdefghij abcdefghij abcdefghij"}, {320}},
      {"absent glyphs add nothing", "a#b", 2, 0, 0, {"a#b"}, {22}},
      {"wrap inside a segment", "abc def\nxy", 0, 0, 50, {"abc", "def", "xy"}, {30, 30, 20}},
  };
  auto font = make_test_font();
  GuiGameContext* ctx = nullptr;
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(c.name);
    GuiTextLine lines[GUI_MAX_TEXT_LINES];
    int n = gui_wrap_text(ctx, font.get(), c.text.c_str(), c.spacing, c.slant, c.wrap, lines);
    EXPECT_EQ(line_texts(lines, n), c.lines);
    for (size_t i = 0; i < c.widths.size() && i < (size_t)n; i++) EXPECT_FLOAT_EQ(lines[i].width, c.widths[i]) << i;
    for (int i = 0; i < n; i++) EXPECT_FLOAT_EQ(lines[i].height, 12) << i;
  }
  GuiTextLine lines[GUI_MAX_TEXT_LINES];
  EXPECT_EQ(gui_wrap_text(ctx, font.get(), twenty_feeds.c_str(), 0, 0, 0, lines), 16);
  // The front-end variant breaks the same way.
  const GuiContext* fe = nullptr;
  EXPECT_EQ(gui_wrap_text(fe, font.get(), "abcdefgh", 0, 0, 35, lines), 3);
  // No font: one empty line.
  EXPECT_EQ(gui_wrap_text(ctx, nullptr, "abc", 0, 0, 0, lines), 1);
  EXPECT_EQ(lines[0].length, 0);
}

TEST(GuiWrap, IconTokens) {
  IconBundle b;
  auto font = make_test_font();
  font->average_glyph_height = 16;
  GuiTextLine lines[GUI_MAX_TEXT_LINES];
  const std::string icon = "a\x0B" "2Icon\x0B" "b";

  // Front-end: twice the line height plus the spacing, and the line keeps its glyph height.
  ASSERT_EQ(gui_wrap_text(b.ctx.get(), font.get(), icon.c_str(), 1, 0, 0, lines), 1);
  EXPECT_FLOAT_EQ(lines[0].width, 11 + (2 * 16 + 1) + 11 - 1);
  EXPECT_FLOAT_EQ(lines[0].height, 12);

  // In game: 2 x used width x min(1, 16 / 32) plus the spacing; the line rises to 32.
  ASSERT_EQ(gui_wrap_text(b.game.get(), font.get(), icon.c_str(), 1, 0, 0, lines), 1);
  EXPECT_FLOAT_EQ(lines[0].width, 11 + (2 * 20 * 0.5f + 1) + 11 - 1);
  EXPECT_FLOAT_EQ(lines[0].height, 32);

  // A texture that is not there counts only the spacing.
  const std::string missing = "a\x0BNone\x0B" "b";
  ASSERT_EQ(gui_wrap_text(b.game.get(), font.get(), missing.c_str(), 1, 0, 0, lines), 1);
  EXPECT_FLOAT_EQ(lines[0].width, 11 + 1 + 11 - 1);
  EXPECT_FLOAT_EQ(lines[0].height, 12);

  // A token wraps as one element.
  const std::string wrapped = "ab\x0BIcon\x0B" "cd";
  int n = gui_wrap_text(b.game.get(), font.get(), wrapped.c_str(), 0, 0, 25, lines);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(lines[1].length, 7);  // the token and "c"
}

TEST(GuiWrap, IconTokenReading) {
  struct Case {
    std::string text;
    int front_end;
    int32_t length;
    float scale;
    const char* name;
  };
  const std::string long_name = "\x0B" + std::string(60, 'n') + "\x0B";
  const Case cases[] = {
      {"\x0B" "2Icon\x0B" "rest", 0, 7, 2, "Icon"},
      {"\x0B" "Icon\x0B", 0, 6, 1, "Icon"},
      {"\x0B" " 2.5Icon\x0B", 0, 10, 1, " 2.5Icon"},  // in game a number must start the token
      {"\x0B" " 2.5Icon\x0B", 1, 10, 2.5f, "Icon"},
      {"\x0B" "-1e1X\x0B", 1, 7, -10, "X"},
      {"\x0B" "Info\x0B", 1, 6, 1, "Info"},            // a word is never read as a number
      {"\x0B" "1e39X\x0B", 1, 7, DATA_DISTANCE_MAX, "X"},    // beyond a float: held
      {"\x0B" "-1e39X\x0B", 0, 8, 1, "-1e39X"},
      {"\x0B" "1e39X\x0B", 0, 7, DATA_DISTANCE_MAX, "X"},
      {"\x0B" "Open", 0, 5, 1, "Open"},                 // no closing marker: to the segment's end
      {"\x0B", 0, 1, 1, ""},
      {long_name, 0, 62, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    GuiIconToken t;
    gui_read_icon_token(c.text.c_str(), c.text.c_str() + c.text.size(), c.front_end, &t);
    EXPECT_EQ(t.length, c.length);
    EXPECT_FLOAT_EQ(t.scale, c.scale);
    if (c.name) EXPECT_STREQ(t.name, c.name);
    else EXPECT_EQ(std::string(t.name), std::string(47, 'n'));
  }
}

TEST(GuiMeasure, WidgetWidthHeightAndExtent) {
  auto font = make_test_font();
  std::unique_ptr<GuiGameDocument> doc(new GuiGameDocument());
  const GuiGameContext* ctx = nullptr;
  GuiGameNode* t = gui_new_node(doc.get(), GUI_GAME_NODE_TEXT);
  t->font = font.get();
  std::snprintf(t->text, sizeof t->text, "abcd");
  t->text_scale = 2;
  EXPECT_FLOAT_EQ(gui_text_width(ctx, t), 80);
  EXPECT_FLOAT_EQ(gui_text_height(ctx, t), 24);
  t->max_width = 60;  // 30 font units: the text shrinks to it
  EXPECT_FLOAT_EQ(gui_text_width(ctx, t), 60);
  EXPECT_FLOAT_EQ(gui_text_height(ctx, t), 12 * 0.75f * 2);
  t->max_width = 0;
  std::snprintf(t->text, sizeof t->text, "ab\ncd");
  t->line_spacing = 4;
  t->line_spacing_flag = 1;
  EXPECT_FLOAT_EQ(gui_text_height(ctx, t), (4.0f / 2 + 24) * 2);  // the spacing is not shrunk
  t->wrap_width = 80;  // 40 font units: "abc" and "def"
  std::snprintf(t->text, sizeof t->text, "abc def");
  EXPECT_FLOAT_EQ(gui_text_width(ctx, t), 60);
  t->text_scale = 0;  // no wrap, no shrink, and nothing measured
  EXPECT_FLOAT_EQ(gui_text_width(ctx, t), 0);
  EXPECT_FLOAT_EQ(gui_text_height(ctx, t), 0);
  t->font = nullptr;
  t->text_scale = 1;
  EXPECT_FLOAT_EQ(gui_text_width(ctx, t), 0);
  EXPECT_FLOAT_EQ(gui_text_width(ctx, nullptr), 0);

  // A group with one centred text child 100 wide at x = 10 and scale 2.
  GuiGameNode* group = gui_new_node(doc.get(), GUI_GAME_NODE_GROUP);
  GuiGameNode* child = gui_new_node(doc.get(), GUI_GAME_NODE_TEXT);
  child->font = font.get();
  std::snprintf(child->text, sizeof child->text, "abcdefghij");
  child->halign = 1;
  child->x = 10;
  child->scale = 2;
  child->parent = group;
  group->first_child = child;
  float lo, hi;
  gui_node_extent(ctx, group, &lo, &hi);
  EXPECT_FLOAT_EQ(lo, -90);
  EXPECT_FLOAT_EQ(hi, 110);
  // A right-aligned child and a centred image widen it further.
  child->halign = 2;
  GuiGameNode* image = gui_new_node(doc.get(), GUI_GAME_NODE_IMAGE);
  image->size_flag = 1;
  image->width = 40;
  image->flags2 = GUI_FLAG2_CENTRE_X;
  image->x = 300;
  child->next_sibling = image;
  gui_node_extent(ctx, group, &lo, &hi);
  EXPECT_FLOAT_EQ(lo, -190);
  EXPECT_FLOAT_EQ(hi, 320);
}

TEST(GuiMeasure, FrontEndExtentUsesTheScaleOverride) {
  auto font = make_test_font();
  GuiDocument doc{};
  std::vector<GuiNode> nodes(4);
  doc.nodes = nodes.data();
  doc.capacity = 4;
  const GuiContext* ctx = nullptr;
  GuiNode* group = gui_new_node(&doc, GUI_NODE_GROUP);
  GuiNode* text = gui_new_node(&doc, GUI_NODE_TEXT);
  text->font = font.get();
  std::snprintf(text->text, sizeof text->text, "abcde");
  text->parent = group;
  group->first_child = text;
  text->hscale = -3;
  text->hscale_flag = 1;
  float lo, hi;
  gui_node_extent(ctx, group, &lo, &hi);
  EXPECT_FLOAT_EQ(lo, 0);
  EXPECT_FLOAT_EQ(hi, 150);
}
