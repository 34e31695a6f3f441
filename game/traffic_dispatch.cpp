/*
 * Runs a street traffic module for the game: makes and frees it, steps it, and turns the events it
 * queues into effects, sounds, blows, building damage and awards. Each step updates the module
 * first and then empties its queue through one switch, so the handlers act on vehicles that may
 * already have changed. Started effects go into a list in the game, which the event handlers fill
 * and a follow pass keeps on the vehicles. Vehicles are named by slot index plus serial, since a
 * slot can be taken by another vehicle.
 */
#include "game/traffic_dispatch.h"

#include <cmath>
#include <cstdio>

#include "building/building.h"
#include "common/trace.h"
#include "common/whole_number.h"
#include "game/game.h"
#include "game/follow_lists.h"
#include "game/host_callbacks.h"
#include "game/world_objects.h"
#include "monster/attacks.h"
#include "monster/health.h"
#include "monster/monster_nodes.h"
#include "monster/script_events.h"
#include "render/fx/effect_manager.h"
#include "street/traffic.h"
#include "world/challenge.h"
#include "world/object_sounds.h"
#include "world/world.h"
#include "world/world_players.h"

namespace {

// Makes an index that can be used on the slots: with two players 1 stays 1, while -1 and 5 both
// become 0, the first monster.
int event_player(const World* w, int player) {
  return player < 0 || player >= world_player_count(w) ? 0 : player;
}

// The last entry fills the gap, so the order changes: removing 0 from A, B, C leaves C, B. A loop
// that removes must look at the same index again.
void remove_entry(TrafficEffectList* list, int i) { list->entries[i] = list->entries[--list->count]; }

// A vehicle's current axes: the rotation part of its step matrix.
void axes_of(const Mat4* m, float frame[9]) {
  // Axis k lies at 4k in the matrix and at 3k in the frame, so the fourth float of each axis is
  // skipped and the position at 12 to 14 is left out.
  for (int k = 0; k < 3; k++)
    for (int r = 0; r < 3; r++) frame[3 * k + r] = m->m[4 * k + r];
}

void frame_of(const Vec3 axes[3], float frame[9]) {
  for (int k = 0; k < 3; k++) {
    frame[3 * k] = axes[k].x;
    frame[3 * k + 1] = axes[k].y;
    frame[3 * k + 2] = axes[k].z;
  }
}

// Starts the effect in one of three ways: on the muzzle, on the vehicle's own position, or free at
// the event's position and direction. Only the first stores an offset other than zero.
void start_effect(Game* g, const VehicleEvent* e) {
  World* w = &g->world;
  EffectManager* fx = w->effect_manager;
  if (!fx) return;
  // The vehicle the event names, while its slot still holds it.
  const Vehicle* v = e->object >= 0 ? traffic_get(w->traffic, e->object) : nullptr;
  if (v && v->serial != e->serial) v = nullptr;
  float frame[9];
  Vec3 offset = vec3(0.0f, 0.0f, 0.0f);
  EffectHandle h;
  if (v && v->fire_effect == e->id) {
    // The fire truck's spray follows its firing frame from the muzzle.
    frame_of(v->firing_frame, frame);
    const float at[3] = {e->position.x, e->position.y, e->position.z};
    h = fx_start_attached(fx, e->name, at, frame, 1.0f);
    // Kept as a difference in world axes, which follow_effects adds to the vehicle's later
    // position without turning it.
    offset = vec3_sub(e->position, v->position);
  } else if (v) {
    axes_of(&v->matrix, frame);
    const float at[3] = {v->position.x, v->position.y, v->position.z};
    h = fx_start_attached(fx, e->name, at, frame, 1.0f);
  } else {
    const float at[3] = {e->position.x, e->position.y, e->position.z};
    const float dir[3] = {e->direction.x, e->direction.y, e->direction.z};
    h = fx_start(fx, e->name, at, dir, 1.0f);
    // Its vehicle went before it started (another holds its slot): it stops with it.
    if (e->object >= 0) follow_object_gone(fx, h);
  }
  TrafficEffectList* list = &g->traffic_effects;
  // The append below has no bound check of its own and relies on an admitted effect having a free
  // place in the list.
  if (!follow_admit_effect(fx, h, list->entries, &list->count, GAME_TRAFFIC_EFFECTS)) return;
  list->entries[list->count++] =
      TrafficEffectEntry{e->id, h, v ? e->object : -1, v ? v->serial : 0, {offset.x, offset.y, offset.z}};
}

// Ends the first entry with that key and no other; a key that is not in the list does nothing.
void stop_effect(Game* g, int32_t key) {
  TrafficEffectList* list = &g->traffic_effects;
  for (int i = 0; i < list->count; i++) {
    if (list->entries[i].key != key) continue;
    if (g->world.effect_manager) fx_stop(g->world.effect_manager, list->entries[i].handle);
    remove_entry(list, i);
    return;
  }
}

void building_hit(Game* g, const VehicleEvent* e) {
  WorldScene* scene = &g->world.scene;
  // A building index outside the block, below 0 as well, names no building.
  if (e->object < 0 || e->object >= scene->building_count || !scene->buildings) return;
  Building* b = &scene->buildings[e->object];
  if (b->grid.state != BUILDING_STANDING) return;
  // Cleared before the damage, so the hit does not run with an earlier hitter's index still in
  // place.
  b->last_hitter = -1;
  bdmg_hit(&b->grid, e->position, e->value);
}

// Each monster holding a vehicle carries it at its lift point.
void place_held_vehicles(Game* g, float dt) {
  World* w = &g->world;
  for (int p = 0; p < world_player_count(w); p++) {
    MonsterSlot* s = &g->slots[p];
    Mat4 lift;
    // The matrix has no value until monster_lift_point returns 0, so on any other result the
    // vehicle is left where it is this step.
    if (s->holds[HOLD_VEHICLE] < 0 || monster_lift_point(s, w, &lift) != 0) continue;
    traffic_hold(w->traffic, s->holds[HOLD_VEHICLE], &lift, s->mirrored, dt);
  }
}

// The traffic effects follow their vehicles; an ended one is dropped, and when its vehicle goes
// (removed, or its slot taken by another) a looping one stops and a one-shot stays where it is
// until it ends.
void follow_effects(Game* g) {
  World* w = &g->world;
  EffectManager* fx = w->effect_manager;
  TrafficEffectList* list = &g->traffic_effects;
  for (int i = 0; i < list->count;) {
    TrafficEffectEntry* n = &list->entries[i];
    // Without an effect manager every entry is dropped. The index stays put after a removal,
    // because the last entry now stands there.
    if (!fx || !fx_is_alive(fx, n->handle)) {
      remove_entry(list, i);
      continue;
    }
    if (n->vehicle >= 0) {
      const Vehicle* v = traffic_get(w->traffic, n->vehicle);
      if (!v || v->mode == VEHICLE_REMOVED || v->serial != n->serial) {
        // Letting go here makes the call below happen once; later steps only wait for the effect
        // to end.
        n->vehicle = -1;
        follow_object_gone(fx, n->handle);
      } else {
        Mat4 m;
        traffic_render_matrix(w->traffic, n->vehicle, &m);
        // A vehicle at (10, 4, 0) with offset (1, 0, 2) puts the effect at (11, 4, 2).
        const float at[3] = {m.m[12] + n->offset[0], m.m[13] + n->offset[1], m.m[14] + n->offset[2]};
        float frame[9];
        // The same choice as in start_effect, so a spray keeps the firing frame it started with
        // rather than the body's axes.
        if (v->fire_effect == n->key) frame_of(v->firing_frame, frame);
        else axes_of(&m, frame);
        fx_attach(fx, n->handle, at, frame);
      }
    }
    i++;
  }
}

// Without this a monster would go on holding the index, and the next vehicle in that slot would be
// placed in its hand.
void clear_vehicle_holds(Game* g, int vehicle) {
  for (int p = 0; p < world_player_count(&g->world); p++)
    if (g->slots[p].holds[HOLD_VEHICLE] == vehicle) g->slots[p].holds[HOLD_VEHICLE] = -1;
}

// A street row's table of the block definitions now in the scene: the current block, the next
// one and the one after.
void load_zones(Traffic* traffic, const WorldScene* scene, unsigned first) {
  // A definition whose offset is 0 is passed over, and the index stays within both the zones and
  // the definitions.
  for (unsigned z = first; z < TRAFFIC_ZONES && z < WORLD_BLOCK_DEFINITIONS; z++)
    if (scene->block_definitions[z].offset) traffic_load_zone(traffic, z, scene->block_definitions[z]);
}

// The queue drained 64 at a time until none is left, each event carried out.
void drain_events(Game* g) {
  VehicleEvent batch[DISPATCH_TRAFFIC_BATCH];
  for (int n; (n = traffic_pop_events(g->world.traffic, batch, DISPATCH_TRAFFIC_BATCH)) > 0;)
    for (int i = 0; i < n; i++) game_handle_traffic_event(g, &batch[i]);
}

}  // namespace

