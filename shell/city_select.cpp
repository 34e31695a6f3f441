/*
 * Runs the screen where players pick a city: shell_city_select receives each message and hands it
 * to the helpers, which share the state in s->city_select. INIT must come before ENTER and ENTER
 * before LEAVE, since a state of 0, 1 or 2 gates them. A move picks the city and sets a target for
 * the globe, ticks then turn the globe towards it, and the city's effect starts once the globe is
 * near. Accepting copies the choice into the start record and brings up loading. In a campaign the
 * city data fixes day or night; otherwise the players toggle it.
 */
#include "shell/city_select.h"
#include "common/whole_number.h"

#include "gui/gui_layout.h"
#include "gui/gui_resources.h"
#include "gui/gui_text.h"
#include "model/math.h"
#include "shell/front_screens.h"
#include "shell/shell.h"
#include "shell/shell_loading.h"
#include "shell/shell_screens.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

const float STAR_LIT[4] = {1.0f, 1.0f, 0.0f, 1.0f};
const float STAR_UNLIT[4] = {75.0f / 255.0f, 75.0f / 255.0f, 75.0f / 255.0f, 1.0f};

void set_color(GuiNode* w, const float c[4]) { shell_widget_color(w, c[0], c[1], c[2], c[3]); }

GuiNode* screen_root(Shell* s) {
  GuiDocument* d = s->screens[SHELL_SCREEN_CITY_SELECT];
  return d ? d->root : nullptr;
}

int campaign(const Shell* s) { return s->start.type == GAME_TYPE_CAMPAIGN; }

// Looks up the data set "City0", "City1" and so on. Callers take an offset of 0 to mean that no
// such set was found. The 16 bytes hold "City" plus the longest int, 11 characters, and the
// terminator.
PropertySet city_set(const Shell* s, int index) {
  char name[16];
  std::snprintf(name, sizeof name, "City%d", index);
  PropertySet set;
  props_find_child_by_leaf(&set, s->city_data, name);
  return set;
}

int campaign_night(const Shell* s, int index) {
  PropertySet set = city_set(s, index);
  return set.offset != 0 && props_find_flag(set, "CampaignNight", 0);
}

// A starting or running effect is asked to stop.
void stop_effect(GuiNode* fx) {
  if (fx && (fx->scene_flags & (GUI_SCENE_FLAG_EFFECT_ON | GUI_SCENE_FLAG_START_REQUESTED)))
    fx->scene_flags = (fx->scene_flags & ~GUI_SCENE_FLAG_START_REQUESTED) | GUI_SCENE_FLAG_STOP_ASKED;
}

// An effect that is on or already asked to start is left untouched. Otherwise pending stop flags
// are cleared along with the request, so an earlier stop can't cancel the new start.
void start_effect(GuiNode* fx) {
  if (!fx || (fx->scene_flags & (GUI_SCENE_FLAG_EFFECT_ON | GUI_SCENE_FLAG_START_REQUESTED))) return;
  fx->scene_flags = (fx->scene_flags & ~(GUI_SCENE_FLAG_STOP_ASKED | GUI_SCENE_FLAG_STOP_REQUEST)) |
                    GUI_SCENE_FLAG_START_REQUESTED;
}

// Null when the current index falls outside the effects array; start_effect and stop_effect both
// accept that.
GuiNode* current_effect(Shell* s) {
  const ShellCitySelect& c = s->city_select;
  return c.current >= 0 && c.current < SHELL_MAX_CITIES ? c.effects[c.current] : nullptr;
}

void set_globe_matrix(Shell* s) {
  GuiNode* g = s->city_select.globe;
  if (!g) return;
  shell_globe_matrix(s->city_select.angles, g->matrix);
  g->scale_3d = 1.0f;
  g->transform_3d = 1;
}

