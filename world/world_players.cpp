/*
 * Tests a player slot against the scene's monster rows and instance table, changing nothing.
 */
#include "world/world_players.h"

#include "world/world.h"

// The slot is bounded before its row is read, so -1 or 4 (the row capacity) gives 0; w must not be
// null.
int world_monster_in_world(const World* w, int slot) {
  const WorldScene* scene = &w->scene;
  return slot >= 0 && slot < scene->monster_row_count && slot < WORLD_MAX_MONSTER_ROWS &&
         scene->monster_rows[slot].body >= 0 && scene->render.models.instances != nullptr;
}
