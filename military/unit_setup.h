// A unit's set-up by kind once it has been made and placed: the kind's tuning, its entry
// point and first path, its weapons, looping sounds and effects, then (every kind) its
// orientation matrix and its challenge marker.
#pragma once

struct Units;
struct MilitaryUnit;

void unit_read_type_props(Units* units, MilitaryUnit* unit);
