#include "app/window.h"

#include "app/platform/platform.h"
#include "render/gl_caps.h"
#include "common/whole_number.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

static WindowState* g_window = nullptr;  // the record the events go to
static int g_last_x = 0;
static int g_last_y = 0;
// The frame of the window as a framed (overlapped) window, last seen while it had one, and
// whether window_set_mode made it full screen: a full-screen window has no frame to ask about.
static int g_frame_w = 0;
static int g_frame_h = 0;
static int g_fullscreen = 0;

int window_create(WindowState* ws, const char* title, int width, int height, int hidden) {
  std::memset(ws, 0, sizeof *ws);
  g_window = ws;
  g_frame_w = g_frame_h = g_fullscreen = 0;
  gl_caps_new_context();  // the anisotropy limit is the new context's, asked when first needed
  const PlatformWindowOps* ops = platform_window_ops();
  PlatformWindowHandles h{};
  if (ops->open(title, width, height, hidden, &h) != 0) {
    g_window = nullptr;
    return -1;
  }
  ops->set_swap_interval(1);
  ws->window = h.window;
  ws->gl_context = h.gl_context;
  ws->width = width;
  ws->height = height;
  ws->hidden = hidden;
  // Without an offscreen target a hidden window is shown out of sight, so that its
  // default framebuffer has pixels.
  if (hidden && gl_make_offscreen_target(width, height) != 0) ops->show_parked(ws->window, -32000, -32000);
  return 0;
}

int window_proc(const PlatformEvent* ev) {
  WindowState* ws = g_window;
  switch (ev->kind) {
    case PLATFORM_EVENT_SIZE:
      if (ws) {
        ws->width = ev->a;
        ws->height = ev->b;
      }
      break;
    case PLATFORM_EVENT_FOCUS_GAINED:
      if (ws) ws->focus = 1;
      break;
    case PLATFORM_EVENT_FOCUS_LOST:
      if (ws) {
        ws->focus = 0;
        std::memset(ws->held, 0, sizeof ws->held);
      }
      break;
    case PLATFORM_EVENT_CLOSE:
      if (ws) ws->close = 1;
      break;
    case PLATFORM_EVENT_KEY_DOWN:
      if (ws && ev->a >= 0 && ev->a < WINDOW_KEY_COUNT) {
        if (!ws->held[ev->a]) ws->pressed[ev->a] = 1;  // auto-repeat presses only once
        ws->held[ev->a] = 1;
        if (ev->b && ev->a == 0x73) ws->close = 1;     // Alt+F4
      }
      break;
    case PLATFORM_EVENT_KEY_UP:
      if (ws && ev->a >= 0 && ev->a < WINDOW_KEY_COUNT) ws->held[ev->a] = 0;
      break;
    case PLATFORM_EVENT_RIGHT_DOWN:
      if (ws) ws->right_button = 1;
      g_last_x = (int16_t)ev->a;
      g_last_y = (int16_t)ev->b;
      platform_window_ops()->capture_mouse(1);
      break;
    case PLATFORM_EVENT_RIGHT_UP:
      if (ws) ws->right_button = 0;
      platform_window_ops()->capture_mouse(0);
      break;
    case PLATFORM_EVENT_MOUSE_MOVE:
      if (ws && ws->right_button) {
        int x = (int16_t)ev->a, y = (int16_t)ev->b;
        ws->drag_dx += x - g_last_x;
        ws->drag_dy += y - g_last_y;
        g_last_x = x;
        g_last_y = y;
      }
      break;
    case PLATFORM_EVENT_WHEEL:
      if (ws) ws->wheel += ev->a / 120;  // truncated towards zero per event
      break;
    case PLATFORM_EVENT_DEVICE_CHANGE:
      if (ws) ws->device_changes++;
      break;
    default:
      break;
  }
  return 0;
}

int window_pump_messages(WindowState* ws) {
  ws->wheel = 0;
  std::memset(ws->pressed, 0, sizeof ws->pressed);
  ws->drag_dx = 0;
  ws->drag_dy = 0;
  const PlatformWindowOps* ops = platform_window_ops();
  PlatformEvent ev;
  while (ops->poll_event(&ev)) window_proc(&ev);
  return 0;
}

void window_swap_buffers(WindowState* ws) { platform_window_ops()->swap(ws->window); }

void window_set_title(WindowState* ws, const char* text) {
  platform_window_ops()->set_title(ws->window, text ? text : "");
}

void window_set_mode(WindowState* ws, int width, int height, int fullscreen) {
  if (ws->hidden || !ws->window) return;
  const PlatformWindowOps* ops = platform_window_ops();
  PlatformRect monitor{}, work{};
  int known = ops->display_rects(ws->window, &monitor, &work) == 0;
  // The frame's extra size for a framed window: asked while the window has its frame, else (a
  // full-screen window has none) the one seen last.
  if (!g_fullscreen) ops->frame_size(ws->window, &g_frame_w, &g_frame_h);
  if (fullscreen) {
    g_fullscreen = 1;
    ops->set_fullscreen(ws->window);
    return;
  }
  g_fullscreen = 0;
  const int fx = g_frame_w, fy = g_frame_h;
  // An empty work area is unknown, not a screen of no pixels: the monitor stands in, and
  // without either the requested size is kept.
  PlatformRect area = work;
  if (!known || area.w <= 0 || area.h <= 0) area = known ? monitor : PlatformRect{};
  int ax = area.w - fx, ay = area.h - fy;
  if (area.w <= 0 || area.h <= 0 || ax <= 0 || ay <= 0) {
    ops->set_windowed(ws->window, area.x, area.y, width, height);
    return;
  }
  if (width > ax || height > ay) {
    float sx = (float)ax / (float)width, sy = (float)ay / (float)height;
    float s = sx < sy ? sx : sy;
    int nw = whole_number(s * (float)width), nh = whole_number(s * (float)height);
    std::printf("window %dx%d does not fit the screen: %dx%d\n", width, height, nw, nh);
    width = nw;
    height = nh;
  }
  ops->set_windowed(ws->window, area.x + (ax - width) / 2, area.y + (ay - height) / 2, width, height);
}

int window_set_vsync(WindowState* ws, unsigned interval) {
  if (ws->hidden) return -1;
  return platform_window_ops()->set_swap_interval((int)interval) == 0 ? 0 : -1;
}

void window_destroy(WindowState* ws) {
  PlatformWindowHandles h{ws->window, ws->gl_context};
  if (h.window || h.gl_context) platform_window_ops()->close(&h);
  ws->window = nullptr;
  ws->gl_context = nullptr;
  g_window = nullptr;
}

double clock_seconds() { return platform_clock_seconds(); }
