// Builds one block of the open city into the WorldScene from its definition "BlockDef|%s"
// (in "BlockData" of "WorldData"): lighting with its lights file, sky, fog, environment map,
// the ground, the early-loaded parts of the next two blocks, droppables, occupant and military
// rates and types, music and the edibles switch.
#pragma once
#include <cstdint>

struct WorldScene;
struct WorldFiles;
struct WorldModuleOps;

#define BLOCK_LIST_READ_MAX 512     // list elements read from one set
#define BLOCK_MAX_DROPPABLES 16
#define BLOCK_NEXT_OFFSET 41.0f     // the next block of a level lies this far along y

// What one block load did, and what it read but could not hand on because the module that
// takes it (buildings, water, people) is not part of the program yet.
struct BlockLoadSummary {
  int32_t instances_spawned;        // models placed (sky box, backdrop, grounds, rubble)
  int32_t models_not_found;         // models named by the block that the world bundle lacks
  int32_t next_blocks;              // later blocks of the level whose parts were loaded (0..2)
  int32_t buildings_not_built;      // "BuildingInstance|" entries: no building module
  int32_t water_not_created;        // "WaterObject|" entries: no water module
  int32_t droppables_not_handed;    // droppable names read: no people module
  float drop_chance;                // the chance read with them (0.5 when none is given)
  int32_t people_module;            // 1 when a people module was made (never, for now)
};

// Loads the block. 0, or -1 when the block has no definition (the scene is then cleared and
// holds nothing allocated). `summary` may be null. The scene keeps `modules` (the game's
// module operations; null places the objects without bosses, parades and people).
int32_t world_load_block(WorldFiles* files, const char* block_name, int32_t night, WorldScene* scene,
                         BlockLoadSummary* summary = nullptr, const WorldModuleOps* modules = nullptr);

// Puts the ground and the building rubble of the block just left 41 units behind the new one.
void world_place_left_block(WorldFiles* files, const char* block_name, WorldScene* scene);

// Reads one lights file (text of `size` bytes) into the scene's ambient colour and lights.
void world_read_lights(WorldScene* scene, const char* text, uint32_t size);
