// The pieces the pause and results screens share: freeing, the fade list, the confirm-quit
// dialog, the game hold and the routing of menu buttons.
#include "hud/ingame_menu.h"

#include "gui/gui_markup.h"
#include "gui/gui_resources.h"
#include "gui/gui_text.h"
#include "gui/gui_tree.h"
#include "hud/hud.h"
#include "hud/menu_widgets.h"

#include <cstdlib>

// Widget pointers held in the menu, such as its fade entries, belong to the screen and must not be
// used afterwards. The caller has to clear its own pointer to the menu.
void menu_free(IngameMenuState* menu) {
  if (!menu) return;
  gui_free_document(menu->screen);
  std::free(menu);
}

// Applies visibility and alpha at once and registers the widget with rate 0, so it rests until
// menu_fade sets a rate. A widget already listed is only stopped, not added twice. When the list
// is full it still gets its state, but menu_fade will not find it.
void menu_fade_add(IngameMenuState* menu, GuiGameNode* widget, int visible, float alpha) {
  if (!widget) return;
  widget->visible = visible;
  widget->alpha = alpha;
  GuiGameFadeList* f = &menu->fades;
  for (int32_t i = 0; i < f->count; i++)
    if (f->widgets[i] == widget) {
      f->rates[i] = 0;
      return;
    }
  if (f->count >= GUI_GAME_FADE_MAX) return;
  f->widgets[f->count] = widget;
  f->rates[f->count++] = 0;
}

void menu_fade(IngameMenuState* menu, GuiGameNode* widget, float rate) {
  if (!widget) return;
  GuiGameFadeList* f = &menu->fades;
  for (int32_t i = 0; i < f->count; i++)
    if (f->widgets[i] == widget) f->rates[i] = rate;
}

void pause_build_confirm_quit(IngameMenuState* menu) {
  if (!menu) return;
  menu->confirm = gui_document_find(menu->screen, "confirmQuit");
  menu->cq_list = menu_child(menu->confirm, "cq_list");
  menu->cq_rect = menu_child(menu->confirm, "cq_rect");
  menu->cq_title = menu_child(menu->confirm, "cq_title");
  if (menu->cq_list) gui_list_select(menu->cq_list, 0);
  menu_fade_add(menu, menu->confirm, 0, 0);
  menu->confirm_active = 0;
}

// The text is set before it is measured, because the layout follows its height. For a height of 40
// the list goes 55 below the title's y, and the box is 110 high at y = 185, centred on 480.
void menu_show_confirm(HudRecord* hud, IngameMenuState* menu, const char* key) {
  if (!menu->confirm) return;
  gui_set_text_key(&hud->ctx, menu->cq_title, key);
  const float h = gui_text_height(&hud->ctx, menu->cq_title);
  if (menu->cq_rect) menu->cq_rect->width = 480;
  if (menu->cq_list && menu->cq_title) menu->cq_list->y = menu->cq_title->y + h + 15;
  if (menu->cq_rect) {
    menu->cq_rect->height = h + 70;
    menu->cq_rect->y = (480 - menu->cq_rect->height) / 2;
  }
  menu_fade(menu, menu->confirm, 1);
  menu->confirm_active = 1;
}

static void close_confirm(IngameMenuState* menu) {
  menu_fade(menu, menu->confirm, -1);
  // Cleared at once, so buttons return to the menu below while the dialog is still fading out.
  menu->confirm_active = 0;
}

int menu_confirm_input(HudRecord* hud, IngameMenuState* menu, int button) {
  if (!menu->confirm_active) return 0;
  if (button == MENU_BUTTON_BACK) {
    close_confirm(menu);
  } else if (button == MENU_BUTTON_ACCEPT) {
    // Entry 0, also assumed when the list is missing, just closes the dialog; any other entry
    // confirms quitting.
    const int32_t entry = menu->cq_list ? menu->cq_list->list_selection : 0;
    if (entry != 0) {
      if (menu->kind == MENU_KIND_PAUSE) {
        ui_queue_event(hud, UI_EV_QUIT_MARK, 0, 65536);
        ui_queue_event(hud, UI_EV_MUSIC_VOLUME, menu->saved_music, 1000);
        ui_queue_event(hud, UI_EV_RUMBLE, (float)menu->saved_rumble, 0);
        hud->pause_outcome = PAUSE_OUTCOME_QUIT;
        // From here pause_is_open returns 0, although the record still exists.
        menu->closing = 1;
      } else {
        results_confirm_quit(hud, menu);
      }
    }
    close_confirm(menu);
  } else {
    menu_list_direction(hud, menu->cq_list, button);
  }
  // Any button counts as taken while the dialog is active, so none reaches the menu underneath.
  return 1;
}

int menu_choices_input(HudRecord* hud, IngameMenuState* menu, int button) {
  if (menu->confirm_active) {
    menu_confirm_input(hud, menu, button);
    if (!menu->confirm_active && !menu->closing) menu->choices_active = 1;
    return 1;
  }
  return menu_list_direction(hud, menu->choices, button);
}

// Results block through results_hold, not through being open; a pause screen stops blocking once
// it is closing.
int hud_menu_blocks_game(const HudRecord* hud) {
  if (!hud) return 0;
  return hud->results_hold || pause_is_open(hud);
}

int pause_is_open(const HudRecord* hud) { return hud && hud->pause && !hud->pause->closing; }

int results_is_open(const HudRecord* hud) { return hud && hud->results; }

void pause_input_simple(HudRecord* hud, int button, int argument) { pause_input(hud, button, argument, 0); }
