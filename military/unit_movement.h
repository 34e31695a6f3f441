// One unit's step (unit_update): it moves along a polyline or a timed spline path, flies as a
// rigid body, or tracks the monsters along x; reacts by kind when its path ends, a segment ends
// or a monster comes near; runs its timers; sways; and rebuilds its orientation matrix.
#pragma once
#include <cstdint>

#include "model/vec3.h"

struct Units;
struct MilitaryUnit;

void unit_update(Units* units, int index, float dt);
// Reads the unit's body constants from its type set, once, when the unit is made.
void unit_read_body_numbers(MilitaryUnit* unit);
// The contact function handed to the rigid-body step; user data is a UnitContact.
struct UnitContact {
  Units* units;
  MilitaryUnit* unit;
};
void unit_collision_report(void* user, int32_t other, const Vec3* point, const Vec3* normal);
// A blow or a throw sends the unit flying away from a monster of that heading (radians).
void unit_knock_flying(Units* units, MilitaryUnit* unit, float monster_heading);
