#include "game/unit_dispatch.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/whole_number.h"
#include "audio/sound_program.h"
#include "audio/voices.h"
#include "building/building.h"
#include "building/occupants.h"
#include "common/trace.h"
#include "game/game.h"
#include "game/follow_lists.h"
#include "game/host_callbacks.h"
#include "game/world_objects.h"
#include "hud/hud_popups.h"
#include "military/unit_hits.h"
#include "military/unit_queries.h"
#include "military/units.h"
#include "military/units_update.h"
#include "monster/attacks.h"
#include "monster/health.h"
#include "monster/monster_nodes.h"
#include "monster/script_events.h"
#include "render/fx/effect_manager.h"
#include "street/street_objects.h"
#include "street/traffic.h"
#include "world/challenge.h"
#include "world/effect_placement.h"
#include "world/flow_director.h"
#include "world/object_sounds.h"
#include "world/world.h"
#include "world/world_players.h"

namespace {

constexpr float PLAY_HALF_WIDTH = 45.0f;
constexpr float POPUP_SIZE = 0.8f;
constexpr int NUKE_DAMAGE_TYPE = 8;

int event_player(const World* w, int player) {
  return player < 0 || player >= world_player_count(w) ? 0 : player;
}

void remove_entry(UnitEffectList* list, int i) { list->entries[i] = list->entries[--list->count]; }

int find_entry(const UnitEffectList* list, int32_t key) {
  for (int i = 0; i < list->count; i++)
    if (list->entries[i].key == key) return i;
  return -1;
}

// The unit as the effect placement reads it: its name, axes and position.
UnitPlacement placement_of(const MilitaryUnit* u) {
  UnitPlacement p{};
  p.name = u->name;
  for (int c = 0; c < 3; c++)
    for (int r = 0; r < 3; r++) p.axes[3 * c + r] = u->matrix.m[4 * c + r];
  p.position[0] = u->position.x;
  p.position[1] = u->position.y;
  p.position[2] = u->position.z;
  return p;
}

// The unit of that index and serial while its slot holds it, gone or not.
const MilitaryUnit* unit_of(Units* units, int index, int32_t serial) {
  const MilitaryUnit* u = units_get(units, index);
  return u && u->serial == serial ? u : nullptr;
}

const MilitaryUnit* live_unit(Units* units, int index, int32_t serial) {
  const MilitaryUnit* u = unit_of(units, index, serial);
  return u && u->state != UNIT_GONE ? u : nullptr;
}

// The first beam shot of that serial, or null.
const Shot* beam_shot(Units* units, int32_t serial) {
  for (int i = 0; i < shots_count(units); i++) {
    const Shot* s = shots_get(units, i);
    if (s->serial == serial && s->beam) return s;
  }
  return nullptr;
}

// A frame whose second axis is the direction (for an effect on a shot that is not there).
void frame_from_direction(const Vec3* direction, float frame[9]) {
  Vec3 d = *direction;
  const float dd = vec3_dot(d, d);
  d = dd < 0.000001f ? vec3(1.0f, 0.0f, 0.0f) : vec3_scale(d, 1.0f / std::sqrt(dd));
  const Vec3 up = std::fabs(d.z) < 0.95f ? vec3(0.0f, 0.0f, 1.0f) : vec3(1.0f, 0.0f, 0.0f);
  Vec3 a = vec3_cross(d, up);
  const float aa = vec3_dot(a, a);
  a = aa < 0.000001f ? vec3(1.0f, 0.0f, 0.0f) : vec3_scale(a, 1.0f / std::sqrt(aa));
  const Vec3 c = vec3_cross(a, d);
  const Vec3 axes[3] = {a, d, c};
  for (int k = 0; k < 3; k++) {
    frame[3 * k] = axes[k].x;
    frame[3 * k + 1] = axes[k].y;
    frame[3 * k + 2] = axes[k].z;
  }
}

void start_effect(Game* g, const UnitEvent* e) {
  World* w = &g->world;
  Units* units = w->units;
  // The event's unit while its slot holds it, also one that is gone: its effect starts on it, and
  // the follow lets go of it at once. A unit whose slot another took counts as gone as well.
  const MilitaryUnit* unit = unit_of(units, e->unit, e->unit_serial);
  if (e->param == 1 && (!unit || !challenge_names_target(&w->challenge, unit->name))) return;
  EffectManager* fx = w->effect_manager;
  if (!fx) return;
  const Shot* s = e->shot >= 0 ? beam_shot(units, e->shot) : nullptr;
  const float at[3] = {e->position.x, e->position.y, e->position.z};
  EffectHandle h;
  if (e->unit >= 0 && e->shot < 0 && unit) {
    const UnitPlacement p = placement_of(unit);
    float frame[9];
    Vec3 pos;
    world_effect_node_frame(w, e->unit, &p, e->node, e->offset, frame, &pos);
    const float where[3] = {pos.x, pos.y, pos.z};
    h = fx_start_attached(fx, e->name, where, frame, 1.0f);
  } else if (s) {
    h = fx_start_attached(fx, e->name, at, &s->frame[0].x, 1.0f);
  } else if (e->shot < 0) {
    const float dir[3] = {e->direction.x, e->direction.y, e->direction.z};
    h = fx_start(fx, e->name, at, dir, 1.0f);
  } else {
    float frame[9];
    frame_from_direction(&e->direction, frame);
    h = fx_start_attached(fx, e->name, at, frame, 1.0f);
  }
  UnitEffectList* list = &g->unit_effects;
  if (!follow_admit_effect(fx, h, list->entries, &list->count, GAME_UNIT_EFFECTS)) return;
  UnitEffectEntry* n = &list->entries[list->count++];
  *n = UnitEffectEntry{e->id, h, -1, 0, -1, -1, 0, {0, 0, 0}, 0.0f, 0.0f, 0.0f};
  if (e->unit < 0 && e->shot < 0) return;
  n->unit = e->shot >= 0 ? -1 : e->unit;
  n->unit_serial = e->unit_serial;
  n->shot = e->shot;
  n->node = e->node;
  n->stop_with_unit = e->stop_with_unit;
  if (unit && e->shot < 0) {
    n->offset[0] = e->offset.x;
    n->offset[1] = e->offset.y;
    n->offset[2] = e->offset.z;
  }
  EffectRod rod;
  if (s && fx->library && fxlib_bounds(fx->library, e->name, &rod)) {
    n->radius = rod.speed;  // the beam's growth a second
    n->reach = rod.reach;
  }
}

// A sound without a position; a looping one is kept until the attempt ends (or stopped at once
// when the list has no room for it).
void play_flat(Game* g, const char* name) {
  const SoundHandle h = snd_play(name, nullptr, 1.0f);
  if (h == 0 || !snd_sound_loops(name)) return;
  UnitFlatSoundList* list = &g->unit_flat_sounds;
  if (follow_sound_room(list->entries, &list->count, GAME_UNIT_FLAT_SOUNDS, &UnitFlatSound::sound)) {
    list->entries[list->count++].sound = h;
    return;
  }
  snd_stop(h);
  if (trace_on(TRACE_ALL)) std::printf("  army sound %s loops, no room: stopped\n", name);
}

void sound(Game* g, const UnitEvent* e) {
  World* w = &g->world;
  const float at[3] = {e->position.x, e->position.y, e->position.z};
  if (e->param == 2) play_flat(g, e->name);
  else if (e->unit >= 0 && e->param == 0) world_stop_object_sound(w, WOBJ_UNIT, e->unit, e->name);
  else if (e->unit >= 0)
    world_play_sound_on_serial(w, WOBJ_UNIT, e->unit, e->unit_serial, e->name, e->value != 0.0f, at);
  else if (e->param != 0) snd_play(e->name, at, 1.0f);
  else snd_stop_named(e->name);
  if (trace_on(TRACE_ALL))
    std::printf("  army sound %s%s\n", e->name ? e->name : "(all the unit's)", e->param == 0 ? " (stopped)" : "");
}

// The points of score events not carried out yet, per player: the trace shows each score's
// total as it stood when the score was made, also when one step made several.
struct PendingScores {
  float points[UNITS_PLAYERS];
};

void add_pending(const World* w, const UnitEvent* events, int n, PendingScores* pending) {
  for (int i = 0; i < n; i++)
    if (events[i].kind == UNIT_EVENT_SCORE) pending->points[event_player(w, events[i].monster)] += events[i].value;
}

void score(Game* g, MonsterSlot* slot, const UnitEvent* e, PendingScores* pending) {
  World* w = &g->world;
  const int32_t points = whole_number(e->value);  // saturated: the data may hold any number
  if (w->flow) flow_add_score(w->flow, slot->player_index, e->param, points);
  if (e->name && challenge_count_event(&w->challenge, e->name, points) > 0 && trace_on(TRACE_ALL))
    std::printf("  challenge: %s counted, %d/%d%c", e->name, challenge_total_progress(&w->challenge),
                challenge_total_required(&w->challenge), '\n');
  if (!trace_on(TRACE_ALL)) return;
  const PlayerCombatStats* stats = units_player_stats(w->units, (unsigned)slot->player_index);
  float* later = &pending->points[slot->player_index & (UNITS_PLAYERS - 1)];
  *later -= e->value;
  const float total = stats ? stats->points[SCORE_TOTAL] - *later : 0.0f;
  if (slot->player_index == 0)
    std::printf("  score %+.0f (category %d, %s), total %.0f\n", e->value, e->param, e->name ? e->name : "-", total);
  else
    std::printf("  score %+.0f (category %d, %s), total %.0f, monster %d\n", e->value, e->param,
                e->name ? e->name : "-", total, slot->player_index);
}

void building_hit(Game* g, const UnitEvent* e) {
  WorldScene* scene = &g->world.scene;
  if (e->id < 0 || e->id >= scene->building_count || !scene->buildings) return;
  Building* b = &scene->buildings[e->id];
  if (b->grid.state != BUILDING_STANDING) return;
  b->last_hitter = -1;
  if (e->param == NUKE_DAMAGE_TYPE) bdmg_start_collapse(&b->grid);
  else bdmg_hit(&b->grid, e->position, e->value);
  if (trace_on(TRACE_ALL))
    std::printf("  building %d %s by %s (%.1f)\n", e->id, e->param == NUKE_DAMAGE_TYPE ? "nuked" : "hit",
                e->name ? e->name : "?", e->value);
}

// Each monster holding a unit carries it at its lift point.
void place_held_units(Game* g, float dt) {
  World* w = &g->world;
  for (int p = 0; p < world_player_count(w); p++) {
    MonsterSlot* s = &g->slots[p];
    Mat4 lift;
    if (s->holds[HOLD_UNIT] < 0 || monster_lift_point(s, w, &lift) != 0) continue;
    unit_hold_pose(w->units, s->holds[HOLD_UNIT], &lift, s->mirrored, dt);
  }
}

// The unit effects follow their shots and units; an ended one is dropped; those whose shot ended,
// and those of a gone unit (also one whose slot another took) started to stop with it, are
// stopped; other looping ones of a gone unit stop too, and one-shots stay where they are until
// they end.
void follow_effects(Game* g, float dt) {
  World* w = &g->world;
  EffectManager* fx = w->effect_manager;
  Units* units = w->units;
  UnitEffectList* list = &g->unit_effects;
  for (int i = 0; i < list->count;) {
    UnitEffectEntry* n = &list->entries[i];
    if (!fx || !fx_is_alive(fx, n->handle)) {
      remove_entry(list, i);
      continue;
    }
    if (n->shot >= 0) {
      const Shot* s = nullptr;
      for (int k = 0; k < shots_count(units) && !s; k++) {
        const Shot* c = shots_get(units, k);
        if (c->serial == n->shot && c->in_use) s = c;
      }
      if (!s) {
        fx_stop(fx, n->handle);
        remove_entry(list, i);
        continue;
      }
      const float at[3] = {s->position.x, s->position.y, s->position.z};
      if (!s->beam) {
        const float v[3] = {s->direction.x * s->speed, s->direction.y * s->speed, s->direction.z * s->speed};
        fx_set_velocity(fx, n->handle, v);
        fx_set_position(fx, n->handle, at);
      } else {
        fx_attach(fx, n->handle, at, &s->frame[0].x);
        if (n->reach > 0.0f) {
          const float t = std::fmin(n->reach, n->last_beam + n->radius * dt) - 0.001f;
          if (s->beam_far > 0.0f && t > s->beam_far) fx_set_rod_length(fx, n->handle, s->beam_far - s->beam_near);
        }
        n->last_beam = s->beam_far;
      }
    } else if (n->unit >= 0) {
      const MilitaryUnit* u = live_unit(units, n->unit, n->unit_serial);
      if (!u) {
        n->unit = -1;
        if (n->stop_with_unit) {
          fx_stop(fx, n->handle);
          remove_entry(list, i);
          continue;
        }
        follow_object_gone(fx, n->handle);
      } else {
        const UnitPlacement p = placement_of(u);
        float frame[9];
        Vec3 pos;
        world_effect_node_frame(w, n->unit, &p, n->node, vec3(n->offset[0], n->offset[1], n->offset[2]), frame, &pos);
        const float at[3] = {pos.x, pos.y, pos.z};
        fx_attach(fx, n->handle, at, frame);
      }
    }
    i++;
  }
}

void handle_event(Game* g, const UnitEvent* e, PendingScores* pending);

}  // namespace

