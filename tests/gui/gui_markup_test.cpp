// Screen documents parsed from mark-up in both variants.
#include "gui/gui_markup.h"
#include "common/data_field.h"
#include "common/whole_number.h"
#include "gui/gui_frontend_draw.h"
#include "gui/gui_layout.h"
#include "gui/gui_tree.h"
#include "tests/forge/forge_gui.h"
#include "tests/forge/forge_testing.h"
#include "tests/forge/hostile_numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Pairs of document name and mark-up text.
typedef std::vector<std::pair<std::string, std::string>> Docs;

// One bundle holding the given documents plus a texture, a font and a string table.
struct Screens {
  // Declared first and so destroyed last: the opened bundle is made from it, and the contexts
  // below point into the opened bundle.
  ForgeBundle fb;
  std::unique_ptr<ForgeOpenBundle> open;
  std::unique_ptr<GuiContext> ctx{new GuiContext()};
  std::unique_ptr<GuiGameContext> game{new GuiGameContext()};

  explicit Screens(const Docs& docs, int big_endian = 0) {
    // Everything is added before the bundle is opened, because the opened bundle is built from the
    // contents at that moment.
    forge_bundle_init(&fb, big_endian);
    forge_gui_add_texture(&fb, "Panel", 64, 64, 0, 0);
    forge_gui_add_texture(&fb, "Glyphs", 64, 64, 0, 0);
    ForgeFont font;
    font.texture_path = "fonts\\Glyphs.tga";
    forge_gui_add_font(&fb, "Body", font);
    // The key "Start" stands for "Press start", which lets a test tell a looked-up string from
    // literal text.
    forge_gui_add_string_table(&fb, "Strings", {"Start"}, {{"Press start"}});
    for (const auto& d : docs) forge_gui_add_document(&fb, d.first, d.second);
    open.reset(new ForgeOpenBundle(fb));
    ctx->bundles[0] = &open->b;
    ctx->bundle_count = 1;
    game->bundles[0] = &open->b;
    game->bundle_count = 1;
  }
  Bundle* bundle() { return &open->b; }
};

// Owns the document and frees it at the end of the scope, so use one wrapper for each loaded
// document. Declare it after its Screens: it is then destroyed first, while the bundle and the
// context its widgets point to still exist.
struct FeDoc {
  GuiDocument* doc;
  explicit FeDoc(GuiDocument* d) : doc(d) {}
  ~FeDoc() { gui_free_document(doc); }
  // Null both for a failed load and for an unknown name, so a test asserts the document first to
  // tell the two apart.
  GuiNode* find(const char* name) { return doc ? gui_find_node(doc->root, name) : nullptr; }
};
struct GameDoc {
  GuiGameDocument* doc;
  explicit GameDoc(GuiGameDocument* d) : doc(d) {}
  ~GameDoc() { gui_free_document(doc); }
  GuiGameNode* find(const char* name) { return doc ? gui_find_node(doc->root, name) : nullptr; }
};

// `extra` is added to the widget capacity worked out from the text.
GuiDocument* load_fe(Screens& s, const char* name, uint32_t extra = 0) {
  return gui_load_document(s.ctx.get(), s.bundle(), name, extra);
}

// The front-end document "a.ifc".
GuiDocument* fe_text(Screens& s) { return load_fe(s, "a.ifc"); }

// The hostile numbers as mark-up writes them ("nan" and "inf" are no numbers to it), and
// numbers too large for a float, which read as infinite.
std::vector<std::string> hostile_texts() {
  std::vector<std::string> out;
  for (float v : HOSTILE_FLOATS) {
    char text[32];
    // "%g" writes at most six significant digits and an exponent, which fits the 32 characters
    // with room to spare.
    std::snprintf(text, sizeof text, "%g", (double)v);
    out.push_back(text);
  }
  out.push_back("1e39");
  out.push_back("-1e39");
  return out;
}

// The mark-up with every "V" replaced by `v`.
std::string with_number(std::string text, const std::string& v) {
  // The search goes on after the inserted text, so a value that itself held a "V" could not loop
  // for ever. Every capital V is replaced, so mark-up passed in must not use one in a tag or a
  // name.
  for (size_t at = text.find('V'); at != std::string::npos; at = text.find('V', at + v.size())) text.replace(at, 1, v);
  return text;
}

}  // namespace

