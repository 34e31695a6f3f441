#include "game/game_huds.h"

#include <cstring>

#include "common/whole_number.h"
#include "data/bundle.h"
#include "game/game.h"
#include "gui/gui.h"
#include "hud/hud.h"
#include "hud/hud_challenge.h"
#include "hud/ingame_menu.h"
#include "military/combat_scoring.h"
#include "shell/profile.h"
#include "shell/shell.h"
#include "shell/shell_screens.h"
#include "world/challenge.h"
#include "world/flow_director.h"
#include "world/hud_projection.h"
#include "world/world_files.h"

namespace {

// A new monster's bar until the monster module hands the HUD its health.
const float HUD_DEFAULT_HEALTH = 200.0f;
const float HUD_MAX_RAGE = 100.0f;
const int HUD_START_HEADS = 3;
// Headless runs press on through results screens after this many idle seconds.
const float HEADLESS_RESULTS_ADVANCE = 2.0f;

int hud_kind(const Game* g) {
  if (g->attract_demo) return HUD_KIND_ATTRACT;
  return g->game_type == 0 ? HUD_KIND_CAMPAIGN : g->game_type;
}

// The bundles a HUD searches after its own two, in the game's order.
void add_bundles(Game* g, HudRecord* hud) {
  World* w = &g->world;
  if (w->files) hud_add_bundle(hud, &w->files->world_bundle);
  if (g->fx_bundle) hud_add_bundle(hud, g->fx_bundle);
  for (int i = 1; i < GAME_HUD_EXTRA_BUNDLES; i++)
    if (g->hud_extra_bundles[i]) hud_add_bundle(hud, g->hud_extra_bundles[i]);
  if (g->hud_extra_bundles[1] && w->files && std::strcmp(w->files->city_name, "Dallas") == 0)
    hud_add_boss2_bar(hud, g->hud_extra_bundles[1]);
}

// The score a player's HUD shows: the flow director's total, else the whole part of the units'
// combat total, else 0.
int32_t player_score(Game* g, int p) {
  if (g->world.flow) return flow_player_score(g->world.flow, p, FLOW_SCORE_TOTAL);
  const PlayerCombatStats* stats = units_player_stats(g->world.units, (unsigned)p);
  return stats ? whole_number(stats->points[SCORE_TOTAL]) : 0;
}

// The bar's full length: the monster's maximum health once it is set up, else the default.
float hud_max_health(const MonsterSlot* s) {
  const float t3 = s->set_up ? s->graph.tuning[MDATA_TUNING_T3] : 0.0f;
  return t3 > 0.0f ? t3 : HUD_DEFAULT_HEALTH;
}

}  // namespace

void game_huds_destroy(Game* g) {
  World* w = &g->world;
  for (int k = 0; k < GAME_MAX_PLAYERS; k++) {
    if (g->slots[k].hud != w->main_hud) hud_destroy(g->slots[k].hud);
    g->slots[k].hud = nullptr;
  }
  hud_destroy(w->main_hud);
  w->main_hud = nullptr;
  w->scene.render.overlay_items = nullptr;
  w->scene.render.overlay_item_count = 0;
}

void game_huds_set_up(Game* g, int continuing, int has_player) {
  World* w = &g->world;
  if (continuing && w->main_hud) return;
  game_huds_destroy(g);
  if (!has_player || !g->world_gui_bundle || !g->common_gui_bundle || g->no_hud) return;
  const int players = game_player_count(g);
  for (int k = 0; k < players; k++) {
    MonsterSlot* slot = &g->slots[k];
    const int kind = hud_kind(g);
    const int blocks = (kind == GAME_TYPE_KING_CITY || kind == GAME_TYPE_KING_WORLD) && w->flow ? flow_blocks_to_win(w->flow) : 0;
    const HudConfig config{k, players, kind, blocks, game_character_name(g, slot->monster_index)};
    HudRecord* hud = hud_create(g->world_gui_bundle, g->common_gui_bundle, &config);
    if (!hud) continue;
    slot->hud = hud;
    if (k == 0) w->main_hud = hud;
    // A new HUD starts from the monster as set up for the block (a chained block's monster
    // keeps its health and energy).
    hud_set_values(hud, slot->set_up ? slot->health : HUD_DEFAULT_HEALTH, hud_max_health(slot), slot->energy,
                   HUD_MAX_RAGE, 0, HUD_START_HEADS, -1);
    hud_set_popup_callback(hud, world_cb_project_to_hud, w);
    if (w->flow) hud_hide(hud);  // the flow director shows it
    hud_set_language(hud, g->language);
    pause_set_options(hud, profile_sfx_volume(g->profile), profile_music_volume(g->profile), profile_rumble(g->profile));
    if (k == 0) g->app.rumble_from_profile(g->app.user);
    add_bundles(g, hud);
    results_set_auto_advance(hud, g->results_auto_advance ? HEADLESS_RESULTS_ADVANCE : 0.0f);
  }
}

