// The street traffic of a block: its vehicles, zones, the hidden vehicle, and their events.
#pragma once

struct AttachObject;

struct CollisionWorld;
struct Traffic;
struct Vehicle;
struct TrafficHostOps;

// The module for a block, with its host callbacks; null when it cannot be made.
Traffic* traffic_new(const TrafficHostOps* ops);
void traffic_free(Traffic* module);
// What the animation pass reads of object `index` (a vehicle): 0 with *out filled, -1 past
// the module's last object.
int traffic_attach_object(const Traffic* module, int index, AttachObject* out);
// Vehicle `index`'s record, null outside the pool.
const Vehicle* traffic_get(const Traffic* module, int index);
// Registers the module's bodies in this step's collision world.
void traffic_register_bodies(Traffic* module, CollisionWorld* world);
