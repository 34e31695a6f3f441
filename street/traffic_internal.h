// What the traffic module's files share: the events a vehicle queues, its slot and matrix, the
// street rows' counts, and the per-kind parts that the step calls.
#pragma once
#include "street/traffic.h"

constexpr float TRAFFIC_PI = 3.14159265f;
constexpr float TRAFFIC_INTERPOLATE_LIMIT_SQ = 64.0f;  // beyond 8 units a vehicle is not interpolated
constexpr float TRAFFIC_HIDDEN_TICK = 0.5f;

// The vehicle's index in the pool.
int32_t traffic_index(const Traffic* traffic, const Vehicle* vehicle);
// The record of a valid index, else null.
Vehicle* traffic_vehicle(Traffic* traffic, int32_t index);
// The integer part of a number, kept within +-1e9 (also for values far outside an int).
int32_t traffic_whole(float value);
// A whole number of the set found as traffic_number finds it, within +-1e9; no number and a
// missing key give the fallback.
int32_t traffic_whole(PropertySet set, const char* key, int32_t fallback);

// The events. An effect start on the vehicle (kind 0 with a new id): its id, or -1 without a
// name (no event). A free effect at a point (object -1). A stop of an effect id that is 0 or
// more (the id then becomes -1). A sound on the vehicle (kind 2); nothing without a name.
int32_t traffic_effect_on(Traffic* traffic, const Vehicle* vehicle, const char* name);
void traffic_free_effect(Traffic* traffic, const char* name, Vec3 at, Vec3 direction);
void traffic_stop_effect(Traffic* traffic, int32_t* id);
void traffic_sound_on(Traffic* traffic, const Vehicle* vehicle, const char* name, int32_t parameter);
// "DamageShape" becomes the shape with a shape event, when the set has one.
void traffic_damage_shape(Traffic* traffic, Vehicle* vehicle);

// The rotation from the heading; the step matrix from the rotation and the position.
void traffic_rotation_from_heading(Vehicle* vehicle);
void traffic_build_matrix(Vehicle* vehicle);
// The squared "MonsterResponseDist", -1 when it is absent or negative.
float traffic_response_distance(PropertySet set);
// A vehicle made by name (a part or the hidden vehicle too): the record, or null.
Vehicle* traffic_create(Traffic* traffic, const char* name, Vec3 position, float heading, int32_t building);
// The count of its street row given back (wrecked, knocked, eaten or arrived vehicles).
void traffic_forget_zone_slot(Traffic* traffic, Vehicle* vehicle);

// Bodies, wrecks and awards.
// The body constants of a vehicle of that set, read once per set and kept.
RbNumbers traffic_body_numbers(Traffic* traffic, PropertySet set);
void traffic_vehicle_volume(Traffic* traffic, Vehicle* vehicle, BoundingVolume* out);
void traffic_step_body(Traffic* traffic, Vehicle* vehicle, float step);
int traffic_wreck_vehicle(Traffic* traffic, Vehicle* vehicle, int32_t monster, Vec3 vector);
void traffic_vehicle_outcome(Traffic* traffic, Vehicle* vehicle, int32_t monster, int32_t eaten, float heading);
void traffic_award(Traffic* traffic, Vehicle* vehicle, int32_t monster, int32_t category);

// Fire trucks.
void fire_truck_set_up(Traffic* traffic, Vehicle* truck);
void fire_truck_weapon_step(Traffic* traffic, Vehicle* truck, float step);
void fire_truck_tick(Traffic* traffic, Vehicle* truck, float step);

// Rockets and their parts.
void rocket_set_up(Traffic* traffic, Vehicle* rocket);
void rocket_ignite(Traffic* traffic, Vehicle* rocket, int32_t monster);
void traffic_launch_rocket(Traffic* traffic, Vehicle* rocket);
void rocket_tick(Traffic* traffic, Vehicle* rocket, float step);
void rocket_part_tick(Traffic* traffic, Vehicle* part, float step);
