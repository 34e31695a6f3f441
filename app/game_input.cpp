/*
 * Turns key states and pad records into player controls, menu presses, pause openings and
 * attract-demo skips. The input_ functions work only on the data handed to them, while the
 * game_input_ functions fetch the global pads and the game record and send the results to the HUD,
 * shell or session. Keys bring their own pressed flags; a pad press is found by comparing the
 * current record with the previous one. input_map_escape has to run before the others, because it
 * rewrites Escape into keys that they read.
 */
#include "app/game_input.h"

#include "app/frontend_input.h"
#include "app/game_record.h"
#include "app/pads.h"
#include "app/session.h"
#include "app/window.h"
#include "hud/hud.h"
#include "shell/shell.h"
#include "shell/shell_screens.h"
#include "world/flow_director.h"

#include <cstring>

namespace {

const int VK_A = 'A', VK_C = 'C', VK_D = 'D', VK_J = 'J', VK_K = 'K', VK_L = 'L', VK_P = 'P', VK_R = 'R',
          VK_S = 'S', VK_V = 'V', VK_W = 'W';

int numpad(int n) { return VK_NUMPAD0 + n; }

struct KeyButton {
  int key_a;   // layout A (kind 0)
  int key_b;   // layout B (kind 1)
  int button;
};
// The button numbers index the pressed and held arrays of PlayerInput and match those in
// PAD_BUTTONS, so keys and pad feed the same slots.
const KeyButton KEY_BUTTONS[] = {
    {VK_SPACE, VK_NUMPAD0 + 0, 14},  // cross
    {VK_L, VK_NUMPAD0 + 1, 15},      // circle
    {VK_J, VK_NUMPAD0 + 7, 16},      // square
    {VK_K, VK_NUMPAD0 + 9, 17},      // triangle
    {VK_R, VK_NUMPAD0 + 3, 10},      // R2
};

struct PadButton {
  uint32_t bit;
  int button;
};
const PadButton PAD_BUTTONS[] = {
    {PAD_UP, 4},     {PAD_DOWN, 5},     {PAD_LEFT, 6},   {PAD_RIGHT, 7},  {PAD_OPTIONS, 8},   {PAD_SHARE, 9},
    {PAD_R2, 10},    {PAD_L2, 11},      {PAD_R1, 12},    {PAD_L1, 13},    {PAD_CROSS, 14},    {PAD_CIRCLE, 15},
    {PAD_SQUARE, 16}, {PAD_TRIANGLE, 17}, {PAD_R3, 20},  {PAD_L3, 21},
};

struct KeyPress {
  int key;
  int button;
  int argument;
};
const KeyPress RESULTS_KEYS[] = {
    {VK_RETURN, MENU_ACCEPT, 0}, {VK_SPACE, MENU_ACCEPT, 0}, {VK_BACK, MENU_BACK, 0}, {VK_UP, MENU_UP, 0},
    {VK_DOWN, MENU_DOWN, 0},     {VK_LEFT, MENU_LEFT, 0},    {VK_RIGHT, MENU_RIGHT, 0}, {VK_C, MENU_EXTRA, 0},
    {VK_V, MENU_EXTRA, 1},
};
// No C or V while paused: only the results keys have them (a pad's extra buttons reach the graphics page).
const KeyPress PAUSE_KEYS[] = {
    {VK_RETURN, MENU_ACCEPT, 0}, {VK_SPACE, MENU_ACCEPT, 0}, {VK_BACK, MENU_BACK, 0}, {VK_UP, MENU_UP, 0},
    {VK_DOWN, MENU_DOWN, 0},     {VK_LEFT, MENU_LEFT, 0},    {VK_RIGHT, MENU_RIGHT, 0}, {VK_P, MENU_START, 0},
};

// The pads' menu direction bits and the presses they stand for.
struct DirectionPress {
  uint32_t bit;
  int button;
  int argument;
};
// Each bit is 1 shifted left by a direction code: PAD_DIR_UP is 1 and gives 2, PAD_DIR_CROSS is 5
// and gives 32.
const DirectionPress PAD_DIRECTIONS[] = {
    {2, MENU_UP, 0},        {4, MENU_DOWN, 0},      {8, MENU_LEFT, 0},      {16, MENU_RIGHT, 0},   {32, MENU_ACCEPT, 0},
    {64, MENU_BACK, 0},     {128, MENU_START, 0},   {256, MENU_EXTRA, 0},   {512, MENU_EXTRA, 1},  {1024, MENU_EXTRA, 2},
    {2048, MENU_EXTRA, 3},  {4096, MENU_EXTRA, 4},  {8192, MENU_EXTRA, 5},
};

// Covers the action keys of both keyboard layouts besides the menu keys Return, Backspace and P.
const int ATTRACT_KEYS[] = {VK_RETURN, VK_SPACE, VK_BACK, VK_J, VK_K, VK_L, VK_P, VK_R,
                            VK_NUMPAD0 + 0, VK_NUMPAD0 + 1, VK_NUMPAD0 + 3, VK_NUMPAD0 + 7, VK_NUMPAD0 + 9};

// Down now or pressed since the last pump.
int key_down(const WindowState* w, int key) { return w->held[key] || w->pressed[key]; }

int connected(const PadState* p) { return p->kind != PAD_KIND_NONE; }

int pad_pressed(const InputPads* pads, int p, uint32_t bits) {
  return (pads->now[p].buttons & bits) && !(pads->previous[p].buttons & bits);
}

void add_press(MenuInput* out, int button, int argument, int pad) {
  // Presses beyond the limit are dropped; keys are collected before pads, so they get their place
  // first.
  if (out->count >= INPUT_MAX_MENU_PRESSES) return;
  out->presses[out->count++] = {button, argument, pad};
}

// The stronger of the keyboard's and the pad's stick (by squared length) wins.
void stronger_stick(float* x, float* y, float px, float py) {
  // Both axes are replaced together, so the two sources never mix. Keys at (1, 0) have 1 and beat
  // a pad at (0.6, 0.5) with 0.61; a tie keeps the keyboard.
  if (px * px + py * py > *x * *x + *y * *y) {
    *x = px;
    *y = py;
  }
}

}  // namespace

