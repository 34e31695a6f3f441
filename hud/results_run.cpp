// Running an open results screen: its animation phases, the count-up of its point rows, the
// headline ticker and the blinking badge, the save button, the buttons and the self-running
// presses.
#include "common/whole_number.h"
#include "gui/gui_text.h"
#include "gui/gui_tree.h"
#include "hud/hud.h"
#include "hud/ingame_menu.h"
#include "hud/menu_widgets.h"
#include "hud/results_anim.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

const float TICKER_SPEED = 150;
const float TICKER_LEFT = 62;
const float TICKER_START = 503;
const float TICKER_GAP = 150;
const float BLINK_PERIOD = 0.5f;
// Intro time at which the ticker and the count-ups begin. The broadcast intro slides goal1 until
// the same 1.5 s, so update_ticker takes over as that slide ends.
const float COUNT_START = 1.5f;
const float STAR_PERIOD = 0.75f;
const float SAVE_PRESS_TIME = 0.25f;
const float REQUEST_WAIT = 5;
const float FADE_WAIT = 1;
const float NO_SCREEN_WAIT = 3;
// Steps longer than this are dropped whole for the kinds results_update names, so a stall does not
// jump their animations ahead.
const float BIG_STEP = 0.5f;

GuiGameNode* find(IngameMenuState* m, const char* name) { return m->screen ? gui_document_find(m->screen, name) : nullptr; }

int visible(const GuiGameNode* w) { return w && w->visible; }

int broadcast_kind(int kind) { return kind == MENU_KIND_KING_BLOCK || kind == MENU_KIND_KING_CITY || kind == MENU_KIND_KING_WORLD || kind == MENU_KIND_TIMED; }

void request(HudRecord* hud, int code) { hud->results_request = code; }

// The last argument 1 ends the sound that start_countup queues with 0; the cleared flag keeps
// close_results from ending it again.
void stop_slot_sound(HudRecord* hud, IngameMenuState* m) {
  m->slot_sound = 0;
  ui_queue_sound_event(hud, "Slot_Jackpot", 1);
}

// goalbase must have the text before it is measured. The copies then start one behind the other:
// with a width of 200, goal1 is at 503 and goal2 at 503 + 200 + 150 = 853.
void set_headline(HudRecord* hud, IngameMenuState* m, const char* text) {
  menu_set_text(m->goal1, text);
  menu_set_text(m->goal2, text);
  menu_set_text(m->goalbase, text);
  m->headline_width = gui_text_width(&hud->ctx, m->goalbase);
  if (m->goal1) m->goal1->x = TICKER_START;
  if (m->goal2) m->goal2->x = TICKER_START + m->headline_width + TICKER_GAP;
}

void moving_on(HudRecord* hud, IngameMenuState* m, const char* next_key) {
  char text[GUI_GAME_TEXT_SIZE];
  std::snprintf(text, sizeof text, "%s%s", menu_text(hud, "Results_MovingOnTo", "MOVING ON TO "),
                next_key && next_key[0] ? menu_text(hud, next_key, next_key) : "");
  set_headline(hud, m, text);
}

void start_outro(IngameMenuState* m) {
  m->accepted = 1;
  m->phase_time = 0;
}