TEST(GuiMarkup, DocumentTreeAndRoot) {
  Screens s(Docs{{"Hud0.ifc",
              "<?xml version=\"1.0\"?>\n"
              "<o n=\"First\"/>\n"
              "<o n=\"Main\"><p>10 20 30</p>\n"
              "  <q n=\"Pic\"><b>panel</b><F>0x21</F></q>\n"
              "  <t n=\"Label\"><L>Start</L><g c=\"3\" j=\"center\" o=\"b\" m=\"right\" s=\"1.5\" w=\"200\" i=\"2.5\" L=\"-4\">BODY</g></t>\n"
              "  <t n=\"Quiet\" />\n"
              "</o>\n"}});
  // The name differs in case from the stored one, as do "panel" and "BODY" in the mark-up from the
  // texture and the font they must find.
  FeDoc d(load_fe(s, "hud0.IFC"));
  ASSERT_NE(d.doc, nullptr);
  EXPECT_EQ(d.doc->bundle, s.bundle());
  GuiNode* root = d.doc->root;
  EXPECT_STREQ(root->name, "Main");  // the last top-level widget wins
  // Widgets sit in the node array in the order of the text. An earlier top-level widget stays
  // there without a parent although it is not the root.
  EXPECT_STREQ(d.doc->nodes[0].name, "First");
  EXPECT_EQ(d.doc->nodes[0].parent, nullptr);
  EXPECT_FLOAT_EQ(root->z, 30);
  GuiNode* pic = d.find("Pic");
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->type, GUI_NODE_IMAGE);
  EXPECT_EQ(pic->parent, root);
  EXPECT_EQ(pic->image_found, 1);
  EXPECT_EQ(pic->visible, 0);  // flags bit 0
  EXPECT_EQ(pic->flags, 0x21u);
  GuiNode* label = d.find("Label");
  ASSERT_NE(label, nullptr);
  // "L" gives a key of the string table, not the text itself.
  EXPECT_STREQ(label->text, "Press start");
  EXPECT_EQ(label->char_spacing, 3);
  EXPECT_EQ(label->char_spacing_flag, 1);
  EXPECT_EQ(label->halign, 1);
  EXPECT_EQ(label->valign, 2);
  EXPECT_EQ(label->line_mode, 2);
  EXPECT_FLOAT_EQ(label->text_scale, 1.5f);
  EXPECT_FLOAT_EQ(label->wrap_width, 200);
  EXPECT_FLOAT_EQ(label->slant, 2.5f);
  EXPECT_EQ(label->slant_flag, 1);
  EXPECT_EQ(label->line_spacing, -4);
  EXPECT_EQ(label->line_spacing_flag, 1);
  ASSERT_NE(label->font, nullptr);
  // The font belongs to the context and the widget only points at it, so the context has to
  // outlive the document.
  EXPECT_EQ(label->font, &s.ctx->fonts[0]);
  GuiNode* quiet = d.find("Quiet");
  ASSERT_NE(quiet, nullptr);
  EXPECT_EQ(quiet->type, GUI_NODE_TEXT);
  EXPECT_STREQ(quiet->text, "");
  // Siblings are linked in the order of the text.
  EXPECT_EQ(label->next_sibling, quiet);
  // 19 '<' bytes: capacity 19 / 2 + 8 + extra.
  EXPECT_EQ(d.doc->capacity, 17);
  FeDoc extra(load_fe(s, "Hud0.ifc", 5));
  ASSERT_NE(extra.doc, nullptr);
  EXPECT_EQ(extra.doc->capacity, 22);
}

// A document without a single widget fails like a missing one, and so does one with a quoted
// string where an attribute name belongs. Both variants give null for a null bundle.
TEST(GuiMarkup, MissingOrRootlessDocuments) {
  Screens s(Docs{{"Empty.ifc", ""},
             {"NoWidget.ifc", "<p>1 2</p><v>text</v>"},
             {"Bad.ifc", "<o n=\"x\" \"oops\"></o>"},
             {"One.ifc", "<o n=\"x\"/>"}});
  EXPECT_EQ(load_fe(s, "Missing.ifc"), nullptr);
  EXPECT_EQ(load_fe(s, "Empty.ifc"), nullptr);
  EXPECT_EQ(load_fe(s, "NoWidget.ifc"), nullptr);
  EXPECT_EQ(load_fe(s, "Bad.ifc"), nullptr);
  // A widget array no allocation can hold: the capacity must not wrap round to a few nodes.
  FeDoc one(load_fe(s, "One.ifc"));
  EXPECT_NE(one.doc, nullptr);
  // This text has one '<', so its own capacity is 1 / 2 + 8 = 8. Adding UINT32_MAX in 32 bits
  // would wrap to 7, a small array that looks valid; the load has to fail instead.
  EXPECT_EQ(load_fe(s, "One.ifc", UINT32_MAX), nullptr);
  EXPECT_EQ(gui_load_document(s.ctx.get(), nullptr, "Empty.ifc", 0), nullptr);
  EXPECT_EQ(gui_load_document(s.game.get(), nullptr, "Empty.ifc"), nullptr);
  EXPECT_EQ(gui_load_document(s.game.get(), s.bundle(), "NoWidget.ifc"), nullptr);
}

