#include "world/block_setup.h"

#include <cstdio>
#include <cstring>

#include "audio/music.h"
#include "common/rng.h"
#include "common/trace.h"
#include "render/fx/effect_manager.h"
#include "render/shadow.h"
#include "world/actors.h"
#include "world/block_loader.h"
#include "world/world.h"
#include "world/world_cameras.h"
#include "world/world_files.h"
#include "world/world_step.h"

static const char* block_name_at(const World* w, int index) {
  if (index < 0 || (uint32_t)index >= w->block_count || index >= WORLD_MAX_BLOCKS) return nullptr;
  return w->block_names[index];
}

void world_setup_block(World* w) {
  WorldScene* scene = &w->scene;
  WorldFiles* files = w->files;
  const WorldModuleOps* m = &w->modules;
  int players = w->player_count < 0 ? 0 : w->player_count > WORLD_MAX_PLAYERS ? WORLD_MAX_PLAYERS : w->player_count;
  int continuing = w->continuing != 0;
  WorldSlotView first{};
  if (players > 0) m->slot_view(m->user, 0, &first);
  int has_player = players > 0 && first.monster_index >= 0;
  const char* block = block_name_at(w, w->current_block);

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

  // The block, and when chaining the ground and rubble of the block just left.
  w->loaded = world_load_block(files, block, w->night, scene, nullptr, &w->modules) == 0;
  const char* left = block_name_at(w, w->left_block);
  if (w->loaded && continuing && left) world_place_left_block(files, left, scene);

  // Reveal and monsters: each slot's monster is set up for the block; the characters'
  // bodies are spawned here, and a hidden monster revealed, with the monster module.
  if (!continuing) w->reveal_slot = -1;
  for (int k = 0; k < players; k++) {
    world_trace_stage(w, "monster%d", k);
    m->monster_setup(m->user, k, continuing);
  }

  // Pending requests and the camera shakes of a block with a set-up player.
  if (has_player) m->slot_view(m->user, 0, &first);
  if (has_player && first.set_up) {
    w->block_change_request = -1;
    std::memset(w->camera_shakes, 0, sizeof w->camera_shakes);
  }

  // Block music, started at once when the block has no player.
  if (w->loaded && !has_player && scene->music) {
    mus_fade_out(0.0f);
    mus_play_now(scene->music);
  }

  if (w->loaded && has_player) w->bosses_present = 0;  // no AI module loads a boss

  // The world modules are made here, each with its host callbacks, in this order: street
  // objects, edibles, units, traffic, parade, rail, AI and bosses. None is built yet, so
  // every module record stays null.
  world_step_reset_weather(w, w->loaded);
  if (w->loaded && trace_on(TRACE_ALL)) std::printf("street objects: %d\n", 0);
  if (w->loaded) world_spawn_actors(files, scene);
  // The units and traffic are made here; then the block's crowds.
  if (w->loaded) world_spawn_crowds(files, scene);

  // Ground shadow: the sun-occlusion grid from the buildings' boxes (none while the
  // building module is absent), then every player's shadow state starts afresh.
  int shadow_on = w->loaded ? props_find_float(scene->block_definition, "EnableGroundShadow", 1.0f) != 0.0f : 0;
  static float occluders[BLOCK_SETUP_FOOTPRINTS * 6];
  shadow_grid_build(&w->shadow_grid, shadow_on, 0, occluders);
  for (int k = 0; k < players; k++) shadow_monster_reset(&w->monster_shadows[k]);

  // The flow director and the challenge are made here with their modules; none exists, so
  // the block runs without a director. Then the players' HUDs.
  world_trace_stage(w, "huds");
  m->huds_set_up(m->user, continuing, has_player);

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