float distance3(const float a[3], const float b[3]) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Sets the globe's light and the label from c.night. Night dims ambient and diffuse from 1 to
// 100/255, about 0.39, and the green-only specular from 55/255 to 5/255.
void show_time_of_day(Shell* s) {
  ShellCitySelect& c = s->city_select;
  const int night = c.night != 0;
  if (GuiNode* l = c.lights) {
    const float base = night ? 100.0f / 255.0f : 1.0f;
    for (int k = 0; k < 3; k++) l->ambient[k] = l->diffuse[k] = base;
    l->specular[0] = 0.0f;
    l->specular[1] = (night ? 5.0f : 55.0f) / 255.0f;
    l->specular[2] = 0.0f;
  }
  gui_set_text_key(&s->gui, c.time_text, night ? "CitySelect_TOD_Night" : "CitySelect_TOD_Day");
}

// The message is a format from the game data: only its first "%s" takes the city name, every other
// character (a further '%' included) is copied as it stands, so the text can never read arguments
// that are not there.
void format_message(const char* format, const char* city, char* out, size_t size) {
  // Size must be at least 1, as the terminator is written in every case. Output that doesn't fit
  // is cut at size - 1 characters. "Go to %s, 100%" with "Rome" gives "Go to Rome, 100%".
  size_t n = 0;
  int used = 0;
  for (const char* p = format; *p && n + 1 < size; p++) {
    if (!used && p[0] == '%' && p[1] == 's') {
      for (const char* q = city; *q && n + 1 < size; q++) out[n++] = *q;
      used = 1;
      p++;
      continue;
    }
    out[n++] = *p;
  }
  out[n] = '\0';
}

// Flips the message between shown and hidden each time the timer runs out. The text is rebuilt at
// each flip, so a newly picked city appears at the next flip and not at once. init leaves the
// timer at 0 and the text hidden, so the first tick shows it.
void blink(Shell* s, float dt) {
  ShellCitySelect& c = s->city_select;
  c.blink_timer -= dt;
  if (c.blink_timer > 0.0f) return;
  GuiNode* w = c.moving_text;
  if (!w) {
    c.blink_timer = CITY_BLINK_SHOWN;
    return;
  }
  const char* format = gui_lookup_string(&s->gui, c.message_key);
  const char* key = shell_city_name(s, c.current);
  const char* city = gui_lookup_string(&s->gui, key);
  // Without a format the city name stands alone, and without a translated name its key is shown.
  format_message(format ? format : "%s", city ? city : key, w->text, sizeof w->text);
  // Only ASCII letters are raised; bytes of accented characters stay as they are.
  for (char* p = w->text; *p; p++)
    if (*p >= 'a' && *p <= 'z') *p = (char)(*p - 'a' + 'A');
  if (w->visible) {
    w->visible = 0;
    c.blink_timer = CITY_BLINK_HIDDEN;
  } else {
    w->visible = 1;
    c.blink_timer = CITY_BLINK_SHOWN;
  }
}

