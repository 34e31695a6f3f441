// In-game drawing into GuiDrawItems: widget kinds, text layout, clipping, transforms and the
// widescreen shift.
#include "gui/gui_draw.h"
#include "data/bundle.h"
#include "common/whole_number.h"
#include "gui/gui_resources.h"
#include "gui/gui_text.h"
#include "tests/forge/hostile_numbers.h"
#include "tests/gui/gui_test_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

const float WIDE = 106.666664f;  // the offset of a 16:9 window

// A writer over its own item array.
struct Out {
  std::vector<GuiDrawItem> items;
  GuiDrawWriter w{};
  explicit Out(int capacity = 64, float time = 0.25f) : items((size_t)capacity) {
    w.items = items.data();
    w.capacity = capacity;
    w.time = time;
  }
  const GuiDrawItem& operator[](int i) const { return items[(size_t)i]; }
  int count() const { return w.count; }
  // The glyphs' characters in item order.
  std::string text(int from = 0) const {
    std::string s;
    for (int i = from; i < w.count; i++) s += test_font_char(items[(size_t)i].s0);
    return s;
  }
};

// Sets the in-game widescreen offset for one test and clears it afterwards.
struct Widescreen {
  explicit Widescreen(float aspect) { gui_set_widescreen_from_aspect(aspect); }
  ~Widescreen() { gui_set_widescreen_from_aspect(0); }
};

GuiTextSettings settings_for(const GuiFont* font) {
  GuiTextSettings st{};
  st.font = font;
  st.line_mode = 3;
  return st;
}

const float WHITE[4] = {1, 1, 1, 1};
const float BLACK[4] = {0, 0, 0, 1};

GuiDrawItem item_at(float x0, float x1) {
  GuiDrawItem it{};
  it.x0 = x0;
  it.x1 = x1;
  for (int k = 0; k < 4; k++) it.corner_x[k] = k < 2 ? x0 : x1;
  return it;
}

}  // namespace

TEST(GuiDrawShift, PassesMoveByTheirThird) {
  struct Case {
    float aspect;
    float x0, x1;
    float moved;
  };
  const Case cases[] = {
      {16.0f / 9.0f, 10, 90, -WIDE},    // left third
      {16.0f / 9.0f, 300, 340, 0},      // middle
      {16.0f / 9.0f, 560, 630, WIDE},   // right third
      {16.0f / 9.0f, 190, 230, -WIDE},  // centre 210: still the left third
      {16.0f / 9.0f, 400, 450, 0},      // centre 425: still the middle
      {4.0f / 3.0f, 10, 90, 0},         // no extra width
  };
  for (const Case& c : cases) {
    Widescreen ws(c.aspect);
    GuiDrawItem items[2] = {item_at(c.x0, c.x0 + 10), item_at(c.x1 - 10, c.x1)};
    EXPECT_EQ(gui_shift_pass(items, 2), 2);
    EXPECT_NEAR(items[0].x0, c.x0 + c.moved, 1e-3);
    EXPECT_NEAR(items[1].x1, c.x1 + c.moved, 1e-3);
    EXPECT_NEAR(items[1].corner_x[3], c.x1 + c.moved, 1e-3);
  }
  Widescreen ws(16.0f / 9.0f);
  EXPECT_EQ(gui_shift_pass(nullptr, 0), 0);
}

