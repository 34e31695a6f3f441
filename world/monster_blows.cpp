#include "world/monster_blows.h"

#include "world/world.h"

// The monsters carry no weapons until the military units bring the monster weapon list, so no
// weapon steps or bursts here.
void world_step_monster_weapons(World*, float) {}

void world_step_monster_blows(World* w, float) { w->modules.monster_blows(w->modules.user); }
