/*
 * Lets each seat pick a monster from a card that can be browsed, flipped and confirmed, with pad 0
 * also choosing for the bots once its own card is confirmed. A seat's card holds a list of
 * available monsters and a position in it; the list is built first, the position set next, and the
 * card's widgets are then filled from both. Presses go through a routing step that finds the
 * driven seat and are ignored while that card is turning. When the last card is confirmed, the
 * choices are written to the start record and the city screen or the loading screen follows. The
 * tick advances fades, flips and the highlight pulse.
 */
#include "shell/monster_select.h"

#include "data/names.h"
#include "data/props.h"
#include "gui/gui_layout.h"
#include "gui/gui_resources.h"
#include "shell/card_dialog.h"
#include "shell/main_menu.h"
#include "shell/monster_sheet.h"
#include "shell/shell.h"
#include "shell/shell_loading.h"
#include "shell/shell_screens.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr float CARD_SCALES[SHELL_CARD_COUNT] = {1.15f, 1.0f, 0.85f, 0.65f};
// Player colours of the highlight pulse, red, green, blue out of 255: full, then dim.
constexpr float HIGHLIGHT_FULL[SHELL_CARD_COUNT][3] = {{2, 198, 27}, {213, 94, 43}, {0, 150, 255}, {255, 70, 163}};
// The dark end of the pulse; shell_card_highlight blends each channel between this table and the
// one above.
constexpr float HIGHLIGHT_DIM[SHELL_CARD_COUNT][3] = {{2, 40, 6.5f}, {50.5f, 22, 11.5f}, {0, 36, 60}, {60.5f, 17, 42}};
constexpr float GREY = 128.0f / 255.0f;
constexpr uint32_t EFFECT_STARTING_OR_ON = GUI_SCENE_FLAG_START_REQUESTED | GUI_SCENE_FLAG_EFFECT_ON;

GuiNode* select_root(Shell* s) {
  GuiDocument* d = s->screens[SHELL_SCREEN_MONSTER_SELECT];
  return d ? d->root : nullptr;
}


// Sets visibility and opacity together, so a card side left half faded does not come back
// translucent.
void show_with_alpha(GuiNode* w, int visible) {
  if (!w) return;
  w->visible = visible;
  w->alpha = visible ? 1.0f : 0.0f;
}

void show_texture(Shell* s, GuiNode* w, const char* name) {
  if (w) w->image_found = gui_find_texture(&s->gui, name, &w->image);
}

// Gives a zeroed set for a negative index or a list without data; callers test the offset before
// reading from the result.
PropertySet monster_entry(PropertySet list, int32_t monster) {
  PropertySet set{};
  if (!list.data || monster < 0) return set;
  char name[24];
  std::snprintf(name, sizeof name, "Monster%d", monster);
  props_find_child_by_leaf(&set, list, name);
  return set;
}

// The seated count comes straight from the start record, so it is held to 0..SHELL_CARD_COUNT
// before it indexes the card array.
int32_t seated_cards(const Shell* s) {
  const int32_t n = s->monster_select.seated;
  return n < 0 ? 0 : n > SHELL_CARD_COUNT ? SHELL_CARD_COUNT : n;
}

// People take the first seats and bots the ones after them, so this is also the first bot's seat.
// It is not clamped; code that uses it as an index has to rule out a negative value.
int32_t people(const Shell* s) { return s->monster_select.seated - s->monster_select.bots; }

// The three states in which no flip is running. The last one is the front again after a full turn.
int at_rest(const ShellCard* c) {
  return c->flip_state == CARD_FRONT || c->flip_state == CARD_BACK || c->flip_state == CARD_FRONT_FLIPPED;
}

GuiNode* card_child(const ShellCard* c, const char* name) { return shell_widget_below(c->widget, name); }

// Rebuilds the list in ascending monster order and leaves the position alone, so the caller must
// set a valid position afterwards.
void build_list(Shell* s, int32_t seat) {
  ShellCard* c = &s->cards[seat];
  c->count = 0;
  for (int32_t i = 0; i < s->monster_count && i < SHELL_CARD_MAX_MONSTERS; i++)
    if (shell_monster_available(s, seat, i)) c->available[c->count++] = i;
  // The list is never left empty: browsing divides by the count, so monster 0 stands in when
  // nothing is available.
  if (c->count == 0) {
    c->available[0] = 0;
    c->count = 1;
  }
}

int32_t list_position(const ShellCard* c, int32_t monster) {
  for (int32_t i = 0; i < c->count; i++)
    if (c->available[i] == monster) return i;
  return -1;
}

