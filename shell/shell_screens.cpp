/*
 * Loads the front-end documents and runs them by messages: INIT to each after loading, ENTER and
 * LEAVE around a switch, TICK to the current one, and button codes through the same
 * shell_screen_message call. A press goes to the topmost layer: loading swallows it, then the
 * victory sequence, then an open card dialog, then the current screen. shell_tick keeps a fixed
 * order of fades, screen tick, idle timer, card dialog, loading, effect requests and layout, and
 * does none of that while the victory sequence runs. When that sequence ends, the press or tick
 * that ended it calls shell_load_screens, which must have run before screens fade or tick.
 */
#include "shell/shell_screens.h"

#include "gui/gui_layout.h"
#include "gui/gui_markup.h"
#include "gui/gui_resources.h"
#include "shell/card_dialog.h"
#include "shell/front_screens.h"
#include "shell/options_screen.h"
#include "shell/screen_handler.h"
#include "shell/shell.h"
#include "shell/shell_loading.h"

#include <cstdio>
#include <cstring>

namespace {

const char* const SCREEN_NAMES[SHELL_SCREEN_COUNT] = {"AttractMode",   "MainMenu",   "MonsterSelect",
                                                      "MonsterSheet",  "CitySelect", "Options"};
// Indexed like SCREEN_NAMES and handed to gui_load_document as its last argument, so both tables
// must keep the order of the ShellScreen values.
const uint32_t SCREEN_EXTRA[SHELL_SCREEN_COUNT] = {16, 16, 16, 960, 16, 128};

// Program-wide, as the self-running navigation is: it survives the shell.
const int SELF_RUNNING_PERIOD = 5;
// Counted down once per tick and tested before the decrement: from 5 it reads 5, 4, 3, 2, 1, 0, so
// a press comes on the sixth tick.
int g_self_running_countdown = SELF_RUNNING_PERIOD;
// Set once g_pair holds the monsters to pick, so that repeated presses on MonsterSelect chase the
// same two. The final branch of self_running_press, reached from screens such as CitySelect or
// Loading, clears it for the next pair.
int g_pair_latch = 0;
int32_t g_pair[2] = {0, 0};

// Null for a screen number out of range, such as the -1 held before the first entry, and for a
// document that did not load; callers skip the fade or layout then.
GuiNode* screen_root(const Shell* s, int32_t screen) {
  if (screen < 0 || screen >= SHELL_SCREEN_COUNT || !s->screens[screen]) return nullptr;
  return s->screens[screen]->root;
}

// Never below 1: 4 players with 3 bots give 1, and 2 players with 2 bots also give 1, so pad 0
// passes the count test in pad_allowed.
int humans(const Shell* s) {
  const int n = s->start.players - s->start.bots;
  return n > 1 ? n : 1;
}

// The pad must be both below the human count and set in active_pads. With two humans and
// active_pads 0b101, pad 0 passes, pad 1 lacks its bit and pad 2 is beyond the count.
int pad_allowed(const Shell* s, int pad) {
  return pad >= 0 && pad < 4 && pad < humans(s) && (s->active_pads & (1u << pad)) != 0;
}

// The phase and the step base are set before shell_goto_screen, because that call sends the ENTER
// message at once. A pending movie is used up here: movie 3 gives step base 131 and leaves -1
// behind.
void idle_timeout(Shell* s) {
  s->idle_timer = 0.0f;
  s->change_monster = s->level_complete = s->quit_to_menu = 0;
  s->phase = SHELL_PHASE_ATTRACT;
  if (s->pending_attract_movie >= 0) {
    s->attract_step_base = s->pending_attract_movie + 128;
    s->pending_attract_movie = -1;
  } else {
    s->attract_step_base = -1;
  }
  shell_goto_screen(s, SHELL_SCREEN_ATTRACT);
}

// Three regimes: in the attract, game start and loading states the timer runs down to 0 without
// consequence; in the states below it is held full; otherwise it counts down and times out.
void tick_idle(Shell* s, float dt) {
  if (s->phase == SHELL_PHASE_ATTRACT || s->phase == SHELL_PHASE_GAME_START || s->loading.active) {
    s->idle_timer = s->idle_timer - dt > 0.0f ? s->idle_timer - dt : 0.0f;
    return;
  }
  // True after returning from a campaign that goes on with a new monster or the next city;
  // choosing to quit to the menu cancels the second case only.
  const int after_campaign = s->returned && s->start.type == GAME_TYPE_CAMPAIGN &&
                             (s->change_monster || (s->level_complete && !s->quit_to_menu));
  if (s->phase == SHELL_PHASE_VICTORY || (s->phase == SHELL_PHASE_FIRST_START && s->card.mode == CARD_DIALOG_CLOSED) ||
      s->current_screen == SHELL_SCREEN_OPTIONS || after_campaign) {
    s->idle_timer = SHELL_IDLE_SECONDS;
    return;
  }
  // A pending attract movie makes the countdown start from 0, so the timeout comes on this very
  // tick, even with a dt of 0.
  const float start = s->pending_attract_movie >= 0 ? 0.0f : s->idle_timer;
  s->idle_timer = start - dt;
  if (s->idle_timer > 0.0f) return;
  if (s->card.mode == CARD_DIALOG_CLOSED) {
    idle_timeout(s);
    return;
  }
  // With the dialog open, the dialog decides whether the timeout goes ahead. If it declines, the
  // timer stays at 0 and the question is put again next tick unless something refills the timer.
  s->idle_timer = 0.0f;
  if (card_dialog_idle_timeout(s)) idle_timeout(s);
}

// Effect widgets turn their start and stop requests into the bits the effect code acts on.
void effect_requests(GuiDocument* doc) {
  if (!doc || !doc->nodes) return;
  for (int32_t i = 0; i < doc->node_count; i++) {
    GuiNode* n = &doc->nodes[i];
    if (n->type != GUI_NODE_SCENE || n->scene_kind != GUI_SCENE_EFFECT) continue;
    // A start request stays pending until the widget has collected a frame. When start and stop
    // are both set and the start is taken, the stop is handled on the next call.
    if ((n->scene_flags & GUI_SCENE_FLAG_START_REQUESTED) && n->collected_frames >= 1) {
      n->scene_flags = (n->scene_flags & ~GUI_SCENE_FLAG_START_REQUESTED) | GUI_SCENE_FLAG_EFFECT_ON;
    } else if (n->scene_flags & GUI_SCENE_FLAG_STOP_ASKED) {
      n->scene_flags &= ~GUI_SCENE_FLAG_STOP_ASKED;
      // Stopping matters only to an effect that is on; for one that is off the request is simply
      // dropped.
      if (n->scene_flags & GUI_SCENE_FLAG_EFFECT_ON) n->scene_flags |= GUI_SCENE_FLAG_STOP_REQUEST;
    }
  }
}

// Waits for a panel to finish fading in; 1 while it is visible at all.
int panel_showing(GuiNode* root, const char* name, int* ready) {
  GuiNode* w = root ? gui_find_node(root, name) : nullptr;
  if (!w || !(w->alpha > 0.0f)) return 0;
  *ready = w->alpha >= 1.0f;
  return 1;
}

// Steers towards one choice, one press per call: list entry 1 in "NumPlayers", then entry 0 in
// "NumBots". From players entry 3 the presses are UP, UP, ACCEPT; from entry 0 or no list, DOWN. A
// panel still fading in gets no press.
void self_running_main_menu(Shell* s, GuiNode* root) {
  s->cheat_flags |= CHEAT_ALL_MONSTERS;
  shell_push_event(s, SHELL_EV_CHEATS, (int32_t)s->cheat_flags, (float)s->cheat_digit, "");
  int ready = 0;
  if (panel_showing(root, "NumPlayers", &ready)) {
    if (!ready) return;
    const GuiNode* list = s->menus.players_list;
    const int sel = list ? list->list_selection : -1;
    shell_press_pad0(s, sel == 1 ? SHELL_BUTTON_ACCEPT : sel > 1 ? SHELL_BUTTON_UP : SHELL_BUTTON_DOWN, 0);
  } else if (panel_showing(root, "NumBots", &ready)) {
    if (!ready) return;
    const GuiNode* list = s->menus.bots_list;
    shell_press_pad0(s, list && list->list_selection > 0 ? SHELL_BUTTON_UP : SHELL_BUTTON_ACCEPT, 0);
  } else {
    // The entry's colour tells where the menu stands: RIGHT is pressed while "campaign" has more
    // red than green, ACCEPT otherwise or when there is no such widget.
    const GuiNode* campaign = gui_find_node(root, "campaign");
    shell_press_pad0(s, campaign && campaign->color[0] > campaign->color[1] ? SHELL_BUTTON_RIGHT : SHELL_BUTTON_ACCEPT,
                     0);
  }
}

// Player p's card: accept when it shows the wanted monster, else browse right.
void self_running_card(Shell* s, GuiNode* root, int player, int32_t monster) {
  char name[16];
  std::snprintf(name, sizeof name, "Player%d", player);
  GuiNode* table = gui_find_node(root, "2 Player");
  GuiNode* card = table ? gui_find_node(table->first_child, name) : nullptr;
  GuiNode* text = card ? gui_find_node(card->first_child, "name") : nullptr;
  const char* key = shell_monster_name(s, monster);
  const char* wanted = gui_lookup_string(&s->gui, key);
  char missing[64];
  // Without a string for the key, the card's text is compared with the key wrapped as "0x KEY x0"
  // instead.
  if (!wanted) {
    std::snprintf(missing, sizeof missing, "0x %s x0", key);
    wanted = missing;
  }
  const int same = text && std::strcmp(text->text, wanted) == 0;
  shell_press(s, same ? SHELL_BUTTON_ACCEPT : SHELL_BUTTON_RIGHT, 0, player);
}

// Chooses the document on top in the same spirit as shell_press, but with the card dialog first,
// and then decides the press by its name.
void self_running_press(Shell* s) {
  const GuiDocument* doc;
  const char* name;
  if (s->card.mode != CARD_DIALOG_CLOSED) {
    doc = s->card.document;
    name = "MemoryCard";
  } else if (s->loading.active) {
    doc = s->loading.document;
    name = "Loading";
  } else if (s->victory.active) {
    doc = s->victory.document;
    name = "Victory";
  } else {
    doc = s->current_screen >= 0 && s->current_screen < SHELL_SCREEN_COUNT ? s->screens[s->current_screen] : nullptr;
    name = shell_screen_title(s->current_screen);
  }
  // Nothing is pressed until the document has faded in completely; the next try comes when the
  // countdown has run out again.
  if (!doc || !doc->root || !(doc->root->alpha >= 1.0f)) return;
  if (!std::strcmp(name, "AttractMode")) {
    shell_press_pad0(s, SHELL_BUTTON_START, 0);
  } else if (!std::strcmp(name, "MemoryCard")) {
    shell_press_pad0(s, SHELL_BUTTON_BACK, 0);
  } else if (!std::strcmp(name, "MainMenu")) {
    self_running_main_menu(s, doc->root);
  } else if (!std::strcmp(name, "MonsterSelect")) {
    if (!g_pair_latch) {
      shell_next_monster_pair(s->monster_count, g_pair);
      g_pair_latch = 1;
    }
    if (s->menus.seated_count != 2) return;
    if (!(s->menus.chosen_mask & 1)) self_running_card(s, doc->root, 0, g_pair[0]);
    // The seat count is tested again because the press for player 0 is handled at once and may
    // have changed the menu.
    if (s->menus.seated_count == 2 && !(s->menus.chosen_mask & 2)) self_running_card(s, doc->root, 1, g_pair[1]);
  } else {
    g_pair_latch = 0;
    shell_press_pad0(s, SHELL_BUTTON_ACCEPT, 0);
  }
}

}  // namespace