// Runs once: finds the nodes by name and puts them in their starting state. The pointers are kept
// for the other functions, which test many of them for null because a document may lack a node.
void init(Shell* s, GuiNode* root) {
  ShellCitySelect& c = s->city_select;
  if (c.state != 0) return;
  c.state = 1;
  GuiNode* top = root->first_child;
  c.city_bar = gui_find_node(top, "city_bar");
  c.city_rect = gui_find_node(top, "city_rect");
  c.arrow_left = gui_find_node(top, "arrowleft");
  c.arrow_right = gui_find_node(top, "arrowright");
  c.time_text = gui_find_node(top, "timetext");
  c.city_stats = gui_find_node(top, "city_stats");
  c.nb_select = gui_find_node(top, "nb_select");
  c.nb_stats = gui_find_node(top, "nb_stats");
  c.moving_text = gui_find_node(top, "movingtext");
  c.globe = gui_find_node(top, "globe");
  c.lights = gui_find_node(top, "lights");
  c.time_of_day = gui_find_node(top, "timeofday");
  c.line = gui_find_node(top, "-.line.-");
  c.jump_block = gui_find_node(top, "_cheatJumpBlock");

  gui_set_player_colors(root, "nb_select", "nb_back", "nb_stats", nullptr);
  shell_widget_show(c.line, 0);
  if (c.globe) {
    static const float IDENTITY[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(c.globe->matrix, IDENTITY, sizeof IDENTITY);
    c.globe->scale_3d = 1.0f;
    c.globe->transform_3d = 1;
    c.globe->visible = 1;
  }
  for (float& a : c.angles) a = 0.0f;
  c.effect_started = 0;
  shell_widget_show(c.moving_text, 0);
  c.blink_timer = 0.0f;
  c.current = 0;
  for (GuiNode* w : {c.city_bar, c.city_rect})
    if (w) w->x = w->y = w->z = 0.0f;
  c.night = s->start.night;
  std::snprintf(c.message_key, sizeof c.message_key, "%s", "CitySelect_Message_Single");
  if (GuiNode* t = c.time_text) {
    // Widths are measured by putting each label into the node itself, so its text is saved first
    // and restored afterwards. The wider label sets the position for both, which keeps x fixed
    // when the time toggles: widths 60 and 80 give x = 100.
    char saved[GUI_TEXT_SIZE];
    std::memcpy(saved, t->text, sizeof saved);
    gui_set_text_key(&s->gui, t, "CitySelect_TOD_Day");
    const float day = gui_text_width(&s->gui, t);
    gui_set_text_key(&s->gui, t, "CitySelect_TOD_Night");
    const float night = gui_text_width(&s->gui, t);
    std::memcpy(t->text, saved, sizeof saved);
    t->x = 180.0f - (day > night ? day : night);
    t->y = 115.0f;
  }
}

// Prepares the screen for each visit, from the start record and the players' progress. It acts
// only in state 1, so a second ENTER without a LEAVE does nothing.
void enter(Shell* s, GuiNode* root) {
  ShellCitySelect& c = s->city_select;
  if (c.state != 1) return;
  c.state = 2;
  const int m = s->start.type;
  c.current = s->start.city_index;
  // Scrolls just far enough to show the stored city: index CITY_SELECT_VISIBLE gives 1, which puts
  // that city in the last visible slot.
  c.first_visible = c.current < CITY_SELECT_VISIBLE ? 0 : c.current - (CITY_SELECT_VISIBLE - 1);
  c.stats_shown = 0;
  gui_fade_set(&c.fades, c.city_stats, 0);
  std::snprintf(c.message_key, sizeof c.message_key, "%s",
                s->menus.seated_count > 1 ? "CitySelect_Message_Plural" : "CitySelect_Message_Single");
  c.night = s->start.night;

  const int all_cities = (s->cheat_flags & CHEAT_ALL_CITIES) != 0;
  for (int i = 0; i < s->city_count && i < SHELL_MAX_CITIES; i++) {
    const char* name = shell_city_name(s, i);
    GuiNode* entry = shell_widget_below(c.city_bar, name);
    c.entries[i] = entry;
    char fx[GUI_NAME_SIZE + 8];
    std::snprintf(fx, sizeof fx, "fx_%s", name);
    c.effects[i] = gui_find_node(root->first_child, fx);
    GuiNode* stars = shell_widget_below(entry, "stars");
    GuiNode* locked = shell_widget_below(entry, "locked");
    const uint8_t flags = s->view.city_flags[i];
    // The cheat is tested first and shows every city as open in any game type. A campaign shows
    // either the lock or the stars, and other games show neither.
    if (all_cities) {
      shell_widget_show(stars, 1);
      shell_widget_show(locked, 0);
    } else if (m == GAME_TYPE_CAMPAIGN) {
      const int open = (flags & CITY_UNLOCKED) != 0;
      shell_widget_show(locked, !open);
      shell_widget_show(stars, open);
    } else {
      shell_widget_show(locked, 0);
      shell_widget_show(stars, 0);
      shell_widget_show(c.city_stats, 0);
    }
    // The low four bits of the flags are the stars: binary 0101 lights the first and third.
    for (int k = 0; k < 4; k++) set_color(shell_widget_child(stars, k), (flags >> k) & 1 ? STAR_LIT : STAR_UNLIT);
  }
  // These two nodes are hidden in a campaign, where up and down don't change the time.
  for (int k = 0; k < 2; k++) shell_widget_show(shell_widget_child(c.time_of_day, k), m != GAME_TYPE_CAMPAIGN);

  // A step of 0 keeps the city but refreshes everything that depends on it, including c.target,
  // which the next line needs.
  shell_city_move(s, 0);
  // The globe starts at the city instead of turning to it. The zero-time step below then finds a
  // distance of 0 and starts the city's effect.
  std::memcpy(c.angles, c.target, sizeof c.angles);
  set_globe_matrix(s);
  shell_globe_step(s, 0.0f);
  if (m == GAME_TYPE_CAMPAIGN) {
    for (int i = 0; i < s->city_count && i < SHELL_MAX_CITIES; i++)
      shell_widget_show(shell_widget_below(c.entries[i], "night"), campaign_night(s, i));
  } else {
    // A toggle of 0 refreshes the label, light and night icons without flipping c.night. In a
    // campaign the icons differ from city to city, so they are set one by one above.
    shell_city_toggle_night(s, 0);
  }
  shell_city_jump_block(s);
}

// Writes the chosen city into the start record, then hides this screen and shows loading. A locked
// city is refused without a sound. Only a campaign resumes at a stored block; other games start at
// 0.
void accept(Shell* s) {
  ShellCitySelect& c = s->city_select;
  if (c.locked) return;
  GameStartRecord* r = &s->start;
  r->city_index = c.current;
  std::memset(r->city_name, 0, sizeof r->city_name);
  std::snprintf(r->city_name, sizeof r->city_name, "%s", shell_city_name(s, c.current));
  r->night = c.night;
  r->start_block = campaign(s) && c.current >= 0 && c.current < SHELL_MAX_CITIES ? s->view.city_resume_blocks[c.current]
                                                                                 : 0;
  if (GuiNode* root = screen_root(s)) root->alpha = 0.0f;
  shell_show_loading(s);
  shell_push_sound(s, "Click");
}

}  // namespace

