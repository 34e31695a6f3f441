// The six front-end screens, each reacting to the messages the screen handler passes on: init,
// enter, leave, tick (with dt) and the button presses (with their argument and pad).
#pragma once
#include <cstdint>

#include "shell/attract.h"
#include "shell/main_menu.h"
#include "shell/monster_select.h"

struct Shell;

void monster_sheet_screen_message(Shell* shell, int32_t message, int32_t argument, int32_t pad, float dt);
void city_select_screen_message(Shell* shell, int32_t message, int32_t argument, int32_t pad, float dt);
void options_screen_message(Shell* shell, int32_t message, int32_t argument, int32_t pad, float dt);

// The self-running navigation's pair of monster indices for the monster select screen.
void shell_next_monster_pair(Shell* shell, int32_t pair[2]);
