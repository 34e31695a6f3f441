// The blimp boss, its generators and the electric barriers on the buildings. The blimp
// patrols above the block, marks monsters with a reticle that its bombs follow, fires bursts at
// the monsters below it and taunts. Its generators power barriers that zap the monsters
// touching them; a generator that goes down switches its barriers off and sends the blimp on
// its climb; a single barrier whose building is badly damaged brings that building down. Hit,
// the blimp climbs and then shuttles across the block, turning at each end; beaten, it sinks.
#pragma once
#include "military/ai_objects.h"

enum BlimpState {
  BLIMP_PATROLLING = 0,
  BLIMP_HIT = 1,
  BLIMP_CLIMBING = 2,
  BLIMP_CROSSING = 3,
  BLIMP_TURNING = 5,
  BLIMP_SINKING = 6,
};

// Per generator in the blimp's generator_flags.
#define BLIMP_GENERATOR_SEEN_DOWN 0x1u
#define BLIMP_GENERATOR_SECOND_HALF 0x2u

constexpr float BLIMP_HIGH_MONSTER_Z = 35.0f;
constexpr float BLIMP_RETICLE_GAP = 6.5f;
constexpr float BLIMP_RETICLE_GAP_LOW = 13.0f;
constexpr float BLIMP_SINGLE_COLLAPSE = 0.25f;   // a single barrier's building at or below this falls
constexpr float BLIMP_CROSSING_SPEED = 15.0f;
constexpr float BLIMP_CLIMB_SPEED = 35.0f;

int blimp_think(AiManager* m, AiObject* o, float step);
int blimp_path_end(AiManager* m, AiObject* o);
// The climb path: a run to one side and up, then the named climb path.
void blimp_start_climb(AiManager* m, AiObject* o);
// A generator standing on a building that is gone or coming down (or on none) is destroyed:
// AI_REMOVE then, else 1.
int generator_think(AiManager* m, AiObject* o);