TEST(GuiMarkup, PropertyValues) {
  Screens s(Docs{{"a.ifc",
              "<o n=\"R\">"
              "<t n=\"T\"><v>  Tom &amp; Jerry &copy; &lt;3&gt;\r\n</v><c>0xFF000080</c>"
              "<c highlight=\"x\">0xFF000080</c><c selector=\"\">0x00FF00FF</c><maxwidth>150</maxwidth></t>"
              "<q n=\"P2\"><p>5 6</p><p>abc</p><c>0x10203040</c><d>7</d></q>"
              "<l n=\"L\"><width>thick</width><ep>2 0 0 0 100 50 0</ep><growth>0 2 8 32</growth></l>"
              "<l n=\"L6\"><ep>6 1 1 1 2 2 2 3 3 3 4 4 4 5 5 5 6 6 6</ep><width>7.5</width></l>"
              "<l n=\"L3\"><ep>3 1 2 0 9 9 9 4 5</ep></l>"
              "<r n=\"Box\"><B>2.5</B><bbias>4</bbias><bkgdColor>0x000000FF</bkgdColor><bc>0xFFFFFF00</bc>"
              "<st>Panel</st><ct>Nothing</ct><b highlight=\"1\">Panel</b><b endcap=\"1\">Gone</b></r>"
              "<sl n=\"S\"><val>42</val><hasMaskBar>2</hasMaskBar><barColor>0xFF0000FF</barColor><maskColor>0x0000FFFF</maskColor></sl>"
              "<lb n=\"List\"><a>0x10</a><sp>12</sp><d highlight=\"1\">30 40</d><Q>010</Q><M>0x280</M></lb>"
              "<sz n=\"Sizer\"><sflags>3</sflags><si s=\"4\">1 2</si><stretch>0.5</stretch><z>0.25</z></sz>"
              "<o n=\"Tr\"><x>0 2 0 -2 0 0 0 0 1 100 200 0</x><m>3</m></o>"
              "</o>"}});
  FeDoc d(fe_text(s));
  ASSERT_NE(d.doc, nullptr);
  GuiNode* t = d.find("T");
  // Only the known entities are replaced, so "&copy;" stays as written. Leading spaces are kept,
  // and of the line end the carriage return is dropped.
  EXPECT_STREQ(t->text, "  Tom & Jerry &copy; <3>\n");
  EXPECT_EQ(t->text_color_flag, 1);
  // A colour word has red in its top byte and alpha in its lowest: 0xFF000080 is full red with
  // alpha 128 / 255.
  EXPECT_FLOAT_EQ(t->text_color[3], 128 / 255.0f);
  EXPECT_FLOAT_EQ(t->color[1], 1);  // the widget colour stays white
  // The presence of the attribute picks the colour, not its value: "x" and an empty string both
  // work. The plain text colour is left alone.
  EXPECT_EQ(t->highlight_color_flag, 1);
  EXPECT_FLOAT_EQ(t->highlight_color[0], 1);
  EXPECT_FLOAT_EQ(t->highlight_color[3], 128 / 255.0f);
  EXPECT_FLOAT_EQ(t->selector_color[1], 1);
  EXPECT_FLOAT_EQ(t->max_width, 150);

  GuiNode* p2 = d.find("P2");
  // The second "p" holds no number, so the values of the first stay.
  EXPECT_FLOAT_EQ(p2->x, 5);
  EXPECT_FLOAT_EQ(p2->y, 6);
  EXPECT_FLOAT_EQ(p2->z, 0);
  EXPECT_FLOAT_EQ(p2->color[0], 0x10 / 255.0f);
  EXPECT_FLOAT_EQ(p2->width, 7);
  // A single number sets the width, leaves the height at 0 and still counts as a given size.
  EXPECT_FLOAT_EQ(p2->height, 0);
  EXPECT_EQ(p2->size_flag, 1);

  GuiNode* l = d.find("L");
  // "thick" is a word the reader knows, standing for 3; the next line element gives a plain number
  // instead.
  EXPECT_FLOAT_EQ(l->line_width, 3);
  // The first number of "ep" is the count of points, with three numbers for each point after it.
  EXPECT_EQ(l->end_points_flag, 1);
  EXPECT_FLOAT_EQ(l->line_x1, 100);
  EXPECT_FLOAT_EQ(l->line_y1, 50);
  EXPECT_FLOAT_EQ(l->selected_scale, 2);
  EXPECT_FLOAT_EQ(l->grow_rate, 8);
  EXPECT_FLOAT_EQ(l->shrink_rate, 32);
  GuiNode* l6 = d.find("L6");
  // Six points are refused as a whole, so the flag stays 0 even though all eighteen numbers are
  // there.
  EXPECT_EQ(l6->end_points_flag, 0);
  EXPECT_FLOAT_EQ(l6->line_width, 7.5f);
  GuiNode* l3 = d.find("L3");  // the last point is cut short: missing numbers are 0
  // With three points the line runs from the first to the last: (1, 2) to (4, 5), and the middle
  // point 9 9 9 is passed over.
  EXPECT_FLOAT_EQ(l3->line_x0, 1);
  EXPECT_FLOAT_EQ(l3->line_y0, 2);
  EXPECT_FLOAT_EQ(l3->line_x1, 4);
  EXPECT_FLOAT_EQ(l3->line_y1, 5);

  GuiNode* box = d.find("Box");
  EXPECT_FLOAT_EQ(box->border, 2.5f);
  EXPECT_FLOAT_EQ(box->background_bias, 4);
  EXPECT_FLOAT_EQ(box->background_color[3], 1);
  EXPECT_FLOAT_EQ(box->border_color[3], 0);
  // Each piece records for itself whether its texture was found, so a missing corner does not
  // affect the side. Both "b" elements carry an attribute and go to the highlight and the end cap,
  // which leaves the plain image unset.
  EXPECT_EQ(box->side_found, 1);
  EXPECT_EQ(box->corner_found, 0);
  EXPECT_EQ(box->highlight_found, 1);
  EXPECT_EQ(box->endcap_found, 0);
  EXPECT_EQ(box->image_found, 0);

  GuiNode* sl = d.find("S");
  EXPECT_FLOAT_EQ(sl->slider_value, 42);
  // Stored as a flag: 2 becomes 1.
  EXPECT_EQ(sl->mask_bar, 1);
  EXPECT_FLOAT_EQ(sl->bar_color[1], 0);
  EXPECT_FLOAT_EQ(sl->mask_color[0], 0);
  EXPECT_FLOAT_EQ(sl->mask_color[2], 1);

  GuiNode* list = d.find("List");
  EXPECT_EQ(list->list_flags, 0x10u);
  EXPECT_FLOAT_EQ(list->list_spacing, 12);
  // With the highlight attribute "d" sets the size of the highlight, so the list's own size flag
  // remains 0.
  EXPECT_FLOAT_EQ(list->highlight_width, 30);
  EXPECT_FLOAT_EQ(list->highlight_height, 40);
  EXPECT_EQ(list->size_flag, 0);
  EXPECT_EQ(list->flags2, 8u);  // octal
  EXPECT_EQ(list->flags3, 0x280u);

  GuiNode* sizer = d.find("Sizer");
  EXPECT_EQ(sizer->sizer, 1);
  EXPECT_EQ(sizer->sizer_flags, 3u);
  // The two numbers of "si" are the margins before and after; its "s" attribute is the weight.
  EXPECT_FLOAT_EQ(sizer->margin_before, 1);
  EXPECT_FLOAT_EQ(sizer->margin_after, 2);
  EXPECT_EQ(sizer->weight, 4);
  EXPECT_FLOAT_EQ(sizer->stretch, 0.5f);
  EXPECT_FLOAT_EQ(sizer->alpha, 0.25f);

  GuiNode* tr = d.find("Tr");
  // The twelve numbers are nine of a matrix followed by a position, so x and y come from the tenth
  // and eleventh.
  EXPECT_FLOAT_EQ(tr->x, 100);
  EXPECT_FLOAT_EQ(tr->y, 200);
  EXPECT_FLOAT_EQ(tr->scale, 3);  // the later "m"
  EXPECT_FLOAT_EQ(tr->rotation[0], 0);
  // The rotation is kept apart from the scale: the matrix entries 2 and -2 are divided by their
  // length 2 and become 1 and -1. The length would have been the scale, but the later "m" replaces
  // it with 3.
  EXPECT_FLOAT_EQ(tr->rotation[1], 1);
  EXPECT_FLOAT_EQ(tr->rotation[2], -1);
  EXPECT_EQ(tr->transform_2d, 1);
  EXPECT_EQ(tr->transform_3d, 1);
  EXPECT_FLOAT_EQ(tr->scale_3d, 3);
  EXPECT_FLOAT_EQ(tr->matrix[8], 1);
}

