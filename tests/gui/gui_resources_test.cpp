// Texture lookup, string tables, text keys and font loading through a context's bundles.
#include "gui/gui_resources.h"
#include "tests/forge/forge_gui.h"
#include "tests/forge/forge_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Builds small bundles in memory and checks what texture, string and font lookups return when run
// through a context's bundle list. A test fills a ForgeBundle, opens it as a ForgeOpenBundle, then
// points a context's bundles array at the opened bundle and sets bundle_count. Lookups walk that
// array in order, so the position of a bundle decides which one answers. Font loading builds on
// texture lookup and also keeps state in the context, a cache of eight named fonts, so the order
// of loads matters within a test.
ForgeFont basic_font(const std::string& texture = "Glyphs") {
  ForgeFont f;
  // Bundles hold the texture under its plain name, so a match needs the folders and the extension
  // taken off this path.
  f.texture_path = "C:\\art\\fonts\\" + texture + ".tga";
  f.rows = 4;
  // The fractions show which way the loader converts: 2.9 must give 2, where rounding would give
  // 3, and -1.7 must give -1, where rounding down would give -2.
  f.char_spacing = 2.9f;
  f.line_spacing = -1.7f;
  f.shadow_x = 3.5f;
  f.shadow_y = 1.0f;
  f.shadow_color = 0x11223344;
  f.text_color = 0xAABBCCDD;
  f.slant = 4.2f;
  return f;
}

// The fixed metrics are bearings 1 and 2 around a width of 10, an advance of 13 in all. u and v
// are the right and bottom edges, as fractions of the texture's used area.
ForgeGlyph glyph(uint8_t code, float height, float u = 0.5f, float v = 0.25f) {
  return ForgeGlyph{0.0f, u, 0.0f, v, 1.0f, 10.0f, 2.0f, height, code};
}

// The contexts only borrow bundle pointers, so tests declare their ForgeOpenBundle objects before
// the Fixture; locals are destroyed in reverse order, and the bundles outlive the contexts.
struct Fixture {
  std::unique_ptr<GuiContext> ctx{new GuiContext()};
  std::unique_ptr<GuiGameContext> game{new GuiGameContext()};
};

}  // namespace

TEST(GuiTexture, UsedAreaAndScales) {
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  // Only 128 x 32 of the 256 x 128 texels are used, which gives the scales 128 / 256 = 0.5 and 32
  // / 128 = 0.25 expected below.
  forge_gui_add_texture(&fb, "Half", 256, 128, 128, 32);
  forge_gui_add_texture(&fb, "Unused", 64, 32, 0, 500);   // 0 and oversize mean the full size
  // With no size at all a scale would be 0 / 0, so the lookup must answer 1 instead.
  forge_gui_add_texture(&fb, "Empty", 0, 0, 0, 0);
  forge_bundle_add(&fb, "Short", 9, ForgeBytes(31, 0));
  ForgeOpenBundle b(fb);
  Fixture f;
  f.ctx->bundles[0] = &b.b;
  f.ctx->bundle_count = 1;

  GuiTextureRef r{};
  ASSERT_EQ(gui_find_texture(f.ctx.get(), "half", &r), 1);
  EXPECT_EQ(r.bundle, &b.b);
  EXPECT_EQ(r.index, bundle_find_name(&b.b, "Half"));
  EXPECT_FLOAT_EQ(r.used_width, 128);
  EXPECT_FLOAT_EQ(r.used_height, 32);
  EXPECT_FLOAT_EQ(r.u_scale, 0.5f);
  EXPECT_FLOAT_EQ(r.v_scale, 0.25f);

  ASSERT_EQ(gui_find_texture(f.ctx.get(), "Unused", &r), 1);
  EXPECT_FLOAT_EQ(r.used_width, 64);
  EXPECT_FLOAT_EQ(r.used_height, 32);
  EXPECT_FLOAT_EQ(r.u_scale, 1);
  EXPECT_FLOAT_EQ(r.v_scale, 1);

  ASSERT_EQ(gui_find_texture(f.ctx.get(), "Empty", &r), 1);
  EXPECT_FLOAT_EQ(r.u_scale, 1);
  EXPECT_FLOAT_EQ(r.v_scale, 1);

  // The marker 77 proves that a failed lookup leaves the caller's result alone. The same object
  // serves all four names, so a write by any of them would show.
  GuiTextureRef untouched{};
  untouched.index = 77;
  // The cast is needed: a bare nullptr has its own type, and the list's element type could not be
  // deduced.
  for (const char* name : {"Short", "Missing", "", (const char*)nullptr}) {
    EXPECT_EQ(gui_find_texture(f.ctx.get(), name, &untouched), 0);
    EXPECT_EQ(untouched.index, 77);
  }
}