int shell_fade_rate(GuiFadeList* list, const GuiNode* widget, float rate) {
  for (int32_t i = 0; i < list->count; i++)
    if (list->widgets[i] == widget) {
      list->rates[i] = rate;
      return 1;
    }
  return 0;
}

void shell_widget_color(GuiNode* w, float r, float g, float b, float a) {
  if (!w) return;
  float* dst = w->type == GUI_NODE_TEXT ? w->text_color : w->color;
  dst[0] = r;
  dst[1] = g;
  dst[2] = b;
  dst[3] = a;
  if (w->type == GUI_NODE_TEXT) w->text_color_flag = 1;
}

GuiNode* shell_widget_below(GuiNode* w, const char* name) {
  return w && w->first_child ? gui_find_node(w->first_child, name) : nullptr;
}

// An index of 0 or below yields the first child.
GuiNode* shell_widget_child(GuiNode* w, int index) {
  GuiNode* c = w ? w->first_child : nullptr;
  for (int i = 0; c && i < index; i++) c = c->next_sibling;
  return c;
}

void shell_widget_show(GuiNode* w, int visible) {
  if (w) w->visible = visible ? 1 : 0;
}

const char* shell_screen_title(int32_t screen) {
  return screen >= 0 && screen < SHELL_SCREEN_COUNT ? SCREEN_NAMES[screen] : "";
}

