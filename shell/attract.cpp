/*
 * Runs the idle sequence as a chain of numbered steps. attract_screen_message takes the shell's
 * messages and passes them through shell_attract_step to the handler of the current step; a
 * handler that is done calls shell_attract_advance, which leaves it and enters the next. The
 * position is held in attract_step_base, from which the next step is counted, and in attract.step,
 * which receives the messages. A step may advance from within its own enter, so one message can
 * pass through several steps.
 */
#include "shell/attract.h"

#include "common/rng.h"
#include "shell/card_dialog.h"
#include "shell/shell.h"
#include "shell/shell_loading.h"
#include "shell/shell_screens.h"
#include "shell/screen_handler.h"
#include "common/whole_number.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr float TITLE_FRAME = 1.0f / 60.0f;

// One counter for the whole program run, as the demos it numbers follow one another across shells.
int32_t g_demo_counter = ATTRACT_DEMO_COUNTER_START;

// Indexed by step number. Only steps 2, 3, 4 and 6 read it, and these are the entries that are not
// null.
const char* const STEP_MOVIES[ATTRACT_STEP_COUNT] = {nullptr, nullptr, "tarsel", "quillmark", "digital",
                                                     nullptr, "intro",  nullptr, nullptr,     nullptr};

GuiNode* screen_root(Shell* s, int32_t screen) {
  if (screen < 0 || screen >= SHELL_SCREEN_COUNT || !s->screens[screen]) return nullptr;
  return s->screens[screen]->root;
}

void video_black(Shell* s) {
  if (!s->attract.video) return;
  const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  std::memcpy(s->attract.video->color, black, sizeof black);
}

void start_movie(Shell* s, const char* name) {
  // The movie counts as playing from here on, before it is known to open. The screen's tick counts
  // `remaining` down while previous_press_flag is 0 and then clears movie_playing, which the step
  // takes as the end.
  shell_push_event(s, SHELL_EV_MOVIE, 0, 0.0f, name);
  s->attract.movie_playing = 1;
  s->movie_clock = 0.0f;
  // The program reports the start of a movie it could open; one it could not runs out here.
  s->attract.remaining = s->phase == SHELL_PHASE_ATTRACT ? ATTRACT_LOOP_MOVIE_SECONDS : 0.0f;
}

void to_main_menu(Shell* s) {
  s->phase = SHELL_PHASE_MENUS;
  shell_push_music(s, "Velmo");
  shell_goto_screen(s, SHELL_SCREEN_MAIN_MENU);
}

void restart_sequence(Shell* s) {
  s->phase = SHELL_PHASE_FIRST_START;
  // Base -1 makes the advance enter step 0. The step still current gets its leave message first,
  // with the phase already changed.
  s->attract_step_base = -1;
  shell_attract_advance(s);
}

// Start during a movie of the loop: the menus when the sequence has run once, else from the top.
void leave_from_loop(Shell* s) {
  if (s->returned) to_main_menu(s);
  else restart_sequence(s);
}

// Step 0: the memory-card autosave warning at the first start.
void step_warning(Shell* s, int32_t message) {
  ShellAttract* a = &s->attract;
  const int show_press = s->phase != SHELL_PHASE_FIRST_START;
  if (message == SHELL_MSG_ENTER) {
    shell_widget_show(a->press_start, 0);
    GuiNode* card_root = s->card.document ? s->card.document->root : nullptr;
    // The box is shown only when the document for it exists. Otherwise `proceed` is set at once,
    // as the tick would wait for an answer nobody could give.
    if (!s->returned && s->phase == SHELL_PHASE_FIRST_START && card_root) {
      card_root->visible = 1;
      GuiNode* icon = gui_find_node(card_root, "SaveIcon");
      if (icon && icon->type == GUI_NODE_SCENE) {
        std::snprintf(icon->scene_name, sizeof icon->scene_name, "%s", "SaveIcon");
        if (!(icon->scene_flags & GUI_SCENE_FLAG_MANUAL)) icon->scene_flags |= GUI_SCENE_FLAG_START_REQUESTED;
      }
      // The dialog marks the warning done when the player closes it.
      s->card.proceed = 0;
      card_message_box(s, 0, "mcWarnContinueTitle", "mcWarnAutosave", 0.25f, 1, nullptr, nullptr, nullptr);
    } else {
      s->card.proceed = 1;
    }
  } else if (message == SHELL_MSG_TICK) {
    if (!s->card.proceed) return;
    if (show_press) shell_widget_show(a->press_start, 1);
    shell_attract_advance(s);
  } else if (message == SHELL_MSG_LEAVE) {
    if (show_press) shell_widget_show(a->press_start, 1);
  }
}

