#include "building/buildings.h"

// Not built yet: a block has no buildings, so there is nothing to update.
void buildings_update(WorldScene*, float) {}
