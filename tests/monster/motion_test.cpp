/*
 * Checks the monster's motion arithmetic with numbers small enough to work out by hand. The first
 * half steps plain velocity and position arrays along the ground and through the air, eases a
 * height and merges an impulse. The second half builds a blow and asks monster_blow_reaction for
 * an action number, which also writes a knock-back velocity and a slowing rate through its
 * pointers. Nothing is shared between tests, but the count of air hits is carried from call to
 * call by the caller.
 */
#include "monster/motion.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(MotionGround, KeepVerticalWithoutVerticalFlagsKeepsUpwardSpeed) {
  float v[3] = {3, 0, 4};
  // Slowing by 50 for 0.1 s takes 5 off a speed of 3, which stops at 0 instead of turning
  // backward. The position may be null.
  motion_ground_step(v, nullptr, 50.0f, 0.1f, 0, 1);
  EXPECT_FLOAT_EQ(v[0], 0.0f);
  EXPECT_FLOAT_EQ(v[1], 0.0f);
  EXPECT_FLOAT_EQ(v[2], 4.0f);
}

TEST(MotionGround, SlideComesToRestAfterItsTimeAndDistance) {
  // A slide of 10 units in 0.5 s: 40 units/s slowed by 80 units/s².
  float v[3] = {40, 0, 0};
  float p[3] = {0, 0, 0};
  const float dt = 1.0f / 60.0f;
  int steps = 0;
  // The loop needs the step to reach exactly 0; the bound of 100 only ends a slide that never
  // does. Each step takes off 80/60, so 40 is used up in 30 steps.
  while ((v[0] != 0.0f || v[1] != 0.0f) && steps < 100) {
    motion_ground_step(v, p, 80.0f, dt, 0, 0);
    ++steps;
  }
  EXPECT_NEAR(steps * dt, 0.5f, 2 * dt);
  // Stepping in whole frames misses the exact 10 by up to half a frame at full speed, 40/60/2 =
  // 0.33, hence the wide tolerance.
  EXPECT_NEAR(p[0], 10.0f, 0.5f);
  EXPECT_FLOAT_EQ(p[1], 0.0f);
}

TEST(MotionGround, VerticalFlagsMoveAndSlowTheHeightToo) {
  float v[3] = {0, 0, 10};
  float p[3] = {0, 0, 1};
  motion_ground_step(v, p, 50.0f, 0.1f, 0x2, 1);
  // The height moves at the speed from before the slowing: 1 + 10 * 0.1 = 2, and only then 10 - 50
  // * 0.1 = 5.
  EXPECT_FLOAT_EQ(p[2], 2.0f);
  EXPECT_FLOAT_EQ(v[2], 5.0f);
  float w[3] = {0, 0, 10};
  motion_ground_step(w, nullptr, 50.0f, 0.1f, 0, 0);  // vertical cleared first
  EXPECT_FLOAT_EQ(w[2], 0.0f);
}

TEST(MotionAir, DragThenPositionThenGravity) {
  float v[3] = {10, 0, 0};
  float p[3] = {0, 0, 5};
  motion_air_step(v, p, 0.5f, 0);
  // Drag grows with the square of the speed: 10 * 10 * 0.002 * 0.5 takes off 0.1, and the position
  // then uses the slowed 9.9.
  EXPECT_FLOAT_EQ(v[0], 10.0f - 10.0f * 0.002f * 10.0f * 0.5f);
  EXPECT_FLOAT_EQ(p[0], v[0] * 0.5f);
  // The height has not changed yet because gravity, 60 * 0.5 = 30, is added after the move.
  EXPECT_FLOAT_EQ(p[2], 5.0f);
  EXPECT_FLOAT_EQ(v[2], -30.0f);
  float still[3] = {0, 0, 0};
  // A last argument of 1 leaves gravity out.
  motion_air_step(still, nullptr, 0.5f, 1);
  EXPECT_FLOAT_EQ(still[2], 0.0f);
}

// A velocity that is not finite leaves the place where it was and comes to rest, on the ground
// and in the air (where gravity then acts anew).
TEST(MotionFinite, AStepThatIsNotFiniteKeepsThePlaceAndRests) {
  const float inf = INFINITY, nan = NAN;
  const float velocities[][3] = {{inf, 0, inf}, {nan, 2, 0}, {0, -inf, 0}};
  for (int air = 0; air < 2; air++)
    for (const auto& start : velocities) {
      SCOPED_TRACE(testing::Message() << "air " << air << " velocity " << start[0] << " " << start[1] << " "
                                      << start[2]);
      float v[3] = {start[0], start[1], start[2]};
      float p[3] = {4, 5, 6};
      if (air) motion_air_step(v, p, 1.0f / 30.0f, 0);
      else motion_ground_step(v, p, 50.0f, 1.0f / 30.0f, 0x2, 1);
      EXPECT_FLOAT_EQ(p[0], 4.0f);
      EXPECT_FLOAT_EQ(p[1], 5.0f);
      EXPECT_FLOAT_EQ(p[2], 6.0f);
      // Finite components are cleared too, such as the 2 beside the NaN, and in the air this step
      // adds no gravity.
      for (float c : v) EXPECT_EQ(c, 0.0f);
    }
}

