#include "app/game_record.h"

#include "app/game_huds.h"
#include "building/buildings.h"
#include "building/debris.h"
#include "hud/hud.h"
#include "monster/bot_perception.h"
#include "monster/footsteps.h"
#include "monster/monster_step.h"
#include "monster/reveal_walk.h"
#include "military/ai_objects.h"
#include "military/units.h"
#include "street/edibles.h"
#include "street/parade.h"
#include "street/people.h"
#include "street/rail.h"
#include "street/traffic.h"
#include "world/attachments.h"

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
  *out = WorldSlotView{-1, nullptr, -1, 0, 0, {0.0f, 0.0f, 0.0f}, 0.0f};
  if (!s) return;
  const GameRecord* g = game(user);
  out->monster_index = s->monster_index;
  if (s->monster_index >= 0 && (uint32_t)s->monster_index < g->character_count &&
      s->monster_index < GAME_MAX_CHARACTERS)
    out->monster_name = g->character_names[s->monster_index];
  out->spawn_clip = slot == 0 ? g->debug_clip : -1;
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

int menu_holds_game(void* user) { return hud_menu_blocks_game(game(user)->world.main_hud); }

void update_huds(void* user, float dt) { game_huds_update(game(user), dt); }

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

void tick_overlay(void*, float dt) { pause_tick_overlay(dt); }

int attach_object(void* user, int family, int index, AttachObject* out) {
  World* w = &game(user)->world;
  switch (family) {
    case ATTACH_PEOPLE: return people_attach_object(w->scene.people, index, out);
    case ATTACH_UNITS: return units_attach_object(w->units, index, out);
    case ATTACH_TRAFFIC: return traffic_attach_object(w->traffic, index, out);
    case ATTACH_EDIBLES: return edibles_attach_object(w->edibles, index, out);
    case ATTACH_AI: return ai_attach_object(w->ai, index, out);
    case ATTACH_PARADE: return parade_attach_object(w->parade, index, out);
    case ATTACH_RAIL: return rail_attach_object(w->rail, index, out);
  }
  return -1;
}

float building_sway(void* user, int building) { return buildings_sway_offset(&game(user)->world.scene, building); }

}  // namespace

void game_record_wire_world(GameRecord* g) {
  g->world.modules = WorldModuleOps{slot_view,      setup_monster,  set_up_huds,      menu_holds_game, update_huds,
                                    suppress_feet,  perceive,       walk_reveal,      step_monster,    update_buildings,
                                    add_debris,     drop_debris,    feed_huds,        tick_overlay,    attach_object,
                                    building_sway,  g};
}
