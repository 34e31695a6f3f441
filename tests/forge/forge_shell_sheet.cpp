/*
 * Writes the monster sheet's mark-up as one string and supplies the extra texts and the empty
 * card's texture. Local functions return single widgets; the screen function first joins them into
 * the cell template, the card's back and the blow-up, then sets these into the frame around the
 * grid. The other two functions append to lists and a bundle that the caller owns, so they have to
 * run before the caller writes its string table and builds the bundle.
 */
#include "tests/forge/forge_shell_sheet.h"

#include "tests/forge/forge_hud.h"

#include <cstdio>

namespace {

std::string at(float x, float y) {
  char b[64];
  std::snprintf(b, sizeof b, "<p>%g %g 0</p>", x, y);
  return b;
}

// `inner` lands before the closing tag, so widgets passed there become children placed relative to
// this one.
std::string quad(const std::string& name, float x, float y, float w, float h, const char* color,
                 const std::string& inner = "") {
  char d[64];
  std::snprintf(d, sizeof d, "<d>%g %g</d>", w, h);
  return "<q n=\"" + name + "\">" + at(x, y) + d + "<c>" + color + "</c>" + inner + "</q>";
}

// The value is literal text, not a string-table key; an empty one leaves <v> out.
std::string text(const std::string& name, float x, float y, const std::string& value = "") {
  return "<t n=\"" + name + "\">" + at(x, y) + "<g>HudFont</g>" + (value.empty() ? "" : "<v>" + value + "</v>") + "</t>";
}

// A row of four 10-pixel squares, 14 apart. With `child` they are named upgrade0 to upgrade3 and
// each holds a 6-pixel square of that name; without it they have empty names and no content.
std::string upgrades(const std::string& name, float x, float y, const std::string& child = "") {
  std::string s = "<o n=\"" + name + "\">" + at(x, y);
  for (int e = 0; e < 4; e++) {
    const std::string inner = child.empty() ? "" : quad(child, 0, 0, 6, 6, "0xFFFFFFFF");
    s += quad(child.empty() ? "" : "upgrade" + std::to_string(e), 14.0f * (float)e, 0, 10, 10, "0xFFFFFFFF", inner);
  }
  return s + "</o>";
}

}  // namespace

std::string forge_shell_monster_sheet_screen() {
  // At -1000 the template lies far outside the 640 x 480 screen. "black" covers the whole face at
  // partial opacity, and "locked" is centred across its width.
  const std::string cell = "<o n=\"card_template\">" + at(-1000, -1000) + "<o n=\"face\">" +
                           quad("base", 0, 0, 120, 160, "0x304878FF") + quad("head", 10, 10, 100, 100, "0xFFFFFFFF") +
                           quad("stripe", 0, 112, 120, 14, "0x202020FF") + text("name", 60, 114) +
                           upgrades("small_upgrades", 10, 134) + quad("black", 0, 0, 120, 160, "0x000000A0") +
                           quad("locked", 40, 50, 40, 40, "0x802020FF") + text("facePlayerId", 60, 60) + "</o></o>";
  // Some neighbouring string literals here are joined by the compiler without a plus sign, so a
  // function call put between them needs one on either side.
  const std::string back = "<o n=\"backside\"><o n=\"back\">" + text("card_back_name", 110, 10) +
                           text("mutation", 20, 200) + quad("card_back_face", 20, 30, 80, 80, "0xFFFFFFFF") +
                           "<o n=\"ability0\">" + at(20, 120) + "<sl n=\"slider\"><d>120 8</d></sl></o>"
                           "<o n=\"ability1\">" + at(20, 140) + "<sl n=\"slider\"><d>120 8</d></sl></o>"
                           "<o n=\"ability2\">" + at(20, 160) + "<sl n=\"slider\"><d>120 8</d></sl></o>" +
                           upgrades("back_upgrades", 20, 230, "star_flat") + "</o></o>";
  // Twice the size of a grid cell: 240 x 320 against 120 x 160, with the head at 20 instead of 10.
  // At x 200 it is centred on the 640-pixel screen.
  const std::string blowup = "<o n=\"blowup\">" + at(200, 60) + "<o n=\"card\">" +
                             quad("base", 0, 0, 240, 320, "0x304878FF") + "<o n=\"monster\">" +
                             quad("head", 20, 20, 200, 200, "0xFFFFFFFF") + text("name", 120, 230) +
                             upgrades("front_upgrades", 20, 280) + "</o>" + back +
                             "<e n=\"card_effect\" edf=\"card_glow_0.edf\" auto=\"no\"/></o></o>";
  // Both rows start empty. The second is 170 lower, which leaves 10 pixels between cards 160 high,
  // and the selection frame is 4 pixels larger than a card each way.
  return "<o n=\"MonsterSheet\">\n"
         " <DD n=\"frame\">\n"
         "  " + quad("Backdrop", 0, 0, 640, 480, "0x182818FF") + "\n"
         "  <o n=\"cards\">" + at(60, 80) + "<o n=\"offset\"><o n=\"row0\"></o><o n=\"row1\">" + at(0, 170) + "</o>" +
         quad("selectRect", 0, 0, 124, 164, "0xFFFF0060") + "</o></o>\n"
         "  " + cell + "\n"
         "  <o n=\"arrows\"><o n=\"arrowbox\">" + quad("ArrowL", 30, 230, 16, 16, "0xFFFFFFFF") +
         quad("ArrowR", 594, 230, 16, 16, "0xFFFFFFFF") + "</o></o>\n"
         "  " + blowup + "\n"
         "  " + text("playerId", 40, 30) + text("play_mode", 320, 30) + text("nb_select", 300, 450, "SELECT") +
         text("nb_back", 400, 450, "BACK") + text("nb_flip", 200, 450, "FLIP") + text("nb_grow", 500, 450, "ZOOM") + "\n"
         " </DD>\n"
         "</o>\n";
}

void forge_shell_sheet_strings(std::vector<std::string>* keys, std::vector<std::string>* values) {
  const char* pairs[][2] = {{"P1", "P1"},   {"P2", "P2"},     {"P3", "P3"},     {"P4", "P4"},
                            {"Bot1", "CPU1"}, {"Bot2", "CPU2"}, {"Bot3", "CPU3"}, {"Button_ZoomIn", "ZOOM IN"},
                            {"Button_ZoomOut", "ZOOM OUT"}};
  // Pushing to both lists in one step keeps keys and values paired, provided they were equally
  // long on entry. Existing keys are not checked for duplicates.
  for (const auto& p : pairs) {
    keys->push_back(p[0]);
    values->push_back(p[1]);
  }
}

void forge_shell_sheet_add_textures(ForgeBundle* fb) {
  // These bytes repeat FORGE_CARD_EMPTY_COLOR from the header, so change the two together.
  const unsigned char grey[4] = {0x50, 0x50, 0x50, 0xFF};
  forge_hud_add_solid_texture(fb, "card_empty", 16, 16, grey);
}
