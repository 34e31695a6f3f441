// Front-end drawing: placement outside and inside backdrops, mirroring, stacked lists, the
// widescreen rules, sheared glyphs, the quad capacity, and the scene items of 3-D widgets.
#include "gui/gui_frontend_draw.h"
#include "data/bundle.h"
#include "gui/gui_scene_items.h"
#include "tests/gui/gui_test_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// A front-end document built by hand under a root group, with images and scene widgets.
struct Tree : FrontTree {
  GuiNode* root;

  explicit Tree(int capacity = 32) : FrontTree(capacity) {
    root = add(nullptr, GUI_NODE_GROUP);
    doc.root = root;
  }
  GuiNode* image(GuiNode* parent, float x, float y, float w, float h) {
    return sized(parent, GUI_NODE_IMAGE, x, y, w, h);
  }
  GuiNode* sized(GuiNode* parent, int32_t type, float x, float y, float w, float h) {
    GuiNode* n = add(parent, type);
    n->x = x;
    n->y = y;
    n->size_flag = 1;
    n->width = w;
    n->height = h;
    return n;
  }
  GuiNode* scene(GuiNode* parent, int32_t kind, const char* name) {
    GuiNode* n = add(parent, GUI_NODE_SCENE);
    n->scene_kind = kind;
    std::snprintf(n->scene_name, sizeof n->scene_name, "%s", name);
    std::snprintf(n->name, sizeof n->name, "%s", name);
    return n;
  }
};

struct Drawn {
  std::vector<GuiQuad> quads = std::vector<GuiQuad>(GUI_FRONTEND_MAX_QUADS);
  GuiDrawContext dc{};
  GuiNode* widgets[GUI_MAX_SCENE_ITEMS];
  const GuiDocument* docs[GUI_MAX_SCENE_ITEMS];
  explicit Drawn(float offset = 0, int capacity = GUI_FRONTEND_MAX_QUADS) {
    dc.quads = quads.data();
    dc.capacity = capacity;
    dc.widescreen_offset = offset;
  }
  // Collects the scene widgets drawn.
  void collect(const GuiDocument* doc) {
    dc.scene_widgets = widgets;
    dc.scene_documents = docs;
    dc.scene_capacity = GUI_MAX_SCENE_ITEMS;
    dc.document = doc;
  }
  int draw(const Tree& t) {
    gui_draw_tree(&dc, nullptr, t.root->first_child, &GUI_IDENTITY, 0, 1.0f, nullptr);
    return dc.count;
  }
};

void expect_box(const GuiQuad& q, float x0, float y0, float x1, float y1) {
  GuiDrawItem it;
  ASSERT_EQ(gui_quads_to_items(&q, 1, &it, 1), 1);
  EXPECT_NEAR(it.x0, x0, 1e-3);
  EXPECT_NEAR(it.y0, y0, 1e-3);
  EXPECT_NEAR(it.x1, x1, 1e-3);
  EXPECT_NEAR(it.y1, y1, 1e-3);
}

TEST(FrontEndDraw, PlacementOutsideAndInsideBackdrops) {
  Tree t;
  GuiNode* a = t.image(t.root, 0.5f, 0.375f, 64, 64);  // positions in units of 640 outside backdrops
  GuiNode* b = t.image(t.root, 0, 0, 64, 64);
  b->scale = 2;  // about the screen centre
  GuiNode* dd = t.add(t.root, GUI_NODE_BACKDROP);
  t.image(dd, 100, 50, 10, 10);  // pixels inside a backdrop
  GuiNode* mirrored = t.image(dd, 200, 50, 10, 10);
  mirrored->hscale_flag = 1;
  mirrored->hscale = -1;
  (void)a;
  Drawn d;
  ASSERT_EQ(d.draw(t), 4);
  expect_box(d.quads[0], 320, 240, 384, 304);
  expect_box(d.quads[1], -320, -240, -192, -112);
  expect_box(d.quads[2], 100, 50, 110, 60);
  expect_box(d.quads[3], 190, 50, 200, 60);  // mirrored about its position
  EXPECT_FLOAT_EQ(d.quads[3].corner_x[0], 200);
  EXPECT_FLOAT_EQ(d.quads[3].corner_x[1], 190);
}