// Both copies move before either is checked, so a copy sent to the back is placed by the other's
// position of this step. The badge blinks here too, hence not before the ticker runs.
void update_ticker(HudRecord* hud, IngameMenuState* m, float dt) {
  GuiGameNode* goals[2] = {m->goal1, m->goal2};
  for (GuiGameNode* g : goals)
    if (g) g->x -= TICKER_SPEED * dt;
  for (int i = 0; i < 2; i++) {
    GuiGameNode* g = goals[i];
    GuiGameNode* other = goals[1 - i];
    // A copy is used up once its end lies the gap of 150 or more to the left of 62: with a width
    // of 200 that is an x of -288 or less.
    if (!g || g->x > TICKER_LEFT - m->headline_width - TICKER_GAP) continue;
    if (m->goalbase) menu_set_text(g, m->goalbase->text);
    // Goes behind the other copy, but not left of 503. With the other at 62 and 200 wide, 62 + 200
    // + 150 = 412 is raised to 503.
    const float behind = other ? other->x + gui_text_width(&hud->ctx, other) + TICKER_GAP : TICKER_START;
    g->x = behind < TICKER_START ? TICKER_START : behind;
  }
  m->blink_time += dt;
  // The loop keeps the rest of a long step: 1.2 s from zero toggles twice and leaves 0.2 s for the
  // next call.
  while (m->blink_time >= BLINK_PERIOD) {
    m->blink_time -= BLINK_PERIOD;
    m->blink = !m->blink;
    if (m->live) m->live->visible = m->blink;
  }
}

void write_count(GuiGameNode* w, int32_t value) {
  char text[32];
  results_format_count(value, text, sizeof text);
  menu_set_text(w, text);
}

void write_time(GuiGameNode* w, int32_t seconds) {
  char text[32];
  results_format_time(seconds, text, sizeof text);
  menu_set_text(w, text);
}

// A count outside the range is taken as one player, so the loops over points and player_order stay
// inside their arrays.
int player_count(const IngameMenuState* m) {
  const int n = m->input.player_count;
  return n >= 1 && n <= RESULTS_PLAYERS ? n : 1;
}

// Step 0 is the time without the bonus, 1 the bonus, 2 the sum: a total of 90 with a bonus of 30
// counts up to 60, 30 and 90.
int32_t timed_target(const IngameMenuState* m, int step) {
  const int32_t total = whole_number(m->input.total_time), bonus = whole_number(m->input.bonus_time);
  return step == 0 ? total - bonus : step == 1 ? bonus : total;
}

GuiGameNode* timed_widget(IngameMenuState* m, int step) {
  const char* names[3] = {"timeRemaining", "bonusTime", "totalTime"};
  return step >= 0 && step < 3 ? find(m, names[step]) : nullptr;
}

// Starts the next row; 0 when the rows are used up (the count-up then ends).
int next_row(IngameMenuState* m) {
  // The row just finished joins the total before row_value is overwritten; at -1 no row has run
  // yet.
  if (m->count_row >= 0) m->running_total = whole_sum(m->running_total, m->row_value);
  m->count_row++;
  m->fraction = 0;
  const int n = player_count(m);
  if (m->kind == MENU_KIND_BLOCK) {
    const int rows = menu_child_count(m->points_list);
    if (m->count_row >= rows) return 0;
    GuiGameNode* row = menu_nth_child(m->points_list, m->count_row);
    row->visible = 1;
    // Rows beyond the last category read the last one, so a longer list in the document cannot
    // index past the points.
    const int c = m->count_row < RESULTS_CATEGORIES - 1 ? m->count_row : RESULTS_CATEGORIES - 1;
    int32_t value = 0, count = 0;
    for (int p = 0; p < n; p++) {
      value = whole_sum(value, m->input.points[p][c]);  // the players' totals may each be the largest
      count += m->input.counts[p][c];
    }
    m->row_value = value;
    char text[32];
    std::snprintf(text, sizeof text, "%d", count);
    menu_set_text(menu_child(row, "count"), text);
    menu_set_text(menu_child(row, "points"), "0");
    // A boss list whose last row has no points shows its "no" mark in place of a number and ends
    // the count-up at once, as there is nothing to count.
    if (m->boss && m->count_row == rows - 1 && value == 0) {
      if (GuiGameNode* no = menu_child(row, "no")) no->visible = 1;
      if (GuiGameNode* points = menu_child(row, "points")) points->visible = 0;
      return 0;
    }
    return 1;
  }
  if (m->kind == MENU_KIND_KING_BLOCK) {
    if (m->count_row >= n) return 0;
    GuiGameNode* row = menu_nth_child(m->points_list, m->count_row);
    // Shown when its count starts, as a block result's row is: left hidden, the players' points
    // would count up where nobody sees them.
    if (row) row->visible = 1;
    m->row_value = m->input.points[m->player_order[m->count_row]][RESULTS_CATEGORIES - 1];
    return 1;
  }
  if (m->count_row >= 3) return 0;
  if (GuiGameNode* w = timed_widget(m, m->count_row)) w->visible = 1;
  m->row_value = timed_target(m, m->count_row);
  return 1;
}

