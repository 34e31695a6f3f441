// Stub: the pause and results screens are not built yet, so no menu is ever open and none
// holds the game.
#include "hud/ingame_menu.h"

int hud_menu_blocks_game(const HudRecord*) { return 0; }
int results_is_open(const HudRecord*) { return 0; }
int pause_is_open(const HudRecord*) { return 0; }
void pause_input(HudRecord*, int, int, int) {}
void pause_input_simple(HudRecord*, int, int) {}
void pause_set_state(HudRecord*, float, int, int) {}
void pause_tick_overlay(float) {}
