#include "monster/bot_perception.h"

// Not built yet: there are no computer monsters to perceive for.
void bots_update_perception(MonsterSlot*, int, World*) {}
