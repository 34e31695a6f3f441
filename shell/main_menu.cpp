/*
 * Runs a set of panels as a small state machine: a message either initialises, enters or ticks the
 * menu, or is a button press that the menu level routes to the handler of one panel. Level changes
 * go together with fades on the shared menu fade list, which the tick advances. The choices run
 * from play mode to player count to bot count and end in the shell's start record, which must be
 * filled before the players are seated and the monster screen opens. Panel nodes are looked up
 * once at init and stay null when the document lacks them. Two side panels launch a retro entry
 * after a delay counted in the tick, or change the cheat flags.
 */
#include "shell/main_menu.h"

#include "gui/gui_layout.h"
#include "gui/gui_resources.h"
#include "gui/gui_text.h"
#include "shell/card_dialog.h"
#include "shell/monster_select.h"
#include "shell/screen_handler.h"
#include "shell/shell.h"
#include "shell/shell_screens.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr float ICON_SCALE_CURRENT = 1.4f;
constexpr float ICON_SCALE_OTHER = 0.9f;
// Scale units per second: an icon goes from 0.9 to 1.4, or back, in a quarter of a second.
constexpr float ICON_SCALE_RATE = 2.0f;
// Radians per second for the sine of the current icon's pulse, so one pulse takes a little over a
// second.
constexpr float ICON_CLOCK_RATE = 6.0f;
constexpr float BUTTON_HINT_RIGHT = 590.0f;
constexpr int32_t LANGUAGE_SPANISH = 6;
// Two bits of the held mask. The tick tests for equality, so holding another button as well keeps
// the cheat panel closed.
constexpr uint32_t HELD_BOTH_TRIGGERS = 192;

struct CheatCode {
  const char* code;  // compared on its length: five characters take any sixth digit
  // Added to the flags already on, so codes accumulate. With 0 here and no clear_all the code is
  // accepted but leaves the flags as they were.
  CheatFlags set;
  // When 1, accepting the code drops all cheat flags instead of adding to them.
  int clear_all;
};

// Searched from the top and the first match wins, so a five-character entry placed above a
// six-digit code with the same first five digits would hide it.
const CheatCode CHEAT_CODES[] = {
    {"737373", 0, 1},
    {"590386", CHEAT_ALL_MONSTERS | CHEAT_ALL_CITIES, 0},
    {"604957", CHEAT_ALL_CITIES, 0},
    {"315097", CHEAT_SELF_RUNNING, 0},
    {"526173", CHEAT_SELF_RUNNING | CHEAT_SELF_RUNNING_B, 0},
    {"848205", CHEAT_ONE_HIT_COLLAPSE, 0},
    {"413527", CHEAT_NO_DAMAGE, 0},
    {"762948", CHEAT_ALL_UPGRADES, 0},
    {"958614", CHEAT_FLAG_29, 0},
    {"58204", CHEAT_DIGIT, 0},
    {"83617", 0, 0},
    {"672083", 0, 0},
};

GuiNode* menu_root(Shell* s) {
  GuiDocument* d = s->screens[SHELL_SCREEN_MAIN_MENU];
  return d ? d->root : nullptr;
}

// The search starts at the root's first child. Null comes back when the document is not loaded, so
// callers test the result or pass it to helpers that accept null.
GuiNode* find(Shell* s, const char* name) {
  GuiNode* root = menu_root(s);
  return root ? gui_find_node(root->first_child, name) : nullptr;
}

// Counts from 0 and gives null for a null parent or when there are fewer than n + 1 children,
// which lets calls be chained without a check between them.
GuiNode* nth_child(GuiNode* w, int n) {
  GuiNode* c = w ? w->first_child : nullptr;
  while (c && n-- > 0) c = c->next_sibling;
  return c;
}

// A positive rate brings a panel in and a negative one takes it out; the change itself happens in
// the tick, through gui_fade_update.
void fade(Shell* s, const GuiNode* w, float rate) { shell_fade_rate(&s->menu_fades, w, rate); }

void set_text(GuiNode* w, const char* text) {
  if (w) std::snprintf(w->text, sizeof w->text, "%s", text);
}

void show_retro_entries(ShellMainMenu* m) {
  for (int i = 0; i < MAIN_MENU_RETRO_ENTRIES; i++)
    if (m->retro_entries[i]) m->retro_entries[i]->visible = m->retro_selection == i;
}

