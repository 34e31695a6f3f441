// The services that block set-up and the world step call in the world modules, the monsters,
// the buildings, the cameras and the HUD, as one record of function pointers with its user
// data. A null slot is a module that is not part of the program: its work is skipped. Each
// module fills its slots when it arrives; tests install recording doubles to watch the order.
#pragma once
#include "data/props.h"

struct MonsterSlot;
struct QueuedEffect;
struct WorldScene;

struct WorldServices {
  // Block set-up: each slot's monster for the new block (the slots 0 .. players - 1 in order),
  // then the cameras with the city's tuning set (an empty handle when the city has none).
  void (*monster_set_up)(void* user, MonsterSlot* slot, int continuing);
  void (*cameras_set_up)(void* user, PropertySet tuning, int continuing);
  // Collision rebuild, in this order: clear, each player's monster spheres, the modules'
  // bodies, finish.
  void (*collision_clear)(void* user);
  void (*collision_add_monster)(void* user, MonsterSlot* slot);
  void (*collision_add_module_bodies)(void* user);
  void (*collision_finish)(void* user);
  // The world step, in the order the step calls them.
  void (*feet_suppress)(void* user, int on);
  void (*bots_update_perception)(void* user);
  void (*reveal_walk_update)(void* user, float dt);
  void (*monster_step)(void* user, MonsterSlot* slot, float dt, int pass);
  void (*people_step)(void* user, float dt);
  void (*buildings_update)(void* user, WorldScene* scene, float dt);
  void (*monster_weapons_step)(void* user, float dt);
  void (*street_step)(void* user, float dt);
  void (*dispatch_events)(void* user, float dt);
  void (*object_sounds_follow)(void* user);
  void (*building_cell_add_debris)(void* user, const QueuedEffect* entry, int handle);
  void (*building_debris_drop)(void* user);
  void (*monster_effects_step)(void* user, MonsterSlot* slot, float dt);
  void (*camera_shakes_tick)(void* user, float dt);
  void (*pause_tick_overlay)(void* user, float dt);
  void (*upgrade_step)(void* user, float dt);
  void (*monster_blows)(void* user, float dt);
  void (*cameras_update)(void* user, float dt, float aspect);
  void* user;
};

extern WorldServices g_world_services;
