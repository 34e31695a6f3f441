#include "game/world_step.h"

#include <cstdio>
#include <cstring>

#include "building/building.h"
#include "building/buildings.h"
#include "building/debris.h"
#include "common/rng.h"
#include "common/trace.h"
#include "game/event_dispatch.h"
#include "game/game.h"
#include "game/game_huds.h"
#include "game/monster_blows.h"
#include "game/street_step.h"
#include "game/upgrade.h"
#include "hud/ingame_menu.h"
#include "military/ai_objects.h"
#include "military/units.h"
#include "monster/bot_perception.h"
#include "monster/footsteps.h"
#include "monster/monster_nodes.h"
#include "monster/monster_step.h"
#include "monster/node_clip.h"
#include "monster/reveal_walk.h"
#include "render/fx/effect_manager.h"
#include "render/fx/particle_sim.h"
#include "street/guard_huts.h"
#include "street/parade.h"
#include "street/people.h"
#include "street/rail.h"
#include "street/street_objects.h"
#include "street/traffic.h"
#include "world/flow_director.h"
#include "world/monster_anim.h"
#include "world/object_sounds.h"
#include "world/world.h"
#include "world/world_cameras.h"
#include "world/world_players.h"

// The slots that step this frame: the players, then the reveal monster while its walk runs.
static int stepping_slot_count(const Game* g) {
  const World* w = &g->world;
  int n = world_player_count(w);
  if (w->reveal_slot >= 0 && w->reveal_slot == n && n < WORLD_MAX_PLAYERS && game_slot_view(g, n).reveal_walking) n++;
  return n;
}

// Building i's collision region for this step (i within the building count).
static void building_collision_region(const WorldScene* scene, int32_t i, WorldBuildingRegion* r) {
  building_grid_region(&scene->buildings[i].grid, r);
  if (scene->buildings_frozen) {
    r->max[2] = r->min[2];
    r->state = 0;
    r->sinking = 0;
  }
}

