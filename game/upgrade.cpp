#include "game/upgrade.h"

#include <cstdio>

#include "common/trace.h"
#include "game/flow_hooks.h"
#include "game/game.h"
#include "render/fx/effect_manager.h"
#include "world/challenge.h"
#include "world/powerup.h"
#include "world/world.h"
#include "world/world_players.h"

int32_t world_take_upgrade(Game* g, const float* centre, float radius) {
  World* w = &g->world;
  if (w->challenge.state != 1 || w->player_count <= 0) return 0;
  const GameSlotView first = game_slot_view(g, 0);
  if (first.monster_index < 0) return 0;
  int32_t* owned = &w->owned_upgrades[first.monster_index % WORLD_OWNED_UPGRADES];
  const int32_t bits = upgrade_try_take(&w->challenge, Vec3{centre[0], centre[1], centre[2]}, radius, owned);
  if (!bits) return 0;
  if (w->effect_manager && w->upgrade_effect >= 0) fx_stop(w->effect_manager, w->upgrade_effect);
  w->upgrade_effect = -1;
  return bits;
}

void world_step_upgrade(Game* g, float dt) {
  World* w = &g->world;
  Challenge* c = &w->challenge;
  const int players = world_player_count(w);

  // Touches: each monster in the world offers its spheres while the upgrade is on offer.
  for (int i = 0; i < players && c->state == 1; i++) {
    if (!world_monster_in_world(w, i)) continue;
    float spheres[MONSTER_BODY_SPHERES][4];
    int n = monster_body_spheres(&g->slots[i], w, spheres);
    if (n > UPGRADE_TOUCH_SPHERES) n = UPGRADE_TOUCH_SPHERES;
    for (int j = 0; j < n && c->state == 1; j++) game_take_upgrade(g, i, spheres[j], spheres[j][3]);
  }

  const int32_t r = upgrade_update(c, dt);
  if (r == UPGRADE_ON_OFFER) {
    if (w->effect_manager && c->effect_name && c->effect_name[0])
      w->upgrade_effect = fx_start(w->effect_manager, c->effect_name, c->position, nullptr, 1.0f);
    // Put on offer in the step the block is left, after the block's effects were dropped: the
    // next block's set-up forgets the effect, so one that loops or lasts long would live on
    // through that block. It ends at once.
    if (w->left_block >= 0) fx_kill(w->effect_manager, w->upgrade_effect);
    if (trace_on(TRACE_ALL)) std::printf("  upgrade on offer: %s\n", upgrade_name(c->offered_upgrade));
  } else if (r == UPGRADE_BANNER_DUE && w->main_hud) {
    game_upgrade_banner(g, c->granted_bits);
  }
}
