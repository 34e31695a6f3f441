// The world step's monster weapons and bursts, and the blows between monsters (with two
// players or more), with the collapse rumble of the buildings.
#pragma once

struct World;

#define WORLD_RUMBLE_BUILDINGS 256  // buildings whose fall the collapse rumble watches

// The buildings update; while pads may rumble, a building that starts to fall (about to fall
// before, falling after) rumbles the pad of each human player whose monster is on it.
void world_step_buildings(World* w, float dt);

void world_step_monster_weapons(World* w, float dt);
void world_step_monster_blows(World* w, float dt);
