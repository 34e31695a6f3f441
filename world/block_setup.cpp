#include "world/block_setup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/cmdline.h"
#include "app/game_record.h"
#include "common/rng.h"
#include "audio/music.h"
#include "render/fx/effect_manager.h"
#include "render/renderer.h"
#include "render/shadow.h"
#include "world/block_loader.h"
#include "world/world.h"
#include "world/world_files.h"
#include "world/world_scene.h"
#include "world/world_services.h"
#include "world/world_step.h"

static int tracing() { return std::getenv("GORVATH_TRACE") != nullptr; }

static const char* block_name_at(const GameRecord* g, int index) {
  if (index < 0 || (uint32_t)index >= g->block_count || index >= GAME_MAX_BLOCKS) return nullptr;
  return g->block_names[index];
}

void world_setup_block() {
  GameRecord* g = &g_game;
  WorldScene* scene = &g->world_scene;
  WorldFiles* files = g->city_files;
  int continuing = g->restart_flag != 0;
  int has_player = g->player_count > 0 && g->slots[0].monster_index >= 0;
  const char* block = block_name_at(g, g->current_block);

  // The previous block's world goes.
  if (g->world_loaded) world_destroy(scene);
  g_world_step.previous_valid = 0;

  // A new level: effects end, the generators are seeded, three set-up draws.
  if (!continuing) {
    fx_reset(g->effect_manager);
    rng_additive_seed(g->game_seeds[1]);
    world_files_rearm_crowd(files);
    rng_set_seed(BLOCK_SETUP_SEED);
    g->countdown_timer = 5.0f + 5.0f * rng_next_float();
    g->hidden_vehicle_x = 100.0f * rng_next_float() - 100.0f;
    rng_next_float();
    rng_set_seed(g->game_seeds[0] ? g->game_seeds[0] : DEFAULT_GAME_SEED);
    g->countdown_accumulator = 0.0f;
  }

  // The block, and when chaining the ground and rubble of the block just left.
  g->world_loaded = world_load_block(files, block, g->night_flag, scene) == 0;
  const char* left = block_name_at(g, g->previous_block);
  if (g->world_loaded && continuing && left) world_place_left_block(files, left, scene);

  // Reveal and monsters: the monster characters come with the monster module, which
  // sets each slot up for the block; until then no slot spawns a body and no hidden monster
  // is revealed.
  if (!continuing) g->reveal_slot = -1;
  const WorldServices* s = &g_world_services;
  for (int k = 0; k < g->player_count && k < GAME_MAX_PLAYERS; k++)
    if (s->monster_set_up) s->monster_set_up(s->user, &g->slots[k], continuing);

  // Pending requests and the camera shakes of a block with a set-up player.
  if (has_player && g->slots[0].set_up) {
    g->block_change_request = -1;
    std::memset(g->camera_shakes, 0, sizeof g->camera_shakes);
  }

  // Block music, started at once when the block has no player.
  if (g->world_loaded && !has_player && scene->music) {
    mus_fade_out(0.0f);
    mus_play_now(scene->music);
  }

  if (g->world_loaded && has_player) g->bosses_present = 0;  // no AI module loads a boss

  // The world modules (street objects, edibles, units, traffic, parade, rail,
  // AI and bosses) are not part of the program: every module pointer stays null.
  world_step_reset_weather(g->world_loaded);
  if (g->world_loaded && tracing()) std::printf("street objects: %d\n", 0);

  // Ground shadow: the sun-occlusion grid from the buildings' boxes (none while the
  // building module is absent), then every player's shadow state starts afresh.
  int shadow_on =
      g->world_loaded ? props_find_float(scene->block_definition, "EnableGroundShadow", 1.0f) != 0.0f : 0;
  static float occluders[BLOCK_SETUP_FOOTPRINTS * 6];
  shadow_grid_build(&g->shadow_grid, shadow_on, 0, occluders);
  for (int k = 0; k < g->player_count && k < GAME_MAX_PLAYERS; k++) shadow_monster_reset(&g->slots[k].shadow);

  // Flow director, HUDs and challenge need their modules; none exists, so the block
  // runs without a director and without HUDs.

  // The cameras read the city's tuning (the previous tuning stays when the city has none);
  // the renderer draws the new scene.
  PropertySet tuning = {};
  if (files && world_find_camera_set(files, &tuning) != 0) tuning = PropertySet{};
  if (s->cameras_set_up) s->cameras_set_up(s->user, tuning, continuing);
  // The renderer is bound even when the block did not load: its caches then belong to a
  // city whose files may already be closed, and the cleared scene draws nothing.
  g->scene = scene;
  if (g->renderer) render_bind_world(g->renderer, scene);
  g->world_exists = 1;

  // The summary line.
  std::printf("%s %s%s: %u models drawn, %d people, %d rockets, %d not found\n",
              g->city_index >= 0 && g->city_index < 8 ? k_city_names[g->city_index] : "", block ? block : "",
              g->night_flag ? " (night)" : "", (unsigned)scene->draw_item_count, scene->people_count,
              scene->roof_missile_count, scene->not_found_count);
}
