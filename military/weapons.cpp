#include "military/weapons.h"

// Not built yet: no weapon is loaded, so no weapon fires, no shot flies and nothing is struck.
int weapon_load(Units*, Weapon*, PropertySet) { return 0; }
int units_weapon_load(Units* units, Weapon* weapon, PropertySet set) { return weapon_load(units, weapon, set); }
int weapon_update(Units*, MilitaryUnit*, Weapon*, int, const Vec3*, const Vec3*, const Vec3*, int, float) {
  return 0;
}
int units_weapon_fire_for(Units*, Weapon*, int, const float*, const float*, const Mat4*, int, float, uint32_t) {
  return 0;
}
void shot_end(Units*, int32_t) {}
float shot_test_contact(Units*, const Vec3*, const Vec3*, float, uint32_t, uint32_t, int, int32_t, int, int*, int*,
                        Vec3*) {
  return -1.0f;
}
void shot_hit_monster(Units*, int, const char*, int, float, int, int, float, float, const Vec3*, const Vec3*) {}
