#include "monster/monster_step.h"

// Not built yet: no monster is set up, so a step moves nothing.
void monster_step(MonsterSlot*, World*, float, int) {}
// Not built yet: no attack sphere to offer.
void monsters_apply_attacks(MonsterSlot*, int, World*) {}
