// The parades of a block: their objects, spawns and events.
#pragma once

struct CollisionWorld;
struct Parade;
struct ParadeHostOps;

// The module for a block, with its host callbacks; null when it cannot be made.
Parade* parade_new(const ParadeHostOps* ops);
void parade_free(Parade* module);
// Registers the module's bodies in this step's collision world.
void parade_register_bodies(Parade* module, CollisionWorld* world);
// Non-zero when the script name begins with one of the parade prefixes (ASCII case ignored);
// such objects and actors are left to the parade module.
int parade_is_parade_object(const char* script_name);
