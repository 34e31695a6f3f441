// Player and menu input of a game frame, fed through the fake window and pad backends: keys
// and mouse into the window state, a scripted Xbox controller into the pads, and the 58
// channels of each player's input checked whole.
#include "app/game_input.h"

#include "app/pads.h"
#include "app/platform/platform_fake.h"
#include "app/platform/platform_pad_fake.h"
#include "app/platform/platform_window_fake.h"
#include "app/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

const uint16_t X_A = 0x1000, X_B = 0x2000, X_X = 0x4000, X_START = 0x0010, X_UP = 0x0001;

struct Expect {
  float lx = 0, ly = 0, rx = 0, ry = 0;
  std::vector<int> pressed, held;
};

// Compares every field and every one of the 58 channels.
void expect_input(const PlayerInput& in, const Expect& e, const char* what) {
  EXPECT_NEAR(in.left_x, e.lx, 1e-4) << what;
  EXPECT_NEAR(in.left_y, e.ly, 1e-4) << what;
  EXPECT_NEAR(in.right_x, e.rx, 1e-4) << what;
  EXPECT_NEAR(in.right_y, e.ry, 1e-4) << what;
  for (int k = 0; k < INPUT_CHANNELS; k++) {
    bool p = std::find(e.pressed.begin(), e.pressed.end(), k) != e.pressed.end();
    bool h = std::find(e.held.begin(), e.held.end(), k) != e.held.end();
    EXPECT_EQ(in.pressed[k], p ? 1 : 0) << what << " pressed " << k;
    EXPECT_EQ(in.held[k], h ? 1 : 0) << what << " held " << k;
  }
}

class GameInput : public ::testing::Test {
 protected:
  FakePlatform* plat = nullptr;
  FakeWindow* fw = nullptr;
  FakePads* fp = nullptr;
  WindowState ws{};
  InputPads pads{g_pads, g_pads_previous, 1};

  void SetUp() override {
    plat = platform_fake_install();
    fw = platform_window_fake_install();
    fp = platform_pad_fake_install();
    pad_reset();
    std::memset(g_pads, 0, sizeof g_pads);
    std::memset(g_pads_previous, 0, sizeof g_pads_previous);
    pads_enabled = 1;
    ASSERT_EQ(window_create(&ws, "Wreckhold", 640, 480, 0), 0);
    push(PLATFORM_EVENT_FOCUS_GAINED);
  }
  void TearDown() override {
    window_destroy(&ws);
    pad_reset();
    pads_enabled = 0;
    std::memset(g_pads, 0, sizeof g_pads);
    std::memset(g_pads_previous, 0, sizeof g_pads_previous);
    platform_pad_fake_uninstall();
    platform_window_fake_uninstall();
    platform_fake_uninstall();
  }
  void push(int kind, int a = 0, int b = 0) { platform_window_fake_push(kind, a, b); }
  void key(int vk, int down) { push(down ? PLATFORM_EVENT_KEY_DOWN : PLATFORM_EVENT_KEY_UP, vk, 0); }
  // One frame as the main loop runs it: pump the window, then poll the pads after keeping
  // the previous records.
  void frame() {
    window_pump_messages(&ws);
    std::memcpy(g_pads_previous, g_pads, sizeof g_pads);
    testing::internal::CaptureStdout();
    pad_poll(g_pads, ws.focus, ws.device_changes);
    testing::internal::GetCapturedStdout();
  }
  FakeXInputPad* controller(uint16_t buttons = 0, int16_t lx = 0, int16_t ly = 0) {
    FakeXInputPad* x = &fp->xinput[0];
    if (!x->connected) plat->clock += 3.0;  // absent controllers are looked for every 2 s
    x->connected = 1;
    x->state.buttons = buttons;
    x->state.thumb_lx = lx;
    x->state.thumb_ly = ly;
    return x;
  }
  PlayerInput fill(int kind, int slot = 0, int menu_open = 0) {
    PlayerInput in;
    std::memset(&in, 0xCD, sizeof in);  // stale bytes from the last frame
    input_fill_player(&in, kind, slot, &ws, &pads, menu_open);
    return in;
  }
};

}  // namespace

