#include "app/game_record.h"

#include "app/game_huds.h"
#include "app/menu_consumer.h"
#include "building/buildings.h"
#include "building/debris.h"
#include "hud/hud.h"
#include "monster/bot_perception.h"
#include "monster/footsteps.h"
#include "monster/monster_step.h"
#include "monster/reveal_walk.h"
#include "shell/shell.h"
#include "world/flow_director.h"

GameRecord g_game;

// The world's module operations over the game's slots and records. The world asks only for
// slots below the player count or the reveal slot; anything else is refused here.
namespace {

GameRecord* game(void* user) { return (GameRecord*)user; }

MonsterSlot* slot_at(void* user, int slot) {
  return slot >= 0 && slot < GAME_MAX_PLAYERS ? &game(user)->slots[slot] : nullptr;
}

void slot_view(void* user, int slot, WorldSlotView* out) {
  const MonsterSlot* s = slot_at(user, slot);
  *out = WorldSlotView{-1, 0, 0, {0.0f, 0.0f, 0.0f}, 0.0f};
  if (!s) return;
  out->monster_index = s->monster_index;
  out->set_up = s->set_up;
  out->reveal_walking = s->reveal_walk_flags[0];
  out->position[0] = s->x;
  out->position[1] = s->y;
  out->position[2] = s->z;
  out->heading = s->heading;
}

void setup_monster(void* user, int slot, int continuing) {
  if (MonsterSlot* s = slot_at(user, slot)) monster_setup_for_block(s, &game(user)->world, continuing);
}

void set_up_huds(void* user, int continuing, int has_player) { game_huds_set_up(game(user), continuing, has_player); }

// With the self-running cheat the results screen presses itself through; an answer meant for
// the overlay shell's card dialog goes to it.
void results_self_running(void* user) {
  GameRecord* g = game(user);
  if (!(profile_cheat_flags(&g->profile) & CHEAT_SELF_RUNNING)) return;
  const int direction = 0;  // the card dialog's alpha joins with the overlay shell
  const int r = results_input_skip(g->world.main_hud, direction, flow_current_block(g->world.flow));
  if (r && g->overlay_shell) shell_press_pad0(g->overlay_shell, r, 0);
}

int menu_holds_game(void* user) { return hud_menu_blocks_game(game(user)->world.main_hud); }

// While a menu holds the game: the HUDs, then the menus' requests.
void update_huds(void* user, float dt) {
  game_huds_update(game(user), dt);
  pause_apply_events(game(user));
}

void feed_huds(void* user, float dt) { game_huds_values(game(user), dt); }

void suppress_feet(void*, int on) { feet_suppress(on); }

void perceive(void* user) {
  GameRecord* g = game(user);
  bots_update_perception(g->slots, g->world.player_count, &g->world);
}

void walk_reveal(void* user, float dt) {
  if (MonsterSlot* s = slot_at(user, game(user)->world.reveal_slot)) revealwalk_update(s, &game(user)->world, dt);
}

void step_monster(void* user, int slot, float dt, int pass) {
  if (MonsterSlot* s = slot_at(user, slot)) monster_step(s, &game(user)->world, dt, pass);
}

void update_buildings(void* user, float dt) { buildings_update(&game(user)->world.scene, dt); }

void add_debris(void* user, const QueuedEffect* entry, int handle) {
  World* w = &game(user)->world;
  building_cell_add_debris(&w->scene, w->effect_manager, entry, handle);
}

void drop_debris(void* user) {
  World* w = &game(user)->world;
  building_debris_drop(&w->scene, w->effect_manager);
}

void tick_overlay(void* user, float dt) { pause_tick_overlay(game(user), dt); }

}  // namespace

void game_record_wire_world(GameRecord* g) {
  g->world.modules = WorldModuleOps{slot_view,      setup_monster,  set_up_huds,      results_self_running, menu_holds_game, update_huds,
                                    suppress_feet,  perceive,       walk_reveal,      step_monster,    update_buildings,
                                    add_debris,     drop_debris,    feed_huds,        tick_overlay,    g};
}
