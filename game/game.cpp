/*
 * Gives bounds-checked reads of the player slots and character names, and ties the Game record to
 * the callbacks its parts make. game_wire stores the record's own address as their user pointer,
 * and the callbacks here cast it back to Game. A record that moves must therefore be wired again.
 */
#include "game/game.h"

#include "game/world_objects.h"
#include "hud/hud_popups.h"
#include "world/world_players.h"

int game_player_count(const Game* g) {
  return world_player_count(&g->world);
}

MonsterSlot* game_slot(Game* g, int slot) { return slot >= 0 && slot < GAME_MAX_PLAYERS ? &g->slots[slot] : nullptr; }

const char* game_character_name(const Game* g, int index) {
  // The sign test comes first, so an empty slot's -1 gives null instead of a huge unsigned index;
  // the last test holds even if character_count exceeds the array's 64.
  return index >= 0 && (uint32_t)index < g->character_count && index < GAME_MAX_CHARACTERS ? g->character_names[index]
                                                                                          : nullptr;
}

GameSlotView game_slot_view(const Game* g, int slot) {
  GameSlotView v{-1, nullptr, -1, 0, 0, {0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f};
  if (slot < 0 || slot >= GAME_MAX_PLAYERS) return v;
  const MonsterSlot* s = &g->slots[slot];
  v.monster_index = s->monster_index;
  v.monster_name = game_character_name(g, s->monster_index);
  // With debug_clip at 5, slot 0 reports 5 and slots 1 to 3 still report -1.
  v.spawn_clip = slot == 0 ? g->debug_clip : -1;
  v.set_up = s->set_up;
  v.reveal_walking = s->in_play;
  v.position[0] = s->x;
  v.position[1] = s->y;
  v.position[2] = s->z;
  v.heading = s->heading;
  v.scale = s->scale;
  v.health = s->health;
  return v;
}

namespace {

void rage_banner(void* user) {
  if (HudRecord* hud = ((Game*)user)->world.main_hud) hud_new_banner(hud);
}

void pad_rumble(void* user, int player, float strength, float seconds) {
  const GameAppOps* app = &((Game*)user)->app;
  if (app->pads_rumble_usable(app->user)) app->pad_rumble(app->user, player, strength, seconds);
}

}  // namespace

void game_wire(Game* g) {
  g->monster_host = MonsterHostOps{rage_banner, pad_rumble, g};
  for (MonsterSlot& s : g->slots) s.host = &g->monster_host;
  g->world.object_locator = ObjectLocator{game_object_position, game_object_sub_id, g};
}
