// Big, well-formed-looking GUI inputs: work stays in proportion to the document.
#include "gui/gui_markup.h"

#include "data/byte_reader.h"
#include "gui/gui_resources.h"
#include "tests/forge/forge_gui.h"
#include "tests/forge/forge_testing.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A front-end context whose only bundle is `b`.
std::unique_ptr<GuiContext> context_of(Bundle* b) {
  std::unique_ptr<GuiContext> ctx(new GuiContext());
  ctx->bundles[0] = b;
  ctx->bundle_count = 1;
  return ctx;
}

}  // namespace

// A 2 MB screen of one group with 70,000 widgets side by side: each is appended after the
// last child, not after a walk along its siblings.
TEST(GuiLargeInput, ManySiblingsLoadInLinearTime) {
  std::string text = "<o n=\"root\">";
  int widgets = 0;
  while (text.size() < (2u << 20)) {
    text += "<t a=\"012345678901234567\"></t>";
    widgets++;
  }
  text += "<t n=\"last\"></t></o>";
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  forge_gui_add_document(&fb, "big.ifc", text);
  ForgeOpenBundle open(fb);
  std::unique_ptr<GuiContext> ctx = context_of(&open.b);
  GuiDocument* doc = nullptr;
  double s = forge_seconds([&] { doc = gui_load_document(ctx.get(), &open.b, "big.ifc", 0); });
  ASSERT_NE(doc, nullptr);
  int children = 0;
  GuiNode* last = nullptr;
  for (GuiNode* c = doc->root->first_child; c; c = c->next_sibling, children++) last = c;
  EXPECT_EQ(children, widgets + 1);
  ASSERT_NE(last, nullptr);
  EXPECT_STREQ(last->name, "last");
  EXPECT_LT(s, forge_time_bound(text.size()));
  gui_free_document(doc);
}

// A string table of a million entries whose keys all point at one 4 MB key: a lookup compares
// each key only as far as the key looked for, so it costs the table, not the table times the key.
TEST(GuiLargeInput, StringTableKeysSharingOneLongRun) {
  const uint32_t n = 1000000;
  ForgeBytes table = forge_gui_string_table({"Start"}, {{"Press start"}}, 0);
  // New key and value tables at the end: every key names one long text behind them, the last
  // entry's key is "Start" (taken from the forged entry) and every value is its text.
  uint32_t old_keys = load_u32le(&table[40]), old_values = load_u32le(&table[44]);
  uint32_t start_key = load_u32le(&table[old_keys]), start_value = load_u32le(&table[old_values]);
  uint32_t keys = (uint32_t)table.size(), values = keys + 4 * n, run = values + 4 * n;
  table.resize(run, 0);
  for (uint32_t i = 0; i < n; i++) {
    store_u32le(&table[keys + 4 * i], i + 1 < n ? run : start_key);
    store_u32le(&table[values + 4 * i], start_value);
  }
  table.resize(table.size() + (4u << 20), 'k');
  table.push_back(0);
  store_u32le(&table[36], n);
  store_u32le(&table[40], keys);
  for (int l = 0; l < 9; l++) store_u32le(&table[44 + 4 * l], values);
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  forge_bundle_add(&fb, "Strings", 23, table);
  ForgeOpenBundle open(fb);
  std::unique_ptr<GuiContext> ctx = context_of(&open.b);
  const char* text = nullptr;
  double s = forge_seconds([&] { text = gui_lookup_string(ctx.get(), "START"); });
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "Press start");
  EXPECT_LT(s, forge_time_bound(table.size()));
}

// A 4 MB font entry of glyph records loads in time with its size.
TEST(GuiLargeInput, BigFont) {
  ForgeFont font;
  font.texture_path = "fonts\\Glyphs.tga";
  for (int i = 0; i < 110000; i++) font.glyphs.push_back(ForgeGlyph{0, 1, 0, 1, 0, 8, 0, 10, (uint8_t)('A' + i % 26)});
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  forge_gui_add_texture(&fb, "Glyphs", 64, 64, 0, 0);
  forge_gui_add_font(&fb, "Big", font);
  ForgeOpenBundle open(fb);
  std::unique_ptr<GuiContext> ctx = context_of(&open.b);
  GuiFont* loaded = nullptr;
  double s = forge_seconds([&] { loaded = gui_load_font(ctx.get(), "Big"); });
  ASSERT_NE(loaded, nullptr);
  EXPECT_LT(s, forge_time_bound(forge_gui_font(font).size()));
}