void end_countup(HudRecord* hud, IngameMenuState* m) {
  // Both values stop update_countup. A block may go back to 0 because step_intro also asks for
  // count_row == -1, which no longer holds.
  m->countup = m->kind == MENU_KIND_BLOCK ? 0 : 2;
  stop_slot_sound(hud, m);
}

// A negative fraction means that the next row has to be opened first. The open row then runs for
// half a second: with steps of 0.125 s a value of 400 shows 100, 200, 300 and 400.
void update_countup(HudRecord* hud, IngameMenuState* m, float dt) {
  if (m->fraction < 0) {
    if (!next_row(m)) {
      end_countup(hud, m);
      return;
    }
  }
  m->fraction += 2 * dt;
  const float f = m->fraction < 1 ? m->fraction : 1;
  const int32_t shown = whole_number((float)m->row_value * f);
  if (m->kind == MENU_KIND_BLOCK) {
    write_count(menu_child(menu_nth_child(m->points_list, m->count_row), "points"), shown);
    write_count(m->total_score, whole_sum(m->running_total, shown));
  } else if (m->kind == MENU_KIND_KING_BLOCK) {
    write_count(menu_child(menu_nth_child(m->points_list, m->count_row), "points"), shown);
    if (m->count_row == 0) write_count(find(m, "winnerScore"), shown);
  } else {
    write_time(timed_widget(m, m->count_row), shown);
  }
  if (m->fraction >= 1) m->fraction = -1;
}

void start_countup(HudRecord* hud, IngameMenuState* m, int with_sound) {
  m->countup = 1;
  m->fraction = -1;
  if (with_sound) {
    ui_queue_sound_event(hud, "Slot_Jackpot", 0);
    m->slot_sound = 1;
  }
  // With the level complete build_timed has already written the final time, so the rows are not
  // counted and countup goes straight to its finished value.
  if (m->kind == MENU_KIND_TIMED && m->input.level_complete) m->countup = 2;
}

// Kind 3's stars: one every 0.75 seconds after the intro, then the interactive phase.
void step_stars(HudRecord* hud, IngameMenuState* m) {
  const char* rows[4] = {"allBlocks", "parScore", "challenges", "reveal"};
  while (m->phase_time >= STAR_PERIOD) {
    // Starting again from 0 gives at most one star per call. At the first call phase_time still
    // holds the intro's length, so the first star does not wait another 0.75 s if the intro took
    // that long.
    m->phase_time = 0;
    int32_t i = m->star_index + 1;
    while (i < 4 && !(m->input.star_bits & (1 << i))) i++;
    m->star_index = i;
    if (i >= 4) {
      m->phase = 1;
      m->intro_running = 0;
      return;
    }
    if (GuiGameNode* star = menu_child(find(m, rows[i]), "star")) star->visible = 1;
    ui_queue_sound_event(hud, "Tank_Fire", 0);
  }
}

