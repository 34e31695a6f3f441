/*
 * Stands in for the window system with a single static state that tests both script and inspect.
 * Installing resets that state and routes the window services here; calls then record their
 * effects in it or answer from it, with failures where the test asked for them. Events come from a
 * fixed array filled by the test and by the mode changes, and are handed out in the order they
 * were pushed. No real window or GL context is made.
 */
#include "app/platform/platform_window_fake.h"

#include <cstdio>
#include <cstring>

static FakeWindow g_fw;
static int g_fake_context;  // a non-null handle that is no GL context

static int fake_open(const char* title, int width, int height, int hidden, PlatformWindowHandles* out) {
  // Both handles are cleared before the failure check, so a failed open leaves nulls that
  // fake_close will not count as a close.
  out->window = nullptr;
  out->gl_context = nullptr;
  if (g_fw.open_fails) return -1;
  g_fw.open_count++;
  g_fw.is_open = 1;
  g_fw.hidden = hidden;
  std::snprintf(g_fw.title, sizeof g_fw.title, "%s", title ? title : "");
  (void)width;
  (void)height;
  out->window = &g_fw;
  out->gl_context = &g_fake_context;
  return 0;
}

static void fake_close(PlatformWindowHandles* h) {
  // Closing the same handles twice counts once, since the first close nulls them.
  if (h->window) {
    g_fw.close_count++;
    g_fw.is_open = 0;
  }
  h->window = nullptr;
  h->gl_context = nullptr;
}

static int fake_poll_event(PlatformEvent* out) {
  // Taken events do not free their slots one by one; both indexes go back to zero only when a poll
  // finds nothing left. Until then, pushes keep using up the array.
  if (g_fw.event_next >= g_fw.event_count) {
    g_fw.event_next = g_fw.event_count = 0;
    return 0;
  }
  *out = g_fw.events[g_fw.event_next++];
  return 1;
}

static void fake_swap(void*) { g_fw.swap_count++; }

static void fake_set_title(void*, const char* title) {
  std::snprintf(g_fw.title, sizeof g_fw.title, "%s", title);
}

static int fake_display_rects(void*, PlatformRect* monitor, PlatformRect* work) {
  // On failure both rectangles are left as the caller had them.
  if (g_fw.rects_fail) return -1;
  *monitor = g_fw.monitor;
  *work = g_fw.work;
  return 0;
}

// Like a window system, a full-screen window has no frame to report.
static void fake_frame_size(void*, int* extra_w, int* extra_h) {
  *extra_w = g_fw.fullscreen ? 0 : g_fw.frame_w;
  *extra_h = g_fw.fullscreen ? 0 : g_fw.frame_h;
}

// Like a window system, a mode change reports the new client size with a size event.
static void fake_set_fullscreen(void*) {
  g_fw.fullscreen = 1;
  g_fw.mode_calls++;
  platform_window_fake_push(PLATFORM_EVENT_SIZE, g_fw.monitor.w, g_fw.monitor.h);
}

static void fake_set_windowed(void*, int x, int y, int client_w, int client_h) {
  g_fw.fullscreen = 0;
  g_fw.mode_calls++;
  // Position and size refer to different things: x and y are the outer corner, while the width and
  // height are those of the client area, without the frame.
  g_fw.placed = PlatformRect{x, y, client_w, client_h};
  platform_window_fake_push(PLATFORM_EVENT_SIZE, client_w, client_h);
}

static void fake_show_parked(void*, int, int) { g_fw.parked++; }

static int fake_set_swap_interval(int interval) {
  // Refused calls are counted too, while swap_interval keeps the last accepted value.
  g_fw.swap_interval_calls++;
  if (g_fw.swap_interval_fails) return -1;
  g_fw.swap_interval = interval;
  return 0;
}

// With this backend platform_gl_proc answers null for every name, denied or not.
static void* fake_gl_proc(const char*) { return nullptr; }

static void fake_capture_mouse(int on) { g_fw.mouse_captured = on; }

static const PlatformWindowOps k_fake_window_ops = {
    fake_open,          fake_close,         fake_poll_event,       fake_swap,
    fake_set_title,     fake_display_rects, fake_frame_size,       fake_set_fullscreen,
    fake_set_windowed,  fake_show_parked,   fake_set_swap_interval, fake_gl_proc,
    fake_capture_mouse,
};

FakeWindow* platform_window_fake_install() {
  // Wipes counters, queued events and failure switches from an earlier test, so scripting must
  // come after the install.
  std::memset(&g_fw, 0, sizeof g_fw);
  g_fw.monitor = PlatformRect{0, 0, 1920, 1080};
  g_fw.work = PlatformRect{0, 0, 1920, 1040};
  // With this frame an 800 by 600 client area has an outer size of 816 by 639.
  g_fw.frame_w = 16;
  g_fw.frame_h = 39;
  platform_set_window_ops(&k_fake_window_ops);
  return &g_fw;
}

// The state is not cleared here, so its counters can still be read until the next install.
void platform_window_fake_uninstall() { platform_set_window_ops(nullptr); }

FakeWindow* platform_window_fake_state() { return &g_fw; }

void platform_window_fake_push(int kind, int a, int b) {
  // Events pushed to a full array are dropped without notice, including the size events of mode
  // changes.
  if (g_fw.event_count >= FAKE_WINDOW_MAX_EVENTS) return;
  g_fw.events[g_fw.event_count++] = PlatformEvent{kind, a, b};
}
