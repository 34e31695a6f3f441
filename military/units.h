// The military units of a block: tanks, helicopters, trucks, troops, window soldiers, guns, bombers and the airstrike, with their weapons, shots and events.
#pragma once

struct AttachObject;

struct Units;
struct UnitHostOps;

// The module for a block, with its host callbacks; null when it cannot be made.
Units* units_create(const UnitHostOps* ops);
void units_destroy(Units* module);
// What the animation pass reads of object `index` (a military unit): 0 with *out filled, -1 past
// the module's last object.
int units_attach_object(const Units* module, int index, AttachObject* out);
