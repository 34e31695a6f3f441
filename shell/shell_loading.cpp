/*
 * Steps the loading screen from sliding picture to text fade to the start request, and plays the
 * two victory movies one after the other. Both sequences keep their state in the shell and are
 * advanced by per-frame ticks; requests leave only through the event queue. The movie functions at
 * the end serve whichever of victory or attract is running: a reported start makes the remaining
 * time practically endless, and a reported end sets it to zero so that a later tick can move on.
 */
#include "shell/shell_loading.h"

#include "data/archive.h"
#include "gui/gui_markup.h"
#include "shell/shell.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* const BUTTON_SOUNDS[SHELL_LOADING_BUTTONS] = {
    "LD DPad Up",   "LD DPad Down",  "LD DPad Left", "LD DPad Right", "LD Start", "LD Back",
    "LD RTrigger",  "LD LTrigger",   "LD RShoulder", "LD LShoulder",  "LD A",     "LD B",
    "LD X",         "LD Y",          "LD W",         "LD Z",          "LD RThumb", "LD LThumb"};

// So large that subtracting frame times leaves the float unchanged; only shell_movie_over ends
// such a movie.
const float MOVIE_RUNS_UNTIL_REPORTED = 1e30f;

// Places the loading picture: position, scale, and a turn by `angle` radians in the screen plane
// (for the 2-D matrix and, when the widget has one, the 3-D matrix).
void place_image(GuiNode* w, float x, float y, float scale, float angle, int turned) {
  if (!w) return;
  w->x = x;
  w->y = y;
  w->z = 0.0f;
  w->scale = scale;
  const float c = std::cos(angle), sn = std::sin(angle);
  // An unturned picture gets the identity whatever angle is passed.
  w->rotation[0] = turned ? c : 1.0f;
  w->rotation[1] = turned ? sn : 0.0f;
  w->rotation[2] = turned ? -sn : 0.0f;
  w->rotation[3] = turned ? c : 1.0f;
  w->transform_2d = turned;
  w->hscale_flag = 0;
  if (w->transform_3d) {
    const float m[9] = {w->rotation[0], w->rotation[1], 0, w->rotation[2], w->rotation[3], 0, 0, 0, 1};
    std::memcpy(w->matrix, m, sizeof m);
    w->scale_3d = scale;
  }
}

void set_alpha(GuiNode* w, float alpha) {
  if (w) w->alpha = alpha;
}

// At most 16 characters of the city name go into the file name. The buffer is freed here only when
// the bundle fails to open; the cleared record then holds no stale pointers. An opened bundle also
// joins the GUI context's list if there is room.
GuiDocument* load_city_document(Shell* s) {
  ShellLoading* l = &s->loading;
  char name[64];
  std::snprintf(name, sizeof name, "Loading_%.16s.bdp", s->start.city_name);
  uint32_t size = 0;
  uint8_t* buffer = archive_read(s->archive, name, &size);
  if (!buffer) return nullptr;
  if (bundle_open(&l->city_bundle, buffer, size) != 0) {
    std::free(buffer);
    std::memset(&l->city_bundle, 0, sizeof l->city_bundle);
    return nullptr;
  }
  l->city_bundle.dump_label = "Shell";
  l->city_bundle_loaded = 1;
  if (s->gui.bundle_count < GUI_MAX_BUNDLES) s->gui.bundles[s->gui.bundle_count++] = &l->city_bundle;
  return gui_load_document(&s->gui, &l->city_bundle, "loading.ifc", 0);
}

// Sounds each button once per press: the bit in held_sounded blocks repeats until release clears
// it. With a full queue the bit is set all the same, so that press stays silent instead of
// sounding late.
void button_sounds(Shell* s) {
  ShellLoading* l = &s->loading;
  for (int bit = 0; bit < SHELL_LOADING_BUTTONS; bit++) {
    const uint32_t m = 1u << bit;
    if (!(s->held_mask & m)) {
      l->held_sounded &= ~m;
    } else if (!(l->held_sounded & m)) {
      if (s->event_count < SHELL_MAX_EVENTS) shell_push_sound(s, BUTTON_SOUNDS[bit]);
      l->held_sounded |= m;
    }
  }
}

}  // namespace

