#include "game/event_dispatch.h"

#include <cstdio>
#include <strings.h>

#include "audio/music.h"
#include "audio/voices.h"
#include "common/trace.h"
#include "building/building.h"
#include "building/buildings.h"
#include "building/wall_mesh.h"
#include "game/flow_hooks.h"
#include "game/game.h"
#include "game/ai_dispatch.h"
#include "game/host_callbacks.h"
#include "game/module_views.h"
#include "game/rail_dispatch.h"
#include "game/street_events.h"
#include "game/street_setup.h"
#include "game/traffic_dispatch.h"
#include "game/unit_dispatch.h"
#include "military/ai_level.h"
#include "military/ai_objects.h"
#include "military/units.h"
#include "model/instance.h"
#include "monster/health.h"
#include "render/fx/effect_manager.h"
#include "street/parade.h"
#include "street/people.h"
#include "world/challenge.h"
#include "world/flow_director.h"
#include "world/game_camera.h"
#include "world/object_sounds.h"
#include "world/world.h"
#include "world/world_players.h"

// An event's player index, out-of-range indices counting as player 0.
static int event_player(const World* w, int player) {
  return player < 0 || player >= world_player_count(w) ? 0 : player;
}

void world_flow_info(Game* g, FlowWorldInfo* out) {
  World* w = &g->world;
  *out = FlowWorldInfo{};
  const int players = world_player_count(w);
  for (int p = 0; p < players && p < FLOW_MAX_PLAYERS; p++) out->health[p] = g->slots[p].health;
  out->boss_signal_lost = !ai_completion_call_possible(w->ai, BOSS_FINISH_CALL_TEXT);
  const float roof_y = w->block_offset + DISPATCH_ROOF_Y;
  for (int32_t i = 0; i < w->scene.building_count; i++) {
    WorldBuildingRegion r;
    building_grid_region(&w->scene.buildings[i].grid, &r);
    if (r.state != 0) out->buildings_left++;
    // The last building in order that spans the key point decides the roof flag.
    if (r.min[0] <= 0.0f && r.max[0] >= 0.0f && r.min[1] <= roof_y && r.max[1] >= roof_y)
      out->roof_flag = r.sinking ? 1 : r.state == 0 ? 1 : 0;
  }
}

int world_find_block(const World* w, const char* name) {
  int found = -1;
  if (!name) return -1;
  for (uint32_t i = 0; i < w->block_count && i < WORLD_MAX_BLOCKS; i++)
    if (w->block_names[i] && strcasecmp(w->block_names[i], name) == 0) found = (int)i;
  return found;
}

void world_end_block_effects(Game* g, const char* why) {
  World* w = &g->world;
  if (EffectManager* fx = w->effect_manager) {
    int before = fx_particle_count(fx);
    fx_drop_block_effects(fx);
    if (trace_on(TRACE_ALL))
      std::printf("  %s: its effects dropped, particles %d -> %d\n", why, before, fx_particle_count(fx));
  }
  // The sounds on the block's objects end with it, kept ones too; so does every other positional
  // sound. The flow's block event stopped them once, but a set-up in place comes a step later:
  // what the rest of that step started (a unit's sound without a unit, a kept sound whose object
  // went) would play on into the new attempt.
  object_sounds_stop_all(w);
  snd_stop_all_positional();
}

// The flow moves on to another block: the block's own effects end, and the game is asked to
// change to it with the next block's offset.
static void leave_block(Game* g, int block) {
  World* w = &g->world;
  // The monsters let go of what they hold.
  static const int kHeld[] = {HOLD_PERSON, HOLD_UNIT, HOLD_VEHICLE, HOLD_PARADE, HOLD_RAIL_CAR, HOLD_STREET};
  for (MonsterSlot& s : g->slots)
    for (int k : kHeld) s.holds[k] = -1;
  world_trace_stage(w, "leave_effects");
  world_end_block_effects(g, "block left");
  for (int p = 0; p < GAME_MAX_PLAYERS; p++) g->slots[p].holds[HOLD_UNIT] = -1;
  world_trace_stage(w, "leave_traffic");
  game_traffic_leave_block(g);
  world_trace_stage(w, "leave_units");
  game_units_leave_block(g);
  // The street objects, the parade, the rail and the hidden items belong to the block.
  world_trace_stage(w, "leave_street_objects");
  game_street_free(g);
  world_trace_stage(w, "leave_parade");
  game_parade_free(g);
  world_trace_stage(w, "leave_rail");
  game_rail_free(g);
  world_trace_stage(w, "leave_edibles");
  game_edibles_free(g);
  // The block's people go.
  world_trace_stage(w, "leave_people");
  if (People* people = w->scene.people) {
    people_set_flow_state(people, -1);
    for (int i = 0; i < people_count(people); i++) people_remove(people, i);
  }
  world_trace_stage(w, "leave_visibility");
  instances_update_visibility(&w->scene);
  w->pending_next_block = -1;
  w->block_offset = WORLD_BLOCK_SPACING;
  w->block_change_request = block;
  w->left_block = w->current_block;
}

