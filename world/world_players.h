// The players as the world's steps see them: how many take part, what a slot shows of its
// monster, and whether that monster stands in the world (its row has an instance and the
// instance table exists).
#pragma once

#include "world/world_modules.h"

struct World;

int world_player_count(const World* w);  // the player count, within 0..WORLD_MAX_PLAYERS
WorldSlotView world_slot_view(const World* w, int slot);
int world_monster_in_world(const World* w, int slot);
