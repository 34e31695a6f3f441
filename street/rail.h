// The rail vehicles of a block: trains, their cars, spawners and events.
#pragma once

struct CollisionWorld;
struct Rail;
struct RailHostOps;

// The module for a block, with its host callbacks; null when it cannot be made.
Rail* rail_new(const RailHostOps* ops);
void rail_free(Rail* module);
// Registers the module's bodies in this step's collision world.
void rail_register_bodies(Rail* module, CollisionWorld* world);
