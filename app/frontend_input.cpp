/*
 * Turns the keyboard, the keypad and the pads into presses and held buttons for the front-end
 * shell, then runs the shell for the frame. Pad sticks and buttons first become direction codes,
 * collected as bits of a mask, with a held direction repeating over time. The state behind this is
 * kept per pad between frames, so the pads are meant to be stepped once a frame.
 */
#include "app/frontend_input.h"

#include <cstring>

#include "app/frontend_events.h"
#include "app/frontend_models.h"
#include "app/game_record.h"
#include "app/pads.h"
#include "app/window.h"
#include "shell/card_dialog.h"
#include "shell/shell.h"
#include "shell/shell_screens.h"

namespace {

// The key is a keyboard code in the first two tables and a direction code in CODE_PRESSES.
struct KeyPress {
  int key;
  int button;
  int argument;
};

// The first keyboard player's keys.
constexpr KeyPress KEYBOARD_PRESSES[] = {
    {13, SHELL_BUTTON_ACCEPT, 0}, {32, SHELL_BUTTON_ACCEPT, 0}, {8, SHELL_BUTTON_BACK, 0},
    {38, SHELL_BUTTON_UP, 0},     {40, SHELL_BUTTON_DOWN, 0},   {37, SHELL_BUTTON_LEFT, 0},
    {39, SHELL_BUTTON_RIGHT, 0},  {80, SHELL_BUTTON_START, 0},  {67, SHELL_BUTTON_EXTRA, 0},
    {86, SHELL_BUTTON_EXTRA, 1},  {82, SHELL_BUTTON_EXTRA, 4},
};

// The numeric keypad: the second keyboard player (pad 1).
constexpr KeyPress KEYPAD_PRESSES[] = {
    {0x60, SHELL_BUTTON_ACCEPT, 0}, {0x61, SHELL_BUTTON_BACK, 0},  {0x68, SHELL_BUTTON_UP, 0},
    {0x62, SHELL_BUTTON_DOWN, 0},   {0x64, SHELL_BUTTON_LEFT, 0},  {0x66, SHELL_BUTTON_RIGHT, 0},
    {0x67, SHELL_BUTTON_EXTRA, 0},  {0x69, SHELL_BUTTON_EXTRA, 1}, {0x63, SHELL_BUTTON_EXTRA, 4},
};

// Direction code n to the front-end press (codes 10 and 13 are never produced).
constexpr KeyPress CODE_PRESSES[] = {
    {1, SHELL_BUTTON_UP, 0},     {2, SHELL_BUTTON_DOWN, 0},   {3, SHELL_BUTTON_LEFT, 0},
    {4, SHELL_BUTTON_RIGHT, 0},  {5, SHELL_BUTTON_ACCEPT, 0}, {6, SHELL_BUTTON_BACK, 0},
    {7, SHELL_BUTTON_START, 0},  {8, SHELL_BUTTON_EXTRA, 0},  {9, SHELL_BUTTON_EXTRA, 1},
    {10, SHELL_BUTTON_EXTRA, 2}, {11, SHELL_BUTTON_EXTRA, 3}, {12, SHELL_BUTTON_EXTRA, 4},
    {13, SHELL_BUTTON_EXTRA, 5},
};

// The code is a direction code in BUTTON_CODES but a mask bit in HELD_BITS.
struct ButtonCode {
  uint32_t button;
  int code;
};

// Pad buttons that press on their down edge, in the order they are looked at.
constexpr ButtonCode BUTTON_CODES[] = {
    {PAD_UP, PAD_DIR_UP},         {PAD_DOWN, PAD_DIR_DOWN},     {PAD_LEFT, PAD_DIR_LEFT},
    {PAD_RIGHT, PAD_DIR_RIGHT},   {PAD_OPTIONS, PAD_DIR_OPTIONS}, {PAD_R2, PAD_DIR_R2},
    {PAD_L2, PAD_DIR_L2},         {PAD_CROSS, PAD_DIR_CROSS},   {PAD_CIRCLE, PAD_DIR_CIRCLE},
    {PAD_SQUARE, PAD_DIR_SQUARE}, {PAD_TRIANGLE, PAD_DIR_TRIANGLE},
};

// Pad 0's buttons in the held mask.
constexpr ButtonCode HELD_BITS[] = {
    {PAD_UP, 1},       {PAD_DOWN, 2},  {PAD_LEFT, 4}, {PAD_RIGHT, 8},
    {PAD_OPTIONS, 16}, {PAD_SHARE, 32}, {PAD_R2, 64}, {PAD_L2, 128},
};

PadDirectionState g_directions[PAD_MAX_PLAYERS];

// One stick axis: 0, or the code of a new press.
int axis_step(uint8_t* latched, float* reference, float raw, int negative_code, int positive_code) {
  // The reference trails the stick so that a second push counts without a return to the centre.
  // Taking 0.25 for both rest and swing, purely as an illustration: 0.6 presses, 0.9 raises the
  // reference, falling to 0.6 releases the latch, and 0.9 presses again.
  const float v = pad_dead_zone(raw);
  const float s = v < 0.0f ? -1.0f : 1.0f;
  const float m = v * s;
  // Near the centre, or when the stick has crossed to the other side, tracking starts afresh from
  // the rest value of the current side.
  if (m < PAD_DIR_REST || *reference * s < PAD_DIR_REST) {
    *reference = PAD_DIR_REST * s;
    *latched = 0;
    return 0;
  }
  const float d = m - *reference * s;
  if (d > PAD_DIR_SWING && !*latched) {
    *latched = 1;
    *reference = v;
    return v >= 0.0f ? positive_code : negative_code;
  }
  if (d < -PAD_DIR_SWING) *latched = 0;
  // While latched the reference follows the stick outwards to its peak; once released it follows
  // it inwards to its lowest point.
  if (*latched) {
    if (m > *reference * s) *reference = v;
  } else if (m < *reference * s) {
    *reference = v;
  }
  return 0;
}

// Codes other than the four directions give 0, so buttons such as cross never repeat. A stick
// counts as held while its axis is latched on the matching side; up is negative.
int still_held(const PadDirectionState* s, uint32_t buttons) {
  switch (s->held_code) {
    case PAD_DIR_UP: return (buttons & PAD_UP) || (s->y_latched && s->y_reference < -PAD_DIR_REST);
    case PAD_DIR_DOWN: return (buttons & PAD_DOWN) || (s->y_latched && s->y_reference > PAD_DIR_REST);
    case PAD_DIR_LEFT: return (buttons & PAD_LEFT) || (s->x_latched && s->x_reference < 0.0f);
    case PAD_DIR_RIGHT: return (buttons & PAD_RIGHT) || (s->x_latched && s->x_reference > 0.0f);
    default: return 0;
  }
}

int pressed(const WindowState* w, int key) { return key >= 0 && key < WINDOW_KEY_COUNT && w->pressed[key]; }

}  // namespace

