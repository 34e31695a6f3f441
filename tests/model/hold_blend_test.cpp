// The hold blend carries a picked-up object from where it was into the hand's pose.
#include <gtest/gtest.h>

#include <cmath>

#include "model/hold_blend.h"

namespace {

const float kPi = 3.14159265f;

// The axes of a turn by `deg` degrees about z, each of the given length.
void turned_axes(float deg, float length, Vec3 out[3]) {
  const float a = deg * kPi / 180.0f, c = std::cos(a), s = std::sin(a);
  out[0] = vec3_scale(Vec3{c, s, 0.0f}, length);
  out[1] = vec3_scale(Vec3{-s, c, 0.0f}, length);
  out[2] = vec3_scale(Vec3{0.0f, 0.0f, 1.0f}, length);
}

// The heading of the first axis in degrees.
float heading_of(const Vec3 axes[3]) { return std::atan2(axes[0].y, axes[0].x) * 180.0f / kPi; }

TEST(HoldBlend, HalfWayAfterHalfTheTimeAndAtTheHandAtTheEnd) {
  HoldBlend b;
  Vec3 start[3];
  turned_axes(90.0f, 1.0f, start);
  hold_blend_start(&b, start, Vec3{10.0f, 0.0f, 0.0f}, 0.1f);

  // The hand: unturned axes twice as long, at the origin.
  Vec3 axes[3];
  turned_axes(0.0f, 2.0f, axes);
  Vec3 at{0.0f, 0.0f, 0.0f};
  hold_blend_step(&b, axes, &at, 0.05f);
  EXPECT_NEAR(at.x, 5.0f, 1e-4f);  // half the start offset away from the hand
  EXPECT_NEAR(at.y, 0.0f, 1e-4f);
  EXPECT_NEAR(heading_of(axes), 45.0f, 1e-3f);  // half the relative turn
  for (int c = 0; c < 3; c++) EXPECT_NEAR(vec3_length(axes[c]), 2.0f, 1e-4f);  // lengths kept

  turned_axes(0.0f, 2.0f, axes);
  at = Vec3{0.0f, 0.0f, 0.0f};
  hold_blend_step(&b, axes, &at, 0.05f);
  EXPECT_NEAR(at.x, 0.0f, 1e-4f);
  EXPECT_NEAR(heading_of(axes), 0.0f, 1e-3f);
  EXPECT_LE(b.time_left, 0.0f);

  // Once done the hand's pose passes through untouched.
  turned_axes(30.0f, 1.0f, axes);
  at = Vec3{1.0f, 2.0f, 3.0f};
  hold_blend_step(&b, axes, &at, 0.05f);
  EXPECT_FLOAT_EQ(at.y, 2.0f);
  EXPECT_NEAR(heading_of(axes), 30.0f, 1e-4f);
}

TEST(HoldBlend, TheOffsetFollowsAHandThatTurns) {
  HoldBlend b;
  Vec3 start[3];
  turned_axes(0.0f, 1.0f, start);
  hold_blend_start(&b, start, Vec3{4.0f, 0.0f, 0.0f}, 0.2f);
  Vec3 axes[3];
  turned_axes(0.0f, 1.0f, axes);
  Vec3 at{0.0f, 0.0f, 0.0f};
  hold_blend_step(&b, axes, &at, 0.05f);  // fixes the offset: 4 along the hand's first axis
  EXPECT_NEAR(at.x, 3.0f, 1e-4f);
  turned_axes(90.0f, 1.0f, axes);  // the hand turns a quarter: the offset turns with it
  at = Vec3{0.0f, 0.0f, 0.0f};
  hold_blend_step(&b, axes, &at, 0.05f);
  EXPECT_NEAR(at.x, 0.0f, 1e-4f);
  EXPECT_NEAR(at.y, 2.0f, 1e-4f);
}

TEST(HoldBlend, AThousandthOfASecondIsNoBlend) {
  HoldBlend b;
  Vec3 start[3];
  turned_axes(90.0f, 1.0f, start);
  hold_blend_start(&b, start, Vec3{10.0f, 0.0f, 0.0f}, 0.001f);
  Vec3 axes[3];
  turned_axes(0.0f, 1.0f, axes);
  Vec3 at{0.0f, 0.0f, 0.0f};
  hold_blend_step(&b, axes, &at, 0.0005f);
  EXPECT_EQ(at.x, 0.0f);
  EXPECT_NEAR(heading_of(axes), 0.0f, 1e-5f);
}

TEST(HoldBlend, QuatFromAxesIgnoresLengthsAndTakesZeroAxesAsUnitAxes) {
  Vec3 unit[3], longer[3];
  turned_axes(60.0f, 1.0f, unit);
  turned_axes(60.0f, 2.0f, longer);
  Quat a, b;
  quat_from_axes(unit, &a);
  quat_from_axes(longer, &b);
  EXPECT_NEAR(a.x, b.x, 1e-6f);
  EXPECT_NEAR(a.y, b.y, 1e-6f);
  EXPECT_NEAR(a.z, b.z, 1e-6f);
  EXPECT_NEAR(a.w, b.w, 1e-6f);
  EXPECT_NEAR(a.z, std::sin(30.0f * kPi / 180.0f), 1e-5f);

  const Vec3 zero[3] = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
  Quat q;
  quat_from_axes(zero, &q);
  EXPECT_NEAR(q.w, 1.0f, 1e-6f);
  EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z, 0.0f, 1e-9f);
}

}  // namespace
