// The program's one window with its OpenGL context, the keyboard and mouse state read
// once per frame, and the frame clock.
#pragma once
#include "app/platform/platform_window.h"

#define WINDOW_KEY_COUNT 256

// Keys are Windows virtual-key numbers (platform_vk_from_sdl).
struct WindowState {
  int width;                       // client size in pixels
  int height;
  int held[WINDOW_KEY_COUNT];      // 1 while the key is down
  int pressed[WINDOW_KEY_COUNT];   // 1 when the key went down since the last pump
  int drag_dx;                     // mouse movement with the right button held, since the last pump
  int drag_dy;
  int right_button;                // 1 while the right button is held
  int wheel;                       // wheel notches since the last pump, positive away from the user
  int close;                       // 1 once closing was asked for; never cleared here
  int focus;                       // 1 while the window has the keyboard focus
  int device_changes;              // count of device arrivals and removals
  int hidden;                      // 1 for a headless run's window
  void* window;                    // backend window handle
  void* device_context;            // none with SDL: always null
  void* gl_context;
};

// 0, or -1 when the window or its GL context cannot be made. A hidden window draws into
// an offscreen framebuffer when one can be made.
int window_create(WindowState* ws, const char* title, int width, int height, int hidden);
// Applies one event to the state that window_create made current; returns 0.
int window_proc(const PlatformEvent* ev);
int window_pump_messages(WindowState* ws);
void window_swap_buffers(WindowState* ws);
void window_set_title(WindowState* ws, const char* text);
void window_set_mode(WindowState* ws, int width, int height, int fullscreen);
int window_set_vsync(WindowState* ws, unsigned interval);
void window_destroy(WindowState* ws);

double clock_seconds();