// Both the name and the upgrade flags depend on the card's position, so the position must be right
// before this call.
void fill_from_position(Shell* s, int32_t seat) {
  shell_fill_card(s, shell_monster_name(s, shell_card_monster(s, seat)), seat);
}

void set_arrows(Shell* s, int32_t seat, int visible) {
  char name[24];
  // Arrow names count from 1 and card names from 0: seat 0 has P1_Arrows but the card Player0.
  std::snprintf(name, sizeof name, "P%d_Arrows", seat + 1);
  shell_widget_show(shell_widget_below(s->monster_select.layout, name), visible);
}

void effect_start(GuiNode* e) {
  if (!e || e->type != GUI_NODE_SCENE || e->scene_kind != GUI_SCENE_EFFECT) return;
  // An effect that is running or about to run is left alone, so a repeated call does not restart
  // it.
  if (e->scene_flags & EFFECT_STARTING_OR_ON) return;
  // Pending stop requests are cleared along with the new start, so an earlier stop cannot cancel
  // it.
  e->scene_flags = (e->scene_flags & ~(GUI_SCENE_FLAG_STOP_ASKED | GUI_SCENE_FLAG_STOP_REQUEST)) |
                   GUI_SCENE_FLAG_START_REQUESTED;
}

void update_chosen_mask(Shell* s) {
  // One bit per seat: seats 0 and 2 confirmed give 5.
  int32_t mask = 0;
  for (int32_t k = 0; k < seated_cards(s); k++)
    if (s->cards[k].confirmed) mask |= 1 << k;
  s->menus.chosen_mask = mask;
}

// The seat whose card a press drives; -1 when the press is ignored.
int32_t driven_card(const Shell* s, int button, int32_t pad) {
  // Pads 1 and up drive only their own seat, and only if a person sits there; they cannot touch a
  // bot's card.
  if (pad >= 1) return pad < people(s) && pad < SHELL_CARD_COUNT ? pad : -1;
  if (s->monster_select.bots <= 0) return 0;
  return shell_pad0_target_card(s, button);
}

// Writes each seat's monster index and name to the start record, then picks the next screen.
void all_confirmed(Shell* s) {
  for (int32_t k = 0; k < seated_cards(s); k++) {
    const int32_t m = shell_card_monster(s, k);
    s->start.monster_index[k] = m;
    // The slot is cleared first and one byte less than its size is copied, so a long name is cut
    // but still terminated and no old characters remain behind a short one.
    std::memset(s->start.monster_name[k], 0, GAME_START_NAME_SIZE);
    std::strncpy(s->start.monster_name[k], shell_monster_name(s, m), GAME_START_NAME_SIZE - 1);
  }
  // Changing monsters without having completed the level skips this block and keeps the recorded
  // city and block. Otherwise the city is chosen next, except in the world mode, which starts at
  // city 0, block 0.
  if (!s->change_monster || s->level_complete) {
    if (s->start.type != GAME_TYPE_KING_WORLD) {
      shell_goto_screen(s, SHELL_SCREEN_CITY_SELECT);
      return;
    }
    s->start.city_index = 0;
    std::memset(s->start.city_name, 0, sizeof s->start.city_name);
    std::strncpy(s->start.city_name, shell_city_name(s, 0), GAME_START_NAME_SIZE - 1);
    s->start.start_block = 0;
  }
  shell_enter_loading(s);
}

// Steps through the seat's list as a ring, passing over positions that another seat holds.
void browse(Shell* s, int32_t seat, int step) {
  ShellCard* c = &s->cards[seat];
  const int32_t n = seated_cards(s);
  int32_t p = c->position;
  for (int32_t tries = 0; tries <= c->count; tries++) {
    // Adding the count keeps the left operand from going negative: with five entries, position 0
    // and step -1 give 9 % 5... that is 4 % 5 = 4, the last entry.
    p = (p + step + c->count) % c->count;
    if (n < 2) break;
    int taken = 0;
    for (int32_t k = 0; k < n; k++)
      if (k != seat && s->cards[k].position == p) taken = 1;
    if (!taken) break;
  }
  c->position = p;
  fill_from_position(s, seat);
  shell_push_sound(s, "Rollover");
}

void open_card_dialog_for(Shell* s, int32_t seat, int32_t pad) {
  // Only the asking pad keeps the input while the dialog is up; shell_rebuild_cards gives it back
  // to all of them.
  s->active_pads = 1u << pad;
  if (!s->card.document) return;
  if (s->card.document->root) s->card.document->root->visible = 1;
  s->card.create = 1;
  s->card.already_saved = s->view.saved && s->view.on_file ? 1 : 0;
  card_dialog_open(s, 2, seat);
}

