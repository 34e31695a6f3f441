/*
 * Holds the running game's record and connects its play part to the program. The wiring hands over
 * a table of callbacks with the record itself as their user pointer, so menu, rumble and
 * end-of-game requests come back here and reach the record or the pads. Profile and bundles are
 * lent as pointers into the same record.
 */
#include "app/game_record.h"

#include "app/menu_consumer.h"
#include "app/pads.h"
#include "world/flow_director.h"
#include "shell/profile.h"

GameRecord g_game;

// The program's operations of the running game (user: the game record).
namespace {

GameRecord* record(void* user) { return (GameRecord*)user; }

void menus_apply(void* user) { pause_apply_events(record(user)); }
void overlay_tick(void* user, float dt) { pause_tick_overlay(record(user), dt); }
void rumble(void*, int player, float strength, float seconds) { pad_rumble(player, strength, seconds); }
int rumble_usable(void*) { return pads_enabled && g_pad_rumble_enabled; }
void rumble_from_profile(void* user) {
  PlayerProfile* p = &record(user)->profile;
  g_pad_rumble_enabled = profile_set_rumble(p, profile_rumble(p), 0);
}

// Any end raises end_of_game; an unfinished game leaves the start record untouched, while a
// finished one sets where the next start begins.
void game_end(void* user, int finished, int a, int b) {
  GameRecord* g = record(user);
  g->end_of_game = 1;
  if (!finished) return;
  if (a == 1 && b >= 0) {
    // The next level of a king-of-the-world game.
    g->game_start.city_index = b;
    g->game_start.city_name[0] = 0;
    g->game_start.start_block = 0;
  } else {
    g->game_start.start_block = flow_saved_block(g->play.world.flow);
  }
}

}  // namespace

void game_record_wire_play(GameRecord* g) {
  Game* p = &g->play;
  // Filled by position, so the order must match the fields of GameAppOps.
  p->app = GameAppOps{menus_apply, overlay_tick, rumble, rumble_usable, rumble_from_profile, game_end, g};
  p->profile = &g->profile;
  p->world_gui_bundle = g->gui_ok ? &g->world_gui_bundle : nullptr;
  p->common_gui_bundle = g->gui_ok ? &g->common_gui_bundle : nullptr;
  p->fx_bundle = g->fx_bundle_ok ? &g->fx_bundle : nullptr;
  for (int i = 0; i < GAME_HUD_EXTRA_BUNDLES && i < GAME_EXTRA_BUNDLES; i++)
    p->hud_extra_bundles[i] = g->extra_opened[i] ? &g->extra_bundles[i] : nullptr;
  game_wire(p);
}
