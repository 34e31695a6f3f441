// Building the eight results screens from a ResultsInput: the broadcast-styled block, king and
// timed-run results, the level and world results and the game-over choice.
#include "gui/gui_markup.h"
#include "gui/gui_resources.h"
#include "gui/gui_text.h"
#include "gui/gui_tree.h"
#include "hud/hud.h"
#include "hud/ingame_menu.h"
#include "hud/menu_widgets.h"
#include "hud/results_anim.h"
#include "common/whole_number.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// One row per results type: the document's name without ".ifc", which results_open adds, and the
// kind that picks the builder and the later behaviour.
struct ResultsType {
  const char* screen;
  int32_t kind;
};
// Indexed by the type given to results_open, so the order is fixed for the callers; results_update
// also relies on entry 0 being the game over.
const ResultsType RESULTS_TYPES[RESULTS_TYPE_COUNT] = {
    {"GameOver", MENU_KIND_GAME_OVER},         {"Results", MENU_KIND_BLOCK},
    {"LevelResults", MENU_KIND_LEVEL},         {"WorldResults", MENU_KIND_WORLD},
    {"KingBlockResults", MENU_KIND_KING_BLOCK}, {"KingCityResults", MENU_KIND_KING_CITY},
    {"KingWorldResults", MENU_KIND_KING_WORLD}, {"TimedRunResults", MENU_KIND_TIMED},
};

const float BUTTONS_RIGHT = 590;
// The ticker values repeat those of results_run.cpp, which moves the copies placed here; a change
// belongs in both files.
const float TICKER_LEFT = 62;
const float TICKER_START = 503;
const float TICKER_GAP = 150;

// Looks into the document without a null check, so it may be used once results_open has loaded
// one.
GuiGameNode* find(IngameMenuState* m, const char* name) { return gui_document_find(m->screen, name); }

void copy_name(char* dst, size_t size, const char* src) { std::snprintf(dst, size, "%s", src ? src : ""); }

// The input copied with its names pointing at the state's own copies.
void copy_input(IngameMenuState* m, const ResultsInput* in) {
  // The plain copy still points at the caller's strings, so the names are copied and their
  // pointers replaced below; a new name field needs both steps. Null names become empty ones,
  // which lets later code test the first character directly.
  m->input = *in;
  copy_name(m->block_name, sizeof m->block_name, in->block_name);
  copy_name(m->next_block_name, sizeof m->next_block_name, in->next_block_name);
  copy_name(m->headline_key, sizeof m->headline_key, in->headline_key);
  copy_name(m->city_name, sizeof m->city_name, in->city_name);
  copy_name(m->next_city_name, sizeof m->next_city_name, in->next_city_name);
  for (int p = 0; p < RESULTS_PLAYERS; p++) {
    copy_name(m->monster_names[p], sizeof m->monster_names[p], in->monster_names[p]);
    m->input.monster_names[p] = m->monster_names[p];
  }
  copy_name(m->revealed_name, sizeof m->revealed_name, in->revealed_name);
  m->input.block_name = m->block_name;
  m->input.next_block_name = m->next_block_name;
  m->input.headline_key = m->headline_key;
  m->input.city_name = m->city_name;
  m->input.next_city_name = m->next_city_name;
  m->input.revealed_name = m->revealed_name;
}

// Components come as 0 to 255 and are stored as 0 to 1, so 186 becomes about 0.73. A missing
// widget is skipped.
void set_color(GuiGameNode* w, float r, float g, float b) {
  if (!w) return;
  w->text_color[0] = r / 255;
  w->text_color[1] = g / 255;
  w->text_color[2] = b / 255;
  w->text_color[3] = 1;
  w->text_color_flag = 1;
}

void button_colors(IngameMenuState* m) {
  set_color(find(m, "continue"), 0, 186, 255);
  set_color(find(m, "quit"), 190, 45, 39);
  set_color(find(m, "select"), 220, 108, 194);
  set_color(find(m, "save"), 0, 240, 156);
}