// Finds the seat the press drives, then acts on that card. With bots in play a press from pad 0
// may drive a later seat than its own.
void press(Shell* s, int button, int32_t argument, int32_t pad) {
  ShellMonsterSelect* ms = &s->monster_select;
  const int32_t seat = driven_card(s, button, pad);
  if (seat < 0 || seat >= seated_cards(s)) return;
  ShellCard* c = &s->cards[seat];
  // Presses during a flip are dropped, so the handlers below only meet cards that show a full
  // side.
  if (!at_rest(c)) return;
  switch (button) {
    case SHELL_BUTTON_LEFT:
    case SHELL_BUTTON_RIGHT:
      if (!c->confirmed) browse(s, seat, button == SHELL_BUTTON_LEFT ? -1 : 1);
      break;
    case SHELL_BUTTON_BACK:
      shell_push_sound(s, "Cancel");
      // Back first undoes a confirmed card. On an unconfirmed card it leaves for the main menu,
      // unless the screen was opened to change monsters.
      if (c->confirmed) {
        shell_card_confirm(s, seat, 0);
      } else if (!s->change_monster) {
        s->quit_to_menu = 1;
        shell_goto_screen(s, SHELL_SCREEN_MAIN_MENU);
      }
      break;
    case SHELL_BUTTON_ACCEPT: {
      shell_push_sound(s, "Click");
      shell_card_confirm(s, seat, 1);
      int all = 1;
      // Confirming the last open card is what moves the game on; bots' cards count like those of
      // people.
      for (int32_t k = 0; k < seated_cards(s); k++) all &= s->cards[k].confirmed != 0;
      if (all) all_confirmed(s);
      break;
    }
    case SHELL_BUTTON_EXTRA:
      if (c->confirmed) break;
      if (argument == 0) {
        shell_push_sound(s, "Click");
        shell_card_flip(s, seat);
      } else if (argument == 1) {
        shell_push_sound(s, "Click");
        // Remembered so that shell_card_take_monster knows which card receives the monster chosen
        // on the sheet.
        ms->sheet_card = ms->sheet_seat = seat;
        ms->sheet_pad = pad;
        shell_sheet_open(s, shell_monster_name(s, shell_card_monster(s, seat)));
        shell_goto_screen(s, SHELL_SCREEN_MONSTER_SHEET);
      } else if (argument == 4 && ms->seated >= 2) {
        shell_push_sound(s, "Click");
        if (seat == 0) {
          // From here the screen sends its messages to the profile panel until the state is 0
          // again.
          ms->profile_state = 1;
          shell_fade_rate(&ms->fades, ms->profile_panel, 1.0f);
          s->active_pads = 1;
        } else {
          open_card_dialog_for(s, seat, pad);
        }
      }
      break;
    default: break;
  }
}

void init(Shell* s) {
  ShellMonsterSelect* ms = &s->monster_select;
  // The seats and found nodes survive later init messages; seating again is then up to
  // shell_seat_players.
  if (ms->initialised) return;
  ms->initialised = 1;
  GuiNode* root = select_root(s);
  gui_set_player_colors(root, "nb_select", "nb_back", "nb_flip", "nb_cardsheet");
  shell_seat_players(s);
  if (s->change_monster) shell_widget_show(shell_widget_below(root, "nb_back"), 0);
  ms->profile_panel = shell_widget_below(root, "P1Load");
  gui_fade_set(&ms->fades, ms->profile_panel, 0);
}

void enter(Shell* s) {
  ShellMonsterSelect* ms = &s->monster_select;
  // When pad 0 is already choosing for a bot, the screen is being returned to in the middle of the
  // selection, so the cards are left as they are.
  if (shell_pad0_target_card(s, SHELL_MSG_ENTER) != 0) return;
  gui_fade_set(&ms->fades, ms->profile_panel, 0);
  GuiNode* root = select_root(s);
  if (GuiNode* mode = shell_widget_below(root, "play_mode")) gui_set_text_key(&s->gui, mode, shell_play_mode_key(s->start.type));
  for (int32_t k = 0; k < seated_cards(s); k++) {
    ShellCard* c = &s->cards[k];
    // Resetting the state also needs both sides set by hand, because the flip step changes
    // visibility only during a turn.
    c->flip_state = CARD_FRONT;
    show_with_alpha(card_child(c, "monster"), 1);
    show_with_alpha(card_child(c, "backside"), 0);
  }
  if (GuiNode* title = shell_widget_below(ms->layout, "np_title"))
    gui_set_text_key(&s->gui, title, s->view.on_file ? "MS_P1_Profile" : "MS_P1_Profile_NoProfile");
}