void game_units_set_up(Game* g, int has_player) {
  World* w = &g->world;
  game_units_free(g);
  if (!w->loaded || !has_player) return;
  UnitHostOps ops;
  host_ops_fill_units(&ops, g);
  Units* units = units_create(&ops);
  if (!units) return;
  units_set_collision_world(units, &w->collision);
  units_set_airstrike_out(units, &w->airstrike_height);
  units_place_from_level(units, w->scene.block_definition);
  // Spawning runs from the start only when no flow director exists as the module is made; a
  // running director switches it with its activity events.
  units_set_spawning(units, w->flow ? 0 : 1);
  w->units = units;
  w->scene.units = units;
}

void game_units_stop_flat_sounds(Game* g) {
  UnitFlatSoundList* list = &g->unit_flat_sounds;
  for (int i = 0; i < list->count && i < GAME_UNIT_FLAT_SOUNDS; i++) snd_stop(list->entries[i].sound);
  list->count = 0;
}

void game_units_free(Game* g) {
  World* w = &g->world;
  game_units_stop_flat_sounds(g);
  units_destroy(w->units);
  w->units = nullptr;
  w->scene.units = nullptr;
  g->unit_effects.count = 0;
  // The people of the last block go with their weapon slots; the next block's people take the
  // same indices, so kept entries would hold places in the armed list and carry effects onto them.
  g->people_step.armed_count = 0;
  g->people_step.effect_count = 0;
}