TEST(FrontEndDraw, StackedListDrawsOnlyItsSelection) {
  const struct {
    int32_t selection;
    std::vector<float> drawn;  // the y of each drawn entry
  } cases[] = {{1, {20}}, {5, {10, 20, 30}}, {-1, {10}}};
  for (const auto& c : cases) {
    Tree t;
    GuiNode* dd = t.add(t.root, GUI_NODE_BACKDROP);
    GuiNode* list = t.add(dd, GUI_NODE_LIST);
    list->list_selection = c.selection;
    for (int i = 0; i < 3; i++) {
      GuiNode* g = t.add(list, GUI_NODE_GROUP);  // every entry at one spot
      t.image(g, 0, 10.0f * (float)(i + 1), 5, 5);
    }
    Drawn d;
    ASSERT_EQ(d.draw(t), (int)c.drawn.size()) << c.selection;
    for (size_t i = 0; i < c.drawn.size(); i++) EXPECT_FLOAT_EQ(d.quads[i].corner_y[0], c.drawn[i]);
  }
}

TEST(FrontEndDraw, WidescreenRules) {
  const float o = (16.0f / 9.0f * 480.0f - 640.0f) / 2;
  Tree t;
  GuiNode* dd = t.add(t.root, GUI_NODE_BACKDROP);
  GuiNode* plain = t.image(dd, 0, 0, 640, 480);  // full screen, untextured
  plain->color[3] = 1;
  GuiNode* frost = t.add(t.root, GUI_NODE_BACKDROP);
  std::snprintf(frost->name, sizeof frost->name, "Frost Tiles 2");
  t.image(frost, 10, 10, 20, 20);
  Drawn d(o);
  ASSERT_EQ(d.draw(t), 4);
  expect_box(d.quads[0], -640, 0, 1280, 480);
  EXPECT_EQ(d.quads[0].full_window, 1);
  // A frost tile gets a copy 640 to each side, emitted before it.
  expect_box(d.quads[1], -630, 10, -610, 30);
  expect_box(d.quads[2], 650, 10, 670, 30);
  expect_box(d.quads[3], 10, 10, 30, 30);
  for (int i = 1; i < 4; i++) EXPECT_EQ(d.quads[i].full_window, 1);

  // The movie picture in a full-screen widget is a textured quad: stretched by o to each side
  // like a full-width picture, not widened by 640 like a plain fill (which showed a third of it).
  Tree m;
  GuiNode* video = m.image(m.add(m.root, GUI_NODE_BACKDROP), 0, 0, 640, 480);
  video->video = 1;
  video->color[3] = 1;
  Drawn dm(o);
  dm.dc.movie_picture = 1;
  ASSERT_EQ(dm.draw(m), 1);
  EXPECT_EQ(dm.quads[0].texture, -1);
  expect_box(dm.quads[0], -o, 0, 640 + o, 480);
  EXPECT_EQ(dm.quads[0].full_window, 1);
}

TEST(FrontEndDraw, SlantedGlyphBecomesShearedItem) {
  GuiQuad q{};
  GuiDrawContext dc{};
  dc.quads = &q;
  dc.capacity = 1;
  dc.slant = 2;
  const float white[4] = {1, 1, 1, 1};
  gui_emit_quad(&dc, &GUI_IDENTITY, 10, 20, 18, 36, 0.25f, 0, 0.5f, 1, white, nullptr, 0);
  ASSERT_EQ(dc.count, 1);
  GuiDrawItem it;
  ASSERT_EQ(gui_quads_to_items(&q, 1, &it, 1), 1);
  EXPECT_FLOAT_EQ(it.top_shear, 2);
  EXPECT_FLOAT_EQ(it.x0, 10);  // the bottom corners
  EXPECT_FLOAT_EQ(it.x1, 18);
  EXPECT_FLOAT_EQ(it.s0, 0.25f);
  EXPECT_FLOAT_EQ(it.s1, 0.5f);
  EXPECT_EQ(it.corner_form, 1);
}

