/*
 * Makes and frees the parade and edibles managers of a block, and turns the events they queue into
 * effects, sounds, awards, scores and changes to the monsters. In a step a manager is updated, its
 * queue is drained into the matching event handler, and only then are the effects moved to where
 * their objects now are. Effects that follow something are listed in the Game's street lists, one
 * for each manager. Each manager's pointer is held both by the World and by its scene, and the two
 * are set and cleared together.
 */
#include "game/street_events.h"

#include <cstdio>
#include <cstring>

#include "common/whole_number.h"
#include "building/building.h"
#include "building/occupants.h"
#include "common/trace.h"
#include "game/flow_hooks.h"
#include "game/follow_lists.h"
#include "game/game.h"
#include "game/host_callbacks.h"
#include "game/world_objects.h"
#include "hud/hud_popups.h"
#include "military/combat_scoring.h"
#include "military/weapon_slots.h"
#include "monster/attacks.h"
#include "monster/health.h"
#include "monster/monster_nodes.h"
#include "monster/script_events.h"
#include "render/fx/effect_manager.h"
#include "street/edibles.h"
#include "street/parade.h"
#include "world/effect_placement.h"
#include "world/flow_director.h"
#include "world/object_sounds.h"
#include "world/world_players.h"

namespace {

constexpr float POPUP_SIZE = 1.0f;
constexpr int POPUP_WHITE = 2;

// The slot an event's monster names: outside the players it is player 0's.
MonsterSlot* event_slot(Game* g, int monster) {
  const int players = world_player_count(&g->world);
  return &g->slots[monster >= 0 && monster < players ? monster : 0];
}

// A parade object's matrix as a position and its normalised axes (an axis of length 0.000001
// or less is its unit axis).
void object_frame(const ParadeObject* o, float position[3], float axes[9]) {
  world_effect_axes(&o->world, axes);
  // Elements 12 to 14 of the matrix hold its translation.
  for (int r = 0; r < 3; r++) position[r] = o->world.m[12 + r];
}

// The last entry fills the gap, so the order is not kept and a loop that removes entry i must look
// at i again before moving on. The index must be that of a listed entry.
void remove_parade_entry(StreetEventLists* l, int i) { l->parade[i] = l->parade[--l->parade_count]; }
void remove_edible_entry(StreetEventLists* l, int i) { l->edible[i] = l->edible[--l->edible_count]; }

// Starts a parade event's effect at the event's position, turned with the object when there is
// one. The offset listed with it is a plain difference in world axes: an effect at x 12 on an
// object at x 10 stays 2 further along x, however the object turns.
void parade_effect(Game* g, const ParadeEvent* e) {
  World* w = &g->world;
  EffectManager* fx = w->effect_manager;
  if (!fx) return;
  const float at[3] = {e->position.x, e->position.y, e->position.z};
  const ParadeObject* o = e->object >= 0 ? parade_get(w->parade, e->object) : nullptr;
  if (!o) {
    // Not followed: a looping one could never be stopped.
    follow_refuse_unlisted(fx, fx_start(fx, e->name, at, nullptr, 1.0f));
    return;
  }
  float position[3], axes[9];
  object_frame(o, position, axes);
  const EffectHandle h = fx_start_attached(fx, e->name, at, axes, 1.0f);
  StreetEventLists* l = &g->street_lists;
  if (follow_admit_effect(fx, h, l->parade, &l->parade_count, GAME_PARADE_EFFECTS))
    l->parade[l->parade_count++] = ParadeEffectEntry{h,
                                                     e->object,
                                                     0,
                                                     {at[0] - o->position.x, at[1] - o->position.y, at[2] - o->position.z}};
}

// A parameter of 0 takes the object's challenge markers away; any other value puts one on it.
void parade_challenge_effect(Game* g, const ParadeEvent* e) {
  World* w = &g->world;
  EffectManager* fx = w->effect_manager;
  StreetEventLists* l = &g->street_lists;
  if (e->param == 0) {
    for (int i = 0; i < l->parade_count;) {
      // The challenge flag keeps the object's ordinary effects out of this, as they share the
      // list.
      if (l->parade[i].object != e->object || !l->parade[i].challenge) {
        i++;
        continue;
      }
      if (fx) fx_stop(fx, l->parade[i].handle);
      remove_parade_entry(l, i);
    }
    return;
  }
  const ParadeObject* o = parade_get(w->parade, e->object);
  // Room is checked before the marker is started, because a marker that is not listed could not be
  // found again to stop it. The object is tested for null ahead of the checks that read it.
  if (!fx || !o || o->mode == PARADE_REMOVED || !challenge_names_target(&w->challenge, o->name) ||
      !follow_effect_room(fx, l->parade, &l->parade_count, GAME_PARADE_EFFECTS))
    return;
  float position[3], axes[9];
  object_frame(o, position, axes);
  const EffectHandle h = fx_start_attached(fx, e->name, position, axes, 1.0f);
  // A negative handle means that nothing started, so there is nothing to follow. The marker sits
  // at the object's own origin, hence the zero offset.
  if (h >= 0) l->parade[l->parade_count++] = ParadeEffectEntry{h, e->object, 1, {0.0f, 0.0f, 0.0f}};
}

// Sets a parade object's weapon slot from the event. The slot's owner number is
// PARADE_WEAPON_OWNER plus the object's index, and update_biker_weapons must use the same sum to
// reach the same slot.
void biker_weapon(Game* g, const ParadeEvent* e) {
  World* w = &g->world;
  if (!w->units) return;
  const ParadeObject* o = parade_get(w->parade, e->object);
  // The property set stays empty when the event has no name, the object is not found or the object
  // has no set of its own.
  const PropertySet set = e->name && o && o->set.offset ? props_find_set(o->set, "Weapon|RifleWeapon") : PropertySet{};
  weapon_slot_set(w->units, PARADE_WEAPON_OWNER + e->object, set, o ? &o->world : nullptr, e->monster > 0 ? e->monster : 0);
}

// Each parade effect follows its object while both live; a challenge marker and a looping effect
// stop with it, a one-shot is left to end where it is.
void follow_parade_effects(Game* g) {
  World* w = &g->world;
  EffectManager* fx = w->effect_manager;
  StreetEventLists* l = &g->street_lists;
  for (int i = 0; i < l->parade_count;) {
    const ParadeEffectEntry* f = &l->parade[i];
    const ParadeObject* o = parade_get(w->parade, f->object);
    // An entry is kept only while its object is there and not removed and its effect is still
    // alive; failing any of these it leaves the list.
    if (o && o->mode != PARADE_REMOVED && fx && fx_is_alive(fx, f->handle)) {
      float position[3], axes[9];
      object_frame(o, position, axes);
      const float at[3] = {o->position.x + f->offset[0], o->position.y + f->offset[1], o->position.z + f->offset[2]};
      fx_attach(fx, f->handle, at, axes);
      i++;
      continue;
    }
    if (f->challenge && fx) fx_stop(fx, f->handle);
    else follow_object_gone(fx, f->handle);
    remove_parade_entry(l, i);
  }
}

// Puts each held parade object at the lift point of the monster holding it. A negative hold means
// empty hands, and a lift point that cannot be had leaves the object unplaced for this step.
void hold_parade_objects(Game* g, float dt) {
  World* w = &g->world;
  for (int p = 0; p < world_player_count(w); p++) {
    MonsterSlot* s = &g->slots[p];
    Mat4 hand;
    if (s->holds[HOLD_PARADE] >= 0 && monster_lift_point(s, w, &hand) == 0)
      parade_hold(w->parade, s->holds[HOLD_PARADE], &hand, s->mirrored, dt);
  }
}

// The bikers with a drawn weapon aim it with their hands.
void update_biker_weapons(Game* g) {
  World* w = &g->world;
  for (int i = 0; w->units && i < parade_count(w->parade); i++) {
    const ParadeObject* o = parade_get(w->parade, i);
    if (o->kind != PARADE_BIKER || !o->weapon_out) continue;
    // The tag packs the index into the low 24 bits and the collider kind into the top 8, so index
    // 5 gives the kind times 16777216, plus 5.
    const int tag = (int)(((uint32_t)i & 0xFFFFFFu) | ((uint32_t)COLLIDER_PARADE << 24));
    weapon_slot_update(w->units, PARADE_WEAPON_OWNER + i, &o->world, tag, o->anim_time, o->anim_length);
  }
}

void edible_effect(Game* g, const EdibleEvent* e) {
  World* w = &g->world;
  EffectManager* fx = w->effect_manager;
  if (!fx) return;
  const PowerupActor* a = e->actor >= 0 ? edibles_get_actor(w->edibles, e->actor) : nullptr;
  // The actor's present position is preferred, as it is the one the effect will follow; the
  // event's own serves when there is no actor.
  const Vec3 p = a ? a->position : e->position;
  const float at[3] = {p.x, p.y, p.z};
  const EffectHandle h = fx_start(fx, e->name, at, nullptr, 1.0f);
  StreetEventLists* l = &g->street_lists;
  // Without an actor nothing follows it, nor finds it to stop it: a looping one is refused.
  if (!a) follow_refuse_unlisted(fx, h);
  else if (follow_admit_effect(fx, h, l->edible, &l->edible_count, GAME_EDIBLE_EFFECTS))
    l->edible[l->edible_count++] = EdibleEffectEntry{h, e->actor, e->serial, {0.0f, 0.0f, 0.0f}};
}

// Moves each listed effect with its actor. Only the position is passed on, so unlike the parade's
// effects these do not turn with what they follow.
void follow_edible_effects(Game* g) {
  World* w = &g->world;
  EffectManager* fx = w->effect_manager;
  StreetEventLists* l = &g->street_lists;
  for (int i = 0; i < l->edible_count;) {
    const EdibleEffectEntry* f = &l->edible[i];
    const PowerupActor* a = edibles_get_actor(w->edibles, f->actor);
    if (a && a->state != POWERUP_REMOVED && fx && fx_is_alive(fx, f->handle)) {
      const float at[3] = {a->position.x + f->offset[0], a->position.y + f->offset[1], a->position.z + f->offset[2]};
      fx_set_position(fx, f->handle, at);
      i++;
      continue;
    }
    follow_object_gone(fx, f->handle);  // a looping one stops with its actor
    remove_edible_entry(l, i);
  }
}

// The queue drained 64 at a time until none is left, each event carried out.
void drain_parade_events(Game* g) {
  ParadeEvent batch[DISPATCH_PARADE_BATCH];
  for (int n; (n = parade_pop_events(g->world.parade, batch, DISPATCH_PARADE_BATCH)) > 0;)
    for (int i = 0; i < n; i++) game_handle_parade_event(g, &batch[i]);
}

// The occupant slot of a new item cell takes its actor; the count of cells without a slot.
int tell_occupants(WorldScene* scene, const EdiblesManager* m, int first, int building) {
  int unmatched = 0;
  const DamageGrid* grid = &scene->buildings[building].grid;
  // Cells from first on are those just added for this building; earlier ones belong to buildings
  // already done.
  for (int k = first; k < edibles_cell_count(m); k++) {
    const EdibleCell* c = edibles_get_cell(m, k);
    OccupantSlot* slot = nullptr;
    for (int i = 0; i < scene->occupant_slot_count && !slot; i++) {
      OccupantSlot* s = &scene->occupant_slots[i];
      // The row is checked against its range before it is turned into a storey index. The first
      // slot that matches building, column and storey is taken.
      if (s->building == building && s->column == c->column && s->row >= 0 && s->row < BDMG_MAX_ROWS &&
          bdmg_storey_index(grid, s->row) == c->storey_row)
        slot = s;
    }
    // Set-up hands the slot the cell's actor, not its type: -1 for every cell this early.
    if (slot)
      slot->order_key = c->actor;
    else
      unmatched++;
  }
  return unmatched;
}

}  // namespace

