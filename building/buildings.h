// The buildings of a block as the world steps them: the per-step update that advances every
// building's damage grid, moves its models with the sway and the sinking, hands its damage
// events to the combat scoring, queues debris and collapse effects, and rebuilds its wall
// meshes and lighting under a per-frame budget; it also steps the block's water surfaces.
// Beside it the block load's last preparation of the buildings, their regions for the collision
// world, their window cells, and the summaries the world reads.
#pragma once
#include <cstdint>

#include "building/damage_grid.h"
#include "data/props.h"
#include "model/vec3.h"

struct WorldScene;

#define BUILDINGS_TICK_CAP 0.25f       // the water and flag accumulators hold at most this
#define BUILDINGS_FLAG_TICK (1.0f / 30.0f)
#define BUILDINGS_REBUILD_WAIT 4       // frames a rebuild request waits at most
#define BUILDINGS_FLAG_SINK 0.109f     // a flag's sink per tick once its building falls
#define BUILDINGS_FLAG_WIND 500.0f     // a swaying building's wind on its flags

// What the game reads of one building of the block.
struct BuildingSummary {
  Vec3 box_min;
  Vec3 box_max;                // box_max.z is the building's current top
  int32_t front_columns;
  int32_t not_standing;        // 1 in rubble or while it collapses
  const int32_t* storey_rows;  // grid row of each standing storey
  int32_t storey_count;
};

// One building as the collision world takes it: its damage box, its row (0 front, else back),
// its damage state and whether one of its storeys is sinking.
struct WorldBuildingRegion {
  float min[3];
  float max[3];
  int32_t back_row;
  int32_t state;
  int32_t sinking;
};

// The region a damage grid gives: its box, its row, its state and whether a storey sinks.
inline void building_grid_region(const DamageGrid* g, WorldBuildingRegion* out) {
  out->min[0] = g->box_min.x, out->min[1] = g->box_min.y, out->min[2] = g->box_min.z;
  out->max[0] = g->box_max.x, out->max[1] = g->box_max.y, out->max[2] = g->box_max.z;
  out->back_row = g->row != 0;
  out->state = g->state;
  out->sinking = g->sinking_storey != -1;
}

// One window cell of a building as the host callbacks read it: its damage level
// (0..3), its position at the storey's base height, and the building's sway time and offset.
struct WorldCellInfo {
  int32_t level;
  float position[3];
  float sway_time;
  float sway;
};

// One damage event of a building as the combat scoring takes it.
struct BuildingScoreEvent {
  int32_t hitter;             // player index of the last hitter, -1 nobody
  int32_t building;           // index in the block's array
  PropertySet template_set;
  int32_t kind;               // 0 window, 1 storey, 2 collapse
  int32_t arg;
  const char* monster_name;   // the hitter's monster, null when unknown
  int32_t front_columns;
  int32_t storey_count;
  const uint8_t* levels;      // kind 2: every front cell's level, storey by storey
  int32_t level_count;
  Vec3 position;
};

// Where the damage events go: the units module's combat scoring; and who hears of a building
// that starts to crack (the rockets standing on it lift off). Null, or a null slot: the events
// are dropped.
struct BuildingScorer {
  void (*score)(void* user, const BuildingScoreEvent* event);
  void* user;
  void (*cracking)(void* user, int32_t building);
};

// The per-step update of all buildings; the count of the block's buildings.
int buildings_update(WorldScene* scene, float dt, const BuildingScorer* scorer);
// The block's building light rig from the scene's lights (white ambient while none was read)
// and the lighting set's ramps; the block load sets it up before it makes the buildings, whose
// adornments are lit from it as they are placed.
void buildings_set_up_lights(WorldScene* scene, PropertySet lighting);
// The block load's last part for its buildings: the light rig again (for buildings made without
// the block load), the back row's neighbours, the models to light, and the first lighting pass
// (with shadows for the block's own buildings).
void buildings_prepare(WorldScene* scene, PropertySet lighting);
// The x offset a building's sway gives a monster standing on it: its damage grid's sway while
// the building sways, else 0 (also for an index outside the block's buildings).
float buildings_sway_offset(const WorldScene* scene, int building);
// A building's box (minimum x, y, z, maximum x, y, z) whose top is its height now: 0, or -1
// outside the block's buildings.
int buildings_box(const WorldScene* scene, int building, float box[6]);
// Building i of the block as the collision world takes it: 0, or -1 when there is none.
int building_region(const WorldScene* scene, int building, WorldBuildingRegion* out);
// A front window cell (storey row, column) of building i: 0 with its damage level, its
// position at the storey's base and the building's sway, or -1 when the cell or its storey
// does not exist.
int building_cell_info(const WorldScene* scene, int building, int row, int column, WorldCellInfo* out);
// At most max summaries, in building order; their count.
int buildings_summaries(const WorldScene* scene, BuildingSummary* out, int max);
