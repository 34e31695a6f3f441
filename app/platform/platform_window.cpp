// Portable part of the window services: the backend switch, the GL entry-point deny list
// and the table from SDL keys to Windows virtual-key codes.
#include "app/platform/platform_window.h"

#include <SDL2/SDL_keycode.h>
#include <SDL2/SDL_scancode.h>
#include <cstdio>
#include <cstring>

// Null stands for the real backend. The choice is made again at each platform_window_ops call, so
// a pointer fetched before a switch still leads to the earlier backend.
static const PlatformWindowOps* g_window_ops = nullptr;

void platform_set_window_ops(const PlatformWindowOps* ops) { g_window_ops = ops; }

const PlatformWindowOps* platform_window_ops() {
  return g_window_ops ? g_window_ops : platform_real_window_ops();
}

static char g_denied[PLATFORM_GL_MAX_DENIED][64];
static int g_denied_count = 0;

// The deny list is consulted before the backend, so a denied name answers null even where the
// backend has an entry point. Names must match exactly, including case.
void* platform_gl_proc(const char* name) {
  if (!name) return nullptr;
  for (int i = 0; i < g_denied_count; i++)
    if (std::strcmp(g_denied[i], name) == 0) return nullptr;
  return platform_window_ops()->gl_proc(name);
}

// A null name or a full list is ignored without notice. Duplicates are not looked for, so denying
// a name twice uses two slots.
void platform_gl_deny(const char* name) {
  if (!name || g_denied_count >= PLATFORM_GL_MAX_DENIED) return;
  std::snprintf(g_denied[g_denied_count++], sizeof g_denied[0], "%s", name);
}

// Resetting the count is enough: lookups stop at it, and the old text is overwritten by later
// denials.
void platform_gl_deny_clear() { g_denied_count = 0; }

// The from field is an SDL keycode in the first table and an SDL scancode in the second; the two
// number ranges must not be mixed.
struct KeyPair {
  int from;
  int vk;
};

// Keys whose SDL keycode says what they are, whatever the keyboard layout.
static const KeyPair k_keycodes[] = {
    {SDLK_BACKSPACE, 0x08}, {SDLK_TAB, 0x09},       {SDLK_RETURN, 0x0D},   {SDLK_KP_ENTER, 0x0D},
    {SDLK_LSHIFT, 0x10},    {SDLK_RSHIFT, 0x10},    {SDLK_LCTRL, 0x11},    {SDLK_RCTRL, 0x11},
    {SDLK_LALT, 0x12},      {SDLK_RALT, 0x12},      {SDLK_PAUSE, 0x13},    {SDLK_CAPSLOCK, 0x14},
    {SDLK_ESCAPE, 0x1B},    {SDLK_SPACE, 0x20},     {SDLK_PAGEUP, 0x21},   {SDLK_PAGEDOWN, 0x22},
    {SDLK_END, 0x23},       {SDLK_HOME, 0x24},      {SDLK_LEFT, 0x25},     {SDLK_UP, 0x26},
    {SDLK_RIGHT, 0x27},     {SDLK_DOWN, 0x28},      {SDLK_PRINTSCREEN, 0x2C}, {SDLK_INSERT, 0x2D},
    {SDLK_DELETE, 0x2E},    {SDLK_LGUI, 0x5B},      {SDLK_RGUI, 0x5C},     {SDLK_APPLICATION, 0x5D},
    {SDLK_KP_0, 0x60},      {SDLK_KP_1, 0x61},      {SDLK_KP_2, 0x62},     {SDLK_KP_3, 0x63},
    {SDLK_KP_4, 0x64},      {SDLK_KP_5, 0x65},      {SDLK_KP_6, 0x66},     {SDLK_KP_7, 0x67},
    {SDLK_KP_8, 0x68},      {SDLK_KP_9, 0x69},      {SDLK_KP_MULTIPLY, 0x6A}, {SDLK_KP_PLUS, 0x6B},
    {SDLK_KP_COMMA, 0x6C},  {SDLK_KP_MINUS, 0x6D},  {SDLK_KP_PERIOD, 0x6E}, {SDLK_KP_DIVIDE, 0x6F},
    {SDLK_F1, 0x70},        {SDLK_F2, 0x71},        {SDLK_F3, 0x72},       {SDLK_F4, 0x73},
    {SDLK_F5, 0x74},        {SDLK_F6, 0x75},        {SDLK_F7, 0x76},       {SDLK_F8, 0x77},
    {SDLK_F9, 0x78},        {SDLK_F10, 0x79},       {SDLK_F11, 0x7A},      {SDLK_F12, 0x7B},
    {SDLK_F13, 0x7C},       {SDLK_F14, 0x7D},       {SDLK_F15, 0x7E},      {SDLK_F16, 0x7F},
    {SDLK_NUMLOCKCLEAR, 0x90}, {SDLK_SCROLLLOCK, 0x91},
    {SDLK_SEMICOLON, 0xBA}, {SDLK_EQUALS, 0xBB},    {SDLK_COMMA, 0xBC},    {SDLK_MINUS, 0xBD},
    {SDLK_PERIOD, 0xBE},    {SDLK_SLASH, 0xBF},     {SDLK_BACKQUOTE, 0xC0}, {SDLK_LEFTBRACKET, 0xDB},
    {SDLK_BACKSLASH, 0xDC}, {SDLK_RIGHTBRACKET, 0xDD}, {SDLK_QUOTE, 0xDE},
};

