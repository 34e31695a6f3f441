// The operations of the monsters, buildings, street life, the military, the HUD and the
// in-game menus that block set-up, the world step and the world's host callbacks call. Those
// folders sit above the world, so the world reaches them only through this one record, which
// the game fills once with adapters over the modules' own functions (user: the game). A module
// not built yet is a stub whose functions do nothing; no slot here is ever null once wired,
// and the world never tests whether a module is there.
#pragma once
#include <cstdint>

#include "data/props.h"
#include "model/math.h"
#include "model/vec3.h"

struct ChallengeInfo;
struct QueuedEffect;
struct AttachObject;
struct CollisionWorld;
struct Weapon;
struct WorldFiles;
struct WorldScene;

// What the world reads of a player's slot.
struct WorldSlotView {
  int monster_index;     // into the game's character list, -1 for an empty slot
  const char* monster_name;  // that character's name, null for an empty slot
  int spawn_clip;        // the body clip the character is spawned with, -1 its idle
  int set_up;            // 1 once the monster's move data is loaded for the block
  int reveal_walking;    // 1 while the slot is a hidden monster placed in the world (stepped)
  float position[3];
  float heading;         // degrees
  float scale;           // the monster's size; 0 or less counts as 1
  float health;
};

// What the game tells block set-up about the level a new flow director runs.
struct WorldFlowStart {
  int32_t mode;             // FlowMode: the game type, 0 for an attract demo
  int32_t bots;
  int32_t level_index;      // the profile's slot of the city
  int32_t level_count;      // the profile's city count
  uint32_t cheat_flags;
  int32_t saved_block;      // a campaign's saved block (0 none), its flag word and total
  uint32_t saved_flags;
  int32_t saved_total;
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

// One building as the collision world takes it: its damage box, its row (0 front, else back),
// its damage state and whether one of its storeys is sinking.
struct WorldBuildingRegion {
  float min[3];
  float max[3];
  int32_t back_row;
  int32_t state;
  int32_t sinking;
};

// One window cell of a building as the edibles' host callbacks read it: its damage level
// (0..3), its position at the storey's base height, and the building's sway time and offset.
struct WorldCellInfo {
  int32_t level;
  float position[3];
  float sway_time;
  float sway;
};

#define WORLD_MONSTER_SPHERES 64  // body spheres of one monster (x, y, z, radius)

// A place where the hidden monster of a city waits in a window cell of the block.
struct WorldCryotube {
  int32_t building;
  int32_t floor;
  int32_t cell;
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
  void (*results_self_running)(void* user);  // the results screen presses on by itself
  int (*menu_holds_game)(void* user);
  void (*huds_update)(void* user, float dt);  // while a menu holds the game
  void (*feet_suppress)(void* user, int on);
  void (*bots_update_perception)(void* user);
  void (*reveal_walk_update)(void* user, float dt);
  void (*monster_step)(void* user, int slot, float dt, int pass);
  // The blows between the players' monsters (the step's blows stage).
  void (*monster_blows)(void* user);
  // The event dispatcher's rage update of one player's monster.
  void (*monster_rage_update)(void* user, int slot, float dt);
  // How the slot's current node moves the model's root (after the step's monster work).
  void (*monster_animation_hints)(void* user, int slot);
  void (*buildings_update)(void* user, float dt);
  // The collapse rumble around the buildings update: the BuildingState of at most max buildings
  // in building order (their count), whether the pads may rumble, a player's pad rumble, and
  // the building a human player's monster stands or hangs on (-1 none, also for a computer
  // player's monster or one not in the world).
  int (*building_states)(void* user, uint8_t* out, int max);
  int (*pads_rumble_usable)(void* user);
  void (*pad_rumble)(void* user, int player, float strength, float seconds);
  int (*monster_footing)(void* user, int slot);
  void (*building_cell_add_debris)(void* user, const QueuedEffect* entry, int handle);
  void (*building_debris_drop)(void* user);
  void (*hud_values)(void* user, float dt);   // each player's values into its HUD, then its update
  void (*pause_tick_overlay)(void* user, float dt);
  // The animation pass: object `index` of an attachment family (AttachFamily) of the street
  // and military modules, 0 with *out filled, -1 past the module's last object.
  int (*attach_object)(void* user, int family, int index, AttachObject* out);
  // The x offset that building's sway adds to a monster standing on it (0 when it sways not).
  float (*building_sway)(void* user, int building);

  // The collision rebuild: building i's region (0, or -1 when there is none), a slot's body
  // spheres in world space (their count, at most WORLD_MONSTER_SPHERES), and each module's
  // bodies, in the order the rebuild registers them.
  int (*building_region)(void* user, int building, WorldBuildingRegion* out);
  int (*monster_body_spheres)(void* user, int slot, float (*out)[4]);
  void (*units_register_collision)(void* user, CollisionWorld* world);
  void (*traffic_register_bodies)(void* user, CollisionWorld* world);
  void (*rail_register_bodies)(void* user, CollisionWorld* world);
  void (*parade_register_bodies)(void* user, CollisionWorld* world);
  void (*streetobj_register_bodies)(void* user, CollisionWorld* world);
  void (*ai_register_bodies)(void* user, CollisionWorld* world);
  void (*people_register_bodies)(void* user, CollisionWorld* world);

