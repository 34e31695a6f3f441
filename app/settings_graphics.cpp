// The graphics side of the settings: handing them to the window, the renderer and the
// post effects, the graphics line, the hot keys F5 to F11 and the options screens' apply.
#include "app/settings.h"

#include "app/window.h"
#include "render/gl_caps.h"
#include "render/gtao.h"
#include "render/postfx.h"
#include "render/texture_cache.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// These codes index the pressed and held arrays of WindowState, which window_proc fills under the
// same numbers.
enum {
  VK_ENTER = 0x0D,
  VK_ALT = 0x12,
  VK_F5 = 0x74,
  VK_F6 = 0x75,
  VK_F7 = 0x76,
  VK_F8 = 0x77,
  VK_F9 = 0x78,
  VK_F11 = 0x7A,
};

// Window mode and vsync are left out, so the callers can run this for a hidden window too.
static void hand_over_graphics(const Settings* s) {
  postfx_set_options(s->msaa, s->smaa);
  gtao_set_options(s->ao, s->ao_radius);
  // A negative count becomes 0 before the cast, because -1 as unsigned would be a huge value.
  render_set_texture_quality((unsigned)(s->aniso < 0 ? 0 : s->aniso), s->mips);
}

void settings_apply(Settings* s, WindowState* w) {
  hand_over_graphics(s);
  if (!w->hidden) {
    window_set_mode(w, s->width, s->height, s->fullscreen);
    window_set_vsync(w, (unsigned)s->vsync);
  }
  if (s->ao || s->smaa || s->msaa || s->mips || s->aniso > 1) settings_print_graphics(s);
}

void settings_print_graphics(const Settings* s) {
  // gtao_init runs only when ao is on, so printing with it off sets nothing up.
  const char* ao_note = (s->ao && !gtao_init()) ? " (not supported)" : "";
  const char* smaa_note = (s->smaa && !postfx_smaa_supported()) ? " (not supported)" : "";
  const char* msaa_note = "";
  if (s->msaa) {
    int max = postfx_max_samples();
    if (max < 2) msaa_note = " (not supported)";
    else if (s->msaa > max) msaa_note = " (more than this GL can)";
  }
  // Below 2 the limit is taken as 1 without asking the GL.
  int aniso_limit = s->aniso < 2 ? 1 : gl_max_anisotropy();
  const char* aniso_note = s->aniso > aniso_limit ? " (more than this GL can)" : "";
  std::printf("graphics: ao=%d%s ao_radius=%g smaa=%d (%s)%s msaa=%d%s aniso=%d%s mips=%d\n", s->ao, ao_note,
              (double)s->ao_radius, s->smaa, settings_smaa_name(s->smaa), smaa_note, s->msaa, msaa_note, s->aniso,
              aniso_note, s->mips);
}

// Appends to a text that never runs past its buffer.
static void append(char* out, size_t cap, size_t* used, const char* format, ...) {
  // At least one character must fit beside the terminating zero, otherwise the text is full and
  // stays as it is.
  if (*used + 1 >= cap) return;
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(out + *used, cap - *used, format, args);
  va_end(args);
  // vsnprintf returns the length it wanted, not what fitted. With cap 128, used 120 and n 12, used
  // becomes 127, the place of the zero, and later calls add nothing.
  if (n < 0) return;
  *used += (size_t)n < cap - *used ? (size_t)n : cap - *used - 1;
}

// Every part brings its own leading comma, so the text can follow a word directly; with all
// effects off it is empty.
void settings_describe(const Settings* s, char* out, size_t cap) {
  if (!out || cap == 0) return;
  out[0] = 0;
  size_t used = 0;
  if (s->ao) append(out, cap, &used, ", AO");
  if (s->smaa) append(out, cap, &used, ", SMAA %s", settings_smaa_name(s->smaa));
  if (s->msaa) append(out, cap, &used, ", MSAA %dx", s->msaa);
  if (s->aniso > 1) append(out, cap, &used, ", aniso %dx", s->aniso);
  if (s->mips) append(out, cap, &used, ", mips");
}

// Handles one key per call, the first match in this order, and returns 1 when a key was used.
int settings_hotkeys(Settings* s, WindowState* w) {
  const int* p = w->pressed;
  if (p[VK_F5]) {
    s->ao = !s->ao;
  } else if (p[VK_F6]) {
    s->smaa = (s->smaa + 1) % 5;
  } else if (p[VK_F7]) {
    // With a limit of 8 the steps are 0, 2, 4, 8 and back to 0.
    int next = s->msaa ? s->msaa * 2 : 2;
    int limit = postfx_max_samples();
    // A lower limit still lets the key switch between 0 and 2.
    if (limit < 2) limit = 2;
    s->msaa = next > limit ? 0 : next;
  } else if (p[VK_F8]) {
    int next = s->aniso * 2;
    int limit = gl_max_anisotropy();
    if (limit < 2) limit = 2;
    // With a limit of 16 the steps are 1, 2, 4, 8, 16 and back to 1.
    s->aniso = next > limit ? 1 : next;
  } else if (p[VK_F9]) {
    s->mips = !s->mips;
  } else if (p[VK_F11] || (p[VK_ENTER] && w->held[VK_ALT])) {
    // The press would otherwise stay set until the next pump, and later readers would take
    // Alt+Enter for a plain Enter.
    w->pressed[VK_ENTER] = 0;
    s->fullscreen = !s->fullscreen;
    window_set_mode(w, s->width, s->height, s->fullscreen);
    return 1;
  } else {
    return 0;
  }
  hand_over_graphics(s);
  settings_print_graphics(s);
  char text[128];
  settings_describe(s, text, sizeof text);
  char title[160];
  std::snprintf(title, sizeof title, "Wreckhold - graphics%s", text[0] ? text : ": all off");
  window_set_title(w, title);
  return 1;
}

void settings_apply_from_menu(Settings* s, WindowState* w, const Settings* chosen) {
  // Kept before the copy, so that the window is touched only for a value that changed.
  int old_fullscreen = s->fullscreen, old_vsync = s->vsync;
  s->fullscreen = chosen->fullscreen;
  s->vsync = chosen->vsync;
  s->ao = chosen->ao;
  s->smaa = chosen->smaa < 0 ? 0 : chosen->smaa > 4 ? 4 : chosen->smaa;
  s->msaa = settings_round_msaa(chosen->msaa);
  s->aniso = settings_round_aniso(chosen->aniso);
  s->mips = chosen->mips;
  // An index out of range keeps the current language.
  if (chosen->language >= 0 && chosen->language < SETTINGS_LANGUAGE_COUNT) s->language = chosen->language;
  hand_over_graphics(s);
  if (!w->hidden) {
    if (s->fullscreen != old_fullscreen) window_set_mode(w, s->width, s->height, s->fullscreen);
    if (s->vsync != old_vsync) window_set_vsync(w, (unsigned)s->vsync);
  }
  settings_print_graphics(s);
}