void tick(Shell* s, float dt) {
  gui_fade_update(&s->monster_select.fades, dt);
  for (int32_t k = 0; k < seated_cards(s); k++) {
    ShellCard* c = &s->cards[k];
    // The flip works on the card's own state and timer through pointers; resting cards are left
    // untouched by it.
    shell_card_flip_step(&c->flip_state, &c->flip_timer, c->widget, c->scale, dt);
  }
  shell_card_highlight(s, dt);
}

// While the profile panel is up it takes every message.
void profile_panel_message(Shell* s, int32_t message, int32_t pad, float dt) {
  ShellMonsterSelect* ms = &s->monster_select;
  if (message == SHELL_MSG_TICK) {
    gui_fade_update(&ms->fades, dt);
    // State 2 means closing. The cards get their messages back once the fade has ended, or at once
    // if there is no panel.
    if (ms->profile_state == 2 && (!ms->profile_panel || ms->profile_panel->alpha <= 0.0f)) ms->profile_state = 0;
  } else if (message == SHELL_BUTTON_ACCEPT && ms->profile_state == 1 && driven_card(s, message, pad) == 0) {
    ms->profile_state = 2;
    shell_fade_rate(&ms->fades, ms->profile_panel, -1.0f);
    s->active_pads = 0xFFFFFFFFu;
  }
}

}  // namespace

int32_t shell_card_monster(const Shell* s, int32_t seat) {
  if (!s || seat < 0 || seat >= SHELL_CARD_COUNT) return 0;
  const ShellCard* c = &s->cards[seat];
  // A position outside the list gives monster 0 rather than reading past the valid entries.
  return c->position >= 0 && c->position < c->count ? c->available[c->position] : 0;
}

namespace {

int is_number(const Property& p) {
  const uint32_t t = p.type & 0xFFu;
  return t == PROP_INTEGER || t == PROP_FLOAT;
}

}  // namespace

// Looks in the monster's own entry first and then in the base list, where the monster is matched
// by name because its index may differ. A value that is not a number counts as not found.
int shell_monster_property(const Shell* s, int32_t monster, const char* name, Property* out) {
  if (!s) return 0;
  const PropertySet entry = monster_entry(s->monster_data, monster);
  if (entry.offset && props_find(entry, name, out) && is_number(*out)) return 1;
  if (!s->monster_data_base.data || !s->monster_data_base.offset) return 0;
  const char* own = shell_monster_name(s, monster);
  for (int32_t i = 0; i < SHELL_MAX_MONSTERS; i++) {
    const PropertySet other = monster_entry(s->monster_data_base, i);
    const char* other_name = other.offset ? props_find_string(other, "Name") : nullptr;
    // The base list is read as a run without gaps: the first missing or nameless entry ends the
    // search.
    if (!other_name || !other_name[0]) break;
    if (names_equal_nocase(other_name, own)) return props_find(other, name, out) && is_number(*out);
  }
  return 0;
}

int shell_monster_flag(const Shell* s, int32_t monster, const char* name) {
  Property p;
  return shell_monster_property(s, monster, name, &p) ? props_value_flag(p, 0) : 0;
}

// Kept within 0 to 100; a property found in neither list rates 0.
float shell_monster_rating(const Shell* s, int32_t monster, const char* name) {
  Property p;
  return shell_monster_property(s, monster, name, &p) ? props_value_float_within(p, 0.0f, 100.0f, 0.0f) : 0.0f;
}

int shell_monster_available(const Shell* s, int32_t seat, int32_t monster) {
  if (!s) return 0;
  // A seat outside 0..3 uses the flags of seat 0.
  if (seat < 0 || seat > 3) seat = 0;
  const int unlocked = monster >= 0 && monster < s->monster_count && monster < SHELL_MAX_MONSTERS &&
                       (s->view.monster_flags[seat][monster] & MONSTER_UNLOCKED) != 0;
  int available = unlocked;
  // The cheat opens locked monsters too, except the one named Blank and those marked NotFinished;
  // these still need a real unlock.
  if (s->cheat_flags & CHEAT_ALL_MONSTERS) {
    if (std::strcmp(shell_monster_name(s, monster), "Blank") == 0) available = unlocked;
    else available = unlocked || !shell_monster_flag(s, monster, "NotFinished");
  }
  // Applied last, so it also removes unlocked monsters. It reads the seated count, which must
  // therefore be set before a list is built.
  if (available && s->monster_select.seated == 4 && shell_monster_flag(s, monster, "DisableFor4Player"))
    available = 0;
  return available;
}