TEST(FrontEndDraw, CapacityBoundsTheQuads) {
  Tree t(5000);
  GuiNode* dd = t.add(t.root, GUI_NODE_BACKDROP);
  for (int i = 0; i < 4100; i++) t.image(dd, (float)(i % 600), 10, 2, 2);
  Drawn d(0, 4096);
  EXPECT_EQ(d.draw(t), 4096);
}

TEST(FrontEndDraw, BoxBordersAndSideSlices) {
  Bundle bundle{};
  // Without textures: four plain rectangles, left, bottom, right, top.
  {
    Tree t;
    GuiNode* box = t.sized(t.add(t.root, GUI_NODE_BACKDROP), GUI_NODE_BOX, 10, 20, 100, 50);
    box->border = 8;
    Drawn d;
    ASSERT_EQ(d.draw(t), 4);  // the background's colour is clear
    expect_box(d.quads[0], 10, 20, 18, 70);
    expect_box(d.quads[1], 18, 62, 102, 70);
    expect_box(d.quads[2], 102, 20, 110, 70);
    expect_box(d.quads[3], 18, 20, 102, 28);
    EXPECT_EQ(d.quads[0].bundle, nullptr);
  }
  // With a side image the left and right edges are n slices across the border, n from the
  // border's size on screen; with corners they run between them, else over the full height.
  struct Case {
    float scale, border;
    int corners;
    int slices;
  };
  const Case cases[] = {{1, 8, 0, 8}, {2, 8, 0, 16}, {1, 40, 0, 32}, {0.05f, 8, 0, 1}, {1, 8, 1, 8},
                        {1, 7.6f, 0, 8}};  // rounded to the nearest
  for (const Case& c : cases) {
    Tree t;
    GuiNode* box = t.sized(t.add(t.root, GUI_NODE_BACKDROP), GUI_NODE_BOX, 10, 20, 100, 50);
    box->scale = c.scale;
    box->border = c.border;
    box->side_found = 1;
    box->side_image = GuiTextureRef{&bundle, 2, 16, 16, 1, 0.5f};
    box->corner_found = c.corners;
    box->corner_image = GuiTextureRef{&bundle, 3, 16, 16, 1, 1};
    Drawn d;
    const int first = (c.corners ? 4 : 0) + 2;
    ASSERT_EQ(d.draw(t), first + 2 * c.slices) << c.scale << " " << c.border;
    const float H = std::fmax(50, 2 * c.border), W = std::fmax(100, 2 * c.border);
    const float top = c.corners ? c.border : 0, bottom = c.corners ? H - c.border : H;
    const float step = c.scale * c.border / (float)c.slices;
    expect_box(d.quads[first], 10, 20 + c.scale * top, 10 + step, 20 + c.scale * bottom);  // outermost left
    expect_box(d.quads[first + 1], 10 + c.scale * W - step, 20 + c.scale * top, 10 + c.scale * W,
               20 + c.scale * bottom);  // outermost right
    const GuiQuad& last = d.quads[(size_t)(first + 2 * c.slices - 2)];
    for (int k = 0; k < 4; k++) {
      EXPECT_FLOAT_EQ(d.quads[first].corner_u[k], 0.5f);
      EXPECT_FLOAT_EQ(d.quads[first].corner_v[k], (1 - 0.5f / (float)c.slices) * 0.5f);
      EXPECT_FLOAT_EQ(last.corner_v[k], (0.5f / (float)c.slices) * 0.5f);  // the innermost slice
    }
  }
  // A layout's border far beyond the screen or infinite: the count of slices is a whole number
  // still, held at 32 (no undefined conversion under the sanitizers).
  const struct {
    float border;
    int slices;
  } hostile[] = {{1e30f, 32}, {std::numeric_limits<float>::max(), 32}, {std::numeric_limits<float>::infinity(), 32}};
  for (const auto& c : hostile) {
    Tree t;
    GuiNode* box = t.sized(t.add(t.root, GUI_NODE_BACKDROP), GUI_NODE_BOX, 10, 20, 100, 50);
    box->scale = 1;
    box->border = c.border;
    box->side_found = 1;
    box->side_image = GuiTextureRef{&bundle, 2, 16, 16, 1, 0.5f};
    Drawn d;
    EXPECT_EQ(d.draw(t), 2 + 2 * c.slices) << c.border;
  }
}

