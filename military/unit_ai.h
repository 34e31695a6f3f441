// The units' decisions: the think tick of each kind (tanks, helicopters with their set-up and
// flight paths, bombers and final bombers here; combat trucks, troops and window soldiers in
// ground_forces.cpp) and the soldiers' decisions at the end of their animations.
#pragma once

struct Units;
struct MilitaryUnit;

// A unit's decision tick: UNIT_REMOVE asks the caller to remove it, 1 keeps it.
int unit_think(Units* units, MilitaryUnit* unit);
// The think ticks of the ground forces (UNIT_REMOVE or 1).
int truck_think(Units* units, MilitaryUnit* unit);
int soldier_think(Units* units, MilitaryUnit* unit);
int window_soldier_think(Units* units, MilitaryUnit* unit);
// A soldier's decision when its animation has ended (the window soldier's: UNIT_REMOVE or 1).
void soldier_ground_think(Units* units, MilitaryUnit* unit);
int soldier_window_think(Units* units, MilitaryUnit* unit);
void unit_helicopter_setup(Units* units, MilitaryUnit* unit);
void unit_helicopter_path(Units* units, MilitaryUnit* unit);
// Ends the unit's remembered shadow (its engine effect) and starts the shadow under it for its
// side of the street: the new serial, -1 when none.
int unit_shadow_effect(Units* units, MilitaryUnit* unit);