// Gives the buttons a common x so that the widest visible one ends at 590: with a widest of 120
// they start at 470. A button to be left out of the width has to be hidden before the call.
void place_buttons(HudRecord* hud, IngameMenuState* m) {
  GuiGameNode* buttons = find(m, "buttons");
  if (!buttons) return;
  float widest = 0;
  for (GuiGameNode* c = buttons->first_child; c; c = c->next_sibling) {
    if (!c->visible || (m->kind == MENU_KIND_BLOCK && !std::strcmp(c->name, "save"))) continue;
    const float w = gui_text_width(&hud->ctx, c) * c->scale;
    if (w > widest) widest = w;
  }
  // Hidden buttons are moved too, so the save button is in line when it appears later.
  for (GuiGameNode* c = buttons->first_child; c; c = c->next_sibling) c->x = BUTTONS_RIGHT - widest;
}

// -1 stands for the revealed name; other numbers outside 0 to 3 give an empty name, which the
// callers check by its first character.
const char* monster_of(IngameMenuState* m, int player) {
  if (player == -1) return m->input.revealed_name;
  if (player < 0 || player > 3) return "";
  return m->input.monster_names[player];
}

void player_line(HudRecord* hud, IngameMenuState* m, GuiGameNode* w, int player) {
  if (!w) return;
  char key[16];
  std::snprintf(key, sizeof key, "P%d", player + 1);
  const char* monster = monster_of(m, player);
  char text[GUI_GAME_TEXT_SIZE];
  std::snprintf(text, sizeof text, "%s: %s", menu_text(hud, key, key), monster[0] ? menu_text(hud, monster, monster) : "");
  menu_set_text(w, text);
}

// The row itself shows the player key and its "name" child the monster after a colon. Without a
// child name no value is written, as for the king block points, which the count-up fills.
void player_row(HudRecord* hud, IngameMenuState* m, GuiGameNode* row, int player, const char* child, const char* value) {
  if (!row) return;
  char key[16];
  std::snprintf(key, sizeof key, "P%d", player + 1);
  gui_set_text_key(&hud->ctx, row, key);
  const char* monster = monster_of(m, player);
  char text[GUI_GAME_TEXT_SIZE];
  std::snprintf(text, sizeof text, ": %s", monster[0] ? menu_text(hud, monster, monster) : "");
  menu_set_text(menu_child(row, "name"), text);
  if (child) menu_set_text(menu_child(row, child), value);
}

void start_ticker(HudRecord* hud, IngameMenuState* m, const char* text) {
  m->goal1 = find(m, "goal1");
  m->goal2 = find(m, "goal2");
  m->goalbase = find(m, "goalbase");
  if (GuiGameNode* g = find(m, "gGoal")) {
    g->clip = 1;
    g->clip_min_x = 0;
    g->clip_max_x = 640;
  }
  menu_set_text(m->goalbase, text);
  m->headline_width = gui_text_width(&hud->ctx, m->goalbase);
  menu_set_text(m->goal1, text);
  if (m->goal1) m->goal1->x = TICKER_START;
  menu_set_text(m->goal2, text);
  // goal2 waits where the ticker needs it once goal1 has finished its intro slide at 62: with a
  // width of 200, goal1 reaches to 262 and goal2 starts at 412, the gap of 150 apart.
  if (m->goal2) m->goal2->x = TICKER_LEFT + m->headline_width + TICKER_GAP;
}

// The looked-up text is not used as a format: it is cut at its first "%s" and the name put
// between, so other percent signs come out as they are. "A %s B" with the name "C" gives "A C B".
void destroyed_headline(HudRecord* hud, const char* name_key, char* out, size_t size) {
  const char* format = hud_lookup_string(hud, "Results_CompletlyDestroyed");
  const char* name = name_key && name_key[0] ? menu_text(hud, name_key, name_key) : "";
  if (!format) {
    std::snprintf(out, size, "%s", name);
    return;
  }
  const char* at = std::strstr(format, "%s");
  // Without a "%s" the text is shown as it is and the name left out.
  if (!at) {
    std::snprintf(out, size, "%s", format);
    return;
  }
  std::snprintf(out, size, "%.*s%s%s", (int)(at - format), format, name, at + 2);
}

// The "Live" badge is shown; the blink toggles its "live" widget.
void show_live(IngameMenuState* m) {
  // "Live" and "live" are two widgets: the badge as a whole, which slides, and the part that
  // blinks. blink starts at 1, so the first toggle hides that part.
  if (GuiGameNode* badge = find(m, "Live")) badge->visible = 1;
  m->live = find(m, "live");
  m->blink = 1;
}

