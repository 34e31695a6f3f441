/*
 * Hands each message to the one function that runs its screen, with all arguments passed through
 * unchanged.
 */
#include "shell/screen_handler.h"

#include "shell/city_select.h"
#include "shell/front_screens.h"
#include "shell/monster_sheet.h"
#include "shell/options_screen.h"
#include "shell/shell.h"

void shell_screen_message(Shell* s, uint32_t screen, int32_t message, int32_t argument, int32_t pad, float dt) {
  // The unsigned comparison also turns away a negative number converted by the caller, and it has
  // to come before the array lookup. A screen without its document gets no messages at all, not
  // even init.
  if (!s || screen >= (uint32_t)SHELL_SCREEN_COUNT || !s->screens[screen]) return;
  switch (screen) {
    case SHELL_SCREEN_OPTIONS: shell_options_screen(s, message, argument, pad, dt); break;
    case SHELL_SCREEN_ATTRACT: attract_screen_message(s, message, argument, pad, dt); break;
    case SHELL_SCREEN_MAIN_MENU: main_menu_screen_message(s, message, argument, pad, dt); break;
    case SHELL_SCREEN_MONSTER_SELECT: monster_select_screen_message(s, message, argument, pad, dt); break;
    case SHELL_SCREEN_MONSTER_SHEET: shell_monster_sheet(s, message, argument, pad, dt); break;
    case SHELL_SCREEN_CITY_SELECT: shell_city_select(s, message, argument, pad, dt); break;
    default: break;
  }
}
