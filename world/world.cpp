/*
 * Serves the world as a whole: reports stage names to the trace hook, releases a block's scene,
 * looks up the camera's property set and queues effects by name. Teardown ends by zeroing the
 * scene, so its counts and pointers read as empty afterwards.
 */
#include "world/world.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "data/bundle.h"
#include "model/instance.h"
#include "world/block_loader.h"
#include "world/water.h"
#include "world/world_files.h"
#include "world/world_scene.h"

void world_trace_stage_print(const World* w, const char* format, ...) {
  if (!w->trace) return;
  // A longer stage name is cut to 63 characters. The buffer lives only for this call, so a hook
  // that keeps the name must copy it.
  char name[64];
  va_list args;
  va_start(args, format);
  std::vsnprintf(name, sizeof name, format, args);
  va_end(args);
  w->trace(w->trace_user, name);
}

void world_destroy(WorldScene* scene) {
  if (!scene) return;
  // The buildings' meshes (walls, lit copies with their decals) are scene meshes and go with the table.
  for (int32_t i = 0; i < scene->water_count && i < WORLD_MAX_WATER_SURFACES; i++) water_destroy(scene->water[i]);
  // The meshes, the draw items and the instances, then the character bundles, then the arrays.
  instance_table_free_contents(&scene->render.models);
  // The bundle records are separate allocations, so each is closed first and its memory freed
  // after. Slots may be null in a partly built scene.
  for (int32_t i = 0; i < scene->character_bundle_count && i < WORLD_MAX_CHARACTER_BUNDLES; i++) {
    if (!scene->character_bundles[i]) continue;
    bundle_close(scene->character_bundles[i]);
    free(scene->character_bundles[i]);
  }
  instance_table_free_arrays(&scene->render.models);
  free(scene->obstacles);
  free(scene->obstacle_bounds);
  // The people module goes back to the game that made it while the block loaded.
  const BlockLoadHooks* hooks = scene->load_hooks;
  // This must come before the memset, which also wipes load_hooks.
  if (scene->people && hooks && hooks->free_people) hooks->free_people(hooks->user, scene->people);
  free(scene->attachments);
  for (int32_t* rows : scene->attachment_first_rows) free(rows);
  free(scene->occupant_slots);
  free(scene->spawn_order);
  free(scene->buildings);
  free(scene->surrounding_buildings);
  free(scene->adornments);
  free(scene->building_flags);
  free(scene->building_rest_matrices);
  free(scene->building_decal_bytes);
  memset(scene, 0, sizeof *scene);
}

int32_t world_find_camera_set(WorldFiles* files, PropertySet* out) {
  PropertyFileEntry* e = world_files_open_props(files, "camera");
  if (!e) return -1;
  *out = props_find_set_by_name(&e->property_data, "TwoTilts");
  // Offset 0 marks the empty handle, meaning the file opened but lacks the set.
  return out->offset ? 0 : -1;
}

void world_queue_effect(WorldScene* scene, const char* name, const float* position, const float* direction) {
  // A full queue drops the effect silently; the test for a negative count keeps the index below
  // inside the array.
  if (!scene || !name || scene->effect_queue_count >= WORLD_MAX_QUEUED_EFFECTS || scene->effect_queue_count < 0) return;
  QueuedEffect* e = &scene->effect_queue[scene->effect_queue_count++];
  // Only the pointer is stored, so the name must stay valid until the queue has been read.
  e->name = name;
  for (int i = 0; i < 3; i++) {
    e->position[i] = position ? position[i] : 0.0f;
    e->direction[i] = direction ? direction[i] : 0.0f;
  }
  e->building = -1;
  e->cell_column = 0;
  e->cell_storey = 0;
  e->debris_flags = 0;
}