void game_vehicle_award(Game* g, MonsterSlot* slot, const VehicleEvent* e) {
  World* w = &g->world;
  if (e->id != 0) return;  // the military scoring took it
  monster_add_health_energy(slot, w, e->a, e->b);
  // The counting is part of the condition and must stay ahead of trace_on, or the challenge would
  // count only while tracing.
  if (e->name && challenge_count_event(&w->challenge, e->name, whole_number(e->value)) > 0 && trace_on(TRACE_ALL))
    std::printf("  challenge: %s counted, %d/%d%c", e->name, challenge_total_progress(&w->challenge),
                challenge_total_required(&w->challenge), '\n');
}

void game_traffic_set_up(Game* g, int continuing) {
  World* w = &g->world;
  WorldScene* scene = &w->scene;
  // The journey has to be read before game_traffic_free below takes the old module away.
  if (!continuing) g->kept_hidden_vehicle = HiddenVehicleState{};
  else traffic_save_hidden_vehicle(w->traffic, &g->kept_hidden_vehicle);
  game_traffic_free(g);
  // Holds are indices into the old module, so they are cleared even when no new one is made.
  for (MonsterSlot& s : g->slots) s.holds[HOLD_VEHICLE] = s.holds[HOLD_RAIL_CAR] = -1;
  if (!w->loaded) return;
  TrafficHostOps ops;
  host_ops_fill_traffic(&ops, g);
  Traffic* traffic = traffic_new(&ops);
  if (!traffic) return;
  traffic_set_physics_world(traffic, &w->collision);
  // Only units that exist by now are handed over here, so they must be made before this call.
  if (w->units) traffic_set_military(traffic, w->units);
  load_zones(traffic, scene, 0);
  traffic_make_hidden_vehicle(traffic, w->hidden_vehicle_x, &g->kept_hidden_vehicle);
  for (int i = 0; i < scene->roof_missile_count && i < WORLD_MAX_ROOF_MISSILES; i++) {
    const RoofMissile* r = &scene->roof_missiles[i];
    traffic_spawn_vehicle(traffic, r->name, vec3(r->position[0], r->position[1], r->position[2]), r->yaw, r->building);
  }
  // Set last: until here both pointers are null, and code reaching traffic through the world finds
  // none during the set-up.
  w->traffic = traffic;
  scene->traffic = traffic;
}

