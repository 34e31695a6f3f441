// The weapons a monster carries of its own: up to four "Weapon|" entries of its "WeaponList"
// set, read with the military weapons' property names. A move-graph event triggers them by the
// name behind "Weapon|"; the world step advances each one every step and turns the bits it
// returns into the weapon's fire effect and its burst. Only a shockwave fires.
#pragma once
#include <cstdint>

#include "data/props.h"
#include "world/host_ops.h"

#define MONSTER_WEAPONS 4
#define MONSTER_WEAPON_ENTRIES_READ 16

enum MonsterWeaponState { MONSTER_WEAPON_IDLE = 2, MONSTER_WEAPON_TRIGGERED = 3 };

// Bits of monster_weapon_step.
#define MONSTER_WEAPON_STARTS 1   // it has just been triggered: its hold starts
#define MONSTER_WEAPON_STOPS 2    // its hold has ended
#define MONSTER_WEAPON_BURSTS 4   // the first allowed step of a hold: it bursts now

struct MonsterWeapon {
  const char* list_name;       // the entry's key after "Weapon|": the name that triggers it
  const char* name;            // "WeaponName"
  const char* node;            // "WeaponNode"
  const char* fire_effect;     // "FireEffect" (prefixed lookup)
  int32_t shockwave;           // "WeaponType" is "Shockwave"
  int32_t damage_type;         // 11 default
  int32_t reaction_level;      // -1 default: the target works its reaction out
  float duration;              // how long it fires; 1 default
  float damage_per_second;
  float collision_radius;      // 10 default
  float horizontal_knockback, vertical_knockback;
  float refire_delay, charge_time, firing_offset;
  int32_t state;               // MonsterWeaponState
  float countdown;             // until it may fire again
  float fire_time_left;
  int32_t firing;
  int32_t reported;            // its burst of this firing was reported
  int32_t fire_effect_handle;  // EffectHandle of its running fire effect, -1 none (the world's)
};

struct MonsterWeaponList {
  MonsterWeapon weapons[MONSTER_WEAPONS];
  int32_t count;
};

// Fills the list from the monster's "WeaponList" set; each entry's "WeaponName" is looked up in
// the "Weapons" file through the callback (when given). An empty set gives no weapons.
void monster_weapons_load(MonsterWeaponList* list, PropertySet set, HostFindSetInFileFn find_set_in_file,
                          void* ctx);
// Reads the weapon's properties from one set, keeping those the set lacks.
void shockwave_weapon_load(MonsterWeapon* weapon, PropertySet set);
// Triggers every weapon of that list name (ASCII case ignored): how many.
int monster_weapons_trigger(MonsterWeaponList* list, const char* name);
// One step of a weapon: MONSTER_WEAPON_* bits.
int monster_weapon_step(MonsterWeapon* weapon, float dt, int may_fire);