void shell_self_running_reset() {
  g_self_running_countdown = SELF_RUNNING_PERIOD;
  g_pair_latch = 0;
  g_pair[0] = g_pair[1] = 0;
  shell_monster_pair_reset();
}

void shell_load_screens(Shell* s) {
  if (!s || s->screens_loaded || !s->bundle_loaded[0]) return;
  // Set before the loading, so a document that fails to load is not tried again; its entry is then
  // passed over by screen_root.
  s->screens_loaded = 1;
  s->current_screen = -1;
  s->active_pads = 1;
  Bundle* shell_bdp = &s->bundles[0];
  // The extended bundle replaces the shell's only for the consecutive screens MonsterSelect to
  // CitySelect, and only when it is both enabled and loaded.
  Bundle* card_bundle = s->extended_content && s->extended_loaded[0] ? &s->extended[0] : shell_bdp;
  for (int i = 0; i < SHELL_SCREEN_COUNT; i++) {
    char name[32];
    std::snprintf(name, sizeof name, "%s.ifc", SCREEN_NAMES[i]);
    const int from_extended = i >= SHELL_SCREEN_MONSTER_SELECT && i <= SHELL_SCREEN_CITY_SELECT;
    s->screens[i] = gui_load_document(&s->gui, from_extended ? card_bundle : shell_bdp, name, SCREEN_EXTRA[i]);
  }
  for (int i = 0; i < SHELL_SCREEN_COUNT; i++) shell_screen_message(s, (uint32_t)i, SHELL_MSG_INIT, 0, 0, 0.0f);
  // All roots are set to faded out first, so that only the start screen chosen below is shown.
  for (int i = 0; i < SHELL_SCREEN_COUNT; i++)
    if (GuiNode* root = screen_root(s, i)) gui_fade_set(&s->screen_fades, root, 0);

  int32_t start = SHELL_SCREEN_MAIN_MENU;
  if (s->phase == SHELL_PHASE_FIRST_START || s->phase == SHELL_PHASE_ATTRACT) {
    start = SHELL_SCREEN_ATTRACT;
  } else if (!s->quit_to_menu && (s->change_monster || s->level_complete)) {
    // A change of monster wins over a completed level. Both returns open all pads, where a fresh
    // start listens to pad 0 alone.
    start = s->change_monster ? SHELL_SCREEN_MONSTER_SELECT : SHELL_SCREEN_CITY_SELECT;
    s->active_pads = 0xFFFFFFFFu;
  }
  if (GuiNode* root = screen_root(s, start)) gui_fade_set(&s->screen_fades, root, 1);
  if (s->phase != SHELL_PHASE_FIRST_START && s->phase != SHELL_PHASE_ATTRACT) shell_push_music(s, "Velmo");
  s->current_screen = start;
  shell_screen_message(s, (uint32_t)start, SHELL_MSG_ENTER, 0, 0, 0.0f);
}

