// The in-game menus that the first view's HUD carries: the pause screen with its options and
// graphics pages, the confirm-quit dialog that the pause and results screens share, and the
// eight results screens. Everything they want done goes through the HUD's two queues
// (hud/ui_events.h); the game reads the pause outcome and the results request they leave.
#pragma once
#include <cstdint>

#include "gui/gui.h"
#include "gui/gui_layout.h"
#include "gui/gui_records.h"

struct HudRecord;

enum : int32_t {
  MENU_KIND_NONE = 0,       // a results screen whose document is missing
  MENU_KIND_BLOCK = 1,      // "Results"
  MENU_KIND_GAME_OVER = 2,  // "GameOver"
  MENU_KIND_LEVEL = 3,      // "LevelResults"
  MENU_KIND_PAUSE = 4,      // "Pause"
  MENU_KIND_WORLD = 5,      // "WorldResults"
  MENU_KIND_KING_BLOCK = 6, // "KingBlockResults"
  MENU_KIND_KING_CITY = 7,  // "KingCityResults"
  MENU_KIND_KING_WORLD = 8, // "KingWorldResults"
  MENU_KIND_TIMED = 9,      // "TimedRunResults"

  RESULTS_TYPE_COUNT = 8,
  RESULTS_PLAYERS = 4,
  RESULTS_CATEGORIES = 7,   // category 6 holds the sum of the others
  RESULTS_KEY_SIZE = 64,
  RESULTS_NAME_SIZE = 32,
  RESULTS_INTRO_MAX = 24,
  RESULTS_LIST_MAX = 12,    // outro, standings and winner lists
  MENU_GRAPHICS_ROWS = 7,
  MENU_TITLE_SIZE = 256,
};

// Pause outcomes left for the game.
enum : int32_t { PAUSE_OUTCOME_NONE = 0, PAUSE_OUTCOME_RESUMED = 1, PAUSE_OUTCOME_QUIT = 2, PAUSE_OUTCOME_OPTIONS = 3 };
// Results requests handed to the level flow: continue, continue after a game over, select, quit.
enum : int32_t {
  RESULTS_REQUEST_CONTINUE = 1,
  RESULTS_REQUEST_RETRY = 2,
  RESULTS_REQUEST_SELECT = 3,
  RESULTS_REQUEST_QUIT = 4,
};

// What a results screen shows; filled by the game (zeroed first). Names are text keys.
struct ResultsInput {
  int32_t game_type;
  int32_t player_count;
  int32_t points[RESULTS_PLAYERS][RESULTS_CATEGORIES];
  int32_t counts[RESULTS_PLAYERS][RESULTS_CATEGORIES];
  const char* block_name;
  const char* next_block_name;  // the block name again when none follows
  const char* headline_key;
  int32_t destroyed_count;      // the block's buildings still standing (the boss headline reads it)
  int32_t level_complete;
  int32_t reveal;
  const char* city_name;
  int32_t level_score;
  int32_t par_score;
  int32_t star_bits;            // 1 all blocks, 2 par score, 4 challenges, 8 reveal
  int32_t campaign_finished;
  const char* monster_names[RESULTS_PLAYERS];
  const char* revealed_name;
  int32_t block_winner;         // -1 a tie
  int32_t winner;               // -1 nobody yet
  int32_t match_winner;         // -1 none
  int32_t block_wins[RESULTS_PLAYERS];
  int32_t city_wins[RESULTS_PLAYERS];
  int32_t blocks_to_win;
  int32_t cities_to_win;
  const char* next_city_name;
  float total_time;
  float bonus_time;
  int32_t save_possible;
  int32_t save_shown;
};

// One animated widget of a results screen: position, scale and alpha move from their start to
// their end values between the two times of the phase's clock.
struct MenuAnim {
  GuiGameNode* widget;
  float start, end;
  float from[3], to[3];
  float from_scale, to_scale;
  float from_alpha, to_alpha;
  int32_t done;
};

struct MenuAnimList {
  MenuAnim entries[RESULTS_INTRO_MAX];
  int32_t count;
  int32_t capacity;
};

// One open pause or results screen (zero-filled at opening).
struct IngameMenuState {
  GuiGameDocument* screen;
  int32_t kind;
  int32_t type;                 // results type 0..7
  GuiGameFadeList fades;
  GuiGameNode* confirm;         // "confirmQuit"
  GuiGameNode* cq_list;
  GuiGameNode* cq_rect;
  GuiGameNode* cq_title;
  int32_t confirm_active;
  int32_t closing;

  // Pause screen.
  int32_t page;                 // 0 main, 1 options
  int32_t player;
  int32_t saved_rumble;
  float saved_music;
  int32_t entry_rumble;
  float entry_music;
  float entry_sfx;
  int32_t row;                  // 0 sound, 1 music, 2 rumble, 3 language
  int32_t sound_moving;
  float pulse;
  float repeat_time;
  // The lists' "active" mark: nothing reads it, the buttons are routed by the dialog-active flag.
  int32_t choices_active;
  GuiGameNode* choices;
  GuiGameNode* pause_group;
  GuiGameNode* options_group;   // the outer group of that name
  GuiGameNode* inner_options;   // the inner group of that name
  GuiGameNode* sound;
  GuiGameNode* music;
  GuiGameNode* rumble;
  GuiGameNode* sound_title;
  GuiGameNode* music_title;
  GuiGameNode* rumble_title;
  GuiGameNode* language_title;
  GuiGameNode* language;
  GuiGameNode* options_rect;
  GuiGameNode* options_title;
  GuiGameNode* line_horizontal;
  GuiGameNode* button_sizer;
  GuiGameNode* nb_graphics;
  GuiGameNode* graphics_group;
  GuiGameNode* graphics_titles[MENU_GRAPHICS_ROWS];
  GuiGameNode* graphics_lists[MENU_GRAPHICS_ROWS];
  int32_t graphics_mode;
  int32_t graphics_row;
  float saved_rect[4];          // "options_rect" x, y, width, height
  float saved_sizer[2];         // "buttonSizer" x, y
  float saved_title_x;
  float saved_line_width;
  char saved_title[MENU_TITLE_SIZE];
  GraphicsSnapshot entry_graphics;
  GuiTextureRef button_b1, button_b0;
  int32_t button_b1_found, button_b0_found;