TEST(GuiDrawText, LayoutAlignmentAndShadow) {
  auto font = make_test_font();
  GuiGameContext* ctx = nullptr;
  {
    // Left and top: glyph quads 16 high sit at the bottom of the 12-high line box.
    Out o;
    GuiTextSettings st = settings_for(font.get());
    gui_draw_text(&o.w, ctx, &st, "a b", 100, 50, 1, WHITE, BLACK, 0, 0);
    ASSERT_EQ(o.count(), 2);  // the space emits nothing
    EXPECT_EQ(o.text(), "ab");
    EXPECT_FLOAT_EQ(o[0].x0, 101);
    EXPECT_FLOAT_EQ(o[0].x1, 109);
    EXPECT_FLOAT_EQ(o[0].y0, 46);
    EXPECT_FLOAT_EQ(o[0].y1, 62);
    EXPECT_FLOAT_EQ(o[1].x0, 121);
    EXPECT_EQ(o[0].corner_form, 0);
  }
  {
    // Centred and middle, at scale 2, with a shadow 3 right and 3 down drawn first.
    Out o;
    GuiTextSettings st = settings_for(font.get());
    st.halign = 1;
    st.valign = 1;
    const float shadow[4] = {0, 0, 0, 0.5f};
    gui_draw_text(&o.w, ctx, &st, "ab", 100, 50, 2, WHITE, shadow, 3, 3);
    ASSERT_EQ(o.count(), 4);
    EXPECT_FLOAT_EQ(o[0].a, 0.5f);
    EXPECT_FLOAT_EQ(o[0].x0, 100 + 2 * (-10 + 1 + 3));
    EXPECT_FLOAT_EQ(o[0].y0, 50 + 2 * (-6 + 12 - 16 + 3));
    EXPECT_FLOAT_EQ(o[2].a, 1);
    EXPECT_FLOAT_EQ(o[2].x0, 100 + 2 * (-10 + 1));
    EXPECT_FLOAT_EQ(o[1].x0, o[0].x0 + 20);
  }
  {
    // Two lines centred within the block, shrunk to the maximum width, with a slant.
    Out o;
    GuiTextSettings st = settings_for(font.get());
    st.line_mode = 1;
    st.max_width = 20;  // the widest line is 40: g = 0.5
    st.line_spacing = 4;
    st.slant = -4;
    gui_draw_text(&o.w, ctx, &st, "ab\nabcd", 0, 0, 1, WHITE, BLACK, 0, 0);
    ASSERT_EQ(o.count(), 6);
    // Line widths include the slant once: 20 - 4 and 40 - 4. The first line is centred
    // within the block and moved right by the slant.
    const float g = 20.0f / 36.0f;
    EXPECT_NEAR(o[0].x0, (36 - 16) * g / 2 + 4 * g + 1 * g, 1e-4);
    EXPECT_NEAR(o[0].top_shear, -4 * g, 1e-5);
    EXPECT_NEAR(o[2].y0, 12 * g + 4 + 12 * g - 16 * g, 1e-4);
    EXPECT_EQ(o.w.slant, 0);  // the writer's slant is back to 0 after the text
  }
  {
    // A full writer stops; an empty text or an unloaded font draws nothing.
    Out o(2);
    GuiTextSettings st = settings_for(font.get());
    gui_draw_text(&o.w, ctx, &st, "abc", 0, 0, 1, WHITE, BLACK, 0, 0);
    EXPECT_EQ(o.count(), 2);
    Out none;
    gui_draw_text(&none.w, ctx, &st, "", 0, 0, 1, WHITE, BLACK, 0, 0);
    font->loaded = 0;
    gui_draw_text(&none.w, ctx, &st, "abc", 0, 0, 1, WHITE, BLACK, 0, 0);
    EXPECT_EQ(none.count(), 0);
  }
}

TEST(GuiDrawText, InlineIcons) {
  // "Icon" uses 20 x 32 of 64 x 64 texels; with the token scale 2 and glyphs 12 high on average
  // it is drawn 2 x 20 x 12/32 = 15 wide and 24 high, which raises the line to 24.
  IconBundle icons;
  auto font = make_test_font();
  GuiTextSettings st = settings_for(font.get());
  st.slant = 2;
  const float red[4] = {1, 0, 0, 0.5f};
  Out o;
  gui_draw_text(&o.w, icons.game.get(), &st, "a\x0B" "2Icon\x0B" "b", 100, 50, 1, red, BLACK, 3, 3);
  ASSERT_EQ(o.count(), 2 + 3);  // the shadow pass has no icon
  EXPECT_EQ(o.text(0).substr(0, 2), "ab");
  const GuiDrawItem& icon = o[3];
  // The line box is 24 high: glyphs (16) are raised by (24 - 12) / 2 from its bottom; the icon's
  // top is the glyphs' top, as it is taller than the average glyph.
  EXPECT_FLOAT_EQ(o[2].y0, 50 + 24 - 16 - 6);
  EXPECT_FLOAT_EQ(icon.x0, 110);
  EXPECT_FLOAT_EQ(icon.x1, 125);
  EXPECT_FLOAT_EQ(icon.y0, o[2].y0);
  EXPECT_FLOAT_EQ(icon.y1, o[2].y0 + 24);
  EXPECT_EQ(icon.bundle, &icons.open->b);
  EXPECT_FLOAT_EQ(icon.s1, 20.0f / 64.0f);
  EXPECT_FLOAT_EQ(icon.t1, 0.5f);
  EXPECT_FLOAT_EQ(icon.r, 1);
  EXPECT_FLOAT_EQ(icon.g, 1);
  EXPECT_FLOAT_EQ(icon.a, 0.5f);
  EXPECT_FLOAT_EQ(icon.top_shear, 0);  // no slant on an icon
  EXPECT_FLOAT_EQ(o[2].top_shear, 2);
  EXPECT_FLOAT_EQ(o[4].x0, 126);  // "b" after the icon's advance
  // An icon that is not found draws nothing and advances by the spacing only.
  Out missing;
  gui_draw_text(&missing.w, icons.game.get(), &st, "a\x0BNone\x0B" "b", 100, 50, 1, red, BLACK, 0, 0);
  ASSERT_EQ(missing.count(), 2);
  EXPECT_FLOAT_EQ(missing[1].x0, 111);
}