int pad_directions_step(PadDirectionState* s, const PadState* now, const PadState* before, int present, float step) {
  // A missing pad loses its held direction, so it cannot go on repeating when it comes back.
  if (!present) {
    s->held_code = 0;
    return 0;
  }
  int codes[2 + sizeof BUTTON_CODES / sizeof BUTTON_CODES[0]];
  int n = 0;
  codes[n++] = axis_step(&s->x_latched, &s->x_reference, now->lx, PAD_DIR_LEFT, PAD_DIR_RIGHT);
  codes[n++] = axis_step(&s->y_latched, &s->y_reference, now->ly, PAD_DIR_UP, PAD_DIR_DOWN);
  // A button counts on the step it goes down, when it is set now and was not set before.
  for (const ButtonCode& b : BUTTON_CODES)
    codes[n++] = (now->buttons & b.button) && !(before->buttons & b.button) ? b.code : 0;
  int result = 0;
  for (int i = 0; i < n; i++) {
    if (!codes[i]) continue;
    // Pressing the code already held keeps its start time. With several new codes in one step all
    // of them are reported, but the last in the list becomes the held one.
    if (codes[i] != s->held_code) {
      s->held_code = codes[i];
      s->held_start = s->clock;
    }
    s->last_press = s->clock;
    // Code 3 sets bit 3, value 8, which frontend_feed_presses finds again with bits >> 3 & 1.
    result |= 1 << codes[i];
  }
  s->clock += step;
  if (!s->held_code) return result;
  if (!still_held(s, now->buttons)) {
    s->held_code = 0;
    s->held_start = s->last_press = s->clock;
    return result;
  }
  // A repeat needs both the initial delay since the hold began and the interval since the last
  // press or repeat.
  if (s->clock - s->held_start >= PAD_REPEAT_DELAY && s->clock - s->last_press >= PAD_REPEAT_INTERVAL) {
    s->last_press = s->clock;
    result |= 1 << s->held_code;
  }
  return result;
}

