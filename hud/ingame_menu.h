// The in-game menus as the main loop and the world step see them: the pause screen and the
// results screens that the first view's HUD carries.
#pragma once

struct HudRecord;
struct IngameMenuState;

int hud_menu_blocks_game(const HudRecord* hud);  // 1 while results or the pause menu hold the game
int results_is_open(const HudRecord* hud);
int pause_is_open(const HudRecord* hud);         // a pause screen exists and is not closing
void pause_input(HudRecord* hud, int button, int argument, int player);
void pause_input_simple(HudRecord* hud, int button, int argument);
void pause_set_state(HudRecord* hud, float stick_x, int left, int right);
// Runs the in-game overlay shell (the memory-card dialog) and drains its events.
void pause_tick_overlay(float dt);
