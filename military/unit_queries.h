// Small operations of the military units that the module and the rest of the game share: the
// read accessors over the unit and shot pools, the events a unit queues for its effects,
// sounds and voices, its death effect and damaged look, its animation choice, and the
// nearest-monster queries over the step's monster views.
#pragma once
#include <cstdint>

#include "model/vec3.h"

struct Units;
struct MilitaryUnit;
struct Shot;
struct UnitEvent;

// The counts are high-water marks: gone units and ended shots below them still count.
int units_count(const Units* units);
MilitaryUnit* units_get(Units* units, int index);
int shots_count(const Units* units);
Shot* shots_get(Units* units, int index);

// Queues an event of that kind on the unit (its index and serial, its position in offset and
// position).
UnitEvent* unit_event_on(Units* units, const MilitaryUnit* unit, int kind);
// A sound on the unit (param 1); a voice is the same sound kept (value 1). Nothing for a null
// or empty name.
void unit_sound(Units* units, const MilitaryUnit* unit, const char* name);
void unit_voice(Units* units, const MilitaryUnit* unit, const char* name);
// An effect attached to the unit at its position plus the offset (null: none): its serial, -1
// for a null or empty name.
int32_t unit_effect_at(Units* units, const MilitaryUnit* unit, const char* name, const Vec3* offset);
// Marks the effect of that serial to be stopped when its unit goes, when it is the last event
// queued (a serial of a lost event or -1 marks nothing).
void unit_mark_stop_with_unit(Units* units, int32_t serial);
// The unit's death: its "DieEffect", then it thinks again soon in behaviour 3. Once per unit.
void unit_die(Units* units, MilitaryUnit* unit);
// The damaged look: "DestShape" and "DamageSound". Once per unit.
void unit_show_damage(Units* units, MilitaryUnit* unit);
// Plays the named animation ("ActorAnimShape|<name>" of the type set), from a random time
// when random_start is set.
void unit_set_anim(Units* units, MilitaryUnit* unit, const char* name, int random_start);

// Weapons enabled and every weapon armed (on), or disabled and disarmed.
void unit_arm_weapons(MilitaryUnit* unit, int on);
// Every weapon's ammunition refilled to its "Ammo", its countdown raised to at least its
// firing offset and charge time.
void unit_refill_weapons(MilitaryUnit* unit);
// A straight two-point path from one point to another at that speed, active, polyline.
void unit_set_path(MilitaryUnit* unit, Vec3 from, Vec3 to, float speed);

// The monster of the step's views nearest to the point (3-D), -1 when none; the second limits
// the distance to below 1000.
int units_nearest_monster(const Units* units, const Vec3* point);
int units_nearest_monster_within(const Units* units, const Vec3* point);
