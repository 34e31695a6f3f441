#include "monster/monster_step.h"

// Not built yet: no monster is set up, so a step moves nothing.
void monster_step(MonsterSlot*, World*, float, int) {}
// Not built yet: no slot has a move graph, so there is no clip to start, no clip time to hand
// on and no attack sphere to offer.
void monster_debug_set_clip(MonsterSlot*, World*) {}
void monsters_debug_set_time(MonsterSlot*, int, World*, double) {}
void monsters_apply_attacks(MonsterSlot*, int, World*) {}
