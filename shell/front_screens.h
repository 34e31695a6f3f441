// The six front-end screens, each reacting to the messages the screen handler passes on: init,
// enter, leave, tick (with dt) and the button presses (with their argument and pad).
#pragma once
#include <cstdint>

struct Shell;

void attract_screen_message(Shell* shell, int32_t message, int32_t argument, int32_t pad, float dt);
void main_menu_screen_message(Shell* shell, int32_t message, int32_t argument, int32_t pad, float dt);
void monster_select_screen_message(Shell* shell, int32_t message, int32_t argument, int32_t pad, float dt);
void monster_sheet_screen_message(Shell* shell, int32_t message, int32_t argument, int32_t pad, float dt);

// Seats the players and computer players on the monster cards again.
void shell_seat_players(Shell* shell);