// Copies the upper-left 3x3 part of the 4x4 rotation, whose rows are four apart: m[5] comes from
// r.m[6]. The angles are in radians.
void shell_globe_matrix(const float a[3], float m[9]) {
  Mat4 r{};
  rot_from_euler(a[0], a[1], a[2], &r);
  for (int row = 0; row < 3; row++)
    for (int k = 0; k < 3; k++) m[3 * row + k] = r.m[4 * row + k];
}

void shell_city_select(Shell* s, int32_t message, int32_t argument, int32_t pad, float dt) {
  if (!s) return;
  // Entering and leaving count once, for pad 0 only; button messages are accepted from any pad.
  if ((message == SHELL_MSG_ENTER || message == SHELL_MSG_LEAVE) && pad != 0) return;
  GuiNode* root = screen_root(s);
  if (!root) return;
  ShellCitySelect& c = s->city_select;
  switch (message) {
    case SHELL_MSG_INIT: init(s, root); return;
    case SHELL_MSG_ENTER: enter(s, root); return;
    case SHELL_MSG_LEAVE:
      if (c.state != 2) return;
      stop_effect(current_effect(s));
      c.state = 1;
      return;
    case SHELL_MSG_TICK:
      // The globe turns by a fixed amount per step, so time is cut into equal steps to keep its
      // speed independent of the frame rate. A dt worth 2.5 steps runs two and carries the half
      // over to the next tick.
      if (dt != 0.0f) {
        c.step_accumulator += dt;
        while (c.step_accumulator >= CITY_GLOBE_STEP_SECONDS) {
          shell_globe_step(s, CITY_GLOBE_STEP_SECONDS);
          c.step_accumulator -= CITY_GLOBE_STEP_SECONDS;
        }
      } else {
        shell_globe_step(s, 0.0f);
      }
      gui_fade_update(&c.fades, dt);
      blink(s, dt);
      return;
    case SHELL_BUTTON_LEFT:
    case SHELL_BUTTON_RIGHT: {
      // At either end of the list the move changes nothing, and then no sound is played.
      const int before = c.current;
      shell_city_move(s, message == SHELL_BUTTON_LEFT ? -1 : 1);
      if (c.current != before) shell_push_sound(s, "Rollover");
      return;
    }
    case SHELL_BUTTON_UP:
    case SHELL_BUTTON_DOWN:
      if (campaign(s)) return;
      shell_city_toggle_night(s, 1);
      shell_push_sound(s, "Rollover");
      return;
    case SHELL_BUTTON_BACK:
      shell_seat_players(s);
      shell_goto_screen(s, SHELL_SCREEN_MONSTER_SELECT);
      shell_push_sound(s, "Cancel");
      return;
    case SHELL_BUTTON_ACCEPT: accept(s); return;
    case SHELL_BUTTON_EXTRA:
      if (argument != 0 || !campaign(s) || c.locked) return;
      shell_push_sound(s, "Click");
      c.stats_shown = !c.stats_shown;
      // The sign gives the direction of the fade: positive brings the panel in, negative takes it
      // out.
      shell_fade_rate(&c.fades, c.city_stats, c.stats_shown ? 1.0f : -1.0f);
      return;
    default: return;
  }
}

