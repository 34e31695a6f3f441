// The main menu screen: the play mode, the number of players and of computer players, the
// retro-games panel and the hidden cheat menu with its six digit wheels. Five panels share one
// place and are shown one at a time through the menu fade list; the menu level says which panel
// takes the presses.
#pragma once
#include <cstdint>

#include "gui/gui_tree.h"

struct Shell;

enum : int32_t {
  MAIN_MENU_ICON_COUNT = 4,
  MAIN_MENU_RETRO_ENTRIES = 3,
  MAIN_MENU_CHEAT_WHEELS = 6,
};

// Menu levels: which panel has the input.
enum MainMenuLevel : int32_t {
  MENU_LEVEL_MODES = 0,
  MENU_LEVEL_PLAYERS = 1,
  MENU_LEVEL_BOTS = 2,
  MENU_LEVEL_RETRO = 4,
  MENU_LEVEL_CHEATS = 5,
};

constexpr float MAIN_MENU_RETRO_DELAY = 0.25f;  // seconds from a retro request to its launch

// The main menu's own state; the level and the play mode live in the shell's ShellMenus.
struct ShellMainMenu {
  GuiNode* playmode_text;                         // "playmode"
  GuiNode* icons_panel;                           // "icons"
  GuiNode* players_panel;                         // "NumPlayers"
  GuiNode* bots_panel;                            // "NumBots"
  GuiNode* retro_panel;                           // "RetroGames" or "RetroGamesNTSC"
  GuiNode* cheat_panel;                           // "CheatMenu"
  GuiNode* icons[MAIN_MENU_ICON_COUNT];           // modes 2..5
  GuiNode* retro_entries[MAIN_MENU_RETRO_ENTRIES];
  GuiNode* digit_texts[MAIN_MENU_CHEAT_WHEELS];   // children of "cmNumbers"
  int32_t retro_selection;
  int32_t retro_pending;
  float retro_timer;
  int32_t retro_highest;                          // 1, or 2 with the NTSC panel
  int32_t chosen_players;
  int32_t chosen_bots;
  int32_t cheat_digits[MAIN_MENU_CHEAT_WHEELS];
  int32_t cheat_wheel;
  float icon_clock;
  float list_base_y;
  float list_spacing;
};

void main_menu_screen_message(Shell* shell, int32_t message, int32_t argument, int32_t pad, float dt);

// The text key of a play mode ("PlayMode_Campaign"...); modes below 3 count as the campaign.
const char* shell_play_mode_key(int32_t mode);
void shell_animate_mode_icons(Shell* shell, float dt);
void shell_cheat_reset_wheels(Shell* shell);
void shell_cheat_menu(Shell* shell, int button);
void shell_retro_show_selection(Shell* shell);
void shell_retro_launch(Shell* shell, float dt);
void shell_menu_mode_chosen(Shell* shell);
void shell_menu_players_chosen(Shell* shell);
void shell_menu_bots_chosen(Shell* shell);
void shell_open_profile_dialog(Shell* shell);
// 1 when the list's entry at `index` exists and is visible; below 0: the current selection.
int shell_list_entry_visible(const GuiNode* list, int32_t index);
