// The pad's menu directions: the stick's latch and hysteresis, button edges, auto-repeat and
// unplugging; and the keyboard part of the held mask.
#include "app/frontend_input.h"
#include "app/pads.h"
#include "app/window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr float STEP = 1.0f / 60.0f;

struct PadDirections : ::testing::Test {
  PadDirectionState s{};
  PadState now{PAD_KIND_XBOX, 0, 0, 0, 0, 0, 0, 0};
  PadState before{PAD_KIND_XBOX, 0, 0, 0, 0, 0, 0, 0};

  int frame(int present = 1) {
    int r = pad_directions_step(&s, &now, &before, present, STEP);
    before = now;
    return r;
  }
};

TEST_F(PadDirections, HeldButtonRepeatsAfterHalfASecondThenEveryEighth) {
  now.buttons = PAD_UP;
  std::vector<int> press_frames;
  for (int f = 0; f < 60; f++)
    if (frame() & (1 << PAD_DIR_UP)) press_frames.push_back(f);
  // The clock advances before the repeat check, so frame 29 ends 0.5 s after the press; 0.125 s
  // is 7.5 frames, so every 8th frame after that.
  ASSERT_GE(press_frames.size(), 3u);
  EXPECT_EQ(press_frames[0], 0);
  EXPECT_EQ(press_frames[1], 29);
  EXPECT_EQ(press_frames[2], 37);
  now.buttons = 0;
  EXPECT_EQ(frame(), 0);
  EXPECT_EQ(s.held_code, 0);
}

TEST_F(PadDirections, FaceButtonsPressOnceOnTheirDownEdge) {
  now.buttons = PAD_CROSS | PAD_L2;
  EXPECT_EQ(frame(), (1 << PAD_DIR_CROSS) | (1 << PAD_DIR_L2));
  for (int f = 0; f < 60; f++) EXPECT_EQ(frame(), 0) << f;
}

TEST_F(PadDirections, StickPressesOnlyBeyondItsThreshold) {
  struct Case {
    float raw;
    int pressed;
  } cases[] = {{0.73f, 0}, {0.75f, 1}, {-0.75f, 1}, {0.5f, 0}};
  for (const Case& c : cases) {
    s = {};
    now.lx = 0.0f;
    frame();
    now.lx = c.raw;
    int bits = frame() | frame();
    const int code = c.raw >= 0 ? PAD_DIR_RIGHT : PAD_DIR_LEFT;
    EXPECT_EQ((bits >> code) & 1, c.pressed) << c.raw;
  }
}

TEST_F(PadDirections, StickSwungAcrossPressesOnTheNextFrame) {
  now.lx = 1.0f;
  frame();
  EXPECT_TRUE(frame() & (1 << PAD_DIR_RIGHT));
  now.lx = -1.0f;
  EXPECT_EQ(frame(), 0);
  EXPECT_TRUE(frame() & (1 << PAD_DIR_LEFT));
}

TEST_F(PadDirections, SecondPressWithoutCentringAfterFallingBelowThePeak) {
  now.ly = -1.0f;
  frame();
  ASSERT_TRUE(frame() & (1 << PAD_DIR_UP));
  now.ly = -0.6f;  // dead-zoned 0.38: more than 0.45 below the peak of 1
  frame();
  EXPECT_EQ(s.y_latched, 0);
  now.ly = -1.0f;
  EXPECT_TRUE(frame() & (1 << PAD_DIR_UP));
}

TEST_F(PadDirections, UnpluggedPadLosesItsHeldCodeButKeepsItsLatches) {
  now.lx = 1.0f;
  frame();
  frame();
  ASSERT_EQ(s.held_code, PAD_DIR_RIGHT);
  const float reference = s.x_reference;
  EXPECT_EQ(frame(0), 0);
  EXPECT_EQ(s.held_code, 0);
  EXPECT_EQ(s.x_latched, 1);
  EXPECT_EQ(s.x_reference, reference);
}

TEST(FrontendHeld, KeyboardHeldMask) {
  WindowState w{};
  w.held[37] = 1;
  EXPECT_EQ(frontend_keyboard_held(&w), 4u);
  w.held[37] = 0;
  w.held[39] = 1;
  w.held[113] = 1;  // F2: both triggers
  EXPECT_EQ(frontend_keyboard_held(&w), 8u | 64u | 128u);
}

}  // namespace
