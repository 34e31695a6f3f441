// The buildings of a block as the world steps them.
#pragma once

struct WorldScene;
struct WorldBuildingRegion;
struct WorldCellInfo;

// The per-step update of all buildings: the water surfaces first, then collapses, damage
// events, sway, debris and geometry. Nothing once the block has been left.
void buildings_update(WorldScene* scene, float dt);
// Building i of the block as the collision world takes it: 0, or -1 when there is none.
int building_region(const WorldScene* scene, int building, WorldBuildingRegion* out);
// A front window cell (storey row, column) of building i: 0 with its damage level, its
// position at the storey's base and the building's sway, or -1 when the cell or its storey
// does not exist.
int building_cell_info(const WorldScene* scene, int building, int row, int column, WorldCellInfo* out);
