// The front-end's input: keyboard and pads turned into shell presses, typed characters for the
// memory-card name entry, the held mask, and the menu directions of a pad with latch, hysteresis
// and auto-repeat (also used by the in-game menus).
#pragma once
#include <cstdint>

struct GameRecord;
struct PadState;
struct Shell;
struct WindowState;

constexpr float PAD_DIR_REST = 0.15f;          // stick magnitude that counts as back at rest
constexpr float PAD_DIR_SWING = 0.45f;         // travel beyond the trough that presses, or below the peak that releases
constexpr float PAD_REPEAT_DELAY = 0.5f;       // seconds before a held direction repeats
constexpr float PAD_REPEAT_INTERVAL = 0.125f;  // seconds between repeats

// The menu direction codes; pad_stick_directions sets bit n for code n.
enum PadDirCode : int32_t {
  PAD_DIR_UP = 1,
  PAD_DIR_DOWN = 2,
  PAD_DIR_LEFT = 3,
  PAD_DIR_RIGHT = 4,
  PAD_DIR_CROSS = 5,
  PAD_DIR_CIRCLE = 6,
  PAD_DIR_OPTIONS = 7,
  PAD_DIR_SQUARE = 8,
  PAD_DIR_TRIANGLE = 9,
  PAD_DIR_L2 = 11,
  PAD_DIR_R2 = 12,
  PAD_DIR_CODE_COUNT = 14,
};

// One pad's direction state.
struct PadDirectionState {
  uint8_t x_latched;
  uint8_t y_latched;
  float x_reference;
  float y_reference;
  int32_t held_code;
  float clock;
  float held_start;
  float last_press;
};

// One pad's step on its own state: current and previous pad records, present flag.
int pad_directions_step(PadDirectionState* s, const PadState* now, const PadState* before, int present, float step);
// The presses of this frame for pad 0..3, auto-repeats included (nothing for a pad not in use).
int pad_stick_directions(int pad, float step);
// Clears the four pads' direction states.
void pad_directions_reset();

// The keyboard part of the held mask.
uint32_t frontend_keyboard_held(const WindowState* w);
// Keys, keypad and pads into presses of the shell, typed characters into the name entry, the
// held mask and analog value into the shell (no frame services).
void frontend_feed_presses(Shell* shell, const WindowState* w, float step);
// The front-end frame: presses, then display, card space, the shell's tick and event handling;
// a performed start-game event sets the start request.
void shell_feed_input(GameRecord* g, const WindowState* w, float step);
