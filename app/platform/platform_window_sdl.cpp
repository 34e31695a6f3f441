// The real window backend: an SDL2 window with an OpenGL context. Headless runs get the
// offscreen video driver (an EGL pbuffer on Mesa) unless the user chose a driver.
#include "app/platform/platform_window.h"

#include <SDL2/SDL.h>
#include <cmath>
#include <cstdlib>
#include <cstring>

static void sdl_set_hints() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint("SDL_JOYSTICK_HIDAPI_PS4", "0");
  SDL_SetHint("SDL_JOYSTICK_HIDAPI_PS5", "0");
}

static int sdl_open(const char* title, int width, int height, int hidden, PlatformWindowHandles* out) {
  out->window = nullptr;
  out->gl_context = nullptr;
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  const bool driver_chosen = chosen && *chosen;
  if (hidden) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  sdl_set_hints();
  const bool started_here = !SDL_WasInit(SDL_INIT_VIDEO);
  if (started_here && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return -1;
  // Without a display SDL falls back to a driver that shows nothing: a window meant to be seen
  // would then run unseen, and no one could close it. Only a driver the user chose may do that.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!hidden && !driver_chosen && driver &&
      (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    if (started_here) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return -1;
  }
  // One lasting reference keeps the GL library loaded after a window is destroyed.
  static int gl_library_held = 0;
  if (!gl_library_held && SDL_GL_LoadLibrary(nullptr) == 0) gl_library_held = 1;

  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

  Uint32 flags = SDL_WINDOW_OPENGL;
  int x = SDL_WINDOWPOS_UNDEFINED, y = SDL_WINDOWPOS_UNDEFINED;
  if (hidden) {
    flags |= SDL_WINDOW_HIDDEN | SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_UTILITY;
    x = y = -32000;
  } else {
    flags |= SDL_WINDOW_SHOWN;
  }
  SDL_Window* w = SDL_CreateWindow(title ? title : "", x, y, width, height, flags);
  if (!w) return -1;
  SDL_GLContext ctx = SDL_GL_CreateContext(w);
  if (!ctx || SDL_GL_MakeCurrent(w, ctx) != 0) {
    if (ctx) SDL_GL_DeleteContext(ctx);
    SDL_DestroyWindow(w);
    return -1;
  }
  out->window = w;
  out->gl_context = ctx;
  return 0;
}

static void sdl_close(PlatformWindowHandles* h) {
  SDL_Window* w = (SDL_Window*)h->window;
  if (w) SDL_GL_MakeCurrent(w, nullptr);
  if (h->gl_context) SDL_GL_DeleteContext((SDL_GLContext)h->gl_context);
  if (w) SDL_DestroyWindow(w);
  // The video subsystem stays up for the process: quitting it unloads the GL driver,
  // and a later window would load it again.
  h->window = nullptr;
  h->gl_context = nullptr;
}

static int sdl_translate(const SDL_Event& e, PlatformEvent* out) {
  switch (e.type) {
    case SDL_QUIT:
      out->kind = PLATFORM_EVENT_CLOSE;
      return 1;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          out->kind = PLATFORM_EVENT_SIZE;
          out->a = e.window.data1;
          out->b = e.window.data2;
          return 1;
        case SDL_WINDOWEVENT_FOCUS_GAINED: out->kind = PLATFORM_EVENT_FOCUS_GAINED; return 1;
        case SDL_WINDOWEVENT_FOCUS_LOST: out->kind = PLATFORM_EVENT_FOCUS_LOST; return 1;
        case SDL_WINDOWEVENT_CLOSE: out->kind = PLATFORM_EVENT_CLOSE; return 1;
        default: return 0;
      }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      int vk = platform_vk_from_sdl(e.key.keysym.sym, e.key.keysym.scancode);
      if (vk == 0) return 0;
      out->kind = e.type == SDL_KEYDOWN ? PLATFORM_EVENT_KEY_DOWN : PLATFORM_EVENT_KEY_UP;
      out->a = vk;
      // Alt (and F10) make system keys, as Alt+F4 is recognised by.
      out->b = (e.key.keysym.mod & KMOD_ALT) != 0 || vk == 0x12 || vk == 0x79;
      return 1;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (e.button.button != SDL_BUTTON_RIGHT) return 0;
      out->kind = e.type == SDL_MOUSEBUTTONDOWN ? PLATFORM_EVENT_RIGHT_DOWN : PLATFORM_EVENT_RIGHT_UP;
      out->a = e.button.x;
      out->b = e.button.y;
      return 1;
    case SDL_MOUSEMOTION:
      out->kind = PLATFORM_EVENT_MOUSE_MOVE;
      out->a = e.motion.x;
      out->b = e.motion.y;
      return 1;
    case SDL_MOUSEWHEEL: {
      float y = e.wheel.preciseY;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
      out->kind = PLATFORM_EVENT_WHEEL;
      out->a = (int)std::lround(y * 120.0f);
      return 1;
    }
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
      out->kind = PLATFORM_EVENT_DEVICE_CHANGE;
      return 1;
    default:
      return 0;
  }
}