void world_rebuild_collision(Game* g) {
  World* w = &g->world;
  CollisionWorld* cw = &w->collision;
  WorldScene* scene = &w->scene;
  world_trace_stage(w, "collision_clear");
  // One region per building; once the block has been left they lie flat and count as rubble.
  // Regions seldom change from one step to the next: when every one is as the last rebuild left
  // it, the regions with their bodies, rows and side codes are kept and only the bodies after
  // them are made again.
  int32_t same = 0;
  bool keep = cw->region_count > 0;
  for (int32_t i = 0; i < scene->building_count && keep; i++) {
    WorldBuildingRegion r;
    building_collision_region(scene, i, &r);
    if (same >= COLLWORLD_MAX_REGIONS) break;  // beyond the table: never added
    keep = collworld_region_matches(cw, same++, r.min, r.max, r.back_row, r.state, r.sinking,
                                    collider_id(COLLIDER_BUILDING, i)) != 0;
  }
  if (keep && same == cw->region_count) {
    collworld_keep_regions(cw);
  } else {
    collworld_clear(cw, -1.0f);
    for (int32_t i = 0; i < scene->building_count; i++) {
      WorldBuildingRegion r;
      building_collision_region(scene, i, &r);
      collworld_add_block(cw, r.min, r.max, r.back_row, r.state, r.sinking, collider_id(COLLIDER_BUILDING, i));
    }
    // The rows and side codes come from the regions alone.
    collworld_finish(cw);
  }

  // Each player's body spheres, scaled by the monster's size.
  for (int i = 0; i < world_player_count(w); i++) {
    world_trace_stage(w, "collision_monster%d", i);
    float spheres[MONSTER_BODY_SPHERES][4];
    int n = monster_body_spheres(&g->slots[i], w, spheres);
    if (n > MONSTER_BODY_SPHERES) n = MONSTER_BODY_SPHERES;
    float scale = g->slots[i].scale;
    if (scale <= 0.0f) scale = 1.0f;
    w->step.monster_sphere_first[i] = cw->body_count;
    w->step.monster_sphere_count[i] = 0;
    for (int j = 0; j < n; j++) {
      BoundingVolume v;
      const Vec3 origin = {0.0f, 0.0f, 0.0f};
      coll_make_sphere(&v, &origin, spheres[j][3] * scale);
      // pose_from_yaw at yaw 0, without taking the sine and cosine of 0.
      const BodyPose pose = {{1.0f, 0.0f, 0.0f}, {-0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f},
                             {spheres[j][0], spheres[j][1], spheres[j][2]}};
      if (collworld_add_body(cw, &v, &pose, COLL_BODY | COLL_MONSTER_SPHERE, collider_id(COLLIDER_MONSTER, i), j) >= 0)
        w->step.monster_sphere_count[i]++;
    }
  }

  // The modules' bodies in their fixed order; the guard huts always.
  if (w->units) {
    world_trace_stage(w, "collision_units");
    units_register_collision(w->units, cw);
  }
  if (w->traffic) {
    world_trace_stage(w, "collision_traffic");
    traffic_register_bodies(w->traffic, cw);
  }
  if (w->rail) {
    world_trace_stage(w, "collision_rail");
    rail_register_bodies(w->rail, cw);
  }
  if (w->parade) {
    world_trace_stage(w, "collision_parade");
    parade_register_bodies(w->parade, cw);
  }
  if (w->street_objects) {
    world_trace_stage(w, "collision_street");
    streetobj_register_bodies(w->street_objects, cw);
  }
  if (w->ai) {
    world_trace_stage(w, "collision_ai");
    ai_register_bodies(w->ai, cw);
  }
  world_trace_stage(w, "collision_huts");
  huts_register_bodies(scene, cw);
  if (scene->people) {
    world_trace_stage(w, "collision_people");
    people_register_bodies(scene->people, cw);
  }
  world_trace_stage(w, "collision_finish");
}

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
    s->weather_pending = 0;
    if (scene->weather_count > 0 && s->weather_count < WORLD_MAX_WEATHER) {
      for (int i = 0; i < scene->weather_count && i < WORLD_MAX_WEATHER; i++) {
        if (s->weather_count >= WORLD_MAX_WEATHER) break;
        EffectHandle h = fx_start(fx, scene->weather_names[i], at, nullptr, 1.0f);
        fx_set_block_owned(fx, h, 0);
        if (h >= 0) s->weather[s->weather_count++] = h;
        if (trace_on(TRACE_ALL)) std::printf("  weather %s -> %d\n", scene->weather_names[i], h);
      }
    }
  }
  for (int i = 0; i < s->weather_count; i++) fx_set_position(fx, s->weather[i], at);
}

// Starts every queued one-shot effect in queue order, each cell's debris with its effect; the
// queue is empty afterwards. In the step the block is left its effects have already been
// dropped: one started now, whether it loops or only lasts long, would live on into the next
// block, where no block's end is near to drop it, so it is ended at once.
static void drain_effect_queue(World* w) {
  WorldScene* scene = &w->scene;
  int n = scene->effect_queue_count;
  if (n > WORLD_MAX_QUEUED_EFFECTS) n = WORLD_MAX_QUEUED_EFFECTS;
  for (int i = 0; i < n && w->effect_manager; i++) {
    const QueuedEffect* e = &scene->effect_queue[i];
    EffectHandle h = fx_start(w->effect_manager, e->name, e->position, e->direction, 1.0f);
    if (w->left_block >= 0) fx_kill(w->effect_manager, h);
    if (trace_on(TRACE_ALL))
      std::printf("  effect %s at %.1f %.1f %.1f -> %d\n", e->name, e->position[0], e->position[1], e->position[2],
                  h);
    building_cell_add_debris(scene, w->effect_manager, e, h);
  }
  scene->effect_queue_count = 0;
}

