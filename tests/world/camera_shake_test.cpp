/*
 * Checks how a camera shake takes over a slot. One test starts a shake in a free slot and checks
 * the stored fields and both phases; the other starts one over a running shake and checks which
 * survives. The random state, passed in by pointer, moves on only when the new shake is taken.
 */
#include "world/camera_shake.h"

#include <gtest/gtest.h>

namespace {
const ShakeCurve SOFT = {0.75f, 0.005f, -0.005f, 0.005f, -0.005f, 160, -40, 135, -50};
const ShakeCurve HARD = {0.5f, 0.014f, -0.014f, 0.014f, -0.014f, 160, -80, 135, -100};
}  // namespace

TEST(CameraShake, StartTakesCurvePositionAndTwoPhases) {
  CameraShake slot = {};
  // A leftover time, so the zero expected below proves that starting resets it.
  slot.elapsed = 3;
  uint32_t state = 0;
  const float pos[3] = {1, 2, 3};
  cam_shake_start(&slot, &SOFT, pos, 1.0f, 0, &state);
  EXPECT_EQ(slot.curve, &SOFT);
  EXPECT_FLOAT_EQ(slot.elapsed, 0);
  EXPECT_FLOAT_EQ(slot.scale, 1);
  EXPECT_FLOAT_EQ(slot.position[2], 3);
  // Park-Miller from 0 (counted as 1): 16807, then 282475249.
  EXPECT_EQ(state, 282475249u);
  EXPECT_NEAR(slot.phase_a, 16807.0 / 2147483648.0 * 6.2831853, 1e-6);
  EXPECT_NEAR(slot.phase_b, 282475249.0 / 2147483648.0 * 6.2831853, 1e-5);
}

TEST(CameraShake, OnlyIfStrongerKeepsAStrongerRunningShake) {
  struct Case {
    const char* what;
    const ShakeCurve* running;
    float running_scale, elapsed;
    const ShakeCurve* next;
    float next_scale;
    int only_if_stronger;
    bool replaced;
  };
  // Strength is amplitude times scale times the fraction of length left: 0.005 * 0.5 = 0.0025
  // loses to a fresh 0.005.
  const Case cases[] = {
      {"free slot", nullptr, 0, 0, &SOFT, 0.1f, 1, true},
      {"weaker new shake", &SOFT, 1, 0, &SOFT, 0.5f, 1, false},
      {"stronger new shake", &SOFT, 1, 0, &HARD, 1, 1, true},
      {"running shake has faded", &HARD, 1, 0.4f, &SOFT, 1, 1, true},  // 0.014 * 0.2 < 0.005
      {"running shake has ended", &HARD, 4, 0.5f, &SOFT, 0.1f, 1, true},
      {"replacement always", &HARD, 4, 0, &SOFT, 0.1f, 0, true},
  };
  for (const Case& c : cases) {
    CameraShake slot = {};
    slot.curve = c.running;
    slot.scale = c.running_scale;
    slot.elapsed = c.elapsed;
    uint32_t state = 5;
    cam_shake_start(&slot, c.next, nullptr, c.next_scale, c.only_if_stronger, &state);
    // The scale must match too, since the weaker row uses SOFT for both shakes.
    EXPECT_EQ(slot.curve == c.next && slot.scale == c.next_scale, c.replaced) << c.what;
    EXPECT_EQ(state != 5, c.replaced) << c.what;
  }
}