void input_map_escape(WindowState* w, int has_shell, int has_game, int menu_open) {
  if (!w->pressed[VK_ESCAPE]) return;
  // A shell takes Escape as Backspace. In a game it is Backspace with a menu open and P otherwise,
  // which lets the normal pause handling open the menu; with neither, it closes the window.
  if (has_shell) w->pressed[VK_BACK] = 1;
  else if (has_game) w->pressed[menu_open ? VK_BACK : VK_P] = 1;
  else w->close = 1;
}

void input_fill_player(PlayerInput* in, int kind, int slot, const WindowState* w, const InputPads* pads,
                       int menu_open) {
  // Returns before anything is cleared, so a computer player's input stays as it was.
  if (kind == CONTROL_COMPUTER) return;
  std::memset(in->pressed, 0, sizeof in->pressed);
  std::memset(in->held, 0, sizeof in->held);
  // The keyboard kinds assign all four values below. A pad player needs zeros here, or last
  // frame's stick would compete with the new one in stronger_stick.
  if (kind == CONTROL_PAD) in->left_x = in->left_y = in->right_x = in->right_y = 0.0f;

  if (kind == CONTROL_KEYBOARD) {
    // Opposite keys held together cancel out: 1 - 1 = 0.
    in->left_x = (float)(key_down(w, VK_D) - key_down(w, VK_A));
    in->left_y = (float)(key_down(w, VK_S) - key_down(w, VK_W));
    in->right_x = (float)(key_down(w, VK_RIGHT) - key_down(w, VK_LEFT));
    in->right_y = (float)(key_down(w, VK_DOWN) - key_down(w, VK_UP));
  } else if (kind == CONTROL_KEYBOARD2) {
    in->left_x = (float)(key_down(w, numpad(6)) - key_down(w, numpad(4)));
    // Keypad 5 and 2 both mean down, and the || keeps the two together at 1.
    in->left_y = (float)((key_down(w, numpad(5)) || key_down(w, numpad(2))) - key_down(w, numpad(8)));
    in->right_x = (float)(key_down(w, VK_MULTIPLY) - key_down(w, VK_DIVIDE));
    in->right_y = 0.0f;
  }
  if (kind == CONTROL_KEYBOARD || kind == CONTROL_KEYBOARD2) {
    for (const KeyButton& kb : KEY_BUTTONS) {
      int key = kind == CONTROL_KEYBOARD ? kb.key_a : kb.key_b;
      in->pressed[kb.button] = (uint8_t)(w->pressed[key] != 0);
      in->held[kb.button] = (uint8_t)(w->held[key] != 0);
    }
  }

  // The pad in the player's slot also adds to a keyboard player's input. Buttons are only set
  // here, never cleared, so a held key is not lost.
  if (pads && pads->enabled && slot >= 0 && slot < INPUT_MENU_PADS && connected(&pads->now[slot])) {
    const PadState* p = &pads->now[slot];
    for (const PadButton& pb : PAD_BUTTONS) {
      if (p->buttons & pb.bit) in->held[pb.button] = 1;
      if (pad_pressed(pads, slot, pb.bit)) in->pressed[pb.button] = 1;
    }
    stronger_stick(&in->left_x, &in->left_y, pad_dead_zone(p->lx), pad_dead_zone(p->ly));
    stronger_stick(&in->right_x, &in->right_y, pad_dead_zone(p->rx), pad_dead_zone(p->ry));
  }

  // An open menu takes the presses away from the monster, but held buttons and sticks remain.
  if (menu_open) std::memset(in->pressed, 0, sizeof in->pressed);
}

