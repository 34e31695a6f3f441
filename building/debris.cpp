#include "building/debris.h"

// Not built yet: a block has no buildings, so no cell keeps debris.
void building_cell_add_debris(WorldScene*, EffectManager*, const QueuedEffect*, int32_t) {}
void building_debris_drop(WorldScene*, EffectManager*) {}
