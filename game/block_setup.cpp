#include "game/block_setup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/music.h"
#include "building/building.h"
#include "building/buildings.h"
#include "building/damage_grid.h"
#include "game/ai_dispatch.h"
#include "game/event_dispatch.h"
#include "game/flow_hooks.h"
#include "game/game.h"
#include "game/game_huds.h"
#include "game/host_callbacks.h"
#include "game/rail_dispatch.h"
#include "game/street_events.h"
#include "game/street_setup.h"
#include "game/traffic_dispatch.h"
#include "game/unit_dispatch.h"
#include "military/ai_objects.h"
#include "street/parade.h"
#include "street/people.h"
#include "common/rng.h"
#include "common/trace.h"
#include "model/instance.h"
#include "render/fx/effect_manager.h"
#include "render/shadow.h"
#include "shell/profile.h"
#include "game/actors.h"
#include "game/world_step.h"
#include "world/block_loader.h"
#include "world/challenge.h"
#include "world/characters.h"
#include "world/flow_director.h"
#include "world/game_camera.h"
#include "world/monster_anim.h"
#include "world/powerup.h"
#include "world/world.h"
#include "world/world_cameras.h"
#include "world/world_files.h"
#include "world/world_players.h"

// What the block load hands to the buildings, the people and the modules that place their own
// objects.
static int instantiate_building(void*, WorldFiles* files, WorldScene* scene, PropertySet instance,
                                float back_row_offset, float y_shift, int distant) {
  return building_instantiate(files, scene, instance, back_row_offset, y_shift, distant);
}
static void prepare_buildings(void*, WorldScene* scene, PropertySet lighting) { buildings_prepare(scene, lighting); }
static void light_buildings(void*, WorldScene* scene, PropertySet lighting) { buildings_set_up_lights(scene, lighting); }
static int building_under(void*, const WorldScene* scene, const float at[3]) {
  for (int32_t i = 0; i < scene->building_count; i++) {
    WorldBuildingRegion r{};
    if (building_region(scene, i, &r) != 0) continue;
    if (r.min[0] <= at[0] && at[0] <= r.max[0] && r.min[1] <= at[1] && at[1] <= r.max[1]) return i;
  }
  return -1;
}
static int boss_object(void*, PropertySet set) { return boss_is_boss_object(set); }
static int parade_object(void*, const char* script) { return parade_is_parade_object(script); }
// The people module of the block: clip lengths from the world bundle, sets from the city's
// property files, the block's droppables.
static float people_clip_length(void* files, const char* clip, const char* skeleton) {
  return anim_clip_length(&((WorldFiles*)files)->models, clip, skeleton);
}
static People* make_people(void*, WorldFiles* files, float chance, const char* const* droppables, int count) {
  People* people = people_new(people_clip_length, files);
  people_set_props_lookup(people, world_cb_people_find_set, files);
  people_set_droppables(people, chance, droppables, count);
  return people;
}
static int add_guard_hut(void*, WorldScene* scene, PropertySet set, const float* at) {
  return people_add_guard_hut(scene->people, set, at);
}
static void add_band(void*, WorldScene* scene, PropertySet set, const float* at) {
  people_add_band(scene->people, set, at);
}
static void free_people(void*, People* people) { people_free(people); }
static float building_sway(void*, const WorldScene* scene, int building) {
  return buildings_sway_offset(scene, building);
}

const BlockLoadHooks k_game_block_load_hooks = {instantiate_building, prepare_buildings, light_buildings,
                                                building_under,       boss_object,       parade_object,
                                                make_people,          add_guard_hut,     add_band,
                                                free_people,          building_sway,     nullptr};

// The hidden monster stays out of sight until its reveal walk places it in play.
static void hide_waiting_reveal_monster(Game* g) {
  World* w = &g->world;
  if (w->reveal_slot < 0 || game_slot_view(g, w->reveal_slot).reveal_walking) return;
  ModelInstance* inst = nullptr;
  if (mslot_usable(&w->scene, w->reveal_slot, &inst)) inst->hidden = 1;
}