// Keys of layouts whose keycodes are not ASCII: the key's position decides.
static const KeyPair k_scancodes[] = {
    {SDL_SCANCODE_SEMICOLON, 0xBA}, {SDL_SCANCODE_EQUALS, 0xBB},     {SDL_SCANCODE_COMMA, 0xBC},
    {SDL_SCANCODE_MINUS, 0xBD},     {SDL_SCANCODE_PERIOD, 0xBE},     {SDL_SCANCODE_SLASH, 0xBF},
    {SDL_SCANCODE_GRAVE, 0xC0},     {SDL_SCANCODE_LEFTBRACKET, 0xDB}, {SDL_SCANCODE_BACKSLASH, 0xDC},
    {SDL_SCANCODE_RIGHTBRACKET, 0xDD}, {SDL_SCANCODE_APOSTROPHE, 0xDE}, {SDL_SCANCODE_NONUSBACKSLASH, 0xE2},
};

// The keycode is tried first so that letters follow the active layout: on a French layout the key
// in the Q position sends SDLK_a and gives 0x41, not 0x51. Position decides only when no keycode
// rule matches, as with a Cyrillic layout, where the key in the A position still gives 0x41.
int platform_vk_from_sdl(int keycode, int scancode) {
  if (keycode >= SDLK_a && keycode <= SDLK_z) return 0x41 + (keycode - SDLK_a);
  // Letters and digits are consecutive in both numberings, so an offset is enough: SDLK_7 gives
  // 0x30 + 7 = 0x37.
  if (keycode >= SDLK_0 && keycode <= SDLK_9) return 0x30 + (keycode - SDLK_0);
  for (const KeyPair& p : k_keycodes)
    if (p.from == keycode) return p.vk;
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return 0x41 + (scancode - SDL_SCANCODE_A);
  // SDL numbers the digit positions 1 to 9 and then 0, so 0 cannot share this range and is tested
  // separately. This also serves layouts whose unshifted digit row holds symbols: a key sending an
  // ampersand from the 1 position gives 0x31.
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) return 0x31 + (scancode - SDL_SCANCODE_1);
  if (scancode == SDL_SCANCODE_0) return 0x30;
  for (const KeyPair& p : k_scancodes)
    if (p.from == scancode) return p.vk;
  // Zero is no key code here, so callers can take it as unmapped.
  return 0;
}