// Wheels are found by position: wheel 0 is the cheat panel's first child, so the six wheels must
// stay its first six children, in order. The selector sits 2 units before the wheel in x and y and
// shares its depth.
void place_selector(Shell* s) {
  GuiNode* panel = s->main_menu.cheat_panel;
  GuiNode* selector = panel ? gui_find_node(panel->first_child, "cheat_selector") : nullptr;
  GuiNode* wheel = nth_child(panel, s->main_menu.cheat_wheel);
  if (!selector || !wheel) return;
  selector->x = wheel->x - 2.0f;
  selector->y = wheel->y - 2.0f;
  selector->z = wheel->z;
}

// Shows digit `digit` of a wheel and hides its other images.
void show_digit(Shell* s, int wheel_index, int digit) {
  // A digit's image is found by its place among the wheel's children: digit 3 shows the fourth
  // child. The plain text copy of the digit is kept in step below.
  GuiNode* wheel = nth_child(s->main_menu.cheat_panel, wheel_index);
  int i = 0;
  for (GuiNode* c = wheel ? wheel->first_child : nullptr; c; c = c->next_sibling, i++) c->visible = i == digit;
  char text[12];
  std::snprintf(text, sizeof text, "%d", digit);
  set_text(s->main_menu.digit_texts[wheel_index], text);
}

// The number of images sets how far a wheel can turn; a missing wheel counts as 0, which the up
// and down handling has to cope with.
int wheel_digit_count(Shell* s, int wheel_index) {
  int n = 0;
  GuiNode* wheel = nth_child(s->main_menu.cheat_panel, wheel_index);
  for (GuiNode* d = wheel ? wheel->first_child : nullptr; d; d = d->next_sibling) n++;
  return n;
}

void close_cheats(Shell* s) {
  s->menus.menu_level = MENU_LEVEL_MODES;
  fade(s, s->main_menu.cheat_panel, -1.0f);
  fade(s, s->main_menu.icons_panel, 1.0f);
}

// Turns the six wheel digits into a string and looks it up. A miss changes nothing but the sound
// and closes the panel; a hit updates the flags, reports them in an event and closes the panel
// too.
void accept_cheat_code(Shell* s) {
  ShellMainMenu* m = &s->main_menu;
  char code[MAIN_MENU_CHEAT_WHEELS + 1];
  for (int i = 0; i < MAIN_MENU_CHEAT_WHEELS; i++) code[i] = (char)('0' + m->cheat_digits[i]);
  code[MAIN_MENU_CHEAT_WHEELS] = 0;
  const CheatCode* found = nullptr;
  // Comparing only as many characters as the entry has is what lets a five-character code leave
  // the sixth wheel free to carry a value.
  for (const CheatCode& c : CHEAT_CODES)
    if (std::strncmp(code, c.code, std::strlen(c.code)) == 0) {
      found = &c;
      break;
    }
  if (!found) {
    shell_push_sound(s, "Cheat_Invalid");
    close_cheats(s);
    return;
  }
  // Worked out here but stored further down, so the stored flags and the event always carry the
  // same value.
  CheatFlags flags = found->clear_all ? 0 : s->cheat_flags | found->set;
  // Tests for exactly this flag, not for the bit among others. The sixth wheel, free in this
  // entry's code, becomes the number of the pending movie.
  if (found->set == CHEAT_DIGIT) {
    s->pending_attract_movie = m->cheat_digits[5];
    gui_fade_set(&s->menu_fades, m->icons_panel, 1);
    gui_fade_set(&s->menu_fades, m->cheat_panel, 0);
  } else if (!std::strcmp(found->code, "672083")) {
    if (GuiNode* version = find(s, "versionInfo")) version->visible = 1;
  }
  s->cheat_flags = flags;
  shell_push_event(s, SHELL_EV_CHEATS, (int32_t)flags, -1.0f, "");
  shell_push_sound(s, "Cheat_valid");
  close_cheats(s);
}

void open_panel(Shell* s, GuiNode* from, GuiNode* to) {
  fade(s, from, -1.0f);
  fade(s, to, 1.0f);
}

