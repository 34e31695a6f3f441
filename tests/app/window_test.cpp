// The input rules of the window procedure and the window placement, fed through the fake
// window backend.
#include "app/platform/platform_fake.h"
#include "app/platform/platform_window_fake.h"
#include "app/window.h"

#include <SDL2/SDL_keycode.h>
#include <gtest/gtest.h>
#include <string>

namespace {

// Drives the window code through a fake backend: a test queues events, one pump applies them to a
// WindowState, and the test then reads that record beside what the fake noted about the calls it
// got. A pump stands for one frame. Presses, wheel steps and drag distances start again with each
// pump, while held keys, focus and the close flag carry over. The placement tests set the fake's
// screen and frame sizes first, since the mode call works from them. The key table test needs
// neither the fixture nor a window.
const int VK_A = 0x41, VK_F4 = 0x73, VK_ALT = 0x12;

// Both fakes are installed before the window is created, because creation already goes through
// them, and they are removed only after it is destroyed. Some tests destroy the window themselves,
// so the destroy in TearDown must also work on a record that is already closed.
struct WindowTest : ::testing::Test {
  FakeWindow* fw = nullptr;
  WindowState ws{};
  void SetUp() override {
    platform_fake_install();
    fw = platform_window_fake_install();
    ASSERT_EQ(window_create(&ws, "Wreckhold", 1280, 720, 0), 0);
  }
  void TearDown() override {
    window_destroy(&ws);
    platform_window_fake_uninstall();
    platform_fake_uninstall();
  }
  void push(int kind, int a = 0, int b = 0) { platform_window_fake_push(kind, a, b); }
  void pump() { window_pump_messages(&ws); }
};

TEST_F(WindowTest, CreateFillsTheRecordAndDestroyCloses) {
  EXPECT_EQ(ws.width, 1280);
  EXPECT_EQ(ws.height, 720);
  EXPECT_EQ(ws.focus, 0);
  EXPECT_EQ(ws.hidden, 0);
  EXPECT_NE(ws.window, nullptr);
  EXPECT_EQ(fw->swap_interval, 1);  // vsync on at creation
  EXPECT_STREQ(fw->title, "Wreckhold");
  window_destroy(&ws);
  EXPECT_EQ(fw->close_count, 1);
  EXPECT_EQ(ws.window, nullptr);
  // Events after destroy reach no record.
  push(PLATFORM_EVENT_CLOSE);
  pump();
  EXPECT_EQ(ws.close, 0);
}

TEST_F(WindowTest, CreateFailureGivesMinusOne) {
  window_destroy(&ws);
  fw->open_fails = 1;
  WindowState other;
  EXPECT_EQ(window_create(&other, "Wreckhold", 640, 480, 0), -1);
}

// A press is the change from up to down: a second down while the key is held leaves the press flag
// alone. That is why the repeat in the next frame gives pressed 0 and held 1.
TEST_F(WindowTest, KeyPressedOnlyOnFirstDownHeldUntilUp) {
  push(PLATFORM_EVENT_KEY_DOWN, VK_A, 0);
  push(PLATFORM_EVENT_KEY_DOWN, VK_A, 0);  // auto-repeat in the same frame
  pump();
  EXPECT_EQ(ws.pressed[VK_A], 1);
  EXPECT_EQ(ws.held[VK_A], 1);
  push(PLATFORM_EVENT_KEY_DOWN, VK_A, 0);  // auto-repeat next frame
  pump();
  EXPECT_EQ(ws.pressed[VK_A], 0);
  EXPECT_EQ(ws.held[VK_A], 1);
  // A pump without events must not release the key; only the key-up or a loss of focus does.
  pump();
  EXPECT_EQ(ws.held[VK_A], 1);
  push(PLATFORM_EVENT_KEY_UP, VK_A, 0);
  pump();
  EXPECT_EQ(ws.held[VK_A], 0);
  // Keys outside 0..255 are ignored.
  push(PLATFORM_EVENT_KEY_DOWN, 300, 0);
  push(PLATFORM_EVENT_KEY_DOWN, -1, 0);
  pump();
}

// A key released while another window has the focus sends no key-up here, so held keys are dropped
// on focus loss or they would stick. The press still counts, since it happened before the loss in
// the same frame.
TEST_F(WindowTest, FocusLossClearsHeldButKeepsThisFramesPresses) {
  push(PLATFORM_EVENT_FOCUS_GAINED);
  push(PLATFORM_EVENT_KEY_DOWN, VK_A, 0);
  push(PLATFORM_EVENT_FOCUS_LOST);
  pump();
  EXPECT_EQ(ws.focus, 0);
  EXPECT_EQ(ws.held[VK_A], 0);
  EXPECT_EQ(ws.pressed[VK_A], 1);
  pump();
  EXPECT_EQ(ws.pressed[VK_A], 0);
  push(PLATFORM_EVENT_FOCUS_GAINED);
  // No key-up came in between; this down counts as a press only because the focus loss cleared the
  // held state.
  push(PLATFORM_EVENT_KEY_DOWN, VK_A, 0);  // pressed again after the focus came back
  pump();
  EXPECT_EQ(ws.focus, 1);
  EXPECT_EQ(ws.pressed[VK_A], 1);
}

TEST_F(WindowTest, AltF4AndCloseRequestSetClose) {
  push(PLATFORM_EVENT_KEY_DOWN, VK_F4, 0);  // F4 alone
  pump();
  EXPECT_EQ(ws.close, 0);
  // Without this release F4 would still be held, and the down below would not set its pressed
  // flag.
  push(PLATFORM_EVENT_KEY_UP, VK_F4, 0);
  push(PLATFORM_EVENT_KEY_DOWN, VK_ALT, 1);
  // The last argument says whether Alt is down; with it at 1, F4 asks for closing and is still
  // reported as an ordinary press.
  push(PLATFORM_EVENT_KEY_DOWN, VK_F4, 1);
  pump();
  EXPECT_EQ(ws.close, 1);
  EXPECT_EQ(ws.pressed[VK_F4], 1);
  pump();
  EXPECT_EQ(ws.close, 1);  // never cleared by the window

  WindowState other;
  // The first window goes before the second opens, so the close event below is delivered to the
  // second record.
  window_destroy(&ws);
  ASSERT_EQ(window_create(&other, "Wreckhold", 320, 240, 0), 0);
  push(PLATFORM_EVENT_CLOSE);
  window_pump_messages(&other);
  EXPECT_EQ(other.close, 1);
  window_destroy(&other);
}

// Each event is divided by 120 and cut toward zero before the sum: 240, -120 and 360 give 2 - 1 +
// 3 = 4. Two events of 60 give 0, where adding them first would give 1, and -200 gives -1, not -2.
// No remainder is carried to the next event or frame.
TEST_F(WindowTest, WheelStepsOf120TruncatedPerEvent) {
  struct Case {
    int deltas[3];
    int count;
    int wheel;
  } cases[] = {
      {{120}, 1, 1}, {{60}, 1, 0}, {{-200}, 1, -1}, {{60, 60}, 2, 0}, {{240, -120, 360}, 3, 4}, {{-120, -119}, 2, -1},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < c.count; i++) push(PLATFORM_EVENT_WHEEL, c.deltas[i]);
    pump();
    EXPECT_EQ(ws.wheel, c.wheel) << c.deltas[0];
  }
  pump();
  EXPECT_EQ(ws.wheel, 0);
}

