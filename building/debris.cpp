/*
 * Ties effects started at building cells to their building and moves them as its storeys fall.
 * Registration appends a record to the building's list; a separate pass removes records whose
 * effect has ended and recomputes the height of the rest. Both work on the same debris array and
 * count, and the damage grid is read but not changed.
 */
#include "building/debris.h"

#include <cstdio>

#include "building/building.h"
#include "common/trace.h"
#include "render/fx/effect_manager.h"
#include "world/world_scene.h"

int building_cell_add_debris(WorldScene* scene, EffectManager* effects, const QueuedEffect* entry, int32_t handle) {
  if (!scene || !entry) return -1;
  int index = entry->building;
  if (index < 0 || index >= scene->building_count || handle < 0) return index;
  Building* b = &scene->buildings[index];
  int extra = entry->debris_flags < 0 ? 0 : entry->debris_flags;
  int row = entry->cell_storey, column = entry->cell_column;
  // Stopping an older effect leaves its record in the array; building_debris_drop removes it once
  // the effect no longer counts as alive.
  if (extra & DEBRIS_FLAG_REPLACES)
    for (int i = 0; i < b->debris_count; i++) {
      BuildingDebris* d = &b->debris[i];
      if (d->row != row || d->column != column || !(d->flags & DEBRIS_FLAG_REPLACES)) continue;
      if (trace_on(TRACE_ALL) && fx_is_alive(effects, d->handle))
        printf("  building %d's cell (%d, %d): %s shuts down debris %d\n", index, row, column, entry->name, d->handle);
      fx_stop(effects, d->handle);
    }
  // When the list is full the effect gets no record, so it can be neither dropped nor replaced
  // later.
  if ((extra & (DEBRIS_FLAG_DROPS | DEBRIS_FLAG_REPLACES)) && b->debris_count < BUILDING_MAX_DEBRIS) {
    BuildingDebris* d = &b->debris[b->debris_count++];
    d->handle = handle;
    d->row = (uint8_t)row;
    d->column = (uint8_t)column;
    d->current_row = (uint8_t)row;
    d->flags = (uint8_t)extra;
    d->position = vec3(entry->position[0], entry->position[1], entry->position[2]);
  }
  return b->debris_count;
}

void building_debris_drop(WorldScene* scene, EffectManager* effects) {
  if (!scene) return;
  for (int index = 0; index < scene->building_count; index++) {
    Building* b = &scene->buildings[index];
    const DamageGrid* g = &b->grid;
    int kept = 0;
    for (int i = 0; i < b->debris_count; i++)
      if (fx_is_alive(effects, b->debris[i].handle)) b->debris[kept++] = b->debris[i];
    b->debris_count = kept;
    if (g->sinking_storey >= 0) continue;
    for (int i = 0; i < b->debris_count; i++) {
      BuildingDebris* d = &b->debris[i];
      if (!(d->flags & DEBRIS_FLAG_DROPS)) continue;
      // The first standing storey at or above the row it rests on.
      int storey = -1, row = d->current_row;
      // Lost rows have no storey index, so the search climbs to the next standing row. With the
      // box at z = 0 and row 2 lost, debris on row 2 moves to row 3, now storey 2, and stays at
      // 13.5; debris on row 4 goes from 19.5 to 16.5.
      for (int r = d->current_row; r < g->storeys_at_creation && storey < 0; r++) {
        storey = bdmg_storey_index(g, r);
        row = r;
      }
      // With nothing standing at or above its row, the debris keeps its last height.
      if (storey < 0) continue;
      float z = 3.0f * (float)storey + g->box_min.z + 6.0f + 1.5f;
      d->current_row = (uint8_t)row;
      if (z == d->position.z) continue;
      if (trace_on(TRACE_ALL))
        printf("  building %u's cell (%d, %d) debris %d onto storey %d: z %.2f -> %.2f\n", (unsigned)index, d->row,
               d->column, d->handle, storey, d->position.z, z);
      d->position.z = z;
      const float at[3] = {d->position.x, d->position.y, d->position.z};
      fx_set_position(effects, d->handle, at);
    }
  }
}
