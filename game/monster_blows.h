// The world step's monster weapons and bursts, and the blows between monsters (with two
// players or more), with the collapse rumble of the buildings.
#pragma once
#include <cstdint>

struct Game;

#define WORLD_RUMBLE_BUILDINGS 256  // buildings whose fall the collapse rumble watches

// The buildings update; while pads may rumble, a building that starts to fall (about to fall
// before, falling after) rumbles the pad of each human player whose monster is on it.
void world_step_buildings(Game* g, float dt);
// The players a collapse rumbles: for each of the first n buildings that went from about to
// fall (4) to falling (5), in building order, each player one of whose footings (the building
// a human player's monster stands on and the one it hangs on, -1 none) is that building; at
// most max, their count.
int collapse_rumble_players(const uint8_t* before, const uint8_t* after, int n, const int (*footing)[2], int players,
                            int* out, int max);
// The buildings update alone, its damage events priced by the units' combat scoring while the
// block has a unit manager (the view mode's update).
void game_buildings_update(Game* g, float dt);

// Each monster's weapons: stepped, their fire effects started and stopped, and a burst offered
// to the other monsters, the buildings and the modules (game/monster_bursts.cpp).
void world_step_monster_weapons(Game* g, float dt);
void world_step_monster_blows(Game* g, float dt);
