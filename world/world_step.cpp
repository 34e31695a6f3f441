/*
 * Runs one frame of the current block. Unless a menu holds the game, world_step rebuilds
 * collision, steps the monsters and the rest of the world through the module function table, then
 * turns what they queued into running effects, and ends with the HUD and the cameras. The World's
 * step record carries weather handles, sphere ranges and previous positions between these stages.
 * Order matters: collision is rebuilt before the monsters step, and an effect queued after the
 * drain waits for the next step's drain.
 */
#include "world/world_step.h"

#include <cstdio>

#include "common/rng.h"
#include "common/trace.h"
#include "render/fx/effect_manager.h"
#include "render/fx/particle_sim.h"
#include "world/event_dispatch.h"
#include "world/flow_director.h"
#include "world/monster_anim.h"
#include "world/guard_huts.h"
#include "world/monster_blows.h"
#include "world/object_sounds.h"
#include "world/street_step.h"
#include "world/upgrade.h"
#include "world/world_cameras.h"
#include "world/world.h"
#include "world/world_players.h"

// The slots that step this frame: the players, then the reveal monster while its walk runs.
static int stepping_slot_count(const World* w) {
  // The reveal slot counts only when it directly follows the players, so callers can loop over 0
  // .. n - 1 without gaps. With one player and reveal_slot 1 the result is 2 while the walk runs,
  // and 1 otherwise.
  int n = world_player_count(w);
  if (w->reveal_slot >= 0 && w->reveal_slot == n && n < WORLD_MAX_PLAYERS && world_slot_view(w, n).reveal_walking) n++;
  return n;
}

// A null position or direction is stored as zeros. When the queue is full the new effect is
// dropped and the waiting ones stay.
void world_queue_effect(WorldScene* scene, const char* name, const float* position, const float* direction) {
  if (!scene || !name || scene->effect_queue_count >= WORLD_MAX_QUEUED_EFFECTS || scene->effect_queue_count < 0) return;
  QueuedEffect* e = &scene->effect_queue[scene->effect_queue_count++];
  e->name = name;
  for (int i = 0; i < 3; i++) {
    e->position[i] = position ? position[i] : 0.0f;
    e->direction[i] = direction ? direction[i] : 0.0f;
  }
  // The drain resets only the count, so a reused entry still holds its old building data. Clearing
  // it here keeps a plain effect from being tied to an earlier building; -1 cannot match an index,
  // as those start at 0.
  e->building = -1;
  e->cell_column = 0;
  e->cell_storey = 0;
  e->debris_flags = 0;
}

void world_rebuild_collision(World* w) {
  CollisionWorld* cw = &w->collision;
  WorldScene* scene = &w->scene;
  const WorldModuleOps* m = &w->modules;
  world_trace_stage(w, "collision_clear");
  collworld_clear(cw, -1.0f);

  // One region per building; once the block has been left they lie flat and count as rubble.
  for (int32_t i = 0; i < scene->building_count; i++) {
    WorldBuildingRegion r{};
    // A non-zero result skips the building, but i still advances, so the collider id stays equal
    // to the building's index.
    if (m->building_region(m->user, i, &r) != 0) continue;
    if (scene->buildings_frozen) {
      // Only the local copy is flattened; the module's own region is left alone.
      r.max[2] = r.min[2];
      r.state = 0;
      r.sinking = 0;
    }
    collworld_add_block(cw, r.min, r.max, r.back_row, r.state, r.sinking, collider_id(COLLIDER_BUILDING, i));
  }

  // Each player's body spheres, scaled by the monster's size.
  for (int i = 0; i < world_player_count(w); i++) {
    world_trace_stage(w, "collision_monster%d", i);
    float spheres[WORLD_MONSTER_SPHERES][4];
    int n = m->monster_body_spheres(m->user, i, spheres);
    if (n > WORLD_MONSTER_SPHERES) n = WORLD_MONSTER_SPHERES;
    float scale = world_slot_view(w, i).scale;
    // A size of zero or less counts as 1, so the spheres never shrink to nothing: radius 0.5 gives
    // 1.0 at scale 2 and stays 0.5 at scale 0. The centres are used unscaled.
    if (scale <= 0.0f) scale = 1.0f;
    // The range starts at the body count before this player's spheres, and only accepted bodies
    // are counted. With 12 bodies present and 3 of 4 spheres accepted, it is first 12, count 3.
    w->step.monster_sphere_first[i] = cw->body_count;
    w->step.monster_sphere_count[i] = 0;
    for (int j = 0; j < n; j++) {
      BoundingVolume v;
      const Vec3 origin = {0.0f, 0.0f, 0.0f};
      coll_make_sphere(&v, &origin, spheres[j][3] * scale);
      BodyPose pose;
      const Vec3 at = {spheres[j][0], spheres[j][1], spheres[j][2]};
      pose_from_yaw(&pose, 0.0f, &at);
      if (collworld_add_body(cw, &v, &pose, COLL_BODY | COLL_MONSTER_SPHERE, collider_id(COLLIDER_MONSTER, i), j) >= 0)
        w->step.monster_sphere_count[i]++;
    }
  }

  // The modules' bodies in their fixed order; the guard huts always.
  struct Registration {
    const void* module;
    void (*add)(void*, CollisionWorld*);
    const char* stage;
  };
  const Registration modules[] = {
      {w->units, m->units_register_collision, "collision_units"},
      {w->traffic, m->traffic_register_bodies, "collision_traffic"},
      {w->rail, m->rail_register_bodies, "collision_rail"},
      {w->parade, m->parade_register_bodies, "collision_parade"},
      {w->street_objects, m->streetobj_register_bodies, "collision_street"},
      {w->ai, m->ai_register_bodies, "collision_ai"},
  };
  for (const Registration& r : modules) {
    if (!r.module) continue;
    world_trace_stage(w, "%s", r.stage);
    r.add(m->user, cw);
  }
  world_trace_stage(w, "collision_huts");
  huts_register_bodies(scene, cw);
  if (scene->people) {
    world_trace_stage(w, "collision_people");
    m->people_register_bodies(m->user, cw);
  }
  world_trace_stage(w, "collision_finish");
  collworld_finish(cw);
}

