// The operations of the monsters, buildings, HUD and in-game menus that block set-up and the
// world step call. Those folders sit above the world, so the world reaches them only through
// this one record, which the game fills once with adapters over the modules' own functions
// (user: the game). A module not built yet is a stub whose functions do nothing; no slot here
// is ever null, and the world never tests whether a module is there.
#pragma once

struct QueuedEffect;

// What the world reads of a player's slot.
struct WorldSlotView {
  int monster_index;     // into the game's character list, -1 for an empty slot
  int set_up;            // 1 once the monster's move data is loaded for the block
  int reveal_walking;    // 1 while the slot's reveal walk runs
  float position[3];
  float heading;         // degrees
};

struct WorldModuleOps {
  void (*slot_view)(void* user, int slot, WorldSlotView* out);
  // Block set-up: one slot's monster for the new block.
  void (*monster_setup)(void* user, int slot, int continuing);
  // Block set-up: the players' HUDs, made anew unless the level continues with them.
  void (*huds_set_up)(void* user, int continuing, int has_player);
  // The world step, in the order it calls them.
  void (*results_self_running)(void* user);  // the results screen presses on by itself
  int (*menu_holds_game)(void* user);
  void (*huds_update)(void* user, float dt);  // while a menu holds the game
  void (*feet_suppress)(void* user, int on);
  void (*bots_update_perception)(void* user);
  void (*reveal_walk_update)(void* user, float dt);
  void (*monster_step)(void* user, int slot, float dt, int pass);
  void (*buildings_update)(void* user, float dt);
  void (*building_cell_add_debris)(void* user, const QueuedEffect* entry, int handle);
  void (*building_debris_drop)(void* user);
  void (*hud_values)(void* user, float dt);   // each player's values into its HUD, then its update
  void (*pause_tick_overlay)(void* user, float dt);
  void* user;
};
