// The options screen's mark-up "Options.ifc": the panel "options_rect" holding the title, the
// line, the "options_group" with its "listboxes" (the "sound" and "music" sliders, the "rumble"
// list with the entries "ON" and "OFF", and their titles) and, in its bottom right corner, the
// "buttonSizer" with "nb_back" and "nb_accept", each with its button's symbol.
#pragma once
#include <string>

std::string forge_shell_options_screen();
