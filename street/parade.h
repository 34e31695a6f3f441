// The parades of a block: their objects, spawns and events.
#pragma once

struct Parade;
struct ParadeHostOps;

// The module for a block, with its host callbacks; null when it cannot be made.
Parade* parade_new(const ParadeHostOps* ops);
void parade_free(Parade* module);