// A gap of 0.0005 snaps to the target even when the third argument holds the height. Otherwise the
// gap of 1 shrinks to 0.7 for a fourth argument of 1 and to 0.7 * 0.7 = 0.49 for 2.
TEST(MotionEase, SnapsHoldsAndEases) {
  EXPECT_FLOAT_EQ(motion_ease_height(2.0f, 2.0f, 0, 1.0f), 2.0f);
  EXPECT_FLOAT_EQ(motion_ease_height(2.0005f, 2.0f, 1, 1.0f), 2.0f);
  EXPECT_FLOAT_EQ(motion_ease_height(3.0f, 2.0f, 1, 1.0f), 3.0f);
  EXPECT_FLOAT_EQ(motion_ease_height(3.0f, 2.0f, 0, 1.0f), 2.7f);
  EXPECT_NEAR(motion_ease_height(3.0f, 2.0f, 0, 2.0f), 2.49f, 1e-5f);
}

TEST(MotionMerge, LargerComponentsWin) {
  // The larger magnitude wins on each axis and keeps its sign. The result is the squared length of
  // the merged vector: 25 + 9 + 16 = 50.
  float v[3] = {5, -1, 0};
  const float imp[3] = {-2, -3, 4};
  EXPECT_FLOAT_EQ(motion_merge_impulse(v, imp), 50.0f);
  EXPECT_FLOAT_EQ(v[0], 5.0f);
  EXPECT_FLOAT_EQ(v[1], -3.0f);
  EXPECT_FLOAT_EQ(v[2], 4.0f);
}

// Distance 10 in 0.5 s gives the slide its start speed, 2 * 10 / 0.5 = 40, and its slowing, 40 /
// 0.5 = 80. Tests change just the fields they are about.
BlowRecord make_blow(int level, int kind) {
  BlowRecord b{};
  b.level = level;
  b.kind = kind;
  b.distance = 10.0f;
  b.time = 0.5f;
  b.attacker_facing[1] = 1.0f;  // heading 0
  b.attacker_right[0] = 1.0f;
  for (int& o : b.overrides) o = BLOW_NO_OVERRIDE;
  return b;
}

struct ReactionCase {
  int level, kind, side, mode, behind, victim_mirrored;
  int expected;
};

TEST(BlowReaction, ActionTable) {
  const ReactionCase cases[] = {
      {1, 0, 0, 0, 0, 0, 7},   // kind 0 front, no side
      {1, 0, 0, 0, 1, 0, 16},  // kind 0 from behind
      {1, 0, 1, 0, 0, 0, 10},  // side 1, rights aligned
      {1, 0, 2, 0, 0, 0, 13},  // side 2 flips the dot
      {1, 0, 2, 0, 0, 1, 10},  // and a mirrored victim flips it back
      {2, 0, 0, 0, 0, 0, 71},  // ground launch (launch angle 0)
      {2, 1, 0, 0, 1, 0, 72},
      {1, 1, 0, 0, 1, 0, 4},
      {0, 2, 0, 0, 0, 0, 33},  // kind 2: 30 + 3 for l > 0
      {0, 3, 0, 5, 1, 0, 21},
      {3, 4, 0, 0, 0, 0, 27},
      {1, 5, 0, 0, 0, 0, -1},  // unknown kind
      {1, 0, 0, 1, 0, 0, 43},  // airborne
      {1, 0, 0, 2, 1, 0, 44},
      {4, 0, 0, 0, 0, 0, -1},  // level 4 never reacts
      {1, 0, 0, 3, 0, 0, -1},
      {1, 0, 0, 4, 0, 0, 54},
  };
  for (const ReactionCase& c : cases) {
    BlowRecord b = make_blow(c.level, c.kind);
    b.side = c.side;
    const float pos[2] = {0, 5};
    const float right[2] = {1, 0};
    // A new count for each row keeps the airborne rows clear of the air hit limit.
    int32_t air = 0;
    float v[3] = {0, 0, 0};
    float f = 0;
    EXPECT_EQ(monster_blow_reaction(&b, pos, right, c.victim_mirrored, c.mode, c.behind, &air, v, &f), c.expected)
        << "level " << c.level << " kind " << c.kind << " side " << c.side << " mode " << c.mode;
  }
}