// The countdown: fixed ticks of the step time; each tick that runs the timer out re-arms it
// with one draw of the shared generator.
static void step_countdown(World* w, float dt) {
  w->countdown_accumulator = w->loaded ? w->countdown_accumulator + dt : 0.0f;
  float step = sim_get_step_time();
  if (step <= 0.0f) return;
  while (w->countdown_accumulator >= step) {
    w->countdown_timer -= step;
    if (w->countdown_timer < 0.0f) w->countdown_timer = 5.0f + 5.0f * rng_next_float();
    w->countdown_accumulator -= step;
  }
}

// The reveal walk's generator (the way off the block is the side away from the camera), then
// its commands.
static void step_reveal_walk(Game* g, float dt) {
  World* w = &g->world;
  if (const MonsterSlot* s = game_slot(g, w->reveal_slot)) revealwalk_update(&g->reveal_walk, dt, s->x, w->camera_pose[0]);
  reveal_run_commands(&g->reveal_walk, &g->reveals, g->slots, GAME_MAX_PLAYERS, w);
}

// Whether the framing camera keeps the slot's monster in the picture: it is in the world and not
// falling back in after a respawn, and it is seen, as its human form while it has one (a person
// neither held nor gone), else as its shown model.
static bool monster_framed(const Game* g, int i) {
  const World* w = &g->world;
  const MonsterSlot* s = &g->slots[i];
  if (!world_monster_in_world(w, i) || s->respawn_fall) return false;
  if (s->holds[HOLD_HUMAN_FORM] >= 0) {
    const Person* p = people_get_const(w->scene.people, s->holds[HOLD_HUMAN_FORM]);
    return p && p->mode != PERSON_HELD && p->mode != PERSON_GONE;
  }
  return world_camera_frames(w, i) != 0;
}

// The framing camera's points are the framed monsters (the players and the reveal monster) and
// the units the military follows; it holds while a framed monster holds something it cannot eat
// or has just let go of such a thing. Every player is a subject of the game camera.
static void update_cameras(Game* g, int stepping, float dt, float aspect) {
  World* w = &g->world;
  const int players = world_player_count(w);
  float points[WORLD_MAX_PLAYERS + CAM_EXTRA_POINTS][3];
  CameraTarget subjects[WORLD_MAX_PLAYERS];
  for (int i = 0; i < players; i++) {
    const MonsterSlot* s = &g->slots[i];
    subjects[i] = {s->x, s->y, s->z, s->heading / 57.29578f};
  }
  int n = 0, holding = 0;
  for (int i = 0; i < stepping && n < WORLD_MAX_PLAYERS; i++) {
    const MonsterSlot* s = &g->slots[i];
    if (!monster_framed(g, i)) continue;
    points[n][0] = s->x;
    points[n][1] = s->y;
    points[n][2] = s->z;
    n++;
    if ((monster_holds_anything(s) && !monster_is_holding(s, w)) || s->hold_linger > 0.0f) holding = 1;
  }
  Vec3 units[UNITS_FOLLOWED];
  const int followed = units_tracked_positions(w->units, units);
  float tracked[UNITS_FOLLOWED][3];
  for (int k = 0; k < followed; k++) {
    tracked[k][0] = units[k].x;
    tracked[k][1] = units[k].y;
    tracked[k][2] = units[k].z;
  }
  world_cameras_update(w, subjects, players, points, n, tracked, followed, holding, dt, aspect);
}

