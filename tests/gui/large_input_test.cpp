// Big, well-formed-looking GUI inputs: work stays in proportion to the document.
#include "gui/gui_markup.h"

#include "tests/forge/forge_gui.h"
#include "tests/forge/forge_testing.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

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
  std::unique_ptr<GuiContext> ctx(new GuiContext());
  ctx->bundles[0] = &open.b;
  ctx->bundle_count = 1;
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