static const char* block_name_at(const World* w, int index) {
  if (index < 0 || (uint32_t)index >= w->block_count || index >= WORLD_MAX_BLOCKS) return nullptr;
  return w->block_names[index];
}

// A new level's flow director, for a loaded block with a player: made with the game's level
// settings, its city's flow loaded (else the level runs without one), restarted and handed its
// starting values.
static void setup_flow_director(Game* g, const char* block, int players, int has_player) {
  World* w = &g->world;
  flow_destroy(w->flow);
  w->flow = nullptr;
  // The roster and this game's hidden-monster reveal; the reveal walk of the last level ends.
  world_trace_stage(w, "reveal");
  game_reveal_level_start(g, players, w->loaded && has_player);
  hide_waiting_reveal_monster(g);
  if (!w->loaded || !has_player) return;
  w->pending_cryotube_count = 0;
  GameFlowStart start{};
  game_flow_level_start(g, &start);
  FlowStartSettings settings{};
  settings.mode = start.mode;
  settings.players = w->player_count;
  settings.bots = start.bots;
  settings.level_index = start.level_index > 0 ? start.level_index : 0;
  settings.level_count = start.level_count;
  settings.start_block = world_block_index(w->files, block);
  settings.seed_a = w->game_seeds[0];
  settings.cheat_flags = start.cheat_flags;
  settings.seed_b = w->game_seeds[1];
  for (int p = 0; p < WORLD_MAX_PLAYERS; p++) settings.levels_won[p] = w->carried_levels_won[p];
  FlowHostOps ops;
  host_ops_fill_flow(&ops, g);
  FlowDirector* flow = flow_create(&ops, &settings);
  // The one-hit collapse cheat holds for every block of the level.
  bdmg_set_instant_collapse((start.cheat_flags & CHEAT_ONE_HIT_COLLAPSE) != 0);
  if (!flow) return;
  if (flow_load_city(flow, w->files ? w->files->city_name : nullptr) != 0) {
    flow_destroy(flow);
    return;
  }
  w->flow = flow;
  flow_restart(flow);
  int32_t total = 0;
  uint32_t flags = 0x84;
  if (start.mode == FLOW_MODE_CAMPAIGN && start.saved_block > 0 && start.saved_block == flow_saved_block(flow)) {
    total = start.saved_total;
    flags = start.saved_flags;
  }
  flow_set_values(flow, total, flags);
  w->challenge_missed = (flags & 0x4) == 0;
  game_flow_set_volumes(g);
}

int game_block_loads(Game* g, const char* block) {
  World* w = &g->world;
  WorldFiles* files = w->files;
  if (!files || !block) return 0;
  int32_t load = BLOCK_LOAD_NO_MEMORY;
  if (WorldScene* probe = (WorldScene*)std::calloc(1, sizeof(WorldScene))) {
    const int32_t runners = files->runner_count;
    load = world_load_block(files, block, w->night, probe, nullptr, &k_game_block_load_hooks);
    if (load == 0) world_destroy(probe);
    files->runner_count = runners;
    std::free(probe);
  }
  if (load != 0)
    std::printf("%s %s%s: not loaded: %s\n", files->city_name, block, w->night ? " (night)" : "",
                world_block_load_reason(load));
  return load == 0;
}

// The monsters and the cameras back one block, in the frame of the block the level left: the
// chain moved them on into the frame of the block that was refused.
static void back_to_left_block_frame(Game* g) {
  World* w = &g->world;
  for (int i = 0; i < w->player_count && i < GAME_MAX_PLAYERS; i++) g->slots[i].y += WORLD_BLOCK_SPACING;
  camera_shift_y(&w->game_camera, WORLD_BLOCK_SPACING);
  w->camera_pose[1] += WORLD_BLOCK_SPACING;
}

