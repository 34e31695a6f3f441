#include "tests/forge/forge_shell_options.h"

#include <cstdio>

namespace {

std::string text(const char* name, float x, float y, const char* value) {
  char buf[256];
  std::snprintf(buf, sizeof buf, "<t n=\"%s\"><p>%g %g 0</p><g>HudFont</g><v>%s</v></t>", name, x, y, value);
  return buf;
}

}  // namespace

std::string forge_shell_options_screen() {
  return "<o n=\"Options\">\n"
         " <DD n=\"frame\">\n"
         "  <r n=\"options_rect\"><p>120 100 0</p><d>400 220</d><bkgdColor>0x202040E0</bkgdColor></r>\n"
         "  " + text("options_title", 320, 110, "OPTIONS") + "\n"
         "  <l n=\"line_horizontal\"><p>140 130 0</p><ep>2 0 0 0 360 0 0</ep></l>\n"
         "  <o n=\"options_group\"><p>140 140 0</p><o n=\"listboxes\">\n"
         "   " + text("sound_title", 0, 10, "Sound:") + "<sl n=\"sound\"><p>250 16 0</p><d>140 10</d></sl>\n"
         "   " + text("music_title", 0, 40, "Music:") + "<sl n=\"music\"><p>250 46 0</p><d>140 10</d></sl>\n"
         "   " + text("rumble_title", 0, 70, "Rumble:") +
         "<lb n=\"rumble\"><p>250 70 0</p><a>8</a><sp>60</sp><growth>1 1.3 4 16</growth>"
         "<c highlight=\"1\">0xFFFF40FF</c><c normal=\"1\">0xFFFFFFFF</c>" +
         text("ON", 0, 0, "ON") + text("OFF", 60, 0, "OFF") + "</lb>\n"
         "  </o></o>\n"
         "  <sz n=\"buttonSizer\"><p>180 300 0</p><sflags>1</sflags>" + text("nb_back", 0, 0, "Back") +
         text("nb_accept", 0, 0, "Accept") + "</sz>\n"
         " </DD>\n"
         "</o>\n";
}
