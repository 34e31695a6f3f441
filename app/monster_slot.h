// One player's slot: the header that every game start writes, then the monster's own part.
#pragma once
#include <cstdint>

#include "render/shadow.h"

struct GameRecord;
struct HudRecord;

#define GAME_MAX_PLAYERS 4
#define INPUT_CHANNELS 58

// How a player slot is driven. A connected pad overrides the keyboard of its player.
enum ControlKind {
  CONTROL_KEYBOARD = 0,
  CONTROL_KEYBOARD2 = 1,
  CONTROL_COMPUTER = 2,
  CONTROL_PAD = 3,
};

// One player's input for a world step. Pressed means the button went down in this step.
struct PlayerInput {
  float left_x, left_y;
  float right_x, right_y;
  uint8_t pressed[INPUT_CHANNELS];
  uint8_t held[INPUT_CHANNELS];
};

struct MonsterSlot {
  // Header, written by session_setup_players at every game start.
  GameRecord* game;
  int32_t player_index;
  int32_t monster_index;   // into the game's character list, -1 for an empty slot
  int32_t bot;             // 1: a computer player
  int32_t control_kind;    // ControlKind
  PlayerInput input;
  float x;                 // spawn position, then the monster's own
  float y;
  float z;                 // not written by the header
  float heading;           // degrees
  // Monster part. Only the fields the game flow and the world touch before the monsters
  // exist; the monster code owns them and adds the rest.
  int32_t reveal_walk_flags[2];
  int32_t set_up;          // 1 once the monster's move data is loaded for the block
  HudRecord* hud;          // the player's HUD, null when none
  MonsterShadowState shadow;
};
