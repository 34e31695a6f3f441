// The upgrade power-up in the world step: the monsters' touches while it is on offer, then
// its update (put on offer with its effect, or a taken upgrade's banner).
#pragma once
#include <cstdint>

struct Game;

enum : int { UPGRADE_TOUCH_SPHERES = 32 };  // spheres of one monster offered per step

void world_step_upgrade(Game* g, float dt);
// The world's part of a touch: while the upgrade is on offer and player 0 has a monster, a
// sphere that reaches it takes the upgrade for player 0's character (its owned bits) and its
// effect stops. The bit taken, 0 none.
int32_t world_take_upgrade(Game* g, const float* centre, float radius);