// A block the load refuses (for want of memory, or any other reason it gives but a missing
// definition) holds nothing that could end its level, so the level passes over it as it does
// over a block without a definition. The director asks whether a block loads before it moves on
// to it (game_block_loads), so this is for a block named at a level's start or a continue, or
// one that loaded when asked and no longer does. Nothing its naming brought is kept: the hidden
// monster's places in it are dropped and the reveal is as it was before it was named. A level
// that goes on asks its director, which takes the move to the block again without it: the level
// goes on at its next block, or finishes at the block just played, which is then set up again in
// its own frame. A level that starts takes the next block of the list that loads (after the
// refused one, then from the list's start). The load's result for the block made current; with
// no block left to take the game ends.
static int32_t load_playable_block(Game* g, int continuing) {
  World* w = &g->world;
  WorldFiles* files = w->files;
  const char* city = files ? files->city_name : "";
  const int n = w->block_count < WORLD_MAX_BLOCKS ? (int)w->block_count : WORLD_MAX_BLOCKS;
  const int first = w->current_block;
  for (int tries = 0;; tries++) {
    const char* block = block_name_at(w, w->current_block);
    const int32_t load = world_load_block(files, block, w->night, &w->scene, nullptr, &k_game_block_load_hooks);
    // A block without a definition is one the level passes over before it gets here.
    if (load == 0 || load == BLOCK_LOAD_NO_DEFINITION || !block) return load;
    std::printf("%s %s%s: not loaded: %s\n", city, block, w->night ? " (night)" : "", world_block_load_reason(load));
    int next = -1, finished = 0;
    if (continuing && w->flow) {
      g->reveals = g->reveals_before_naming;
      w->pending_cryotube_count = 0;
      const char* name = nullptr;
      const int refused = flow_refuse_block(w->flow);
      if (refused != FLOW_REFUSED_NONE_LEFT) {
        flow_current_block(w->flow, &name);
        next = world_find_block(w, name);
        finished = refused == FLOW_REFUSED_FINISHED;
      }
    } else {
      for (int k = 1; k < n && next < 0; k++) {
        const int i = (w->current_block + k) % n;
        if (i != first && files && world_block_definition(files->world_data, w->block_names[i]).offset) next = i;
      }
    }
    // Each refusal passes over one more block of the list, and the block just played may be set
    // up once more when the level finishes there.
    if (next < 0 || tries > n) {
      std::printf("%s: block %s not loaded: no block is left to play\n", city, block);
      if (g->app.game_end) g->app.game_end(g->app.user, 0, 0, 0);
      return load;
    }
    if (finished) {
      std::printf("%s: block %s not loaded: the level finishes at %s\n", city, block, w->block_names[next]);
      if (w->left_block >= 0) back_to_left_block_frame(g);
      w->left_block = -1;
    } else {
      std::printf("%s: block %s not loaded: the level goes on at %s\n", city, block, w->block_names[next]);
    }
    w->current_block = next;
  }
}