// Step 1: the title stays for 116 frames of 1/60 s whatever the display rate.
void step_title(Shell* s, int32_t message) {
  ShellAttract* a = &s->attract;
  if (message == SHELL_MSG_ENTER) {
    a->frame_counter = 0;
    a->frame_accumulator = 0.0f;
    video_black(s);
  } else if (message == SHELL_MSG_TICK) {
    // The screen's tick fills the accumulator and whole frames are taken out here: a tick of 0.04
    // s gives two frames and leaves about 0.007 s for the next one. The 116 frames last about 1.93
    // s.
    while (a->frame_accumulator >= TITLE_FRAME) {
      a->frame_accumulator -= TITLE_FRAME;
      if (++a->frame_counter >= ATTRACT_TITLE_FRAMES) {
        a->frame_counter = ATTRACT_TITLE_FRAMES;
        shell_attract_advance(s);
        // Without this return, frames left in the accumulator would advance the sequence again,
        // past the step just entered.
        return;
      }
    }
  }
}

// Step 7: a self-playing demo game, or the menus at the first start.
void step_demo(Shell* s, int32_t message) {
  if (message != SHELL_MSG_ENTER) return;
  if (s->phase == SHELL_PHASE_FIRST_START) {
    // From now on the sequence counts as run once, so start in a loop movie and the end of a step
    // 9 movie lead to the menus.
    s->returned = 1;
    to_main_menu(s);
    return;
  }
  s->attract_demo_started = 1;
  // Runs 0 to 64 and then begins at 0 again. From the start value 3 the first demo has number 4.
  g_demo_counter = g_demo_counter < ATTRACT_DEMO_COUNTER_MAX ? g_demo_counter + 1 : 0;
  // The counter seeds every draw below: number 4 gives 4 * 7 + 1 = 29, which is stepped once and
  // cut to 16 bits. The added 1 keeps the seed from being 0 for number 0.
  uint32_t state = (uint32_t)g_demo_counter * 7u + 1u;
  state = (rng_next_state(&state) >> 8) & 0xFFFFu;
  if (state == 0) state = 19239u;
  auto draw = [&state]() { return rng_next_state(&state); };
  auto unit = [](uint32_t d) { return (float)d / 2147483648.0f; };
  // The draw is made by the caller, so a list with one entry or none still uses up one draw and
  // the later choices don't shift.
  auto pick = [&unit](uint32_t d, int n) {
    if (n <= 1) return 0;
    const int i = whole_number((float)n * unit(d));
    // A draw just below 2^31 rounds up to 2^31 as a float, so unit() can return exactly 1. With n
    // = 5 the product is then 5.0, one past the last index.
    return i < n - 1 ? i : n - 1;
  };

  // The order of the draws is part of the result: moving, adding or removing one changes what each
  // demo number plays.
  GameStartRecord* r = &s->start;
  r->night = (int32_t)((draw() >> 8) & 1u);
  r->city_index = pick(draw(), s->city_count);
  // strncpy writes no terminator when the name fills its limit, so the cleared buffer has to
  // supply it.
  std::memset(r->city_name, 0, sizeof r->city_name);
  std::strncpy(r->city_name, shell_city_name(s, r->city_index), GAME_START_NAME_SIZE - 1);
  r->start_block = whole_number(unit(draw()) * 6.0f);
  if (r->start_block > 5) r->start_block = 5;
  r->seed_a = (draw() >> 8) & 0xFFFFu;
  r->seed_b = (draw() >> 8) & 0xFFFFu;
  r->type = GAME_TYPE_ATTRACT;
  r->players = r->bots = ((draw() >> 8) & 1u) ? 2 : 1;
  for (int k = 0; k < r->players; k++) {
    r->monster_index[k] = pick(draw(), s->monster_count);
    std::memset(r->monster_name[k], 0, sizeof r->monster_name[k]);
    std::strncpy(r->monster_name[k], shell_monster_name(s, r->monster_index[k]), GAME_START_NAME_SIZE - 1);
  }
  shell_push_event(s, SHELL_EV_ATTRACT_DEMO, g_demo_counter, 0.0f, r->city_name);
  shell_enter_loading(s);
}

