#include "app/scripted_input.h"
#include "world/flow_director.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "app/frontend_events.h"
#include "app/frontend_models.h"
#include "app/game_record.h"
#include "app/main_loop.h"
#include "app/move_log_reader.h"
#include "app/replay.h"
#include "app/session.h"
#include "building/building.h"
#include "building/building_reactions.h"
#include "common/rng.h"
#include "building/damage_grid.h"
#include "common/text_number.h"
#include "common/trace.h"
#include "hud/ingame_menu.h"
#include "military/units.h"
#include "monster/health.h"
#include "monster/monster_nodes.h"
#include "monster/attacks.h"
#include "monster/monster_step.h"
#include "monster/node_clip.h"
#include "military/ai_objects.h"
#include "military/boss_damage.h"
#include "render/fx/effect_manager.h"
#include "shell/card_dialog.h"
#include "shell/shell.h"
#include "shell/shell_screens.h"
#include "world/challenge.h"
#include "street/people.h"
#include "street/street_objects.h"
#include "street/traffic.h"
#include "world/world.h"
#include "world/world_animate.h"
#include "game/game_animate.h"
#include "game/world_step.h"
#include "common/whole_number.h"

namespace {

constexpr int STICK_LEFT = -1;
constexpr int STICK_RIGHT = -2;

// One row of the in-game button table: an input channel, or a left- or right-stick row.
struct ButtonRow {
  const char* name;
  int channel;
  float x, y;
};

constexpr ButtonRow BUTTONS[] = {
    {"left", STICK_LEFT, -1, 0},      {"right", STICK_LEFT, 1, 0},     {"up", STICK_LEFT, 0, -1},
    {"down", STICK_LEFT, 0, 1},       {"wait", STICK_LEFT, 0, 0},      {"cross", 14, 0, 0},
    {"square", 16, 0, 0},             {"triangle", 17, 0, 0},          {"circle", 15, 0, 0},
    {"r2", 10, 0, 0},                 {"rleft", STICK_RIGHT, -1, 0},   {"rright", STICK_RIGHT, 1, 0},
    {"rup", STICK_RIGHT, 0, -1},      {"rdown", STICK_RIGHT, 0, 1},    {"rcenter", STICK_RIGHT, 0, 0},
};

// The menu words as ShellButtons code and argument; the front-end uses the first seven.
struct MenuRow {
  const char* name;
  int code;
  int argument;
};

constexpr MenuRow MENU_WORDS[] = {{"up", 8, 0},       {"down", 16, 0},  {"left", 4, 0},  {"right", 2, 0},
                                  {"accept", 64, 0},  {"back", 32, 0},  {"start", 128, 0}, {"b0", 256, 0},
                                  {"b1", 256, 1}};
constexpr int FRONT_END_MENU_WORDS = 7;

bool blank(char c) { return c == ' ' || c == '\t'; }
bool ends_word(char c) { return c == 0 || c == ',' || blank(c); }

const char* skip_blanks(const char* p) {
  while (blank(*p)) p++;
  return p;
}

const char* skip_separators(const char* p) {
  while (blank(*p) || *p == ',') p++;
  return p;
}

// The command word: up to the next blank, comma or end, at most 31 characters (the rest of a
// longer word is what follows it).
const char* read_word(const char* p, char word[SCRIPT_WORD_SIZE]) {
  int n = 0;
  while (!ends_word(*p) && n < SCRIPT_WORD_SIZE - 1) word[n++] = *p++;
  word[n] = 0;
  return p;
}

// P1 to P4: the player number, else 0.
int player_word(const char* word) {
  if ((word[0] == 'P' || word[0] == 'p') && word[1] >= '1' && word[1] <= '4' && word[2] == 0) return word[1] - '0';
  return 0;
}

// A number after blanks when the next character starts one (a digit, '-' or '.').
bool read_number_arg(const char** p, double* out) {
  const char* s = skip_blanks(*p);
  if (!((*s >= '0' && *s <= '9') || *s == '-' || *s == '.')) return false;
  const char* end = s;
  if (!text_read_number(s, out, &end)) return false;
  *p = end;
  return true;
}

// A name: after blanks, up to the next blank, comma or end; at most cap - 1 characters kept.
const char* read_name(const char* p, char* out, int cap) {
  p = skip_blanks(p);
  int n = 0;
  for (; !ends_word(*p); p++)
    if (n < cap - 1) out[n++] = *p;
  out[n] = 0;
  return p;
}

// Text up to the next comma, trailing blanks removed, at most cap - 1 characters kept.
const char* read_to_comma(const char* p, char* out, int cap) {
  int n = 0;
  for (; *p && *p != ','; p++)
    if (n < cap - 1) out[n++] = *p;
  while (n > 0 && blank(out[n - 1])) n--;
  out[n] = 0;
  return p;
}

// Seconds of script into whole steps of 1/60 s; a count too large for an int is cut there.
int steps_of(double seconds, bool single_precision) {
  double v = single_precision ? (double)((float)seconds * 60.0f + 0.5f) : seconds * 60.0 + 0.5;
  if (!(v < (double)INT_MAX)) return std::isnan(v) ? 0 : INT_MAX;
  if (v < 0.0) return v > (double)INT_MIN ? whole_number(v) : INT_MIN;
  return whole_number(v);
}

// A script's coordinate or amount as a float the world can hold: non-finite values are 0 and
// others are kept within +-SCRIPT_MAX_COORDINATE.
float world_value(double v) {
  if (!std::isfinite(v)) return 0.0f;
  return (float)(v < -SCRIPT_MAX_COORDINATE ? -SCRIPT_MAX_COORDINATE : v > SCRIPT_MAX_COORDINATE ? SCRIPT_MAX_COORDINATE : v);
}

int player_count(const GameRecord* g) {
  int n = g->play.world.player_count;
  return n < 0 ? 0 : n > GAME_MAX_PLAYERS ? GAME_MAX_PLAYERS : n;
}

// ---- the front-end driver ----

void shell_step(GameRecord* g) {
  Shell* shell = g->frontend_shell;
  if (!shell) return;
  frontend_update_card_space(g, SCRIPT_STEP);
  shell_tick(shell, SCRIPT_STEP);
  frontend_update_gui_effects(g, shell, SCRIPT_STEP);
  if (frontend_handle_events(g)) g->start_request = 1;
}

void shell_word(GameRecord* g, const char* word, const char* arg, int pad) {
  if (strcasecmp(word, "wait") == 0) {
    // Seconds as the in-game waits read them: no number (an infinity or NaN spelling too) is none.
    double seconds = 0.0;
    const char* end = arg;
    if (!text_read_number(skip_blanks(arg), &seconds, &end)) seconds = 0.0;
    const int n = steps_of(seconds, false);
    for (int i = 0; i < n && g->frontend_shell && !g->start_request; i++) shell_step(g);
  } else if (strcasecmp(word, "until") == 0) {
    int i = 0;
    for (; i < SCRIPT_UNTIL_STEPS && g->frontend_shell && !g->start_request; i++) {
      if (strcasecmp(shell_screen_name(g->frontend_shell), arg) == 0) break;
      shell_step(g);
    }
    // A screen that never comes fails the run (exit code 1); the script goes on.
    if (i == SCRIPT_UNTIL_STEPS) {
      std::printf("script: until %s: the screen did not come within %d s (the screen is %s)\n", arg,
                  SCRIPT_UNTIL_STEPS / 60, shell_screen_name(g->frontend_shell));
      g->script_failed = 1;
    }
  } else if (strcasecmp(word, "menu") == 0) {
    for (int i = 0; i < FRONT_END_MENU_WORDS; i++)
      if (strcasecmp(arg, MENU_WORDS[i].name) == 0) shell_press(g->frontend_shell, MENU_WORDS[i].code, 0, pad);
  } else if (strcasecmp(word, "button") == 0) {
    int32_t v = 0;  // no number is button 0
    text_read_whole(arg, INT32_MIN, INT32_MAX, &v);
    shell_press(g->frontend_shell, 256, v, pad);
  } else if (strcasecmp(word, "done") == 0) {
    shell_type_char(g->frontend_shell, 13);
  } else if (strcasecmp(word, "type") == 0) {
    for (const char* c = arg; *c; c++) shell_type_char(g->frontend_shell, std::toupper((unsigned char)*c));
  } else if (word[0]) {
    // Told rather than ignored, so that a mistyped word does not pass unnoticed.
    std::printf("script: unknown command %s\n", word);
  }
}

// ---- the in-game driver ----

struct GameDriver {
  GameRecord* g;
  MonsterSlot* selected;
  float aspect;
};

const ButtonRow* find_button(const char* name) {
  for (const ButtonRow& row : BUTTONS)
    if (strcasecmp(name, row.name) == 0) return &row;
  return nullptr;
}

// The point d in front of the monster, and its heading in radians.
void point_in_front(const MonsterSlot* s, float d, float* x, float* y, float* r) {
  *r = s->heading / DEGREES_PER_RADIAN;
  *x = s->x - d * std::sin(*r);
  *y = s->y + d * std::cos(*r);
}

// name[+second] [seconds]: the button or stick held for the steps, pressed in the first.
// In an attract demo run by the level flow, asks the flow to end the demo.
void skip_attract_demo(GameRecord* g) {
  if (g->play.attract_demo && g->play.world.flow) flow_request_skip(g->play.world.flow);
}

void button_command(GameDriver* d, const char* word, double n) {
  char first[SCRIPT_WORD_SIZE];
  std::snprintf(first, sizeof first, "%s", word);
  char* plus = std::strchr(first, '+');
  float extra_x = 0.0f, extra_y = 0.0f;
  int second_channel = -1;
  if (plus) {
    *plus = 0;
    if (const ButtonRow* second = find_button(plus + 1)) {
      if (second->channel == STICK_LEFT) {
        extra_x = second->x;
        extra_y = second->y;
      } else if (second->channel >= 0) {
        second_channel = second->channel;
      }
    }
  }
  if (first[0] == 0) return;
  const ButtonRow* row = find_button(first);
  if (!row) {
    // A word that is no command nor button is told, so that a mistyped word does not pass unnoticed.
    std::printf("script: unknown command %s\n", word);
    return;
  }
  const int steps = steps_of(n, true);
  uint8_t pressed[INPUT_CHANNELS] = {};
  uint8_t held[INPUT_CHANNELS] = {};
  if (row->channel >= 0) pressed[row->channel] = 1;
  if (second_channel >= 0) pressed[second_channel] = 1;
  GameRecord* g = d->g;
  // A button ends an attract demo, as a player's press would.
  if (row->channel >= 0) skip_attract_demo(g);
  MonsterSlot* sel = d->selected;
  // Scripted steps run the world's fixed ticks at their own length, which is the step their
  // move-log lines record and a replay of them sets.
  if (sim_get_step_time() != SCRIPT_STEP) {
    sim_set_step_time(SCRIPT_STEP);
    if (g->play.world.effect_manager) fx_set_timestep(g->play.world.effect_manager, SCRIPT_STEP);
  }
  int i = 0;
  do {
    if (g->end_of_game) break;
    if (row->channel == STICK_RIGHT) {
      sel->input.right_x = row->x;
      sel->input.right_y = row->y;
    }
    for (int k = 0; k < player_count(g); k++) {
      PlayerInput* in = &g->play.slots[k].input;
      if (g->play.slots[k].control_kind == CONTROL_COMPUTER) continue;
      const float rx = in->right_x, ry = in->right_y;
      std::memset(in, 0, sizeof *in);
      in->right_x = rx;
      in->right_y = ry;
    }
    sel->input.left_x = row->channel == STICK_RIGHT ? 0.0f : row->x + extra_x;
    sel->input.left_y = row->channel == STICK_RIGHT ? 0.0f : row->y + extra_y;
    std::memcpy(sel->input.pressed, pressed, sizeof pressed);
    std::memcpy(sel->input.held, held, sizeof held);
    script_world_step(g, SCRIPT_STEP, d->aspect);
    if (row->channel >= 0) held[row->channel] = 1;
    if (second_channel >= 0) held[second_channel] = 1;
    std::memset(pressed, 0, sizeof pressed);
  } while (++i < steps);
}

// The buildings of the scene as damage grids.
int building_count(const GameRecord* g) {
  const WorldScene* s = &g->play.world.scene;
  return s->buildings ? s->building_count : 0;
}

void hit_cell(GameDriver* d, double n, const char** p) {
  GameRecord* g = d->g;
  double storey = 0.0, column = 0.0, strength = 2.0;
  if (read_number_arg(p, &storey) && read_number_arg(p, &column)) read_number_arg(p, &strength);
  // The building number is the number cut towards zero: -0.5 is building 0.
  const double number = std::trunc(n);
  if (!std::isfinite(number) || number < 0.0 || number >= (double)building_count(g)) return;
  const int index = whole_number(number);
  Building* b = &g->play.world.scene.buildings[index];
  DamageGrid* grid = &b->grid;
  const int s = whole_number(world_value(storey));
  const int c = whole_number(world_value(column));
  const int cols = grid->front_columns < 1 ? 1 : grid->front_columns;
  const Vec3 point = {grid->box_min.x + ((float)c + 0.5f) * (grid->box_max.x - grid->box_min.x) / (float)cols,
                      grid->box_min.y, ((float)s + 0.5f) * 3.0f + 6.0f};
  b->last_hitter = 0;  // every building of the scene is one that building hits act on
  const int result = bdmg_hit(grid, point, world_value(strength));
  building_react_alarm(&g->play.world, b, world_value(strength));
  if (trace_on(TRACE_ALL))
    std::printf("  hitcell %d %d %d at %.1f %.1f %.1f: %s (%d storeys, %.1f .. %.1f)\n", index, s, c, point.x, point.y,
                point.z, result ? "hit" : "no damage", grid->storey_count, grid->box_min.z, grid->box_max.z);
}

// A hit of that strength taken from just behind the monster's feet, of the class its strength
// reaches among the monster's three thresholds (3, 15 and 30 without move data).
void hurt(MonsterSlot* s, World* w, float strength) {
  float t[3] = {SCRIPT_HURT_THRESHOLDS[0], SCRIPT_HURT_THRESHOLDS[1], SCRIPT_HURT_THRESHOLDS[2]};
  if (s->set_up)
    for (int k = 0; k < 3; k++) t[k] = s->graph.tuning[MDATA_TUNING_T0 + k];
  const int kind = strength < t[0] ? 4 : strength < t[1] ? 0 : strength < t[2] ? 1 : 2;
  const float blow[3] = {0.0f, 0.0f, 0.0f};
  const float from[3] = {s->x, s->y - 5.0f, s->z};
  monster_take_hit(s, w, "hurt", strength, kind, blow, from);
}

void award(Challenge* c, const char* name) {
  if (challenge_count_event(c, name, 0) > 0 && trace_on(TRACE_ALL))
    std::printf("  challenge: %s counted, %d/%d%c", name, challenge_total_progress(c), challenge_total_required(c), '\n');
}

void soldier_command(GameDriver* d, const char* name) {
  GameRecord* g = d->g;
  const MonsterSlot* s = d->selected;
  int best = -1;
  float best_y0 = 0.0f;
  for (int i = 0; i < building_count(g); i++) {
    const DamageGrid* grid = &g->play.world.scene.buildings[i].grid;
    if (s->x < grid->box_min.x || s->x > grid->box_max.x || grid->box_min.y <= s->y) continue;
    if (best < 0 || grid->box_min.y < best_y0) {
      best = i;
      best_y0 = grid->box_min.y;
    }
  }
  int unit = -1;
  const float at[3] = {s->x, best_y0, 9.0f};
  if (best >= 0 && g->play.world.units) unit = units_spawn_at(g->play.world.units, name, at);
  if (unit < 0) {
    std::printf("no soldier %s\n", name);
    return;
  }
  if (trace_on(TRACE_ALL)) std::printf("soldier %s (unit %d) at %.1f %.1f %.1f\n", name, unit, at[0], at[1], at[2]);
}

// Every person of that name (ASCII case ignored) is picked up and eaten at once by the
// monster, in index order, while it holds no person.
void eat_people_named(MonsterSlot* s, World* w, const char* name) {
  People* people = w->scene.people;
  for (int i = 0; people && i < people_count(people) && s->holds[HOLD_PERSON] < 0; i++) {
    const Person* p = people_get(people, i);
    if (p->mode == PERSON_GONE || strcasecmp(p->name, name) != 0) continue;
    people_pick_up(people, i, 0.1f);
    s->holds[HOLD_PERSON] = i;
    monster_release_held(s, w, 1, 0.0f, 0.0f, 0.0f);
  }
}

// The selected monster strikes street object i with a blow at the middle of its box.
void strike_street_object(GameDriver* d, int i) {
  World* w = &d->g->play.world;
  const StreetObject* o = streetobj_get(w->street_objects, i);
  if (!o) {
    std::printf("no street object %d\n", i);
    return;
  }
  const MonsterSlot* s = d->selected;
  const int node = s->player.node;
  const char* move = s->graph.nodes && node >= 0 && node < s->graph.node_count ? s->graph.nodes[node].name : nullptr;
  const StreetMonsterInfo hit{{s->x, s->y, s->z}, s->heading / DEGREES_PER_RADIAN, move};
  const Vec3 middle = vec3_scale(vec3_add(o->box_min, o->box_max), 0.5f);
  Vec3 centre;
  streetobj_transform_point(w->street_objects, i, &middle, &centre);
  const int serial = SCRIPT_STRIKE_SERIAL + d->g->script_strikes++;
  streetobj_apply_blow(w->street_objects, s->player_index, &hit, &centre, SCRIPT_STRIKE_RADIUS, SCRIPT_STRIKE_DAMAGE,
                       serial);
}

// "bosshit" [damage [boss]]: the boss in focus (or the one numbered) takes an attack of the
// selected monster at its position; p is just past the damage.
const char* boss_hit(GameDriver* d, double n, const char* p) {
  World* w = &d->g->play.world;
  const float damage = n > 0.0 ? world_value(n) : 1.0f;
  int boss = ai_focus_boss(w->ai);
  const char* q = skip_blanks(p);
  if (*q >= '0' && *q <= '9') {
    long index = 0;
    for (; *q >= '0' && *q <= '9'; q++)
      if (index < AI_MAX_OBJECTS) index = index * 10 + (*q - '0');
    boss = (int)index;
    p = q;
  }
  const AiObject* o = ai_get_object(w->ai, boss);
  if (!o || !o->live) {
    std::printf("no boss to hit\n");
    return p;
  }
  const int32_t serial = (int32_t)(SCRIPT_BOSS_SERIAL + (uint32_t)d->g->script_boss_hits++);
  ai_attack_sweep(w->ai, d->selected->player_index, o->position, 1.0f, damage, serial);
  return p;
}

// One in-game command (not P1..P4); p is just past its number argument.
const char* game_command(GameDriver* d, const char* word, double n, const char* p) {
  GameRecord* g = d->g;
  MonsterSlot* s = d->selected;
  World* w = &g->play.world;
  char name[SCRIPT_NAME_SIZE];
  if (strcasecmp(word, "replay") == 0) {
    char path[REPLAY_NAME_SIZE];
    p = read_to_comma(skip_blanks(p), path, sizeof path);
    replay_play(g, s, path, d->aspect);
  } else if (strcasecmp(word, "mirror") == 0) {
    s->mirrored = !s->mirrored;
  } else if (strcasecmp(word, "at") == 0) {
    double y = 0.0, h = 0.0;
    read_number_arg(&p, &y);
    s->x = world_value(n);
    s->y = world_value(y);
    s->z = 0.0f;
    s->heading = 0.0f;
    const char* q = skip_blanks(p);
    if (((*q >= '0' && *q <= '9') || *q == '-') && read_number_arg(&p, &h)) s->heading = world_value(h);
  } else if (strcasecmp(word, "fx") == 0) {
    p = read_name(p, name, sizeof name);
    float r = 0.0f, at[3];
    point_in_front(s, 6.0f, &at[0], &at[1], &r);
    at[2] = s->z + 3.0f;
    double v = 0.0;
    for (int k = 0; k < 3 && read_number_arg(&p, &v); k++) at[k] = world_value(v);
    if (w->effect_manager && fx_start(w->effect_manager, name, at, nullptr, 1.0f) < 0)
      std::printf("no effect %s\n", name);
  } else if (strcasecmp(word, "airstrike") == 0) {
    g->play.airstrike_switch = 1;  // for the rest of the run
  } else if (strcasecmp(word, "rage") == 0) {
    monster_add_health_energy(s, w, 0.0f, 100.0f);
  } else if (strcasecmp(word, "eatperson") == 0) {
    p = read_name(p, name, sizeof name);
    eat_people_named(s, w, name);
  } else if (strcasecmp(word, "hurt") == 0) {
    hurt(s, w, world_value(n));
  } else if (strcasecmp(word, "monfn") == 0) {
    p = read_name(p, name, sizeof name);
    monster_do_gag(s, w, name);
  } else if (strcasecmp(word, "award") == 0) {
    p = read_name(p, name, sizeof name);
    award(&w->challenge, name);
  } else if (strcasecmp(word, "spawn") == 0) {
    p = read_name(p, name, sizeof name);
    float x, y, r;
    point_in_front(s, 6.0f, &x, &y, &r);
    if (!w->traffic || traffic_spawn_vehicle(w->traffic, name, vec3(x, y, 0.0f), r, -1) < 0)
      std::printf("no vehicle %s\n", name);
  } else if (strcasecmp(word, "strike") == 0) {
    strike_street_object(d, std::isfinite(n) && std::fabs(n) < 2e9 ? whole_number(n) : -1);
  } else if (strcasecmp(word, "unit") == 0) {
    p = read_name(p, name, sizeof name);
    float r = 0.0f;
    Vec3 at = vec3(0.0f, 0.0f, 0.0f);
    point_in_front(s, 2.5f, &at.x, &at.y, &r);
    // Turned half round, the unit faces the monster.
    const int unit = w->units ? units_spawn_named(w->units, name, &at, r + 3.14159265f) : -1;
    if (unit < 0) std::printf("no unit %s\n", name);
  } else if (strcasecmp(word, "soldier") == 0) {
    p = read_name(p, name, sizeof name);
    soldier_command(d, name);
  } else if (strcasecmp(word, "pause") == 0) {
    skip_attract_demo(g);
    session_open_pause_menu(g, 0);
  } else if (strcasecmp(word, "menu") == 0) {
    char key[SCRIPT_MENU_NAME_SIZE];
    p = read_name(p, key, sizeof key);
    for (const MenuRow& m : MENU_WORDS) {
      if (strcasecmp(key, m.name) != 0) continue;
      if (g->play.overlay_shell && shell_card_dialog_open(g->play.overlay_shell))
        shell_press_pad0(g->play.overlay_shell, m.code, m.argument);
      else if (w->main_hud)
        pause_input_simple(w->main_hud, m.code, m.argument);
      break;
    }
  } else if (strcasecmp(word, "bosshit") == 0) {
    p = boss_hit(d, n, p);
  } else if (strcasecmp(word, "collapseall") == 0) {
    for (int i = 0; i < building_count(g); i++) bdmg_start_collapse(&w->scene.buildings[i].grid);
  } else if (strcasecmp(word, "hitcell") == 0) {
    hit_cell(d, n, &p);
  } else if (strcasecmp(word, "collapse") == 0) {
    for (int i = 0; i < building_count(g); i++) {
      DamageGrid* grid = &w->scene.buildings[i].grid;
      if (grid->box_min.x <= s->x && s->x <= grid->box_max.x && grid->box_min.y - 10.0f < s->y &&
          s->y < grid->box_max.y)
        bdmg_start_collapse(grid);
    }
  } else {
    button_command(d, word, n);
  }
  return p;
}

// The game's command words that take arguments of their own after the number, and how:
// 'n' a name, 'c' text to the next comma, '3' up to three numbers, '1' one more number,
// 'd' an optional boss number, 'm' a menu word; and whether the number is theirs (the button
// words' seconds are too).
struct GameWord {
  const char* name;
  char args;
  bool number;
};

constexpr GameWord GAME_WORDS[] = {
    {"replay", 'c', false},    {"mirror", 0, false},     {"at", '1', true},          {"fx", 'N', false},
    {"airstrike", 0, false},   {"rage", 0, false},       {"eatperson", 'n', false},  {"hurt", 0, true},
    {"monfn", 'n', false},     {"award", 'n', false},    {"spawn", 'n', false},      {"strike", 0, true},
    {"unit", 'n', false},      {"soldier", 'n', false},  {"pause", 0, false},        {"menu", 'm', false},
    {"bosshit", 'd', true},    {"collapseall", 0, false}, {"hitcell", '3', true},    {"collapse", 0, false},
};

// The front-end's own words, whose argument runs to the next comma.
constexpr const char* SHELL_WORDS[] = {"until", "button", "done", "type"};

bool menu_word(const char* name) {
  for (const MenuRow& m : MENU_WORDS)
    if (strcasecmp(name, m.name) == 0) return true;
  return false;
}

// A button word, or two joined by '+' (the second may be a stick direction or a button).
bool button_word(const char* word) {
  char first[SCRIPT_WORD_SIZE];
  std::snprintf(first, sizeof first, "%s", word);
  char* plus = std::strchr(first, '+');
  if (plus) *plus = 0;
  return find_button(first) && (!plus || plus[1] == 0 || find_button(plus + 1));
}

const char* skip_numbers(const char* p, int most) {
  double v = 0.0;
  for (int k = 0; k < most && read_number_arg(&p, &v); k++) {
  }
  return p;
}

int refuse(const char* word, char* bad, int cap, int code) {
  std::snprintf(bad, (size_t)cap, "%s", word);
  return code;
}

// A command word of either driver.
bool command_word(const char* word) {
  if (player_word(word) || button_word(word)) return true;
  for (const char* w : SHELL_WORDS)
    if (strcasecmp(word, w) == 0) return true;
  for (const GameWord& w : GAME_WORDS)
    if (strcasecmp(word, w.name) == 0) return true;
  return false;
}

}  // namespace

