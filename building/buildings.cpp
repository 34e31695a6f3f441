#include "building/buildings.h"

// Not built yet: a block has no buildings, so there is nothing to update.
void buildings_update(WorldScene*, float) {}
int building_region(const WorldScene*, int, WorldBuildingRegion*) { return -1; }
int building_cell_info(const WorldScene*, int, int, int, WorldCellInfo*) { return -1; }