static void on_state_entered(Game* g, int state) {
  World* w = &g->world;
  FlowDirector* flow = w->flow;
  if (state == FLOW_RESULTS) {
    if (challenge_finish(&w->challenge, flow_mode(flow), flow_time_left(flow)) == 0) w->challenge_missed = 1;
    if (trace_on(TRACE_ALL))
      std::printf("  challenge %s: %d/%d\n", challenge_met(&w->challenge) ? "met" : "not met",
                  challenge_total_progress(&w->challenge), challenge_total_required(&w->challenge));
  }
  if (state == FLOW_GAME_OVER) snd_stop_all_positional();
  if (state == FLOW_END) g->app.game_end(g->app.user, 0, 0, 0);
  if (state == FLOW_BLOCK_INTRO && w->pending_next_block >= 0) {
    // The next block's set-up plays the block intro's music.
    w->block_change_request = w->pending_next_block;
    w->pending_next_block = -1;
    w->pending_music_cue = FLOW_BLOCK_INTRO;
    return;
  }
  mus_play_cue(state, w->loaded ? w->scene.music : nullptr);
}

static void on_block_named(Game* g, const FlowEvent* e) {
  World* w = &g->world;
  if (e->b != 0) snd_stop_all_positional();
  const int block = world_find_block(w, e->name);
  if (block >= 0 && block != w->current_block && e->b == 0) {
    w->pending_next_block = block;
    w->block_offset = WORLD_BLOCK_SPACING;
  }
  // The hidden monster's places in the named block become the pending cryotubes; the current
  // block places them at once, another block at its set-up.
  g->reveals_before_naming = g->reveals;
  w->pending_cryotube_count =
      game_reveal_candidates(g, e->a, DISPATCH_ANY_BUILDING, w->pending_cryotubes, WORLD_MAX_CRYOTUBES);
  if (block >= 0 && block == w->current_block) world_place_cryotubes(g);
  if (block < 0) return;
  if (block == w->current_block) {
    if (e->b != 0) {
      w->pending_next_block = -1;
      w->block_offset = 0.0f;
      w->block_change_request = w->current_block;
    }
  } else if (e->b != 0) {
    leave_block(g, block);
  }
}

// A flow placement: kind 3 with a = 1 moves the monster by the first point; otherwise (and
// for a kind 2 with a >= 1) it is put at the first point, turned to the event's angle when
// a >= 1. Points are in the pending block's frame.
static void place(Game* g, int slot, const FlowEvent* e) {
  const float at[3] = {e->p0[0], e->p0[1] + g->world.block_offset, e->p0[2]};
  const int relative = e->kind == FLOW_EV_POSE && e->a == 1;
  game_flow_place(g, slot, at, relative, !relative && e->a >= 1, e->value * 57.29578f);
}

static void on_rubble_effect(World* w, const FlowEvent* e) {
  EffectManager* fx = w->effect_manager;
  // Slots outside 0..2 are refused: the slot indexes the three rubble handles.
  if (!fx || e->a < 0 || e->a >= WORLD_RUBBLE_EFFECTS) return;
  const float at[3] = {e->p0[0], e->p0[1] + (w->block_change_request < 0 ? w->block_offset : 0.0f), e->p0[2] + 1.5f};
  int32_t* h = &w->rubble_effects[e->a];
  if (*h >= 0) fx_stop(fx, *h);
  *h = fx_start(fx, e->name, at, nullptr, 1.0f);
  if (trace_on(TRACE_ALL))
    std::printf("  rubble effect %d: %s at %.1f %.1f %.1f\n", e->a, e->name ? e->name : "-", at[0], at[1], at[2]);
}