void game_units_leave_block(Game* g) {
  World* w = &g->world;
  g->unit_effects.count = 0;
  if (!w->units) return;
  units_reset(w->units);
  units_set_spawning(w->units, 0);
}

void game_units_update(Game* g, float dt) {
  World* w = &g->world;
  Units* units = w->units;
  if (!units) return;
  const float cx = w->camera_pose[0];
  units_set_play_range(units, cx - PLAY_HALF_WIDTH, cx + PLAY_HALF_WIDTH);
  units_set_weapons_free(units, w->flow ? flow_weapons_allowed(w->flow) : 1);
  units_set_airstrike(units, g->airstrike_switch || (w->flow && flow_bonus_time_over(w->flow)) ? 1 : 0);
  units_set_time_skip(units, traffic_stepped_time(w->traffic));  // what the last traffic update advanced
  units_update(units, dt, g->monster_views, g->monster_view_count, g->building_views, g->building_view_count);
}

void game_units_drain(Game* g, float dt) {
  World* w = &g->world;
  if (!w->units) return;
  PendingScores pending{};
  const UnitEventQueue* queue = &w->units->events;
  add_pending(w, queue->events, queue->count, &pending);
  UnitEvent batch[DISPATCH_UNIT_BATCH];
  for (int n; (n = units_drain_events(w->units, batch, DISPATCH_UNIT_BATCH)) > 0;)
    for (int i = 0; i < n; i++) handle_event(g, &batch[i], &pending);
  place_held_units(g, dt);
  follow_effects(g, dt);
}

