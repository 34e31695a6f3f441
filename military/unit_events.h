// The military units' outgoing events: every effect, sound, score and monster reaction that a
// unit, a shot, a weapon or the airstrike causes leaves the module as a UnitEvent in a queue of
// fixed capacity, which the event dispatcher drains once per world step in batches. Effects are
// named by serials from the queue's own counter, so that a later event can end or move them.
#pragma once
#include <cstdint>

#include "model/vec3.h"

#define UNIT_EVENT_CAPACITY 512

enum UnitEventKind {
  UNIT_EVENT_START_EFFECT = 0,
  UNIT_EVENT_END_EFFECT = 1,
  UNIT_EVENT_MOVE_EFFECT = 2,
  UNIT_EVENT_SOUND = 3,
  UNIT_EVENT_HIT_MONSTER = 4,
  UNIT_EVENT_MONSTER_ACTION = 5,
  UNIT_EVENT_PUSH_MONSTER = 6,
  UNIT_EVENT_HEALTH = 7,
  UNIT_EVENT_ENERGY = 8,
  UNIT_EVENT_SCORE = 9,
  UNIT_EVENT_SCORE_POPUP = 10,
  UNIT_EVENT_MONSTER_TIMER = 11,
  UNIT_EVENT_UNIT_GONE = 12,
  UNIT_EVENT_IMPACT = 13,
  UNIT_EVENT_WINDOW_RETURN = 14,
  UNIT_EVENT_BUILDING_HIT = 15,
  UNIT_EVENT_OBJECT_HIT = 16,
};

// One event, copied by value. Unused fields keep their defaults: id, unit, shot, monster and
// node -1; everything else zero.
struct UnitEvent {
  int32_t kind;            // UnitEventKind
  int32_t id;              // effect serial (kinds 0-2), struck ColliderId (13, 16), building (15)
  int32_t unit;            // MilitaryUnit index
  int32_t unit_serial;     // that unit's serial: the host never takes the next unit in its slot for it
  int32_t shot;            // serial of the beam Shot an effect follows
  int32_t monster;         // player index
  int32_t param;           // per kind
  int32_t node;            // node of the unit's model an effect follows
  int32_t stop_with_unit;  // kind 0: the host stops the effect when its unit is gone
  const char* name;        // never owned: property data or a constant
  Vec3 offset;
  Vec3 direction;
  Vec3 position;
  float value;
};

struct UnitEventQueue {
  UnitEvent events[UNIT_EVENT_CAPACITY];
  int32_t count;
  int32_t effect_serial;   // the next effect serial; never reset
  UnitEvent scratch;       // takes the events of a full queue, read by nobody
};

// Appends an event of that kind with the defaults filled in and returns it for the producer to
// fill; when the queue is full the event is lost (the scratch record is returned instead).
UnitEvent* unit_event_push(UnitEventQueue* queue, int kind);
// Gives the event the next effect serial (in its id) and returns it; the counter advances also
// for a lost event.
int32_t unit_event_take_serial(UnitEventQueue* queue, UnitEvent* event);
// Moves the first min(count, n) events, in queue order, into out (null discards them) and
// moves the rest to the front; the number taken. n must be positive.
int unit_events_drain(UnitEventQueue* queue, UnitEvent* out, int n);
