// The front-end's documents in their drawing order: the victory sequence alone, else the six
// screens (unless the finished loading screen covers them), the memory-card dialog while it or
// the autosave icon is up, and the loading screen while it is up.
#include "shell/shell_draw.h"
#include "gui/gui_frontend_draw.h"
#include "shell/shell.h"
#include "tests/gui/gui_test_helpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A document of one 10 x 10 image at pixel x = id x 10 inside a backdrop, so that each quad
// tells which document drew it.
struct Doc : FrontTree {
  GuiNode* root;
  GuiNode* image;
  explicit Doc(int id) {
    root = add(nullptr, GUI_NODE_GROUP);
    doc.root = root;
    image = add(add(root, GUI_NODE_BACKDROP), GUI_NODE_IMAGE);
    image->x = 10.0f * (float)id;
    image->size_flag = 1;
    image->width = image->height = 10;
  }
};

enum { CARD = 6, LOADING = 7, VICTORY = 8 };

TEST(ShellDraw, DocumentOrder) {
  struct Case {
    const char* what;
    int card_mode, autosave_icon;
    int loading, loading_phase;
    float loading_text_alpha;
    int victory;
    int hidden_screen;  // -1 none
    std::vector<int> drawn;
  };
  const Case cases[] = {
      {"screens", 0, 0, 0, 0, 0, 0, -1, {0, 1, 2, 3, 4, 5}},
      {"a hidden root", 0, 0, 0, 0, 0, 0, 2, {0, 1, 3, 4, 5}},
      {"card dialog", CARD_DIALOG_LIST, 0, 0, 0, 0, 0, -1, {0, 1, 2, 3, 4, 5, CARD}},
      {"autosave icon", 0, 1, 0, 0, 0, 0, -1, {0, 1, 2, 3, 4, 5, CARD}},
      {"loading fades in", 0, 0, 1, 2, 0.5f, 0, -1, {0, 1, 2, 3, 4, 5, LOADING}},
      {"loading done but not opaque", 0, 0, 1, 3, 0.5f, 0, -1, {0, 1, 2, 3, 4, 5, LOADING}},
      {"loading covers the screens", CARD_DIALOG_LIST, 0, 1, 3, 1, 0, -1, {CARD, LOADING}},
      {"victory alone", CARD_DIALOG_LIST, 0, 1, 3, 1, 1, -1, {VICTORY}},
  };
  for (const Case& c : cases) {
    std::vector<std::unique_ptr<Doc>> docs;
    for (int i = 0; i <= VICTORY; i++) docs.emplace_back(new Doc(i));
    std::unique_ptr<Shell> s(new Shell());
    for (int i = 0; i < SHELL_SCREEN_COUNT; i++) s->screens[i] = &docs[(size_t)i]->doc;
    if (c.hidden_screen >= 0) docs[(size_t)c.hidden_screen]->root->visible = 0;
    s->card.document = &docs[CARD]->doc;
    s->card.mode = c.card_mode;
    s->card.autosave_icon = c.autosave_icon;
    s->loading.document = &docs[LOADING]->doc;
    s->loading.active = c.loading;
    s->loading.phase = c.loading_phase;
    s->loading.text = docs[LOADING]->image;
    s->loading.text->alpha = c.loading_text_alpha;
    s->victory.document = &docs[VICTORY]->doc;
    s->victory.active = c.victory;
    std::vector<GuiQuad> quads(16);
    const int n = gui_draw_documents(s.get(), quads.data(), 16);
    std::vector<int> drawn;
    for (int i = 0; i < n; i++) drawn.push_back((int)(quads[(size_t)i].corner_x[0] / 10.0f + 0.5f));
    EXPECT_EQ(drawn, c.drawn) << c.what;
  }
}

// The shell's clock drives pulsing widgets, its movie picture the video widgets, and a document
// is drawn with its root's alpha.
TEST(ShellDraw, ClockMovieAndRootAlpha) {
  struct Case {
    float clock;
    int movie;
    float alpha;
    int32_t texture;
  };
  const Case cases[] = {
      {0.0f, 0, 0.5f * 0.6f, 0},  // the pulse's low point
      {0.5f, 0, 0.5f, 0},         // its high point
      {0.5f, 1, 0.5f, -1},        // the movie picture instead of the image
  };
  for (const Case& c : cases) {
    Doc d(1);
    d.root->alpha = 0.5f;
    d.image->flags |= GUI_FLAG_PULSE;
    d.image->video = 1;
    std::unique_ptr<Shell> s(new Shell());
    s->screens[0] = &d.doc;
    s->gui_clock = c.clock;
    s->movie_picture = c.movie;
    std::vector<GuiQuad> quads(4);
    ASSERT_EQ(gui_draw_documents(s.get(), quads.data(), 4), 1) << c.clock;
    EXPECT_NEAR(quads[0].a, c.alpha, 1e-6) << c.clock << " " << c.movie;
    EXPECT_EQ(quads[0].texture, c.texture) << c.movie;
  }
}

}  // namespace