// Only fade rates change here; gui_fade_update moves the alpha on later ticks. Going to the
// current screen sets its rate to -1 and then +1, so it ends fading in, and it gets ENTER again
// without LEAVE.
void shell_goto_screen(Shell* s, int32_t screen) {
  if (!s) return;
  if (GuiNode* old_root = screen_root(s, s->current_screen)) shell_fade_rate(&s->screen_fades, old_root, -1.0f);
  if (GuiNode* new_root = screen_root(s, screen)) shell_fade_rate(&s->screen_fades, new_root, 1.0f);
  if (screen != s->current_screen) shell_screen_message(s, (uint32_t)s->current_screen, SHELL_MSG_LEAVE, 0, 0, 0.0f);
  s->current_screen = screen;
  shell_screen_message(s, (uint32_t)screen, SHELL_MSG_ENTER, 0, 0, 0.0f);
}

void shell_press(Shell* s, int button, int argument, int pad) {
  if (!s) return;
  const int card_open = s->card.mode != CARD_DIALOG_CLOSED;
  // Done before the layers are sorted out, so a press that the loading screen swallows still
  // refills the idle timer.
  if (card_open || pad_allowed(s, pad)) s->idle_timer = SHELL_IDLE_SECONDS;
  if (s->loading.active) return;
  if (s->victory.active) {
    if ((button == SHELL_BUTTON_START || button == SHELL_BUTTON_ACCEPT) && s->victory.movie_playing) {
      // Cleared before the step, so that the test after it tells whether the step began another
      // movie.
      s->victory.movie_playing = 0;
      shell_victory_step(s);
      if (s->victory.movie_playing) s->press_flag = 1;
      if (!s->victory.active) shell_load_screens(s);
    }
    return;
  }
  if (!card_open) {
    if (!pad_allowed(s, pad)) return;
    shell_screen_message(s, (uint32_t)s->current_screen, button, argument, pad, 0.0f);
    if (s->attract.movie_playing) s->press_flag = 1;
    return;
  }
  // An open dialog listens to pad 0, and also to the card's own pad when its purpose is 2.
  if (pad != 0 && !(s->card.purpose == 2 && pad == s->card.pad)) return;
  card_dialog_press(s, button, argument, pad);
}