void shell_show_loading(Shell* s) {
  if (!s || s->loading.active) return;
  ShellLoading* l = &s->loading;
  shell_push_music(s, "");
  l->document = load_city_document(s);
  // Bundle 5 is "Loading", the generic screen used when the city has none of its own.
  if (!l->document && s->bundle_loaded[5]) l->document = gui_load_document(&s->gui, &s->bundles[5], "loading_shell.ifc", 0);
  l->active = 1;
  l->phase = 0;
  l->dots_count = 0;
  l->start_posted = 0;
  l->phase_clock = l->dots_clock = 0.0f;
  // Buttons already down, such as the one that confirmed the last choice, count as sounded until
  // they are released.
  l->held_sounded = s->held_mask;
  // Phase stays 0 without a document, so the first tick falls through to the branch that posts the
  // start and the game still begins.
  if (!l->document) return;
  GuiNode* root = l->document->root;
  if (root) {
    GuiNode* first = root->first_child;
    l->image = gui_find_node(first, "loading_image");
    l->text = gui_find_node(first, "loading_text");
    l->fill = gui_find_node(first, "loading_fill");
    l->dots = gui_find_node(first, "DotsText");
    l->progress = gui_find_node(first, "ProgressText");
    l->no_intro = gui_find_node(first, "bNoIntro") != nullptr;
    set_alpha(l->image, 1.0f);
    const float start[3] = {LOADING_START_X, LOADING_START_Y, 0}, end[3] = {LOADING_END_X, LOADING_END_Y, 0};
    std::memcpy(l->start_position, start, sizeof start);
    std::memcpy(l->end_position, end, sizeof end);
    l->start_scale = LOADING_START_SCALE;
    l->end_scale = LOADING_END_SCALE;
    l->turn = LOADING_TURN;
    place_image(l->image, LOADING_START_X, LOADING_START_Y, LOADING_START_SCALE, 0.0f, 0);
  }
  l->phase = 1;
  set_alpha(l->fill, 0.0f);
  set_alpha(l->text, 0.0f);
  // Skips slide and fade: phase 3 lets the next tick post the start at once.
  if (l->no_intro) {
    l->phase = 3;
    place_image(l->image, LOADING_END_X, LOADING_END_Y, LOADING_END_SCALE, 0.0f, 0);
    set_alpha(l->image, 1.0f);
    set_alpha(l->text, 1.0f);
  }
}

void shell_enter_loading(Shell* s) {
  if (!s) return;
  const int32_t c = s->current_screen;
  // The index is -1 before the screens are loaded, hence the range check.
  if (c >= 0 && c < SHELL_SCREEN_COUNT && s->screens[c] && s->screens[c]->root) s->screens[c]->root->alpha = 0.0f;
  shell_show_loading(s);
}

void shell_loading_tick(Shell* s, float dt) {
  if (!s || !s->loading.active) return;
  ShellLoading* l = &s->loading;
  l->phase_clock += dt;
  if (l->phase == 1) {
    float clock = l->phase_clock;
    // Clamping the clock makes the last slide step land exactly on the end position, with k = 1.
    if (clock >= LOADING_SLIDE_SECONDS) {
      l->phase = 2;
      l->phase_clock = 0.0f;  // the rest of this tick is dropped
      clock = LOADING_SLIDE_SECONDS;
    }
    const float k = clock / LOADING_SLIDE_SECONDS;
    place_image(l->image, l->start_position[0] + k * (l->end_position[0] - l->start_position[0]),
                l->start_position[1] + k * (l->end_position[1] - l->start_position[1]),
                l->start_scale + k * (l->end_scale - l->start_scale), k * l->turn, 1);
    // The fill comes in at twice the pace of the slide: k = 0.25 gives 0.5, and k = 0.5 already
    // gives full alpha.
    set_alpha(l->fill, 2.0f * k);
  } else if (l->phase == 2) {
    float t = l->phase_clock / LOADING_TEXT_FADE_SECONDS;
    if (t >= 1.0f) {
      l->phase = 3;
      t = 1.0f;
    }
    set_alpha(l->text, t);
  } else if (!l->start_posted) {
    // The start is marked posted only once the event is in the queue: a full queue retries on the
    // next tick instead of leaving the loading screen up for good.
    if (shell_push_event(s, SHELL_EV_START_GAME, s->start.city_index, 0.0f, s->start.city_name) == 0) {
      l->start_posted = 1;
      s->phase = SHELL_PHASE_GAME_START;
    }
  }
  // Runs after the start request, so a button sound cannot take the last free queue slot from it
  // in the same tick.
  button_sounds(s);
  l->dots_clock += dt;
  // A long frame can add several dots; after LOADING_MAX_DOTS the count wraps to none.
  while (l->dots_clock > LOADING_DOT_SECONDS) {
    l->dots_clock -= LOADING_DOT_SECONDS;
    l->dots_count = (l->dots_count + 1) % (LOADING_MAX_DOTS + 1);
  }
  if (l->dots) {
    // Clearing the whole text first removes the old dots when the count wraps and keeps the string
    // terminated.
    std::memset(l->dots->text, 0, sizeof l->dots->text);
    for (int i = 0; i < l->dots_count; i++) l->dots->text[i] = '.';
  }
}

