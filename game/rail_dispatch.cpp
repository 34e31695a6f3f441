#include "game/rail_dispatch.h"

#include <cmath>
#include <cstdio>

#include "audio/voices.h"
#include "building/building.h"
#include "common/trace.h"
#include "game/game.h"
#include "game/follow_lists.h"
#include "game/host_callbacks.h"
#include "game/traffic_dispatch.h"
#include "game/world_objects.h"
#include "monster/attacks.h"
#include "monster/health.h"
#include "monster/monster_nodes.h"
#include "monster/script_events.h"
#include "render/fx/effect_manager.h"
#include "world/object_sounds.h"
#include "world/placed_objects.h"
#include "world/world.h"
#include "world/world_players.h"

namespace {

constexpr int RAIL_LIST_READ_MAX = 256;     // entries of one object list looked at
constexpr float KNOCK_MIN_SCALE = 0.3f;     // a smaller monster is not knocked down
constexpr float DEG_PER_RAD = 57.29578f;

int event_player(const World* w, int player) {
  return player < 0 || player >= world_player_count(w) ? 0 : player;
}

void frame_of(const Vec3 axes[3], float frame[9]) {
  for (int k = 0; k < 3; k++) {
    frame[3 * k] = axes[k].x;
    frame[3 * k + 1] = axes[k].y;
    frame[3 * k + 2] = axes[k].z;
  }
}

// The rail objects of one block's three object lists; `early` names the flag that a later block's
// entries need ("LoadWhenWaiting", "LoadWhenDistant"), null for the block itself.
void place_objects(Rail* rail, PropertySet def, const char* early, float y_shift) {
  static const char* const LISTS[] = {"ObjectInstance|", "AttackObjectInstance|", "XObjectInstance|"};
  static Property entries[RAIL_LIST_READ_MAX];
  for (const char* list : LISTS) {
    PropertySet owner{};
    const uint32_t n = props_find_all(def, list, &owner, entries, RAIL_LIST_READ_MAX);
    for (uint32_t i = 0; i < n; i++) {
      const PropertySet set = props_value_set(owner, entries[i]);
      if (early && !props_find_flag(set, early, 0)) continue;
      const char* name = props_find_string(set, "Name");
      if (!name || rail_kind_of(rail, name) < 0) continue;
      float at[3];
      world_object_location(set, at);
      at[1] += y_shift;
      const float heading = props_find_float_within(set, "ZRotation", 0.0f, -DATA_ANGLE_MAX, DATA_ANGLE_MAX) / DEG_PER_RAD;
      const int index = rail_create(rail, name, vec3(at[0], at[1], at[2]), heading, set);
      if (trace_on(TRACE_ALL)) std::printf("rail: %s at %.1f %.1f %.1f -> %d\n", name, at[0], at[1], at[2], index);
    }
  }
}

// What the rail reads of the first 64 buildings each step.
int fill_footprints(Game* g) {
  const WorldScene* scene = &g->world.scene;
  int n = 0;
  for (; n < scene->building_count && n < RAIL_MAX_FOOTPRINTS && scene->buildings; n++) {
    const DamageGrid* grid = &scene->buildings[n].grid;
    BuildingFootprint* f = &g->rail_footprints[n];
    f->low = grid->box_min;
    f->high = grid->box_max;
    f->rubble = grid->state == BUILDING_RUBBLE;
    f->sinking = grid->sinking_storey != -1;
  }
  return n;
}

// The object an event names, when its slot still holds it (a removed one too: its record stays
// readable until the slot is taken again).
const RailObject* event_object(Rail* rail, const VehicleEvent* e) {
  const RailObject* r = e->object >= 0 ? rail_get(rail, e->object) : nullptr;
  return r && r->serial == e->serial ? r : nullptr;
}

// A full list drops its ended entries before it takes another, each one's object told, so that
// the object's own list frees with this one.
void drop_ended_effects(Game* g) {
  EffectManager* fx = g->world.effect_manager;
  RailEffectList* list = &g->rail_effects;
  for (int i = 0; i < list->count;) {
    const RailEffectEntry* n = &list->entries[i];
    if (fx && fx_is_alive(fx, n->handle)) {
      i++;
      continue;
    }
    if (n->object >= 0) rail_effect_ended(g->world.rail, n->object, n->serial, n->key);
    list->entries[i] = list->entries[--list->count];
  }
}

void drop_ended_sounds(Game* g) {
  RailSoundList* list = &g->rail_sounds;
  for (int i = 0; i < list->count;) {
    const RailSoundEntry* n = &list->entries[i];
    if (snd_is_playing(n->sound)) {
      i++;
      continue;
    }
    rail_sound_ended(g->world.rail, n->object, n->serial, n->key);
    list->entries[i] = list->entries[--list->count];
  }
}

void start_effect(Game* g, const VehicleEvent* e, const RailObject* r) {
  EffectManager* fx = g->world.effect_manager;
  if (!fx) return;
  if (g->rail_effects.count >= GAME_RAIL_EFFECTS) drop_ended_effects(g);
  const float at[3] = {e->position.x, e->position.y, e->position.z};
  EffectHandle h;
  Vec3 offset = vec3(0.0f, 0.0f, 0.0f);
  if (r) {
    float frame[9];
    frame_of(r->rotation, frame);
    h = fx_start_attached(fx, e->name, at, frame, 1.0f);
    offset = vec3_in_frame(vec3_sub(e->position, r->position), r->rotation[0], r->rotation[1], r->rotation[2]);
  } else {
    const float dir[3] = {e->direction.x, e->direction.y, e->direction.z};
    h = fx_start(fx, e->name, at, dir, 1.0f);
    // Its object went before it started (another object holds its slot): it stops with it.
    if (e->object >= 0) follow_object_gone(fx, h);
  }
  RailEffectList* list = &g->rail_effects;
  if (!follow_admit_effect(fx, h, list->entries, &list->count, GAME_RAIL_EFFECTS)) {
    // Not listed: the object is told its id is over, so that its own list has room again.
    if (r) rail_effect_ended(g->world.rail, e->object, e->serial, e->id);
    return;
  }
  list->entries[list->count++] =
      RailEffectEntry{e->id, h, r ? e->object : -1, r ? r->serial : 0, {offset.x, offset.y, offset.z}};
}

void stop_effect(Game* g, int32_t key) {
  RailEffectList* list = &g->rail_effects;
  for (int i = 0; i < list->count; i++) {
    if (list->entries[i].key != key) continue;
    if (g->world.effect_manager) fx_stop(g->world.effect_manager, list->entries[i].handle);
    list->entries[i] = list->entries[--list->count];
    return;
  }
}

// A looping sound plays only when the list can hold it and its object is there to stop it.
void start_sound(Game* g, const VehicleEvent* e, const RailObject* r) {
  RailSoundList* list = &g->rail_sounds;
  SoundHandle s = 0;
  if (list->count >= GAME_RAIL_SOUNDS) drop_ended_sounds(g);
  if (r && follow_sound_room(list->entries, &list->count, GAME_RAIL_SOUNDS, &RailSoundEntry::sound)) {
    const float at[3] = {e->position.x, e->position.y, e->position.z};
    s = snd_play_at(e->name, at, 0.0f, 1, 1.0f);
  }
  if (s != 0) list->entries[list->count++] = RailSoundEntry{e->id, s, e->object, r->serial};
  else if (r) rail_sound_ended(g->world.rail, e->object, e->serial, e->id);
}

void stop_sound(Game* g, int32_t key) {
  RailSoundList* list = &g->rail_sounds;
  for (int i = 0; i < list->count; i++) {
    if (list->entries[i].key != key) continue;
    snd_stop(list->entries[i].sound);
    list->entries[i] = list->entries[--list->count];
    return;
  }
}

// Before each drain: a knock-down of the last step is under way while the monster still has
// its requested action, and over once it has none.
void advance_knock_states(Game* g) {
  const int players = world_player_count(&g->world);
  for (int p = 0; p < players; p++) {
    MonsterSlot* s = &g->slots[p];
    if (s->requested_action < 0) s->holds[HOLD_RAIL_STATE] = RAIL_KNOCK_NONE;
    else if (s->holds[HOLD_RAIL_STATE] == RAIL_KNOCK_THIS_STEP) s->holds[HOLD_RAIL_STATE] = RAIL_KNOCK_UNDER_WAY;
  }
}

void place_held_cars(Game* g, float dt) {
  World* w = &g->world;
  const int players = world_player_count(w);
  for (int p = 0; p < players; p++) {
    MonsterSlot* s = &g->slots[p];
    Mat4 lift;
    if (s->holds[HOLD_RAIL_CAR] < 0 || monster_lift_point(s, w, &lift) != 0) continue;
    rail_hold(w->rail, s->holds[HOLD_RAIL_CAR], &lift, s->mirrored, dt);
  }
}

// The object an entry follows while it is there: the same serial in its slot, not removed.
const RailObject* followed(Rail* rail, int32_t object, int32_t serial) {
  const RailObject* r = object >= 0 ? rail_get(rail, object) : nullptr;
  return r && r->serial == serial && r->mode != RAIL_REMOVED ? r : nullptr;
}

// The rail effects follow their objects; an ended one is dropped (its object told), and when its
// object goes a looping one stops and a one-shot stays where it is until it ends. The looping
// sounds move with their objects, are dropped once they end and stop when their object goes.
void follow_objects(Game* g) {
  World* w = &g->world;
  EffectManager* fx = w->effect_manager;
  RailEffectList* list = &g->rail_effects;
  for (int i = 0; i < list->count;) {
    RailEffectEntry* n = &list->entries[i];
    if (!fx || !fx_is_alive(fx, n->handle)) {
      if (n->object >= 0) rail_effect_ended(w->rail, n->object, n->serial, n->key);
      list->entries[i] = list->entries[--list->count];
      continue;
    }
    if (n->object >= 0) {
      if (!followed(w->rail, n->object, n->serial)) {
        n->object = -1;
        follow_object_gone(fx, n->handle);
      } else {
        Mat4 m;
        rail_render_matrix(w->rail, n->object, &m);
        const float* a = m.m;
        float at[3];
        for (int k = 0; k < 3; k++)
          at[k] = a[12 + k] + n->offset[0] * a[k] + n->offset[1] * a[4 + k] + n->offset[2] * a[8 + k];
        const float frame[9] = {a[0], a[1], a[2], a[4], a[5], a[6], a[8], a[9], a[10]};
        fx_attach(fx, n->handle, at, frame);
      }
    }
    i++;
  }
  RailSoundList* sounds = &g->rail_sounds;
  for (int i = 0; i < sounds->count;) {
    const RailSoundEntry* n = &sounds->entries[i];
    const RailObject* r = followed(w->rail, n->object, n->serial);
    if (r && snd_is_playing(n->sound)) {
      const float at[3] = {r->position.x, r->position.y, r->position.z};
      snd_set_position(n->sound, at);
      i++;
      continue;
    }
    if (r) rail_sound_ended(w->rail, n->object, n->serial, n->key);
    else snd_stop(n->sound);
    sounds->entries[i] = sounds->entries[--sounds->count];
  }
}

void clear_rail_holds(Game* g, int object) {
  for (int p = 0; p < world_player_count(&g->world); p++)
    if (g->slots[p].holds[HOLD_RAIL_CAR] == object) g->slots[p].holds[HOLD_RAIL_CAR] = -1;
}

}  // namespace

