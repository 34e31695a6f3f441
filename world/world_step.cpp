#include "world/world_step.h"

#include <cstdio>
#include <cstdlib>

#include "app/game_record.h"
#include "common/rng.h"
#include "hud/hud.h"
#include "render/fx/effect_manager.h"
#include "render/fx/particle_sim.h"
#include "world/world_scene.h"
#include "world/world_services.h"

WorldServices g_world_services;
WorldStepState g_world_step;

static int tracing() { return std::getenv("GORVATH_TRACE") != nullptr; }

// A monster is in the world when its row exists, has an instance and the table exists.
static int monster_in_world(const GameRecord* g, const MonsterSlot* slot) {
  const WorldScene* scene = &g->world_scene;
  int p = slot->player_index;
  return p >= 0 && p < scene->monster_row_count && p < WORLD_MAX_MONSTER_ROWS && scene->monster_rows[p].body >= 0 &&
         scene->instances != nullptr;
}

// The slots that step this frame: the players, then the reveal monster while its walk runs.
static int stepping_slot_count(const GameRecord* g) {
  int n = g->player_count < 0 ? 0 : g->player_count > GAME_MAX_PLAYERS ? GAME_MAX_PLAYERS : g->player_count;
  if (g->reveal_slot >= 0 && g->reveal_slot == n && n < GAME_MAX_PLAYERS && g->slots[n].reveal_walk_flags[0]) n++;
  return n;
}

