#include "military/units.h"

// Not built yet: no block gets military units, so none is ever made and nothing is scored.
Units* units_create(const UnitHostOps*) { return nullptr; }
void units_destroy(Units*) {}
int units_attach_object(const Units*, int, AttachObject*) { return -1; }
const MilitaryUnit* units_get(const Units*, int) { return nullptr; }
void units_score_building(Units*, int, int, PropertySet, int, int, const char*, int, int, const uint8_t*, int,
                          const float*) {}
void units_register_collision(Units*, CollisionWorld*) {}
int units_weapon_load(Units*, Weapon*, PropertySet) { return 0; }
void units_weapon_fire_for(Units*, Weapon*, int, const float*, const float*, const Mat4*, int, float, uint32_t) {}
int units_spawn_at(Units*, const char*, const float*) { return -1; }