static int sdl_poll_event(PlatformEvent* out) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return 0;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    *out = PlatformEvent{};
    if (sdl_translate(e, out)) return 1;
  }
  return 0;
}

static void sdl_swap(void* window) {
  if (window) SDL_GL_SwapWindow((SDL_Window*)window);
}

static void sdl_set_title(void* window, const char* title) {
  if (window) SDL_SetWindowTitle((SDL_Window*)window, title);
}

static int sdl_display_rects(void* window, PlatformRect* monitor, PlatformRect* work) {
  *monitor = PlatformRect{};
  *work = PlatformRect{};
  int index = window ? SDL_GetWindowDisplayIndex((SDL_Window*)window) : -1;
  if (index < 0) return -1;
  SDL_Rect m, u;
  if (SDL_GetDisplayBounds(index, &m) != 0) return -1;
  *monitor = PlatformRect{m.x, m.y, m.w, m.h};
  if (SDL_GetDisplayUsableBounds(index, &u) == 0) *work = PlatformRect{u.x, u.y, u.w, u.h};
  return 0;
}

static void sdl_borders(SDL_Window* w, int* top, int* left, int* bottom, int* right) {
  *top = *left = *bottom = *right = 0;
  if (SDL_GetWindowBordersSize(w, top, left, bottom, right) != 0) *top = *left = *bottom = *right = 0;
}

static void sdl_frame_size(void* window, int* extra_w, int* extra_h) {
  // The window manager tells the frame it drew in an event: take the pending ones in (they stay
  // queued for the main loop), so that a window just made is asked with its frame.
  SDL_PumpEvents();
  int t, l, b, r;
  sdl_borders((SDL_Window*)window, &t, &l, &b, &r);
  *extra_w = l + r;
  *extra_h = t + b;
}

static void sdl_set_fullscreen(void* window) {
  SDL_Window* w = (SDL_Window*)window;
  SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_ShowWindow(w);
  SDL_RaiseWindow(w);
}

static void sdl_set_windowed(void* window, int x, int y, int client_w, int client_h) {
  SDL_Window* w = (SDL_Window*)window;
  SDL_SetWindowFullscreen(w, 0);
  SDL_SetWindowBordered(w, SDL_TRUE);
  SDL_SetWindowAlwaysOnTop(w, SDL_FALSE);
  SDL_SetWindowSize(w, client_w, client_h);
  // SDL places the client area; the caller gave the outer corner.
  int t, l, b, r;
  sdl_borders(w, &t, &l, &b, &r);
  SDL_SetWindowPosition(w, x + l, y + t);
  SDL_ShowWindow(w);
}

static void sdl_show_parked(void* window, int x, int y) {
  SDL_Window* w = (SDL_Window*)window;
  SDL_SetWindowPosition(w, x, y);
  SDL_ShowWindow(w);
}

static int sdl_set_swap_interval(int interval) { return SDL_GL_SetSwapInterval(interval) == 0 ? 0 : -1; }

static void* sdl_gl_proc(const char* name) { return SDL_GL_GetProcAddress(name); }

static void sdl_capture_mouse(int on) { SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE); }

static const PlatformWindowOps k_sdl_window_ops = {
    sdl_open,           sdl_close,          sdl_poll_event,      sdl_swap,
    sdl_set_title,      sdl_display_rects,  sdl_frame_size,      sdl_set_fullscreen,
    sdl_set_windowed,   sdl_show_parked,    sdl_set_swap_interval, sdl_gl_proc,
    sdl_capture_mouse,
};

const PlatformWindowOps* platform_real_window_ops() { return &k_sdl_window_ops; }