// The broadcast title bars, channel and badge sliding in.
void broadcast_intro(IngameMenuState* m) {
  // Entries are just listed here; the builder adds its own and then calls anim_apply_start, which
  // moves the widgets to their start values.
  MenuAnimList* l = &m->intro;
  anim_x(l, find(m, "titlebarshadow"), 0, 0.5f, -640, 0);
  anim_x(l, find(m, "titlebar"), 0, 0.5f, -640, 0);
  anim_y(l, find(m, "alert"), 0.33f, 0.75f, -44, 44);
  anim_y(l, find(m, "channel"), 0.33f, 0.75f, -51, 51);
  if (MenuAnim* a = anim_x(l, find(m, "channelNumber"), 0.33f, 0.75f, 640, 503)) {
    a->from_scale = 3;
    a->to_scale = 0.85f;
  }
  anim_y(l, find(m, "grayDataField"), 0.75f, 1.0f, -280, 80);
  anim_x(l, find(m, "orangeBand"), 0.75f, 1.0f, 640, 60);
  anim_xy(l, find(m, "Live"), 0.75f, 1.0f, 640, 340, 487, 340);
  anim_x(l, find(m, "buttons"), 0, 0.1f, 0, 0);
  // The headline arrives at 62 at 1.5 s, when step_intro lets the ticker run.
  anim_x(l, find(m, "goal1"), 1.25f, 1.5f, 640, TICKER_LEFT);
}

// The start values are the end values of broadcast_intro (80, 60, 487 and 340), so the widgets
// leave from where they stand; a change of one needs the other.
void broadcast_outro(IngameMenuState* m) {
  MenuAnimList* l = &m->outro;
  anim_y(l, find(m, "grayDataField"), 0, 0.5f, 80, 480);
  anim_x(l, find(m, "orangeBand"), 0, 0.5f, 60, 640);
  anim_x(l, find(m, "buttons"), 0, 0.5f, 0, 600);
  anim_xy(l, find(m, "Live"), 0, 1.0f, 487, 340, 487, 408);
}

void fade_in(MenuAnimList* l, GuiGameNode* w, float start, float end) { anim_alpha(l, w, start, end, 0, 1); }
void fade_out(MenuAnimList* l, GuiGameNode* w, float start, float end) { anim_alpha(l, w, start, end, 1, 0); }

void hide_children(GuiGameNode* w) {
  for (GuiGameNode* c = w ? w->first_child : nullptr; c; c = c->next_sibling) c->visible = 0;
}

void root_alpha(IngameMenuState* m, float a) {
  if (m->screen->root) m->screen->root->alpha = a;
}

int players_of(const IngameMenuState* m) {
  const int n = m->input.player_count;
  return n >= 1 && n <= RESULTS_PLAYERS ? n : 1;
}

// Players ordered by a value, highest first; a later player moves ahead only when strictly higher.
void order_players(IngameMenuState* m, const int32_t* values) {
  // An insertion sort over the players taking part: values 10, 30, 30 give the order 1, 2, 0, a
  // tie keeping the lower player first.
  const int n = players_of(m);
  for (int p = 0; p < n; p++) m->player_order[p] = p;
  for (int i = 1; i < n; i++)
    for (int j = i; j > 0 && values[m->player_order[j]] > values[m->player_order[j - 1]]; j--) {
      const int32_t t = m->player_order[j];
      m->player_order[j] = m->player_order[j - 1];
      m->player_order[j - 1] = t;
    }
}