void shell_press_pad0(Shell* s, int button, int argument) { shell_press(s, button, argument, 0); }

void shell_tick(Shell* s, float dt) {
  if (!s) return;
  // Written as a negated comparison so that a NaN becomes 0 as well as a negative step.
  if (!(dt > 0.0f)) dt = 0.0f;
  if ((s->cheat_flags & CHEAT_SELF_RUNNING) && !s->card_only) {
    s->idle_timer = SHELL_IDLE_SECONDS;
    const int before = g_self_running_countdown--;
    if (before == 0) {
      g_self_running_countdown = SELF_RUNNING_PERIOD;
      self_running_press(s);
    }
  }
  s->gui_clock += dt;
  // The flag lives for one tick. A self-running press above comes before this copy, so its flag
  // already shows up as the previous one in this tick.
  s->previous_press_flag = s->press_flag;
  s->press_flag = 0;
  if (s->victory.active) {
    shell_victory_tick(s, dt);
    if (!s->victory.active) shell_load_screens(s);
    return;
  }
  if (s->screens_loaded) {
    gui_fade_update(&s->screen_fades, dt);
    shell_screen_message(s, (uint32_t)s->current_screen, SHELL_MSG_TICK, 0, 0, dt);
    // Tested again because the screen's own tick may have begun the victory sequence.
    if (!s->victory.active) tick_idle(s, dt);
  }
  if (s->card.document && (s->card.mode != CARD_DIALOG_CLOSED || s->card.autosave_icon)) card_dialog_tick(s, dt);
  if (s->loading.active) shell_loading_tick(s, dt);
  // Runs after the screen, card and loading ticks, so that requests they make take effect in the
  // same frame.
  for (int i = 0; i < SHELL_SCREEN_COUNT; i++) effect_requests(s->screens[i]);
  effect_requests(s->card.document);
  effect_requests(s->loading.document);
  for (int i = 0; i < SHELL_SCREEN_COUNT; i++)
    if (GuiNode* root = screen_root(s, i)) gui_layout_sizer(&s->gui, root, dt);
  if (s->card.document && s->card.document->root) gui_layout_sizer(&s->gui, s->card.document->root, dt);
}
