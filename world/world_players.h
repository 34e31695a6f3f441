// The players as the world's steps see them: how many take part, and whether a player's monster
// stands in the world (its row has an instance and the instance table exists).
#pragma once

struct World;

int world_player_count(const World* w);  // the player count, within 0..WORLD_MAX_PLAYERS
int world_monster_in_world(const World* w, int slot);
