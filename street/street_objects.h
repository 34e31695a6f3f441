// The breakable street objects of a block: lamp posts, hydrants, benches and the like, their parts, effects and events.
#pragma once

struct CollisionWorld;
struct StreetObjects;
struct StreetHostOps;

// The module for a block, with its host callbacks; null when it cannot be made.
StreetObjects* streetobj_new(const StreetHostOps* ops);
void streetobj_free(StreetObjects* module);
// Registers the module's bodies in this step's collision world.
void streetobj_register_bodies(StreetObjects* module, CollisionWorld* world);