void game_traffic_free(Game* g) {
  World* w = &g->world;
  traffic_free(w->traffic);
  w->traffic = nullptr;
  w->scene.traffic = nullptr;
  // Only the list is emptied; no effect is stopped here.
  g->traffic_effects.count = 0;
}

void game_traffic_leave_block(Game* g) {
  World* w = &g->world;
  g->traffic_effects.count = 0;
  if (!w->traffic) return;
  // Saved before the clear, which removes the hidden vehicle with the rest; it is then made again
  // from the saved state.
  traffic_save_hidden_vehicle(w->traffic, &g->kept_hidden_vehicle);
  traffic_clear(w->traffic);
  load_zones(w->traffic, &w->scene, 1);
  traffic_make_hidden_vehicle(w->traffic, w->hidden_vehicle_x, &g->kept_hidden_vehicle);
}

// The order matters: the drain clears holds on removed vehicles before the held ones are placed,
// and the effects come last so that they take the final positions, those started in this drain
// included.
void game_traffic_update(Game* g, float dt) {
  World* w = &g->world;
  if (!w->traffic) return;
  traffic_update(w->traffic, dt, g->monster_views, g->monster_view_count, g->building_views, g->building_view_count);
  drain_events(g);
  place_held_vehicles(g, dt);
  follow_effects(g);
}