void build_block(HudRecord* hud, IngameMenuState* m) {
  const ResultsInput* in = &m->input;
  m->save = find(m, "save");
  if (m->save) m->save->visible = 0;
  // With a save possible the button stays hidden at first: update_save_button can show it after
  // results_set_save_requested has cleared this flag.
  m->save_requested = in->save_possible != 0;
  root_alpha(m, 1);
  m->points_list = find(m, "pointsList");
  menu_set_text(menu_child(find(m, "destruction"), "points"), "0");
  // The same name for this and the next block marks the boss, whose last row next_row may end with
  // a "no" instead of points.
  if (!std::strcmp(m->block_name, m->next_block_name)) {
    gui_set_text_key(&hud->ctx, find(m, "challenge"), "Results_Points_ChallengeBoss");
    m->boss = 1;
  }
  // next_row shows the rows again one by one as their counts start.
  hide_children(m->points_list);
  m->total_score = find(m, "totalScore");
  menu_set_text(m->total_score, "0");
  show_live(m);
  if (m->live) m->live->visible = 1;
  m->revealed = find(m, "revealed");
  menu_fade_add(m, find(m, "checkpoint"), 0, 0);
  menu_fade_add(m, m->revealed, 0, 0);

  char headline[GUI_GAME_TEXT_SIZE];
  if (m->boss && in->destroyed_count > 0 && m->headline_key[0])
    std::snprintf(headline, sizeof headline, "%s", menu_text(hud, m->headline_key, m->headline_key));
  else
    destroyed_headline(hud, m->block_name, headline, sizeof headline);
  start_ticker(hud, m, headline);

  m->select = find(m, "select");
  m->quit = find(m, "quit");
  if (in->level_complete) {
    if (m->select) m->select->visible = 0;
    if (m->quit) m->quit->visible = 0;
  }
  place_buttons(hud, m);

  MenuAnimList* l = &m->intro;
  broadcast_intro(m);
  anim_y(l, m->points_list, 1.25f, 1.5f, -40, 216);
  anim_y(l, m->total_score, 1.25f, 1.5f, -93, 163);
  anim_y(l, find(m, "TotalDamage"), 1.25f, 1.5f, -121, 135);
  // With save_requested set the buttons come 3 s later: continue fades in from 5.05 s instead of
  // 2.05 s. The intro lasts until they are in, so presses are held off as long.
  const float later = m->save_requested ? 3.0f : 0.0f;
  fade_in(l, find(m, "continue"), 2.05f + later, 2.15f + later);
  fade_in(l, m->select, 2.15f + later, 2.26f + later);
  fade_in(l, m->quit, 2.25f + later, 2.36f + later);
  // Has to follow the last intro entry: a widget whose entry came later would stand in its resting
  // place until its animation began.
  anim_apply_start(l);

  broadcast_outro(m);
  anim_y(&m->outro, m->points_list, 0, 0.5f, 216, 616);
  anim_y(&m->outro, m->total_score, 0, 0.5f, 163, 563);
  anim_y(&m->outro, find(m, "TotalDamage"), 0, 0.5f, 135, 535);
}

// There is no intro to wait for: results_input handles this kind before it looks at intro_running.
// results_open returns right after this builder, hence the quit question is built here.
void build_game_over(HudRecord* hud, IngameMenuState* m) {
  m->choices = find(m, "choices");
  m->choices_active = 1;
  if (m->choices) {
    gui_list_select(m->choices, 0);
    if (m->input.game_type == 5)
      if (GuiGameNode* second = menu_nth_child(m->choices, 1)) second->visible = 0;
  }
  hud->results_hold = 1;
  pause_build_confirm_quit(m);
}

void build_level(HudRecord* hud, IngameMenuState* m) {
  gui_set_text_key(&hud->ctx, find(m, "cityName"), m->city_name);
  root_alpha(m, 1);
  m->star_index = -1;
  const char* rows[4] = {"allBlocks", "parScore", "challenges", "reveal"};
  for (const char* r : rows)
    if (GuiGameNode* star = menu_child(find(m, r), "star")) star->visible = 0;
  char text[32];
  std::snprintf(text, sizeof text, "%d", m->input.level_score);
  menu_set_text(find(m, "totalScore"), text);
  std::snprintf(text, sizeof text, "%d", m->input.par_score);
  menu_set_text(find(m, "parScoreValue"), text);
  m->select = find(m, "select");
  m->quit = find(m, "quit");
  if (m->input.campaign_finished) {
    if (m->select) m->select->visible = 0;
    if (m->quit) m->quit->visible = 0;
  }
  place_buttons(hud, m);
  if (GuiGameNode* ratings = find(m, "ratings")) {
    float widest = 0;
    for (GuiGameNode* c = ratings->first_child; c; c = c->next_sibling) {
      const float w = gui_text_width(&hud->ctx, c);
      if (w > widest) widest = w;
    }
    // The ratings share one left edge: a widest of 232 gives 320 - (232 - 32) / 2 = 220.
    for (GuiGameNode* c = ratings->first_child; c; c = c->next_sibling) c->x = 320 - (widest - 32) / 2;
  }
  MenuAnimList* l = &m->intro;
  anim_x(l, find(m, "cityName"), 0, 0.5f, -640, 320);
  anim_x(l, find(m, "destroyed"), 0, 0.5f, 640, 320);
  anim_x(l, find(m, "TotalDamage"), 0, 0.5f, 1024, 350);
  anim_x(l, find(m, "ParScoreTitle"), 0, 0.5f, 0, 350);
  fade_in(l, find(m, "continue"), 1.65f, 1.75f);
  fade_in(l, m->select, 1.75f, 1.86f);
  fade_in(l, m->quit, 1.85f, 1.96f);
  // The rows set off together and arrive one after another: row 0 at 0.5 s, row 3 at 0.5 + 0.6 =
  // 1.1 s, moving from 570 to 335.
  for (int r = 0; r < 4; r++)
    anim_y(l, find(m, rows[r]), 0, 0.5f + 0.2f * (float)r, 480 + 30 * (float)r, 245 + 30 * (float)r);
  anim_apply_start(l);
}

