// The AI event queue: appending, the lost events of a full queue, the drain and the writers.
#include <gtest/gtest.h>

#include "tests/military/ai_fixture.h"

namespace {

// Queues events on a manager and reads them back through ai_drain_events, which copies from the
// front, moves the rest down and returns how many it took. Each test first drains whatever opening
// and making objects left behind, so positions and counts start from an empty queue. Events sit in
// the manager's fixed array, while effect ids come from a counter that a drain does not reset.
TEST(AiEvents, DrainingKeepsTheOrderAcrossBatches) {
  AiFixture f;
  f.open();
  AiObject* o = f.make("Boss_Tank");
  f.drain();
  // No monster is listed, yet damage to index 0 is queued all the same. The loop counter as amount
  // marks each event's place, so 64 to 99 must remain after the first batch.
  for (int i = 0; i < 100; i++) ai_queue_damage(f.ai, 0, (float)i);
  AiEvent batch[64];
  EXPECT_EQ(ai_drain_events(f.ai, batch, 64), 64);
  EXPECT_FLOAT_EQ(batch[63].amount, 63.0f);
  EXPECT_EQ(f.ai->event_count, 36);
  EXPECT_FLOAT_EQ(f.ai->events[0].amount, 64.0f);
  EXPECT_EQ(ai_drain_events(f.ai, batch, 64), 36);
  EXPECT_FLOAT_EQ(batch[35].amount, 99.0f);
  EXPECT_EQ(ai_drain_events(f.ai, batch, 64), 0);
  // A null buffer discards what it counts.
  for (int i = 0; i < 10; i++) ai_queue_sound(f.ai, o, "hum");
  EXPECT_EQ(ai_drain_events(f.ai, nullptr, 4), 4);
  EXPECT_EQ(f.ai->event_count, 6);
  EXPECT_EQ(ai_drain_events(f.ai, batch, 0), 0);
  EXPECT_EQ(ai_drain_events(nullptr, batch, 64), 0);
}

TEST(AiEvents, TheQueueHoldsFiveHundredTwelveAndLostIdsStayUsed) {
  AiFixture f;
  f.open();
  AiObject* o = f.make("Boss_Tank");
  f.drain();
  for (int i = 0; i < AI_MAX_EVENTS; i++) ai_queue_push(f.ai, 0, vec3(0, 0, 0));
  // The array is full, so this start event is dropped, but its id is still handed out and the
  // counter moves on, as the last check shows.
  const int lost = ai_queue_effect(f.ai, o, "lost_fx", nullptr, nullptr, -1, 0);
  EXPECT_EQ(f.ai->event_count, AI_MAX_EVENTS);
  EXPECT_EQ(f.ai->events[AI_MAX_EVENTS - 1].kind, AI_EV_PUSH);
  f.drain();
  EXPECT_EQ(ai_queue_effect(f.ai, o, "next_fx", nullptr, nullptr, -1, 0), lost + 1);
}

TEST(AiEvents, AFullKeepListStillStartsTheEffect) {
  AiFixture f;
  f.open();
  AiObject* o = f.make("Boss_Tank", 1, 1, 1);
  f.drain();
  for (int i = 0; i < AI_MAX_KEPT_EFFECTS; i++) ai_queue_effect(f.ai, o, "fx", nullptr, nullptr, -1, 1);
  EXPECT_EQ(o->effect_count, AI_MAX_KEPT_EFFECTS);
  const Vec3 offset = vec3(0, 0, 2);
  const int id = ai_queue_effect(f.ai, o, "extra", &offset, "Node", 5, 1);
  EXPECT_EQ(o->effect_count, AI_MAX_KEPT_EFFECTS);
  EXPECT_NE(o->effect_ids[AI_MAX_KEPT_EFFECTS - 1], id);
  const AiEvent e = f.drain().back();
  EXPECT_EQ(e.kind, AI_EV_START_EFFECT);
  EXPECT_EQ(e.effect_id, id);
  EXPECT_EQ(e.actor, 0);
  EXPECT_EQ(e.monster, -1);
  EXPECT_EQ(e.value, 5);
  EXPECT_STREQ(e.node, "Node");
  // The object stands at z 1 and the offset adds 2, giving 3.
  EXPECT_FLOAT_EQ(e.position.z, 3.0f);
  EXPECT_FLOAT_EQ(e.direction.y, 1.0f);
  EXPECT_EQ(ai_queue_effect(f.ai, o, nullptr, nullptr, nullptr, -1, 1), -1);
}

TEST(AiEvents, TheWritersFillTheirKindsFields) {
  AiFixture f;
  f.add_monster(4, 5, 6, "Ground");
  f.open();
  f.drain();
  ai_queue_sound(f.ai, nullptr, "boom");
  // A sound without a name queues nothing, hence four events from five calls.
  ai_queue_sound(f.ai, nullptr, nullptr);
  ai_queue_reaction(f.ai, 0, "React_Airborne");
  ai_queue_push(f.ai, 0, vec3(1, 2, 3));
  ai_queue_damage(f.ai, 0, -7.0f);
  const std::vector<AiEvent> e = f.drain();
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].kind, AI_EV_SOUND);
  EXPECT_EQ(e[0].actor, -1);
  EXPECT_EQ(e[0].value, 1);
  EXPECT_FLOAT_EQ(e[0].position.x, 0.0f);
  EXPECT_EQ(e[0].monster, -1);
  EXPECT_EQ(e[0].building, -1);
  EXPECT_EQ(e[0].effect_id, -1);
  EXPECT_EQ(e[1].kind, AI_EV_REACTION);
  // The position is looked up from monster 0 in the frame list, here y 5.
  EXPECT_FLOAT_EQ(e[1].position.y, 5.0f);
  EXPECT_EQ(e[2].kind, AI_EV_PUSH);
  EXPECT_FLOAT_EQ(e[2].vector.z, 3.0f);
  EXPECT_FLOAT_EQ(e[2].position.z, 6.0f);
  EXPECT_EQ(e[2].value, -1);
  EXPECT_EQ(e[3].kind, AI_EV_DAMAGE);
  EXPECT_FLOAT_EQ(e[3].amount, -7.0f);
}

}  // namespace
