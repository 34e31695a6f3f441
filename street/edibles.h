// The items hidden in a block's buildings: edibles, hazards and power-ups, their actors and events.
#pragma once

struct AttachObject;

struct Edibles;
struct EdiblesHostOps;

// The module for a block, with its host callbacks; null when it cannot be made.
Edibles* edibles_new(const EdiblesHostOps* ops);
void edibles_free(Edibles* module);
// What the animation pass reads of object `index` (an item actor): 0 with *out filled, -1 past
// the module's last object.
int edibles_attach_object(const Edibles* module, int index, AttachObject* out);
// Puts a cryotube (the hidden monster's hiding place) into a building's window cell: 0 or more
// when placed, negative when there is no such cell.
int edibles_place_cryotube(Edibles* module, int building, int floor, int cell);