// Builds the block's edibles together with the window occupants. The old manager is freed and both
// pointers are cleared before the early returns, so an unloaded block or a failed creation leaves
// no stale pointer behind.
void game_edibles_set_up(Game* g) {
  World* w = &g->world;
  WorldScene* scene = &w->scene;
  edibles_free(w->edibles);
  w->edibles = nullptr;
  scene->edibles = nullptr;
  g->street_lists.edible_count = 0;
  if (!w->loaded) return;
  EdiblesHostOps ops;
  host_ops_fill_edibles(&ops, g);
  EdiblesManager* m = edibles_new(&ops);
  if (!m) return;
  edibles_load(m, scene->block_definition);
  for (int i = 0; i < scene->building_count; i++) {
    const Building* b = &scene->buildings[i];
    // Taken before the building is filled, this count marks where its own cells begin.
    const int first = edibles_cell_count(m);
    // The occupant slots must be built before tell_occupants searches them, and the cells must be
    // filled before it walks them. What it returns, the number of cells that found no slot, is the
    // amount then reserved.
    occupants_build_for_building(scene, i);
    edibles_fill_building(m, i, b->instance_set, b->template_set, b->grid.front_columns, b->grid.storey_count);
    occupants_reserve(scene, tell_occupants(scene, m, first, i));
  }
  // Sorting waits until every building has added its slots, and only then is the scene marked
  // ready.
  occupants_sort_queue(scene);
  scene->occupants_ready = 1;
  if (trace_on(TRACE_ALL)) {
    int military = 0;
    for (int i = 0; i < scene->occupant_slot_count; i++) military += scene->occupant_slots[i].military;
    std::printf("window slots: %d civilian, %d military; the list %d long, the soldiers' turn its first %d, the "
                "civilians' the %d after\n",
                scene->occupant_slot_count - military, military, scene->spawn_order_length, scene->spawn_soldiers,
                scene->spawn_civilians);
  }
  // The manager is published before the cryotubes are placed, since that call is given only the
  // Game and has to find the manager through it.
  w->edibles = m;
  scene->edibles = m;
  world_place_cryotubes(g);
  if (trace_on(TRACE_ALL)) std::printf("edibles: %d kinds, %d slots\n", edibles_type_count(m), edibles_cell_count(m));
}