// Moves by one entry and stops at a hidden entry or past the end instead of skipping over it; a
// refused move makes no sound.
void list_move(Shell* s, GuiNode* list, int step) {
  if (!list) return;
  const int32_t index = list->list_selection + step;
  if (!shell_list_entry_visible(list, index)) return;
  gui_list_select(list, index);
  shell_push_sound(s, "Rollover");
}

// The chosen players take their seats on the monster cards.
void to_monster_select(Shell* s) {
  // The seating below reads players and bots from the start record, so both must be written before
  // it.
  s->start.players = s->main_menu.chosen_players;
  s->start.bots = s->main_menu.chosen_bots;
  s->active_pads = 0xFFFFFFFFu;
  // The monster screen's own init seats the players only the first time, so a later visit with
  // another player count depends on this call.
  shell_seat_players(s);
  shell_goto_screen(s, SHELL_SCREEN_MONSTER_SELECT);
}

void close_retro(Shell* s) {
  s->menus.menu_level = MENU_LEVEL_MODES;
  open_panel(s, s->main_menu.retro_panel, s->main_menu.icons_panel);
}

// Collects the nodes, picks the retro panel for the language and region, and puts the panels in
// their starting state with only the icons shown.
void init(Shell* s) {
  ShellMainMenu* m = &s->main_menu;
  GuiNode* root = menu_root(s);
  s->menus.menu_level = MENU_LEVEL_MODES;
  s->menus.play_mode = s->start.type;
  m->retro_selection = 0;
  const int ntsc = s->view.language == 0 && s->view.region == 0;
  m->playmode_text = find(s, "playmode");
  m->icons_panel = find(s, "icons");
  m->players_panel = find(s, "NumPlayers");
  m->bots_panel = find(s, "NumBots");
  m->retro_panel = find(s, ntsc ? "RetroGamesNTSC" : "RetroGames");
  // The highest selectable index: the NTSC panel offers three entries (0 to 2), the other one two.
  m->retro_highest = ntsc ? 2 : 1;
  m->cheat_panel = find(s, "CheatMenu");
  s->menus.players_list = find(s, "np_selection");
  s->menus.bots_list = find(s, "nb_selection");
  // The children's order carries meaning: child i stands for play mode i + 2, which the icon
  // animation relies on.
  for (int i = 0; i < MAIN_MENU_ICON_COUNT; i++) m->icons[i] = nth_child(m->icons_panel, i);
  const char* const RETRO[MAIN_MENU_RETRO_ENTRIES] = {"rg_gorvath1", "rg_gorvath2", "Tipoffs_Vaultix_logo"};
  for (int i = 0; i < MAIN_MENU_RETRO_ENTRIES; i++) {
    GuiNode* holder = m->retro_panel ? gui_find_node(m->retro_panel->first_child, RETRO[i]) : nullptr;
    // What is shown and hidden is the image inside the named holder, not the holder. A name
    // missing from the chosen panel leaves null, which is skipped later.
    m->retro_entries[i] = holder ? holder->first_child : nullptr;
  }
  GuiNode* numbers = find(s, "cmNumbers");
  for (int i = 0; i < MAIN_MENU_CHEAT_WHEELS; i++) m->digit_texts[i] = nth_child(numbers, i);

  gui_set_player_colors(root, "btn_select", "btn_profile", "btn_retro", "btn_options");
  gui_set_player_colors(root, "np_select", "np_back", nullptr, nullptr);
  gui_set_player_colors(root, "nb_select", "nb_back", nullptr, nullptr);
  // This panel uses the same hint names as the bots panel, so it is coloured from its own node
  // rather than from the screen root.
  gui_set_player_colors(m->retro_panel, "nb_select", "nb_back", nullptr, nullptr);
  gui_set_player_colors(m->cheat_panel, "cb_select", "cb_back", nullptr, nullptr);

  shell_retro_show_selection(s);
  gui_fade_set(&s->menu_fades, m->icons_panel, 1);
  gui_fade_set(&s->menu_fades, m->players_panel, 0);
  gui_fade_set(&s->menu_fades, m->bots_panel, 0);
  gui_fade_set(&s->menu_fades, m->retro_panel, 0);
  gui_fade_set(&s->menu_fades, m->cheat_panel, 0);
  if (GuiNode* l = s->menus.players_list) {
    l->flags |= GUI_FLAG_PULSE;
    gui_list_set_item_colors(l, 0);
  }
  if (GuiNode* l = s->menus.bots_list) l->flags |= GUI_FLAG_PULSE;
  for (int i = 0; i < MAIN_MENU_CHEAT_WHEELS; i++) m->cheat_digits[i] = 0;
  m->cheat_wheel = 0;

  // Both hints get the same left edge, chosen so that the wider one ends at 590. With widths of 80
  // and 120 both start at x = 470.
  GuiNode* select = find(s, "btn_select");
  GuiNode* profile = find(s, "btn_profile");
  float w = 0.0f;
  if (select) w = gui_text_width(&s->gui, select);
  if (profile) w = std::fmax(w, gui_text_width(&s->gui, profile));
  const float y = s->view.language == LANGUAGE_SPANISH ? 5.0f : 0.0f;
  if (select) {
    select->x = BUTTON_HINT_RIGHT - w;
    select->y = y;
    select->z = 0.0f;
  }
  if (profile) {
    profile->x = BUTTON_HINT_RIGHT - w;
    profile->y = y - 20.0f;
    profile->z = 0.0f;
  }
}

