// Finding, cloning, colouring and fading widgets.
#include "gui/gui_tree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Exercises the widget tree functions on small hand-built documents: node defaults and capacity,
// search by name and by parent, cloning, colours and the fade list. Doc owns a zeroed node array
// of fixed capacity, and that capacity decides when gui_new_node starts to return null. Its add
// takes a node from the array and links it as the parent's last child, so sibling order is the
// order of the add calls. Where the game's own node form matters, the tests use a GuiGameDocument
// instead.
struct Doc {
  GuiDocument doc{};
  explicit Doc(int capacity) {
    doc.nodes = (GuiNode*)std::calloc((size_t)capacity, sizeof(GuiNode));
    doc.capacity = capacity;
  }
  ~Doc() { std::free(doc.nodes); }
  GuiNode* add(GuiNode* parent, const char* name, int32_t type = GUI_NODE_GROUP) {
    // The capacity must cover every add: a full document gives null here, and the name is copied
    // straight into the result.
    GuiNode* n = gui_new_node(&doc, type);
    std::strcpy(n->name, name);
    n->parent = parent;
    if (parent) {
      // Walking the link rather than the node treats an empty child list and the end of a longer
      // one alike.
      GuiNode** link = &parent->first_child;
      while (*link) link = &(*link)->next_sibling;
      *link = n;
    }
    return n;
  }
};

}  // namespace

TEST(GuiTree, NewNodeDefaults) {
  Doc d(1);
  GuiNode* n = gui_new_node(&d.doc, GUI_NODE_TEXT);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->type, GUI_NODE_TEXT);
  EXPECT_FLOAT_EQ(n->scale, 1);
  EXPECT_FLOAT_EQ(n->hscale, 1);
  EXPECT_FLOAT_EQ(n->color[3], 1);
  EXPECT_EQ(n->line_mode, 3);
  EXPECT_FLOAT_EQ(n->slider_max, 100);
  EXPECT_FLOAT_EQ(n->border, 5);
  EXPECT_FLOAT_EQ(n->background_color[3], 0);
  EXPECT_EQ(n->list_selection, -1);
  EXPECT_FLOAT_EQ(n->shrink_rate, 16);
  EXPECT_FLOAT_EQ(n->matrix[4], 1);
  EXPECT_FLOAT_EQ(n->diffuse[0], 128.0f / 255.0f);
  EXPECT_EQ(n->visible, 1);
  EXPECT_EQ(gui_new_node(&d.doc, 0), nullptr);  // full

  // A game document has GUI_GAME_MAX_NODES places and its own defaults: border starts at 0 here,
  // not at 5.
  std::unique_ptr<GuiGameDocument> g(new GuiGameDocument());
  for (int i = 0; i < GUI_GAME_MAX_NODES; i++) ASSERT_NE(gui_new_node(g.get(), 0), nullptr);
  EXPECT_EQ(gui_new_node(g.get(), 0), nullptr);
  EXPECT_FLOAT_EQ(g->nodes[0].border, 0);
  EXPECT_FLOAT_EQ(g->nodes[0].alpha, 1);
}

TEST(GuiTree, FindAndParent) {
  Doc d(8);
  GuiNode* root = d.add(nullptr, "Same");
  GuiNode* a = d.add(root, "A");
  GuiNode* deep = d.add(a, "Same");
  GuiNode* b = d.add(root, "Same");
  GuiNode* c = d.add(b, "C");
  EXPECT_EQ(gui_find_node(root->first_child, "Same"), deep);  // never the root, subtree first
  EXPECT_EQ(gui_find_node(root, "Same"), root);
  // The subtree of A holds no "C", so the search must go on to A's later sibling.
  EXPECT_EQ(gui_find_node(root->first_child, "C"), c);
  EXPECT_EQ(gui_find_node(root->first_child, "Nope"), nullptr);
  EXPECT_EQ(gui_find_parent(root, c), b);
  EXPECT_EQ(gui_find_parent(root, a), root);
  EXPECT_EQ(gui_find_parent(root, root), nullptr);
  EXPECT_EQ(gui_find_parent(nullptr, c), nullptr);
  // Stray comes from the same node array but hangs under nothing, so it has no parent within
  // root's tree.
  GuiNode* stray = d.add(nullptr, "Stray");
  EXPECT_EQ(gui_find_parent(root, stray), nullptr);
}

