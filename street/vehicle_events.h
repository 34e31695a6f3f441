// The event record of the road and rail vehicles and its queue. The traffic and rail modules
// never play a sound, start an effect or touch a monster themselves: they queue VehicleEvents
// of their own kinds, which the event dispatcher drains every step and carries out. Effects
// and looping sounds a module starts take an id from the queue's counter so that a later event
// can address them.
#pragma once
#include <cstdint>

#include "model/vec3.h"

#define VEHICLE_EVENT_CAPACITY 512

// One event, copied by value. A pushed event starts zeroed with no object and no monster (-1
// each) and the direction (0, 0, 1).
struct VehicleEvent {
  int32_t kind;        // the module's event kind
  int32_t id;          // effect id; an award's 1 when the military scoring took it; a contact's ColliderId
  int32_t object;      // the vehicle (or building) the event concerns, -1 none
  int32_t serial;      // the object's serial in a traffic effect start tied to a vehicle (kind 0), in a
                       // traffic sound (kind 2) and in every rail event that names an object, so that
                       // the host never takes the next object in its slot for it (a gone vehicle's
                       // effect or sound would follow the new one); 0 in every other event, which the
                       // host carries out at once on the index
  int32_t monster;     // player index, -1 none
  int32_t parameter;   // per kind
  const char* name;    // never owned: property data or the vehicle's name
  float a, b, c;       // per kind
  Vec3 direction;
  Vec3 position;
  float value;
};

struct VehicleEventQueue {
  VehicleEvent events[VEHICLE_EVENT_CAPACITY];
  int32_t count;
  int32_t next_id;     // the next effect id; 1 at first, never reset
  VehicleEvent scratch;  // takes the events of a full queue, read by nobody
};

// An empty queue whose first effect id is 1.
void vehicle_events_init(VehicleEventQueue* queue);
// Appends an event of that kind with the defaults filled in and returns it for the producer to
// fill; when the queue is full the event is lost (the scratch record is returned instead).
VehicleEvent* vehicle_event_push(VehicleEventQueue* queue, int kind);
// Gives the event the next effect id (in its id) and returns it; the counter advances also for
// a lost event.
int32_t vehicle_event_new_id(VehicleEventQueue* queue, VehicleEvent* event);
// Copies the min(count, max) oldest events into out, moves the rest to the front in order and
// returns how many it copied (0 for max 0 or less).
int vehicle_events_pop(VehicleEventQueue* queue, VehicleEvent* out, int max);