void enter(Shell* s) {
  ShellMainMenu* m = &s->main_menu;
  // Going to the options screen fades the icons out but leaves the level at the modes, so coming
  // back has to bring them in again.
  if (s->menus.menu_level == MENU_LEVEL_MODES && m->icons_panel && m->icons_panel->alpha < 1.0f)
    fade(s, m->icons_panel, 1.0f);
  // The icons stand for modes 2 to 5, so the attract type, 0, is shown as the campaign.
  s->menus.play_mode = s->start.type < GAME_TYPE_KING_CITY ? GAME_TYPE_CAMPAIGN : s->start.type;
  if (m->playmode_text) gui_set_text_key(&s->gui, m->playmode_text, shell_play_mode_key(s->menus.play_mode));
  // A dt of 0 puts the icons straight at their final sizes instead of growing them on screen.
  shell_animate_mode_icons(s, 0.0f);
  shell_cheat_reset_wheels(s);
  s->active_pads = 1;
  if (s->profile_prompt_pending) {
    ShellProfileView* v = &s->view;
    if (v->autoload) {
      shell_open_profile_dialog(s);
    } else if (!v->ask_for_profile || v->save_file_found || s->profile_prompt_menu || !s->card.document) {
      v->progress[1] = v->progress[2] = v->progress[0];
      const ShellProfileProgress& g = v->progress[0];
      shell_apply_selections(s, g.city_slot, g.night, g.start_block, g.monster_slots);
      shell_push_event(s, SHELL_EV_PROGRESS, 0, 0.0f, "");
    } else {
      // Set before the dialog opens, so the next enter takes the branch above and the player is
      // not asked again.
      s->profile_prompt_menu = 1;
      shell_open_profile_dialog(s);
      // The keyboard for a new profile needs more free space than a profile takes; exactly that
      // amount already gives the error.
      if (s->card.free_kb > SHELL_CARD_PROFILE_KB) card_keyboard_open(s);
      else card_show_error(s, 11);
    }
  }
  // A launch still waiting from an earlier visit must not fire after the screen is entered again.
  m->retro_pending = 0;
  m->retro_timer = MAIN_MENU_RETRO_DELAY;
}

void tick(Shell* s, float dt) {
  ShellMainMenu* m = &s->main_menu;
  gui_fade_update(&s->menu_fades, dt);
  shell_animate_mode_icons(s, dt);
  // Opens only from the mode icons and with the card dialog closed, so the button combination does
  // nothing in the other panels.
  if (s->menus.menu_level == MENU_LEVEL_MODES && s->card.mode == CARD_DIALOG_CLOSED &&
      s->held_mask == HELD_BOTH_TRIGGERS) {
    open_panel(s, m->icons_panel, m->cheat_panel);
    // The wheels go back to zeros at each opening, so a code tried earlier is not left standing.
    shell_cheat_reset_wheels(s);
    s->menus.menu_level = MENU_LEVEL_CHEATS;
  }
  if (m->retro_pending) shell_retro_launch(s, dt);
}