// The button-down position is the starting point, and each move adds its distance from the last
// one: -5 and -5 across, 10 and 20 down, so -10 and 30. The last position outlives the pump, which
// makes the next move to 91, 129 a step of 1, -1.
TEST_F(WindowTest, RightButtonDragDeltas) {
  push(PLATFORM_EVENT_MOUSE_MOVE, 10, 10);  // without the button nothing moves
  pump();
  EXPECT_EQ(ws.drag_dx, 0);
  push(PLATFORM_EVENT_RIGHT_DOWN, 100, 100);
  push(PLATFORM_EVENT_MOUSE_MOVE, 95, 110);
  push(PLATFORM_EVENT_MOUSE_MOVE, 90, 130);
  pump();
  EXPECT_EQ(ws.right_button, 1);
  EXPECT_EQ(fw->mouse_captured, 1);
  EXPECT_EQ(ws.drag_dx, -10);
  EXPECT_EQ(ws.drag_dy, 30);
  push(PLATFORM_EVENT_MOUSE_MOVE, 91, 129);
  pump();
  EXPECT_EQ(ws.drag_dx, 1);
  EXPECT_EQ(ws.drag_dy, -1);
  push(PLATFORM_EVENT_RIGHT_UP, 91, 129);
  // This move follows the release in the same pump, so it must add nothing.
  push(PLATFORM_EVENT_MOUSE_MOVE, 200, 200);
  pump();
  EXPECT_EQ(ws.right_button, 0);
  EXPECT_EQ(fw->mouse_captured, 0);
  EXPECT_EQ(ws.drag_dx, 0);
  EXPECT_EQ(ws.drag_dy, 0);
}