void world_step(Game* g, float dt, float aspect) {
  World* w = &g->world;
  WorldScene* scene = &w->scene;
  const GameAppOps* app = &g->app;
  int players = world_player_count(w);

  if (w->main_hud) {
    world_trace_stage(w, "self_running");
    game_results_self_running(g);
  }
  // While an in-game menu holds the game only the menus run.
  if (w->main_hud && hud_menu_blocks_game(w->main_hud)) {
    world_trace_stage(w, "huds");
    game_huds_update(g, dt);
    app->menus_apply(app->user);
    world_trace_stage(w, "overlay");
    app->overlay_tick(app->user, dt);
    return;
  }

  w->world_time += dt;
  world_trace_stage(w, "feet");
  feet_suppress(flow_sequence_playing(w->flow));
  world_rebuild_collision(g);
  scene->world_clock += dt;
  world_advance_clock(scene, dt);
  // One more on the budget only while the reveal walk has its monster in play.
  fx_set_budget(w->effect_manager, stepping_slot_count(g));

  // Players' centre x over the monsters in the world.
  float lo = 0.0f, hi = 0.0f;
  int found = 0;
  for (int i = 0; i < players; i++) {
    if (!world_monster_in_world(w, i)) continue;
    float x = g->slots[i].x;
    if (!found || x < lo) lo = x;
    if (!found || x > hi) hi = x;
    found = 1;
  }
  w->step.players_centre_x = found ? (lo + hi) / 2.0f : 0.0f;

  world_trace_stage(w, "bots");
  bots_world_step_perception(g->slots, w->player_count, w);
  if (w->reveal_slot >= 0) {
    world_trace_stage(w, "reveal");
    step_reveal_walk(g, dt);
  }

  int stepping = stepping_slot_count(g);
  for (int pass = 1; pass >= 0; pass--)
    for (int i = 0; i < stepping; i++) {
      world_trace_stage(w, "monster%d/%d", i, pass);
      monster_step(&g->slots[i], w, dt, pass);
    }
  if (w->reveal_slot >= 0) {
    world_trace_stage(w, "reveal_commands");
    reveal_run_commands(&g->reveal_walk, &g->reveals, g->slots, GAME_MAX_PLAYERS, w);
  }

  if (scene->people) {
    world_trace_stage(w, "people");
    world_step_people(g, dt);
  }
  world_trace_stage(w, "buildings");
  world_step_buildings(g, dt);
  world_trace_stage(w, "weapons");
  world_step_monster_weapons(g, dt);
  world_trace_stage(w, "street");
  world_step_street_objects(g, dt);
  world_trace_stage(w, "dispatch");
  world_dispatch_events(g, dt);
  world_trace_stage(w, "sounds");
  object_sounds_follow(w);
  step_weather(w);
  drain_effect_queue(w);
  if (w->effect_manager) {
    world_trace_stage(w, "debris");
    building_debris_drop(scene, w->effect_manager);
  }
  for (int i = 0; i < players; i++) {
    world_trace_stage(w, "gags%d", i);
    monster_gag_timers_step(&g->slots[i], w, dt);
  }
  for (int i = 0; i < players; i++) {
    world_trace_stage(w, "effects%d", i);
    monster_attached_effects_follow(&g->slots[i], w);
  }
  fx_update(w->effect_manager, dt, 0.0f);
  world_trace_stage(w, "shakes");
  cam_shakes_tick(w->camera_shakes, CAM_SHAKE_SLOTS, dt);
  world_trace_stage(w, "huds");
  game_huds_values(g, dt);
  world_trace_stage(w, "overlay");
  app->overlay_tick(app->user, dt);
  world_trace_stage(w, "upgrade");
  world_step_upgrade(g, dt);
  if (players >= 2) {
    world_trace_stage(w, "blows");
    world_step_monster_blows(g, dt);
  }

  for (int i = 0; i < players; i++) {
    const MonsterSlot* s = &g->slots[i];
    w->step.previous_positions[i][0] = s->x;
    w->step.previous_positions[i][1] = s->y;
    w->step.previous_positions[i][2] = s->z;
  }
  w->step.previous_valid = 1;

  step_countdown(w, dt);
  world_trace_stage(w, "cameras");
  // How each stepped monster's node moves its root, for the animation pass.
  for (int i = 0; i < stepping; i++) monster_animation_hints(&g->slots[i], w);
  update_cameras(g, stepping, dt, aspect);
}