// Held vehicles are not placed here, unlike in the full update.
void game_traffic_view_step(Game* g, float dt) {
  World* w = &g->world;
  if (!w->traffic) return;
  traffic_update(w->traffic, dt, nullptr, 0, nullptr, 0);
  drain_events(g);
  follow_effects(g);
}

void game_handle_traffic_event(Game* g, const VehicleEvent* e) {
  World* w = &g->world;
  // Looked up for every kind, also those that concern no monster, so the index must be valid
  // whatever the event carries.
  MonsterSlot* slot = &g->slots[event_player(w, e->monster)];
  switch (e->kind) {
    case TRAFFIC_EVENT_EFFECT_START: start_effect(g, e); break;
    case TRAFFIC_EVENT_EFFECT_STOP: stop_effect(g, e->id); break;
    case TRAFFIC_EVENT_SOUND: {
      const float at[3] = {e->position.x, e->position.y, e->position.z};
      world_play_sound_on_serial(w, WOBJ_VEHICLE, e->object, e->serial, e->name, e->parameter, at);
      break;
    }
    case TRAFFIC_EVENT_HIT_MONSTER: {
      const float blow[3] = {e->a, e->b, e->c};
      const float from[3] = {e->position.x, e->position.y, e->position.z};
      monster_take_hit(slot, w, e->name, e->value, e->parameter, blow, from);
      break;
    }
    case TRAFFIC_EVENT_HIT_BUILDING: building_hit(g, e); break;
    case TRAFFIC_EVENT_MONSTER_ACTION: monster_request_action(slot, w, e->parameter); break;
    // Replaces the velocity rather than adding to it.
    case TRAFFIC_EVENT_MONSTER_VELOCITY:
      slot->velocity[0] = e->a;
      slot->velocity[1] = e->b;
      slot->velocity[2] = e->c;
      break;
    // With a maximum of 100, health 90 and value 20 give 100, and health 30 and value -50 give 0.
    // A monster already at 0 is not raised again.
    case TRAFFIC_EVENT_MONSTER_HEALTH:
      // Held at 0 from below too: the dispatcher's own health change says "then at least 0".
      if (slot->health > 0.0f) slot->health = std::fmax(std::fmin(slot->health + e->value, monster_max_health(slot)), 0.0f);
      break;
    case TRAFFIC_EVENT_AWARD: game_vehicle_award(g, slot, e); break;
    case TRAFFIC_EVENT_MONSTER_TIMER: monster_delay_gag(slot, e->value); break;
    case TRAFFIC_EVENT_REMOVED: clear_vehicle_holds(g, e->object); break;
    case TRAFFIC_EVENT_CONTACT: world_impact_on_object(g, (uint32_t)e->id, e->parameter, e->position, e->value); break;
    default: break;
  }
  // Kinds numbered below the sound event are not traced.
  if (trace_on(TRACE_ALL) && e->kind >= TRAFFIC_EVENT_SOUND)
    std::printf("  vehicle event %d (%s) from %d\n", e->kind, e->name ? e->name : "-", e->object);
}
