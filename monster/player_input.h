// One player's input for a world step: the stick axes and the 58 button channels, and how
// the player's slot is driven.
#pragma once
#include <cstdint>

#define GAME_MAX_PLAYERS 4
#define INPUT_CHANNELS 58

// How a player slot is driven. A connected pad overrides the keyboard of its player.
enum ControlKind {
  CONTROL_KEYBOARD = 0,
  CONTROL_KEYBOARD2 = 1,
  CONTROL_COMPUTER = 2,
  CONTROL_PAD = 3,
};

// Pressed means the button went down in this step.
struct PlayerInput {
  float left_x, left_y;
  float right_x, right_y;
  uint8_t pressed[INPUT_CHANNELS];
  uint8_t held[INPUT_CHANNELS];
};