TEST(GuiMarkup, FrontEndSceneObjectsAndShadow) {
  Screens s(Docs{{"a.ifc",
              "<X n=\"Scene\">"
              "<e n=\"E1\" edf=\"Sparks\"/><e n=\"E2\" edf=\"Sparks\" auto=\"true\"/>"
              "<e n=\"E3\" edf=\"Sparks\" auto=\"no\"/><e n=\"E4\"/>"
              "<s n=\"Mesh\" mesh=\"Globe\"><k>Hand</k><la>Lights</la><A>0x80808080</A><D>0xFF000000</D><S>0x0000FF00</S><E>0x200</E></s>"
              "<t n=\"Sh\"><sh>1 0x80FF0040 2.9 -3.7</sh></t>"
              "<t n=\"Sh2\"><sh>1 0x11223344 5</sh></t>"
              "<o n=\"NoScene\"><k>Hand</k></o>"
              "</X>"}});
  FeDoc d(fe_text(s));
  ASSERT_NE(d.doc, nullptr);
  EXPECT_EQ(d.doc->root->type, GUI_NODE_SCENE);
  EXPECT_EQ(d.doc->root->scene_kind, GUI_SCENE_TRANSFORM);
  const uint32_t start = GUI_SCENE_FLAG_START_REQUESTED;
  // Naming an effect asks for it to start, and auto="true" changes nothing. auto="no" marks it
  // manual instead, and without a name no flag is set.
  EXPECT_EQ(d.find("E1")->scene_flags, start);
  EXPECT_STREQ(d.find("E1")->scene_name, "Sparks");
  EXPECT_EQ(d.find("E2")->scene_flags, start);
  EXPECT_EQ(d.find("E3")->scene_flags, (uint32_t)GUI_SCENE_FLAG_MANUAL);
  EXPECT_EQ(d.find("E4")->scene_flags, 0u);
  GuiNode* mesh = d.find("Mesh");
  EXPECT_EQ(mesh->scene_kind, GUI_SCENE_MESH);
  EXPECT_STREQ(mesh->scene_name, "Globe");
  EXPECT_STREQ(mesh->attach_node, "Hand");
  EXPECT_STREQ(mesh->light_set, "Lights");
  EXPECT_FLOAT_EQ(mesh->ambient[3], 128 / 255.0f);
  EXPECT_FLOAT_EQ(mesh->diffuse[0], 1);
  EXPECT_FLOAT_EQ(mesh->diffuse[3], 0);
  EXPECT_FLOAT_EQ(mesh->specular[2], 1);
  EXPECT_FLOAT_EQ(mesh->specular[0], 0);
  // In a scene widget "E" fills the scene flags.
  EXPECT_EQ(mesh->scene_flags, 0x200u);
  GuiNode* sh = d.find("Sh");
  EXPECT_EQ(sh->shadow_flag, 1);
  // The shadow colour is packed the other way round from the other colours, with alpha on top and
  // red lowest: 0x80FF0040 gives red 0x40 = 64 and alpha 0x80 = 128.
  EXPECT_FLOAT_EQ(sh->shadow_color[0], 64 / 255.0f);
  EXPECT_FLOAT_EQ(sh->shadow_color[3], 128 / 255.0f);
  // The offsets are cut towards zero, not rounded: 2.9 gives 2 and -3.7 gives -3. An offset left
  // out, as in the next widget, is 0.
  EXPECT_EQ(sh->shadow_dx, 2);
  EXPECT_EQ(sh->shadow_dy, -3);
  GuiNode* sh2 = d.find("Sh2");
  EXPECT_EQ(sh2->shadow_dx, 5);
  EXPECT_EQ(sh2->shadow_dy, 0);
  // "k" has an effect on scene widgets only; in a plain group it is ignored.
  EXPECT_STREQ(d.find("NoScene")->attach_node, "");
}

