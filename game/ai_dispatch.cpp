#include "game/ai_dispatch.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/voices.h"
#include "building/adornments.h"
#include "building/building.h"
#include "common/trace.h"
#include "data/names.h"
#include "game/event_dispatch.h"
#include "game/game.h"
#include "game/follow_lists.h"
#include "game/host_callbacks.h"
#include "hud/hud_challenge.h"
#include "military/ai_level.h"
#include "military/ai_objects.h"
#include "military/ai_update.h"
#include "military/boss_setup.h"
#include "military/combat_scoring.h"
#include "monster/health.h"
#include "monster/script_events.h"
#include "render/fx/effect_manager.h"
#include "street/street_objects.h"
#include "world/effect_placement.h"
#include "world/flow_director.h"
#include "world/world.h"
#include "world/world_players.h"

namespace {

constexpr float NEXT_BLOCK_OFFSET = 41.0f;    // the next block's objects lie this far along y
constexpr float BLOCK_AFTER_OFFSET = 82.0f;   // and the block after's
constexpr float ROOF_ITEM_REACH = 2.0f;       // adornments knocked off around a roof item's point
constexpr float DEGREES_PER_RADIAN = 57.29578f;
constexpr float MIN_SCALE_FOR_MOVES = 0.3f;
constexpr int MONSTER_MODE_CLIMBING = 5;      // on a building face
constexpr int BOSS_BAR_SCORE_CATEGORY = 5;
constexpr int32_t LAST_BOSS_BAR_POINTS = 5000;

int event_player(const World* w, int player) {
  return player < 0 || player >= world_player_count(w) ? 0 : player;
}

void remove_effect(BossEffectList* list, int i) { list->entries[i] = list->entries[--list->count]; }
void remove_sound(BossSoundList* list, int i) { list->entries[i] = list->entries[--list->count]; }

// The object of that index and serial while its slot holds it, live or not.
const AiObject* object_of(AiManager* ai, int actor, int32_t serial) {
  const AiObject* o = actor >= 0 ? ai_get_object(ai, actor) : nullptr;
  return o && o->serial == serial ? o : nullptr;
}

const AiObject* live_object(AiManager* ai, int actor, int32_t serial) {
  const AiObject* o = object_of(ai, actor, serial);
  return o && o->live ? o : nullptr;
}

void stop_boss_sounds(Game* g) {
  for (int i = 0; i < g->boss_sounds.count; i++) snd_stop(g->boss_sounds.entries[i].handle);
  g->boss_sounds.count = 0;
}

// The step's views of the monsters as the AI module reads them.
void fill_monsters(Game* g) {
  for (int i = 0; i < g->monster_view_count && i < MODULE_MAX_MONSTER_VIEWS; i++) {
    const ModuleMonsterView* v = &g->monster_views[i];
    const MonsterSlot* s = &g->slots[i];
    AiMonsterInfo* a = &g->ai_monsters[i];
    *a = AiMonsterInfo{};
    a->position = v->position;
    a->heading = v->heading;
    a->move_name = v->move_name;
    a->on_building = v->mode == MONSTER_MODE_CLIMBING && s->attach.mounted;
    a->spheres = v->spheres;
    a->sphere_count = v->sphere_count;
    a->box_min = v->box_min;
    a->box_max = v->box_max;
    a->aim_point = v->spine_point;
  }
}

// The first 64 buildings as the AI module reads them: the placement position first, and coming
// down from the first storey it loses or the start of its collapse on (also once it stands again).
// The bosses read that flag as "coming down", wider than the plain sinking flag other views get.
int fill_buildings(Game* g) {
  const WorldScene* scene = &g->world.scene;
  int n = 0;
  for (; scene->buildings && n < scene->building_count && n < AI_MAX_BUILDINGS; n++) {
    const Building* building = &scene->buildings[n];
    const DamageGrid* grid = &building->grid;
    AiBuildingInfo* b = &g->ai_buildings[n];
    *b = AiBuildingInfo{};
    b->centre = vec3(building->world.m[12], building->world.m[13], building->world.m[14]);
    b->box_min = grid->box_min;
    b->box_max = grid->box_max;
    b->front_columns = grid->front_columns;
    b->floors = grid->storeys_at_creation;
    b->top = grid->box_max.z;
    b->present = grid->state != BUILDING_RUBBLE;
    b->gone = grid->state == BUILDING_RUBBLE;
    b->coming_down = grid->storeys_lost > 0 || grid->sinking_storey >= 0 || grid->state >= BUILDING_CRACKING ||
                     grid->state == BUILDING_RUBBLE;
    b->health_ratio = grid->building_hp_max > 0 ? (float)grid->building_hp / (float)grid->building_hp_max : 0.0f;
    b->set = building->template_set;
  }
  return n;
}

void start_effect(Game* g, const AiEvent* e) {
  World* w = &g->world;
  EffectManager* fx = w->effect_manager;
  if (!fx) return;
  const float at[3] = {e->position.x, e->position.y, e->position.z};
  const float dir[3] = {e->direction.x, e->direction.y, e->direction.z};
  // The event's object while its slot holds it (one whose slot another took is not there).
  const AiObject* o = object_of(w->ai, e->actor, e->actor_serial);
  float offset[3], where[3] = {at[0], at[1], at[2]};
  int actor = -1, monster = -1;
  EffectHandle h;
  if (o) {
    actor = e->actor;
    const float o_at[3] = {o->position.x, o->position.y, o->position.z};
    for (int k = 0; k < 3; k++) offset[k] = at[k] - o_at[k];
    float frame[9];
    if (game_boss_effect_frame(g, e->actor, e->node, e->value, offset, where, frame) == 0) {
      h = fx_start_attached(fx, e->name, where, frame, 1.0f);
    } else {
      for (int k = 0; k < 3; k++) where[k] = at[k];
      h = fx_start(fx, e->name, at, dir, 1.0f);
    }
  } else {
    // The event's own monster field decides: -1 follows nothing.
    const MonsterSlot* s = &g->slots[event_player(w, e->monster)];
    offset[0] = at[0] - s->x;
    offset[1] = at[1] - s->y;
    offset[2] = at[2] - s->z;
    if (e->monster >= 0) monster = event_player(w, e->monster);
    h = fx_start(fx, e->name, at, dir, 1.0f);
    // Its object went before it started (another object holds its slot): it stops with it.
    if (e->actor >= 0) follow_object_gone(fx, h);
  }
  if (trace_on(TRACE_ALL))
    std::printf("  boss effect %s on part %d node %s / %d at %.1f %.1f %.1f -> %d\n", e->name ? e->name : "-",
                e->actor, e->node ? e->node : "-", e->value, where[0], where[1], where[2], h);
  fx_set_block_owned(fx, h, 0);
  BossEffectList* list = &g->boss_effects;
  if (!follow_admit_effect(fx, h, list->entries, &list->count, GAME_BOSS_EFFECTS)) return;
  list->entries[list->count++] = BossEffectEntry{e->effect_id, h, actor, o ? o->serial : 0, monster, e->value,
                                                 e->node, {offset[0], offset[1], offset[2]}};
}

void stop_effect(Game* g, const AiEvent* e) {
  BossEffectList* list = &g->boss_effects;
  for (int i = 0; i < list->count; i++) {
    if (list->entries[i].effect_id != e->effect_id) continue;
    if (g->world.effect_manager) fx_stop(g->world.effect_manager, list->entries[i].handle);
    remove_effect(list, i);
    return;
  }
}

// A boss sound is kept (the range and nearest-16 rules spare it) until its part stops it, so it
// plays only while the list can follow it: on a live part, with fewer than 16 of that part's and
// 64 in all (ended ones dropped first).
void boss_sound(Game* g, const AiEvent* e) {
  BossSoundList* list = &g->boss_sounds;
  if (e->value == 0) {
    for (int i = 0; i < list->count;) {
      const BossSoundEntry* n = &list->entries[i];
      if (n->actor != e->actor || n->actor_serial != e->actor_serial) {
        i++;
        continue;
      }
      snd_stop(n->handle);
      remove_sound(list, i);
    }
    return;
  }
  if (!e->name) return;
  const AiObject* o = live_object(g->world.ai, e->actor, e->actor_serial);
  int refused = !o || !follow_sound_room(list->entries, &list->count, GAME_BOSS_SOUNDS, &BossSoundEntry::handle);
  int kept = 0;
  for (int i = 0; i < list->count; i++)
    kept += list->entries[i].actor == e->actor && list->entries[i].actor_serial == e->actor_serial;
  // 16 sounds are followed per actor; a 17th is refused.
  if (kept >= GAME_BOSS_SOUNDS_PER_ACTOR) refused = 1;
  SoundHandle s = 0;
  if (!refused) {
    const float at[3] = {o->position.x, o->position.y, o->position.z};
    s = snd_play_at(e->name, at, 0.0f, 1, 1.0f);
    if (s != 0) list->entries[list->count++] = BossSoundEntry{e->actor, e->actor_serial, s};
  }
  if (trace_on(TRACE_ALL))
    std::printf("  boss sound %s on part %d%s\n", e->name, e->actor, refused || s == 0 ? " (refused)" : "");
}

void boss_bar(Game* g, const AiEvent* e) {
  World* w = &g->world;
  if (!w->main_hud) return;
  if (hud_set_boss_health(w->main_hud, e->value, e->amount) == 0 || !w->flow) return;
  const int players = world_player_count(w);
  for (int k = 0; k < players; k++)
    flow_add_score(w->flow, k, BOSS_BAR_SCORE_CATEGORY, LAST_BOSS_BAR_POINTS / players);
}

void script_signal(Game* g, const AiEvent* e) {
  World* w = &g->world;
  if (!w->flow || !e->name || !std::strstr(e->name, BOSS_FINISH_CALL_TEXT)) return;
  FlowWorldInfo info;
  world_flow_info(g, &info);
  flow_boss_finished(w->flow, info.roof_flag);
}

DamageGrid* building_grid(Game* g, int building) {
  WorldScene* scene = &g->world.scene;
  if (building < 0 || building >= scene->building_count || !scene->buildings) return nullptr;
  return &scene->buildings[building].grid;
}

// The boss sounds follow their parts; an ended one is dropped, and those of a gone part (also
// one whose slot another took) stop with it.
void follow_sounds(Game* g) {
  BossSoundList* list = &g->boss_sounds;
  for (int i = 0; i < list->count;) {
    const BossSoundEntry* s = &list->entries[i];
    const AiObject* o = live_object(g->world.ai, s->actor, s->actor_serial);
    if (!o || !snd_is_playing(s->handle)) {
      snd_stop(s->handle);
      remove_sound(list, i);
      continue;
    }
    const float at[3] = {o->position.x, o->position.y, o->position.z};
    snd_set_position(s->handle, at);
    i++;
  }
}

// The boss effects follow their parts or monsters; an ended one is dropped; when its part goes
// (also when another object takes its slot) a looping one stops and a one-shot stays where it is
// until it ends.
void follow_effects(Game* g) {
  World* w = &g->world;
  EffectManager* fx = w->effect_manager;
  BossEffectList* list = &g->boss_effects;
  for (int i = 0; i < list->count;) {
    BossEffectEntry* n = &list->entries[i];
    if (!fx || !fx_is_alive(fx, n->handle)) {
      remove_effect(list, i);
      continue;
    }
    if (n->actor >= 0) {
      if (!live_object(w->ai, n->actor, n->actor_serial)) {
        n->actor = -1;
        follow_object_gone(fx, n->handle);
      } else {
        float at[3], frame[9];
        if (game_boss_effect_frame(g, n->actor, n->node_name, n->node, n->offset, at, frame) == 0)
          fx_attach(fx, n->handle, at, frame);
      }
    } else if (n->monster >= 0) {
      const MonsterSlot* s = &g->slots[event_player(w, n->monster)];
      const float at[3] = {s->x + n->offset[0], s->y + n->offset[1], s->z + n->offset[2]};
      fx_set_position(fx, n->handle, at);
    }
    i++;
  }
}

}  // namespace

