// The face queue, face codes, burp timers and head look; and a monster's face layer on the
// sample character, whose move data has "Expression_Idle" and "Expression_Smile".
#include "monster/faces.h"
#include "monster/monster_slot.h"
#include "monster/monster_step.h"
#include "tests/monster/sample_monster.h"

#include <cmath>
#include <cstdint>
#include <memory>

namespace {

MoveExpression expr(const char* name) { return MoveExpression{name, "clip", 1.0f, 0.1f, nullptr, 0}; }

TEST(FaceQueue, RequestsReplaceTheCurrentEntryAndCountsDecideTheReplays) {
  FaceQueue q;
  face_queue_clear(&q);
  MoveExpression a = expr("A"), b = expr("B");
  EXPECT_EQ(face_set_expression(&q, nullptr, "x", 0, 0, 1), 0);
  EXPECT_EQ(q.count, 0);
  // A full queue refuses.
  q.count = FACE_QUEUE_ENTRIES;
  EXPECT_EQ(face_set_expression(&q, &a, "A", 0, 0, 1), 0);
  face_queue_clear(&q);

  // A request while A plays replaces it at once; A does not come back.
  ASSERT_EQ(face_set_expression(&q, &a, "A", 1, 0, 1), 1);
  ASSERT_EQ(face_set_expression(&q, &b, "B", 0, 0, 1), 1);
  EXPECT_EQ(q.count, 1);
  EXPECT_EQ(q.entries[0].expression, &b);
  EXPECT_EQ(face_queue_advance(&q), FACE_EMPTY);
  EXPECT_EQ(face_queue_advance(&q), FACE_EMPTY);

  // A count of 3 plays three times, then the queue is empty (Expression_Idle follows).
  ASSERT_EQ(face_set_expression(&q, &a, "A", 0, 0, 3), 1);
  EXPECT_EQ(face_queue_advance(&q), FACE_REPLAY);
  EXPECT_EQ(face_queue_advance(&q), FACE_REPLAY);
  EXPECT_EQ(face_queue_advance(&q), FACE_EMPTY);

  // A held entry replays until another request replaces it.
  ASSERT_EQ(face_set_expression(&q, &a, "A", 0, 1, 0), 1);
  for (int i = 0; i < 20; i++) ASSERT_EQ(face_queue_advance(&q), FACE_REPLAY);
  ASSERT_EQ(face_set_expression(&q, &b, "B", 0, 0, 1), 1);
  EXPECT_EQ(face_queue_advance(&q), FACE_EMPTY);
  // The lowest play count plays once, as 0 does.
  ASSERT_EQ(face_set_expression(&q, &b, "B", 0, 0, INT32_MIN), 1);
  EXPECT_EQ(face_queue_advance(&q), FACE_EMPTY);

  // Entries queued behind entry 0 move up when it is done.
  q.count = 2;
  q.entries[0] = FaceEntry{&a, "A", 0, 0, 1};
  q.entries[1] = FaceEntry{&b, "B", 1, 0, 1};
  EXPECT_EQ(face_queue_advance(&q), FACE_PLAY_NEW);
  EXPECT_EQ(q.entries[0].expression, &b);
  EXPECT_EQ(q.entries[0].flip, 1);
}

TEST(FaceQueue, FaceCodesGiveTheirExpressionsAndAddBurpTimers) {
  struct Case {
    float code;
    const char* name;
  } cases[] = {{1, "Expression_Burp"},  {2, "Expression_Choke"}, {3, "Expression_Yuck"}, {5, "Expression_Flex"},
               {8, "Expression_Spew"},  {9, "Expression_Zap"},   {10, "Expression_Chew"}, {11, "Expression_Smile"},
               {12, "Expression_Roar"}, {13, "Expression_Chomp"}, {15, "Expression_Barf"}, {18, "React_Intro"},
               {19, "React_Victory"},   {20, "Expression_Intro"}, {4, nullptr},         {11.5f, nullptr}};
  for (const Case& c : cases) {
    FaceQueue q;
    face_queue_clear(&q);
    int flip = -1, count = -1;
    const char* name = face_expression_by_code(&q, c.code, 2.0f, 0.0f, 3.7f, &flip, &count);
    if (c.name)
      EXPECT_STREQ(name, c.name) << c.code;
    else
      EXPECT_EQ(name, nullptr) << c.code;
    EXPECT_EQ(flip, 1);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(q.burp_count, 0);
  }
  // A count beyond the int range stops at its end; NaN gives 0.
  const struct {
    float value;
    int whole;
  } counts[] = {{1e10f, INT32_MAX}, {-1e10f, INT32_MIN}, {NAN, 0}, {-2.9f, -2}};
  for (const auto& c : counts) {
    FaceQueue q;
    face_queue_clear(&q);
    int flip = -1, count = -1;
    face_expression_by_code(&q, 11, 0.0f, 0.0f, c.value, &flip, &count);
    EXPECT_EQ(count, c.whole) << c.value;
  }
  // Code 4 with a burp delay of 2 adds a timer and starts nothing; a delay of 1 adds none;
  // at most four run.
  FaceQueue q;
  face_queue_clear(&q);
  int flip, count;
  EXPECT_EQ(face_expression_by_code(&q, 4, 0, 2.0f, 0, &flip, &count), nullptr);
  EXPECT_EQ(q.burp_count, 1);
  face_expression_by_code(&q, 4, 0, 1.0f, 0, &flip, &count);
  EXPECT_EQ(q.burp_count, 1);
  for (int i = 0; i < 5; i++) face_expression_by_code(&q, 4, 0, 3.0f + (float)i, 0, &flip, &count);
  EXPECT_EQ(q.burp_count, FACE_BURP_TIMERS);

  // Timers 2, 3, 4, 5: the first runs out after 2 s, two at once at 4 s (the moved one is
  // looked at again).
  EXPECT_EQ(face_burp_timers_update(&q, 1.5f), 0);
  EXPECT_EQ(face_burp_timers_update(&q, 0.5f), 1);
  EXPECT_EQ(q.burp_count, 3);
  EXPECT_EQ(face_burp_timers_update(&q, 2.0f), 1);
  EXPECT_EQ(q.burp_count, 1);
  EXPECT_FLOAT_EQ(q.burp_timers[0], 1.0f);
}

TEST(HeadLook, TurnsTowardTheStickAtHalfRateAndReturnsAtFullRate) {
  HeadLook look{};
  head_look_limits_init(&look.limits);
  const HeadLookLimits* l = &look.limits;
  head_look_target(&look, l, 1, -1.0f, 1.0f);
  EXPECT_EQ(look.active, 1);
  EXPECT_FLOAT_EQ(look.target_yaw, 1.413717f);
  EXPECT_FLOAT_EQ(look.target_pitch, 0.785398f);
  head_look_hold(&look, l, 0, 0);
  head_look_smooth(&look, l, 0.5f);
  EXPECT_NEAR(look.yaw, 0.7853982f * 0.5f, 1e-6f);
  EXPECT_NEAR(look.pitch, 0.785398f * 0.5f, 1e-6f);
  head_look_smooth(&look, l, 10.0f);  // never beyond the target
  EXPECT_FLOAT_EQ(look.yaw, 1.413717f);
  EXPECT_FLOAT_EQ(look.pitch, 0.785398f);
  // Downward and released: the targets go back to 0 and the head returns at the full rate.
  head_look_target(&look, l, 1, 0.0f, -1.0f);
  EXPECT_FLOAT_EQ(look.target_pitch, -0.785398f);
  head_look_target(&look, l, 1, 0.0f, 0.0f);
  head_look_hold(&look, l, 0, 0);
  EXPECT_EQ(look.target_yaw, 0.0f);
  head_look_smooth(&look, l, 0.5f);
  EXPECT_NEAR(look.yaw, 1.413717f - 1.5707964f * 0.5f, 1e-6f);
  // A node that does not allow the look: inactive, and the look goes home.
  head_look_target(&look, l, 0, 1.0f, 1.0f);
  EXPECT_EQ(look.active, 0);
}

using MonsterFace = SampleMonster;

TEST_F(MonsterFace, SetUpPlaysIdleAndASmileReturnsToIdle) {
  ASSERT_NE(slot->face_playing, nullptr);
  EXPECT_STREQ(slot->face_playing->name, "Expression_Idle");
  EXPECT_EQ(w.body()->face_clip_active, 1);
  // An unknown expression changes nothing.
  monster_set_face(slot.get(), w.world, "Expression_Nope", 0, 0, 1);
  EXPECT_STREQ(slot->face_playing->name, "Expression_Idle");

  monster_set_face(slot.get(), w.world, "Expression_Smile", 0, 0, 1);
  EXPECT_STREQ(slot->face_playing->name, "Expression_Smile");
  // The smile plays once (speed 1: one second), then the idle face comes back.
  for (int i = 0; i < 70; i++) monster_step(slot.get(), w.world, 1.0f / 60.0f, 0);
  EXPECT_STREQ(slot->face_playing->name, "Expression_Idle");
  EXPECT_EQ(slot->face.entries[0].hold, 1);
}

// A face asked to play eight times plays eight times, then the idle face comes back.
TEST_F(MonsterFace, AFaceAskedToPlayEightTimesPlaysEightTimes) {
  monster_set_face(slot.get(), w.world, "Expression_Smile", 0, 0, 8);
  ASSERT_STREQ(slot->face_playing->name, "Expression_Smile");
  for (int i = 0; i < 7 * 60 + 30; i++) monster_step(slot.get(), w.world, 1.0f / 60.0f, 0);
  EXPECT_STREQ(slot->face_playing->name, "Expression_Smile");
  for (int i = 0; i < 60; i++) monster_step(slot.get(), w.world, 1.0f / 60.0f, 0);
  EXPECT_STREQ(slot->face_playing->name, "Expression_Idle");
}

TEST_F(MonsterFace, TheRightStickTurnsTheHeadOnlyWhereTheNodeAllowsIt) {
  slot->input.right_x = -1.0f;
  monster_step(slot.get(), w.world, 0.1f, 0);
  EXPECT_EQ(slot->head_look.yaw, 0.0f);  // the sample's nodes do not have the look flag
  slot->graph.nodes[slot->player.node].flags |= 0x200;
  monster_step(slot.get(), w.world, 0.1f, 0);
  EXPECT_NEAR(slot->head_look.yaw, 0.5f * 1.5707964f * 0.1f, 1e-6f);
  EXPECT_FLOAT_EQ(w.scene->monster_rows[0].neck_angle, slot->head_look.yaw);
}

// An expression's own events reach the script events as its clip time crosses them: the
// sample's grin gives back 5 health halfway through, once per play; an event at time 0 fires
// when the expression starts.
TEST_F(MonsterFace, AnExpressionsEventsReachTheScriptEvents) {
  slot->health = 100.0f;
  monster_set_face(slot.get(), w.world, "Expression_Smile", 0, 0, 1);
  for (int i = 0; i < 25; i++) monster_step(slot.get(), w.world, 1.0f / 60.0f, 0);
  EXPECT_FLOAT_EQ(slot->health, 100.0f);
  for (int i = 0; i < 10; i++) monster_step(slot.get(), w.world, 1.0f / 60.0f, 0);
  EXPECT_FLOAT_EQ(slot->health, 105.0f);
  for (int i = 0; i < 60; i++) monster_step(slot.get(), w.world, 1.0f / 60.0f, 0);
  EXPECT_FLOAT_EQ(slot->health, 105.0f);  // played once, then the idle face

  const MoveExpression* smile = mdata_find_named(&slot->graph, "Expression_Smile");
  ASSERT_NE(smile, nullptr);
  ASSERT_EQ(smile->event_count, 1);
  smile->events[0].time = 0.0f;
  monster_set_face(slot.get(), w.world, "Expression_Smile", 0, 0, 1);
  EXPECT_FLOAT_EQ(slot->health, 110.0f);
}

}  // namespace