// The two variants treat widgets inside an unknown element differently. The front end makes a
// hidden transform group for the element and hangs the children there, while the game adds no
// widget for it and hangs them on the widget around it.
TEST(GuiMarkup, PropertyElementWithChildren) {
  const char* text = "<o n=\"Root\"><zz><t n=\"Kid\"/><q n=\"Kid2\"/></zz></o>";
  Screens s(Docs{{"a.ifc", text}});
  FeDoc fe(fe_text(s));
  ASSERT_NE(fe.doc, nullptr);
  GuiNode* kid = fe.find("Kid");
  ASSERT_NE(kid, nullptr);
  GuiNode* group = kid->parent;
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->type, GUI_NODE_SCENE);
  EXPECT_EQ(group->scene_kind, GUI_SCENE_TRANSFORM);
  EXPECT_EQ(group->visible, 0);
  EXPECT_EQ(group->parent, fe.doc->root);
  EXPECT_EQ(kid->next_sibling, fe.find("Kid2"));

  GameDoc game(gui_load_document(s.game.get(), s.bundle(), "a.ifc"));
  ASSERT_NE(game.doc, nullptr);
  GuiGameNode* gkid = game.find("Kid");
  ASSERT_NE(gkid, nullptr);
  EXPECT_EQ(gkid->type, GUI_GAME_NODE_TEXT);
  EXPECT_EQ(gkid->parent, game.doc->root);
}

TEST(GuiMarkup, LexicalEdges) {
  Screens s(Docs{{"a.ifc",
              "<o n=\"Root\">"
              "<t\n n=\"Lf\"><v>x</v></t>"          // "t\n" is a property element
              "<t n=\"Bare\" q = \"1\" flag></t>"
              "<t n=\"NoQuote\" a=b><v>kept</v></t>"
              "<t n=\"0123456789012345678901234567890123456789\" c=\"1\" c=\"2\" c=\"3\" c=\"4\" c=\"5\" c=\"6\" c=\"7\" c=\"8\" c=\"9\"/>"
              // Eight attributes are kept besides a widget's "n"; a ninth is dropped.
              "<e a=\"1\" b=\"2\" n=\"Cap\" c=\"3\" d=\"4\" f=\"5\" g=\"6\" h=\"7\" edf=\"Kept\"/>"
              "<t n=\"Nine\"><g c=\"1\" i=\"1\" l=\"1\" s=\"1\" w=\"1\" m=\"c\" j=\"c\" o=\"b\" c=\"9\">Body</g></t>"
              "<?><t n=\"AfterPi\"/>"               // "<?>" is a whole instruction
              "<o n=\"Unclosed\"><v>tail"}});
  FeDoc d(fe_text(s));
  ASSERT_NE(d.doc, nullptr);
  // The tag name runs up to the first space, so the line feed becomes part of it and no text
  // widget is made.
  EXPECT_EQ(d.find("Lf"), nullptr);
  // Spaces around the equals sign and an attribute with no value do not stop the parse.
  EXPECT_STREQ(d.find("Bare")->text, "");
  EXPECT_STREQ(d.find("NoQuote")->text, "kept");
  // The name of 40 characters is cut to its first 31, and only the shortened name finds the
  // widget.
  GuiNode* longname = d.find("0123456789012345678901234567890");
  ASSERT_NE(longname, nullptr);
  // The text ends inside this widget, yet it stays in the tree.
  EXPECT_NE(d.find("Unclosed"), nullptr);
  EXPECT_NE(d.find("AfterPi"), nullptr);
  // Besides "n", seven attributes come before "edf", which makes it the eighth and the last one
  // kept.
  EXPECT_STREQ(d.find("Cap")->scene_name, "Kept");
  // The ninth attribute repeats "c" with 9; had it been kept, it could have replaced the 1.
  EXPECT_EQ(d.find("Nine")->char_spacing, 1);
  EXPECT_STREQ(d.doc->root->name, "Root");
}

