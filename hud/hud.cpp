#include "hud/hud.h"

int hud_menu_blocks_game(const HudRecord*) { return 0; }
int results_is_open(const HudRecord*) { return 0; }
int pause_is_open(const HudRecord*) { return 0; }
void pause_input(HudRecord*, int, int, int) {}
void pause_input_simple(HudRecord*, int, int) {}
void pause_set_state(HudRecord*, float, int, int) {}
void pause_tick_overlay(float) {}
int hud_build_draw_list(HudRecord*, GuiDrawItem*, int) { return 0; }