// Dresses a card for the named monster: front, then back. The textures and texts follow the name,
// while the upgrade flags and ratings follow the card's position.
void shell_fill_card(Shell* s, const char* name, int32_t seat) {
  if (!s || seat < 0 || seat >= SHELL_CARD_COUNT || !name) return;
  ShellCard* c = &s->cards[seat];
  const int32_t monster = c->position >= 0 && c->position < c->count ? c->available[c->position] : -1;
  const uint8_t flags =
      monster >= 0 && monster < s->monster_count && monster < SHELL_MAX_MONSTERS ? s->view.monster_flags[seat][monster] : 0;
  char text[64];
  std::snprintf(text, sizeof text, "Player%d", seat);
  c->widget = shell_widget_below(s->monster_select.layout, text);
  GuiNode* base = card_child(c, "base");
  GuiNode* effect = card_child(c, "card_effect");
  GuiNode* head = card_child(c, "head");
  // Without these nodes the card cannot be filled, but the widget pointer found above has already
  // been stored.
  if (!s->monster_select.layout || !c->widget || !base || !effect || !head) return;

  std::snprintf(text, sizeof text, "Card_base_%d", seat);
  show_texture(s, base, text);
  std::snprintf(effect->scene_name, sizeof effect->scene_name, "card_glow_%d.edf", seat);
  effect->scene_flags &= ~(GUI_SCENE_FLAG_START_REQUESTED | GUI_SCENE_FLAG_STOP_ASKED);
  // The scene name has changed, so the glow is asked to start again, unless the scene is marked as
  // started by hand.
  if (!(effect->scene_flags & GUI_SCENE_FLAG_MANUAL)) effect->scene_flags |= GUI_SCENE_FLAG_START_REQUESTED;
  std::snprintf(text, sizeof text, "%s_Body", name);
  show_texture(s, head, text);
  if (GuiNode* label = card_child(c, "name")) gui_set_text_key(&s->gui, label, name);
  int32_t i = 0;
  // The i-th child shows bit i of the flags: with flags 5, upgrades 0 and 2 are visible.
  for (GuiNode* u = card_child(c, "front_upgrades") ? card_child(c, "front_upgrades")->first_child : nullptr;
       u && i < s->upgrade_count; u = u->next_sibling, i++)
    u->visible = (flags >> i) & 1;

  GuiNode* back_name = card_child(c, "card_back_name");
  GuiNode* face = card_child(c, "card_back_face");
  GuiNode* mutation = card_child(c, "mutation");
  GuiNode* sliders[3];
  const char* const ABILITIES[3] = {"ability0", "ability1", "ability2"};
  for (int k = 0; k < 3; k++) sliders[k] = shell_widget_below(card_child(c, ABILITIES[k]), "slider");
  if (!back_name || !face || !mutation || !sliders[0] || !sliders[1] || !sliders[2]) return;
  gui_set_text_key(&s->gui, back_name, name);

  char key[64];
  std::snprintf(key, sizeof key, "MS_MUTATION_%s", name);
  GuiNode* first = mutation->first_child;
  // With four players and a text child, the label and the mutation may have nodes of their own;
  // with five upgrades the child is hidden and the mutation goes in the parent. Otherwise both are
  // joined in one line, with the key standing in for a missing string.
  if (s->start.players == 4 && first && first->type == GUI_NODE_TEXT) {
    if (s->upgrade_count == 5) {
      first->visible = 0;
      gui_set_text_key(&s->gui, mutation, key);
    } else {
      gui_set_text_key(&s->gui, first, key);
    }
  } else {
    const char* label = gui_lookup_string(&s->gui, "MS_MUTATION:");
    const char* value = gui_lookup_string(&s->gui, key);
    std::snprintf(mutation->text, sizeof mutation->text, "%s %s", label ? label : "MS_MUTATION:", value ? value : key);
  }

  std::snprintf(text, sizeof text, "%s_Head", name);
  show_texture(s, face, text);
  const char* const PROPERTIES[3] = {"Climb", "Jump", "Run"};
  for (int k = 0; k < 3; k++) sliders[k]->slider_value = shell_monster_rating(s, monster < 0 ? 0 : monster, PROPERTIES[k]);

  GuiNode* stars = card_child(c, "back_upgrades");
  for (i = 0; i < s->upgrade_count; i++) {
    std::snprintf(text, sizeof text, "upgrade%d", i);
    GuiNode* u = shell_widget_below(stars, text);
    const int owned = (flags >> i) & 1;
    // Owned upgrades are gold and the others grey; the star and its flat version get the same
    // colour.
    const float r = owned ? 223.0f / 255 : GREY, g = owned ? 203.0f / 255 : GREY, b = owned ? 31.0f / 255 : GREY;
    shell_widget_color(u, r, g, b, 1.0f);
    shell_widget_color(shell_widget_below(u, "star_flat"), r, g, b, 1.0f);
  }
}

