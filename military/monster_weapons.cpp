/*
 * Loads a monster's own weapons and runs their firing cycle. Loading lays defaults, then the
 * shared table, then the monster's own entry over each other in one MonsterWeapon. A trigger only
 * marks the state; the next monster_weapon_step uses the mark up, whether or not the weapon can
 * fire. From there two timers carry the cycle: fire_time_left for the hold and countdown for the
 * wait before the next one.
 */
#include "military/monster_weapons.h"
#include "common/whole_number.h"

#include <cmath>
#include <cstring>
#include <strings.h>

#include "military/unit_props.h"
#include "military/units.h"
#include "military/weapons.h"

namespace {

constexpr size_t ENTRY_PREFIX_CHARS = 7;  // "Weapon|"

void read_seconds(PropertySet set, const char* key, float* field) {
  weapon_read_within(set, key, field, -DATA_SECONDS_MAX, DATA_SECONDS_MAX);
}

}  // namespace

void shockwave_weapon_load(MonsterWeapon* w, PropertySet set) {
  if (!set.offset) return;
  // The weapon keeps the pointer, not a copy, so the property data must outlive the weapon list.
  if (const char* node = props_find_string(set, "WeaponNode")) w->node = node;
  if (const char* effect = units_find_prop(set, "FireEffect")) w->fire_effect = effect;
  if (const char* damage = props_find_string(set, "DamageType")) w->damage_type = damage_type_of(damage);
  // The level goes through a float because the ranged reader fills floats; starting from the
  // present value keeps it when the set has no such key.
  float level = (float)w->reaction_level;
  weapon_read_within(set, "ReactionLevel", &level, -(float)WHOLE_DATA_MAX, (float)WHOLE_DATA_MAX);
  w->reaction_level = whole_data(level);
  read_seconds(set, "Duration", &w->duration);
  weapon_read_within(set, "DamagePerSec", &w->damage_per_second, -WEAPON_DAMAGE_MAX, WEAPON_DAMAGE_MAX);
  weapon_read_within(set, "CollisionRadius", &w->collision_radius, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX);
  weapon_read_within(set, "HorizontalKnockback", &w->horizontal_knockback, -DATA_SPEED_MAX, DATA_SPEED_MAX);
  weapon_read_within(set, "VerticalKnockback", &w->vertical_knockback, -DATA_SPEED_MAX, DATA_SPEED_MAX);
  read_seconds(set, "RefireDelay", &w->refire_delay);
  read_seconds(set, "ChargeTime", &w->charge_time);
  read_seconds(set, "FiringOffset", &w->firing_offset);
}

void monster_weapons_load(MonsterWeaponList* list, PropertySet set, HostFindSetInFileFn find_set_in_file,
                          void* ctx) {
  std::memset(list, 0, sizeof *list);
  if (!set.offset) return;
  Property entries[MONSTER_WEAPON_ENTRIES_READ];
  const uint32_t n = props_list_prefix(set, "Weapon|", entries, MONSTER_WEAPON_ENTRIES_READ);
  for (uint32_t i = 0; i < n && list->count < MONSTER_WEAPONS; i++) {
    const PropertySet entry = props_value_set(set, entries[i]);
    const char* name = props_find_string(entry, "WeaponName");
    PropertySet table{};
    if (find_set_in_file && name) find_set_in_file(&table, ctx, "Weapons", name);
    const char* type = props_find_string(entry, "WeaponType");
    if (!type) type = props_find_string(table, "WeaponType");
    // Skipped before a slot is taken, so an entry without a type does not use up one of the
    // MONSTER_WEAPONS places.
    if (!type || !entry.offset) continue;
    MonsterWeapon* w = &list->weapons[list->count++];
    std::memset(w, 0, sizeof *w);
    w->list_name = std::strlen(entries[i].name) >= ENTRY_PREFIX_CHARS ? entries[i].name + ENTRY_PREFIX_CHARS : "";
    w->name = name;
    w->shockwave = strcasecmp(type, "Shockwave") == 0 ? 1 : 0;
    w->damage_type = DAMAGE_UNRESISTABLE;
    w->reaction_level = -1;
    w->duration = 1.0f;
    w->collision_radius = 10.0f;
    shockwave_weapon_load(w, table);
    // The entry is read after the table so that its values win over the shared ones.
    shockwave_weapon_load(w, entry);
    w->countdown = w->charge_time + w->firing_offset;
    w->fire_time_left = w->duration;
    w->state = MONSTER_WEAPON_IDLE;
    w->fire_effect_handle = -1;
  }
}

int monster_weapons_trigger(MonsterWeaponList* list, const char* name) {
  if (!list || !name) return 0;
  int n = 0;
  for (int i = 0; i < list->count && i < MONSTER_WEAPONS; i++) {
    MonsterWeapon* w = &list->weapons[i];
    if (!w->list_name || strcasecmp(w->list_name, name) != 0) continue;
    w->state = MONSTER_WEAPON_TRIGGERED;
    n++;
  }
  return n;
}

int monster_weapon_step(MonsterWeapon* w, float dt, int may_fire) {
  int bits = 0;
  if (w->state == MONSTER_WEAPON_TRIGGERED) {
    // The exact test against zero works because the countdown below is clamped to 0. A trigger
    // that comes during the countdown or a hold is dropped, not queued.
    if (w->shockwave && w->countdown == 0.0f && !w->firing) {
      w->fire_time_left = w->duration;
      w->firing = 1;
      w->reported = 0;
      bits |= MONSTER_WEAPON_STARTS;
    }
    w->state = MONSTER_WEAPON_IDLE;
  }
  if (!w->shockwave) return bits;
  w->fire_time_left -= dt;
  // With duration 1, refire_delay 2 and dt 0.5, the step that starts the hold leaves 0.5; the next
  // one reaches 0, stops it and sets the countdown to 2, which the allowed branch lowers to 1.5 in
  // the same step.
  if (w->fire_time_left <= 0.0f && w->firing) {
    w->countdown = w->refire_delay;
    w->firing = 0;
    bits |= MONSTER_WEAPON_STOPS;
  }
  if (may_fire) {
    w->countdown = std::fmax(0.0f, w->countdown - dt);
    if (w->firing && !w->reported) {
      w->reported = 1;
      bits |= MONSTER_WEAPON_BURSTS;
    }
    return bits;
  }
  // While firing is not allowed, the wait is held at charge_time + firing_offset or more, so the
  // full charge has to run again afterwards.
  w->countdown = std::fmax(w->countdown, w->charge_time + w->firing_offset);
  if (!w->firing) return bits;
  w->fire_time_left = 0.0f;
  w->firing = 0;
  // Replaces the bits gathered so far: a hold started in this same step is reported as stopped,
  // without its start.
  return MONSTER_WEAPON_STOPS;
}
