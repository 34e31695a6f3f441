// The options screen's mark-up "Options.ifc": the frame "options_rect", the title, the line, the
// "options_group" with its "listboxes" (the "sound" and "music" sliders, the "rumble" list with
// the entries "ON" and "OFF", and their titles) and the "buttonSizer" with "nb_back".
#pragma once
#include <string>

std::string forge_shell_options_screen();
