// The platform layer's window services: one window with its OpenGL context, the event
// pump that turns the system's events into neutral ones, presentation, title, display
// rectangles, full screen and the swap interval. The real backend is SDL2
// (platform_window_sdl.cpp); tests swap in the fake one (platform_window_fake.h).
// The rules that turn events into the input state are portable (app/window.cpp).
#pragma once

enum PlatformEventKind {
  PLATFORM_EVENT_NONE = 0,
  PLATFORM_EVENT_SIZE = 1,            // a = client width, b = client height
  PLATFORM_EVENT_FOCUS_GAINED = 2,
  PLATFORM_EVENT_FOCUS_LOST = 3,
  PLATFORM_EVENT_CLOSE = 4,           // the user asked to close the window
  PLATFORM_EVENT_KEY_DOWN = 5,        // a = virtual key (0..255), b = 1 for a system key (Alt held)
  PLATFORM_EVENT_KEY_UP = 6,          // a = virtual key, b = system flag
  PLATFORM_EVENT_RIGHT_DOWN = 7,      // a = x, b = y (client pixels)
  PLATFORM_EVENT_RIGHT_UP = 8,        // a = x, b = y
  PLATFORM_EVENT_MOUSE_MOVE = 9,      // a = x, b = y
  PLATFORM_EVENT_WHEEL = 10,          // a = delta, 120 per notch, positive away from the user
  PLATFORM_EVENT_DEVICE_CHANGE = 11,  // a device (pad) came or went
};

struct PlatformEvent {
  int kind;
  int a;
  int b;
};

// A rectangle in screen pixels; an empty one (w or h not above 0) means unknown.
struct PlatformRect {
  int x;
  int y;
  int w;
  int h;
};

// The window made by open: opaque handles of the backend.
struct PlatformWindowHandles {
  void* window;
  void* gl_context;
};

struct PlatformWindowOps {
  // Makes the window (shown unless hidden) with a GL 1.1 compatibility context (RGBA8,
  // depth 24, stencil 8, double buffer) and makes the context current. 0 or -1.
  int (*open)(const char* title, int width, int height, int hidden, PlatformWindowHandles* out);
  void (*close)(PlatformWindowHandles* handles);  // context released, window destroyed
  int (*poll_event)(PlatformEvent* out);           // 1 when an event was taken, 0 when none is left
  void (*swap)(void* window);
  void (*set_title)(void* window, const char* title);
  // The rectangles of the monitor that holds the window; 0, or -1 when unknown.
  int (*display_rects)(void* window, PlatformRect* monitor, PlatformRect* work);
  // Extra width and height of the window frame around the client area.
  void (*frame_size)(void* window, int* extra_w, int* extra_h);
  // Borderless full screen over the window's monitor.
  void (*set_fullscreen)(void* window);
  // A framed window with its outer top-left corner at (x, y) and the given client size.
  void (*set_windowed)(void* window, int x, int y, int client_w, int client_h);
  // Shows a hidden window without activating it, parked at (x, y) at the bottom.
  void (*show_parked)(void* window, int x, int y);
  int (*set_swap_interval)(int interval);          // 0 set, -1 unsupported or refused
  void* (*gl_proc)(const char* name);              // entry point or null
  void (*capture_mouse)(int on);
};

void platform_set_window_ops(const PlatformWindowOps* ops);  // null restores the real backend
const PlatformWindowOps* platform_window_ops();
const PlatformWindowOps* platform_real_window_ops();

// GL entry points beyond 1.1. Names on the deny list answer null, so tests can reach
// the branches for a missing entry point (Mesa answers non-null even for unknown names).
void* platform_gl_proc(const char* name);
void platform_gl_deny(const char* name);  // test use; at most PLATFORM_GL_MAX_DENIED names
void platform_gl_deny_clear();
#define PLATFORM_GL_MAX_DENIED 16

// Windows virtual-key code (1..255) for an SDL keycode and scancode, 0 when unmapped.
int platform_vk_from_sdl(int keycode, int scancode);
