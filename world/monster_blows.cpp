#include "world/monster_blows.h"

// Not built yet: no monster carries weapons or strikes blows, so these stages do nothing.
void world_step_monster_weapons(World*, float) {}
void world_step_monster_blows(World*, float) {}
