#include "monster/reveal_walk.h"

// Not built yet: no hidden monster is ever revealed, so there is no walk to run.
void revealwalk_update(MonsterSlot*, World*, float) {}
