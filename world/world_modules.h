// The operations of the monsters, buildings, HUD and in-game menus that block set-up and the
// world step call. Those folders sit above the world, so the world reaches them only through
// this one record, which the game fills once with adapters over the modules' own functions
// (user: the game). A module not built yet is a stub whose functions do nothing; no slot here
// is ever null, and the world never tests whether a module is there.
#pragma once
#include <cstdint>

#include "data/props.h"
#include "model/vec3.h"

struct QueuedEffect;
struct WorldFiles;
struct WorldScene;

// What the world reads of a player's slot.
struct WorldSlotView {
  int monster_index;     // into the game's character list, -1 for an empty slot
  int set_up;            // 1 once the monster's move data is loaded for the block
  int reveal_walking;    // 1 while the slot's reveal walk runs
  float position[3];
  float heading;         // degrees
};

// What the world reads of one building of the block.
struct BuildingSummary {
  Vec3 box_min;
  Vec3 box_max;                // box_max.z is the building's current top
  int32_t front_columns;
  int32_t not_standing;        // 1 in rubble or while it collapses
  const int32_t* storey_rows;  // grid row of each standing storey
  int32_t storey_count;
};

struct WorldModuleOps {
  void (*slot_view)(void* user, int slot, WorldSlotView* out);
  // Block set-up: one slot's monster for the new block.
  void (*monster_setup)(void* user, int slot, int continuing);
  // Block load: one "BuildingInstance|" set becomes a building of the block (distant: of the
  // surrounding array); the count of that array afterwards.
  int (*building_instantiate)(void* user, WorldFiles* files, WorldScene* scene, PropertySet instance,
                              float back_row_offset, float y_shift, int distant);
  // Block load, once every building is made: the light rig (from the scene's lights and the
  // lighting set's ramps), neighbours, the models to light, and the first lighting pass.
  void (*buildings_prepare)(void* user, WorldScene* scene, PropertySet lighting);
  // At most max summaries of the block's buildings, in building order; their count.
  int (*building_summaries)(void* user, const WorldScene* scene, BuildingSummary* out, int max);
  // Block set-up: the players' HUDs, made anew unless the level continues with them.
  void (*huds_set_up)(void* user, int continuing, int has_player);
  // The world step, in the order it calls them.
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