// Handles presses while the mode icons are up. The extra button's argument tells the retro panel
// (0) from the options screen (1).
void press_modes(Shell* s, int button, int argument) {
  ShellMainMenu* m = &s->main_menu;
  switch (button) {
    case SHELL_BUTTON_BACK: shell_open_profile_dialog(s); break;
    case SHELL_BUTTON_ACCEPT:
    case SHELL_BUTTON_START:
      shell_menu_mode_chosen(s);
      shell_push_sound(s, "Click");
      break;
    case SHELL_BUTTON_LEFT:
    case SHELL_BUTTON_RIGHT: {
      int32_t mode = s->menus.play_mode + (button == SHELL_BUTTON_LEFT ? -1 : 1);
      // The four modes form a ring: left from the campaign (2) gives 1, which becomes the timed
      // run (5), and right from 5 gives 6, which becomes 2.
      if (mode < GAME_TYPE_CAMPAIGN) mode = GAME_TYPE_TIMED;
      if (mode > GAME_TYPE_TIMED) mode = GAME_TYPE_CAMPAIGN;
      s->menus.play_mode = mode;
      if (m->playmode_text) gui_set_text_key(&s->gui, m->playmode_text, shell_play_mode_key(mode));
      shell_push_sound(s, "Rollover");
      break;
    }
    case SHELL_BUTTON_EXTRA:
      if (argument == 0) {
        s->menus.menu_level = MENU_LEVEL_RETRO;
        open_panel(s, m->icons_panel, m->retro_panel);
        shell_push_sound(s, "Click");
      } else if (argument == 1) {
        fade(s, m->icons_panel, -1.0f);
        if (GuiDocument* options = s->screens[SHELL_SCREEN_OPTIONS]) shell_fade_rate(&s->screen_fades, options->root, 1.0f);
        // The leave message goes out while current_screen still names this screen, and the enter
        // message only after it has changed. The menu level is left at the modes for the way back.
        shell_screen_message(s, (uint32_t)s->current_screen, SHELL_MSG_LEAVE, 0, 0, 0.0f);
        s->current_screen = SHELL_SCREEN_OPTIONS;
        shell_screen_message(s, SHELL_SCREEN_OPTIONS, SHELL_MSG_ENTER, 0, 0, 0.0f);
        shell_push_sound(s, "Click");
      }
      break;
    default: break;
  }
}

// Serves both the player and the bot list, since they differ only in the list used and in where
// back and accept lead.
void press_players(Shell* s, int button) {
  ShellMainMenu* m = &s->main_menu;
  const int bots_level = s->menus.menu_level == MENU_LEVEL_BOTS;
  GuiNode* list = bots_level ? s->menus.bots_list : s->menus.players_list;
  switch (button) {
    case SHELL_BUTTON_BACK:
      shell_push_sound(s, "Cancel");
      if (bots_level) {
        s->menus.menu_level = MENU_LEVEL_PLAYERS;
        open_panel(s, m->bots_panel, m->players_panel);
      } else {
        s->menus.menu_level = MENU_LEVEL_MODES;
        open_panel(s, m->players_panel, m->icons_panel);
      }
      break;
    case SHELL_BUTTON_ACCEPT:
    case SHELL_BUTTON_START:
      if (bots_level) shell_menu_bots_chosen(s);
      else shell_menu_players_chosen(s);
      shell_push_sound(s, "Click");
      break;
    case SHELL_BUTTON_UP: list_move(s, list, -1); break;
    case SHELL_BUTTON_DOWN: list_move(s, list, 1); break;
    default: break;
  }
}

void press_retro(Shell* s, int button) {
  ShellMainMenu* m = &s->main_menu;
  switch (button) {
    case SHELL_BUTTON_BACK:
      // A requested launch is not taken back: it fires within the delay and closes the panel.
      if (m->retro_pending) break;
      shell_push_sound(s, "Cancel");
      close_retro(s);
      break;
    case SHELL_BUTTON_ACCEPT:
    case SHELL_BUTTON_START:
      // Every request waits the same delay, so a second one launches like the first.
      m->retro_pending = 1;
      m->retro_timer = MAIN_MENU_RETRO_DELAY;
      shell_push_sound(s, "Click");
      break;
    case SHELL_BUTTON_LEFT:
    case SHELL_BUTTON_RIGHT:
      // The step may leave the range; shell_retro_show_selection clamps it, so the choice stops at
      // either end and does not wrap.
      m->retro_selection += button == SHELL_BUTTON_LEFT ? -1 : 1;
      shell_retro_show_selection(s);
      shell_push_sound(s, "Rollover");
      break;
    default: break;
  }
}

}  // namespace

