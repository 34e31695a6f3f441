// The military units of a block: tanks, helicopters, trucks, troops, window soldiers, guns, bombers and the airstrike, with their weapons, shots and events.
#pragma once
#include <cstdint>

#include "data/props.h"

struct Units;
struct UnitHostOps;

// The module for a block, with its host callbacks; null when it cannot be made.
Units* units_create(const UnitHostOps* ops);
void units_destroy(Units* module);

// Combat scoring of one building damage event: the hitter's player index (-1 nobody), the
// building's index and template, the kind (0 window, 1 storey, 2 collapse) and its argument,
// the hitter's monster name (may be null), the building's front columns and standing storeys,
// for a collapse every front cell's level storey by storey, and where it happened.
void units_score_building(Units* units, int hitter, int building, PropertySet template_set, int kind, int arg,
                          const char* monster_name, int front_columns, int storey_count, const uint8_t* levels,
                          int level_count, const float position[3]);
