/*
 * Hands out event records to producers and drains them in batches, oldest first, shifting the
 * remainder to the front.
 */
#include "military/unit_events.h"

#include <cstring>

UnitEvent* unit_event_push(UnitEventQueue* queue, int kind) {
  UnitEvent* e = queue->count < UNIT_EVENT_CAPACITY ? &queue->events[queue->count++] : &queue->scratch;
  *e = UnitEvent{};
  e->kind = kind;
  e->id = e->unit = e->shot = e->monster = e->node = -1;
  return e;
}

int32_t unit_event_take_serial(UnitEventQueue* queue, UnitEvent* event) {
  event->id = queue->effect_serial++;
  return event->id;
}

int unit_events_drain(UnitEventQueue* queue, UnitEvent* out, int n) {
  if (n <= 0) return 0;
  const int taken = queue->count < n ? queue->count : n;
  if (taken == 0) return 0;
  if (out) std::memcpy(out, queue->events, sizeof(UnitEvent) * taken);
  queue->count -= taken;
  // With five events and n of 2, events 2 to 4 move onto 0 to 2; the ranges overlap, hence
  // memmove.
  std::memmove(queue->events, queue->events + taken, sizeof(UnitEvent) * queue->count);
  return taken;
}
