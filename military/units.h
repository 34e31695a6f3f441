// The military units of a block: tanks, helicopters, trucks, troops, window soldiers, guns, bombers and the airstrike, with their weapons, shots and events.
#pragma once

struct Units;
struct UnitHostOps;

// The module for a block, with its host callbacks; null when it cannot be made.
Units* units_create(const UnitHostOps* ops);
void units_destroy(Units* module);
