/*
 * Runs the building update and the blows between monsters by calling the game's module hooks. The
 * building step compares building states from before and after the update, and a fall that begins
 * in between rumbles the pads of the monsters standing there.
 */
#include "world/monster_blows.h"

#include <cstdint>

#include "world/world.h"
#include "world/world_players.h"

namespace {

constexpr int STATE_ABOUT_TO_FALL = 4;
constexpr int STATE_FALLING = 5;
constexpr float COLLAPSE_RUMBLE_STRENGTH = 0.7529412f;
constexpr float COLLAPSE_RUMBLE_SECONDS = 2.0f;

}  // namespace

void world_step_buildings(World* w, float dt) {
  const WorldModuleOps* m = &w->modules;
  uint8_t before[WORLD_RUMBLE_BUILDINGS];
  // Taken before the update, since the change shows only by comparison; without usable pads n is 0
  // and the buildings still update.
  const int n = m->pads_rumble_usable(m->user) ? m->building_states(m->user, before, WORLD_RUMBLE_BUILDINGS) : 0;
  m->buildings_update(m->user, dt);
  if (n <= 0) return;
  uint8_t after[WORLD_RUMBLE_BUILDINGS];
  const int now = m->building_states(m->user, after, n);
  for (int k = 0; k < n && k < now; k++) {
    // States 4 then 5 pass; 5 then 5 does not, so later steps of the same fall stay quiet.
    if (before[k] != STATE_ABOUT_TO_FALL || after[k] != STATE_FALLING) continue;
    for (int p = 0; p < world_player_count(w); p++)
      if (m->monster_footing(m->user, p) == k)
        m->pad_rumble(m->user, p, COLLAPSE_RUMBLE_STRENGTH, COLLAPSE_RUMBLE_SECONDS);
  }
}

// The monsters carry no weapons until the military units bring the monster weapon list, so no
// weapon steps or bursts here.
void world_step_monster_weapons(World*, float) {}

void world_step_monster_blows(World* w, float) { w->modules.monster_blows(w->modules.user); }