  // Results screens.
  ResultsInput input;           // its names point into the copies below
  char block_name[RESULTS_KEY_SIZE];
  char next_block_name[RESULTS_KEY_SIZE];
  char headline_key[RESULTS_KEY_SIZE];
  char city_name[RESULTS_KEY_SIZE];
  char next_city_name[RESULTS_KEY_SIZE];
  char monster_names[RESULTS_PLAYERS][RESULTS_NAME_SIZE];
  char revealed_name[RESULTS_NAME_SIZE];
  MenuAnimList intro;
  MenuAnimList outro;
  MenuAnimList standings;       // king block results
  MenuAnimList winner_list;
  int32_t phase;
  float phase_time;
  int32_t intro_running;
  int32_t accepted;             // the outro runs
  int32_t ticker_running;
  int32_t countup;              // 0 off, 1 counting, 2 done
  int32_t blink;
  int32_t count_row;            // -1 before the first row
  int32_t row_value;
  int32_t running_total;
  float fraction;               // -1 once the row finished
  int32_t slot_sound;
  int32_t boss;
  int32_t star_index;
  int32_t save_logic;
  int32_t save_requested;
  int32_t save_was_visible;
  float blink_time;
  float reveal_time;
  float save_timer;
  int32_t pending_request;
  int32_t pending_code;
  int32_t pending_close;
  int32_t standings_flag;
  int32_t winner_flag;
  int32_t choice_made;          // kind 6: the accept that starts the standings was heard
  float idle_time;
  float headline_width;
  int32_t player_order[RESULTS_PLAYERS];
  GuiGameNode* goal1;
  GuiGameNode* goal2;
  GuiGameNode* goalbase;
  GuiGameNode* live;
  GuiGameNode* points_list;
  GuiGameNode* total_score;
  GuiGameNode* save;
  GuiGameNode* select;
  GuiGameNode* quit;
  GuiGameNode* revealed;
};

// ---- Pause screen ----
// Opens "Pause.ifc" for the player; location: the city's and the block's text keys, or null.
// 1 when it opened; 0 when a pause or results screen exists, in an attract demo, or when the
// screen cannot be loaded.
int pause_open(HudRecord* hud, int player, const char* const location[2]);
int pause_is_open(const HudRecord* hud);         // a pause screen exists and is not closing
int hud_menu_blocks_game(const HudRecord* hud);  // 1 while results or the pause menu hold the game
int pause_take_outcome(HudRecord* hud);          // the outcome, cleared
void pause_set_options(HudRecord* hud, float sfx_volume, float music_volume, int rumble);
void pause_get_options(const HudRecord* hud, float* sfx_volume, float* music_volume, int* rumble);
void pause_set_state(HudRecord* hud, float stick_x, int left, int right);
// One menu button (ShellButtons code, argument of the extra button) of a player: to the pause
// screen, or without one to the results screen.
void pause_input(HudRecord* hud, int button, int argument, int player);
void pause_input_simple(HudRecord* hud, int button, int argument);
// Finds and prepares the confirm-quit group of a menu screen.
void pause_build_confirm_quit(IngameMenuState* menu);
// Per update of the HUD: frees a closing pause screen, runs its fades, pulse and sliders.
void pause_update(HudRecord* hud, float dt);

// ---- Results screens ----
// Replaces any results screen with the one of the type (above 7 counts as 7); input may be null.
void results_open(HudRecord* hud, int type, const ResultsInput* input);
int results_is_open(const HudRecord* hud);
int results_take_request(HudRecord* hud);
void results_set_save_requested(HudRecord* hud, int flag);
void results_set_auto_advance(HudRecord* hud, float seconds);
void results_update(HudRecord* hud, float dt);
void results_input(HudRecord* hud, IngameMenuState* menu, int button, int argument);
// Self-running mode: a button for the overlay shell (32) or 0, pressing on by itself.
int results_input_skip(HudRecord* hud, int overlay_answer, int block_index);

// ---- Shared by the menu screens ----
void menu_free(IngameMenuState* menu);
void menu_fade_add(IngameMenuState* menu, GuiGameNode* widget, int visible, float alpha);
void menu_fade(IngameMenuState* menu, GuiGameNode* widget, float rate);
void menu_show_confirm(HudRecord* hud, IngameMenuState* menu, const char* key);
// The confirm-quit dialog's handling of a button; 1 when the button was taken.
int menu_confirm_input(HudRecord* hud, IngameMenuState* menu, int button);
// A screen of "choices" with a confirm-quit dialog: the dialog's buttons (making the choices
// active again once it closed), then the directions; 1 when the button was taken.
int menu_choices_input(HudRecord* hud, IngameMenuState* menu, int button);
