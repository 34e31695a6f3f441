// One player's slot: the header that every game start writes, then the monster's own part,
// set up per block and advanced by the monster step.
#pragma once
#include <cstdint>

#include "monster/player_input.h"

struct GameRecord;
struct HudRecord;
struct World;

struct MonsterSlot {
  // Header, written at every game start.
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
  // Monster part: so far only the fields the game flow and the world read.
  int32_t reveal_walk_flags[2];
  int32_t set_up;          // 1 once the monster's move data is loaded for the block
  HudRecord* hud;          // the player's HUD, null when none
};

// Block set-up's part for one slot: monster_setup for the new block and, while the level
// continues, the kept move requests, planner flag, health, energy and rage.
void monster_setup_for_block(MonsterSlot* slot, World* world, int continuing);
// The monster's body spheres in world space (x, y, z, radius; the radius not scaled), at most
// 64; 0 unless the monster is set up, in the world and has body spheres.
int monster_body_spheres(const MonsterSlot* slot, const World* world, float (*out)[4]);
