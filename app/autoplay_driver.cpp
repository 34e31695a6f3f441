#include "app/autoplay_driver.h"

#include <cstring>

#include "app/game_record.h"
#include "shell/card_dialog.h"
#include "shell/game_start.h"
#include "shell/profile.h"
#include "shell/shell.h"
#include "shell/shell_screens.h"

enum { PRESS_RIGHT = 2, PRESS_LEFT = 4, PRESS_UP = 8, PRESS_DOWN = 16, PRESS_BACK = 32, PRESS_ACCEPT = 64 };

// The driver's city, or for a free choice the last unlocked city not yet completed, else the
// first unlocked one, else 0; only among the `shown` cities of the city select (all when 0 or
// less): a city the game data does not list there can never be reached, and a press towards it
// would go on for ever.
static int wanted_city(const AutoplayDriver* d, const PlayerProfile* p, int shown) {
  const int limit = shown > 0 ? shown : PROFILE_MAX_CITIES;
  if (d->city >= 0) return d->city < limit ? d->city : limit - 1;
  int last_open = -1, first_unlocked = -1;
  for (int i = 0; p && i < p->city_count && i < PROFILE_MAX_CITIES && i < limit; i++) {
    const uint32_t flags = profile_city_flags(p, i);
    if (!(flags & CITY_UNLOCKED)) continue;
    if (first_unlocked < 0) first_unlocked = i;
    if (!(flags & 1u)) last_open = i;
  }
  return last_open >= 0 ? last_open : first_unlocked >= 0 ? first_unlocked : 0;
}

static AutoplayPress press(int button, int pad = 0) { return AutoplayPress{button, pad, 0}; }

AutoplayPress autoplay_card_press(const ShellSnapshot* s) {
  if (s->card_mode == CARD_DIALOG_KEYBOARD) return AutoplayPress{0, 0, 1};
  // A card without room for the profile, or a profile file that cannot be written: as a player
  // would, go on without saving rather than retry a save that keeps failing. The box's back
  // button (don't save) answers, a box with nothing but its go-on button is accepted, and the
  // list that a retry brings back is left.
  const int failed = s->card_error == CARD_SHOWN_WRITE || s->card_error == CARD_SHOWN_NO_SPACE ||
                     s->card_error == CARD_SHOWN_OTHER ||
                     (s->card_mode == CARD_DIALOG_MESSAGE && s->card_kind == CARD_BOX_NO_SPACE);
  if (!failed) return press(PRESS_ACCEPT);
  if (s->card_mode == CARD_DIALOG_MESSAGE && !(s->card_buttons & CARD_BUTTON_CANCEL)) return press(PRESS_ACCEPT);
  return press(PRESS_BACK);
}

AutoplayPress autoplay_driver_choose(const AutoplayDriver* d, const char* screen, const ShellSnapshot* s, int humans,
                                     int four_players, const PlayerProfile* profile, int cities) {
  const int type = d->game_type ? d->game_type : GAME_TYPE_CAMPAIGN;
  const int limit = type != GAME_TYPE_CAMPAIGN && four_players ? 4 : 2;
  int players = d->players < limit ? d->players : limit;
  if (players < 1) players = 1;
  // The main menu offers one player only for the campaign and the timed game, and as many
  // computer players as there are players besides the first: the driver asks for the nearest
  // game the menu has, else it would press towards a row that is not there for ever.
  if (players < 2 && type != GAME_TYPE_CAMPAIGN && type != GAME_TYPE_TIMED) players = 2;
  const int bots = d->bots < 0 ? 0 : d->bots > players - 1 ? players - 1 : d->bots;
  if (!screen) return press(0);
  if (std::strcmp(screen, "MemoryCard") == 0) return autoplay_card_press(s);
  if (std::strcmp(screen, "AttractMode") == 0) return press(d->demos == 0 ? PRESS_ACCEPT : 0);
  if (std::strcmp(screen, "MainMenu") == 0) {
    if (d->demos != 0) return press(0);
    switch (s->menu_level) {
      case 0: return press(s->play_mode == type ? PRESS_ACCEPT : PRESS_RIGHT);
      case 1:
        return press(s->players_selection < players - 1 ? PRESS_DOWN
                     : s->players_selection == players - 1 ? PRESS_ACCEPT
                                                           : PRESS_UP);
      case 2:
        return press(s->bots_selection > bots ? PRESS_UP : s->bots_selection < bots ? PRESS_DOWN : PRESS_ACCEPT);
      default: return press(PRESS_BACK);
    }
  }
  if (std::strcmp(screen, "MonsterSelect") == 0) {
    for (int p = 0; p < s->seated_count && p < 4; p++)
      if (!(s->chosen_mask & (1 << p))) return press(PRESS_ACCEPT, p < humans ? p : 0);
    return press(PRESS_ACCEPT, 0);
  }
  if (std::strcmp(screen, "CitySelect") == 0) {
    const int city = wanted_city(d, profile, cities);
    if (s->city_index < city) return press(PRESS_RIGHT);
    if (s->city_index > city) return press(PRESS_LEFT);
    return press(s->city_locked ? PRESS_BACK : PRESS_ACCEPT);
  }
  if (std::strcmp(screen, "MonsterSheet") == 0 || std::strcmp(screen, "Options") == 0) return press(PRESS_BACK);
  return press(0);
}

void autoplay_driver_step(AutoplayDriver* d, GameRecord* g, float dt) {
  Shell* shell = g->frontend_shell;
  if (!shell) return;
  d->timer -= dt;
  if (d->timer > 0.0f) return;
  d->timer = AUTOPLAY_DRIVER_PERIOD;
  ShellSnapshot snap;
  shell_snapshot(shell, &snap);
  const GameStartRecord* start = shell_game_start_record(shell);
  const int humans = start ? start->players - start->bots : 1;
  const AutoplayPress p = autoplay_driver_choose(d, shell_screen_name(shell), &snap, humans, g->four_players,
                                                 &g->profile, shell->city_count);
  autoplay_make_press(shell, p);
}

void autoplay_make_press(Shell* shell, const AutoplayPress& p) {
  if (p.type_name) {
    for (const char* c = AUTOPLAY_CARD_NAME; *c; c++) shell_type_char(shell, *c);
    shell_type_char(shell, 13);
  } else if (p.button) {
    shell_press(shell, p.button, 0, p.pad);
  }
}