// A font whose header and glyph numbers are hostile, and an icon scale written "1e39", draw and
// measure with numbers: the glyphs' coordinates, bearings and widths are held within the data's
// distances (no number as 0, a height of no number as the line height), the header's numbers
// truncated within the int32 range, an icon's scale within the data's distances.
TEST(GuiDrawText, HostileFontAndIconNumbersDrawWithNumbers) {
  const float values[] = {HOSTILE_NAN, HOSTILE_INF, -HOSTILE_INF, 1e30f, -1e30f, 1e-30f, 2e5f};
  for (float v : values) {
    SCOPED_TRACE(v);
    ForgeBundle fb;
    forge_bundle_init(&fb, 0);
    forge_gui_add_texture(&fb, "Glyphs", 256, 256, 128, 64);
    forge_gui_add_texture(&fb, "Icon", 64, 64, 20, 32);
    ForgeFont font;
    font.texture_path = "C:\\fonts\\Glyphs.tga";
    font.rows = 4;
    font.char_spacing = font.line_spacing = font.shadow_x = font.shadow_y = font.slant = v;
    font.shadow_color = 0xFF;
    for (uint8_t c : {(uint8_t)'a', (uint8_t)'b', (uint8_t)'A'}) font.glyphs.push_back(ForgeGlyph{v, v, v, v, v, v, v, v, c});
    forge_gui_add_font(&fb, "Hostile", font);
    ForgeOpenBundle b(fb);
    std::unique_ptr<GuiGameContext> ctx(new GuiGameContext());
    ctx->bundles[0] = &b.b;
    ctx->bundle_count = 1;
    const GuiFont* ft = gui_load_font(ctx.get(), "Hostile");
    ASSERT_NE(ft, nullptr);
    const GuiGlyph& g = ft->glyphs['a'];
    for (float n : {g.u_left, g.u_right, g.v_top, g.v_bottom, g.left_bearing, g.width, g.right_bearing, g.height})
      EXPECT_LE(std::fabs(n), DATA_DISTANCE_MAX);
    EXPECT_EQ(g.height, std::isnan(v) || v < 0 ? ft->line_height : std::fmin(v, DATA_DISTANCE_MAX));
    EXPECT_EQ(ft->char_spacing, whole_number(v));
    EXPECT_TRUE(std::isfinite(ft->average_glyph_height));

    const char* text = "ab A\x0B" "1e39Icon\x0B" "ba\nb";
    GuiTextSettings st = settings_for(ft);
    st.spacing = ft->char_spacing;
    st.slant = (float)ft->slant;
    st.line_spacing = (float)ft->line_spacing;
    Out o(256);
    const float shadow[4] = {0, 0, 0, 1};
    gui_draw_text(&o.w, ctx.get(), &st, text, 10, 20, 1, WHITE, shadow, ft->shadow_x, ft->shadow_y);
    ASSERT_GT(o.count(), 0);
    for (int i = 0; i < o.count(); i++)
      for (float n : {o[i].x0, o[i].x1, o[i].y0, o[i].y1, o[i].s0, o[i].s1, o[i].t0, o[i].t1, o[i].top_shear})
        ASSERT_TRUE(std::isfinite(n)) << i;
    GuiTextLine lines[GUI_MAX_TEXT_LINES];
    const int n = gui_wrap_text(ctx.get(), ft, text, st.spacing, st.slant, 0, lines);
    for (int i = 0; i < n; i++) EXPECT_TRUE(std::isfinite(lines[i].width) && std::isfinite(lines[i].height)) << i;
  }
}

