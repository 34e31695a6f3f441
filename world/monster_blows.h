// The world step's monster weapons and bursts, and the blows between monsters (with two
// players or more), with the collapse rumble of the buildings.
#pragma once

struct World;

void world_step_monster_weapons(World* w, float dt);
void world_step_monster_blows(World* w, float dt);
