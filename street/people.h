// The people of a block: walkers, runners, window people, crowds, bands and guards, and the
// grab, hold, throw and eat operations that monsters use on them.
#pragma once

#include "data/props.h"

struct CollisionWorld;
struct People;

// Answers the length of a clip found by name, else by a skeleton's bind clip; 0 when none.
typedef float (*PeopleClipLengthFn)(void* user, const char* clip_name, const char* skeleton_name);

// The module for a block; null when it cannot be made.
People* people_new(PeopleClipLengthFn clip_length, void* user);
void people_free(People* module);

// Registers every person not removed in the collision world.
void people_register_bodies(People* module, CollisionWorld* world);
// Prop slots: a band, a guard hut (its slot, -1 when none is free), a slot's state (0 standing,
// 1 knocked off, 2 removed; 2 for a slot outside the table), and a blow that knocks a standing
// hut off (velocity gets its knock-back).
void people_add_band(People* module, PropertySet set, const float* position);
int people_add_guard_hut(People* module, PropertySet set, const float* position);
int people_prop_slot_state(People* module, int slot);
void people_hit_guard_hut(People* module, int slot, const float* direction, float* velocity);
// A person from its template (heading in degrees): its index, -1 when none could be made; its
// own actor instance set; the set in which spawned items' actor sets are found; a crowd of
// runners around the centre (how many were spawned).
int people_spawn(People* module, PropertySet template_set, const float* position, float heading);
void people_set_spawn_props(People* module, int person, PropertySet instance_set);
void people_set_actor_set(People* module, PropertySet block_definition);
int people_create_crowd(People* module, const PropertySet* sets, int count, const float* centre);
