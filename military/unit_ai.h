// The units' decisions: the think tick of each kind (tanks, helicopters with their set-up and
// flight paths, bombers and final bombers, combat trucks, troops and window soldiers).
#pragma once

struct Units;
struct MilitaryUnit;

// A unit's decision tick: UNIT_REMOVE asks the caller to remove it, 1 keeps it.
int unit_think(Units* units, MilitaryUnit* unit);
// A soldier's decision when its animation has ended (UNIT_REMOVE or 1).
int soldier_ground_think(Units* units, MilitaryUnit* unit);
int soldier_window_think(Units* units, MilitaryUnit* unit);
void unit_helicopter_setup(Units* units, MilitaryUnit* unit);
void unit_helicopter_path(Units* units, MilitaryUnit* unit);
// The shadow effect under the unit: its serial, -1 when none.
int unit_shadow_effect(Units* units, MilitaryUnit* unit);
