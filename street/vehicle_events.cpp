/*
 * Keeps events in arrival order in a flat array: producers push a record and fill it in place, and
 * the consumer pops the oldest from the front.
 */
#include "street/vehicle_events.h"

#include <cstring>

void vehicle_events_init(VehicleEventQueue* queue) {
  queue->count = 0;
  queue->next_id = 1;
}

VehicleEvent* vehicle_event_push(VehicleEventQueue* queue, int kind) {
  VehicleEvent* e = queue->count < VEHICLE_EVENT_CAPACITY ? &queue->events[queue->count++] : &queue->scratch;
  *e = VehicleEvent{};
  e->kind = kind;
  e->object = e->monster = -1;
  e->direction = vec3(0.0f, 0.0f, 1.0f);
  return e;
}

int32_t vehicle_event_new_id(VehicleEventQueue* queue, VehicleEvent* event) {
  event->id = queue->next_id++;
  return event->id;
}

int vehicle_events_pop(VehicleEventQueue* queue, VehicleEvent* out, int max) {
  if (max <= 0 || !out) return 0;
  const int taken = queue->count < max ? queue->count : max;
  if (taken == 0) return 0;
  std::memcpy(out, queue->events, sizeof(VehicleEvent) * (size_t)taken);
  queue->count -= taken;
  // The ranges may overlap, hence memmove. Pointers from earlier pushes no longer name their
  // events afterwards.
  std::memmove(queue->events, queue->events + taken, sizeof(VehicleEvent) * (size_t)queue->count);
  return taken;
}
