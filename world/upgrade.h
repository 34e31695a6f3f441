// The upgrade power-up in the world step: the monsters' touches while it is on offer, then
// its update (put on offer with its effect, or a taken upgrade's banner).
#pragma once

struct World;

void world_step_upgrade(World* w, float dt);
