// The street traffic of a block: its vehicles, zones, the hidden vehicle, and their events.
#pragma once

struct CollisionWorld;
struct Traffic;
struct TrafficHostOps;

// The module for a block, with its host callbacks; null when it cannot be made.
Traffic* traffic_new(const TrafficHostOps* ops);
void traffic_free(Traffic* module);
// Registers the module's bodies in this step's collision world.
void traffic_register_bodies(Traffic* module, CollisionWorld* world);