// crossed compares the time before and after the step, so it holds for the single step that passes
// 1.5 s, such as 1.48 to 1.52. What hangs on it therefore starts once.
void step_intro(HudRecord* hud, IngameMenuState* m, float dt) {
  const float before = m->phase_time;
  m->phase_time += dt;
  const int busy = anim_step(&m->intro, m->phase_time);
  const int crossed = before < COUNT_START && m->phase_time >= COUNT_START;
  if (m->kind == MENU_KIND_BLOCK) {
    if (crossed) {
      m->save_logic = 1;
      ui_queue_event(hud, UI_EV_SAVE_PROFILE, 0, 1);
    }
    if (m->phase_time >= COUNT_START) {
      m->ticker_running = 1;
      if (m->count_row == -1 && m->countup == 0) start_countup(hud, m, 1);
    }
  } else if (broadcast_kind(m->kind)) {
    if (m->phase_time >= COUNT_START) m->ticker_running = 1;
    if (crossed && m->kind == MENU_KIND_KING_BLOCK) start_countup(hud, m, 1);
    if (crossed && m->kind == MENU_KIND_TIMED) start_countup(hud, m, 0);
  }
  // The stars follow the animations here, and step_stars ends the intro itself, so the common
  // ending below is skipped.
  if (m->kind == MENU_KIND_LEVEL) {
    if (!busy) step_stars(hud, m);
    return;
  }
  if (!busy) {
    m->phase = 1;
    m->phase_time = 0;
    m->intro_running = 0;
  }
}

// Steps a list that runs after a press; 1 when it has just finished.
int step_list(MenuAnimList* list, IngameMenuState* m, float dt) {
  m->phase_time += dt;
  return !anim_step(list, m->phase_time);
}

// Phase 0 is the intro and 1 the wait for a press; king block results have a further phase 2 for
// the standings. Request, wait and fade follow, so these are phases 2, 3 and 4 or, for king block,
// 3, 4 and 5.
void step_phases(HudRecord* hud, IngameMenuState* m, float dt) {
  const int request_phase = m->kind == MENU_KIND_KING_BLOCK ? 3 : 2;
  if (m->phase == 0) {
    step_intro(hud, m, dt);
    return;
  }
  if (m->kind == MENU_KIND_KING_BLOCK && m->phase == 1) {
    // The first press sets standings_flag. With a match winner the winner list leads straight to
    // the request phase; otherwise the standings stay up in phase 2 until a second press.
    if (m->standings_flag && step_list(m->winner_flag ? &m->winner_list : &m->standings, m, dt)) {
      m->standings_flag = 0;
      m->phase = m->winner_flag ? 3 : 2;
      m->phase_time = 0;
    }
    return;
  }
  if (m->phase < request_phase) {
    if (m->accepted && step_list(&m->outro, m, dt)) {
      m->accepted = 0;
      m->phase = request_phase;
      m->phase_time = 0;
    }
    return;
  }
  const int step = m->phase - request_phase;  // 0 request, 1 wait, 2 fade
  if (step == 0) {
    if (m->kind == MENU_KIND_WORLD) {
      request(hud, RESULTS_REQUEST_CONTINUE);
      m->closing = 1;
      return;
    }
    // A block's request goes through results_update, which holds it back while the overlay is
    // active.
    if (m->kind == MENU_KIND_BLOCK) {
      m->pending_request = 1;
      m->pending_code = RESULTS_REQUEST_CONTINUE;
    } else {
      request(hud, RESULTS_REQUEST_CONTINUE);
    }
    m->phase_time = REQUEST_WAIT;
    m->phase++;
  } else if (step == 1) {
    m->phase_time -= dt;
    if (m->phase_time <= 0) {
      m->phase_time = FADE_WAIT;
      m->phase++;
    }
  } else if (step == 2) {
    GuiGameNode* root = m->screen->root;
    float a = root ? root->alpha - 2 * dt : 0;
    if (a < 0) a = 0;
    if (root) root->alpha = a;
    if (a <= 0) {
      m->phase++;
      if (m->kind == MENU_KIND_BLOCK) m->pending_close = 1;
      else m->closing = 1;
    }
  }
}

// save_shown from the input lets the button appear and save_requested hides it. Nothing happens
// before step_intro turns save_logic on at 1.5 s or after an accept has turned it off.
void update_save_button(HudRecord* hud, IngameMenuState* m, float dt) {
  GuiGameNode* save = m->save;
  if (!m->save_logic || !save) return;
  m->save_timer -= dt;
  const int was = save->visible;
  save->visible = m->input.save_shown ? !m->save_requested : 0;
  if (was && !save->visible) ui_queue_event(hud, UI_EV_SAVE_PROFILE, 0, 0);
}

