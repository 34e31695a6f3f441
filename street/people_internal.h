// What the people module's files share among themselves: queueing events, reading a person's
// set, paths and the world matrix, and the steps of people_update that live in other files.
#pragma once
#include <bit>

#include "street/people.h"
#include "common/whole_number.h"

// Record i (0 <= i < capacity) in its block.
inline Person* person_at(People* people, int i) {
  const int block = std::bit_width((unsigned)i / PEOPLE_FIRST_CAPACITY);
  const int first = block ? PEOPLE_FIRST_CAPACITY << (block - 1) : 0;
  return &people->blocks[block][i - first];
}
inline const Person* person_at(const People* people, int i) { return person_at(const_cast<People*>(people), i); }

// Queues an event (the blow monster in its monster field, slot -1): the queued record, or null
// when the full queue dropped it.
PeopleEvent* people_queue(People* people, int kind, int person, int param, const char* name, const Vec3* position,
                  float value);
void people_queue_event(People* people, const PeopleEvent* event);
// A delayed reaction; 0 when the queue was full.
int people_queue_delayed(People* people, const PeopleEvent* event, float delay, int randomise_x);

// The person's own set's text or number (null or the fallback without a set). A number is held
// within [lo, hi], each key within what its use can take; no number gives the fallback.
const char* person_text(const Person* person, const char* key);
float person_number(const Person* person, const char* key, float fallback, float lo, float hi);
// Reads the person's body constants and collision radii once, when it is spawned.
void person_read_body_numbers(Person* person);
// A whole number of the person's set, held within +-WHOLE_DATA_MAX; NaN gives the fallback.
int person_int(const Person* person, const char* key, int fallback);

void person_rebuild_world(Person* person);
// A new two-point path from the position to `to`, segment 0, progress 0, active.
void person_path_to(Person* person, Vec3 to, float speed, uint32_t path_flags);
// Stops the ambient and challenge effects (bits 1 and 2).
void people_stop_pick_effects(People* people, Person* person);
// The pick-up effects of a stationary person: idle effect stopped, "Effect|PickedUpEffect" and
// "Sound|PickupSound".
void people_stationary_pick_effects(People* people, int index);
int32_t* people_band_latch(People* people);

// Steps of people_update kept beside the parts they belong to.
void people_spawn_queued(People* people);
void people_release_delayed(People* people, float dt);
void people_update_prop_slots(People* people, float dt);
void people_fly_step(People* people, int index, float dt);
// The end of "WindowReEnter": the window reacts, a unit may drop on a monster below, the
// person goes.
void people_window_going_in(People* people, int index);