// Seats the players from the start record in a fixed order: counts and layout, a different monster
// for each seat, then lists, positions and card contents. The lists depend on the seated count and
// the card contents on the layout, so neither can move down.
void shell_seat_players(Shell* s) {
  if (!s) return;
  ShellMonsterSelect* ms = &s->monster_select;
  GuiNode* root = select_root(s);
  ms->seated = s->start.players;
  ms->bots = s->start.bots;
  s->menus.seated_count = ms->seated;
  s->menus.chosen_mask = 0;
  char name[24];
  std::snprintf(name, sizeof name, "%d Player", ms->seated);
  ms->layout = shell_widget_below(root, name);
  const int32_t n = seated_cards(s);

  int32_t held[SHELL_CARD_COUNT];
  for (int32_t k = 0; k < n; k++) held[k] = s->start.monster_index[k];
  // Replaces monsters a seat may not use with the highest index from 5 down that no later seat
  // holds. If seat 0 holds a locked one and seat 1 holds 5, seat 0 gets 4. Clashes with earlier
  // seats are left to the next pass.
  for (int32_t k = 0; k < n; k++) {
    if (shell_monster_available(s, k, held[k])) continue;
    if (k == n - 1) {
      held[k] = 5;
      continue;
    }
    for (int32_t m = 5; m >= 0; m--) {
      int taken = 0;
      for (int32_t j = k + 1; j < n; j++) taken |= held[j] == m;
      if (!taken) {
        held[k] = m;
        break;
      }
    }
  }
  // Separates seats that hold the same monster. The earlier seat keeps it and the later one takes
  // the lowest free index: 3 and 3 become 3 and 0. Six candidates for at most four seats mean one
  // is always free.
  for (int32_t j = 0; j < n; j++)
    for (int32_t k = 0; k < n; k++) {
      if (j == k || held[j] != held[k]) continue;
      for (int32_t m = 0; m <= 5; m++) {
        int taken = 0;
        for (int32_t o = 0; o < n; o++) taken |= o != k && held[o] == m;
        if (!taken) {
          held[k] = m;
          break;
        }
      }
    }

  for (int32_t k = 0; k < n; k++) {
    ShellCard* c = &s->cards[k];
    c->count = 0;
    c->confirmed = 0;
    build_list(s, k);
    const int32_t p = list_position(c, held[k]);
    // If the monster is not in the seat's list, its index is used as a position when it fits, and
    // 0 otherwise: monster 4 with a list of three gives position 0.
    c->position = p >= 0 ? p : held[k] >= 0 && held[k] < c->count ? held[k] : 0;
    fill_from_position(s, k);
    set_arrows(s, k, 1);
  }
  // The document holds one layout per player count; only the one in use stays visible.
  for (int32_t p = 1; p <= SHELL_CARD_COUNT; p++) {
    std::snprintf(name, sizeof name, "%d Player", p);
    shell_widget_show(shell_widget_below(root, name), p == ms->seated);
  }
  for (int32_t k = 0; k < n; k++) {
    ShellCard* c = &s->cards[k];
    std::snprintf(name, sizeof name, "Player%d", k);
    c->widget = shell_widget_below(ms->layout, name);
    c->scale = CARD_SCALES[n - 1];
    if (c->widget) {
      c->widget->hscale = c->scale;
      c->widget->hscale_flag = 1;
    }
  }
  shell_widget_show(shell_widget_below(root, "nb_loadmonsters"), ms->seated > 1);
  if (ms->seated >= 2) {
    for (int32_t k = 0; k < n; k++) {
      std::snprintf(name, sizeof name, "playerId%d", k);
      GuiNode* label = shell_widget_below(ms->layout, name);
      if (!label) continue;
      // With four seats and two bots the labels read P1, P2, Bot1, Bot2.
      if (k < people(s)) std::snprintf(label->text, sizeof label->text, "P%d", k + 1);
      else std::snprintf(label->text, sizeof label->text, "Bot%d", k - people(s) + 1);
    }
  }
}