TEST(FrontEndDraw, ListHighlightNeedsASelection) {
  Bundle bundle{};
  struct Case {
    int32_t selection;
    int endcaps;
    std::vector<std::vector<float>> bars;  // x0, x1 and u at the left of each highlight quad
  };
  // The bar under "abcd" (40 wide) at (200, 120): 5 beyond each side, 12 + 4 high around y 126.
  const Case cases[] = {
      {-1, 0, {}},                                               // no selection: no bar
      {1, 0, {{195, 245, 0.5f}}},                                // mirrored in u
      {1, 1, {{195, 207, 0}, {233, 245, 0.5f}, {207, 233, 0}}},  // caps 12 wide (6 / 0.5)
  };
  for (const Case& c : cases) {
    Tree t;
    GuiNode* list = t.add(t.add(t.root, GUI_NODE_BACKDROP), GUI_NODE_LIST);
    list->x = 200;
    list->y = 100;
    list->list_selection = c.selection;
    list->highlight_found = 1;
    list->highlight_image = GuiTextureRef{&bundle, 4, 32, 8, 0.5f, 1};
    list->endcap_found = c.endcaps;
    list->endcap_image = GuiTextureRef{&bundle, 5, 6, 8, 0.5f, 1};
    list->highlight_width = 5;
    list->highlight_height = 4;
    list->selector_color[3] = 0.5f;
    t.font->text_color = 0xFFFFFFFFu;
    t.entry(list, "ab");
    t.entry(list, "abcd")->y = 20;
    Drawn d;
    const int glyphs = 6;
    ASSERT_EQ(d.draw(t), (int)c.bars.size() + glyphs) << c.selection << " " << c.endcaps;
    for (size_t i = 0; i < c.bars.size(); i++) {
      GuiDrawItem it;
      ASSERT_EQ(gui_quads_to_items(&d.quads[i], 1, &it, 1), 1);
      EXPECT_FLOAT_EQ(it.x0, c.bars[i][0]) << i;
      EXPECT_FLOAT_EQ(it.x1, c.bars[i][1]) << i;
      EXPECT_FLOAT_EQ(it.s0, c.bars[i][2]) << i;
      EXPECT_FLOAT_EQ(it.y0, 118);
      EXPECT_FLOAT_EQ(it.y1, 134);
      EXPECT_FLOAT_EQ(it.a, 0.5f);
    }
  }
}

// As in game: inside a backdrop at alpha 0.5 an image, a sized list's background and a line all
// take the widget's alpha times the colour's.
TEST(FrontEndDraw, ListBackgroundAndLineTakeTheWidgetsAlpha) {
  Tree t;
  GuiNode* dd = t.add(t.root, GUI_NODE_BACKDROP);
  dd->alpha = 0.5f;
  t.image(dd, 0, 0, 10, 10)->color[3] = 0.8f;
  t.sized(dd, GUI_NODE_LIST, 0, 0, 50, 20)->color[3] = 0.8f;
  GuiNode* line = t.add(dd, GUI_NODE_LINE);
  line->end_points_flag = 1;
  line->line_x1 = 100;
  line->line_width = 2;
  line->color[3] = 0.8f;
  Drawn d;
  ASSERT_EQ(d.draw(t), 3);
  EXPECT_FLOAT_EQ(d.quads[0].a, 0.4f);
  expect_box(d.quads[1], 0, 0, 50, 20);
  EXPECT_FLOAT_EQ(d.quads[1].a, 0.4f);
  expect_box(d.quads[2], 0, -1, 100, 1);
  EXPECT_FLOAT_EQ(d.quads[2].a, 0.4f);
}