// A texture search does not stop at the first matching name. It passes over an entry that is not a
// texture and goes on to the next bundle.
TEST(GuiTexture, EarlierBundleWinsAndLaterOneFillsGaps) {
  ForgeBundle a, b;
  forge_bundle_init(&a, 0);
  forge_bundle_init(&b, 0);
  forge_gui_add_texture(&a, "Shared", 32, 32, 16, 16);
  forge_bundle_add(&a, "OnlyB", 6, ForgeBytes(64, 0));  // the name, but no texture item
  forge_gui_add_texture(&b, "Shared", 32, 32, 32, 32);
  forge_gui_add_texture(&b, "OnlyB", 8, 8, 8, 8);
  ForgeOpenBundle ba(a), bb(b);
  Fixture f;
  f.game->bundles[0] = &ba.b;
  f.game->bundles[1] = &bb.b;
  f.game->bundle_count = 2;
  GuiTextureRef r{};
  ASSERT_EQ(gui_find_texture(f.game.get(), "Shared", &r), 1);
  EXPECT_EQ(r.bundle, &ba.b);
  ASSERT_EQ(gui_find_texture(f.game.get(), "OnlyB", &r), 1);
  EXPECT_EQ(r.bundle, &bb.b);
}

TEST(GuiStrings, LanguagesBundleOrderAndByteOrder) {
  const std::vector<std::string> keys = {"Hello", "Bye"};
  std::vector<std::vector<std::string>> values(9);
  for (int l = 0; l < 9; l++) values[l] = {"hello" + std::to_string(l), "bye" + std::to_string(l)};
  ForgeBundle little, big, other;
  forge_bundle_init(&little, 0);
  forge_bundle_init(&big, 1);
  forge_bundle_init(&other, 0);
  forge_gui_add_string_table(&little, "Strings", keys, values);
  forge_gui_add_string_table(&big, "Strings", keys, values);
  // This table has one language only, and its "Bye" stays hidden for as long as another table with
  // that key comes before it.
  forge_gui_add_string_table(&other, "Strings", {"Bye", "Extra"}, {{"other bye", "extra"}});
  ForgeOpenBundle bl(little), bb(big), bo(other);

  Fixture f;
  // The same checks run with a little-endian and then a big-endian bundle in front, while the
  // second bundle stays little-endian, so byte order has to be handled per bundle.
  for (Bundle* first : {&bl.b, &bb.b}) {
    f.ctx->bundles[0] = first;
    f.ctx->bundles[1] = &bo.b;
    f.ctx->bundle_count = 2;
    for (int lang : {0, 3, 8}) {
      f.ctx->language = lang;
      const char* s = gui_lookup_string(f.ctx.get(), "HELLO");
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(std::string(s), "hello" + std::to_string(lang));
    }
    for (int lang : {9, -1}) {  // outside the table: language 0
      f.ctx->language = lang;
      EXPECT_STREQ(gui_lookup_string(f.ctx.get(), "bye"), "bye0") << lang;
    }
    // The language is still -1 here, so this also reads language 0, the only one that the second
    // table has.
    EXPECT_STREQ(gui_lookup_string(f.ctx.get(), "Extra"), "extra");
    EXPECT_EQ(gui_lookup_string(f.ctx.get(), "Nothing"), nullptr);
    EXPECT_EQ(gui_lookup_string(f.ctx.get(), ""), nullptr);
    EXPECT_EQ(gui_lookup_string(f.ctx.get(), nullptr), nullptr);
  }
  // The other bundle first: its "Bye" wins.
  f.ctx->bundles[0] = &bo.b;
  f.ctx->bundles[1] = &bl.b;
  f.ctx->language = 0;
  EXPECT_STREQ(gui_lookup_string(f.ctx.get(), "Bye"), "other bye");
}