void game_parade_set_up(Game* g) {
  World* w = &g->world;
  parade_free(w->parade);
  w->parade = nullptr;
  w->scene.parade = nullptr;
  // Every slot is cleared, not just those of the present players, because an index into the old
  // manager means nothing in the new one.
  for (MonsterSlot& s : g->slots) s.holds[HOLD_PARADE] = -1;
  g->street_lists.parade_count = 0;
  if (!w->loaded) return;
  ParadeHostOps ops;
  host_ops_fill_parade(&ops, g);
  ParadeManager* p = parade_new(&ops);
  if (!p) return;
  parade_set_physics_world(p, &w->collision);
  const int n = parade_load(p, w->scene.block_definition);
  if (trace_on(TRACE_ALL)) std::printf("parade: %d objects\n", n);
  // Spawning starts switched on only when there is no flow director.
  parade_enable_spawns(p, w->flow ? 0 : 1);
  w->parade = p;
  w->scene.parade = p;
}

// Empties the effect list without stopping the effects in it; they are merely no longer followed.
void game_parade_free(Game* g) {
  World* w = &g->world;
  parade_free(w->parade);
  w->parade = nullptr;
  w->scene.parade = nullptr;
  g->street_lists.parade_count = 0;
}

void game_edibles_free(Game* g) {
  World* w = &g->world;
  edibles_free(w->edibles);
  w->edibles = nullptr;
  w->scene.edibles = nullptr;
  g->street_lists.edible_count = 0;
}