// Emptying the list keeps step_weather from moving stopped effects. New weather is only flagged
// here and starts in the next step_weather that has an effect manager.
void world_step_reset_weather(World* w, int loaded) {
  for (int i = 0; i < w->step.weather_count && i < WORLD_MAX_WEATHER; i++) fx_stop(w->effect_manager, w->step.weather[i]);
  w->step.weather_count = 0;
  w->step.weather_pending = loaded;
}

// Starts the block's weather once it has loaded, then keeps it around the camera.
static void step_weather(World* w) {
  EffectManager* fx = w->effect_manager;
  if (!fx) return;
  const WorldScene* scene = &w->scene;
  WorldStepState* s = &w->step;
  float at[3] = {w->camera_pose[0], w->camera_pose[1] + 2.0f, w->camera_pose[2]};
  if (s->weather_pending) {
    // Cleared before the starts, so a weather effect that fails is not tried again on every step.
    s->weather_pending = 0;
    if (scene->weather_count > 0 && s->weather_count < WORLD_MAX_WEATHER) {
      for (int i = 0; i < scene->weather_count && i < WORLD_MAX_WEATHER; i++) {
        if (s->weather_count >= WORLD_MAX_WEATHER) break;
        EffectHandle h = fx_start(fx, scene->weather_names[i], at, nullptr, 1.0f);
        fx_set_block_owned(fx, h, 0);
        // Failed starts are left out, so the list has no gaps for the position loop below.
        if (h >= 0) s->weather[s->weather_count++] = h;
        if (trace_on(TRACE_ALL)) std::printf("  weather %s -> %d\n", scene->weather_names[i], h);
      }
    }
  }
  for (int i = 0; i < s->weather_count; i++) fx_set_position(fx, s->weather[i], at);
}

// Starts every queued one-shot effect in queue order; the queue is empty afterwards.
static void drain_effect_queue(World* w) {
  WorldScene* scene = &w->scene;
  int n = scene->effect_queue_count;
  if (n > WORLD_MAX_QUEUED_EFFECTS) n = WORLD_MAX_QUEUED_EFFECTS;
  // Without an effect manager nothing starts, yet the queue is still emptied, so old entries
  // cannot fill it or start late.
  for (int i = 0; i < n && w->effect_manager; i++) {
    const QueuedEffect* e = &scene->effect_queue[i];
    EffectHandle h = fx_start(w->effect_manager, e->name, e->position, e->direction, 1.0f);
    if (trace_on(TRACE_ALL))
      std::printf("  effect %s at %.1f %.1f %.1f -> %d\n", e->name, e->position[0], e->position[1], e->position[2],
                  h);
    w->modules.building_cell_add_debris(w->modules.user, e, h);
  }
  scene->effect_queue_count = 0;
}

// The countdown: fixed ticks of the step time; each tick that runs the timer out re-arms it
// with one draw of the shared generator.
static void step_countdown(World* w, float dt) {
  // Time does not build up while no block is loaded, so the first loaded step has no backlog of
  // ticks.
  w->countdown_accumulator = w->loaded ? w->countdown_accumulator + dt : 0.0f;
  float step = sim_get_step_time();
  // A step of zero would keep the loop below from ever ending.
  if (step <= 0.0f) return;
  // The remainder carries over: with a step of 0.04, an accumulator of 0.1 gives two ticks and
  // leaves about 0.02. A re-arm with a draw of 0.5 sets the timer to 7.5.
  while (w->countdown_accumulator >= step) {
    w->countdown_timer -= step;
    if (w->countdown_timer < 0.0f) w->countdown_timer = 5.0f + 5.0f * rng_next_float();
    w->countdown_accumulator -= step;
  }
}