TEST(FrontEndDraw, SceneMarkersAndTheWindowFlag) {
  // An effect whose parent is the document root or a "Background" widget is not held to 4:3;
  // the flag is cleared after its marker.
  struct Case {
    const char* parent;  // null: the document root
    int32_t kind;
    float alpha;
    int markers;
    int full_window;
  };
  const Case cases[] = {
      {nullptr, GUI_SCENE_EFFECT, 1, 1, 1}, {"BACKGROUND", GUI_SCENE_EFFECT, 1, 1, 1},
      {"panel", GUI_SCENE_EFFECT, 1, 1, 0}, {nullptr, GUI_SCENE_MESH, 1, 1, 0},
      {nullptr, GUI_SCENE_EFFECT, 0.01f, 0, 0},  // too faint: no marker
  };
  for (const Case& c : cases) {
    Tree t;
    GuiNode* parent = t.root;
    if (c.parent) {
      parent = t.add(t.root, GUI_NODE_GROUP);
      std::snprintf(parent->name, sizeof parent->name, "%s", c.parent);
    }
    GuiNode* fx = t.scene(parent, c.kind, "spark");
    fx->alpha = c.alpha;
    t.image(parent, 0.1f, 0.1f, 10, 10);
    Drawn d;
    d.collect(&t.doc);
    ASSERT_EQ(d.draw(t), c.markers + 1) << (c.parent ? c.parent : "root");
    EXPECT_EQ(d.dc.scene_count, c.markers);
    if (c.markers) {
      EXPECT_EQ(d.quads[0].texture, -2);
      EXPECT_EQ(d.quads[0].bundle, nullptr);
      EXPECT_EQ(d.quads[0].full_window, c.full_window);
      EXPECT_EQ(d.widgets[0], fx);
      EXPECT_EQ(d.docs[0], &t.doc);
    }
    EXPECT_EQ(d.quads[(size_t)c.markers].full_window, 0);
  }
}

