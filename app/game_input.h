// Player and menu input of a game frame: the Escape key's meaning, each human player's
// PlayerInput from the two keyboard layouts and the pads, the presses for the in-game menus
// (results screen, pause menu, memory-card dialog), the pause-menu opener and the keys that
// end an attract demo. The functions only map input; the main loop routes the results.
#pragma once
#include <cstdint>

#include "monster/player_input.h"

struct GameRecord;
struct PadState;
struct WindowState;

#define INPUT_MAX_MENU_PRESSES 64
#define INPUT_MENU_PADS 4

// Windows virtual keys of the mappings.
enum InputKey {
  VK_BACK = 0x08,
  VK_RETURN = 0x0D,
  VK_ESCAPE = 0x1B,
  VK_SPACE = 0x20,
  VK_LEFT = 0x25,
  VK_UP = 0x26,
  VK_RIGHT = 0x27,
  VK_DOWN = 0x28,
  VK_NUMPAD0 = 0x60,   // numpad 0..9 at 0x60..0x69
  VK_MULTIPLY = 0x6A,
  VK_DIVIDE = 0x6F,
};

// The ShellButtons codes.
enum MenuButton {
  MENU_RIGHT = 2,
  MENU_LEFT = 4,
  MENU_UP = 8,
  MENU_DOWN = 16,
  MENU_BACK = 32,
  MENU_ACCEPT = 64,
  MENU_START = 128,
  MENU_EXTRA = 256,    // with an argument 0..5
};

// The pads as one frame sees them: this poll, the previous one, and whether pads are on.
struct InputPads {
  const PadState* now;       // INPUT_MENU_PADS records
  const PadState* previous;
  int enabled;
};

// One menu press: from the keyboard (pad -1) or from pad 0..3.
struct MenuPress {
  int32_t button;
  int32_t argument;
  int32_t pad;
};

struct MenuInput {
  MenuPress presses[INPUT_MAX_MENU_PRESSES];
  int32_t count;
  // Pause menu sliders: pad 1's stick x past the dead zone and the held left and right.
  float slider_x;
  int32_t slider_left;
  int32_t slider_right;
};

// Escape pressed this frame: Backspace in the front-end, P in a game (Backspace while one of
// its menus is open), and with neither the window is asked to close.
void input_map_escape(WindowState* w, int has_shell, int has_game, int menu_open);

// Fills the input of player slot `slot` driven as `kind` (ControlKind); a computer player's
// input is left alone. While a menu is open nothing counts as pressed.
void input_fill_player(PlayerInput* in, int kind, int slot, const WindowState* w, const InputPads* pads,
                       int menu_open);

// The presses of this frame for the open results screen (results_open) or pause menu:
// keyboard presses first, then each pad's menu direction bits (from the pads' menu mapping).
// The sliders are filled for the pause menu only, from pad 1's stick x past the dead zone and
// pad 1's menu buttons.
void input_menu_collect(const WindowState* w, int results_open, const uint32_t dirs[INPUT_MENU_PADS], float pad1_x,
                        uint32_t pad1_menu, MenuInput* out);

// Who opens the pause menu this frame: -1 nobody, INPUT_PAUSE_KEYBOARD for Enter or P, else the
// first connected pad 0..3 whose options button went down.
#define INPUT_PAUSE_KEYBOARD 4
int input_pause_opener(const WindowState* w, const InputPads* pads);

// 1 when a key or a newly pressed pad button ends an attract demo this frame.
int input_attract_skip(const WindowState* w, const InputPads* pads);

// A game frame's menu input: while the results screen or the pause menu is open, the keys'
// and pads' presses go to the in-game menus (to the overlay shell while its memory-card
// dialog is open over the results) and the pause menu gets its slider state.
void game_input_menus(GameRecord* g, const WindowState* w, float dt);
// With no menu open: Enter or P opens the pause menu for player 1, else the first connected
// pad whose options button went down opens it for its player.
void game_input_pause_opening(GameRecord* g, const WindowState* w);
// In an attract demo, a skip key or a newly pressed pad button asks the level flow to end it.
void game_input_attract_skip(GameRecord* g, const WindowState* w);
// Before a world step: every human player's input from the keyboard and the pads; with
// `menu_open` (a menu was open when the frame began) no button counts as pressed.
void game_input_players(GameRecord* g, const WindowState* w, int menu_open);