// A number is read whole however many characters spell it: 2.5 written with leading zeros to
// 63, 64 and 200 characters, its last digits at the end so that a number cut short reads wrong.
TEST(GuiMarkup, LongNumbersAreReadWhole) {
  // The ending "25e-1" is five characters long and zeros fill the rest, so the length must be at
  // least 5 or the subtraction wraps. Cut short, the number would read as 0, 2 or 25 and not as
  // 2.5.
  const auto spelled = [](size_t length) { return std::string(length - 5, '0') + "25e-1"; };
  Screens s(Docs{{"a.ifc", "<o n=\"R\"><p>" + spelled(63) + " " + spelled(64) + " " + spelled(200) + "</p></o>"}});
  FeDoc d(fe_text(s));
  ASSERT_NE(d.doc, nullptr);
  EXPECT_FLOAT_EQ(d.doc->root->x, 2.5f);
  EXPECT_FLOAT_EQ(d.doc->root->y, 2.5f);
  EXPECT_FLOAT_EQ(d.doc->root->z, 2.5f);
}

// The game variant has a fixed number of widgets. Those beyond it are dropped and the load still
// succeeds, unlike the front end, which sizes its array from the text.
TEST(GuiMarkup, GameVariant) {
  std::string many = "<o n=\"Root\">";
  for (int i = 0; i < 170; i++) many += "<q n=\"Q" + std::to_string(i) + "\"><p>1</p></q>";
  many += "</o>";
  Screens s(Docs{{"Many.ifc", many},
             {"Game.ifc",
              "<o n=\"Root\"><DD n=\"Back\"/><t n=\"T\"><c>0xFF0000FF</c><sh>1 2 3 4</sh>"
              "<x>1 0 0 0 1 0 0 0 1 7 8 9</x></t><q n=\"R\"><x>0 0</x></q>"
              "<e n=\"Fx\" edf=\"Boom\"/></o>"}});
  GameDoc many_doc(gui_load_document(s.game.get(), s.bundle(), "Many.ifc"));
  ASSERT_NE(many_doc.doc, nullptr);
  EXPECT_EQ(many_doc.doc->node_count, GUI_GAME_MAX_NODES);
  // The root takes the first node, so Q158 is the 160th widget and fills the array.
  EXPECT_NE(many_doc.find("Q158"), nullptr);
  EXPECT_EQ(many_doc.find("Q159"), nullptr);
  EXPECT_STREQ(many_doc.doc->root->name, "Root");

  GameDoc g(gui_load_document(s.game.get(), s.bundle(), "Game.ifc"));
  ASSERT_NE(g.doc, nullptr);
  GuiGameNode* back = g.find("Back");
  EXPECT_EQ(back->type, GUI_GAME_NODE_GROUP);
  GuiGameNode* t = g.find("T");
  EXPECT_EQ(t->type, GUI_GAME_NODE_TEXT);
  EXPECT_EQ(t->text_color_flag, 1);
  EXPECT_FLOAT_EQ(t->x, 7);
  EXPECT_EQ(t->transform_2d, 0);  // identity rotation leaves the flag
  EXPECT_FLOAT_EQ(t->border, 0);
  GuiGameNode* r = g.find("R");
  // The two numbers given are both 0, so the row has length 0, and that is stored as the scale
  // instead of keeping the default.
  EXPECT_FLOAT_EQ(r->scale, 0);  // stored even when 0
  EXPECT_EQ(r->transform_2d, 0);
  EXPECT_EQ(g.find("Fx"), nullptr);  // no scene objects in game
  // The root, "Back", "T" and "R": the effect takes no node.
  EXPECT_EQ(g.doc->node_count, 4);
}

// Both bundles hold a texture named "Panel", 16 wide in the first and 64 in the document's own, so
// the width shows which one the lookup reached.
TEST(GuiMarkup, BigEndianBundleIsSearchedFirstWhileParsing) {
  ForgeBundle other;
  forge_bundle_init(&other, 0);
  forge_gui_add_texture(&other, "Panel", 16, 16, 0, 0);
  ForgeOpenBundle first(other);
  Screens s(Docs{{"a.ifc", "<q n=\"Pic\"><b>Panel</b></q>"}}, /*big_endian=*/1);
  // Replaces the single bundle set up by Screens and puts the document's bundle second, where a
  // search in plain order would find the other texture first.
  s.ctx->bundles[0] = &first.b;
  s.ctx->bundles[1] = s.bundle();
  s.ctx->bundle_count = 2;
  FeDoc d(fe_text(s));
  ASSERT_NE(d.doc, nullptr);
  EXPECT_EQ(d.doc->root->image.bundle, s.bundle());
  EXPECT_FLOAT_EQ(d.doc->root->image.used_width, 64);
  EXPECT_EQ(s.ctx->bundles[0], &first.b);  // the order is restored
  EXPECT_EQ(s.ctx->bundles[1], s.bundle());
}