void build_world(HudRecord* hud, IngameMenuState* m) {
  root_alpha(m, 1);
  place_buttons(hud, m);
  MenuAnimList* l = &m->intro;
  anim_x(l, find(m, "titlebar1"), 0, 0.5f, -320, 320);
  anim_x(l, find(m, "totalDestruction"), 0, 0.5f, 960, 320);
  anim_x(l, find(m, "destroyed"), 0, 0.5f, -320, 320);
  anim_x(l, find(m, "titlebar2"), 0, 0.5f, 640, 320);
  fade_in(l, find(m, "continue"), 1.55f, 1.65f);
  GuiGameNode* fade = find(m, "fade");
  // An entry of no length puts the alpha at 0 when anim_apply_start runs. The widget then stays
  // hidden until the accept press shows it for the outro, which raises the alpha to 1.
  anim_alpha(l, fade, 0, 0, 0, 0);
  anim_apply_start(l);
  if (fade) fade->visible = 0;
  fade_in(&m->outro, fade, 0, 0.5f);
}

void build_king_block(HudRecord* hud, IngameMenuState* m) {
  const ResultsInput* in = &m->input;
  m->count_row = -1;
  root_alpha(m, 1);
  m->points_list = find(m, "pointsList");
  hide_children(m->points_list);
  menu_set_text(find(m, "winnerScore"), "0");
  GuiGameNode* tie = find(m, "itsatie");
  GuiGameNode* replay = find(m, "replay");
  GuiGameNode* wins_line = find(m, "playerwins");
  GuiGameNode* wins_block = find(m, "winsblock");
  GuiGameNode* cont = find(m, "continue");
  // A block_winner of -1 is a tie: the tie and replay widgets then take the place of the winner's
  // lines and the continue button.
  const int tied = in->block_winner == -1;
  if (tie) tie->visible = tied;
  if (replay) replay->visible = tied;
  if (wins_line) wins_line->visible = !tied;
  if (wins_block) wins_block->visible = !tied;
  if (cont) cont->visible = !tied;
  if (!tied) player_line(hud, m, wins_line, in->block_winner);

  char headline[GUI_GAME_TEXT_SIZE];
  destroyed_headline(hud, m->block_name, headline, sizeof headline);
  start_ticker(hud, m, headline);
  show_live(m);

  const int n = players_of(m);
  int32_t totals[RESULTS_PLAYERS];
  for (int p = 0; p < RESULTS_PLAYERS; p++) totals[p] = in->points[p][RESULTS_CATEGORIES - 1];
  // Ranks by the last category, the same value next_row counts up, so row i and player_order[i]
  // belong together in both places.
  order_players(m, totals);
  for (int i = 0; i < n; i++) player_row(hud, m, menu_nth_child(m->points_list, i), m->player_order[i], nullptr, nullptr);

  // The block wins, in their own order.
  int32_t by_wins[RESULTS_PLAYERS];
  // A separate list, because next_row still needs player_order as sorted by points.
  for (int p = 0; p < n; p++) by_wins[p] = p;
  for (int i = 1; i < n; i++)
    for (int j = i; j > 0 && in->block_wins[by_wins[j]] > in->block_wins[by_wins[j - 1]]; j--) {
      const int32_t t = by_wins[j];
      by_wins[j] = by_wins[j - 1];
      by_wins[j - 1] = t;
    }
  GuiGameNode* br_list = find(m, "br_list");
  for (int i = 0; i < RESULTS_PLAYERS; i++) {
    GuiGameNode* row = menu_nth_child(br_list, i);
    if (!row) break;
    row->visible = i == 0 || i < n;
    if (i >= n) continue;
    char wins[32];
    std::snprintf(wins, sizeof wins, "%d/%d", in->block_wins[by_wins[i]], in->blocks_to_win);
    player_row(hud, m, row, by_wins[i], "points", wins);
  }
  m->quit = find(m, "quit");
  // Quitting is not offered once the level is complete or a winner is known; results_input repeats
  // this test for the back button.
  if ((in->level_complete || in->winner != -1) && m->quit) m->quit->visible = 0;
  place_buttons(hud, m);

  GuiGameNode* br_winner = find(m, "br_winner");
  // Placed off to the left by hand, since the intro has no entry for them; the standings list
  // brings them in after the first press.
  if (br_winner) br_winner->x = -320;
  if (br_list) br_list->x = -265;
  MenuAnimList* l = &m->intro;
  broadcast_intro(m);
  anim_y(l, m->points_list, 1.25f, 1.5f, -40, 281);
  anim_x(l, wins_line, 2.25f, 2.5f, -640, 320);
  anim_x(l, wins_block, 2.25f, 2.5f, 1280, 320);
  anim_x(l, tie, 2.25f, 2.5f, -640, 320);
  anim_y(l, find(m, "winnerScore"), 2.5f, 2.75f, -93, 205);
  fade_in(l, cont, 2.45f, 2.55f);
  fade_in(l, replay, 2.55f, 2.65f);
  fade_in(l, m->quit, 2.65f, 2.76f);
  anim_apply_start(l);

  GuiGameNode* winner_score = find(m, "winnerScore");
  // Chooses the list that step_phases runs after the first press, so just the matching one is
  // filled.
  m->winner_flag = in->winner != -1;
  if (!m->winner_flag) {
    MenuAnimList* s = &m->standings;
    // The points drop away during the first half second while the standings slide in from 0.25 s
    // on, so the two movements overlap.
    anim_x(s, br_winner, 0.25f, 0.75f, -320, 320);
    anim_x(s, br_list, 0.25f, 0.75f, -265, 65);
    anim_y(s, m->points_list, 0, 0.5f, 216, 616);
    anim_y(s, winner_score, 0, 0.5f, 163, 563);
    fade_out(s, wins_line, 0, 0.5f);
    fade_out(s, wins_block, 0, 0.5f);
    fade_out(s, tie, 0, 0.5f);
    anim_y(&m->outro, br_winner, 0.25f, 0.75f, 110, 510);
    anim_y(&m->outro, br_list, 0.25f, 0.75f, 270, 670);
    broadcast_outro(m);
  } else {
    broadcast_outro(m);
    MenuAnimList* w = &m->winner_list;
    anim_y(w, m->points_list, 0, 0.5f, 216, 616);
    anim_y(w, winner_score, 0, 0.5f, 163, 563);
    fade_out(w, wins_line, 0, 1);
    fade_out(w, wins_block, 0, 1);
    fade_out(w, tie, 1, 2);
  }
  set_color(cont, 0, 186, 255);
  set_color(m->quit, 190, 45, 39);
  // replay is not among the widgets of button_colors, so it gets the colour of continue here.
  set_color(replay, 0, 186, 255);
}