// Rebuilds one seat's list, or all of them for -1, after the available monsters may have changed,
// and keeps the shown monster where it can.
void shell_rebuild_cards(Shell* s, int32_t seat) {
  if (!s) return;
  s->active_pads = 0xFFFFFFFFu;
  const int32_t n = seated_cards(s);
  int32_t from = seat, to = seat + 1;
  if (seat == -1) {
    from = 0;
    to = n;
  } else if (seat < 0 || seat >= SHELL_CARD_COUNT) {
    return;
  }
  for (int32_t k = from; k < to; k++) {
    ShellCard* c = &s->cards[k];
    // Read before the rebuild, because the position refers to the old list and may mean another
    // monster in the new one.
    const int32_t shown = shell_card_monster(s, k);
    build_list(s, k);
    const int32_t p = list_position(c, shown);
    if (p >= 0) {
      c->position = p;
    } else {
      auto shown_elsewhere = [&](int32_t m) {
        for (int32_t o = 0; o < n; o++)
          if (o != k && shell_card_monster(s, o) == m) return 1;
        return 0;
      };
      int32_t o = -1;
      if (!shown_elsewhere(0)) o = 0;
      else
        for (int32_t m = 1; m <= 5 && o < 0; m++)
          if (!shown_elsewhere(m)) o = m;
      if (o >= 0) c->position = o;
      // Whatever was chosen above, the position ends up inside the new list, which holds at least
      // one entry.
      if (c->position >= c->count || c->position < 0) c->position = 0;
    }
    fill_from_position(s, k);
  }
}

// Gives the seat pad 0 drives: its own until that card is confirmed and at rest, then the first
// unconfirmed bot.
int32_t shell_pad0_target_card(const Shell* s, int button) {
  if (!s) return 0;
  const ShellMonsterSelect* ms = &s->monster_select;
  const int32_t n = seated_cards(s);
  if (ms->bots <= 0 || n == 0) return 0;
  if (!s->cards[0].confirmed || !at_rest(&s->cards[0])) return 0;
  const int32_t first_bot = people(s) < 0 ? 0 : people(s);
  // Stands when all bots are confirmed, so pad 0 then drives the last seat and back undoes that
  // one.
  int32_t e = n - 1;
  for (int32_t k = first_bot; k < n; k++)
    if (!s->cards[k].confirmed) {
      e = k;
      break;
    }
  // Back steps to the choice before the open one. With one person and bots in seats 1 and 2, back
  // from seat 2 drives seat 1; back from seat 1 drives seat 0.
  if (button == SHELL_BUTTON_BACK && !s->cards[e].confirmed) return e > first_bot ? e - 1 : 0;
  return e;
}

// Fakes a turning card by narrowing it, swapping the sides and widening it again. The timer is the
// width factor, and each finished phase moves to the next state value, so the order of the states
// matters.
void shell_card_flip_step(int32_t* state, float* timer, GuiNode* card, float scale, float dt) {
  if (!state || !timer) return;
  const int32_t st = *state;
  GuiNode* front = card ? gui_find_node(card->first_child, "monster") : nullptr;
  GuiNode* back = card ? gui_find_node(card->first_child, "backside") : nullptr;
  if (st == CARD_FRONT_SHRINKING || st == CARD_BACK_SHRINKING) {
    *timer -= CARD_FLIP_RATE * dt;
    if (*timer <= CARD_FLIP_MIN) {
      // The sides change places at the narrowest point, where the swap is least visible.
      show_with_alpha(back, st == CARD_FRONT_SHRINKING);
      show_with_alpha(front, st != CARD_FRONT_SHRINKING);
      *state = st + 1;
      *timer = CARD_FLIP_MIN;
    }
  } else if (st == CARD_BACK_GROWING || st == CARD_FRONT_GROWING) {
    *timer += CARD_FLIP_RATE * dt;
    if (*timer >= 1.0f) {
      show_with_alpha(back, st == CARD_BACK_GROWING);
      show_with_alpha(front, st != CARD_BACK_GROWING);
      // The glow was stopped when the card turned away, so it starts again once the front is fully
      // back.
      if (st == CARD_FRONT_GROWING) effect_start(card ? gui_find_node(card->first_child, "card_effect") : nullptr);
      *state = st + 1;
      *timer = 1.0f;
    }
  } else {
    return;
  }
  if (card) {
    // The turn scales the layout's own size: a card at 0.85 halfway through is drawn 0.425 wide.
    card->hscale = scale * *timer;
    card->hscale_flag = 1;
  }
}

// Starts a turn from whichever side is showing; the tick carries it out.
void shell_card_flip(Shell* s, int32_t seat) {
  if (!s || seat < 0 || seat >= SHELL_CARD_COUNT) return;
  ShellCard* c = &s->cards[seat];
  c->flip_timer = 0.0f;
  if (c->flip_state >= CARD_FRONT_SHRINKING && c->flip_state <= CARD_FRONT_GROWING) {
    if (c->flip_state == CARD_BACK) {
      c->flip_state = CARD_BACK_SHRINKING;
      c->flip_timer = 1.0f;
    }
    return;
  }
  GuiNode* effect = card_child(c, "card_effect");
  // The glow belongs to the front, so it is asked to stop before that side turns away.
  if (effect && (effect->scene_flags & EFFECT_STARTING_OR_ON))
    effect->scene_flags = (effect->scene_flags & ~GUI_SCENE_FLAG_START_REQUESTED) | GUI_SCENE_FLAG_STOP_ASKED;
  c->flip_state = CARD_FRONT_SHRINKING;
  c->flip_timer = 1.0f;
}