TEST(GuiDrawClip, GlyphsAndWidgetRanges) {
  auto font = make_test_font();
  {
    // A glyph from x 1 to 9 straddling the clip's left edge at 30 % of its width.
    Out o;
    o.w.clip_on = 1;
    o.w.clip_min_x = 1 + 0.3f * 8;
    o.w.clip_max_x = 12;
    GuiTextSettings st = settings_for(font.get());
    gui_draw_text(&o.w, nullptr, &st, "ab", 0, 0, 1, WHITE, BLACK, 0, 0);
    ASSERT_EQ(o.count(), 2);
    const float ul = 'a' / 256.0f, ur = ('a' + 1) / 256.0f;
    EXPECT_NEAR(o[0].x0, 3.4f, 1e-5);
    EXPECT_NEAR(o[0].s0, ul + 0.3f * (ur - ul), 1e-6);
    EXPECT_FLOAT_EQ(o[0].s1, ur);
    EXPECT_FLOAT_EQ(o[1].x0, 11);  // "b" keeps its place though cut on the right
    EXPECT_FLOAT_EQ(o[1].x1, 12);
  }
  struct Case {
    float aspect;
    float min, max;
    float expect_min, expect_max;
  };
  const Case cases[] = {
      {16.0f / 9.0f, 0, 640, -WIDE, 640 + WIDE},
      {16.0f / 9.0f, 100, 200, 100, 200},
      {4.0f / 3.0f, 0, 640, 0, 640},
  };
  for (const Case& c : cases) {
    Widescreen ws(c.aspect);
    GameTree t;
    GuiGameNode* group = t.add(nullptr, GUI_GAME_NODE_GROUP);
    group->clip = 1;
    group->clip_min_x = c.min;
    group->clip_max_x = c.max;
    GuiGameNode* wide = t.box(group, 1200);
    wide->x = -300;
    GuiGameNode* after = t.add(nullptr, GUI_GAME_NODE_GROUP);  // a sibling outside the clip
    group->next_sibling = after;
    t.box(after, 1200)->x = -300;
    Out o;
    gui_draw_screen_tree(&o.w, t.ctx, group, 0, 0, 1, 1);
    ASSERT_EQ(o.count(), 2);
    EXPECT_NEAR(o[0].x0, c.expect_min, 1e-3);
    EXPECT_NEAR(o[0].x1, c.expect_max, 1e-3);
    EXPECT_FLOAT_EQ(o[1].x0, -300);
    EXPECT_EQ(o.w.clip_on, 0);
  }
}

TEST(GuiDrawTree, PlacementAlphaAndPulse) {
  GameTree t;
  GuiGameNode* parent = t.add(nullptr, GUI_GAME_NODE_GROUP);
  parent->x = 100;
  parent->y = 10;
  parent->scale = 2;
  parent->alpha = 0.5f;
  GuiGameNode* img = t.box(parent, 20, 1, 10);
  img->x = 5;
  img->y = 5;
  img->alpha = 0.5f;
  img->flags2 |= GUI_FLAG2_CENTRE_Y;
  img->flags3 = GUI_FLAG3_ADDITIVE;
  img->color[0] = 0.25f;
  GuiGameNode* hidden = t.box(parent, 10);
  hidden->visible = 0;
  t.box(hidden, 10);  // under a hidden widget: not drawn either
  GuiGameNode* noimage = t.box(parent, 10);
  noimage->flags = GUI_FLAG_ONLY_IF_FOUND;
  GuiGameNode* suppressed = t.box(parent, 10);
  suppressed->flags3 = GUI_FLAG3_NO_IMAGE;

  Out o(64, 0.25f);
  gui_draw_screen_tree(&o.w, t.ctx, parent, 0, 0, 1, 1);
  ASSERT_EQ(o.count(), 1);
  EXPECT_FLOAT_EQ(o[0].x0, 100 + 2 * (5 - 10));
  EXPECT_FLOAT_EQ(o[0].x1, 100 + 2 * (5 + 10));
  EXPECT_FLOAT_EQ(o[0].y0, 10 + 2 * (5 - 5));
  EXPECT_FLOAT_EQ(o[0].a, 0.25f);
  EXPECT_FLOAT_EQ(o[0].r, 0.25f);
  EXPECT_EQ(o[0].additive, 1);
  EXPECT_EQ(o[0].bundle, nullptr);
  EXPECT_FLOAT_EQ(o[0].s1, 1);

  // The pulse at t = 0 multiplies by 0.6.
  img->flags |= GUI_FLAG_PULSE;
  Out p(64, 0.0f);
  gui_draw_screen_tree(&p.w, t.ctx, parent, 0, 0, 1, 1);
  ASSERT_EQ(p.count(), 1);
  EXPECT_NEAR(p[0].a, 0.15f, 1e-6);
  // Nothing at alpha 0, and nothing beyond the capacity.
  parent->alpha = 0;
  Out q;
  gui_draw_screen_tree(&q.w, t.ctx, parent, 0, 0, 1, 1);
  EXPECT_EQ(q.count(), 0);
}