// King city and king world results: player rows ordered by block wins.
void king_rows(HudRecord* hud, IngameMenuState* m, int by_cities) {
  const ResultsInput* in = &m->input;
  const int n = players_of(m);
  // The order follows block wins in both cases; by_cities changes just the ratio shown, such as
  // "1/3".
  order_players(m, in->block_wins);
  m->points_list = find(m, "pointsList");
  for (int i = 0; i < RESULTS_PLAYERS; i++) {
    GuiGameNode* row = menu_nth_child(m->points_list, i);
    if (!row) break;
    row->visible = i < n;
    if (i >= n) continue;
    const int p = m->player_order[i];
    char wins[32];
    if (by_cities) std::snprintf(wins, sizeof wins, "%d/%d", in->city_wins[p], in->cities_to_win);
    else std::snprintf(wins, sizeof wins, "%d/%d", in->block_wins[p], in->blocks_to_win);
    player_row(hud, m, row, p, "wins", wins);
  }
}

void build_king_city(HudRecord* hud, IngameMenuState* m) {
  const ResultsInput* in = &m->input;
  root_alpha(m, 1);
  GuiGameNode* line = find(m, "playerwins");
  player_line(hud, m, line, in->winner);
  char text[GUI_GAME_TEXT_SIZE];
  std::snprintf(text, sizeof text, "%s%s", menu_text(hud, "Results_IsKingOf", "is King of "),
                m->city_name[0] ? menu_text(hud, m->city_name, m->city_name) : "");
  GuiGameNode* wins_city = find(m, "winscity");
  menu_set_text(wins_city, text);
  char headline[GUI_GAME_TEXT_SIZE];
  destroyed_headline(hud, m->city_name, headline, sizeof headline);
  start_ticker(hud, m, headline);
  show_live(m);
  m->quit = find(m, "quit");
  if ((in->game_type == 3 || in->match_winner != -1) && m->quit) m->quit->visible = 0;
  GuiGameNode* standings = find(m, "standings_type");
  // Game type 4 shows world standings, and king_rows gets the same test so that its rows show city
  // wins to match the title.
  gui_set_text_key(&hud->ctx, standings, in->game_type == 4 ? "Results_WorldStandings" : "Results_CityStandings");
  // king_rows also looks up points_list, which the animations below use, so it has to run before
  // them.
  king_rows(hud, m, in->game_type == 4);
  place_buttons(hud, m);
  MenuAnimList* l = &m->intro;
  broadcast_intro(m);
  anim_y(l, m->points_list, 1.25f, 1.5f, -40, 275);
  anim_y(l, standings, 1.25f, 1.5f, -60, 255);
  anim_x(l, line, 2.25f, 2.5f, -640, 320);
  anim_x(l, wins_city, 2.25f, 2.5f, 1280, 320);
  fade_in(l, find(m, "continue"), 2.45f, 2.55f);
  fade_in(l, m->quit, 2.55f, 2.66f);
  anim_apply_start(l);
  broadcast_outro(m);
  anim_y(&m->outro, m->points_list, 0, 0.5f, 265, 616);
  anim_y(&m->outro, standings, 0, 0.5f, 245, 606);
  fade_out(&m->outro, line, 0, 0.5f);
  fade_out(&m->outro, wins_city, 0, 0.5f);
}

