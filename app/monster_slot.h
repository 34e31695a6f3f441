// One player's slot: the header that every game start writes, then the monster's own part.
#pragma once
#include <cstdint>

#include "monster/player_input.h"
#include "render/shadow.h"

struct GameRecord;
struct HudRecord;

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