// Inside a parent at alpha 0.5 that pulses (0.6 at t = 0): an image, a sized list's background
// and a line all take the widget's alpha times the colour's.
TEST(GuiDrawTree, ListBackgroundAndLineTakeTheWidgetsAlpha) {
  GameTree t;
  GuiGameNode* parent = t.add(nullptr, GUI_GAME_NODE_GROUP);
  parent->alpha = 0.5f;
  parent->flags = GUI_FLAG_PULSE;
  t.box(parent, 10)->color[3] = 0.8f;
  GuiGameNode* list = t.add(parent, GUI_GAME_NODE_LIST);
  list->size_flag = 1;
  list->width = 50;
  list->height = 20;
  list->color[3] = 0.8f;
  GuiGameNode* line = t.add(parent, GUI_GAME_NODE_LINE);
  line->end_points_flag = 1;
  line->line_x1 = 100;
  line->line_width = 2;
  line->color[3] = 0.8f;
  Out o(64, 0.0f);
  gui_draw_screen_tree(&o.w, t.ctx, parent, 0, 0, 1, 1);
  ASSERT_EQ(o.count(), 3);
  EXPECT_NEAR(o[0].a, 0.8f * 0.5f * 0.6f, 1e-6);
  EXPECT_FLOAT_EQ(o[1].x1, 50);
  EXPECT_NEAR(o[1].a, 0.8f * 0.5f * 0.6f, 1e-6);
  EXPECT_FLOAT_EQ(o[2].x1, 100);
  EXPECT_NEAR(o[2].a, 0.8f * 0.5f * 0.6f, 1e-6);
}

TEST(GuiDrawTree, FullWidthImagesReachTheWindowEdges) {
  Widescreen ws(16.0f / 9.0f);
  Bundle bundle{};
  struct Case {
    float height;
    int transformed;
    int found;
    float x0, x1;
  };
  const Case cases[] = {
      {40, 0, 1, -WIDE, 640 + WIDE},
      {480, 0, 1, 0, 640},  // as high as the screen: left alone
      {40, 0, 0, 0, 640},   // without an image
  };
  for (const Case& c : cases) {
    GameTree t;
    GuiGameNode* img = t.box(nullptr, 640, 0, c.height);
    img->image_found = c.found;
    img->image.bundle = &bundle;
    img->image.index = 3;
    img->image.u_scale = 0.5f;
    img->image.v_scale = 0.25f;
    Out o;
    gui_draw_screen_tree(&o.w, t.ctx, img, 0, 0, 1, 1);
    ASSERT_EQ(o.count(), 1);
    EXPECT_NEAR(o[0].x0, c.x0, 1e-3);
    EXPECT_NEAR(o[0].x1, c.x1, 1e-3);
    EXPECT_EQ(o[0].bundle, c.found ? &bundle : nullptr);
    EXPECT_EQ(o[0].texture, c.found ? 3 : 0);
    EXPECT_FLOAT_EQ(o[0].s1, c.found ? 0.5f : 1);
  }
}