// Step 8: back to the title, or to the menus at the first start.
void step_loop(Shell* s, int32_t message) {
  if (message != SHELL_MSG_ENTER) return;
  if (s->phase == SHELL_PHASE_FIRST_START) {
    leave_from_loop(s);
    return;
  }
  // Base 0 makes the advance enter step 1, so the loop goes back to the title without the card
  // warning of step 0.
  s->attract_step_base = 0;
  shell_attract_advance(s);
}

void movie_end(Shell* s) {
  // An advance from base 0 would enter step 1. When the sequence has not run once,
  // restart_sequence below replaces it with -1.
  s->attract_step_base = 0;
  s->idle_timer = SHELL_IDLE_SECONDS;
  s->pending_attract_movie = -1;
  s->cheat_flags |= CHEAT_DIGIT;
  shell_push_event(s, SHELL_EV_CHEATS, (int32_t)s->cheat_flags, -1.0f, "");
  if (s->returned) to_main_menu(s);
  else restart_sequence(s);
}

// Step 9: one movie by index.
void step_movie_by_index(Shell* s, int32_t message) {
  ShellAttract* a = &s->attract;
  switch (message) {
    case SHELL_MSG_ENTER:
      // Without the "Video" widget nothing can be shown, so the step ends as if the movie were
      // over.
      if (!a->video) {
        movie_end(s);
        return;
      }
      start_movie(s, shell_attract_movie_name(a->movie_index, s->region));
      shell_widget_show(a->press_start, a->movie_index != ATTRACT_PRESS_START_HIDDEN);
      break;
    case SHELL_MSG_LEAVE: a->movie_playing = 0; break;
    case SHELL_MSG_TICK:
      if (!a->movie_playing) movie_end(s);
      break;
    case SHELL_BUTTON_START: movie_end(s); break;
    default: break;
  }
}

}  // namespace

const char* shell_attract_movie_name(int32_t index, int32_t region) {
  // Only index 3 depends on the region. An index not listed, such as 2, gives "credits", so the
  // result is never null.
  switch (index) {
    case 0: return "intro";
    case 1: return "victory";
    case 3: return region == 0 ? "tipoffs" : "credits";
    case 10: return "tipoffs";
    default: return "credits";
  }
}

void shell_attract_reset_demo_counter() { g_demo_counter = ATTRACT_DEMO_COUNTER_START; }

int32_t shell_attract_demo_counter() { return g_demo_counter; }

void shell_attract_movie_step(Shell* s, int32_t message, const char* movie) {
  ShellAttract* a = &s->attract;
  switch (message) {
    case SHELL_MSG_ENTER:
      // Without the "Video" widget each movie step passes straight on to the next one.
      if (!a->video) {
        shell_attract_advance(s);
        return;
      }
      start_movie(s, movie);
      break;
    case SHELL_MSG_TICK:
      if (!a->movie_playing) shell_attract_advance(s);
      break;
    case SHELL_MSG_LEAVE: a->movie_playing = 0; break;
    case SHELL_BUTTON_START:
      // In the loop, start leaves the whole sequence; in the other phases it skips just this
      // movie.
      if (s->phase == SHELL_PHASE_ATTRACT) leave_from_loop(s);
      else shell_attract_advance(s);
      break;
    default: break;
  }
}

void shell_attract_step(Shell* s, int32_t step, int32_t message) {
  if (!s) return;
  switch (step) {
    case 0: step_warning(s, message); break;
    case 1: step_title(s, message); break;
    case 2:
    case 3:
    case 4:
    case 6: shell_attract_movie_step(s, message, STEP_MOVIES[step]); break;
    case 5:
      // This step shows nothing of its own: init finds and hides "Bink", and enter goes straight
      // on to step 6.
      if (message == SHELL_MSG_INIT) {
        GuiNode* root = screen_root(s, SHELL_SCREEN_ATTRACT);
        s->attract.bink = root ? gui_find_node(root->first_child, "Bink") : nullptr;
        shell_widget_show(s->attract.bink, 0);
      } else if (message == SHELL_MSG_ENTER) {
        shell_attract_advance(s);
      }
      break;
    case 7: step_demo(s, message); break;
    case 8: step_loop(s, message); break;
    case 9: step_movie_by_index(s, message); break;
    default: break;
  }
}

