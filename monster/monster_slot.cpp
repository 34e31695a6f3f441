#include "monster/monster_slot.h"

// Not built yet: monsters have no move data to load, so set-up leaves the slot as it is.
void monster_setup_for_block(MonsterSlot*, World*, int) {}
int monster_body_spheres(const MonsterSlot*, const World*, float (*)[4]) { return 0; }