void shell_card_confirm(Shell* s, int32_t seat, int32_t confirmed) {
  if (!s || seat < 0 || seat >= SHELL_CARD_COUNT) return;
  ShellCard* c = &s->cards[seat];
  c->confirmed = confirmed;
  // A card showing its back turns to the front, where the confirmed portrait is.
  if (c->flip_state == CARD_BACK) {
    c->flip_state = CARD_BACK_SHRINKING;
    c->flip_timer = 1.0f;
  }
  char name[64];
  // A confirmed card shows the head picture and an open one the body.
  std::snprintf(name, sizeof name, confirmed == 1 ? "%s_Head" : "%s_Body", shell_monster_name(s, shell_card_monster(s, seat)));
  show_texture(s, card_child(c, "head"), name);
  set_arrows(s, seat, confirmed == 0);
  update_chosen_mask(s);
}

void shell_card_highlight(Shell* s, float dt) {
  if (!s) return;
  ShellMonsterSelect* ms = &s->monster_select;
  ms->highlight_clock += CARD_FLIP_RATE * dt;
  const float c = (std::sin(ms->highlight_clock) + 1.0f) / 2.0f;
  const int32_t humans = people(s);
  // Stays -1 until seat 0 is confirmed, so no bot card pulses while pad 0 is still choosing its
  // own.
  int32_t active_bot = -1;
  if (s->cards[0].confirmed)
    for (int32_t k = humans < 0 ? 0 : humans; k < seated_cards(s); k++)
      if (!s->cards[k].confirmed) {
        active_bot = k;
        break;
      }
  for (int32_t i = 0; i < seated_cards(s); i++) {
    const ShellCard* card = &s->cards[i];
    const int human = i < humans;
    // Bot cards pulse in the first player's colour, since pad 0 chooses for them.
    const int colour = human ? i : 0;
    float rgb[3];
    if (card->confirmed || (!human && i != active_bot)) {
      rgb[0] = rgb[1] = rgb[2] = GREY;
    } else {
      // Moves from the full colour at c = 0 to the dim one at c = 1: the first seat's green goes
      // from 198 to 40 and is 119 halfway.
      for (int k = 0; k < 3; k++)
        rgb[k] = (HIGHLIGHT_FULL[colour][k] + (HIGHLIGHT_DIM[colour][k] - HIGHLIGHT_FULL[colour][k]) * c) / 255.0f;
    }
    shell_widget_color(card_child(card, "frontHighlight"), rgb[0], rgb[1], rgb[2], 1.0f);
    shell_widget_color(card_child(card, "backHighlight"), rgb[0], rgb[1], rgb[2], 1.0f);
  }
}

// Brings the monster chosen on the sheet back to the card that opened it. A name not in the card's
// list leaves the position unchanged.
void shell_card_take_monster(Shell* s, const char* name) {
  if (!s || !name) return;
  const int32_t seat = s->monster_select.sheet_card;
  if (seat < 0 || seat >= SHELL_CARD_COUNT) return;
  ShellCard* c = &s->cards[seat];
  for (int32_t i = 0; i < c->count; i++)
    if (std::strcmp(shell_monster_name(s, c->available[i]), name) == 0) {
      c->position = i;
      break;
    }
  shell_fill_card(s, name, seat);
}

void monster_select_screen_message(Shell* s, int32_t message, int32_t argument, int32_t pad, float dt) {
  if (message == SHELL_MSG_INIT) {
    init(s);
    return;
  }
  const int32_t state = s->monster_select.profile_state;
  // While the panel is open or closing, ticks and presses go to it alone, so the cards neither
  // turn nor react.
  if (state == 1 || state == 2) {
    profile_panel_message(s, message, pad, dt);
    return;
  }
  switch (message) {
    case SHELL_MSG_ENTER:
      if (pad == 0) enter(s);
      break;
    case SHELL_MSG_LEAVE: break;
    case SHELL_MSG_TICK: tick(s, dt); break;
    case SHELL_BUTTON_START:
    case SHELL_BUTTON_UP:
    case SHELL_BUTTON_DOWN: break;
    default: press(s, message, argument, pad); break;
  }
}
