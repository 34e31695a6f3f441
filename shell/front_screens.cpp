#include "shell/front_screens.h"

// The six screens are not built yet: a screen's document is shown and faded by the machinery,
// but it reacts to no message.
void attract_screen_message(Shell*, int32_t, int32_t, int32_t, float) {}
void main_menu_screen_message(Shell*, int32_t, int32_t, int32_t, float) {}
void monster_select_screen_message(Shell*, int32_t, int32_t, int32_t, float) {}
void monster_sheet_screen_message(Shell*, int32_t, int32_t, int32_t, float) {}

// Seating the players belongs to the monster select screen, not built yet: nothing is seated.
void shell_seat_players(Shell*) {}