const char* shell_play_mode_key(int32_t mode) {
  switch (mode) {
    case GAME_TYPE_KING_CITY: return "PlayMode_KingOfTheCity";
    case GAME_TYPE_KING_WORLD: return "PlayMode_KingOfTheWorld";
    case GAME_TYPE_TIMED: return "PlayMode_TimedRun";
    default: return "PlayMode_Campaign";
  }
}

// The index counts hidden entries too, as it is a place among all children. An index past the last
// child gives 0.
int shell_list_entry_visible(const GuiNode* list, int32_t index) {
  if (!list) return 0;
  if (index < 0) {
    index = list->list_selection;
    if (index < 0) return 0;
  }
  const GuiNode* e = list->first_child;
  for (int32_t i = 0; e && i < index; i++) e = e->next_sibling;
  return e && e->visible ? 1 : 0;
}

// The icon of the current mode turns green, pulses and grows; the others turn red and shrink. A dt
// of 0 jumps to the end sizes.
void shell_animate_mode_icons(Shell* s, float dt) {
  if (!s) return;
  ShellMainMenu* m = &s->main_menu;
  m->icon_clock += ICON_CLOCK_RATE * dt;
  for (int i = 0; i < MAIN_MENU_ICON_COUNT; i++) {
    GuiNode* icon = m->icons[i];
    if (!icon) continue;
    float scale;
    if (i + GAME_TYPE_CAMPAIGN == s->menus.play_mode) {
      // The sine moves the last colour value between 0.75 and 1.0.
      shell_widget_color(icon, 2.0f / 255, 198.0f / 255, 27.0f / 255, 0.75f + 0.125f * (std::sin(m->icon_clock) + 1.0f));
      scale = dt == 0.0f ? ICON_SCALE_CURRENT : std::fmin(icon->scale + ICON_SCALE_RATE * dt, ICON_SCALE_CURRENT);
    } else {
      shell_widget_color(icon, 150.0f / 255, 0.0f, 0.0f, 1.0f);
      scale = dt == 0.0f ? ICON_SCALE_OTHER : std::fmax(icon->scale - ICON_SCALE_RATE * dt, ICON_SCALE_OTHER);
    }
    // Once an icon has reached its size nothing below needs redoing; only the colour goes on
    // changing.
    if (scale == icon->scale) continue;
    icon->scale = scale;
    icon->transform_2d = 0;
    icon->hscale_flag = 0;
    if (icon->transform_3d) {
      // Elements 0, 4 and 8 are the diagonal, so this writes the identity and leaves the size to
      // scale_3d.
      for (int k = 0; k < 9; k++) icon->matrix[k] = k % 4 == 0 ? 1.0f : 0.0f;
      icon->scale_3d = scale;
    }
  }
}

void shell_cheat_reset_wheels(Shell* s) {
  if (!s) return;
  ShellMainMenu* m = &s->main_menu;
  for (int i = 0; i < MAIN_MENU_CHEAT_WHEELS; i++) {
    m->cheat_digits[i] = 0;
    show_digit(s, i, 0);
  }
  m->cheat_wheel = 0;
  place_selector(s);
}

// Left and right choose a wheel, up and down turn it, and both wrap around. Only accept submits
// the code; start does nothing here.
void shell_cheat_menu(Shell* s, int button) {
  ShellMainMenu* m = &s->main_menu;
  switch (button) {
    case SHELL_BUTTON_LEFT:
    case SHELL_BUTTON_RIGHT:
      m->cheat_wheel += button == SHELL_BUTTON_LEFT ? -1 : 1;
      if (m->cheat_wheel < 0) m->cheat_wheel = MAIN_MENU_CHEAT_WHEELS - 1;
      if (m->cheat_wheel >= MAIN_MENU_CHEAT_WHEELS) m->cheat_wheel = 0;
      place_selector(s);
      shell_push_sound(s, "Rollover");
      break;
    case SHELL_BUTTON_UP:
    case SHELL_BUTTON_DOWN: {
      const int count = wheel_digit_count(s, m->cheat_wheel);
      int d = m->cheat_digits[m->cheat_wheel] + (button == SHELL_BUTTON_UP ? 1 : -1);
      // Turning down from 0 goes to the last image, 9 on a wheel of ten. A wheel with no images
      // stays at 0.
      if (d < 0) d = count > 0 ? count - 1 : 0;
      if (d >= count) d = 0;
      m->cheat_digits[m->cheat_wheel] = d;
      show_digit(s, m->cheat_wheel, d);
      shell_push_sound(s, "Rollover");
      break;
    }
    case SHELL_BUTTON_BACK:
      close_cheats(s);
      shell_push_sound(s, "Cheat_back");
      break;
    case SHELL_BUTTON_ACCEPT: accept_cheat_code(s); break;
    default: break;
  }
}