TEST(GuiTree, CloneFitsWhatItCan) {
  // Root, Item and the three children take five of the seven places.
  Doc d(7);
  GuiNode* root = d.add(nullptr, "Root");
  GuiNode* item = d.add(root, "Item", GUI_NODE_TEXT);
  std::strcpy(item->text, "label");
  d.add(item, "K1");
  d.add(item, "K2");
  d.add(item, "K3");
  // Two slots left: the copy and its first child only.
  GuiNode* copy = gui_clone_subtree(&d.doc, item, root);
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->text, "label");
  EXPECT_EQ(copy->parent, root);
  EXPECT_EQ(item->next_sibling, copy);
  ASSERT_NE(copy->first_child, nullptr);
  EXPECT_STREQ(copy->first_child->name, "K1");
  EXPECT_EQ(copy->first_child->parent, copy);
  // K2 found no place, so the copied list must end at K1 and not run on into the source's
  // children.
  EXPECT_EQ(copy->first_child->next_sibling, nullptr);
  // The source still has exactly K1, K2 and K3; cloning does not alter its list.
  EXPECT_EQ(item->first_child->next_sibling->next_sibling->next_sibling, nullptr);
  EXPECT_EQ(gui_clone_subtree(&d.doc, item, root), nullptr);  // full
  EXPECT_EQ(gui_clone_subtree(&d.doc, nullptr, root), nullptr);

  std::unique_ptr<GuiGameDocument> g(new GuiGameDocument());
  GuiGameNode* src = gui_new_node(g.get(), GUI_GAME_NODE_TEXT);
  gui_new_node(g.get(), 0);
  src->first_child = &g->nodes[1];
  g->nodes[1].parent = src;
  GuiGameNode* detached = gui_clone_subtree(g.get(), src, nullptr);
  ASSERT_NE(detached, nullptr);
  EXPECT_EQ(detached->parent, nullptr);
  // Cloning with a null parent leaves the copy unattached and does not make it the document's
  // root.
  EXPECT_EQ(g->root, nullptr);
  ASSERT_NE(detached->first_child, nullptr);
  EXPECT_NE(detached->first_child, src->first_child);
  // Two source nodes and two copies.
  EXPECT_EQ(g->node_count, 4);
}

TEST(GuiTree, UnpackColours) {
  float c[4];
  // Read from the high byte down: red 0x80, green 0xFF, blue 0x00, alpha 0x40.
  gui_unpack_color(0x80FF0040u, c);
  EXPECT_FLOAT_EQ(c[0], 128 / 255.0f);
  EXPECT_FLOAT_EQ(c[1], 1);
  EXPECT_FLOAT_EQ(c[2], 0);
  EXPECT_FLOAT_EQ(c[3], 64 / 255.0f);
  // The same value read the other way round: the low byte 0x40 is now red and the high byte 0x80
  // alpha.
  gui_unpack_color_abgr(0x80FF0040u, c);
  EXPECT_FLOAT_EQ(c[0], 64 / 255.0f);
  EXPECT_FLOAT_EQ(c[1], 0);
  EXPECT_FLOAT_EQ(c[2], 1);
  EXPECT_FLOAT_EQ(c[3], 128 / 255.0f);
}

TEST(GuiTree, PlayerColours) {
  Doc d(4);
  GuiNode* root = d.add(nullptr, "P1");
  GuiNode* text = d.add(root, "P1", GUI_NODE_TEXT);
  GuiNode* image = d.add(root, "P2", GUI_NODE_IMAGE);
  gui_set_player_colors(root, "P1", "P2", "", nullptr);
  // A text node takes the player colour in text_color and raises its flag, while its plain color
  // stays 1; an image node takes it in color.
  EXPECT_FLOAT_EQ(text->text_color[1], 186 / 255.0f);
  EXPECT_EQ(text->text_color_flag, 1);
  EXPECT_FLOAT_EQ(text->color[1], 1);
  EXPECT_FLOAT_EQ(image->color[0], 190 / 255.0f);
  EXPECT_FLOAT_EQ(image->color[2], 39 / 255.0f);
  EXPECT_FLOAT_EQ(root->color[0], 1);  // the root itself is not searched
  gui_set_player_colors(nullptr, "P1", "P2", "P3", "P4");
}

TEST(GuiTree, FadeList) {
  Doc d(13);
  GuiFadeList list{};
  GuiNode* w[13];
  for (int i = 0; i < 13; i++) w[i] = d.add(nullptr, "W");
  // Even widgets are hidden and odd ones shown, which is why w[0] and w[1] differ below.
  for (int i = 0; i < 12; i++) gui_fade_set(&list, w[i], i % 2);
  EXPECT_EQ(list.count, 12);
  EXPECT_EQ(w[0]->visible, 0);
  EXPECT_FLOAT_EQ(w[0]->alpha, 0);
  EXPECT_FLOAT_EQ(w[1]->alpha, 1);
  // A thirteenth widget is neither listed nor touched.
  w[12]->alpha = 0.5f;
  gui_fade_set(&list, w[12], 0);
  EXPECT_EQ(list.count, 12);
  EXPECT_EQ(w[12]->visible, 1);
  EXPECT_FLOAT_EQ(w[12]->alpha, 0.5f);
  // A listed widget that is fading stops and snaps.
  list.rates[3] = -1.0f;
  w[3]->alpha = 0.4f;
  gui_fade_set(&list, w[3], 1);
  EXPECT_FLOAT_EQ(list.rates[3], 0);
  EXPECT_FLOAT_EQ(w[3]->alpha, 1);
  // Setting a listed widget again reuses its entry instead of adding a second.
  EXPECT_EQ(list.count, 12);
  gui_fade_set(&list, nullptr, 1);
}