TEST_F(WindowTest, SizeAndDeviceChanges) {
  push(PLATFORM_EVENT_SIZE, 800, 600);
  push(PLATFORM_EVENT_DEVICE_CHANGE);
  push(PLATFORM_EVENT_DEVICE_CHANGE);
  pump();
  EXPECT_EQ(ws.width, 800);
  EXPECT_EQ(ws.height, 600);
  EXPECT_EQ(ws.device_changes, 2);
}

// The placed corner is that of the outer frame, while the placed size leaves the frame out. In the
// first case x is (1920 - 1280 - 16) / 2 = 312 and y is (1040 - 720 - 39) / 2 = 140.5, cut to 140.
// In the second the smaller of 1600/3200 and 900/1600 is 0.5, giving 1600x800 and y = 50. In the
// third the work area's own corner is added: 1920 + 460 = 2380 and 30 + 500 = 530.
TEST_F(WindowTest, SetModePlacesInTheWorkArea) {
  struct Case {
    PlatformRect monitor, work;
    int frame_w, frame_h, w, h;
    PlatformRect placed;
    const char* message;
  } cases[] = {
      // Fits: centred in the work area, frame included.
      {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 16, 39, 1280, 720, {312, 140, 1280, 720}, ""},
      // Too large: both sides scaled by the same factor.
      {{0, 0, 1600, 900}, {0, 0, 1600, 900}, 0, 0, 3200, 1600, {0, 50, 1600, 800},
       "window 3200x1600 does not fit the screen: 1600x800\n"},
      // A work area away from the origin.
      {{1920, 0, 1920, 1080}, {1920, 30, 1920, 1050}, 0, 0, 1000, 50, {2380, 530, 1000, 50}, ""},
      // An empty work area is unknown: the monitor stands in, the size stays.
      {{0, 0, 1920, 1080}, {0, 0, 0, 0}, 16, 39, 1280, 720, {312, 160, 1280, 720}, ""},
      // Neither known: the size stays.
      {{0, 0, 0, 0}, {0, 0, 0, 0}, 16, 39, 1280, 720, {0, 0, 1280, 720}, ""},
  };
  for (const Case& c : cases) {
    fw->monitor = c.monitor;
    fw->work = c.work;
    fw->frame_w = c.frame_w;
    fw->frame_h = c.frame_h;
    ::testing::internal::CaptureStdout();
    window_set_mode(&ws, c.w, c.h, 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.message);
    EXPECT_EQ(fw->placed.x, c.placed.x) << c.w << "x" << c.h;
    EXPECT_EQ(fw->placed.y, c.placed.y) << c.w << "x" << c.h;
    EXPECT_EQ(fw->placed.w, c.placed.w) << c.w << "x" << c.h;
    EXPECT_EQ(fw->placed.h, c.placed.h) << c.w << "x" << c.h;
    // The size is compared after a pump, so that a size arriving as an event has reached the
    // record.
    pump();
    EXPECT_EQ(ws.width, c.placed.w);
    EXPECT_EQ(ws.height, c.placed.h);
  }
  // When the screen rectangles can't be read, the requested size is used unchanged.
  fw->rects_fail = 1;
  window_set_mode(&ws, 640, 480, 0);
  EXPECT_EQ(fw->placed.w, 640);
  EXPECT_EQ(fw->placed.h, 480);
}