void shell_retro_show_selection(Shell* s) {
  ShellMainMenu* m = &s->main_menu;
  if (m->retro_selection < 0) m->retro_selection = 0;
  if (m->retro_selection > m->retro_highest) m->retro_selection = m->retro_highest;
  show_retro_entries(m);
}

// Called on each tick while a request is pending. The selection is read afresh, so moving it
// during the delay changes what is launched.
void shell_retro_launch(Shell* s, float dt) {
  ShellMainMenu* m = &s->main_menu;
  const int32_t sel = m->retro_selection;
  if (sel == 0 || sel == 1) {
    const float before = m->retro_timer;
    m->retro_timer = before - dt;
    // True only on the tick in which the timer crosses zero. From 0.25 with dt 0.1 it goes 0.15,
    // 0.05, -0.05 and fires on the third tick.
    if (!(before > 0.0f && m->retro_timer <= 0.0f)) return;
    shell_push_event(s, SHELL_EV_RETRO_GAME, sel, 0.0f, sel == 0 ? "gorvath" : "gxk");
    m->retro_pending = 0;
    close_retro(s);
  } else if (sel == 2) {
    // This entry does not wait for the delay: it fires on the first tick after the request, adding
    // its flag to the others and queueing a movie.
    m->retro_pending = 0;
    s->pending_attract_movie = 10;
    s->cheat_flags |= CHEAT_DIGIT;
    shell_push_event(s, SHELL_EV_CHEATS, (int32_t)s->cheat_flags, -1.0f, "");
    s->menus.menu_level = MENU_LEVEL_MODES;
    gui_fade_set(&s->menu_fades, m->icons_panel, 1);
    gui_fade_set(&s->menu_fades, m->retro_panel, 0);
  }
}

// Fits the player list to the mode before showing it: visibility first, then positions, then the
// selection, as each step uses the result of the one before.
void shell_menu_mode_chosen(Shell* s) {
  ShellMainMenu* m = &s->main_menu;
  GuiNode* list = s->menus.players_list;
  const int32_t mode = s->menus.play_mode;
  GuiNode* entries[4];
  const char* const NAMES[4] = {"1 Player", "2 Player", "3 Player", "4 Player"};
  for (int i = 0; i < 4; i++) entries[i] = list ? gui_find_node(list->first_child, NAMES[i]) : nullptr;
  if (s->view.four_players)
    for (int i = 2; i < 4; i++)
      if (entries[i]) entries[i]->visible = mode != GAME_TYPE_CAMPAIGN;
  // The two king modes need an opponent, so they do not offer a single player.
  if (entries[0]) entries[0]->visible = mode == GAME_TYPE_TIMED || mode == GAME_TYPE_CAMPAIGN;
  if (s->view.four_players && list && list->first_child) {
    GuiNode* first = list->first_child;
    // Measured once, from the untouched layout, because the loop below moves the entries;
    // measuring again later would take moved positions for the base.
    if (m->list_spacing == 0.0f && first->next_sibling) {
      m->list_base_y = first->y;
      m->list_spacing = first->next_sibling->y - first->y;
    }
    int n = 0;
    for (GuiNode* e = first; e; e = e->next_sibling) n += e->visible ? 1 : 0;
    // Four visible entries start one spacing earlier. With base 100 and spacing 20 they stand at
    // 80, 100, 120 and 140, while three stand at 100, 120 and 140.
    float y = n >= 4 ? m->list_base_y - (float)(n - 3) * m->list_spacing : m->list_base_y;
    for (GuiNode* e = first; e; e = e->next_sibling)
      if (e->visible) {
        e->y = y;
        y += m->list_spacing;
      }
  }
  s->start.type = mode;
  s->menus.menu_level = MENU_LEVEL_PLAYERS;
  shell_list_select_visible(list);
  open_panel(s, m->icons_panel, m->players_panel);
}

