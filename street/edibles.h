// The items hidden in a block's buildings: edibles, hazards and power-ups, their actors and events.
#pragma once

struct Edibles;
struct EdiblesHostOps;

// The module for a block, with its host callbacks; null when it cannot be made.
Edibles* edibles_new(const EdiblesHostOps* ops);
void edibles_free(Edibles* module);