TEST(GuiDrawTree, SlidersLinesAndBoxes) {
  GameTree t;
  GuiGameNode* root = t.add(nullptr, GUI_GAME_NODE_GROUP);
  GuiGameNode* bar = t.add(root, GUI_GAME_NODE_SLIDER);
  bar->x = 300;
  bar->y = 100;
  bar->slider_value = 25;
  bar->bar_color[1] = 0.5f;
  Out o;
  gui_draw_screen_tree(&o.w, t.ctx, root, 0, 0, 1, 1);
  ASSERT_EQ(o.count(), 1);
  EXPECT_FLOAT_EQ(o[0].x0, 250);
  EXPECT_FLOAT_EQ(o[0].x1, 275);
  EXPECT_FLOAT_EQ(o[0].y0, 90);
  EXPECT_FLOAT_EQ(o[0].s1, 0.25f);
  EXPECT_FLOAT_EQ(o[0].g, 0.5f);

  // With a mask bar: the whole bar, then the missing part in the mask colour.
  bar->mask_bar = 1;
  bar->size_flag = 1;
  bar->width = 200;
  bar->height = 10;
  bar->mask_color[2] = 0.75f;
  Out m;
  gui_draw_screen_tree(&m.w, t.ctx, root, 0, 0, 1, 1);
  ASSERT_EQ(m.count(), 2);
  EXPECT_FLOAT_EQ(m[0].x0, 200);
  EXPECT_FLOAT_EQ(m[0].x1, 400);
  EXPECT_FLOAT_EQ(m[1].x0, 250);
  EXPECT_FLOAT_EQ(m[1].s0, 0.25f);
  EXPECT_FLOAT_EQ(m[1].b, 0.75f);
  bar->slider_value = 100;  // full: no mask part
  Out full;
  gui_draw_screen_tree(&full.w, t.ctx, root, 0, 0, 1, 1);
  EXPECT_EQ(full.count(), 1);

  // A line: its bounding box widened across its longer direction.
  GameTree u;
  GuiGameNode* line = u.add(nullptr, GUI_GAME_NODE_LINE);
  line->end_points_flag = 1;
  line->line_x0 = 100;
  line->line_y0 = 20;
  line->line_x1 = 0;
  line->line_y1 = 0;
  line->line_width = 4;
  GuiGameNode* tall = u.add(nullptr, GUI_GAME_NODE_LINE);
  tall->end_points_flag = 1;
  tall->line_y1 = 50;
  line->next_sibling = tall;
  Out l;
  gui_draw_screen_tree(&l.w, u.ctx, line, 0, 0, 1, 1);
  ASSERT_EQ(l.count(), 2);
  EXPECT_FLOAT_EQ(l[0].x0, 0);
  EXPECT_FLOAT_EQ(l[0].x1, 100);
  EXPECT_FLOAT_EQ(l[0].y0, -2);
  EXPECT_FLOAT_EQ(l[0].y1, 22);
  EXPECT_FLOAT_EQ(l[1].x0, -1.5f);
  EXPECT_FLOAT_EQ(l[1].x1, 1.5f);

  // A box with a background, corner and side textures.
  Bundle bundle{};
  GameTree v;
  GuiGameNode* box = v.add(nullptr, GUI_GAME_NODE_BOX);
  box->size_flag = 1;
  box->width = 100;
  box->height = 50;
  box->background_bias = 4;
  box->background_color[3] = 1;
  box->border = 8;
  box->corner_found = box->side_found = 1;
  box->corner_image = GuiTextureRef{&bundle, 1, 16, 16, 0.5f, 0.5f};
  box->side_image = GuiTextureRef{&bundle, 2, 16, 16, 1, 1};
  Out b;
  gui_draw_screen_tree(&b.w, v.ctx, box, 10, 20, 1, 1);
  ASSERT_EQ(b.count(), 1 + 4 + 4);
  EXPECT_FLOAT_EQ(b[0].x0, 8);
  EXPECT_FLOAT_EQ(b[0].y1, 72);
  EXPECT_FLOAT_EQ(b[2].x0, 10 + 92);  // top-right corner, mirrored in u
  EXPECT_FLOAT_EQ(b[2].s0, 0.5f);
  EXPECT_FLOAT_EQ(b[2].s1, 0);
  EXPECT_FLOAT_EQ(b[5].t0, 1);       // top edge: v from the top's 1 down to 0
  EXPECT_FLOAT_EQ(b[5].t1, 0);
  EXPECT_EQ(b[7].corner_form, 1);    // left edge turned a quarter turn
  EXPECT_FLOAT_EQ(b[7].corner_x[1], 18);
  EXPECT_FLOAT_EQ(b[7].corner_t[0], 1);
  EXPECT_FLOAT_EQ(b[7].corner_s[2], 1);
  EXPECT_FLOAT_EQ(b[8].corner_x[0], 102);
  EXPECT_FLOAT_EQ(b[8].corner_t[1], 1);
  box->size_flag = 0;  // no size: nothing at all
  Out none;
  gui_draw_screen_tree(&none.w, v.ctx, box, 0, 0, 1, 1);
  EXPECT_EQ(none.count(), 0);
}