// A call advances the pad's clock and latches, so a second call in the same frame would hurry the
// repeats and report button edges twice.
int pad_stick_directions(int pad, float step) {
  if (pad < 0 || pad >= PAD_MAX_PLAYERS) return 0;
  const int present = pads_enabled && (g_pad_mask >> pad & 1u);
  return pad_directions_step(&g_directions[pad], &g_pads[pad], &g_pads_previous[pad], present, step);
}

void pad_directions_reset() { std::memset(g_directions, 0, sizeof g_directions); }

// The bits match HELD_BITS: left is 4, right is 8, and F2 gives 64 + 128 = 192.
uint32_t frontend_keyboard_held(const WindowState* w) {
  uint32_t held = 0;
  if (w->held[37]) held |= 4;
  if (w->held[39]) held |= 8;
  if (w->held[113]) held |= 64 | 128;  // F2 stands for both triggers
  return held;
}

void frontend_feed_presses(Shell* shell, const WindowState* w, float step) {
  // A key that the card dialog took as typing must not act as a button too: C would otherwise
  // enter a letter and also press the extra button.
  uint8_t consumed[WINDOW_KEY_COUNT] = {};
  if (std::strcmp(shell_screen_name(shell), "MemoryCard") == 0) {
    for (int key = 'A'; key <= 'Z'; key++)
      if (pressed(w, key) && shell_type_char(shell, key)) consumed[key] = 1;
    for (int key = '0'; key <= '9'; key++)
      if (pressed(w, key) && shell_type_char(shell, key)) consumed[key] = 1;
    // Enter and backspace are offered as typing first; if the dialog declines them they still work
    // as accept and back.
    if (pressed(w, 13) && shell_type_char(shell, 13)) consumed[13] = 1;
    if (pressed(w, 8) && shell_type_char(shell, 8)) consumed[8] = 1;
  }
  for (const KeyPress& k : KEYBOARD_PRESSES)
    if (pressed(w, k.key) && !consumed[k.key]) shell_press_pad0(shell, k.button, k.argument);
  for (const KeyPress& k : KEYPAD_PRESSES)
    if (pressed(w, k.key)) shell_press(shell, k.button, k.argument, 1);
  for (int pad = 0; pad < PAD_MAX_PLAYERS; pad++) {
    const int bits = pad_stick_directions(pad, step);
    for (const KeyPress& c : CODE_PRESSES)
      if (bits >> c.key & 1) shell_press(shell, c.button, c.argument, pad);
  }
  // The keyboard and pad 0 share one mask. It is sent even when empty, so that the shell learns of
  // releases.
  uint32_t held = frontend_keyboard_held(w);
  float analog = 0.0f;
  if (pads_enabled && (g_pad_mask & 1u)) {
    for (const ButtonCode& b : HELD_BITS)
      if (g_pads[0].buttons & b.button) held |= (uint32_t)b.code;
    analog = pad_dead_zone(g_pads[0].lx);
  }
  shell_set_held(shell, analog, held);
}

void shell_feed_input(GameRecord* g, const WindowState* w, float step) {
  Shell* shell = g->frontend_shell;
  if (!shell) return;
  // Presses go in before the tick so that they count in this frame, and events are handled after
  // it so that what the tick queued is performed at once.
  frontend_feed_presses(shell, w, step);
  frontend_push_display(g);
  frontend_update_card_space(g, step);
  shell_tick(shell, step);
  frontend_update_gui_effects(g, shell, step);
  if (frontend_handle_events(g)) g->start_request = 1;
}