const char* script_menu_words() {
  static char text[128];
  if (!text[0])
    for (const MenuRow& m : MENU_WORDS)
      std::snprintf(text + std::strlen(text), sizeof text - std::strlen(text), "%s%s", text[0] ? ", " : "", m.name);
  return text;
}

int script_check(const char* script, char* bad, int cap) {
  if (!script) return 0;
  const char* p = script;
  for (;;) {
    p = skip_separators(p);
    if (!*p) return 0;
    char word[SCRIPT_WORD_SIZE];
    p = read_word(p, word);
    if (player_word(word)) continue;
    bool shell_only = false;
    for (const char* w : SHELL_WORDS) shell_only |= strcasecmp(word, w) == 0;
    if (shell_only) {
      char rest[SCRIPT_NAME_SIZE];
      p = read_to_comma(p, rest, sizeof rest);
      continue;
    }
    const char* argument = skip_blanks(p);
    double n = 0.0;
    const bool number = read_number_arg(&p, &n);
    const GameWord* command = nullptr;
    for (const GameWord& w : GAME_WORDS)
      if (strcasecmp(word, w.name) == 0) command = &w;
    // The word after a command's number that is no number ("abc" of "wait abc", "2x" of
    // "wait 2x"): the number is what is wrong, not a command of that name.
    if ((command ? command->number : button_word(word)) && !ends_word(*argument)) {
      char next[SCRIPT_WORD_SIZE];
      read_word(argument, next);
      if (number ? !ends_word(*p) : !command_word(next)) {
        char text[SCRIPT_NAME_SIZE];
        read_name(argument, text, sizeof text);
        std::snprintf(bad, (size_t)cap, "%s %s: %s is no number", word, text, text);
        return 3;
      }
    }
    if (!command) {
      if (!button_word(word)) return refuse(word, bad, cap, 1);
      continue;
    }
    char name[SCRIPT_NAME_SIZE];
    switch (command->args) {
      case 'c': p = read_to_comma(skip_blanks(p), name, sizeof name); break;
      case 'n': p = read_name(p, name, sizeof name); break;
      case 'N': p = skip_numbers(read_name(p, name, sizeof name), 3); break;
      case '3': p = skip_numbers(p, 3); break;
      case '1': p = skip_numbers(p, 2); break;  // y and an optional heading
      case 'd': p = skip_numbers(p, 1); break;
      case 'm':
        p = read_name(p, name, sizeof name);
        if (!menu_word(name)) return refuse(name, bad, cap, 2);
        break;
      default: break;
    }
  }
}