void world_handle_flow_event(Game* g, const FlowEvent* e) {
  World* w = &g->world;
  const int p = event_player(w, e->player);
  const float offset = w->block_offset;
  switch (e->kind) {
    case FLOW_EV_STATE: on_state_entered(g, e->a); break;
    case FLOW_EV_BLOCK: on_block_named(g, e); break;
    case FLOW_EV_PLACE:
      game_flow_reset(g, p);
      if (e->a >= 1) place(g, p, e);
      break;
    case FLOW_EV_POSE: place(g, p, e); break;
    case FLOW_EV_CONTROL: game_flow_control(g, p, e->a, e->b); break;
    case FLOW_EV_ANIM:
      if (game_flow_anim(g, p, e->name, e->a) != 0 && e->a == 1) flow_reaction_done(w->flow, e->player);
      break;
    case FLOW_EV_WALK: {
      const float to[3] = {e->p0[0], e->p0[1] + offset, e->p0[2]};
      const float then[3] = {e->p1[0], e->p1[1] + offset, e->p1[2]};
      game_flow_walk(g, p, to, then, e->value);
      break;
    }
    case FLOW_EV_CAMERA: {
      const float eye[3] = {e->p0[0], e->p0[1] + offset, e->p0[2]};
      const float look[3] = {e->p1[0], e->p1[1] + offset, e->p1[2]};
      camera_flow_event(&w->game_camera, e->name, e->value, eye, look, e->a);
      break;
    }
    case FLOW_EV_HUD: game_huds_set_alpha(g, (float)e->a); break;
    case FLOW_EV_CHALLENGE_TEXT:
      if (w->main_hud && e->name) game_hud_challenge_text(g, e->name);
      break;
    case FLOW_EV_ACTIVITY_ON:  // the spawners of the units, the AI, the rail and the parade
      world_trace_stage(w, "activity_units");
      units_set_spawning(w->units, 1);
      world_trace_stage(w, "activity_ai");
      ai_set_spawning(w->ai, 1);
      world_trace_stage(w, "activity_rail");
      rail_enable_spawners(w->rail, 1);
      world_trace_stage(w, "activity_parade");
      parade_enable_spawns(w->parade, 1);
      break;
    case FLOW_EV_EFFECT: on_rubble_effect(w, e); break;
    case FLOW_EV_STOP_EFFECTS:
      for (int i = 0; i < WORLD_RUBBLE_EFFECTS; i++) {
        if (w->rubble_effects[i] >= 0 && w->effect_manager) fx_stop(w->effect_manager, w->rubble_effects[i]);
        w->rubble_effects[i] = -1;
      }
      break;
    case FLOW_EV_RESULTS:
      if (!w->main_hud) break;
      w->campaign_results = e->a == RESULTS_CAMPAIGN && flow_mode(w->flow) == FLOW_MODE_CAMPAIGN;
      game_results_show(g, e->a);
      break;
    case FLOW_EV_REVIVE: game_flow_revive(g, p, e->a); break;
    case FLOW_EV_TIME_UP: break;
    case FLOW_EV_END:
      if (e->a == 2) w->demo_skipped = e->b == 1;
      for (int i = 0; i < WORLD_MAX_PLAYERS; i++) w->carried_levels_won[i] = flow_levels_won(w->flow, i);
      g->app.game_end(g->app.user, 1, e->a, e->b);
      break;
    default: break;
  }
  if (trace_on(TRACE_ALL) && e->kind != FLOW_EV_ANIM)
    std::printf("  game event %d (%s) a %d, state %d\n", e->kind, e->name ? e->name : "-", e->a, flow_state(w->flow));
}

// The world modules are updated and drained here in their fixed order: units, traffic,
// parade, rail, edibles, AI objects and bosses, the flow director, then the units' events.
void world_dispatch_events(Game* g, float dt) {
  World* w = &g->world;
  if (!w->units || world_player_count(w) <= 0) return;
  const MonsterSlot* first = &g->slots[0];
  if (first->monster_index < 0 || !first->set_up || !world_monster_in_world(w, 0)) return;

  world_trace_stage(w, "views");
  game_fill_monster_views(g);
  game_fill_building_views(g);
  world_trace_stage(w, "units");
  game_units_update(g, dt);
  if (w->traffic) {
    world_trace_stage(w, "traffic");
    game_traffic_update(g, dt);
  }
  if (w->parade) {
    world_trace_stage(w, "parade");
    game_parade_step(g, dt);
  }
  if (w->rail) {
    world_trace_stage(w, "rail");
    game_rail_update(g, dt);
  }

  // The hidden items step; each player's rage runs down at the edibles' place in the order. It
  // is not tied to the edibles module being there: a block without hidden items would
  // otherwise rage forever. Then the items' events.
  if (w->edibles) {
    world_trace_stage(w, "edibles");
    game_edibles_update(g, dt);
  }
  for (int p = 0; p < world_player_count(w); p++) {
    world_trace_stage(w, "rage%d", p);
    monster_rage_tick(&g->slots[p], w, dt);
  }
  if (w->edibles) {
    world_trace_stage(w, "edible_events");
    game_edibles_drain(g);
  }

  if (w->ai) {
    world_trace_stage(w, "ai");
    game_ai_update(g, dt);
    game_ai_drain(g);
  }

  FlowDirector* flow = w->flow;
  if (flow && !flow_halted(flow)) {
    world_trace_stage(w, "flow");
    FlowWorldInfo info;
    world_flow_info(g, &info);
    flow_update(flow, dt, &info);
    FlowEvent batch[DISPATCH_FLOW_BATCH];
    // No handler destroys the director: it stays for the rest of the level.
    for (int n; (n = flow_drain_events(flow, batch, DISPATCH_FLOW_BATCH)) > 0;)
      for (int i = 0; i < n; i++) world_handle_flow_event(g, &batch[i]);
  }

  world_trace_stage(w, "unit_events");
  game_units_drain(g, dt);
}