  // Object placement: the kinds of object another module places itself.
  int (*is_boss_object)(void* user, PropertySet template_set);
  int (*is_parade_object)(void* user, const char* script_name);

  // The block's people module (the scene's): bands and guard huts, actors and crowds.
  void (*people_add_band)(void* user, PropertySet set, const float* position);
  int (*people_add_guard_hut)(void* user, PropertySet set, const float* position);
  int (*people_prop_slot_state)(void* user, int slot);
  // Knocks a standing hut off its place: velocity (three floats) gets its knock-back.
  void (*people_hit_guard_hut)(void* user, int slot, const float* direction, float* velocity);
  int (*people_spawn)(void* user, PropertySet template_set, const float* position, float heading);
  void (*people_set_spawn_props)(void* user, int person, PropertySet instance_set);
  void (*people_set_actor_set)(void* user, PropertySet block_definition);
  int (*people_create_crowd)(void* user, const PropertySet* sets, int count, const float* centre);

  // The host callbacks' modules: a building's window cell (0 when it exists), the military
  // units' weapons and spawns.
  int (*building_cell)(void* user, int building, int row, int column, WorldCellInfo* out);
  int (*units_weapon_load)(void* user, Weapon* weapon, PropertySet set);
  void (*units_weapon_fire_for)(void* user, Weapon* weapon, int may_fire, const float* muzzle,
                                const float* direction, const Mat4* frame, int target, float dt, uint32_t owner_tag);
  int (*units_spawn_at)(void* user, const char* name, const float* position);

  // The level flow. Block set-up asks for the new level's settings (and the game sets its
  // volumes from the profile); the dispatcher carries the flow director's commands out on the
  // monsters, the HUDs and the game.
  void (*flow_level_start)(void* user, WorldFlowStart* out);
  // Place a monster: the reset of a flow placement (queued moves, scale, speed, node).
  void (*monster_flow_reset)(void* user, int slot);
  // Moves the monster by `position` (relative) or puts it there with its root motion cleared,
  // and when set_heading its heading (degrees) and a standstill.
  void (*monster_flow_place)(void* user, int slot, const float* position, int relative, int set_heading,
                             float heading);
  void (*monster_flow_control)(void* user, int slot, int drive, int start);
  // Queues the named node (null: none) for the planner; -1 when the monster's planner cannot.
  int (*monster_flow_anim)(void* user, int slot, const char* node, int replace);
  void (*monster_flow_walk)(void* user, int slot, const float* to, const float* then, float radius);
  void (*monster_flow_revive)(void* user, int slot, int reset_energy);
  // Offers a touch of a sphere to the upgrade on offer (the upgrade goes to player 0).
  void (*monster_take_upgrade)(void* user, int slot, const float* centre, float radius);
  void (*huds_set_alpha)(void* user, float alpha);
  void (*hud_challenge_text)(void* user, const char* name);
  void (*hud_set_challenge)(void* user, const ChallengeInfo* info);
  void (*hud_upgrade_banner)(void* user, int32_t bits);
  void (*hud_rage_banner)(void* user);  // a monster's rage starts
  // The results screen of that kind for the flow director's results.
  void (*results_show)(void* user, int kind);
  // The block is left for the next one: the monsters let go of what they hold, the people go
  // and the razed block's buildings stop.
  void (*block_left)(void* user);
  // The game ends: at the flow's end state (finished 0), or finished by the flow (a, b).
  void (*game_end)(void* user, int finished, int a, int b);

  // World objects, their sounds and impacts, and the monsters' gags and node effects.
  // object_position: 1 with out filled when object `index` of that WorldObjectKind (not the
  // monsters) still exists and is the same object; object_sub_id: a unit's serial id or a prop
  // slot's id (0 for the others); object_impact: an impact on object `index` of that
  // ColliderKind, its hit value.
  int (*object_position)(void* user, int kind, int index, int sub_id, float* out);
  int (*object_sub_id)(void* user, int kind, int index);
  int (*object_impact)(void* user, int kind, int index, const Vec3* position, float mass);
  // AI object `actor`: 0 with its name and world matrix, -1 when there is none.
  int (*ai_object_matrix)(void* user, int actor, const char** name, Mat4* out);
  void (*monster_gags)(void* user, int slot, float dt);     // delayed gags
  void (*monster_effects_follow)(void* user, int slot);      // effects riding on the monster

  // The hidden-monster reveals. A new level (load: it is loaded and has a player): the walk
  // stops, and the city's roster and this game's reveal are read, the hidden monster's slot
  // (the one after the players') made ready and world.reveal_slot set. A named block's reveal
  // places (at most max) as cryotubes. The walk's commands after the monsters' second pass.
  // A player found the hidden monster at a point. 1 when every hidden monster of the city is
  // revealed. A cryotube into the edibles' window cell (0 or more placed, negative none).
  void (*reveal_level_start)(void* user, int players, int load);
  int (*reveal_candidates)(void* user, int block, int building_limit, WorldCryotube* out, int max);
  void (*reveal_run_commands)(void* user);
  void (*reveal_found)(void* user, const float* position);
  int (*reveals_done)(void* user);
  int (*edibles_place_cryotube)(void* user, int building, int floor, int cell);

  void* user;
};
