// The military units of a block: tanks, helicopters, trucks, troops, window soldiers, guns, bombers and the airstrike, with their weapons, shots and events.
#pragma once
#include <cstdint>

#include "data/props.h"
#include "model/math.h"

struct Weapon;
struct CollisionWorld;
struct Units;
struct UnitHostOps;

// The module for a block, with its host callbacks; null when it cannot be made.
Units* units_create(const UnitHostOps* ops);
void units_destroy(Units* module);
// Registers the module's bodies in this step's collision world.
void units_register_collision(Units* module, CollisionWorld* world);
// A weapon record built from its set (0 when it cannot be); firing on behalf of an outside
// owner whose tag the shots carry; a unit of an "Objects1_Props" name at a position (its
// index, -1 when none).
int units_weapon_load(Units* module, Weapon* weapon, PropertySet set);
void units_weapon_fire_for(Units* module, Weapon* weapon, int may_fire, const float* muzzle, const float* direction,
                           const Mat4* frame, int target, float dt, uint32_t owner_tag);
int units_spawn_at(Units* module, const char* name, const float* position);