TEST(BlowReaction, OverridesByPlaceAndDirection) {
  BlowRecord b = make_blow(1, 0);
  b.overrides[0] = 60;
  b.overrides[3] = 61;
  const float pos[2] = {0, 5}, right[2] = {1, 0};
  int32_t air = 0;
  float v[3], f;
  EXPECT_EQ(monster_blow_reaction(&b, pos, right, 0, 0, 0, &air, v, &f), 60);
  // With the first override skipped, the answer is the table's own action for a blow from behind.
  EXPECT_EQ(monster_blow_reaction(&b, pos, right, 0, 0, 1, &air, v, &f), 16);  // behind skips the first
  EXPECT_EQ(monster_blow_reaction(&b, pos, right, 0, 2, 0, &air, v, &f), 61);
}

TEST(BlowReaction, SlideLaunchAndLanded) {
  const float pos[2] = {3, 4}, right[2] = {1, 0};
  int32_t air = 0;
  float v[3] = {9, 9, 9}, f = 0;
  BlowRecord slide = make_blow(1, 0);
  // The velocity is replaced, not added to: the 9s are gone. The push follows the attacker's
  // facing, +y, and not the line to the victim at (3, 4).
  monster_blow_reaction(&slide, pos, right, 0, 0, 0, &air, v, &f);
  EXPECT_NEAR(v[0], 0.0f, 1e-5f);
  EXPECT_FLOAT_EQ(v[1], 40.0f);
  EXPECT_FLOAT_EQ(v[2], 0.0f);
  EXPECT_FLOAT_EQ(f, 80.0f);

  BlowRecord launch = make_blow(2, 0);
  launch.push_away = 1;  // from the origin toward (3, 4)
  launch.launch_angle = 0.7853982f;
  monster_blow_reaction(&launch, pos, right, 0, 0, 0, &air, v, &f);
  // The direction is (0.6, 0.8) and the speed across is 10 / 0.5 = 20, giving 12 and 16. At 45
  // degrees the upward speed is the same 20.
  EXPECT_NEAR(v[0], 12.0f, 1e-4f);
  EXPECT_NEAR(v[1], 16.0f, 1e-4f);
  EXPECT_NEAR(v[2], 20.0f, 1e-3f);
  EXPECT_FLOAT_EQ(f, 50.0f);

  BlowRecord turned = make_blow(1, 0);
  turned.turn = 1.5707963f;
  turned.mirrored = 1;  // the turn is negated: facing +y turns to +x
  monster_blow_reaction(&turned, pos, right, 0, 0, 0, &air, v, &f);
  EXPECT_NEAR(v[0], 40.0f, 1e-4f);
  EXPECT_NEAR(v[1], 0.0f, 1e-4f);

  // Landed: the knock-back is halved.
  EXPECT_EQ(monster_blow_reaction(&slide, pos, right, 0, 4, 0, &air, v, &f), 54);
  EXPECT_FLOAT_EQ(v[1], 20.0f);
}

TEST(BlowReaction, ZeroDistanceStillReactsAtRest) {
  BlowRecord b = make_blow(1, 0);
  b.distance = 0.0f;
  const float pos[2] = {0, 5}, right[2] = {1, 0};
  int32_t air = 0;
  float v[3] = {1, 2, 3}, f = 7;
  EXPECT_EQ(monster_blow_reaction(&b, pos, right, 0, 0, 0, &air, v, &f), 7);
  EXPECT_FLOAT_EQ(v[0] + v[1] + v[2], 0.0f);
  // This 7 is the starting value of f left untouched, not the action number returned above; the
  // velocity, in contrast, is overwritten with zeros.
  EXPECT_FLOAT_EQ(f, 7.0f);
}

TEST(BlowReaction, FourthAirHitIsRefusedAndChangesNothing) {
  BlowRecord b = make_blow(1, 0);
  const float pos[2] = {0, 5}, right[2] = {1, 0};
  int32_t air = 0;
  float v[3], f;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(monster_blow_reaction(&b, pos, right, 0, 1, 0, &air, v, &f), 43);
  EXPECT_EQ(air, 3);
  // Fresh values are needed here because the three accepted hits have already written v and f.
  float keep[3] = {1, 2, 3}, kf = 9;
  EXPECT_EQ(monster_blow_reaction(&b, pos, right, 0, 1, 0, &air, keep, &kf), BLOW_AIR_LIMIT);
  EXPECT_EQ(air, 3);
  EXPECT_FLOAT_EQ(keep[2], 3.0f);
  EXPECT_FLOAT_EQ(kf, 9.0f);
}

}  // namespace