// Selects the city step places away, scrolls the bar to keep it visible, aims the globe and
// refreshes stars, lock and time. A step past either end is clamped and, if the city stays the
// same, skips all of that.
void shell_city_move(Shell* s, int32_t step) {
  if (!s) return;
  ShellCitySelect& c = s->city_select;
  const int n = s->city_count;
  int p = c.current + step;
  if (p > n - 1) p = n - 1;
  // Clamping to 0 comes last, so an empty list gives 0 and not -1.
  if (p < 0) p = 0;
  if (step == 0 || p != c.current) {
    if (p < c.first_visible) c.first_visible = p;
    if (p > c.first_visible + (CITY_SELECT_VISIBLE - 1)) c.first_visible = p - (CITY_SELECT_VISIBLE - 1);
    if (c.city_rect) c.city_rect->x = (float)(CITY_SELECT_ENTRY_WIDTH * p);
    if (c.city_bar) c.city_bar->x = (float)(-CITY_SELECT_ENTRY_WIDTH * c.first_visible);
    const int previous = c.current;
    c.current = p;
    shell_widget_show(c.arrow_left, c.first_visible > 0);
    shell_widget_show(c.arrow_right, c.first_visible < n - CITY_SELECT_VISIBLE);
    // Entries are matched by their order in the bar, so its children must follow the order of the
    // cities.
    int i = 0;
    for (GuiNode* e = c.city_bar ? c.city_bar->first_child : nullptr; e; e = e->next_sibling, i++)
      e->visible = i >= c.first_visible && i < c.first_visible + CITY_SELECT_VISIBLE;

    // The globe turns to the city's place: up to three angles in degrees.
    PropertySet set = city_set(s, p);
    Property elements[3];
    uint32_t count = 0;
    if (set.offset != 0) {
      PropertySet place = props_find_set(set, "GlobeLocation");
      if (place.offset != 0) count = props_list_kind2(place, elements, 3);
    }
    // Angles missing from the list count as 0. 90 degrees becomes about 1.571 radians.
    for (uint32_t k = 0; k < 3; k++)
      c.target[k] = k < count ? props_value_float_within(elements[k], -DATA_ANGLE_MAX, DATA_ANGLE_MAX, 0.0f) * 3.1415927f / 180.0f
                              : 0.0f;  // degrees, no number none
    // The direction is a unit vector straight from the current angles to the target. Angles aren't
    // wrapped: going from 170 to -170 degrees turns through 340, not 20. With no distance to cover
    // it stays zero, which avoids dividing by zero.
    float len = 0.0f;
    for (int k = 0; k < 3; k++) {
      c.direction[k] = c.target[k] - c.angles[k];
      len += c.direction[k] * c.direction[k];
    }
    len = std::sqrt(len);
    if (len > 0.0f)
      for (float& d : c.direction) d /= len;

    // A refresh with step 0 keeps the same city, so its effect isn't stopped. Clearing
    // effect_started lets the new city's effect start when the globe comes near.
    if (step != 0 && previous >= 0 && previous < SHELL_MAX_CITIES) stop_effect(c.effects[previous]);
    c.effect_started = 0;

    const uint8_t flags = p >= 0 && p < SHELL_MAX_CITIES ? s->view.city_flags[p] : 0;
    if (GuiNode* inner = shell_widget_below(c.city_stats, "city_stats")) {
      int k = 0;
      for (GuiNode* row = inner->first_child; row && k < 4; row = row->next_sibling, k++)
        set_color(shell_widget_below(row, "star"), (flags >> k) & 1 ? STAR_LIT : STAR_UNLIT);
    }
    if (campaign(s)) {
      const uint32_t t = flags | ((s->cheat_flags & CHEAT_ALL_CITIES) ? CITY_UNLOCKED : 0u);
      c.locked = (t & CITY_UNLOCKED) == 0;
      // stats_shown stays set while a locked city hides the panel, so the panel returns on the
      // next open city.
      if (c.stats_shown) shell_fade_rate(&c.fades, c.city_stats, c.locked ? -1.0f : 1.0f);
      if (c.nb_select) c.nb_select->alpha = c.locked ? 0.5f : 1.0f;
      if (c.nb_stats) c.nb_stats->alpha = c.locked ? 0.5f : 1.0f;
      c.night = campaign_night(s, p);
      show_time_of_day(s);
    } else {
      c.locked = 0;
      if (c.nb_select) c.nb_select->alpha = 1.0f;
      if (c.nb_stats) c.nb_stats->alpha = 0.0f;
    }
    // The menus hold their own copy of the choice and its lock, kept in step here.
    s->menus.city_index = c.current;
    s->menus.city_locked = c.locked;
  }
  shell_city_jump_block(s);
}

