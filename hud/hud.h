// The HUD and in-game menus as the main loop sees them. Not built yet: no HudRecord can
// exist, so no menu is ever open, nothing holds the game and nothing is drawn.
#pragma once

struct GuiDrawItem;
struct HudRecord;

int hud_menu_blocks_game(const HudRecord* hud);  // 1 while results or the pause menu hold the game
int results_is_open(const HudRecord* hud);
int pause_is_open(const HudRecord* hud);
void pause_input(HudRecord* hud, int button, int argument, int player);
void pause_input_simple(HudRecord* hud, int button, int argument);
void pause_set_state(HudRecord* hud, float stick_x, int left, int right);
// Runs the in-game overlay shell (the memory-card dialog) and drains its events.
void pause_tick_overlay(float dt);
// Appends the HUD's draw items; the count written.
int hud_build_draw_list(HudRecord* hud, GuiDrawItem* items, int capacity);