TEST(GuiStrings, TextKeys) {
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  // 400 characters fit in a front-end node but not in an in-game one, which keeps 255 and the
  // terminator.
  std::string long_text(400, 'x');
  forge_gui_add_string_table(&fb, "Strings", {"Title", "Long"}, {{"Wreck it", long_text}});
  ForgeOpenBundle b(fb);
  Fixture f;
  f.ctx->bundles[0] = &b.b;
  f.ctx->bundle_count = 1;
  f.game->bundles[0] = &b.b;
  f.game->bundle_count = 1;

  // A key that is not found is shown between "0x " and " x0", so a missing string is visible on
  // screen. A null key acts like an empty one.
  struct Case {
    const char* key;
    const char* text;
  } cases[] = {
      {"title", "Wreck it"},
      {"42 Title", "42 Title"},  // starts with a digit: shown unchanged
      {"Missing", "0x Missing x0"},
      {"", "0x  x0"},
      {nullptr, "0x  x0"},
  };
  for (const Case& c : cases) {
    // A new node for each case keeps text left by the previous one from satisfying the check.
    std::unique_ptr<GuiNode> w(new GuiNode());
    gui_set_text_key(f.ctx.get(), w.get(), c.key);
    EXPECT_STREQ(w->text, c.text) << (c.key ? c.key : "(null)");
    std::unique_ptr<GuiGameNode> g(new GuiGameNode());
    gui_set_text_key(f.game.get(), g.get(), c.key);
    EXPECT_STREQ(g->text, c.text);
  }
  std::unique_ptr<GuiNode> w(new GuiNode());
  gui_set_text_key(f.ctx.get(), w.get(), "Long");
  EXPECT_EQ(std::strlen(w->text), 400u);
  std::unique_ptr<GuiGameNode> g(new GuiGameNode());
  gui_set_text_key(f.game.get(), g.get(), "Long");
  EXPECT_EQ(std::strlen(g->text), 255u);
  // The cast gives the null pointer a node type, which selects the front-end variant.
  gui_set_text_key(f.ctx.get(), (GuiNode*)nullptr, "Title");  // no widget: nothing happens
}

