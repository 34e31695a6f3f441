#include "building/buildings.h"

// Not built yet: a block has no buildings, so there is nothing to update, nothing sways and
// no building has a box.
void buildings_update(WorldScene*, float) {}
float buildings_sway_offset(const WorldScene*, int) { return 0.0f; }
int buildings_box(const WorldScene*, int, float*) { return -1; }
