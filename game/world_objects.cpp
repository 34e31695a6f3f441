/*
 * Answers two questions about objects named by a kind and an index: where one is now, and what
 * happens when an impact lands on it. The position lookup asks the module that owns the kind and
 * refuses objects that are gone. For props, vehicles and units it also compares an identity
 * number, which the caller gets from the sub id lookup and hands back later. Impacts take the
 * other path: a packed collider id is split into kind and index, then passed to the one module
 * concerned.
 */
#include "game/world_objects.h"

#include <cstdio>

#include "building/building.h"
#include "common/trace.h"
#include "game/game.h"
#include "military/unit_queries.h"
#include "military/units.h"
#include "street/edibles.h"
#include "street/parade.h"
#include "street/people.h"
#include "street/rail.h"
#include "street/street_objects.h"
#include "street/traffic.h"
#include "world/collision.h"
#include "world/object_sounds.h"

namespace {

// An impact on one object: its hit value. A building takes damage by the mass, a street object
// its own impact; a military unit blows up; vehicles and rail objects are marked as struck.
int object_impact(Game* g, int kind, int index, const Vec3* position, float mass) {
  WorldScene* scene = &g->world.scene;
  // Units, rail objects and vehicles return 0 even when they react, so only buildings and street
  // objects can report a hit value.
  if (kind == COLLIDER_UNIT) {
    if (g->world.units) unit_detonate(g->world.units, index);
    return 0;
  }
  if (kind == COLLIDER_STREET) return g->world.street_objects ? streetobj_take_impact(g->world.street_objects, index) : 0;
  if (kind == COLLIDER_RAIL) {
    rail_mark_impact(g->world.rail, index);
    return 0;
  }
  if (kind == COLLIDER_VEHICLE) {
    if (g->world.traffic) traffic_mark_impact(g->world.traffic, index);
    return 0;
  }
  // The index comes straight from a collider id, so it is checked against the building count
  // before the array is touched.
  if (kind != COLLIDER_BUILDING || index < 0 || index >= scene->building_count || !scene->buildings) return 0;
  Building* b = &scene->buildings[index];
  b->last_hitter = -1;
  // The mass is scaled down by a thousand for the damage grid: 2500 goes in as 2.5.
  return bdmg_hit(&b->grid, *position, mass / 1000.0f);
}

}  // namespace

// Returns 1 with out filled, or 0 with out left as it was.
int game_object_position(void* user, int kind, int index, int sub_id, float out[3]) {
  Game* g = (Game*)user;
  if (kind == WOBJ_MONSTER) {
    const MonsterSlot* s = game_slot(g, index);
    if (!s) return 0;
    out[0] = s->x;
    out[1] = s->y;
    out[2] = s->z;
    return 1;
  }
  People* people = g->world.scene.people;
  if (kind == WOBJ_PERSON) {
    const Person* p = people_get(people, index);
    if (!p || p->mode == PERSON_GONE) return 0;
    // Elements 12 to 14 of the matrix are its translation.
    for (int k = 0; k < 3; k++) out[k] = p->world.m[12 + k];
    return 1;
  }
  // A prop slot is the same one while its id is the one remembered.
  if (kind == WOBJ_PROP_SLOT) {
    // Read into a local first, so a slot whose id no longer matches leaves out alone.
    float at[3];
    const int id = people_prop_slot_position(people, index, at);
    if (!people || sub_id == 0 || id != sub_id) return 0;
    for (int k = 0; k < 3; k++) out[k] = at[k];
    return 1;
  }
  if (kind == WOBJ_STREET) {
    const StreetObject* o = streetobj_get(g->world.street_objects, index);
    if (!o || !o->alive) return 0;
    for (int k = 0; k < 3; k++) out[k] = o->matrix.m[12 + k];
    return 1;
  }
  // A vehicle, too, is the same one while its serial is the one remembered.
  if (kind == WOBJ_VEHICLE) {
    const Vehicle* v = traffic_get(g->world.traffic, index);
    // If slot 3 was remembered with serial 7 and now holds serial 8, the answer is 0, not the
    // newcomer's position.
    if (!v || v->mode == VEHICLE_REMOVED || v->serial != sub_id) return 0;
    out[0] = v->position.x;
    out[1] = v->position.y;
    out[2] = v->position.z;
    return 1;
  }
  if (kind == WOBJ_PARADE) {
    const ParadeObject* o = parade_get(g->world.parade, index);
    if (!o || o->mode == PARADE_REMOVED) return 0;
    for (int k = 0; k < 3; k++) out[k] = o->world.m[12 + k];
    return 1;
  }
  if (kind == WOBJ_EDIBLE) {
    const PowerupActor* a = edibles_get_actor(g->world.edibles, index);
    if (!a || a->state == POWERUP_REMOVED) return 0;
    out[0] = a->position.x;
    out[1] = a->position.y;
    out[2] = a->position.z;
    return 1;
  }
  // A unit is the same one while its serial is the one remembered.
  if (kind == WOBJ_UNIT) {
    const MilitaryUnit* u = units_get(g->world.units, index);
    if (!u || u->state == UNIT_GONE || u->serial != sub_id) return 0;
    out[0] = u->position.x;
    out[1] = u->position.y;
    out[2] = u->position.z;
    return 1;
  }
  return 0;
}

// Kinds without an identity number give 0, and the position lookup ignores sub_id for them.
int game_object_sub_id(void* user, int kind, int index) {
  Game* g = (Game*)user;
  if (kind == WOBJ_UNIT) {
    const MilitaryUnit* u = units_get(g->world.units, index);
    return u ? u->serial : 0;
  }
  if (kind == WOBJ_VEHICLE) {
    const Vehicle* v = traffic_get(g->world.traffic, index);
    return v ? v->serial : 0;
  }
  if (kind != WOBJ_PROP_SLOT) return 0;
  return people_prop_slot_position(g->world.scene.people, index, nullptr);
}

void world_impact_on_object(Game* g, uint32_t id, int impact_kind, Vec3 position, float mass) {
  if (!g) return;
  // The top 8 bits are the kind and the low 24 the index: 0x02000005 gives kind 2, index 5.
  const int k = (int)(id >> 24), i = (int)(id & 0xFFFFFF);
  int hit = 0;
  switch (k) {
    case COLLIDER_BUILDING:
    case COLLIDER_UNIT:
    case COLLIDER_VEHICLE:
    case COLLIDER_RAIL:
    case COLLIDER_STREET:
      hit = object_impact(g, k, i, &position, mass);
      break;
    // Any other kind takes no impact but is still traced, with hit at 0.
    default:
      break;
  }
  if (trace_on(TRACE_ALL))
    printf("  impact on %d.%d (kind %d) at %.1f %.1f %.1f, mass %.0f%s\n", k, i, impact_kind, position.x, position.y,
           position.z, mass, hit ? ": hit" : "");
}