void world_setup_block(Game* g) {
  World* w = &g->world;
  WorldScene* scene = &w->scene;
  WorldFiles* files = w->files;
  int players = w->player_count < 0 ? 0 : w->player_count > WORLD_MAX_PLAYERS ? WORLD_MAX_PLAYERS : w->player_count;
  int continuing = w->continuing != 0;
  GameSlotView first{-1, nullptr, -1, 0, 0, {0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f};
  if (players > 0) first = game_slot_view(g, 0);
  int has_player = players > 0 && first.monster_index >= 0;
  const char* block = block_name_at(w, w->current_block);

  // A block set up again in place (a retry) runs no block leaving: what the last attempt
  // started ends here as it would there.
  if (continuing && w->left_block < 0) world_end_block_effects(g, "block set up again");
  // The previous block's world goes.
  if (w->loaded) world_destroy(scene);
  w->step.previous_valid = 0;

  // A new level: effects end, the generators are seeded, three set-up draws.
  if (!continuing) {
    fx_reset(w->effect_manager);
    rng_additive_seed(w->game_seeds[1]);
    world_files_rearm_crowd(files);
    rng_set_seed(BLOCK_SETUP_SEED);
    w->countdown_timer = 5.0f + 5.0f * rng_next_float();
    w->hidden_vehicle_x = 100.0f * rng_next_float() - 100.0f;
    rng_next_float();
    rng_set_seed(w->game_seeds[0] ? w->game_seeds[0] : DEFAULT_GAME_SEED);
    w->countdown_accumulator = 0.0f;
  }

  // The block, and when chaining the ground and rubble of the block just left. A block the load
  // refuses says why, and the level goes on at the next block that loads.
  w->loaded = load_playable_block(g, continuing) == 0;
  block = block_name_at(w, w->current_block);
  const char* left = block_name_at(w, w->left_block);
  if (w->loaded && continuing && left) world_place_left_block(files, left, scene);

  // Monsters: each slot's monster is set up for the block, and while the level continues the
  // hidden monster's slot after the players' too (a new level makes it with the flow).
  if (!continuing) w->reveal_slot = -1;
  const int slots = players + (w->reveal_slot >= 0 && w->reveal_slot == players ? 1 : 0);
  for (int k = 0; k < slots; k++) {
    world_trace_stage(w, "monster%d", k);
    const GameSlotView v = game_slot_view(g, k);
    if (w->loaded && has_player && v.monster_index >= 0 && v.monster_name &&
        mslot_spawn_character(files, scene, v.monster_name, v.spawn_clip, v.position[0], v.position[1], v.heading) ==
            k) {
      const char* clip = scene->monster_rows[k].clip_name;
      std::printf("%s: %s\n", v.monster_name, clip ? clip : "-");
    }
    game_setup_monster(g, k, continuing);
  }
  hide_waiting_reveal_monster(g);

  // Pending requests and the camera shakes of a block with a set-up player.
  if (has_player) first = game_slot_view(g, 0);
  if (has_player && first.set_up) {
    w->block_change_request = -1;
    w->upgrade_effect = -1;
    if (!continuing) {
      w->pending_next_block = -1;
      w->block_offset = 0.0f;
      for (int i = 0; i < WORLD_RUBBLE_EFFECTS; i++) w->rubble_effects[i] = -1;
    }
    // The shake table is its eleven slots and the shakes' own random state: nothing after the
    // slots is left to fill.
    std::memset(w->camera_shakes, 0, sizeof w->camera_shakes);
  }

  // Block music: the cue the flow left for a chained block, else at once without a player.
  if (w->loaded && continuing && w->pending_music_cue) {
    mus_play_cue(w->pending_music_cue, scene->music);
    w->pending_music_cue = 0;
  } else if (w->loaded && !has_player && scene->music) {
    mus_fade_out(0.0f);
    mus_play_now(scene->music);
  }

  // The world modules are made here, each with its host callbacks, in this order: street
  // objects, edibles, units, traffic, parade, rail, AI and bosses. Of them the street objects,
  // the edibles, the units, the traffic, the parade, the rail and the AI are built yet; the other
  // module records stay null. The street objects' ambient effects start last, after the rail
  // set-up has stopped the last block's object sounds.
  game_street_set_up(g);
  game_edibles_set_up(g);
  world_step_reset_weather(w, w->loaded);
  game_street_place_rest(g);
  if (w->loaded) world_spawn_actors(files, scene);
  game_units_set_up(g, has_player);
  world_trace_stage(w, "traffic");
  game_traffic_set_up(g, continuing);
  if (w->loaded) world_spawn_crowds(files, scene);
  game_parade_set_up(g);
  game_rail_set_up(g);
  game_street_start_effects(g);

  // Ground shadow: the sun-occlusion grid from the buildings' boxes, then every monster slot's
  // shadow state starts afresh (the hidden monster's slot after the players' included).
  int shadow_on = w->loaded ? props_find_flag(scene->block_definition, "EnableGroundShadow", 1) : 0;
  static float occluders[BLOCK_SETUP_FOOTPRINTS * 6];
  static BuildingSummary summaries[BLOCK_SETUP_FOOTPRINTS];
  int occluder_count = w->loaded ? buildings_summaries(scene, summaries, BLOCK_SETUP_FOOTPRINTS) : 0;
  for (int i = 0; i < occluder_count; i++) {
    const BuildingSummary* b = &summaries[i];
    const float box[6] = {b->box_min.x, b->box_min.y, b->box_min.z, b->box_max.x, b->box_max.y, b->box_max.z};
    std::memcpy(&occluders[6 * i], box, sizeof box);
  }
  shadow_grid_build(&w->shadow_grid, shadow_on, occluder_count, occluders);
  for (MonsterShadowState& shadow : w->monster_shadows) shadow_monster_reset(&shadow);

  // The boss sounds stop; the AI and bosses of the block (with the ambient craft of the next
  // two blocks) are made and loaded. No monster holds an AI object (none can be grabbed), so
  // the slots keep no hold of them to clear.
  game_ai_set_up(g, has_player);

  // The flow director: kept while the level continues, else made anew for a block with a
  // player.
  if (!continuing) {
    world_trace_stage(w, "flow");
    setup_flow_director(g, block, players, has_player);
  }
  // The people see through the game camera and share the band-sound flag across blocks.
  if (w->loaded && scene->people) {
    people_set_view_test(scene->people, world_cb_point_in_view, g);
    people_set_band_sound_latch(scene->people, &w->band_sound_flag);
  }

  world_trace_stage(w, "huds");
  game_huds_set_up(g, continuing, has_player);

  // The challenge and its upgrade power-up: the settings load first; neither load touches the other's fields.
  Challenge* challenge = &w->challenge;
  challenge_reset(challenge);
  PropertySet upgrade = {};
  if (files) world_files_find_set(&upgrade, files, "MonsterUpgrade");
  upgrade_load(challenge, upgrade);
  if (w->loaded && has_player) {
    int owned = first.monster_index >= 0 ? w->owned_upgrades[first.monster_index % WORLD_OWNED_UPGRADES] : 0;
    // The extra data's entry for the block may offer another upgrade.
    challenge_load(challenge, scene->block_definition, game_block_extra_entry(g, block), w->flow ? flow_mode(w->flow) : FLOW_MODE_CAMPAIGN,
                   w->bosses_present, first.monster_name, owned);
    if (trace_on(TRACE_ALL))
      std::printf("challenge %s: %d goals, the upgrade for %s %s\n", challenge->name ? challenge->name : "-",
                  challenge->goal_count, first.monster_name ? first.monster_name : "",
                  challenge->offered_upgrade ? upgrade_name(challenge->offered_upgrade) : "none");
  }
  if (w->main_hud) {
    ChallengeInfo info{};
    challenge_describe(challenge, w->bosses_present, &info);
    info.pause_scale = challenge_icon_scale(challenge, 1);
    game_hud_set_challenge(g, &info);
  } else if (w->flow && !continuing) {
    flow_set_choice_timeout(w->flow, 3.0f);
  }

  // The cameras read the city's tuning (the previous tuning stays when the city has none).
  PropertySet tuning = {};
  if (files && world_find_camera_set(files, &tuning) != 0) tuning = PropertySet{};
  world_trace_stage(w, "cameras");
  world_cameras_set_up(w, tuning, continuing);
  w->exists = 1;

  // The summary line.
  std::printf("%s %s%s: %u models drawn, %d people, %d rockets, %d not found\n", files ? files->city_name : "",
              block ? block : "", w->night ? " (night)" : "", (unsigned)scene->render.models.draw_item_count,
              scene->people_count, scene->roof_missile_count, scene->not_found_count);
}

void game_free_modules(Game* g) {
  flow_destroy(g->world.flow);
  g->world.flow = nullptr;
  game_units_free(g);
  game_street_free(g);
  game_traffic_free(g);
  game_rail_free(g);
  game_street_modules_free(g);
  game_ai_free(g);
}

void game_free_world(Game* g) {
  World* w = &g->world;
  game_free_modules(g);
  if (w->exists) world_destroy(&w->scene);
  w->exists = 0;
  world_files_close(w->files);
  w->files = nullptr;
}