void script_world_step(GameRecord* g, float dt, float aspect) {
  World* w = &g->play.world;
  world_step(&g->play, dt, aspect);
  const int players = player_count(g);
  monsters_sync_clip_time(g->play.slots, players, w, 0.0);
  bool loaded = false;
  for (int i = 0; i < players; i++) loaded |= g->play.slots[i].set_up != 0;
  if (loaded) {
    instances_animate(&g->play, 0.0);
    monsters_apply_attacks(g->play.slots, players, w, g->keep_attack_spheres);
  }
  main_loop_chain_block(g);
}

const char* script_run_shell(GameRecord* g, const char* script) {
  if (!script) return nullptr;
  // Separators left at the end still make a pass: an empty word, which is nothing, and its step.
  // A word that failed has printed its line; the script goes on.
  const char* p = script;
  int pad = 0;
  while (*p && g->frontend_shell && !g->start_request) {
    frontend_push_display(g);
    char word[SCRIPT_WORD_SIZE];
    p = skip_blanks(read_word(skip_separators(p), word));
    if (const int player = player_word(word)) {
      pad = player - 1;
      continue;
    }
    char arg[SCRIPT_WORD_SIZE];
    p = read_to_comma(p, arg, sizeof arg);
    shell_word(g, word, arg, pad);
    shell_step(g);
  }
  p = skip_separators(p);
  return *p ? p : nullptr;
}

const char* script_run_game(GameRecord* g, const char* script, float aspect) {
  if (!script) return nullptr;
  GameDriver d = {g, &g->play.slots[0], aspect};
  const char* p = script;
  for (;;) {
    p = skip_separators(p);
    if (g->end_of_game) return *p ? p : nullptr;
    if (!*p) return nullptr;
    char word[SCRIPT_WORD_SIZE];
    p = read_word(p, word);
    double n = 0.0;
    if (!read_number_arg(&p, &n)) n = 0.0;
    if (const int player = player_word(word)) {
      if (player - 1 < player_count(g)) d.selected = &g->play.slots[player - 1];
      else std::printf("no player %d\n", player);
      continue;
    }
    p = game_command(&d, word, n, p);
  }
}