void update_revealed(IngameMenuState* m, float dt) {
  if (m->phase != 1 || m->boss || !m->input.reveal || !m->revealed) return;
  if (m->reveal_time == 0) menu_fade(m, m->revealed, 1);
  if (m->reveal_time < 5 && m->reveal_time + dt >= 5) menu_fade(m, m->revealed, -1);
  m->reveal_time += dt;
}

// Follows the conditions under which results_input would take an accept, so the automatic press is
// not spent on a running animation.
int waiting_for_input(const IngameMenuState* m) {
  if (m->confirm_active) return 0;
  switch (m->kind) {
    case MENU_KIND_GAME_OVER: return 1;
    case MENU_KIND_BLOCK:
    case MENU_KIND_LEVEL: return !m->intro_running && !m->accepted && m->phase == 1;
    case MENU_KIND_WORLD:
    case MENU_KIND_KING_BLOCK:
    case MENU_KIND_KING_CITY:
    case MENU_KIND_KING_WORLD:
    case MENU_KIND_TIMED:
      return !m->intro_running && !m->accepted && !m->standings_flag &&
             (m->phase == 1 || (m->kind == MENU_KIND_KING_BLOCK && m->phase == 2));
    default: return 0;
  }
}

// slot_sound lives in the state, so it has to be read before menu_free.
void close_results(HudRecord* hud, IngameMenuState* m) {
  if (m->slot_sound) ui_queue_sound_event(hud, "Slot_Jackpot", 1);
  menu_free(m);
  hud->results = nullptr;
  hud->results_hold = 0;
}

void confirm_or_quit_prompt(HudRecord* hud, IngameMenuState* m, const char* key) {
  ui_queue_sound_event(hud, "Cancel", 0);
  menu_show_confirm(hud, m, key);
}

}  // namespace

// Four kinds just place the request and stay open. A block's request waits for the overlay in
// results_update and is not made once the level is complete. The rest, game over among them, also
// release the hold and close.
void results_confirm_quit(HudRecord* hud, IngameMenuState* m) {
  switch (m->kind) {
    case MENU_KIND_LEVEL:
    case MENU_KIND_KING_BLOCK:
    case MENU_KIND_KING_CITY:
    case MENU_KIND_TIMED: request(hud, RESULTS_REQUEST_QUIT); break;
    case MENU_KIND_BLOCK:
      if (!m->input.level_complete) {
        m->pending_request = 1;
        m->pending_code = RESULTS_REQUEST_QUIT;
      }
      break;
    default:
      request(hud, RESULTS_REQUEST_QUIT);
      hud->results_hold = 0;
      m->closing = 1;
      break;
  }
}

// The state is freed at the start of the call after closing was set, so the code that sets it may
// go on using m. Phases come before ticker and count-up because they can switch both on for the
// same step.
void results_update(HudRecord* hud, float dt) {
  IngameMenuState* m = hud ? hud->results : nullptr;
  if (!m) return;
  if (m->closing) {
    close_results(hud, m);
    return;
  }
  if (m->kind == MENU_KIND_NONE || m->kind == MENU_KIND_PAUSE) {
    m->phase_time += dt;
    if (m->phase_time >= NO_SCREEN_WAIT) {
      request(hud, m->type == 0 ? RESULTS_REQUEST_RETRY : RESULTS_REQUEST_CONTINUE);
      m->closing = 1;
    }
    return;
  }
  if (dt > BIG_STEP && (m->kind == MENU_KIND_BLOCK || m->kind == MENU_KIND_KING_BLOCK || m->kind == MENU_KIND_KING_CITY))
    return;
  if (m->kind != MENU_KIND_KING_WORLD) gui_fade_update(&m->fades, dt);
  if (m->kind != MENU_KIND_GAME_OVER) {
    step_phases(hud, m, dt);
    if (m->ticker_running) update_ticker(hud, m, dt);
    if (m->countup == 1) update_countup(hud, m, dt);
    if (m->kind == MENU_KIND_BLOCK) {
      if (dt <= BIG_STEP) update_save_button(hud, m, dt);
      update_revealed(m, dt);
      if (!hud->overlay_active) {
        if (m->pending_request) {
          m->pending_request = 0;
          request(hud, m->pending_code);
        }
        if (m->pending_close) {
          m->pending_close = 0;
          m->closing = 1;
        }
      }
    }
  }
  // Zero or less turns this off. idle_time grows while a press would count and restarts after it,
  // so king block results wait the full time before both of their accepts.
  if (!m->closing && hud->results_auto_advance > 0 && waiting_for_input(m)) {
    m->idle_time += dt;
    if (m->idle_time >= hud->results_auto_advance) {
      results_input(hud, m, MENU_BUTTON_ACCEPT, 0);
      m->idle_time = 0;
    }
  } else {
    m->idle_time = 0;
  }
}

