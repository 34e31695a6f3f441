// The vehicle event queue shared by traffic and rail: its defaults, its capacity, the effect ids
// and the drain.
#include "street/vehicle_events.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Gives each test its own queue, already passed through vehicle_events_init, so ids start again at
// 1.
std::unique_ptr<VehicleEventQueue> queue() {
  auto q = std::make_unique<VehicleEventQueue>();
  vehicle_events_init(q.get());
  return q;
}

}  // namespace

TEST(VehicleEvents, AnEventStartsWithItsDefaults) {
  auto q = queue();
  VehicleEvent* e = vehicle_event_push(q.get(), 7);
  EXPECT_EQ(e->kind, 7);
  EXPECT_EQ(e->object, -1);
  EXPECT_EQ(e->monster, -1);
  EXPECT_EQ(e->id, 0);
  EXPECT_EQ(e->name, nullptr);
  EXPECT_EQ(e->direction.z, 1.0f);
  EXPECT_EQ(e->value, 0.0f);
  EXPECT_EQ(vehicle_event_new_id(q.get(), e), 1);
  EXPECT_EQ(vehicle_event_new_id(q.get(), e), 2);
}

// A push to a full queue still returns an event that can be written and given an id, so callers
// need no null check. The count stays at capacity and the id stays used.
TEST(VehicleEvents, AFullQueueLosesTheEventButNotTheId) {
  auto q = queue();
  for (int i = 0; i < VEHICLE_EVENT_CAPACITY; i++) vehicle_event_push(q.get(), 2)->value = (float)i;
  VehicleEvent* lost = vehicle_event_push(q.get(), 0);
  EXPECT_EQ(vehicle_event_new_id(q.get(), lost), 1);
  EXPECT_EQ(q->count, VEHICLE_EVENT_CAPACITY);
  VehicleEvent one;
  EXPECT_EQ(vehicle_events_pop(q.get(), &one, 1), 1);
  EXPECT_EQ(one.value, 0.0f);
  // The pop made one place. The new event takes the last slot with id 2, since the lost event used
  // id 1, and the remaining events have moved down one slot.
  VehicleEvent* kept = vehicle_event_push(q.get(), 0);
  EXPECT_EQ(vehicle_event_new_id(q.get(), kept), 2);
  EXPECT_EQ(q->events[VEHICLE_EVENT_CAPACITY - 1].id, 2);
  EXPECT_EQ(q->events[VEHICLE_EVENT_CAPACITY - 2].value, (float)(VEHICLE_EVENT_CAPACITY - 1));
}

TEST(VehicleEvents, ADrainTakesTheOldestAndKeepsTheRestInOrder) {
  auto q = queue();
  for (int i = 0; i < 100; i++) vehicle_event_push(q.get(), 1)->parameter = i;
  VehicleEvent out[64];
  // The cases share one queue and depend on their order: 100 events less 64 leave 36 starting at
  // parameter 64, and the next request for 64 gets just those 36.
  const struct {
    int max, got, left, first_left;
  } cases[] = {{0, 0, 100, 0}, {-3, 0, 100, 0}, {64, 64, 36, 64}, {64, 36, 0, -1}, {64, 0, 0, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(vehicle_events_pop(q.get(), out, c.max), c.got) << c.max;
    EXPECT_EQ(q->count, c.left);
    if (c.first_left >= 0) {
      EXPECT_EQ(q->events[0].parameter, c.first_left);
    }
  }
  // The fourth case wrote parameters 64 to 99 into out[0] to out[35]; the empty drain after it
  // left them alone.
  EXPECT_EQ(out[35].parameter, 99);
  EXPECT_EQ(vehicle_events_pop(q.get(), nullptr, 5), 0);
}
