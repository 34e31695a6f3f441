// The players as the world's steps see them: how many take part, and whether a player's monster
// stands in the world (its row has an instance and the instance table exists).
#pragma once

#include "world/world.h"

// The player count, within 0..WORLD_MAX_PLAYERS. Inline: the step asks it dozens of times.
inline int world_player_count(const World* w) {
  return w->player_count < 0 ? 0 : w->player_count > WORLD_MAX_PLAYERS ? WORLD_MAX_PLAYERS : w->player_count;
}
int world_monster_in_world(const World* w, int slot);