void input_menu_collect(const WindowState* w, int results_open, const uint32_t dirs[INPUT_MENU_PADS], float pad1_x,
                        uint32_t pad1_menu, MenuInput* out) {
  std::memset(out, 0, sizeof *out);
  const KeyPress* keys = results_open ? RESULTS_KEYS : PAUSE_KEYS;
  size_t key_count = results_open ? sizeof RESULTS_KEYS / sizeof *RESULTS_KEYS : sizeof PAUSE_KEYS / sizeof *PAUSE_KEYS;
  // Key presses carry pad -1, which game_input_menus uses to tell them from those of pads 0 and
  // up.
  for (size_t i = 0; i < key_count; i++)
    if (w->pressed[keys[i].key]) add_press(out, keys[i].button, keys[i].argument, -1);
  // A null dirs skips the pads altogether.
  for (int p = 0; p < INPUT_MENU_PADS && dirs; p++)
    for (const DirectionPress& d : PAD_DIRECTIONS)
      if (dirs[p] & d.bit) add_press(out, d.button, d.argument, p);
  // The slider follows what is held rather than pressed, so it keeps moving. With the results open
  // its values stay zero from the memset.
  if (!results_open) {
    out->slider_x = pad1_x;
    out->slider_left = (pad1_menu & PAD_MENU_LEFT) || w->held[VK_LEFT];
    out->slider_right = (pad1_menu & PAD_MENU_RIGHT) || w->held[VK_RIGHT];
  }
}

int input_pause_opener(const WindowState* w, const InputPads* pads) {
  // The keyboard is asked first, then the pads in order, so the lowest pad wins when several press
  // at once.
  if (w->pressed[VK_RETURN] || w->pressed[VK_P]) return INPUT_PAUSE_KEYBOARD;
  if (!pads || !pads->enabled) return -1;
  for (int p = 0; p < INPUT_MENU_PADS; p++)
    if (connected(&pads->now[p]) && pad_pressed(pads, p, PAD_OPTIONS)) return p;
  return -1;
}