void world_step(World* w, float dt, float aspect) {
  const WorldModuleOps* m = &w->modules;
  WorldScene* scene = &w->scene;
  int players = world_player_count(w);

  if (w->main_hud) {
    world_trace_stage(w, "self_running");
    m->results_self_running(m->user);
  }
  // While an in-game menu holds the game only the menus run.
  if (w->main_hud && m->menu_holds_game(m->user)) {
    world_trace_stage(w, "huds");
    m->huds_update(m->user, dt);
    world_trace_stage(w, "overlay");
    m->pause_tick_overlay(m->user, dt);
    // Leaving here keeps the clocks, the collision world, the queued effects and the countdown as
    // they were.
    return;
  }

  w->world_time += dt;
  world_trace_stage(w, "feet");
  m->feet_suppress(m->user, flow_sequence_playing(w->flow));
  world_rebuild_collision(w);
  scene->world_clock += dt;
  world_advance_clock(scene, dt);
  // The reveal slot adds to the budget as soon as it is set, even when its walk is not running.
  fx_set_budget(w->effect_manager, players + (w->reveal_slot >= 0 ? 1 : 0));

  // Players' centre x over the monsters in the world.
  float lo = 0.0f, hi = 0.0f;
  int found = 0;
  for (int i = 0; i < players; i++) {
    if (!world_monster_in_world(w, i)) continue;
    float x = world_slot_view(w, i).position[0];
    // The first monster found seeds both ends. The result is the middle of the extremes, not the
    // average: x of 0, 2 and 10 gives 5.
    if (!found || x < lo) lo = x;
    if (!found || x > hi) hi = x;
    found = 1;
  }
  w->step.players_centre_x = found ? (lo + hi) / 2.0f : 0.0f;

  world_trace_stage(w, "bots");
  m->bots_update_perception(m->user);
  if (w->reveal_slot >= 0) {
    world_trace_stage(w, "reveal");
    m->reveal_walk_update(m->user, dt);
  }

  // Counted after the reveal walk's update, so a walk that starts or ends there already counts in
  // this step.
  int stepping = stepping_slot_count(w);
  // Every monster finishes pass 1 before any begins pass 0.
  for (int pass = 1; pass >= 0; pass--)
    for (int i = 0; i < stepping; i++) {
      world_trace_stage(w, "monster%d/%d", i, pass);
      m->monster_step(m->user, i, dt, pass);
    }
  if (w->reveal_slot >= 0) {
    world_trace_stage(w, "reveal_commands");
    m->reveal_run_commands(m->user);
  }

  if (scene->people) {
    world_trace_stage(w, "people");
    world_step_people(w, dt);
  }
  world_trace_stage(w, "buildings");
  m->buildings_update(m->user, dt);
  world_trace_stage(w, "weapons");
  world_step_monster_weapons(w, dt);
  world_trace_stage(w, "street");
  world_step_street_objects(w, dt);
  world_trace_stage(w, "dispatch");
  world_dispatch_events(w, dt);
  world_trace_stage(w, "sounds");
  object_sounds_follow(w);
  step_weather(w);
  // Comes after the event dispatch and before fx_update, so effects queued up to here start and
  // get their first update in this step.
  drain_effect_queue(w);
  if (w->effect_manager) {
    world_trace_stage(w, "debris");
    m->building_debris_drop(m->user);
  }
  for (int i = 0; i < players; i++) {
    world_trace_stage(w, "gags%d", i);
    m->monster_gags(m->user, i, dt);
  }
  for (int i = 0; i < players; i++) {
    world_trace_stage(w, "effects%d", i);
    m->monster_effects_follow(m->user, i);
  }
  // Runs after the follow calls above, so the update works with this step's monster positions.
  fx_update(w->effect_manager, dt, 0.0f);
  world_trace_stage(w, "shakes");
  cam_shakes_tick(w->camera_shakes, CAM_SHAKE_SLOTS, dt);
  world_trace_stage(w, "huds");
  m->hud_values(m->user, dt);
  world_trace_stage(w, "overlay");
  m->pause_tick_overlay(m->user, dt);
  world_trace_stage(w, "upgrade");
  world_step_upgrade(w, dt);
  if (players >= 2) {
    world_trace_stage(w, "blows");
    world_step_monster_blows(w, dt);
  }

  // Saved this late so that everything earlier in the step, the blows included, still finds the
  // positions from the end of the last step.
  for (int i = 0; i < players; i++) {
    WorldSlotView v = world_slot_view(w, i);
    for (int k = 0; k < 3; k++) w->step.previous_positions[i][k] = v.position[k];
  }
  w->step.previous_valid = 1;

  step_countdown(w, dt);
  world_trace_stage(w, "cameras");
  // How each stepped monster's node moves its root, for the animation pass.
  for (int i = 0; i < stepping; i++) m->monster_animation_hints(m->user, i);
  world_cameras_update(w, dt, aspect);
}
