// Weapon slots of outside owners: people and parade bikers that carry a rifle are no military
// units, so the unit manager keeps a small table of slots for them; the world arms a slot from
// the owner's set, updates its hand transform every step and clears it when the owner is gone,
// and the units update fires the armed slots with the owner's tag.
#pragma once
#include <cstdint>

#include "data/props.h"
#include "military/weapons.h"
#include "model/math.h"

struct Units;

#define UNITS_WEAPON_SLOTS 16

struct WeaponSlot {
  int32_t key;            // owner id + 1; 0 = free
  int32_t armed;
  int32_t target_monster;
  Mat4 hand;
  float aim_ratio;        // the owner's animation time over its length
  Weapon weapon;
  int32_t valid;          // the weapon loaded and has a name
  int32_t owner_tag;      // the owner's ColliderId
};

WeaponSlot* weapon_slot_find(Units* units, int owner, int create);
void weapon_slot_set(Units* units, int owner, PropertySet set, const Mat4* hand, int target_monster);
void weapon_slot_update(Units* units, int owner, const Mat4* hand, int owner_tag, float time, float length);
void weapon_slot_clear(Units* units, int owner);