TEST_F(GameInput, KeyboardLayoutsFillEveryChannel) {
  // W and D down, Space pressed this frame, K held since an earlier frame, the right arrow
  // down; mouse drags and the wheel belong to the free camera, not to a player.
  key('K', 1);
  frame();
  key('W', 1);
  key('D', 1);
  key(VK_SPACE, 1);
  key(VK_RIGHT, 1);
  push(PLATFORM_EVENT_RIGHT_DOWN, 10, 10);
  push(PLATFORM_EVENT_MOUSE_MOVE, 40, 30);
  push(PLATFORM_EVENT_WHEEL, 240);
  frame();
  Expect a;
  a.lx = 1;
  a.ly = -1;
  a.rx = 1;
  a.pressed = {14};
  a.held = {14, 17};
  expect_input(fill(CONTROL_KEYBOARD), a, "layout A");
  // The second layout reads the numpad only: nothing of the above.
  expect_input(fill(CONTROL_KEYBOARD2), Expect(), "layout B idle");

  key(VK_NUMPAD0 + 4, 1);
  key(VK_NUMPAD0 + 2, 1);
  key(VK_NUMPAD0 + 3, 1);
  key(VK_MULTIPLY, 1);
  key('A', 1);  // with D: left stick x 0 for layout A
  frame();
  Expect b;
  b.lx = -1;
  b.ly = 1;
  b.rx = 1;
  b.pressed = {10};
  b.held = {10};
  expect_input(fill(CONTROL_KEYBOARD2), b, "layout B");
  PlayerInput both = fill(CONTROL_KEYBOARD);
  EXPECT_EQ(both.left_x, 0.0f);

  // A key pressed and released within one frame counts as pressed, not held.
  key('J', 1);
  key('J', 0);
  frame();
  PlayerInput tap = fill(CONTROL_KEYBOARD);
  EXPECT_EQ(tap.pressed[16], 1);
  EXPECT_EQ(tap.held[16], 0);
}

TEST_F(GameInput, PadButtonsSticksAndDeadZone) {
  controller(X_A | X_UP, 22118, 0);  // 0.675 right: 0.5 after the dead zone
  frame();
  Expect e;
  e.lx = 0.5f;
  e.pressed = {14, 4};
  e.held = {14, 4};
  expect_input(fill(CONTROL_PAD), e, "first poll");
  // Held in the next poll: no longer pressed. The stick at 0.35 is inside the dead zone, a
  // full push down is 1.
  controller(X_A | X_UP | X_X, 11468, -32768);
  frame();
  e.lx = 0;
  e.ly = 1;
  e.pressed = {16};
  e.held = {14, 4, 16};
  expect_input(fill(CONTROL_PAD), e, "second poll");
  // The keyboard player with the same pad: buttons of both add up, the stronger stick wins.
  key('A', 1);
  key(VK_SPACE, 1);
  frame();
  PlayerInput kb = fill(CONTROL_KEYBOARD);
  EXPECT_EQ(kb.left_x, -1.0f);  // the pad's (0, 1) is not longer than the keys' (-1, 0)
  EXPECT_EQ(kb.left_y, 0.0f);
  EXPECT_EQ(kb.pressed[14], 1);  // Space pressed, the pad's cross only held
  EXPECT_EQ(kb.held[16], 1);
  // Another slot's pad does not reach this player.
  PlayerInput other = fill(CONTROL_PAD, 1);
  expect_input(other, Expect(), "slot without a pad");

  struct Axis {
    float in, out;
  };
  const Axis axes[] = {{0.35f, 0}, {-0.35f, 0}, {0.2f, 0}, {1, 1}, {-1, -1}, {0.675f, 0.5f}, {-0.675f, -0.5f}};
  for (const Axis& a : axes) EXPECT_NEAR(pad_dead_zone(a.in), a.out, 1e-6) << a.in;
}

TEST_F(GameInput, UnpluggedPadComputerPlayerAndOpenMenus) {
  key('W', 1);
  frame();
  // A pad-only player whose pad is unplugged: all zero, keyboard or not.
  PlayerInput pad_only = fill(CONTROL_PAD);
  expect_input(pad_only, Expect(), "unplugged");
  // A computer player's input is left to its planner.
  PlayerInput bot;
  std::memset(&bot, 7, sizeof bot);
  input_fill_player(&bot, CONTROL_COMPUTER, 0, &ws, &pads, 0);
  EXPECT_EQ(bot.pressed[14], 7);
  // Pads switched off: the pad is ignored.
  controller(X_B, 32767, 0);
  frame();
  pads.enabled = 0;
  PlayerInput off = fill(CONTROL_PAD);
  expect_input(off, Expect(), "pads off");
  pads.enabled = 1;
  // A button going down as the pause menu opens is not pressed for the monster; held stays.
  key(VK_SPACE, 1);
  frame();
  Expect menu;
  menu.ly = -1;  // W; the pad's (1, 0) is not longer
  menu.held = {14, 15};
  expect_input(fill(CONTROL_KEYBOARD, 0, 1), menu, "menu open");
}

