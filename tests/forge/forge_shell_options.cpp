#include "tests/forge/forge_shell_options.h"

#include "tests/forge/forge_shell_pictures.h"

#include <cstdio>

namespace {

std::string text(const char* name, float x, float y, const char* value, const std::string& extra = "") {
  char buf[256];
  std::snprintf(buf, sizeof buf, "<t n=\"%s\"><p>%g %g 0</p><g>HudFont</g><v>%s</v>", name, x, y, value);
  return buf + extra + "</t>";
}

// A button of the row: its symbol, then its word; margins keep it apart from its neighbours.
std::string button(const char* name, const char* value, const char* symbol) {
  return text(name, 0, 0, value, "<si>12 12</si>" + forge_pad_icon(symbol, -20, 0));
}

}  // namespace

std::string forge_shell_options_screen() {
  // Everything stands in the panel "options_rect", so that the graphics page, which widens the
  // panel to both sides, keeps the title centred, the line under it and the buttons in the
  // bottom right corner. The rows sit in "options_group" 35 pixels above the panel's top, so the
  // graphics page's seven rows (laid from 83 pixels below the group's place) start under the line.
  return "<o n=\"Options\">\n"
         " <DD n=\"frame\">\n"
         "  <r n=\"options_rect\"><p>120 100 0</p><d>400 200</d><bkgdColor>0x202040FF</bkgdColor>\n"
         "   <t n=\"options_title\"><p>200 12 0</p><g j=\"center\">HudFont</g><v>OPTIONS</v></t>\n"
         "   <l n=\"line_horizontal\"><p>20 34 0</p><ep>2 0 0 0 360 0 0</ep></l>\n"
         "   <o n=\"options_group\"><p>20 -35 0</p><o n=\"listboxes\">\n"
         "    " + text("sound_title", 0, 90, "Sound:") + "<sl n=\"sound\"><p>270 96 0</p><d>140 10</d></sl>\n"
         "    " + text("music_title", 0, 120, "Music:") + "<sl n=\"music\"><p>270 126 0</p><d>140 10</d></sl>\n"
         "    " + text("rumble_title", 0, 150, "Rumble:") +
         "<lb n=\"rumble\"><p>200 150 0</p><a>8</a><sp>60</sp><growth>1 1.3 4 16</growth>"
         "<c highlight=\"1\">0xFFFF40FF</c><c normal=\"1\">0xFFFFFFFF</c>" +
         text("ON", 0, 0, "ON") + text("OFF", 60, 0, "OFF") + "</lb>\n"
         "   </o></o>\n"
         "   <sz n=\"buttonSizer\"><p>380 170 0</p><sflags>5</sflags>" + button("nb_back", "Back", FORGE_PAD_CIRCLE) +
         button("nb_accept", "Accept", FORGE_PAD_CROSS) + "</sz>\n"
         "  </r>\n"
         " </DD>\n"
         "</o>\n";
}