// A missing bundle or document only leaves the picture out; the movie steps run regardless.
void shell_victory_start(Shell* s) {
  if (!s) return;
  ShellVictory* v = &s->victory;
  s->phase = SHELL_PHASE_VICTORY;
  v->active = 1;
  if (s->bundle_loaded[1]) {
    v->document = gui_load_document(&s->gui, &s->bundles[1], "Victory.ifc", 0);
    GuiNode* root = v->document ? v->document->root : nullptr;
    if (root) {
      v->video = gui_find_node(root->first_child, "Video");
      if (v->video) {
        const float black[4] = {0, 0, 0, 1};
        std::memcpy(v->video->color, black, sizeof black);
        v->video->video = 1;
      }
      if (GuiNode* press = gui_find_node(root->first_child, "PressStart")) press->flags |= GUI_FLAG_PULSE;
    }
  }
  shell_push_music(s, "");
  shell_victory_step(s);
}

// Each call performs the current step and advances the counter: 0 requests "Victory", 1 requests
// "Credits", 2 ends the sequence and returns to the menus.
void shell_victory_step(Shell* s) {
  if (!s) return;
  ShellVictory* v = &s->victory;
  const int32_t step = v->step++;
  if (step == 0) {
    // The movie is requested only if the profile event found room in the queue.
    if (shell_push_event(s, SHELL_EV_PROFILE_DIRTY, 0, 0.0f, "") == 0) shell_push_event(s, SHELL_EV_MOVIE, 0, 0.0f, "Victory");
  } else if (step == 1) {
    shell_push_event(s, SHELL_EV_MOVIE, 0, 0.0f, "Credits");
  }
  if (step <= 1) {
    // "Victory", queued at the shell's creation, runs for the fallback time until the program
    // reports its start; "Credits" is queued in a tick or a press, whose frame protects it.
    v->movie_playing = 1;
    s->movie_clock = 0.0f;
    // With zero left for "Credits", the next victory tick moves on unless shell_movie_started has
    // raised the time before it.
    v->remaining = step == 0 ? s->movie_fallback_time : 0.0f;
  } else {
    v->active = 0;
    v->movie_playing = 0;
    s->phase = SHELL_PHASE_MENUS;
  }
}

// Needs a non-null shell, as it reads the victory state without a check.
void shell_victory_tick(Shell* s, float dt) {
  ShellVictory* v = &s->victory;
  if (!v->active || !v->movie_playing) return;
  s->movie_clock += dt;
  // A held press pauses the countdown but not the movie clock. A time already at zero still ends
  // the movie below.
  if (!s->previous_press_flag) v->remaining -= dt;
  if (v->remaining > 0.0f) return;
  // Cleared before the step, which sets it again if another movie follows.
  v->movie_playing = 0;
  shell_victory_step(s);
}

// Victory takes precedence over attract, and a report while no movie is playing changes nothing.
void shell_movie_started(Shell* s) {
  if (!s) return;
  if (s->victory.active) {
    if (s->victory.movie_playing) s->victory.remaining = MOVIE_RUNS_UNTIL_REPORTED;
  } else if (s->attract.movie_playing) {
    s->attract.remaining = MOVIE_RUNS_UNTIL_REPORTED;
  }
}

// Only the time is zeroed here; the step itself is left to the running sequence's tick.
void shell_movie_over(Shell* s) {
  if (!s) return;
  if (s->victory.active) {
    if (s->victory.movie_playing) s->victory.remaining = 0.0f;
  } else if (s->attract.movie_playing) {
    s->attract.remaining = 0.0f;
  }
}

// Returns seconds since the current movie was requested, or -1 when none is playing.
float shell_movie_clock(const Shell* s) {
  if (!s) return -1.0f;
  const int playing = s->victory.active ? s->victory.movie_playing : s->attract.movie_playing;
  return playing ? s->movie_clock : -1.0f;
}

void shell_set_movie_picture(Shell* s, int flag) {
  if (s) s->movie_picture = flag;
}