void game_rail_set_up(Game* g) {
  World* w = &g->world;
  WorldScene* scene = &w->scene;
  game_rail_free(g);
  // The sounds that followed the last block's objects end with it.
  object_sounds_stop_all(w);
  if (!w->loaded) return;
  RailHostOps ops;
  host_ops_fill_rail(&ops, g);
  Rail* rail = rail_new(&ops);
  if (!rail) return;
  rail_set_physics_world(rail, &w->collision);
  if (w->units) rail_set_military(rail, w->units);
  rail_load_spawners(rail, scene->block_definition);
  // Spawning runs from the start only when no flow director exists as the module is made; a
  // running director switches it with its activity events.
  rail_enable_spawners(rail, w->flow ? 0 : 1);
  static const char* const EARLY[WORLD_BLOCK_DEFINITIONS] = {nullptr, "LoadWhenWaiting", "LoadWhenDistant"};
  for (int i = 0; i < WORLD_BLOCK_DEFINITIONS; i++) {
    const PropertySet def = i == 0 ? scene->block_definition : scene->block_definitions[i];
    if (def.offset) place_objects(rail, def, EARLY[i], WORLD_BLOCK_SPACING * (float)i);
  }
  w->rail = rail;
  scene->rail = rail;
}

void game_rail_free(Game* g) {
  World* w = &g->world;
  rail_free(w->rail);
  w->rail = nullptr;
  w->scene.rail = nullptr;
  g->rail_effects.count = 0;
  // The looping sounds of the module's objects go with them.
  for (int i = 0; i < g->rail_sounds.count; i++) snd_stop(g->rail_sounds.entries[i].sound);
  g->rail_sounds.count = 0;
}

