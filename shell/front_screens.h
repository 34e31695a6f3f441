// The six front-end screens, each reacting to the messages the screen handler passes on: init,
// enter, leave, tick (with dt) and the button presses (with their argument and pad).
#pragma once
#include <cstdint>

#include "shell/attract.h"
#include "shell/main_menu.h"
#include "shell/monster_select.h"

struct Shell;