void game_street_modules_free(Game* g) {
  game_parade_free(g);
  game_edibles_free(g);
}

// The parade's full step. The order matters: draining first lets a removal clear the monsters'
// holds and lets new effects join the list, then the held objects are placed, and last the effects
// and weapons read the places the objects have ended up in.
void game_parade_step(Game* g, float dt) {
  World* w = &g->world;
  ParadeManager* p = w->parade;
  if (!p) return;
  // Without a flow director the parade is run as if in play.
  parade_set_flow_state(p, w->flow ? flow_state(w->flow) : FLOW_PLAY);
  parade_update(p, dt, g->monster_views, g->monster_view_count, w->camera_pose[0]);
  drain_parade_events(g);
  hold_parade_objects(g, dt);
  follow_parade_effects(g);
  update_biker_weapons(g);
}

// A reduced step that gives the parade no monster views and takes the focus from the caller
// instead of the camera. Held objects and biker weapons are left out.
void game_parade_view_step(Game* g, float dt, float focus_x) {
  ParadeManager* p = g->world.parade;
  if (!p) return;
  parade_update(p, dt, nullptr, 0, focus_x);
  drain_parade_events(g);
  follow_parade_effects(g);
}

// Only advances the edibles; the events this queues wait for game_edibles_drain.
void game_edibles_update(Game* g, float dt) { powerup_update(g->world.edibles, dt); }

// Draining comes before following, so an effect started by this drain is placed on its actor in
// the same call.
void game_edibles_drain(Game* g) {
  World* w = &g->world;
  if (!w->edibles) return;
  EdibleEvent batch[DISPATCH_EDIBLE_BATCH];
  for (int n; (n = edibles_pop_events(w->edibles, batch, DISPATCH_EDIBLE_BATCH)) > 0;)
    for (int i = 0; i < n; i++) game_handle_edible_event(g, &batch[i]);
  follow_edible_effects(g);
}

