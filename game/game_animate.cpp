#include "game/game_animate.h"

#include <cstdint>

#include "building/buildings.h"
#include "game/game.h"
#include "military/ai_objects.h"
#include "military/units.h"
#include "street/edibles.h"
#include "street/parade.h"
#include "street/people.h"
#include "street/rail.h"
#include "street/traffic.h"
#include "world/attachments.h"
#include "world/world_animate.h"

namespace {

// Object `index` of an attachment family, from its module.
int attach_object(void* user, int family, int index, AttachObject* out) {
  World* w = &((Game*)user)->world;
  switch (family) {
    case ATTACH_PEOPLE: return people_attach_object(w->scene.people, index, out);
    case ATTACH_UNITS: return units_attach_object(w->units, index, out);
    case ATTACH_TRAFFIC: return traffic_attach_object(w->traffic, index, out);
    case ATTACH_EDIBLES: return edibles_attach_object(w->edibles, index, out);
    case ATTACH_AI: return ai_attach_object(w->ai, index, out);
    case ATTACH_PARADE: return parade_attach_object(w->parade, index, out);
    case ATTACH_RAIL: return rail_attach_object(w->rail, index, out);
  }
  return -1;
}

}  // namespace

float instances_update_attached(Game* g) {
  World* w = &g->world;
  const AttachSource source{attach_object, g};
  attach_update(w, 0.0, &source);
  return instances_update(&w->scene, 0.0, 1);
}

float instances_animate(Game* g, double time) {
  World* w = &g->world;
  WorldScene* scene = &w->scene;
  const AttachSource source{attach_object, g};
  attach_update(w, time, &source);
  float clock = instances_update(scene, time, 0);
  // A monster on a swaying building sways with it: the items of each body (through the draw
  // items grouped by instance, which the pass has just made), the building of the body's first row.
  InstanceTable* table = &scene->render.models;
  if (instance_table_item_index(table) == 0) {
    for (int k = 0; k < scene->monster_row_count && k < WORLD_MAX_MONSTER_ROWS; k++) {
      const int body = scene->monster_rows[k].body, building = scene->monster_rows[k].building;
      if (body < 0 || body >= table->instance_count || building < 0 || building >= scene->building_count) continue;
      if (world_body_row(scene, body) != k) continue;
      const float sway = buildings_sway_offset(scene, building);
      for (int32_t j = table->items_first[body]; j < table->items_first[body + 1]; j++)
        table->draw_items[table->items_by_instance[j]].matrix.m[12] += sway;
    }
    return clock;
  }
  // Without the grouping (out of memory) the items are looked at only when a monster stands on
  // a building.
  bool on_building = false;
  int first_body = INT32_MAX, last_body = -1;  // the other items are passed over at once
  for (int k = 0; k < scene->monster_row_count && k < WORLD_MAX_MONSTER_ROWS; k++) {
    const int building = scene->monster_rows[k].building;
    on_building |= building >= 0 && building < scene->building_count;
    const int body = scene->monster_rows[k].body;
    if (body < 0) continue;
    first_body = body < first_body ? body : first_body;
    last_body = body > last_body ? body : last_body;
  }
  if (!on_building) return clock;
  for (int32_t d = 0; d < table->draw_item_count; d++) {
    DrawItem* item = &table->draw_items[d];
    if (item->instance < first_body || item->instance > last_body) continue;
    int row = world_body_row(scene, item->instance);
    if (row < 0) continue;
    int building = scene->monster_rows[row].building;
    if (building >= 0 && building < scene->building_count) item->matrix.m[12] += buildings_sway_offset(scene, building);
  }
  return clock;
}
