#include "street/people.h"

// Not built yet: no block gets people, so none is ever made.
People* people_new(PeopleClipLengthFn, void*) { return nullptr; }
void people_free(People*) {}
void people_register_bodies(People*, CollisionWorld*) {}
void people_add_band(People*, PropertySet, const float*) {}
int people_add_guard_hut(People*, PropertySet, const float*) { return -1; }
int people_prop_slot_state(People*, int) { return 2; }
void people_hit_guard_hut(People*, int, const float*, float*) {}
int people_spawn(People*, PropertySet, const float*, float) { return -1; }
void people_set_spawn_props(People*, int, PropertySet) {}
void people_set_actor_set(People*, PropertySet) {}
int people_create_crowd(People*, const PropertySet*, int, const float*) { return 0; }