void game_ai_clear_host_words(World* w) {
  std::memset(w->generator_flags, 0, sizeof w->generator_flags);
  w->generator_counter = 0;
}

int game_boss_effect_frame(Game* g, int actor, const char* node_name, int node, const float offset[3],
                           float position[3], float frame[9]) {
  World* w = &g->world;
  const AiObject* o = ai_get_object(w->ai, actor);
  if (!o) return -1;
  Vec3 at;
  bosses_find_effect_node(w, actor, o->name, &o->world, node_name, node, vec3(offset[0], offset[1], offset[2]), &at,
                          frame);
  position[0] = at.x;
  position[1] = at.y;
  position[2] = at.z;
  return 0;
}

void game_ai_free(Game* g) {
  World* w = &g->world;
  stop_boss_sounds(g);
  ai_destroy(w->ai);
  w->ai = nullptr;
  w->scene.ai = nullptr;
  // The listed boss effects end with the bosses: a looping one would otherwise run on, unlisted,
  // at its last place until the level ends; a one-shot runs out by itself.
  for (int i = 0; i < g->boss_effects.count; i++) follow_refuse_unlisted(w->effect_manager, g->boss_effects.entries[i].handle);
  g->boss_effects.count = 0;
}

void game_ai_set_up(Game* g, int has_player) {
  World* w = &g->world;
  game_ai_free(g);
  if (!w->loaded || !has_player) return;
  AiHostOps ops;
  host_ops_fill_ai(&ops, g);
  AiManager* ai = ai_create(&ops);
  w->bosses_present = 0;
  if (!ai) return;
  const WorldScene* scene = &w->scene;
  // A boss block is one with boss spawn rules: they bring its bosses in. Objects placed with the
  // block (generators, flyers) do not make one.
  int n = ai_load_level(ai, scene->block_definition);
  w->bosses_present = n > 0;
  const PropertySet next = scene->block_definitions[1], after = scene->block_definitions[2];
  if (next.offset) n += ai_load_attack_objects(ai, next, NEXT_BLOCK_OFFSET, 1);
  if (after.offset) n += ai_load_attack_objects(ai, after, BLOCK_AFTER_OFFSET, 2);
  ai_set_spawning(ai, w->flow ? 0 : 1);
  if (trace_on(TRACE_ALL)) std::printf("bosses: %d\n", n);
  w->ai = ai;
  w->scene.ai = ai;
}

