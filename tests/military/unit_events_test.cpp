// The unit event queue: capacity, batch drains in order, effect serials while it is full.
#include <gtest/gtest.h>

#include <vector>

#include "military/units.h"

namespace {

// push(n) stamps its events 0, 1, 2 and so on, so a later drain shows which ones were kept and in
// what order.
struct Queue {
  UnitEventQueue q{};
  void push(int n) {
    // The result is written through at once, so unit_event_push must hand back a writable event
    // even when the queue is full.
    for (int i = 0; i < n; i++) unit_event_push(&q, UNIT_EVENT_SOUND)->value = (float)i;
  }
};

TEST(UnitEvents, DefaultsOfANewEvent) {
  Queue t;
  UnitEvent* e = unit_event_push(&t.q, UNIT_EVENT_HEALTH);
  EXPECT_EQ(e->kind, UNIT_EVENT_HEALTH);
  EXPECT_EQ(e->id, -1);
  EXPECT_EQ(e->unit, -1);
  EXPECT_EQ(e->shot, -1);
  EXPECT_EQ(e->monster, -1);
  EXPECT_EQ(e->node, -1);
  EXPECT_EQ(e->param, 0);
  EXPECT_EQ(e->name, nullptr);
  EXPECT_EQ(e->value, 0.0f);
}

// 600 pushes into room for 512 lose the newest 88: eight batches of 64 return 0 to 511, and a
// ninth drain finds nothing.
TEST(UnitEvents, SixHundredKeepFiveHundredTwelveDrainedInOrder) {
  Queue t;
  t.push(600);
  EXPECT_EQ(t.q.count, UNIT_EVENT_CAPACITY);
  UnitEvent batch[64];
  int seen = 0;
  for (int round = 0; round < 8; round++) {
    // A short drain would leave old entries in batch, so the test stops here rather than compare
    // them.
    ASSERT_EQ(unit_events_drain(&t.q, batch, 64), 64);
    for (const UnitEvent& e : batch) EXPECT_EQ(e.value, (float)seen++);
  }
  EXPECT_EQ(unit_events_drain(&t.q, batch, 64), 0);
}

TEST(UnitEvents, PartialAndDiscardingDrains) {
  struct Case {
    int queued, n;
    bool buffer;
    int taken, left, first_left;
  };
  const Case cases[] = {
      {3, 10, true, 3, 0, -1},   // more room than events
      {5, 2, false, 2, 3, 2},    // a null buffer discards what it takes; the rest move up
      {0, 4, true, 0, 0, -1},
  };
  for (const Case& c : cases) {
    Queue t;
    t.push(c.queued);
    UnitEvent out[16];
    EXPECT_EQ(unit_events_drain(&t.q, c.buffer ? out : nullptr, c.n), c.taken);
    EXPECT_EQ(t.q.count, c.left);
    if (c.first_left >= 0) {
      EXPECT_EQ(t.q.events[0].value, (float)c.first_left);
    }
  }
}

TEST(UnitEvents, SerialsAdvanceWhileTheQueueIsFull) {
  Queue t;
  UnitEvent* e = unit_event_push(&t.q, UNIT_EVENT_START_EFFECT);
  const int32_t before = unit_event_take_serial(&t.q, e);
  t.push(UNIT_EVENT_CAPACITY);
  // The first event and 511 of the 512 pushed fill the queue, so this one is dropped, yet it still
  // uses up a serial.
  UnitEvent* lost = unit_event_push(&t.q, UNIT_EVENT_START_EFFECT);
  EXPECT_EQ(unit_event_take_serial(&t.q, lost), before + 1);
  EXPECT_EQ(t.q.count, UNIT_EVENT_CAPACITY);
  unit_events_drain(&t.q, nullptr, UNIT_EVENT_CAPACITY);
  UnitEvent* next = unit_event_push(&t.q, UNIT_EVENT_START_EFFECT);
  EXPECT_EQ(unit_event_take_serial(&t.q, next), before + 2);
}

TEST(UnitEvents, ResetEmptiesTheQueueButKeepsTheSerial) {
  Units* units = units_create(nullptr);
  ASSERT_TRUE(units);
  // The three starts take serials 0, 1 and 2, so getting 3 after the reset shows the counter was
  // not rewound.
  for (int i = 0; i < 3; i++)
    unit_event_take_serial(&units->events, unit_event_push(&units->events, UNIT_EVENT_START_EFFECT));
  units_reset(units);
  EXPECT_EQ(units_drain_events(units, nullptr, 64), 0);
  EXPECT_EQ(unit_event_take_serial(&units->events, unit_event_push(&units->events, UNIT_EVENT_START_EFFECT)), 3);
  units_destroy(units);
}

}  // namespace