namespace {

void handle_event(Game* g, const UnitEvent* e, PendingScores* pending) {
  World* w = &g->world;
  if (!w->units) return;
  MonsterSlot* slot = &g->slots[event_player(w, e->monster)];
  EffectManager* fx = w->effect_manager;
  switch (e->kind) {
    case UNIT_EVENT_START_EFFECT: start_effect(g, e); break;
    case UNIT_EVENT_END_EFFECT: {
      const int i = find_entry(&g->unit_effects, e->id);
      if (i < 0) break;
      if (fx && e->param == 1) fx_kill(fx, g->unit_effects.entries[i].handle);
      else if (fx) fx_stop(fx, g->unit_effects.entries[i].handle);
      remove_entry(&g->unit_effects, i);
      break;
    }
    case UNIT_EVENT_MOVE_EFFECT: {
      const int i = find_entry(&g->unit_effects, e->id);
      const float at[3] = {e->position.x, e->position.y, e->position.z};
      if (fx && i >= 0) fx_set_position(fx, g->unit_effects.entries[i].handle, at);
      break;
    }
    case UNIT_EVENT_SOUND: sound(g, e); break;
    case UNIT_EVENT_HIT_MONSTER: {
      const int k = e->param >= 0 ? e->param : monster_hit_class(slot, e->value);
      const float blow[3] = {e->offset.x, e->offset.y, e->offset.z};
      const float from[3] = {e->position.x, e->position.y, e->position.z};
      monster_take_hit(slot, w, e->name, e->value, k, blow, from);
      break;
    }
    case UNIT_EVENT_MONSTER_ACTION: monster_request_action(slot, w, e->param); break;
    case UNIT_EVENT_PUSH_MONSTER:
      if (trace_on(TRACE_ALL))
        std::printf("  army push: %.2f %.2f by %.2f %.2f\n", slot->x, slot->y, e->offset.x, e->offset.y);
      slot->x += e->offset.x;
      slot->y += e->offset.y;
      break;
    case UNIT_EVENT_HEALTH:
      // A unit's health event never takes a monster to 0.
      if (slot->health > 0.0f)
        slot->health = std::fmax(std::fmin(slot->health + e->value, monster_max_health(slot)), 1.0f);
      break;
    case UNIT_EVENT_ENERGY: monster_add_health_energy(slot, w, 0.0f, e->value); break;
    case UNIT_EVENT_SCORE: score(g, slot, e, pending); break;
    case UNIT_EVENT_SCORE_POPUP:
      if (w->main_hud) {
        const float at[3] = {e->position.x, e->position.y, e->position.z};
        hud_add_score_popup(w->main_hud, whole_number(e->value), at, e->param, POPUP_SIZE);
      }
      break;
    case UNIT_EVENT_MONSTER_TIMER: monster_delay_gag(slot, e->value); break;
    case UNIT_EVENT_IMPACT: world_impact_on_object(g, (uint32_t)e->id, e->param, e->position, e->value); break;
    case UNIT_EVENT_BUILDING_HIT: building_hit(g, e); break;
    // A window soldier's return closes its window.
    case UNIT_EVENT_WINDOW_RETURN: building_cell_test_at(&w->scene, &e->position); break;
    case UNIT_EVENT_OBJECT_HIT:
      // A shot breaks a fountain off and wrecks the vehicle it struck.
      if (collider_kind((ColliderId)e->id) == COLLIDER_STREET && w->street_objects)
        streetobj_break_fountain(w->street_objects, collider_index((ColliderId)e->id), &e->direction);
      if (collider_kind((uint32_t)e->id) == COLLIDER_VEHICLE && w->traffic)
        traffic_vehicle_shot(w->traffic, collider_index((uint32_t)e->id), e->direction);
      break;
    case UNIT_EVENT_UNIT_GONE:
    default: break;
  }
}

}  // namespace