TEST_F(GameInput, EscapeMeansBackOrPauseOrClose) {
  struct Case {
    int shell, game, menu;
    int back, p, close;
  };
  const Case cases[] = {
      {1, 0, 0, 1, 0, 0}, {0, 1, 0, 0, 1, 0}, {0, 1, 1, 1, 0, 0}, {0, 0, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    key(VK_ESCAPE, 1);
    frame();
    input_map_escape(&ws, c.shell, c.game, c.menu);
    EXPECT_EQ(ws.pressed[VK_BACK], c.back);
    EXPECT_EQ(ws.pressed['P'], c.p);
    EXPECT_EQ(ws.close, c.close);
    ws.close = 0;
    key(VK_ESCAPE, 0);
    frame();
    input_map_escape(&ws, c.shell, c.game, c.menu);  // not pressed: nothing
    EXPECT_EQ(ws.pressed[VK_BACK] + ws.pressed['P'] + ws.close, 0);
  }
}

TEST_F(GameInput, MenuPressesFromKeysAndPads) {
  key(VK_RETURN, 1);
  key('C', 1);
  key('V', 1);
  key('P', 1);
  key(VK_LEFT, 1);
  frame();
  const uint32_t dirs[4] = {0, 2 | 32 | 8192, 0, 64 | 512};
  MenuInput results;
  input_menu_collect(&ws, 1, dirs, 0.7f, PAD_MENU_RIGHT, &results);
  const MenuPress want[] = {{64, 0, -1}, {4, 0, -1}, {256, 0, -1}, {256, 1, -1}, {8, 0, 1},
                            {64, 0, 1},  {256, 5, 1}, {32, 0, 3},  {256, 1, 3}};
  ASSERT_EQ(results.count, (int)(sizeof want / sizeof *want));
  for (int i = 0; i < results.count; i++) {
    EXPECT_EQ(results.presses[i].button, want[i].button) << i;
    EXPECT_EQ(results.presses[i].argument, want[i].argument) << i;
    EXPECT_EQ(results.presses[i].pad, want[i].pad) << i;
  }
  EXPECT_EQ(results.slider_right, 0);  // sliders belong to the pause menu

  MenuInput pause;
  input_menu_collect(&ws, 0, nullptr, 0.7f, PAD_MENU_RIGHT, &pause);
  const MenuPress pause_want[] = {{64, 0, -1}, {4, 0, -1}, {128, 0, -1}};
  ASSERT_EQ(pause.count, 3);
  for (int i = 0; i < 3; i++) EXPECT_EQ(pause.presses[i].button, pause_want[i].button) << i;
  EXPECT_FLOAT_EQ(pause.slider_x, 0.7f);
  EXPECT_EQ(pause.slider_left, 1);   // the Left key held
  EXPECT_EQ(pause.slider_right, 1);  // pad 1's d-pad right

  // Every direction bit of every pad: 13 presses each, in table order.
  const uint32_t all[4] = {0x3FFE, 0x3FFE, 0x3FFE, 0x3FFE};
  MenuInput many;
  input_menu_collect(&ws, 1, all, 0, 0, &many);
  EXPECT_EQ(many.count, 4 + 4 * 13);
  EXPECT_EQ(many.presses[4 + 13 * 3 + 12].button, 256);
  EXPECT_EQ(many.presses[4 + 13 * 3 + 12].argument, 5);
}

TEST_F(GameInput, PauseOpenerAndAttractSkip) {
  frame();
  EXPECT_EQ(input_pause_opener(&ws, &pads), -1);
  EXPECT_EQ(input_attract_skip(&ws, &pads), 0);
  key('P', 1);
  frame();
  EXPECT_EQ(input_pause_opener(&ws, &pads), INPUT_PAUSE_KEYBOARD);
  EXPECT_EQ(input_attract_skip(&ws, &pads), 1);
  key('P', 0);
  frame();
  // The options button going down on player 1's pad; held on the next frame it opens nothing.
  controller(X_START);
  frame();
  EXPECT_EQ(input_pause_opener(&ws, &pads), 0);
  EXPECT_EQ(input_attract_skip(&ws, &pads), 1);
  frame();
  EXPECT_EQ(input_pause_opener(&ws, &pads), -1);
  EXPECT_EQ(input_attract_skip(&ws, &pads), 0);
  // Keys that end an attract demo, and one that does not.
  struct Key {
    int vk, skips;
  };
  const Key keys[] = {{VK_RETURN, 1}, {VK_BACK, 1}, {'L', 1}, {VK_NUMPAD0 + 9, 1}, {VK_NUMPAD0 + 5, 0}, {'W', 0}};
  for (const Key& k : keys) {
    key(k.vk, 1);
    frame();
    EXPECT_EQ(input_attract_skip(&ws, &pads), k.skips) << k.vk;
    key(k.vk, 0);
    frame();
  }
}
