/*
 * Keeps one weapon slot per outside owner, found by scanning for the owner's key. Only a set that
 * names a weapon can take a new slot; an update or a clear for an owner without one does nothing.
 */
#include "military/weapon_slots.h"

#include <cstring>
#include <strings.h>

#include "military/units.h"

WeaponSlot* weapon_slot_find(Units* units, int owner, int create) {
  if (!units || owner < 0) return nullptr;
  const int32_t key = owner + 1;
  for (WeaponSlot& s : units->weapon_slots)
    if (s.key == key) return &s;
  if (!create) return nullptr;
  WeaponSlot* slot = nullptr;
  for (WeaponSlot& s : units->weapon_slots)
    if (!slot && s.key == 0) slot = &s;
  // With no free slot, the first unarmed one is taken over and its put-away weapon is lost; with
  // every slot armed the result is null.
  for (WeaponSlot& s : units->weapon_slots)
    if (!slot && !s.armed) slot = &s;
  if (!slot) return nullptr;
  std::memset(slot, 0, sizeof *slot);
  slot->key = key;
  return slot;
}

void weapon_slot_set(Units* units, int owner, PropertySet set, const Mat4* hand, int target_monster) {
  const char* name = set.offset ? props_find_string(set, "WeaponName") : nullptr;
  if (owner < 0) return;
  WeaponSlot* slot = weapon_slot_find(units, owner, name ? 1 : 0);
  if (!slot) return;
  if (!name) {
    // The owner put its weapon away: the loaded weapon stays for its next draw.
    slot->armed = 0;
    slot->weapon.armed = 0;
    return;
  }
  // The same name, letter case aside, keeps the loaded weapon, so a redraw neither refills its
  // ammunition nor restarts its refire countdown.
  if (!(slot->valid && slot->weapon.name && strcasecmp(slot->weapon.name, name) == 0)) {
    const int loaded = weapon_load(units, &slot->weapon, set);
    slot->valid = loaded && slot->weapon.name ? 1 : 0;
    slot->aim_ratio = 0.0f;
  }
  slot->armed = 1;
  slot->weapon.armed = 1;
  slot->target_monster = target_monster;
  if (hand) slot->hand = *hand;
}

void weapon_slot_update(Units* units, int owner, const Mat4* hand, int owner_tag, float time, float length) {
  if (owner < 0 || !hand) return;
  WeaponSlot* slot = weapon_slot_find(units, owner, 0);
  if (!slot) return;
  slot->hand = *hand;
  slot->owner_tag = owner_tag;
  slot->aim_ratio = length > 0.001f ? time / length : 0.0f;
}

void weapon_slot_clear(Units* units, int owner) {
  if (owner < 0) return;
  WeaponSlot* slot = weapon_slot_find(units, owner, 0);
  if (slot) std::memset(slot, 0, sizeof *slot);
}