void world_queue_effect(WorldScene* scene, const char* name, const float* position, const float* direction) {
  if (!scene || !name || scene->effect_queue_count >= WORLD_MAX_QUEUED_EFFECTS || scene->effect_queue_count < 0) return;
  QueuedEffect* e = &scene->effect_queue[scene->effect_queue_count++];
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

void world_rebuild_collision() {
  GameRecord* g = &g_game;
  const WorldServices* s = &g_world_services;
  if (s->collision_clear) s->collision_clear(s->user);
  // One block region per building: the building module is not part of the program, so the
  // block has none.
  int players = g->player_count < 0 ? 0 : g->player_count > GAME_MAX_PLAYERS ? GAME_MAX_PLAYERS : g->player_count;
  for (int i = 0; i < players; i++)
    if (s->collision_add_monster) s->collision_add_monster(s->user, &g->slots[i]);
  if (s->collision_add_module_bodies) s->collision_add_module_bodies(s->user);
  if (s->collision_finish) s->collision_finish(s->user);
}

void world_step_reset_weather(int loaded) {
  GameRecord* g = &g_game;
  for (int i = 0; i < g_world_step.weather_count && i < WORLD_MAX_WEATHER; i++)
    fx_stop(g->effect_manager, g_world_step.weather[i]);
  g_world_step.weather_count = 0;
  g_world_step.weather_pending = loaded;
}

// Starts the block's weather once it has loaded, then keeps it around the camera.
static void step_weather(GameRecord* g) {
  EffectManager* fx = g->effect_manager;
  if (!fx) return;
  const WorldScene* scene = &g->world_scene;
  float at[3] = {g->camera_pose[0], g->camera_pose[1] + 2.0f, g->camera_pose[2]};
  if (g_world_step.weather_pending) {
    g_world_step.weather_pending = 0;
    if (scene->weather_count > 0 && g_world_step.weather_count < WORLD_MAX_WEATHER) {
      for (int i = 0; i < scene->weather_count && i < WORLD_MAX_WEATHER; i++) {
        if (g_world_step.weather_count >= WORLD_MAX_WEATHER) break;
        EffectHandle h = fx_start(fx, scene->weather_names[i], at, nullptr, 1.0f);
        fx_set_block_owned(fx, h, 0);
        if (h >= 0) g_world_step.weather[g_world_step.weather_count++] = h;
        if (tracing()) std::printf("  weather %s -> %d\n", scene->weather_names[i], h);
      }
    }
  }
  for (int i = 0; i < g_world_step.weather_count; i++) fx_set_position(fx, g_world_step.weather[i], at);
}

// Starts every queued one-shot effect in queue order; the queue is empty afterwards.
static void drain_effect_queue(GameRecord* g) {
  WorldScene* scene = &g->world_scene;
  const WorldServices* s = &g_world_services;
  int n = scene->effect_queue_count;
  if (n > WORLD_MAX_QUEUED_EFFECTS) n = WORLD_MAX_QUEUED_EFFECTS;
  for (int i = 0; i < n && g->effect_manager; i++) {
    const QueuedEffect* e = &scene->effect_queue[i];
    EffectHandle h = fx_start(g->effect_manager, e->name, e->position, e->direction, 1.0f);
    if (tracing())
      std::printf("  effect %s at %.1f %.1f %.1f -> %d\n", e->name, e->position[0], e->position[1], e->position[2],
                  h);
    if (s->building_cell_add_debris) s->building_cell_add_debris(s->user, e, h);
  }
  scene->effect_queue_count = 0;
}

// The countdown: fixed ticks of the step time; each tick that runs the timer out re-arms it
// with one draw of the shared generator.
static void step_countdown(GameRecord* g, float dt) {
  g->countdown_accumulator = g->world_loaded ? g->countdown_accumulator + dt : 0.0f;
  float step = sim_get_step_time();
  if (step <= 0.0f) return;
  while (g->countdown_accumulator >= step) {
    g->countdown_timer -= step;
    if (g->countdown_timer < 0.0f) g->countdown_timer = 5.0f + 5.0f * rng_next_float();
    g->countdown_accumulator -= step;
  }
}

void world_step(float dt, float aspect) {
  GameRecord* g = &g_game;
  const WorldServices* s = &g_world_services;
  WorldScene* scene = &g->world_scene;
  int players = g->player_count < 0 ? 0 : g->player_count > GAME_MAX_PLAYERS ? GAME_MAX_PLAYERS : g->player_count;

  // The self-running results and the menus that hold the game need the HUD, which
  // exists only with the HUD module; while a menu holds the game nothing else runs.
  if (g->main_hud && hud_menu_blocks_game(g->main_hud)) {
    if (s->pause_tick_overlay) s->pause_tick_overlay(s->user, dt);
    return;
  }

  g->world_time += dt;
  if (s->feet_suppress) s->feet_suppress(s->user, 0);  // no flow director plays a sequence
  world_rebuild_collision();
  scene->world_clock += dt;
  fx_set_budget(g->effect_manager, players + (g->reveal_slot >= 0 ? 1 : 0));

  // Players' centre x over the monsters in the world.
  float lo = 0.0f, hi = 0.0f;
  int found = 0;
  for (int i = 0; i < players; i++) {
    const MonsterSlot* slot = &g->slots[i];
    if (!monster_in_world(g, slot)) continue;
    if (!found || slot->x < lo) lo = slot->x;
    if (!found || slot->x > hi) hi = slot->x;
    found = 1;
  }
  g_world_step.players_centre_x = found ? (lo + hi) / 2.0f : 0.0f;

  if (s->bots_update_perception) s->bots_update_perception(s->user);
  if (g->reveal_slot >= 0 && s->reveal_walk_update) s->reveal_walk_update(s->user, dt);

  int stepping = stepping_slot_count(g);
  for (int pass = 1; pass >= 0; pass--)
    for (int i = 0; i < stepping; i++)
      if (s->monster_step) s->monster_step(s->user, &g->slots[i], dt, pass);

  if (scene->people && s->people_step) s->people_step(s->user, dt);
  if (s->buildings_update) s->buildings_update(s->user, scene, dt);
  if (s->monster_weapons_step) s->monster_weapons_step(s->user, dt);
  if (s->street_step) s->street_step(s->user, dt);
  if (s->dispatch_events) s->dispatch_events(s->user, dt);
  if (s->object_sounds_follow) s->object_sounds_follow(s->user);
  step_weather(g);
  drain_effect_queue(g);
  if (g->effect_manager && s->building_debris_drop) s->building_debris_drop(s->user);
  for (int i = 0; i < players; i++)
    if (s->monster_effects_step) s->monster_effects_step(s->user, &g->slots[i], dt);
  fx_update(g->effect_manager, dt, 0.0f);
  if (s->camera_shakes_tick) s->camera_shakes_tick(s->user, dt);
  // HUD values: every player's HUD is made by the HUD module, which is not part of the
  // program, so no slot has one.
  if (s->pause_tick_overlay) s->pause_tick_overlay(s->user, dt);
  if (s->upgrade_step) s->upgrade_step(s->user, dt);
  if (players >= 2 && s->monster_blows) s->monster_blows(s->user, dt);

  for (int i = 0; i < players; i++) {
    g_world_step.previous_positions[i][0] = g->slots[i].x;
    g_world_step.previous_positions[i][1] = g->slots[i].y;
    g_world_step.previous_positions[i][2] = g->slots[i].z;
  }
  g_world_step.previous_valid = 1;

  step_countdown(g, dt);
  // Animation hints and the framing list come from the monsters' move graphs; no monster is
  // set up without the monster module.
  if (s->cameras_update) s->cameras_update(s->user, dt, aspect);
}