// The 5000 open groups are never closed and go deeper than the parser follows. The parse ends
// there without failing the load, and the root completed before them is kept.
TEST(GuiMarkup, DeepNestingEndsTheParse) {
  std::string text = "<o n=\"Top\"></o>";
  for (int i = 0; i < 5000; i++) text += "<o>";
  Screens s(Docs{{"a.ifc", text}});
  FeDoc d(fe_text(s));
  ASSERT_NE(d.doc, nullptr);
  EXPECT_STREQ(d.doc->root->name, "Top");
}

TEST(GuiMarkup, ParseElementStopsAtTheCursorEnd) {
  const std::string text = "  <?pi x ?>\n<o n=\"A\"/><o n=\"B\"/>";
  // The mark-up uses neither textures, fonts nor strings, so the calls below can do with a null
  // context.
  std::unique_ptr<GuiGameDocument> doc(new GuiGameDocument());
  // The end falls inside the second element's attribute.
  GuiCursor c = {text.data(), text.data() + text.size() - 4};
  EXPECT_EQ(gui_parse_element((GuiGameContext*)nullptr, doc.get(), &c, (GuiGameNode*)nullptr), 1);  // the instruction
  EXPECT_EQ(gui_parse_element((GuiGameContext*)nullptr, doc.get(), &c, (GuiGameNode*)nullptr), 1);
  ASSERT_NE(doc->root, nullptr);
  EXPECT_STREQ(doc->root->name, "A");
  // The element is cut off, so the call gives 0 and the root remains the last whole widget.
  EXPECT_EQ(gui_parse_element((GuiGameContext*)nullptr, doc.get(), &c, (GuiGameNode*)nullptr), 0);
  EXPECT_STREQ(doc->root->name, "A");
  // Even on a cut-off element the cursor must not run past its end.
  EXPECT_LE(c.cur, c.end);
  GuiCursor empty = {text.data(), text.data()};
  EXPECT_EQ(gui_parse_element((GuiGameContext*)nullptr, doc.get(), &empty, (GuiGameNode*)nullptr), 0);
}

// Every number of the mark-up at each hostile value is read held: positions, sizes, scales,
// borders, margins and the rest within +-DATA_DISTANCE_MAX, a list's rates within
// 0..GUI_RATE_MAX; an unreadable number leaves the default.
TEST(GuiMarkup, HostileNumbersAreReadHeld) {
  for (const std::string& v : hostile_texts()) {
    SCOPED_TRACE(v);
    // One document puts the same value into every kind of number, so a failure message gives the
    // value and the index in the list below. The transform sits in a widget of its own because "x"
    // also sets a position and a scale, which would cover those of "R".
    Screens s(Docs{{"a.ifc", with_number("<o n=\"R\"><p>V V V</p><m>V</m><d>V V</d><z>V</z><maxwidth>V</maxwidth>"
                                         "<val>V</val><B>V</B><bbias>V</bbias><sp>V</sp><growth>V V V V</growth>"
                                         "<stretch>V</stretch><si>V V</si><width>V</width><ep>2 V V V V V V</ep>"
                                         "<g s=\"V\" w=\"V\" i=\"V\">Body</g>"
                                         "<o n=\"X\"><x>V V V V V V V V V V V V</x><m>V</m><m>V</m><m>V</m></o></o>",
                                         v)}});
    FeDoc d(fe_text(s));
    ASSERT_NE(d.doc, nullptr);
    const GuiNode* r = d.find("R");
    const GuiNode* x = d.find("X");
    ASSERT_TRUE(r && x);
    std::vector<float> held = {r->x, r->y, r->z, r->scale, r->width, r->height, r->alpha, r->max_width,
                               r->slider_value, r->border, r->background_bias, r->list_spacing,
                               r->selected_scale, r->stretch, r->margin_before, r->margin_after,
                               r->line_width, r->line_x0, r->line_y0, r->line_x1, r->line_y1,
                               r->text_scale, r->wrap_width, r->slant, x->x, x->y, x->z, x->scale,
                               x->scale_3d};
    held.insert(held.end(), std::begin(x->rotation), std::end(x->rotation));
    held.insert(held.end(), std::begin(x->matrix), std::end(x->matrix));
    // The comparison is written out because it is false for NaN too, so a number that is not
    // finite fails along with one that is too large.
    for (size_t i = 0; i < held.size(); i++)
      EXPECT_TRUE(std::fabs(held[i]) <= DATA_DISTANCE_MAX) << "number " << i << ": " << held[i];
    for (float rate : {r->grow_rate, r->shrink_rate}) EXPECT_TRUE(rate >= 0 && rate <= GUI_RATE_MAX) << rate;
    // Shows that a number too large is pulled to the limit; falling back to the default would also
    // pass the range check above.
    if (v == "1e39") {
      EXPECT_EQ(r->border, DATA_DISTANCE_MAX);
    }
  }
}