void game_huds_update(Game* g, float dt) {
  hud_update(g->world.main_hud, dt);
  for (int k = 0; k < GAME_MAX_PLAYERS; k++)
    if (g->slots[k].hud && g->slots[k].hud != g->world.main_hud) hud_update(g->slots[k].hud, dt);
}

void game_huds_values(Game* g, float dt) {
  // The clock, score, continues and blocks come from the flow director; without one the score
  // is the player's combat total and there is no clock, continue or block count. The rage bar
  // shows the monster's energy.
  World* w = &g->world;
  FlowDirector* flow = w->flow;
  const int players = game_player_count(g);
  for (int p = players - 1; p >= 0; p--) {
    HudRecord* hud = g->slots[p].hud;
    if (!hud) continue;
    const MonsterSlot* s = &g->slots[p];
    int32_t shown = 0;
    const float clock = flow_time_left(flow, &shown);
    const int king = flow_mode(flow) == GAME_TYPE_KING_CITY || flow_mode(flow) == GAME_TYPE_KING_WORLD;
    // A monster not set up has no health of its own: the HUD keeps what it shows.
    hud_set_values(hud, s->set_up ? s->health : -1.0f, hud_max_health(s),
                   s->energy, HUD_MAX_RAGE,
                   player_score(g, p), flow ? flow_continues_left(flow, p) : -1,
                   flow && king ? flow_player_blocks(flow, p) : -1);
    hud_set_clock(hud, flow && shown && p == 0, flow ? clock : 0.0f);
    if (p != 0) {
      hud_update(hud, dt);
      continue;
    }
    // The challenge's progress; the moment it is met its bonus is shared among the players.
    const Challenge* c = &w->challenge;
    if (hud_set_challenge_progress(hud, challenge_total_progress(c), challenge_total_required(c)) && flow)
      for (int q = 0; q < players; q++) flow_add_score(flow, q, 5, challenge_bonus_points(c) / players);
    hud_update(hud, dt);
    if (hud == w->main_hud) g->app.menus_apply(g->app.user);
  }
}

void game_results_self_running(Game* g) {
  if (!(profile_cheat_flags(g->profile) & CHEAT_SELF_RUNNING)) return;
  // While the overlay's memory-card dialog is open the answer goes to it once it has faded in.
  int direction = 0;
  if (g->overlay_shell && shell_card_dialog_open(g->overlay_shell))
    direction = shell_card_dialog_alpha(g->overlay_shell) >= 1.0f ? 1 : -1;
  const int r = results_input_skip(g->world.main_hud, direction, flow_current_block(g->world.flow));
  if (r && g->overlay_shell) shell_press_pad0(g->overlay_shell, r, 0);
}

int game_huds_draw(Game* g, int width, int height) {
  World* w = &g->world;
  gui_set_widescreen_from_aspect(height != 0 ? (float)width / (float)height : 0.0f);
  GuiDrawItem* items = g->overlay_items;
  int n = 0;
  for (int k = 0; k < GAME_MAX_PLAYERS; k++) {
    HudRecord* hud = g->slots[k].hud;
    if (hud && hud != w->main_hud) n += hud_build_draw_list(hud, items + n, GAME_OVERLAY_ITEMS - n);
  }
  n += hud_build_draw_list(w->main_hud, items + n, GAME_OVERLAY_ITEMS - n);
  w->scene.render.overlay_items = n > 0 ? items : nullptr;
  w->scene.render.overlay_item_count = n;
  return n;
}