TEST(GuiDrawTree, TransformTurnsTheSubtree) {
  GameTree t;
  GuiGameNode* group = t.add(nullptr, GUI_GAME_NODE_GROUP);
  group->x = 100;
  group->y = 100;
  group->transform_2d = 1;
  // A quarter turn: local x runs down the screen, local y to the left.
  group->rotation[0] = 0;
  group->rotation[1] = 1;
  group->rotation[2] = -1;
  group->rotation[3] = 0;
  t.box(group, 20, 0, 10);
  Out o;
  gui_draw_screen_tree(&o.w, t.ctx, group, 0, 0, 1, 1);
  ASSERT_EQ(o.count(), 1);
  EXPECT_EQ(o[0].corner_form, 1);
  EXPECT_FLOAT_EQ(o[0].corner_x[0], 100);
  EXPECT_FLOAT_EQ(o[0].corner_y[0], 100);
  EXPECT_FLOAT_EQ(o[0].corner_x[1], 100);
  EXPECT_FLOAT_EQ(o[0].corner_y[1], 120);
  EXPECT_FLOAT_EQ(o[0].corner_x[2], 90);
  EXPECT_FLOAT_EQ(o[0].corner_y[2], 120);
  EXPECT_FLOAT_EQ(o[0].x0, 90);
  EXPECT_FLOAT_EQ(o[0].y1, 120);
}

TEST(GuiDrawTree, TextWidgetsAndTheListHighlight) {
  Bundle bundle{};
  GameTree t;
  GuiGameNode* list = t.add(nullptr, GUI_GAME_NODE_LIST);
  list->x = 200;
  list->y = 100;
  list->highlight_found = 1;
  list->highlight_image = GuiTextureRef{&bundle, 4, 32, 8, 1, 1};
  list->highlight_width = 5;
  list->highlight_height = 4;
  list->color[3] = 0;  // no background
  list->selector_color[0] = 1;
  list->selector_color[3] = 0.5f;
  GuiGameNode* first = t.entry(list, "ab");
  GuiGameNode* second = t.entry(list, "abcd");
  second->y = 20;
  second->halign = 1;
  second->text_color_flag = 1;
  second->text_color[3] = 1;
  list->list_selection = 1;
  t.font->text_color = 0x800000FFu;  // bytes 255, 0, 0, 128
  (void)first;
  Out o;
  gui_draw_screen_tree(&o.w, t.ctx, list, 0, 0, 1, 1);
  // The bar under "abcd" (40 wide, centred on x 0: from -20 to 20), 5 beyond each side,
  // centred on the line's middle (20 + 6) and 12 + 4 high.
  ASSERT_EQ(o.count(), 1 + 2 + 4);
  EXPECT_FLOAT_EQ(o[0].x0, 200 - 25);
  EXPECT_FLOAT_EQ(o[0].x1, 200 + 25);
  EXPECT_FLOAT_EQ(o[0].y0, 100 + 26 - 8);
  EXPECT_FLOAT_EQ(o[0].y1, 100 + 26 + 8);
  EXPECT_FLOAT_EQ(o[0].a, 0.5f);
  EXPECT_EQ(o[0].texture, 4);
  EXPECT_EQ(o.text(1), "ababcd");
  // A pulsing list pulses its selector once more: at t = 0 the list's own 0.6 and the bar's 0.6.
  list->flags |= GUI_FLAG_PULSE;
  Out pulsing(64, 0.0f);
  gui_draw_screen_tree(&pulsing.w, t.ctx, list, 0, 0, 1, 1);
  ASSERT_GT(pulsing.count(), 0);
  EXPECT_NEAR(pulsing[0].a, 0.5f * 0.6f * 0.6f, 1e-6);
  list->flags &= ~GUI_FLAG_PULSE;
  // A text widget without its own colour takes the font's (bytes red first).
  EXPECT_FLOAT_EQ(o[1].r, 1);
  EXPECT_FLOAT_EQ(o[1].a, 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(o[3].a, 1);
}
