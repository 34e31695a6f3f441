// Sizer rows, list selection and growth, fades and the widescreen offset.
#include "gui/gui.h"
#include "gui/gui_layout.h"
#include "tests/gui/gui_test_helpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Callers put 1 in a different channel for each colour, so reading one channel back tells which
// colour was applied.
void set_color(float* c, float r, float g, float b, float a) {
  c[0] = r;
  c[1] = g;
  c[2] = b;
  c[3] = a;
}

}  // namespace

// Each child's extent starts at its own origin here, so its x is also its left edge. Two children
// of 40 and 60 make a row of 100: centred it starts at -50 and the second child follows at -50 +
// 40 = -10. A stretch shares the spare length among the gaps: 200 leaves 100 for one gap, giving
// 40 + 100 = 140, and 120 with three children of 20 leaves 60 for two gaps, giving 20 + 30 = 50
// and then 100.
TEST(GuiSizer, RowPositions) {
  struct Case {
    const char* name;
    uint32_t flags;
    float stretch;
    std::vector<float> widths;
    // One x for each entry of widths; the check indexes both by child, so the two lists must have
    // the same length.
    std::vector<float> expected;
  };
  const Case cases[] = {
      {"plain row", GUI_SIZER_ROW, 0, {40, 60}, {0, 40}},
      {"centred on the origin", GUI_SIZER_ROW | GUI_SIZER_CENTRE, 0, {40, 60}, {-50, -10}},
      {"ending at the origin", GUI_SIZER_ROW | GUI_SIZER_END_AT_ORIGIN, 0, {40, 60}, {-100, -60}},
      {"stretched to 200", GUI_SIZER_ROW | GUI_SIZER_STRETCH, 200, {40, 60}, {0, 140}},
      {"stretch split around a middle child", GUI_SIZER_ROW | GUI_SIZER_STRETCH, 120, {20, 20, 20}, {0, 50, 100}},
      {"stretch without its flag", GUI_SIZER_ROW, 200, {40, 60}, {0, 40}},
      {"already longer than the stretch", GUI_SIZER_ROW | GUI_SIZER_STRETCH, 50, {40, 60}, {0, 40}},
      {"a lone child takes no stretch", GUI_SIZER_ROW | GUI_SIZER_STRETCH | GUI_SIZER_CENTRE, 200, {40}, {-20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameTree t;
    GuiGameNode* sizer = t.add(nullptr, GUI_GAME_NODE_GROUP);
    sizer->sizer = 1;
    sizer->sizer_flags = c.flags;
    sizer->stretch = c.stretch;
    std::vector<GuiGameNode*> kids;
    for (float w : c.widths) kids.push_back(t.box(sizer, w));
    gui_layout_sizer(t.ctx, sizer, 0.0f);
    for (size_t i = 0; i < kids.size(); i++) EXPECT_FLOAT_EQ(kids[i]->x, c.expected[i]) << i;
  }
}

TEST(GuiSizer, MarginsScalesAndLimits) {
  GameTree t;
  GuiGameNode* sizer = t.add(nullptr, GUI_GAME_NODE_GROUP);
  sizer->sizer = 1;
  sizer->sizer_flags = GUI_SIZER_ROW | GUI_SIZER_CENTRE;
  GuiGameNode* a = t.box(sizer, 20, 1);  // extent [-10, 10]
  a->margin_before = 100;                // the first child's margin before takes no part
  a->margin_after = 5;
  GuiGameNode* b = t.box(sizer, 30);
  b->margin_before = 3;
  b->scale = 2;                          // extent [0, 60] in the row
  b->margin_after = 100;                 // nor the last child's margin after
  gui_layout_sizer(t.ctx, sizer, 0.0f);
  // Row: [-10, 10], gap 8, [0, 60]: length 88, left edge at -44.
  EXPECT_FLOAT_EQ(a->x, -34);
  // The first origin lies 10 right of the row's left edge, hence -34. Its extent ends at -24, and
  // the gap of 5 + 3 puts the second child at -16. The gap stays 8 although the second child is
  // scaled by 2: its scale enlarges its extent, not its margin.
  EXPECT_FLOAT_EQ(b->x, -34 + 10 + 8);

  // Only the first 16 children are placed; a sizer deeper in the tree is laid out too.
  GameTree u;
  // The root is a plain group, so the inner children move only if the layout descends through it.
  GuiGameNode* root = u.add(nullptr, GUI_GAME_NODE_GROUP);
  GuiGameNode* inner = u.add(root, GUI_GAME_NODE_GROUP);
  inner->sizer = 1;
  inner->sizer_flags = GUI_SIZER_ROW;
  std::vector<GuiGameNode*> kids;
  for (int i = 0; i < 17; i++) kids.push_back(u.box(inner, 10));
  // A marker no row position would give: a 17th child placed in the row would land at 160.
  kids[16]->x = -7;
  gui_layout_sizer(u.ctx, root, 0.0f);
  EXPECT_FLOAT_EQ(kids[15]->x, 150);
  EXPECT_FLOAT_EQ(kids[16]->x, -7);

  // A sizer without the row bit leaves its children alone.
  inner->sizer_flags = GUI_SIZER_CENTRE;
  // The earlier pass left this child at 0, so 3 would be overwritten if the row were laid out
  // again.
  kids[0]->x = 3;
  gui_layout_sizer(u.ctx, root, 0.0f);
  EXPECT_FLOAT_EQ(kids[0]->x, 3);
}

TEST(GuiSizer, FrontEndRowUsesTheScaleOverride) {
  FrontTree t;
  GuiNode* sizer = t.add(nullptr, GUI_NODE_GROUP);
  sizer->sizer = 1;
  sizer->sizer_flags = GUI_SIZER_ROW;
  GuiNode* a = t.entry(sizer, "abcd");  // 40 wide
  // The override counts by its magnitude: 40 * 0.5 = 20, so the next entry starts at 20 and not at
  // -20 or 40.
  a->hscale = -0.5f;
  a->hscale_flag = 1;
  GuiNode* b = t.entry(sizer, "ab");
  gui_layout_sizer((const GuiContext*)nullptr, sizer, 0.0f);
  EXPECT_FLOAT_EQ(a->x, 0);
  EXPECT_FLOAT_EQ(b->x, 20);
}

// The search direction comes from comparing the index with the current selection. With entries 2
// and 3 hidden, going from 1 to 2 ends on 4, while going from 4 to 2 ends on 1.
TEST(GuiList, SelectionSkipsHiddenEntries) {
  struct Case {
    const char* name;
    std::vector<int> visible;
    int32_t selection;
    int32_t index;
    int32_t front_end;  // expected selection
    // The variants part when no visible entry lies in the direction of the search. From 1 to 3
    // with 3, 4 and 5 hidden, the front end settles on 2 and the game on 0. With nothing visible
    // at all the front end keeps its selection and the game still stores 0.
    int32_t in_game;
  };
  const Case cases[] = {
      {"upwards past hidden entries", {1, 1, 0, 0, 1}, 1, 2, 4, 4},
      {"downwards past hidden entries", {1, 1, 0, 0, 1}, 4, 2, 1, 1},
      {"index at or below 0", {0, 1, 1}, 2, -3, 1, 1},
      {"index at or beyond the last", {1, 1, 0}, 0, 9, 1, 1},
      {"nothing visible that way", {1, 1, 1, 0, 0, 0}, 1, 3, 2, 0},
      {"all hidden, index 0", {0, 0, 0}, 2, 0, 2, 0},
      {"no entries", {}, 3, 1, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrontTree fe;
    GuiNode* flist = fe.add(nullptr, GUI_NODE_LIST);
    GameTree ig;
    GuiGameNode* glist = ig.add(nullptr, GUI_GAME_NODE_LIST);
    for (int v : c.visible) {
      fe.entry(flist, "x", v);
      ig.entry(glist, "x", v);
    }
    // Written directly, without the checks of gui_list_select, so that a case can start from a
    // selection the list has no entry for.
    flist->list_selection = c.selection;
    glist->list_selection = c.selection;
    gui_list_select(flist, c.index);
    gui_list_select(glist, c.index);
    EXPECT_EQ(flist->list_selection, c.front_end);
    EXPECT_EQ(glist->list_selection, c.in_game);
  }
}

TEST(GuiList, Recolouring) {
  GameTree ig;
  GuiGameNode* list = ig.add(nullptr, GUI_GAME_NODE_LIST);
  set_color(list->highlight_color, 1, 0, 0, 1);
  set_color(list->normal_color, 0, 1, 0, 1);
  set_color(list->disabled_color, 0, 0, 1, 1);
  // A colour takes part only when its flag is set; the front-end half below depends on that by
  // giving the highlight alone.
  list->highlight_color_flag = list->normal_color_flag = list->disabled_color_flag = 1;
  GuiGameNode* a = ig.entry(list, "a");
  GuiGameNode* b = ig.entry(list, "b");
  // An entry with empty text is coloured as disabled, just as a hidden one is.
  GuiGameNode* empty = ig.entry(list, "");
  GuiGameNode* hidden = ig.entry(list, "d", 0);
  gui_list_select(list, 1);
  EXPECT_FLOAT_EQ(b->text_color[0], 1);  // selected
  EXPECT_FLOAT_EQ(a->text_color[1], 1);  // normal
  EXPECT_FLOAT_EQ(empty->text_color[2], 1);
  EXPECT_FLOAT_EQ(hidden->text_color[2], 1);
  EXPECT_EQ(hidden->text_color_flag, 1);

  // The front-end colours two ways only; a colour not given leaves the entry alone.
  FrontTree fe;
  GuiNode* flist = fe.add(nullptr, GUI_NODE_LIST);
  set_color(flist->highlight_color, 1, 0, 0, 1);
  flist->highlight_color_flag = 1;
  GuiNode* fa = fe.entry(flist, "a");
  GuiNode* fb = fe.entry(flist, "", 0);
  gui_list_set_item_colors(flist, 1);  // unchecked: the hidden entry is selected
  EXPECT_EQ(flist->list_selection, 1);
  EXPECT_FLOAT_EQ(fb->text_color[0], 1);
  EXPECT_EQ(fa->text_color_flag, 0);
  // Entry 1 is hidden and nothing follows it, so the selection falls back to 0. The call recolours
  // as well, which is how the first entry gets its colour flag.
  shell_list_select_visible(flist);
  EXPECT_EQ(flist->list_selection, 0);
  EXPECT_EQ(fa->text_color_flag, 1);
}

TEST(GuiList, SelectVisibleInTheFrontEnd) {
  struct Case {
    std::vector<int> visible;
    int32_t selection;
    int32_t expected;
  };
  const Case cases[] = {
      {{1, 1, 1}, 1, 1},    // visible already
      {{1, 0, 1}, 1, 2},    // the next visible after it
      {{1, 0, 0}, 2, 0},    // else the first below it
      {{0, 0, 0}, 1, 1},    // nothing visible: unchanged
      {{0, 1, 1}, -1, 1},   // no selection yet
      {{1, 1}, 5, 5},       // beyond the entries: nothing after and nothing searched below
  };
  for (const Case& c : cases) {
    FrontTree fe;
    GuiNode* list = fe.add(nullptr, GUI_NODE_LIST);
    for (int v : c.visible) fe.entry(list, "x", v);
    list->list_selection = c.selection;
    shell_list_select_visible(list);
    // The cases have no names, so the starting selection is printed to identify a failure.
    EXPECT_EQ(list->list_selection, c.expected) << c.selection;
  }
}

TEST(GuiList, GrowthOfTheSelectedEntry) {
  GameTree ig;
  GuiGameNode* list = ig.add(nullptr, GUI_GAME_NODE_LIST);
  list->selected_scale = 1.2f;
  GuiGameNode* a = ig.entry(list, "abcd");  // left, top: grows right and down
  GuiGameNode* b = ig.entry(list, "ab");
  b->halign = 2;
  b->valign = 2;
  list->list_selection = 0;
  // Growth covers the distance from 1 to the selected scale at rate 4: 0.2 * 4 * 0.05 = 0.04 in
  // this step, hence 1.04. The offset is half the change in size, (40 - 41.6) / 2 = -0.8 across
  // and (12 - 12.48) / 2 = -0.24 down.
  gui_layout_sizer(ig.ctx, list, 0.05f);
  EXPECT_NEAR(a->item_scale, 1.04f, 1e-6);
  EXPECT_NEAR(a->item_offset_x, (40 - 40 * 1.04f) / 2, 1e-5);
  EXPECT_NEAR(a->item_offset_y, (12 - 12 * 1.04f) / 2, 1e-5);
  EXPECT_FLOAT_EQ(b->item_scale, 1);
  EXPECT_FLOAT_EQ(b->item_offset_x, 0);

  // Moving the selection shrinks the entry back; at rate 16 and dt 0.1 it would overshoot
  // and lands exactly on 1.
  a->item_scale = 1.2f;
  list->list_selection = 1;
  // The shrinking step would be 0.2 * 16 * 0.1 = 0.32, more than the 0.2 left to go, so it stops
  // at 1. The newly selected entry grows in the same pass, to 1.08, and its right and bottom
  // alignment turns the sign of its offsets.
  gui_layout_sizer(ig.ctx, list, 0.1f);
  EXPECT_FLOAT_EQ(a->item_scale, 1);
  EXPECT_NEAR(b->item_scale, 1 + 0.2f * 4 * 0.1f, 1e-6);
  EXPECT_NEAR(b->item_offset_x, -(20 - 20 * b->item_scale) / 2, 1e-5);
  EXPECT_NEAR(b->item_offset_y, -(12 - 12 * b->item_scale) / 2, 1e-5);

  // Within 0.0001 of the target the growth snaps to it.
  b->item_scale = 1.19995f;
  gui_layout_sizer(ig.ctx, list, 0.01f);
  EXPECT_FLOAT_EQ(b->item_scale, 1.2f);
}

TEST(GuiList, EntriesInARow) {
  GameTree ig;
  GuiGameNode* list = ig.add(nullptr, GUI_GAME_NODE_LIST);
  list->list_flags = GUI_LIST_ROW;
  list->list_spacing = 5;
  GuiGameNode* a = ig.entry(list, "ab");    // 20 wide
  GuiGameNode* hidden = ig.entry(list, "zz", 0);
  GuiGameNode* b = ig.entry(list, "abcd");  // 40 wide, scale 0.5, centred
  b->scale = 0.5f;
  b->halign = 1;
  GuiGameNode* c = ig.entry(list, "a");     // 10 wide, right
  c->halign = 2;
  hidden->x = 77;
  // The hidden entry takes neither a slot nor a spacing. The slots start at 0, at 20 + 5 = 25 and
  // at 25 + 20 + 5 = 50, the middle one being 40 * 0.5 = 20 wide. A centred entry has its x at the
  // middle of its slot and a right-aligned one at the end, hence the + 10 in both.
  gui_layout_sizer(ig.ctx, list, 0.0f);
  EXPECT_FLOAT_EQ(a->x, 0);
  EXPECT_FLOAT_EQ(hidden->x, 77);
  EXPECT_FLOAT_EQ(b->x, 25 + 10);
  EXPECT_FLOAT_EQ(c->x, 50 + 10);
}

TEST(GuiFade, AlphaUnderVaryingFrameTimes) {
  struct Case {
    const char* name;
    float rate;
    float start;
    std::vector<float> dts;
    std::vector<float> alphas;
    float end_rate;
    int visible;
  };
  // Alpha moves by 2 * rate * dt with dt held to 0.1, so a frame of 0.5 changes it by 0.2 and one
  // of 1/60 by 1/30. In the mixed case 0.7 goes to 0.8 and then to 1.0. A finished fade has its
  // rate set to 0, and a finished fade out also hides the widget.
  const Case cases[] = {
      // Five steps of 0.2 leave a rounding rest in single precision; the next one ends the fade.
      {"a long frame counts as 0.1", -1, 1, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, {0.8f, 0.6f, 0.4f, 0.2f, 0, 0}, 0, 0},
      {"fade in at 60 Hz", 1, 0, {1.0f / 60, 1.0f / 60}, {1.0f / 30, 2.0f / 30}, 1, 1},
      {"mixed frames clamp at 1", 1, 0.7f, {0.05f, 0.2f, 0.01f}, {0.8f, 1.0f, 1.0f}, 0, 1},
      {"a zero frame changes nothing", -1, 0.5f, {0}, {0.5f}, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameTree ig;
    GuiGameNode* w = ig.add(nullptr, GUI_GAME_NODE_IMAGE);
    w->alpha = c.start;
    GuiGameFadeList game{};
    game.widgets[0] = w;
    game.rates[0] = c.rate;
    game.count = 1;
    FrontTree fe;
    GuiNode* fw = fe.add(nullptr, GUI_NODE_IMAGE);
    fw->alpha = c.start;
    GuiFadeList front{};
    front.widgets[0] = fw;
    front.rates[0] = c.rate;
    front.count = 1;
    for (size_t i = 0; i < c.dts.size(); i++) {
      // A list gives 1 on every frame here, even one of length zero; only the null list at the end
      // gives 0.
      EXPECT_EQ(gui_fade_update(&game, c.dts[i]), 1);
      EXPECT_EQ(gui_fade_update(&front, c.dts[i]), 1);
      EXPECT_NEAR(w->alpha, c.alphas[i], 1e-5) << i;
      EXPECT_NEAR(fw->alpha, c.alphas[i], 1e-5) << i;
    }
    EXPECT_FLOAT_EQ(game.rates[0], c.end_rate);
    EXPECT_FLOAT_EQ(front.rates[0], c.end_rate);
    EXPECT_EQ(w->visible, c.visible);
    EXPECT_EQ(fw->visible, c.visible);
  }
  EXPECT_EQ(gui_fade_update((GuiFadeList*)nullptr, 0.1f), 0);
}

// The expected offsets follow (480 * aspect - 640) / 2, never below 0: an aspect of 2 gives (960 -
// 640) / 2 = 160. At 4:3 the result is 0, and narrower aspects and 0 stay there.
TEST(GuiWidescreen, OffsetFromAspect) {
  struct Case {
    float aspect;
    float offset;
  };
  const Case cases[] = {{16.0f / 9.0f, 106.666664f}, {4.0f / 3.0f, 0}, {1.0f, 0}, {0, 0}, {2.0f, 160}};
  for (const Case& c : cases) {
    EXPECT_NEAR(gui_set_widescreen_from_aspect(c.aspect), c.offset, 1e-3) << c.aspect;
    EXPECT_NEAR(gui_widescreen_offset(), c.offset, 1e-3) << c.aspect;
  }
  // The offset outlives the call that sets it, so it is put back to 0 for the tests that run
  // afterwards.
  gui_set_widescreen_from_aspect(0);
}