TEST(FrontEndSceneItems, TransformsParentsLightsAndLimits) {
  Tree t(128);
  GuiNode* dd = t.add(t.root, GUI_NODE_BACKDROP);
  GuiNode* mesh = t.scene(dd, GUI_SCENE_MESH, "globe");
  mesh->x = 100;
  mesh->y = 50;
  std::snprintf(mesh->light_set, sizeof mesh->light_set, "lights");
  GuiNode* attached = t.scene(mesh, GUI_SCENE_EFFECT, "spark");
  std::snprintf(attached->attach_node, sizeof attached->attach_node, "Bip01 Head");
  GuiNode* group = t.add(dd, GUI_NODE_GROUP);
  GuiNode* loose = t.scene(group, GUI_SCENE_EFFECT, "smoke");
  std::snprintf(loose->attach_node, sizeof loose->attach_node, "Bip01 Head");
  // A plain 3-D group places the mesh it holds.
  GuiNode* xform = t.scene(dd, GUI_SCENE_TRANSFORM, "");
  xform->x = 64;
  GuiNode* held = t.scene(xform, GUI_SCENE_MESH, "crate");
  // The set stands outside the backdrop, where a light turns by its own 3 x 3 matrix: lamp 0's
  // third column (0, 0.6, 0.8) x 2 points along (0, 0.8, -0.6) for the renderer, lamp 1's zero
  // column gives no direction, lamp 2 without a matrix points along the renderer's y.
  GuiNode* set = t.scene(t.root, GUI_SCENE_LIGHT_SET, "lights");
  GuiNode* lamps[4];
  for (GuiNode*& l : lamps) l = t.scene(set, GUI_SCENE_LIGHT, "lamp");
  lamps[0]->transform_3d = lamps[1]->transform_3d = 1;
  lamps[0]->scale_3d = 2;
  lamps[0]->matrix[7] = 0.6f;
  lamps[0]->matrix[8] = 0.8f;
  lamps[1]->matrix[8] = 0;

  Drawn d;
  d.collect(&t.doc);
  d.draw(t);
  ASSERT_EQ(d.dc.scene_count, 4);  // light sets, lights and plain groups leave no marker
  GuiSceneItem items[8];
  const GuiDocument* all[1] = {&t.doc};
  ASSERT_EQ(gui_scene_items_fill(d.widgets, d.docs, d.dc.scene_count, all, 1, items, 8), 4);
  // (100/640 - 0.5, 50/640 - 0.375, 0) in GUI axes is (x, z, -y) for the renderer.
  EXPECT_NEAR(items[0].world.m[12], -0.34375f, 1e-6);
  EXPECT_NEAR(items[0].world.m[13], 0.0f, 1e-6);
  EXPECT_NEAR(items[0].world.m[14], 0.296875f, 1e-6);
  EXPECT_EQ(items[0].kind, 0);
  EXPECT_EQ(items[0].lighting, 1);
  EXPECT_EQ(items[0].light_count, 3);
  const float directions[3][3] = {{0, 0.8f, -0.6f}, {0, 0, 0}, {0, 1, 0}};
  for (int k = 0; k < 3; k++)
    for (int i = 0; i < 3; i++) EXPECT_NEAR(items[0].light_direction[k][i], directions[k][i], 1e-6) << k << i;
  EXPECT_EQ(items[1].parent, 0);
  EXPECT_STREQ(items[1].attach_node, "Bip01 Head");
  EXPECT_EQ(items[2].parent, -1);  // under a plain group
  EXPECT_EQ(items[2].attach_node, nullptr);
  EXPECT_EQ(items[3].widget, held);
  EXPECT_EQ(items[3].parent, -1);
  EXPECT_NEAR(items[3].world.m[12], 64.0f / 640 - 0.5f, 1e-6);
  EXPECT_NEAR(items[3].world.m[14], 0.375f, 1e-6);
  EXPECT_EQ(attached->collected_frames, 1);
  EXPECT_FLOAT_EQ(mesh->world[12], items[0].world.m[12]);  // cached in the widget
  EXPECT_EQ(items[1].edge_fade, 0);
  // An effect straight under the document root fades at the screen's edges.
  Tree top;
  top.scene(top.root, GUI_SCENE_EFFECT, "dust");
  Drawn d3;
  d3.collect(&top.doc);
  d3.draw(top);
  const GuiDocument* tops[1] = {&top.doc};
  ASSERT_EQ(gui_scene_items_fill(d3.widgets, d3.docs, d3.dc.scene_count, tops, 1, items, 8), 1);
  EXPECT_EQ(items[0].edge_fade, 1);

  // An effect that is on but was not drawn follows, with its cached matrix.
  Tree hidden;
  GuiNode* off = hidden.scene(hidden.root, GUI_SCENE_EFFECT, "glow");
  off->visible = 0;
  off->scene_flags = GUI_SCENE_FLAG_EFFECT_ON;
  off->world[12] = 7;
  const GuiDocument* both[2] = {&t.doc, &hidden.doc};
  ASSERT_EQ(gui_scene_items_fill(d.widgets, d.docs, d.dc.scene_count, both, 2, items, 8), 5);
  EXPECT_EQ(items[4].viewport_index, -1);
  EXPECT_EQ(items[4].widget, off);
  EXPECT_FLOAT_EQ(items[4].world.m[12], 7);
  EXPECT_EQ(items[4].effect_on, 1);

  // A mesh looks for its light set only in its own document.
  Tree other;
  GuiNode* ring = other.scene(other.add(other.root, GUI_NODE_BACKDROP), GUI_SCENE_MESH, "ring");
  std::snprintf(ring->light_set, sizeof ring->light_set, "lights");
  Drawn d2;
  d2.collect(&other.doc);
  d2.draw(other);
  const GuiDocument* docs[2] = {&t.doc, &other.doc};
  ASSERT_EQ(gui_scene_items_fill(d2.widgets, d2.docs, d2.dc.scene_count, docs, 2, items, 8), 1);
  EXPECT_EQ(items[0].widget, ring);
  EXPECT_EQ(items[0].lighting, 0);
  EXPECT_EQ(items[0].light_count, 0);
}

TEST(FrontEndSceneItems, AtMostSixtyFourDrawnWidgets) {
  Tree t(128);
  GuiNode* dd = t.add(t.root, GUI_NODE_BACKDROP);
  for (int i = 0; i < 70; i++) t.scene(dd, GUI_SCENE_MESH, "m");
  Drawn d;
  d.collect(&t.doc);
  EXPECT_EQ(d.draw(t), GUI_MAX_SCENE_ITEMS);  // one marker each, no more than the list takes
  EXPECT_EQ(d.dc.scene_count, GUI_MAX_SCENE_ITEMS);
  EXPECT_EQ(d.quads[0].texture, -2);
}

}  // namespace