void game_handle_parade_event(Game* g, const ParadeEvent* e) {
  World* w = &g->world;
  // An event that names no valid player falls back on player 0's slot, so the cases below can use
  // s without a null test.
  MonsterSlot* s = event_slot(g, e->monster);
  const float at[3] = {e->position.x, e->position.y, e->position.z};
  switch (e->kind) {
    case PARADE_EVENT_EFFECT: parade_effect(g, e); break;
    case PARADE_EVENT_SOUND: world_play_sound_on_object(w, WOBJ_PARADE, e->object, e->name, e->param, at); break;
    case PARADE_EVENT_MONSTER_VOICE: {
      // The voice comes from the monster itself, so its position is used and not the event's.
      const float monster_at[3] = {s->x, s->y, s->z};
      world_play_sound_on_object(w, WOBJ_MONSTER, s->player_index, e->name, 0, monster_at);
      break;
    }
    case PARADE_EVENT_AWARD:
      // With units the award is worked out from the event's property set. Without them the event's
      // own two numbers go straight to health and energy, and the eating is counted for the
      // challenge here.
      if (w->units) {
        units_award_from_props(w->units, (unsigned)s->player_index, e->set, (unsigned)e->param);
      } else {
        monster_add_health_energy(s, w, e->floats[0], e->floats[1]);
        monster_count_challenge_eat(w, e->name, whole_number(e->value));
      }
      break;
    case PARADE_EVENT_SCORE:
      if (w->flow) flow_add_score(w->flow, s->player_index, e->param, whole_number(e->value));
      break;
    case PARADE_EVENT_FART: monster_do_fart(s, w); break;
    case PARADE_EVENT_BIKER_WEAPON: biker_weapon(g, e); break;
    case PARADE_EVENT_REMOVED:
      // Every player holding the object lets go of it, so that hold_parade_objects, which runs
      // after the drain, does not place an object that is gone.
      for (int p = 0; p < world_player_count(w); p++)
        if (g->slots[p].holds[HOLD_PARADE] == e->object) g->slots[p].holds[HOLD_PARADE] = -1;
      break;
    case PARADE_EVENT_CHALLENGE_EFFECT: parade_challenge_effect(g, e); break;
    case PARADE_EVENT_CONTACT: world_impact_on_object(g, e->collider, e->param, e->position, e->value); break;
    default: break;
  }
  if (trace_on(TRACE_ALL))
    std::printf("  parade event %d (%s) from %d\n", e->kind, e->name ? e->name : "-", e->object);
}

void game_handle_edible_event(Game* g, const EdibleEvent* e) {
  World* w = &g->world;
  MonsterSlot* s = event_slot(g, e->monster);
  const float at[3] = {e->position.x, e->position.y, e->position.z};
  switch (e->kind) {
    case EDIBLE_EVENT_EFFECT_START: edible_effect(g, e); break;
    case EDIBLE_EVENT_EFFECT_STOP: {
      StreetEventLists* l = &g->street_lists;
      // The event's serial is compared with the key stored when the effect was listed. The first
      // match is stopped and the search ends there, which also makes it harmless that the removal
      // reorders the list.
      for (int i = 0; i < l->edible_count; i++) {
        if (l->edible[i].key != e->serial) continue;
        if (w->effect_manager) fx_stop(w->effect_manager, l->edible[i].handle);
        remove_edible_entry(l, i);
        break;
      }
      break;
    }
    case EDIBLE_EVENT_SOUND: world_play_sound_on_object(w, WOBJ_EDIBLE, e->actor, e->name, 0, at); break;
    case EDIBLE_EVENT_REACTION:
      // A monster without health, or one not set up, does not react.
      if (s->health > 0.0f && s->set_up) monster_request_node(s, w, e->name);
      break;
    case EDIBLE_EVENT_SPEED_FACTOR: monster_energy_set_pair(&s->energy_state, e->value, e->values[0]); break;
    case EDIBLE_EVENT_AWARD:
      // As for the parade, the property set is used when there are units and the event's two
      // numbers when there are none, but no eating is counted for the challenge in this case.
      if (w->units)
        units_award_from_props(w->units, (unsigned)s->player_index, e->set, (unsigned)e->category);
      else
        monster_add_health_energy(s, w, e->values[0], e->values[1]);
      break;
    case EDIBLE_EVENT_SCORE_POPUP:
      if (w->main_hud) hud_add_score_popup(w->main_hud, whole_number(e->value), at, POPUP_WHITE, POPUP_SIZE);
      break;
    case EDIBLE_EVENT_MESSAGE:
      if (w->main_hud) hud_show_banner_simple(w->main_hud, e->name, e->values, e->value, e->name2);
      break;
    case EDIBLE_EVENT_MONSTER_FUNCTION: monster_do_gag(s, w, e->name); break;
    case EDIBLE_EVENT_LANDED: game_reveal_found(g, at); break;
    default: break;
  }
  // Kinds numbered below the sound event are left out of the trace.
  if (trace_on(TRACE_ALL) && e->kind >= EDIBLE_EVENT_SOUND)
    std::printf("  edible event %d (%s) from %d\n", e->kind, e->name ? e->name : "-", e->actor);
}