// Flips the time only when toggle is 1; any other value just redraws it. All the night icons
// follow the one setting.
void shell_city_toggle_night(Shell* s, int32_t toggle) {
  if (!s) return;
  ShellCitySelect& c = s->city_select;
  if (toggle == 1) c.night = !c.night;
  show_time_of_day(s);
  for (int i = 0; i < s->city_count && i < SHELL_MAX_CITIES; i++) shell_widget_show(shell_widget_below(c.entries[i], "night"), c.night);
}

// Turns the globe one fixed step towards the target. The size of dt doesn't matter: zero only
// means that the check runs even when the globe is at rest.
void shell_globe_step(Shell* s, float dt) {
  if (!s) return;
  ShellCitySelect& c = s->city_select;
  const float dist = distance3(c.target, c.angles);
  if (dt != 0.0f && dist <= CITY_GLOBE_REST) return;
  float next[3];
  for (int k = 0; k < 3; k++) next[k] = c.angles[k] + CITY_GLOBE_STEP * c.direction[k];
  // A step is taken only if it ends closer, which stops the globe from swinging past and drifting
  // away. With a step of 0.1, a gap of 0.08 shrinks to 0.02, while a gap of 0.04 would grow to
  // 0.06 and is left.
  if (distance3(c.target, next) < dist) {
    std::memcpy(c.angles, next, sizeof next);
    set_globe_matrix(s);
  }
  // Uses the distance from before this step, and the flag limits the start to once per selected
  // city.
  if (dist <= CITY_GLOBE_EFFECT_NEAR && !c.effect_started) {
    c.effect_started = 1;
    start_effect(current_effect(s));
  }
}

void shell_city_jump_block(Shell* s) {
  if (s) shell_widget_show(s->city_select.jump_block, 0);
}