void shell_menu_players_chosen(Shell* s) {
  ShellMainMenu* m = &s->main_menu;
  const int32_t sel = s->menus.players_list ? s->menus.players_list->list_selection : 0;
  // List entry 0 is one player, so entry 2 means three; no selection counts as one player.
  m->chosen_players = sel <= 0 ? 1 : sel + 1;
  m->chosen_bots = 1;
  // Bots are offered only outside the campaign and with at least two players. The other cases go
  // straight on to the monster cards.
  if (sel > 0 && s->menus.play_mode != GAME_TYPE_CAMPAIGN) {
    s->menus.menu_level = MENU_LEVEL_BOTS;
    open_panel(s, m->players_panel, m->bots_panel);
    if (GuiNode* title = find(s, "nb_title")) {
      char key[32];
      std::snprintf(key, sizeof key, "MainMenu_%dPlayer", m->chosen_players);
      gui_set_text_key(&s->gui, title, key);
    }
    GuiNode* list = s->menus.bots_list;
    int k = 0;
    // Entry k stands for k bots. With three players the entries read 3 and 0, 2 and 1, 1 and 2,
    // and the fourth is hidden, so at least one person remains.
    for (GuiNode* e = list ? list->first_child : nullptr; e && k < 4; e = e->next_sibling, k++) {
      e->visible = k < m->chosen_players;
      if (!e->visible) continue;
      char text[12];
      std::snprintf(text, sizeof text, "%d", m->chosen_players - k);
      set_text(e, text);
      std::snprintf(text, sizeof text, "%d", k);
      set_text(gui_find_node(e->first_child, "computer"), text);
    }
    // Preselects the last visible entry, which is one person against bots.
    gui_list_select(list, m->chosen_players - 1);
    return;
  }
  m->chosen_bots = 0;
  if (s->menus.play_mode == GAME_TYPE_CAMPAIGN) {
    const ShellProfileProgress& g = s->view.progress[2];
    shell_apply_selections(s, g.city_slot, g.night, g.start_block, g.monster_slots);
    shell_push_event(s, SHELL_EV_PROGRESS, 1, 0.0f, "");
  }
  to_monster_select(s);
}

void shell_menu_bots_chosen(Shell* s) {
  ShellMainMenu* m = &s->main_menu;
  const int32_t sel = s->menus.bots_list ? s->menus.bots_list->list_selection : 0;
  // The selected index is itself the number of bots, as the entries were filled in that order.
  m->chosen_bots = sel < 0 ? 0 : sel;
  to_monster_select(s);
}

void shell_open_profile_dialog(Shell* s) {
  if (!s || !s->card.document) return;
  if (s->card.document->root) s->card.document->root->visible = 1;
  s->card.create = 1;
  // Counts as saved only when the profile is both on file and marked saved.
  s->card.already_saved = s->view.on_file && s->view.saved ? 1 : 0;
  card_dialog_open(s, 1, 0);
}

// Lifecycle messages are dealt with first; whatever is left is taken as a button and goes to the
// panel that has the input.
void main_menu_screen_message(Shell* s, int32_t message, int32_t argument, int32_t pad, float dt) {
  switch (message) {
    case SHELL_MSG_INIT: init(s); return;
    case SHELL_MSG_ENTER:
      // Only pad 0's enter message counts, so the set-up is not repeated for the other pads.
      if (pad == 0) enter(s);
      return;
    case SHELL_MSG_LEAVE: return;
    case SHELL_MSG_TICK: tick(s, dt); return;
    default: break;
  }
  switch (s->menus.menu_level) {
    case MENU_LEVEL_MODES: press_modes(s, message, argument); break;
    case MENU_LEVEL_PLAYERS:
    case MENU_LEVEL_BOTS: press_players(s, message); break;
    case MENU_LEVEL_RETRO: press_retro(s, message); break;
    case MENU_LEVEL_CHEATS: shell_cheat_menu(s, message); break;
    default:
      if (message == SHELL_BUTTON_ACCEPT || message == SHELL_BUTTON_START) shell_push_sound(s, "Click");
      break;
  }
}
