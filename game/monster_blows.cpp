/*
 * Steps the buildings and passes on what the update reports: damage goes to the units' scoring and
 * cracks to the traffic, through callbacks that get the Game back as their user pointer. While
 * pads may rumble, the building states are copied before and after the update, and the two copies
 * show which buildings began to fall and so whose pads to shake. The blows between monsters are
 * one call over the players' slots.
 */
#include "game/monster_blows.h"

#include <cstdint>

#include "building/building.h"
#include "building/buildings.h"
#include "game/game.h"
#include "military/units.h"
#include "monster/blows.h"
#include "street/traffic.h"
#include "world/world_players.h"

namespace {

constexpr int STATE_ABOUT_TO_FALL = 4;
constexpr int STATE_FALLING = 5;
constexpr float COLLAPSE_RUMBLE_STRENGTH = 0.7529412f;
constexpr float COLLAPSE_RUMBLE_SECONDS = 2.0f;

// The BuildingState of at most max buildings in building order; their count.
int building_states(const WorldScene* scene, uint8_t* out, int max) {
  int n = 0;
  for (; n < scene->building_count && n < max; n++) out[n] = (uint8_t)scene->buildings[n].grid.state;
  return n;
}

// The building damage events go to the units module's combat scoring, while the block has one.
void score_building(void* user, const BuildingScoreEvent* e) {
  const float at[3] = {e->position.x, e->position.y, e->position.z};
  units_score_building(((Game*)user)->world.units, e->hitter, e->building, e->template_set, e->kind, e->arg,
                       e->monster_name, e->front_columns, e->storey_count, e->levels, e->level_count, at);
}

// A building that starts to crack launches the rockets standing on it.
void launch_rockets(void* user, int32_t building) {
  traffic_launch_building_rockets(((Game*)user)->world.traffic, building);
}

}  // namespace

void game_buildings_update(Game* g, float dt) {
  // Without units the score callback is null, so score_building needs no test for a missing unit
  // manager.
  const BuildingScorer scorer{g->world.units ? score_building : nullptr, g, launch_rockets};
  buildings_update(&g->world.scene, dt, &scorer);
}

int collapse_rumble_players(const uint8_t* before, const uint8_t* after, int n, const int (*footing)[2], int players,
                            int* out, int max) {
  int count = 0;
  for (int k = 0; k < n; k++) {
    // Only a change seen across one update counts, so a building that is already falling does not
    // rumble again in later steps.
    if (before[k] != STATE_ABOUT_TO_FALL || after[k] != STATE_FALLING) continue;
    // A player is listed once per building even when both footings name it, and -1 matches none
    // since k starts at 0.
    for (int p = 0; p < players; p++)
      if ((footing[p][0] == k || footing[p][1] == k) && count < max) out[count++] = p;
  }
  return count;
}

void world_step_buildings(Game* g, float dt) {
  World* w = &g->world;
  const GameAppOps* app = &g->app;
  uint8_t before[WORLD_RUMBLE_BUILDINGS];
  // The states must be copied before the update changes them; with no usable pad n is 0 and the
  // work ends after the update.
  const int n = app->pads_rumble_usable(app->user) ? building_states(&w->scene, before, WORLD_RUMBLE_BUILDINGS) : 0;
  game_buildings_update(g, dt);
  if (n <= 0) return;
  uint8_t after[WORLD_RUMBLE_BUILDINGS];
  const int now = building_states(&w->scene, after, n);
  int footing[WORLD_MAX_PLAYERS][2];
  const int players = world_player_count(w);
  for (int p = 0; p < players; p++) monster_footing(&g->slots[p], w, footing[p]);
  int rumbled[WORLD_RUMBLE_BUILDINGS * WORLD_MAX_PLAYERS];
  const int count = collapse_rumble_players(before, after, n < now ? n : now, footing, players, rumbled,
                                            WORLD_RUMBLE_BUILDINGS * WORLD_MAX_PLAYERS);
  for (int i = 0; i < count; i++) app->pad_rumble(app->user, rumbled[i], COLLAPSE_RUMBLE_STRENGTH, COLLAPSE_RUMBLE_SECONDS);
}

void world_step_monster_blows(Game* g, float) { monsters_trade_blows(g->slots, g->world.player_count, &g->world); }