void game_ai_update(Game* g, float dt) {
  World* w = &g->world;
  AiManager* ai = w->ai;
  if (!ai) return;
  const float cx = w->camera_pose[0];
  ai_set_play_range(ai, cx - AI_PLAY_HALF_WIDTH, cx + AI_PLAY_HALF_WIDTH);
  ai_set_flow_gate(ai, flow_level_complete(w->flow));
  fill_monsters(g);
  const int buildings = fill_buildings(g);
  ai_update(ai, dt, g->monster_view_count > 0 ? g->ai_monsters : nullptr, g->monster_view_count, g->ai_buildings,
            buildings);
}

void game_ai_drain(Game* g) {
  if (!g->world.ai) return;
  AiEvent batch[DISPATCH_AI_BATCH];
  for (int n; (n = ai_drain_events(g->world.ai, batch, DISPATCH_AI_BATCH)) > 0;)
    for (int i = 0; i < n; i++) game_handle_ai_event(g, &batch[i]);
  follow_sounds(g);
  follow_effects(g);
}

void game_handle_ai_event(Game* g, const AiEvent* e) {
  World* w = &g->world;
  MonsterSlot* slot = &g->slots[event_player(w, e->monster)];
  switch (e->kind) {
    case AI_EV_START_EFFECT: start_effect(g, e); break;
    case AI_EV_STOP_EFFECT: stop_effect(g, e); break;
    case AI_EV_SOUND: boss_sound(g, e); break;
    case AI_EV_REACTION:
      if (slot->health > 0.0f && slot->set_up && slot->scale >= MIN_SCALE_FOR_MOVES)
        monster_request_node(slot, w, e->name);
      break;
    case AI_EV_PUSH:
      slot->velocity[0] = e->vector.x;
      slot->velocity[1] = e->vector.y;
      slot->velocity[2] = e->vector.z;
      break;
    case AI_EV_DAMAGE:
      // Held at 0 from below too: the dispatcher's own health change says "then at least 0".
      if (slot->health > 0.0f)
        slot->health = std::fmax(std::fmin(slot->health + e->amount, monster_max_health(slot)), 0.0f);
      break;
    case AI_EV_TURN: slot->heading = e->amount * DEGREES_PER_RADIAN; break;
    case AI_EV_MOVE:
      slot->x += e->vector.x;
      slot->y += e->vector.y;
      break;
    case AI_EV_AWARD:
      if (w->units) units_award_from_props(w->units, (unsigned)slot->player_index, e->set, (unsigned)e->value);
      break;
    case AI_EV_BOSS_BAR: boss_bar(g, e); break;
    case AI_EV_SCRIPT_CALL: script_signal(g, e); break;
    case AI_EV_WORLD_VALUE:
      // A boss's set-up raises the height the framing camera keeps above the monsters.
      if (e->name && std::strcmp(e->name, AI_CAMERA_VALUE) == 0)
        w->camera_framing.tuning.rep_monster_height = e->amount;
      break;
    case AI_EV_COLLAPSE:
      if (DamageGrid* grid = building_grid(g, e->building)) bdmg_start_collapse(grid);
      break;
    case AI_EV_BUILDING_MARK:
      if (DamageGrid* grid = building_grid(g, e->building)) grid->keep_standing = 1;
      break;
    case AI_EV_CELL_DAMAGE:
      if (DamageGrid* grid = building_grid(g, e->building))
        bdmg_set_cell_level(grid, e->value, e->args[0], e->args[1], e->args[2]);
      break;
    case AI_EV_ROOF_ITEM:
      // Only -1 (no such name) knocks adornments off, not -2 (cannot fall): the dispatcher's rule holds over the AI queue's note.
      if (!w->street_objects || streetobj_drop_roof_item(w->street_objects, e->name) == -1)
        building_knock_adornments(&w->scene, &e->position, ROOF_ITEM_REACH);
      break;
    default: break;
  }
  if (trace_on(TRACE_ALL) && e->kind >= AI_EV_REACTION)
    std::printf("  boss event %d (%s) part %d, %.2f\n", e->kind, e->name ? e->name : "-", e->actor, e->amount);
}
