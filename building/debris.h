// Debris of building cells: the effects the world starts at a cell when it breaks, kept per
// building (at most 32) so that a newer one can shut an older one of the same cell down and so
// that they drop onto the storey below as storeys fall.
#pragma once
#include <cstdint>

struct EffectManager;
struct QueuedEffect;
struct WorldScene;

#define DEBRIS_FLAG_DROPS 0x1     // drops with the rubble
#define DEBRIS_FLAG_REPLACES 0x2  // replaces older debris of the same cell

// Registers the started effect `handle` of a one-shot queue entry as its building cell's
// debris, when the entry names a building and its debris flags ask for it. The building's
// debris count, or the entry's building index when the building or the handle is invalid.
int building_cell_add_debris(WorldScene* scene, EffectManager* effects, const QueuedEffect* entry, int32_t handle);
// Forgets dead debris and, while no storey sinks, drops the rest onto the storey they now rest on.
void building_debris_drop(WorldScene* scene, EffectManager* effects);
