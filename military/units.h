// The military units of a block: tanks, helicopters, trucks, troops, window soldiers, guns, bombers and the airstrike, with their weapons, shots and events.
#pragma once
#include <cstdint>

struct AttachObject;

#include "data/props.h"
#include "model/math.h"

struct Weapon;
struct CollisionWorld;
struct MilitaryUnit;
struct Units;
struct UnitHostOps;

// The module for a block, with its host callbacks; null when it cannot be made.
Units* units_create(const UnitHostOps* ops);
void units_destroy(Units* module);
// What the animation pass reads of object `index` (a military unit): 0 with *out filled, -1 past
// the module's last object.
int units_attach_object(const Units* module, int index, AttachObject* out);
// Unit `index`'s record, null outside the pool.
const MilitaryUnit* units_get(const Units* module, int index);

// Combat scoring of one building damage event: the hitter's player index (-1 nobody), the
// building's index and template, the kind (0 window, 1 storey, 2 collapse) and its argument,
// the hitter's monster name (may be null), the building's front columns and standing storeys,
// for a collapse every front cell's level storey by storey, and where it happened.
void units_score_building(Units* units, int hitter, int building, PropertySet template_set, int kind, int arg,
                          const char* monster_name, int front_columns, int storey_count, const uint8_t* levels,
                          int level_count, const float position[3]);
// Registers the module's bodies in this step's collision world.
void units_register_collision(Units* module, CollisionWorld* world);
// A weapon record built from its set (0 when it cannot be); firing on behalf of an outside
// owner whose tag the shots carry; a unit of an "Objects1_Props" name at a position (its
// index, -1 when none).
int units_weapon_load(Units* module, Weapon* weapon, PropertySet set);
void units_weapon_fire_for(Units* module, Weapon* weapon, int may_fire, const float* muzzle, const float* direction,
                           const Mat4* frame, int target, float dt, uint32_t owner_tag);
int units_spawn_at(Units* module, const char* name, const float* position);