void results_input(HudRecord* hud, IngameMenuState* m, int button, int argument) {
  if (!hud || !m || m->closing) return;
  const int accept = button == MENU_BUTTON_ACCEPT || button == MENU_BUTTON_START;
  const int kind = m->kind;
  if (kind == MENU_KIND_NONE || kind == MENU_KIND_PAUSE) {
    if (accept) {
      request(hud, RESULTS_REQUEST_CONTINUE);
      m->closing = 1;
    }
    return;
  }
  if (kind == MENU_KIND_GAME_OVER) {
    if (menu_choices_input(hud, m, button) || !accept) return;
    ui_queue_sound_event(hud, "Click", 0);
    const int32_t choice = m->choices ? m->choices->list_selection : 0;
    if (choice == 0 || choice == 1) {
      request(hud, choice == 0 ? RESULTS_REQUEST_RETRY : RESULTS_REQUEST_SELECT);
      hud->results_hold = 0;
      m->closing = 1;
    } else if (choice == 2) {
      m->choices_active = 0;
      menu_show_confirm(hud, m, "ConfirmQuit");
    }
    return;
  }
  if (kind != MENU_KIND_WORLD && kind != MENU_KIND_KING_WORLD && menu_confirm_input(hud, m, button)) return;
  const int last_phase = kind == MENU_KIND_KING_BLOCK ? 2 : 1;
  if (m->intro_running || m->accepted || m->phase > last_phase) return;
  const ResultsInput* in = &m->input;
  GuiGameNode* quit = find(m, "quit");

  if (button == MENU_BUTTON_BACK) {
    if (kind == MENU_KIND_BLOCK && visible(quit))
      confirm_or_quit_prompt(hud, m, visible(m->save) ? "ConfirmQuit" : "ConfirmQuitShort");
    else if (kind == MENU_KIND_LEVEL && visible(quit)) confirm_or_quit_prompt(hud, m, "ConfirmQuitShort");
    else if (kind == MENU_KIND_KING_BLOCK && !in->level_complete && in->winner == -1)
      confirm_or_quit_prompt(hud, m, "ConfirmQuitShort");
    else if (kind == MENU_KIND_KING_CITY && visible(quit) && in->match_winner == -1)
      confirm_or_quit_prompt(hud, m, "ConfirmQuitShort");
    else if (kind == MENU_KIND_TIMED && visible(quit)) confirm_or_quit_prompt(hud, m, "ConfirmQuitShort");
    return;
  }
  if (button == MENU_BUTTON_EXTRA) {
    GuiGameNode* select = find(m, "select");
    if (argument == 0 && visible(select) && (kind == MENU_KIND_BLOCK || kind == MENU_KIND_LEVEL)) {
      ui_queue_sound_event(hud, "Click", 0);
      if (kind == MENU_KIND_BLOCK) {
        m->pending_request = 1;
        m->pending_code = RESULTS_REQUEST_SELECT;
      } else {
        request(hud, RESULTS_REQUEST_SELECT);
      }
    } else if (argument == 1 && kind == MENU_KIND_BLOCK && visible(m->save)) {
      ui_queue_sound_event(hud, "Click", 0);
      // Makes the next update_save_button hide the button; the timer set below holds off an accept
      // for 0.25 s meanwhile.
      m->save_requested = 1;
      ui_queue_event(hud, UI_EV_PROFILE_AUTOLOAD, 1, 0);
      m->save_timer = SAVE_PRESS_TIME;
    }
    return;
  }
  if (!accept) return;
  switch (kind) {
    case MENU_KIND_BLOCK:
      if (m->phase != 1 || m->save_timer > 0) return;
      ui_queue_sound_event(hud, "Click", 0);
      m->save_logic = 0;
      if (std::strcmp(m->next_block_name, m->block_name) != 0) moving_on(hud, m, m->next_block_name);
      start_outro(m);
      break;
    case MENU_KIND_LEVEL:
      if (m->phase != 1) return;
      ui_queue_sound_event(hud, "Click", 0);
      start_outro(m);
      break;
    case MENU_KIND_WORLD:
      if (m->phase != 1) return;
      ui_queue_sound_event(hud, "Click", 0);
      if (GuiGameNode* fade = find(m, "fade")) fade->visible = 1;
      start_outro(m);
      break;
    case MENU_KIND_KING_BLOCK:
      if (m->phase == 1) {
        // The phase stays 1 while the list plays, so choice_made is what keeps a second press from
        // restarting it.
        if (m->choice_made) return;
        m->choice_made = 1;
        ui_queue_sound_event(hud, "Click", 0);
        m->standings_flag = 1;
        m->phase_time = 0;
      } else {
        ui_queue_sound_event(hud, "Click", 0);
        moving_on(hud, m, m->next_block_name);
        start_outro(m);
      }
      break;
    case MENU_KIND_KING_CITY:
      if (m->phase != 1) return;
      ui_queue_sound_event(hud, "Click", 0);
      if (in->game_type == 3) {
        request(hud, RESULTS_REQUEST_QUIT);
      } else {
        moving_on(hud, m, m->next_city_name);
        start_outro(m);
      }
      break;
    case MENU_KIND_KING_WORLD:
      ui_queue_sound_event(hud, "Click", 0);
      request(hud, RESULTS_REQUEST_QUIT);
      break;
    case MENU_KIND_TIMED:
      if (m->phase != 1) return;
      ui_queue_sound_event(hud, "Click", 0);
      if (std::strcmp(m->next_block_name, m->block_name) != 0) moving_on(hud, m, m->next_block_name);
      start_outro(m);
      break;
    default: break;
  }
}

// Acts on one call in six: the counter is set to 5 and the next five calls count it down. A
// positive overlay answer is returned to the caller as a back press; a negative one does nothing
// this time.
int results_input_skip(HudRecord* hud, int overlay_answer, int block_index) {
  if (!hud) return 0;
  if (hud->results_skip_counter > 0) {
    hud->results_skip_counter--;
    return 0;
  }
  hud->results_skip_counter = 5;
  if (overlay_answer > 0) return MENU_BUTTON_BACK;
  if (overlay_answer < 0) return 0;
  IngameMenuState* m = hud->results;
  if (hud->pause || !m || !m->screen || !m->screen->root || m->screen->root->alpha < 1) return 0;
  if (m->kind == MENU_KIND_BLOCK) {
    GuiGameNode* bonus = find(m, "timebonus");
    if (bonus && !bonus->visible) return 0;
    // Blocks 2, 5, 8 and so on get the extra button with argument 1, the save press of
    // results_input, in place of the start press.
    if (visible(find(m, "select")) && block_index % 3 == 2) {
      results_input(hud, m, MENU_BUTTON_EXTRA, 1);
      return 0;
    }
  }
  results_input(hud, m, MENU_BUTTON_START, 0);
  return 0;
}
