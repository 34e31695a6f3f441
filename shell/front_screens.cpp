#include "shell/front_screens.h"

// The monster sheet, city select and options screens are not built yet: a screen's document is
// shown and faded by the machinery, but it reacts to no message.
void monster_sheet_screen_message(Shell*, int32_t, int32_t, int32_t, float) {}
void city_select_screen_message(Shell*, int32_t, int32_t, int32_t, float) {}
void options_screen_message(Shell*, int32_t, int32_t, int32_t, float) {}

void shell_next_monster_pair(Shell*, int32_t pair[2]) { pair[0] = pair[1] = 0; }
