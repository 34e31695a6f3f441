// The screen handler: every message to one of the six front-end screens (init, enter, leave,
// tick, button presses) goes through shell_screen_message, which passes it to that screen.
#pragma once
#include <cstdint>

struct Shell;

// Nothing for a screen of 6 or more or one whose document is missing. `argument` is the extra
// button's argument (0 otherwise), `pad` the pad that pressed (0 with the four messages), `dt`
// the frame time with the tick (0 otherwise).
void shell_screen_message(Shell* shell, uint32_t screen, int32_t message, int32_t argument, int32_t pad, float dt);