TEST(GuiFont, LoadsHeaderGlyphsAndAliases) {
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  forge_gui_add_texture(&fb, "Glyphs", 256, 256, 128, 64);
  ForgeFont font = basic_font();
  font.skipped = ForgeBytes(12, 0xEE);
  // The set separates what is stored from what is averaged: both 'b' records count towards the
  // average though only the later one is kept, while the capitals and 0x82 stay out of it.
  font.glyphs = {glyph('a', 10), glyph('b', 14), glyph('A', 30), glyph('C', -1),
                 glyph(0x82, 99), glyph('b', 16)};  // a later 'b' replaces the first
  // Aliases: 'x' takes 'a'; 'y' would take 'q' (absent); a two-byte pair changes nothing.
  font.aliases = {'x', 'a', 'y', 'q', 0x82, 0x40, 'b', 'z', 'a', 0, 'w', 'a'};
  forge_gui_add_font(&fb, "Main", font);
  ForgeOpenBundle b(fb);
  Fixture f;
  f.ctx->bundles[0] = &b.b;
  f.ctx->bundle_count = 1;

  GuiFont* ft = gui_load_font(f.ctx.get(), "Main");
  ASSERT_NE(ft, nullptr);
  EXPECT_EQ(ft->loaded, 1);
  EXPECT_EQ(ft->texture.bundle, &b.b);
  EXPECT_FLOAT_EQ(ft->line_height, 16.0f);  // used height 64 over 4 rows
  EXPECT_EQ(ft->char_spacing, 2);
  EXPECT_EQ(ft->line_spacing, -1);
  EXPECT_EQ(ft->shadow_x, 3);
  EXPECT_EQ(ft->shadow_y, 1);
  EXPECT_EQ(ft->slant, 4);
  EXPECT_EQ(ft->shadow_color, 0x11223344u);
  EXPECT_EQ(ft->text_color, 0xAABBCCDDu);
  const GuiGlyph& a = ft->glyphs['a'];
  EXPECT_EQ(a.present, 1);
  EXPECT_FLOAT_EQ(a.u_right, 0.25f);   // 0.5 of the used area, half the texture wide
  // 0.25 of the used height 64 is 16 texels, and 16 / 256 = 0.0625 of the whole texture.
  EXPECT_FLOAT_EQ(a.v_bottom, 0.0625f);
  EXPECT_FLOAT_EQ(a.left_bearing + a.width + a.right_bearing, 13.0f);
  EXPECT_FLOAT_EQ(ft->glyphs['b'].height, 16.0f);
  EXPECT_FLOAT_EQ(ft->glyphs['C'].height, 16.0f);  // negative: the line height
  EXPECT_EQ(ft->glyphs[0x82].present, 0);
  // Lower-case and digits: (10 + 14 + 16) / 3 records.
  EXPECT_FLOAT_EQ(ft->average_glyph_height, 40.0f / 3.0f);
  EXPECT_EQ(ft->glyphs['x'].present, 1);
  EXPECT_FLOAT_EQ(ft->glyphs['x'].height, 10.0f);
  EXPECT_EQ(ft->glyphs['y'].present, 0);
  // 'z' takes 'a' only if 0x82 0x40 is read as one character paired with the 'b' after it. Read
  // byte by byte, the pairs would shift to 'b' with 'z', and 'z' would stay absent.
  EXPECT_EQ(ft->glyphs['z'].present, 1);
  EXPECT_EQ(ft->glyphs['w'].present, 0);  // after the zero byte

  // The cache matches names without regard to case: the same pointer comes back, no second slot is
  // used, and the stored name keeps its first spelling.
  EXPECT_EQ(gui_load_font(f.ctx.get(), "MAIN"), ft);
  EXPECT_EQ(f.ctx->font_count, 1);
  EXPECT_STREQ(f.ctx->font_names[0], "Main");
}

TEST(GuiFont, HeaderValuesTruncateTowardZero) {
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  forge_gui_add_texture(&fb, "Glyphs", 64, 64, 0, 0);
  // Converting a float outside the int32 range, or a NaN, with a plain cast is undefined in C++.
  // The expected results are therefore the nearest limit, and 0 for NaN.
  const struct {
    float value;
    int32_t expected;
  } cases[] = {
      {2.9f, 2},
      {-1.7f, -1},
      {2147483520.0f, 2147483520},  // the largest f32 below 2^31 still fits
      {2147483648.0f, INT32_MAX},
      {-2147483648.0f, INT32_MIN},
      {-3.0e9f, INT32_MIN},
      {std::nanf(""), 0},
  };
  int k = 0;
  for (const auto& c : cases) {
    ForgeFont font = basic_font();
    font.char_spacing = c.value;
    forge_gui_add_font(&fb, forge_numbered("T", (unsigned)k++), font);
  }
  ForgeOpenBundle b(fb);
  // Restarting the count pairs T0, T1 and so on with the same cases as in the first loop; both
  // loops must keep the same order.
  k = 0;
  for (const auto& c : cases) {
    Fixture f;  // a fresh cache for each: it holds only eight fonts
    f.ctx->bundles[0] = &b.b;
    f.ctx->bundle_count = 1;
    GuiFont* font = gui_load_font(f.ctx.get(), forge_numbered("T", (unsigned)k++).c_str());
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->char_spacing, c.expected) << c.value;
  }
}

TEST(GuiFont, AverageFallsBackToCapitalsThenLineHeight) {
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  forge_gui_add_texture(&fb, "Glyphs", 64, 64, 0, 0);
  ForgeFont caps = basic_font();
  // With no lower-case letters or digits the capitals are averaged, (20 + 30) / 2 = 25; the '!' of
  // height 99 must not count.
  caps.glyphs = {glyph('A', 20), glyph('B', 30), glyph('!', 99)};
  forge_gui_add_font(&fb, "Caps", caps);
  forge_gui_add_font(&fb, "Bare", basic_font());  // exactly 856 bytes, no glyphs
  ForgeOpenBundle b(fb);
  Fixture f;
  f.game->bundles[0] = &b.b;
  f.game->bundle_count = 1;
  GuiFont* c = gui_load_font(f.game.get(), "Caps");
  ASSERT_NE(c, nullptr);
  EXPECT_FLOAT_EQ(c->average_glyph_height, 25.0f);
  GuiFont* bare = gui_load_font(f.game.get(), "Bare");
  ASSERT_NE(bare, nullptr);
  EXPECT_FLOAT_EQ(bare->line_height, 16.0f);
  EXPECT_FLOAT_EQ(bare->average_glyph_height, 16.0f);
}

