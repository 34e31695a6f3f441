// The fake window backend for unit tests: no real window and no GL context. The test
// queues events, sets the display rectangles and the frame size, and reads back every
// call the window code made.
#pragma once
#include "app/platform/platform_window.h"

#define FAKE_WINDOW_MAX_EVENTS 256

struct FakeWindow {
  PlatformEvent events[FAKE_WINDOW_MAX_EVENTS];
  int event_count;
  int event_next;
  int open_fails;           // open answers -1 when set
  int open_count;
  int close_count;
  int is_open;
  int hidden;               // as given to open
  char title[256];          // last title set (or given to open)
  int swap_count;
  int rects_fail;           // display_rects answers -1 when set
  PlatformRect monitor;
  PlatformRect work;
  int frame_w;              // extra width and height of the frame
  int frame_h;
  int fullscreen;           // 1 after set_fullscreen, 0 after set_windowed
  int mode_calls;           // set_fullscreen and set_windowed calls
  PlatformRect placed;      // outer corner and client size of the last set_windowed
  int parked;               // show_parked calls
  int swap_interval;        // last interval set
  int swap_interval_fails;  // set_swap_interval answers -1 when set
  int swap_interval_calls;
  int mouse_captured;
};

// Installs the fake window backend with a zeroed state (a 1920x1080 monitor whose work
// area leaves 40 pixels at the bottom, a 16x39 frame) and returns it.
FakeWindow* platform_window_fake_install();
void platform_window_fake_uninstall();
FakeWindow* platform_window_fake_state();
void platform_window_fake_push(int kind, int a, int b);  // queues one event