// Only decimal spellings are numbers of the mark-up, and a word (flags, colours) takes 32 bits:
// an infinity or NaN spelling, or a word beyond 32 bits (which the reader once cut to its low
// bits), leaves the field's default; the largest word is read. Each number read is told as the
// layout's field, its element's tag.
TEST(GuiMarkup, NonDecimalSpellingsAndWordsBeyond32BitsAreNoNumbers) {
  // An empty widget supplies the defaults, so the checks need not repeat their values.
  Screens plain(Docs{{"a.ifc", "<o n=\"R\"/>"}});
  FeDoc defaults(fe_text(plain));
  ASSERT_NE(defaults.doc, nullptr);
  const GuiNode* def = defaults.find("R");
  Screens s(Docs{{"a.ifc", "<o n=\"R\"><F>0x1FFFFFFFF</F><a>99999999999999999999999</a><M>4294967296</M>"
                           "<c>0x100000000</c><B>inf</B><sp>nan</sp><bbias>-INFINITY</bbias><Q>4294967295</Q>"
                           "<maxwidth>0x20</maxwidth><p>1e39 -1e39 2.5</p></o>"}});
  std::vector<std::pair<std::string, int>> told;  // key, mode
  // The listener is a plain function without captures, so the list reaches it through the user
  // pointer. It is set after the first load, which keeps the reads of the defaults document out of
  // the list.
  data_field_listen(
      [](void* user, const DataFieldRead* r) {
        if (r->kind && std::string(r->kind) == "layouts")
          static_cast<std::vector<std::pair<std::string, int>>*>(user)->push_back({r->key, r->mode});
      },
      &told);
  FeDoc d(fe_text(s));
  // Taken off at once: the listener is shared state and would go on writing to a local list after
  // the test has ended.
  data_field_listen(nullptr, nullptr);
  ASSERT_NE(d.doc, nullptr);
  const GuiNode* r = d.find("R");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->flags, def->flags);
  EXPECT_EQ(r->list_flags, def->list_flags);
  EXPECT_EQ(r->flags3, def->flags3);
  for (int k = 0; k < 4; k++) EXPECT_EQ(r->color[k], def->color[k]);
  EXPECT_EQ(r->border, def->border);
  EXPECT_EQ(r->list_spacing, def->list_spacing);
  EXPECT_EQ(r->background_bias, def->background_bias);
  EXPECT_EQ(r->flags2, 0xFFFFFFFFu);
  EXPECT_EQ(r->max_width, 0.0f);  // "0x20" reads its "0"
  EXPECT_EQ(r->x, DATA_DISTANCE_MAX);
  EXPECT_EQ(r->y, -DATA_DISTANCE_MAX);
  EXPECT_EQ(r->z, 2.5f);
  // No read of the mark-up may be reported as raw, which would mean a number passed on without
  // being held.
  for (const auto& [key, mode] : told) EXPECT_NE(mode, DATA_FIELD_RAW) << key;
  const auto has = [&](const char* key) {
    for (const auto& t : told)
      if (t.first == key) return true;
    return false;
  };
  // "F", "a", "M" and "c" are in this list although their words were refused: a read is reported
  // whether or not it gives a value.
  for (const char* key : {"F", "a", "M", "c", "Q", "maxwidth", "p"}) EXPECT_TRUE(has(key)) << key;
}

// A box's border and a list's rates at each hostile value, read from the mark-up, draw a box
// of numbers and let the selected entry's growth settle on numbers.
TEST(GuiMarkup, HostileBordersAndRatesDrawAndSettle) {
  for (const std::string& v : hostile_texts()) {
    SCOPED_TRACE(v);
    Screens s(Docs{{"a.ifc", with_number("<o n=\"R\"><r n=\"Box\"><d>100 50</d><B>V</B><st>Panel</st><ct>Panel</ct>"
                                         "<bc>0xFFFFFFFF</bc></r></o>", v)},
                   {"g.ifc", with_number("<lb n=\"List\"><growth>0 2 V V</growth>"
                                         "<t n=\"A\"><g>Body</g><v>abcd</v></t><t n=\"B\"><g>Body</g><v>ab</v></t></lb>",
                                         v)}});
    FeDoc d(fe_text(s));
    ASSERT_NE(d.doc, nullptr);
    // The quads belong to this vector and the draw context only points at it, so it has to stay
    // alive and keep its size until the checks are done.
    std::vector<GuiQuad> quads(GUI_FRONTEND_MAX_QUADS);
    GuiDrawContext dc{};
    dc.quads = quads.data();
    dc.capacity = GUI_FRONTEND_MAX_QUADS;
    gui_draw_tree(&dc, nullptr, d.doc->root, &GUI_IDENTITY, 0, 1.0f, nullptr);
    // Only the quads counted by the draw are checked; the rest of the array was not written.
    for (int32_t q = 0; q < dc.count; q++)
      for (int c = 0; c < 4; c++) EXPECT_TRUE(std::isfinite(quads[(size_t)q].corner_x[c])) << q;

    GameDoc g(gui_load_document(s.game.get(), s.bundle(), "g.ifc"));
    ASSERT_NE(g.doc, nullptr);
    GuiGameNode* list = g.doc->root;
    // The selection changes every 100 frames, about 3.3 seconds at 30 frames a second, so over 600
    // frames each entry grows and shrinks three times and both rates are used.
    for (int frame = 0; frame < 600; frame++) {
      list->list_selection = frame / 100 % 2;
      gui_layout_sizer(s.game.get(), list, 1.0f / 30.0f);
    }
    for (const GuiGameNode* e = list->first_child; e; e = e->next_sibling)
      EXPECT_TRUE(std::isfinite(e->item_scale)) << e->name << ": " << e->item_scale;
  }
}