// The font entry and its texture are searched for separately, so they may come from different
// bundles.
TEST(GuiFont, FirstBundleWithTheEntrySuppliesIt) {
  ForgeBundle a, b;
  forge_bundle_init(&a, 0);
  forge_bundle_init(&b, 0);
  ForgeFont wide = basic_font();
  wide.rows = 2;
  forge_gui_add_font(&a, "Main", wide);            // its texture lives in the second bundle
  forge_bundle_add(&a, "Empty.fdf", 2, ForgeBytes());  // an entry with no bytes
  forge_gui_add_texture(&b, "Glyphs", 64, 64, 0, 0);
  forge_gui_add_font(&b, "Main", basic_font());
  forge_gui_add_font(&b, "Empty", basic_font());
  ForgeOpenBundle ba(a), bb(b);
  Fixture f;
  f.ctx->bundles[0] = &ba.b;
  f.ctx->bundles[1] = &bb.b;
  f.ctx->bundle_count = 2;
  GuiFont* main = gui_load_font(f.ctx.get(), "Main");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->texture.bundle, &bb.b);
  EXPECT_FLOAT_EQ(main->line_height, 32.0f);  // the first bundle's font: 64 over 2 rows
  // The first entry of that name decides even when it is unusable, so the good font in the second
  // bundle is not tried. Texture lookup differs here, as it goes on searching.
  EXPECT_EQ(gui_load_font(f.ctx.get(), "Empty"), nullptr);
  EXPECT_EQ(f.ctx->font_count, 1);
}

TEST(GuiFont, CacheHoldsEightAndFailuresStayUncounted) {
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  forge_gui_add_texture(&fb, "Glyphs", 64, 64, 0, 0);
  for (int i = 0; i < 9; i++) forge_gui_add_font(&fb, forge_numbered("F", (unsigned)i), basic_font());
  forge_gui_add_font(&fb, "NoTexture", basic_font("Absent"));
  ForgeBytes short_font = forge_gui_font(basic_font());
  // One byte less than the 856 of a font without glyphs, the smallest that loads.
  short_font.resize(855);
  forge_bundle_add(&fb, "Short.fdf", 2, short_font);
  ForgeFont past_end = basic_font();
  past_end.aliases = {'a', 'b'};
  ForgeBytes cut = forge_gui_font(past_end);
  cut.resize(857);  // the alias block runs past the entry
  forge_bundle_add(&fb, "Cut.fdf", 2, cut);
  ForgeOpenBundle b(fb);
  Fixture f;
  f.ctx->bundles[0] = &b.b;
  f.ctx->bundle_count = 1;

  // The failures run first, on an empty cache, to show that a failed load takes no slot; all eight
  // must still be free for the loop that follows.
  for (const char* bad : {"NoTexture", "Short", "Cut", "Missing"}) {
    EXPECT_EQ(gui_load_font(f.ctx.get(), bad), nullptr) << bad;
    EXPECT_EQ(f.ctx->font_count, 0);
  }
  GuiFont* first[8];
  for (int i = 0; i < 8; i++) {
    first[i] = gui_load_font(f.ctx.get(), forge_numbered("F", (unsigned)i).c_str());
    ASSERT_NE(first[i], nullptr);
  }
  // F8 is in the bundle, so only the full cache can make this fail. Nothing is evicted, and fonts
  // already loaded are still found.
  EXPECT_EQ(gui_load_font(f.ctx.get(), "F8"), nullptr);
  EXPECT_EQ(gui_load_font(f.ctx.get(), "f3"), first[3]);
  EXPECT_EQ(f.ctx->font_count, 8);
}
