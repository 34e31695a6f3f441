#include "military/weapon_slots.h"

// Not built yet: no outside owner is ever armed.
WeaponSlot* weapon_slot_find(Units*, int, int) { return nullptr; }
void weapon_slot_set(Units*, int, PropertySet, const Mat4*, int) {}
void weapon_slot_update(Units*, int, const Mat4*, int, float, float) {}
void weapon_slot_clear(Units*, int) {}