TEST_F(WindowTest, SetModeFullScreenAndHiddenWindows) {
  window_set_mode(&ws, 1280, 720, 1);
  EXPECT_EQ(fw->fullscreen, 1);
  pump();
  // Full screen takes the screen's size; the requested 1280x720 is not used.
  EXPECT_EQ(ws.width, 1920);
  EXPECT_EQ(ws.height, 1080);
  window_set_mode(&ws, 1280, 720, 0);
  EXPECT_EQ(fw->fullscreen, 0);

  // The hidden flag alone turns a mode change into a no-op and makes the vsync call fail, so
  // setting it by hand is enough here.
  ws.hidden = 1;
  int calls = fw->mode_calls;
  window_set_mode(&ws, 1280, 720, 1);
  EXPECT_EQ(fw->mode_calls, calls);
  EXPECT_EQ(window_set_vsync(&ws, 1), -1);
  ws.hidden = 0;
  EXPECT_EQ(window_set_vsync(&ws, 0), 0);
  EXPECT_EQ(fw->swap_interval, 0);
  fw->swap_interval_fails = 1;
  EXPECT_EQ(window_set_vsync(&ws, 1), -1);
}

// Back from full screen the window fits its frame into the work area with the frame it had as a
// window: the full-screen window itself has none to report.
TEST_F(WindowTest, SetModeBackFromFullScreenCountsTheWindowsFrame) {
  fw->work = PlatformRect{0, 0, 1920, 1040};
  // This windowed call comes before full screen so that there is a window frame to remember.
  window_set_mode(&ws, 1280, 720, 0);
  window_set_mode(&ws, 1280, 720, 1);
  ::testing::internal::CaptureStdout();
  // The results match a 16x39 frame: 1904x1001 is left inside it, the height sets the factor
  // 1001/1030, and 1910 shrinks to 1856. Then x is (1920 - 1856 - 16) / 2 = 24. With the frame
  // taken as zero, 1910x1030 would fit and no message would appear.
  window_set_mode(&ws, 1910, 1030, 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "window 1910x1030 does not fit the screen: 1856x1001\n");
  EXPECT_EQ(fw->placed.x, 24);
  EXPECT_EQ(fw->placed.w, 1856);
  EXPECT_EQ(fw->placed.h, 1001);
}

TEST_F(WindowTest, TitleSwapAndClock) {
  window_set_title(&ws, "Wreckhold - graphics: all off");
  EXPECT_STREQ(fw->title, "Wreckhold - graphics: all off");
  window_swap_buffers(&ws);
  EXPECT_EQ(fw->swap_count, 1);
  platform_fake_state()->clock = 12.5;
  EXPECT_EQ(clock_seconds(), 12.5);
}

// Letters map to their upper-case ASCII code, so SDLK_a (0x61) becomes 0x41, and left and right
// modifiers share one code. The scancode decides when the keycode has no match, and 0 means that
// neither gave a key.
TEST(KeyTable, SdlKeysToVirtualKeys) {
  struct Case {
    int keycode, scancode, vk;
  } cases[] = {
      {SDLK_a, SDL_SCANCODE_A, 0x41},          {SDLK_z, SDL_SCANCODE_Z, 0x5A},
      {SDLK_0, SDL_SCANCODE_0, 0x30},          {SDLK_9, SDL_SCANCODE_9, 0x39},
      {SDLK_F1, SDL_SCANCODE_F1, 0x70},        {SDLK_F12, SDL_SCANCODE_F12, 0x7B},
      {SDLK_LEFT, SDL_SCANCODE_LEFT, 0x25},    {SDLK_UP, SDL_SCANCODE_UP, 0x26},
      {SDLK_RIGHT, SDL_SCANCODE_RIGHT, 0x27},  {SDLK_DOWN, SDL_SCANCODE_DOWN, 0x28},
      {SDLK_KP_0, SDL_SCANCODE_KP_0, 0x60},    {SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE, 0x6F},
      {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 0x10}, {SDLK_RCTRL, SDL_SCANCODE_RCTRL, 0x11},
      {SDLK_LALT, SDL_SCANCODE_LALT, 0x12},    {SDLK_RETURN, SDL_SCANCODE_RETURN, 0x0D},
      {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 0x1B}, {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 0x08},
      {SDLK_SPACE, SDL_SCANCODE_SPACE, 0x20},  {SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, 0x21},
      {SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, 0x22},
      // A layout whose key gives a non-ASCII keycode: the position decides.
      {0x40000000 | 0x1234, SDL_SCANCODE_Q, 0x51}, {0xE9, SDL_SCANCODE_2, 0x32},
      {0x40000000 | 0x1234, SDL_SCANCODE_UNKNOWN, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(platform_vk_from_sdl(c.keycode, c.scancode), c.vk) << c.keycode;
}

}  // namespace