void game_rail_update(Game* g, float dt) {
  World* w = &g->world;
  if (!w->rail) return;
  g->rail_footprint_count = fill_footprints(g);
  rail_update(w->rail, dt, g->monster_views, g->monster_view_count, g->rail_footprints, g->rail_footprint_count);
  advance_knock_states(g);
  VehicleEvent batch[DISPATCH_RAIL_BATCH];
  for (int n; (n = rail_pop_events(w->rail, batch, DISPATCH_RAIL_BATCH)) > 0;)
    for (int i = 0; i < n; i++) game_handle_rail_event(g, &batch[i]);
  place_held_cars(g, dt);
  follow_objects(g);
}

void game_handle_rail_event(Game* g, const VehicleEvent* e) {
  World* w = &g->world;
  MonsterSlot* slot = &g->slots[event_player(w, e->monster)];
  const RailObject* r = e->object >= 0 ? rail_get(w->rail, e->object) : nullptr;
  int32_t* knock = &slot->holds[HOLD_RAIL_STATE];
  switch (e->kind) {
    case RAIL_EVENT_EFFECT_START: start_effect(g, e, event_object(w->rail, e)); break;
    case RAIL_EVENT_EFFECT_STOP: stop_effect(g, e->id); break;
    case RAIL_EVENT_SOUND_START: start_sound(g, e, event_object(w->rail, e)); break;
    case RAIL_EVENT_SOUND_STOP: stop_sound(g, e->id); break;
    case RAIL_EVENT_KNOCK_DOWN:
      // Ignored while the monster has an action to start already.
      if (slot->requested_action < 0 && !slot->dead && slot->scale >= KNOCK_MIN_SCALE) {
        monster_request_action(slot, w, e->parameter);
        *knock = RAIL_KNOCK_THIS_STEP;
      }
      break;
    case RAIL_EVENT_MONSTER_VELOCITY:
      if (*knock > RAIL_KNOCK_THIS_STEP) break;
      slot->velocity[0] = e->a;
      slot->velocity[1] = e->b;
      slot->velocity[2] = e->c;
      break;
    case RAIL_EVENT_MONSTER_HEALTH:
      // Held at 0 from below too: the dispatcher's own health change says "then at least 0".
      if (*knock <= RAIL_KNOCK_THIS_STEP && slot->health > 0.0f)
        slot->health = std::fmax(std::fmin(slot->health + e->value, monster_max_health(slot)), 0.0f);
      break;
    case RAIL_EVENT_PUSH:
      slot->x += e->a;
      slot->y += e->b;
      break;
    case RAIL_EVENT_AWARD: game_vehicle_award(g, slot, e); break;
    case RAIL_EVENT_REMOVED: clear_rail_holds(g, e->object); break;
    case RAIL_EVENT_CONTACT: world_impact_on_object(g, (uint32_t)e->id, e->parameter, e->position, e->value); break;
    default: break;  // a shape change: the attachment reads the object's shape
  }
  if (trace_on(TRACE_ALL) && e->kind != RAIL_EVENT_SOUND_START && e->kind != RAIL_EVENT_SOUND_STOP &&
      e->kind != RAIL_EVENT_PUSH)
    std::printf("  rail event %d (%s) from %d (%s) at %.1f %.1f %.1f\n", e->kind, e->name ? e->name : "-", e->object,
                r && r->name ? r->name : "-", e->position.x, e->position.y, e->position.z);
}