void build_king_world(HudRecord* hud, IngameMenuState* m) {
  root_alpha(m, 1);
  GuiGameNode* line = find(m, "playerwins");
  player_line(hud, m, line, m->input.winner);
  start_ticker(hud, m, menu_text(hud, "Results_WorldDestroyed", "Results_WorldDestroyed"));
  show_live(m);
  king_rows(hud, m, 1);
  place_buttons(hud, m);
  GuiGameNode* wins_world = find(m, "winsworld");
  MenuAnimList* l = &m->intro;
  broadcast_intro(m);
  anim_x(l, line, 2.25f, 2.5f, -640, 320);
  anim_x(l, wins_world, 2.25f, 2.5f, 1280, 320);
  fade_in(l, find(m, "continue"), 2.45f, 2.55f);
  anim_apply_start(l);
  broadcast_outro(m);
  anim_alpha(&m->outro, line, 0, 0, 0, 0);
  anim_alpha(&m->outro, wins_world, 0, 0, 0, 0);
  m->quit = find(m, "quit");
  if (m->quit) m->quit->visible = 0;
}

void build_timed(HudRecord* hud, IngameMenuState* m) {
  const ResultsInput* in = &m->input;
  root_alpha(m, 1);
  m->count_row = -1;
  const char* counters[3] = {"timeRemaining", "bonusTime", "totalTime"};
  for (const char* c : counters)
    if (GuiGameNode* w = find(m, c)) w->visible = 0;
  GuiGameNode* block = find(m, "block_destroyed");
  GuiGameNode* city = find(m, "city_destroyed");
  // Exactly one of the two messages is shown, so both can be given fade-ins below.
  if (block) block->visible = !in->level_complete;
  if (city) city->visible = in->level_complete != 0;
  // The level's last block sets up no next block: no bonus is added, the total is the time that
  // was left (the bonus field holds the limit of the block just played).
  if (in->level_complete) {
    char text[32];
    results_format_time(whole_number(in->total_time), text, sizeof text);
    menu_set_text(find(m, "finalTimeRemaining"), text);
  }
  char headline[GUI_GAME_TEXT_SIZE];
  destroyed_headline(hud, m->block_name, headline, sizeof headline);
  start_ticker(hud, m, headline);
  show_live(m);
  m->quit = find(m, "quit");
  place_buttons(hud, m);
  MenuAnimList* l = &m->intro;
  broadcast_intro(m);
  fade_in(l, block, 1, 1.5f);
  fade_in(l, city, 1, 1.5f);
  fade_in(l, find(m, "continue"), 1.45f, 1.55f);
  fade_in(l, m->quit, 1.55f, 1.66f);
  anim_apply_start(l);
  broadcast_outro(m);
  // Entries of no length: the message vanishes as the outro starts instead of fading.
  anim_alpha(&m->outro, block, 0, 0, 0, 0);
  anim_alpha(&m->outro, city, 0, 0, 0, 0);
  if (m->quit) m->quit->visible = !in->level_complete;
}

}  // namespace