int input_attract_skip(const WindowState* w, const InputPads* pads) {
  for (int key : ATTRACT_KEYS)
    if (w->pressed[key]) return 1;
  if (!pads) return 0;
  // Keeps only the bits that are newly set: 6 now and 2 before leaves 4, so a button held since
  // earlier does not skip.
  for (int p = 0; p < INPUT_MENU_PADS; p++)
    if (connected(&pads->now[p]) && (pads->now[p].buttons & ~pads->previous[p].buttons)) return 1;
  return 0;
}

namespace {

int menu_open(const GameRecord* g, int* results) {
  *results = g->play.world.main_hud && results_is_open(g->play.world.main_hud);
  return *results || (g->play.world.main_hud && pause_is_open(g->play.world.main_hud));
}

}  // namespace

void game_input_menus(GameRecord* g, const WindowState* w, float dt) {
  int results;
  if (!menu_open(g, &results)) {
    // Returning here keeps the press that opens the menu from also acting inside it during the
    // same call.
    game_input_pause_opening(g, w);
    return;
  }
  uint32_t dirs[INPUT_MENU_PADS];
  // Each pad is read once per call, since the step advances its auto-repeat timing.
  for (int p = 0; p < INPUT_MENU_PADS; p++) dirs[p] = (uint32_t)pad_stick_directions(p, dt);
  MenuInput in;
  input_menu_collect(w, results, dirs, pad1_stick_x(), pad1_menu_buttons(), &in);
  for (int i = 0; i < in.count; i++) {
    const MenuPress* m = &in.presses[i];
    // Asked for each press: a press that closes the dialog sends the next ones to the HUD.
    const int card = results && shell_card_dialog_open(g->play.overlay_shell);
    if (card && m->pad < 0) shell_press_pad0(g->play.overlay_shell, m->button, m->argument);
    else if (card) shell_press(g->play.overlay_shell, m->button, m->argument, m->pad);
    else if (m->pad < 0) pause_input_simple(g->play.world.main_hud, m->button, m->argument);
    else pause_input(g->play.world.main_hud, m->button, m->argument, m->pad);
  }
  // Sent on each call, even with nothing held, so the pause menu also learns when the slider keys
  // are let go.
  if (!results) pause_set_state(g->play.world.main_hud, in.slider_x, in.slider_left, in.slider_right);
}

void game_input_pause_opening(GameRecord* g, const WindowState* w) {
  if (!g->play.game_camera_flag || !g->play.world.main_hud) return;
  InputPads pads = {g_pads, g_pads_previous, pads_enabled};
  const int opener = input_pause_opener(w, &pads);
  // The keyboard has no pad number and opens the menu as index 0.
  if (opener == INPUT_PAUSE_KEYBOARD) session_open_pause_menu(g, 0);
  else if (opener >= 0) session_open_pause_menu(g, opener);
}

void game_input_attract_skip(GameRecord* g, const WindowState* w) {
  if (!g->play.attract_demo) return;
  InputPads pads = {g_pads, g_pads_previous, pads_enabled};
  // Only asks for the skip; the flow director carries it out.
  if (input_attract_skip(w, &pads)) flow_request_skip(g->play.world.flow);
}

void game_input_players(GameRecord* g, const WindowState* w, int menu_open) {
  InputPads pads = {g_pads, g_pads_previous, pads_enabled};
  int players = g->play.world.player_count < 0 ? 0 : g->play.world.player_count > GAME_MAX_PLAYERS ? GAME_MAX_PLAYERS : g->play.world.player_count;
  for (int i = 0; i < players; i++) {
    MonsterSlot* slot = &g->play.slots[i];
    // Player i is paired with pad i, whatever the control kind.
    input_fill_player(&slot->input, slot->control_kind, i, w, &pads, menu_open);
  }
}
