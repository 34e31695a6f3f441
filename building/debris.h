// Debris of building cells: effects registered on a cell when it is destroyed, dropped onto
// the storey below as storeys go.
#pragma once
#include <cstdint>

struct EffectManager;
struct QueuedEffect;
struct WorldScene;

// Registers the started effect `handle` of a one-shot queue entry as its building cell's
// debris, when the entry names a building and its debris flags ask for it.
void building_cell_add_debris(WorldScene* scene, EffectManager* effects, const QueuedEffect* entry, int32_t handle);
void building_debris_drop(WorldScene* scene, EffectManager* effects);
