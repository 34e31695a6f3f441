#include "building/buildings.h"

// Not built yet: a block has no buildings, so there is nothing to update, nothing sways and
// no building has a box.
void buildings_update(WorldScene*, float) {}
float buildings_sway_offset(const WorldScene*, int) { return 0.0f; }
int buildings_box(const WorldScene*, int, float*) { return -1; }
int building_region(const WorldScene*, int, WorldBuildingRegion*) { return -1; }
int building_cell_info(const WorldScene*, int, int, int, WorldCellInfo*) { return -1; }