void results_open(HudRecord* hud, int type, const ResultsInput* input) {
  if (!hud) return;
  // Replaces a screen that is still open, ending its sound first because the flag is lost with the
  // old state.
  if (IngameMenuState* old = hud->results) {
    if (old->slot_sound) ui_queue_sound_event(hud, "Slot_Jackpot", 1);
    menu_free(old);
    hud->results = nullptr;
  }
  hud->results_hold = 0;
  // Zeroed memory is the starting state: phase 0, empty lists and flags off. What must start
  // otherwise is set below.
  IngameMenuState* m = (IngameMenuState*)std::calloc(1, sizeof(IngameMenuState));
  if (!m) return;
  hud->results = m;
  // Types above 7 count as 7; a negative one as 0, so the type never reads outside the table.
  const int t = type < 0 ? 0 : type >= RESULTS_TYPE_COUNT ? RESULTS_TYPE_COUNT - 1 : type;
  m->type = t;
  ResultsInput fallback{};
  if (!input) {
    fallback.game_type = hud->kind;
    fallback.player_count = 1;
  }
  copy_input(m, input ? input : &fallback);
  hud->results_request = 0;
  m->count_row = -1;
  m->fraction = -1;
  // Has to come before the builders: with the zeroed capacity a list would count as full and take
  // no entries.
  m->intro.capacity = RESULTS_INTRO_MAX;
  m->outro.capacity = RESULTS_LIST_MAX;
  m->standings.capacity = RESULTS_LIST_MAX;
  m->winner_list.capacity = RESULTS_LIST_MAX;
  m->intro_running = 1;

  char name[48];
  std::snprintf(name, sizeof name, "%s.ifc", RESULTS_TYPES[t].screen);
  m->screen = hud->ctx.bundle_count > 0 ? gui_load_document(&hud->ctx, hud->ctx.bundles[0], name) : nullptr;
  // A missing document still gives the caller an answer: the state stays with kind NONE, and
  // results_update places a request after 3 s unless an accept press does so earlier.
  if (!m->screen) {
    m->kind = MENU_KIND_NONE;
    return;
  }
  m->kind = RESULTS_TYPES[t].kind;
  switch (m->kind) {
    case MENU_KIND_BLOCK: build_block(hud, m); break;
    case MENU_KIND_GAME_OVER: build_game_over(hud, m); return;
    case MENU_KIND_LEVEL: build_level(hud, m); break;
    case MENU_KIND_WORLD: build_world(hud, m); break;
    case MENU_KIND_KING_BLOCK: build_king_block(hud, m); break;
    case MENU_KIND_KING_CITY: build_king_city(hud, m); break;
    case MENU_KIND_KING_WORLD: build_king_world(hud, m); break;
    default: build_timed(hud, m); break;
  }
  button_colors(m);
  pause_build_confirm_quit(m);
}

// Reading clears the slot, so a request is handed out once; 0 means there is none.
int results_take_request(HudRecord* hud) {
  if (!hud) return 0;
  const int r = hud->results_request;
  hud->results_request = 0;
  return r;
}

// Clearing the flag lets update_save_button show the save button if the input allows it; setting
// it hides the button.
void results_set_save_requested(HudRecord* hud, int flag) {
  if (hud && hud->results) hud->results->save_requested = flag != 0;
}

// The waiting time before the automatic accept; zero or less turns it off.
void results_set_auto_advance(HudRecord* hud, float seconds) {
  if (hud) hud->results_auto_advance = seconds;
}