void shell_attract_advance(Shell* s) {
  if (!s) return;
  ShellAttract* a = &s->attract;
  // The old step is left before `step` changes, so it still gets its own leave message.
  if (a->step >= 0 && a->step < ATTRACT_STEP_COUNT) shell_attract_step(s, a->step, SHELL_MSG_LEAVE);
  const int32_t b = s->attract_step_base;
  // A base of 0x83 asks for movie 3. The test for b > 0 is needed because -1 has every bit set,
  // the flag included. Storing step 9 as the base uses the request up.
  if (b > 0 && (b & ATTRACT_MOVIE_FLAG)) {
    a->movie_index = b & 0x7F;
    s->attract_step_base = a->step = ATTRACT_MOVIE_STEP;
    shell_attract_step(s, ATTRACT_MOVIE_STEP, SHELL_MSG_ENTER);
    return;
  }
  // Stored before the enter message, because that step may advance again; storing afterwards would
  // overwrite the newer position.
  s->attract_step_base = a->step = b + 1;
  // Reached from base 9, after the movie step. The stored step is then 10, which is out of range
  // and gets no further leave message.
  if (b > 8) {
    s->returned = 1;
    shell_attract_finish(s);
    return;
  }
  shell_attract_step(s, b + 1, SHELL_MSG_ENTER);
}

void shell_attract_finish(Shell* s) {
  if (!s) return;
  if (!s->returned) {
    restart_sequence(s);
    return;
  }
  s->phase = SHELL_PHASE_MENUS;
  shell_push_music(s, "Velmo");
  if (GuiNode* old_root = screen_root(s, s->current_screen)) shell_fade_rate(&s->screen_fades, old_root, -1.0f);
  if (GuiNode* menu_root = screen_root(s, SHELL_SCREEN_MAIN_MENU)) shell_fade_rate(&s->screen_fades, menu_root, 1.0f);
  // Leave goes out while current_screen still names the old screen. If the main menu is already
  // current it gets only the enter message.
  if (s->current_screen != SHELL_SCREEN_MAIN_MENU)
    shell_screen_message(s, (uint32_t)s->current_screen, SHELL_MSG_LEAVE, 0, 0, 0.0f);
  s->current_screen = SHELL_SCREEN_MAIN_MENU;
  shell_screen_message(s, SHELL_SCREEN_MAIN_MENU, SHELL_MSG_ENTER, 0, 0, 0.0f);
}

void attract_screen_message(Shell* s, int32_t message, int32_t, int32_t pad, float dt) {
  ShellAttract* a = &s->attract;
  GuiNode* root = screen_root(s, SHELL_SCREEN_ATTRACT);
  switch (message) {
    case SHELL_MSG_INIT: {
      GuiNode* first = root ? root->first_child : nullptr;
      a->video = gui_find_node(first, "Video");
      if (a->video) a->video->video = 1;
      video_black(s);
      a->press_start = gui_find_node(first, "PressStart");
      a->step = s->attract_step_base;
      // A movie requested before init is only noted here. The base keeps its flag, so the advance
      // on enter is what starts the movie.
      if (s->attract_step_base > 0 && (s->attract_step_base & ATTRACT_MOVIE_FLAG)) {
        a->movie_index = s->attract_step_base & 0x7F;
        a->step = ATTRACT_MOVIE_STEP;
      }
      if (a->press_start) {
        if (s->phase == SHELL_PHASE_FIRST_START) a->press_start->visible = 0;
        else a->press_start->flags |= GUI_FLAG_PULSE;
      }
      shell_attract_step(s, 5, SHELL_MSG_INIT);
      break;
    }
    case SHELL_MSG_ENTER:
      // Enter and leave act for pad 0 only, so the same message for another pad can't advance the
      // sequence a second time.
      if (pad != 0) return;
      shell_push_music(s, "");
      shell_attract_advance(s);
      break;
    case SHELL_MSG_LEAVE:
      if (pad != 0) return;
      if (a->step >= 0 && a->step < ATTRACT_STEP_COUNT) shell_attract_step(s, a->step, SHELL_MSG_LEAVE);
      break;
    case SHELL_MSG_TICK:
      // This grows during every step, movies included; step_title clears it on enter, so the title
      // keeps its full length.
      a->frame_accumulator += dt;
      if (a->movie_playing) {
        s->movie_clock += dt;
        if (!s->previous_press_flag) {
          a->remaining -= dt;
          if (a->remaining <= 0.0f) a->movie_playing = 0;
        }
      }
      // Runs after the countdown, so a movie that has just run out ends its step in the same tick.
      shell_attract_step(s, a->step, SHELL_MSG_TICK);
      break;
    case SHELL_BUTTON_ACCEPT:
    case SHELL_BUTTON_START: shell_attract_step(s, a->step, SHELL_BUTTON_START); break;
    default: break;
  }
}
