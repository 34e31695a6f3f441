// The front-end shell: one heap record holding the shell bundles, the front-end GUI context, the
// six screen documents, the copies of the profile view and of the records that connect the menus
// with the game, the state of every screen, the loading screen, the victory sequence and the queue
// of ShellEvents through which the shell asks the rest of the program to act. The shell never
// plays a sound, opens a movie, touches the profile or writes a file itself.
#pragma once
#include <cstdint>

#include "data/bundle.h"
#include "data/props.h"
#include "gui/gui_records.h"
#include "gui/gui_tree.h"
#include "gui/gui.h"
#include "shell/city_select.h"
#include "shell/game_start.h"
#include "shell/main_menu.h"
#include "shell/monster_select.h"
#include "shell/monster_sheet.h"
#include "shell/options_screen.h"
#include "shell/profile.h"

struct Archive;
struct GuiQuad;

enum : int32_t {
  SHELL_MAX_EVENTS = 64,
  SHELL_EVENT_NAME_SIZE = 32,     // 31 characters kept
  SHELL_SCREEN_COUNT = 6,
  SHELL_BUNDLE_COUNT = 6,         // "Shell", "VShell", "ShellData", "CommonGUI", "MemoryCard", "Loading"
  SHELL_EXTENDED_COUNT = 3,       // "Shell.bdg", "VShell.bdg", "CommonGUI.bdg"
  SHELL_MAX_MONSTERS = 40,
  SHELL_MAX_CITIES = 8,
  SHELL_NAME_SIZE = 16,           // profile names: 15 characters kept
  SHELL_LOADING_BUTTONS = 18,     // bits of the held-button mask
};

constexpr float SHELL_IDLE_SECONDS = 120.0f;
// How long a shell movie runs when the program never reports its start (no movie player, or the
// movie cannot be opened): the attract sequence's own length for such a movie.
constexpr float SHELL_MOVIE_FALLBACK_SECONDS = 5.0f;
// The memory-card space below which a new profile cannot be made.
constexpr int32_t SHELL_CARD_PROFILE_KB = 140;

// The shell's requests (what each does when performed belongs to the front-end's event handling).
enum ShellEventKind : int32_t {
  SHELL_EV_SOUND = 0,
  SHELL_EV_MUSIC = 1,
  SHELL_EV_MUSIC_VOLUME = 2,
  SHELL_EV_SFX_VOLUME = 3,
  SHELL_EV_RUMBLE = 4,
  SHELL_EV_RUMBLE_PULSE = 5,
  SHELL_EV_APPLY_AUDIO = 6,
  SHELL_EV_MOVIE = 7,
  SHELL_EV_PROFILE_DIRTY = 8,
  SHELL_EV_PROGRESS = 9,
  SHELL_EV_RETRO_GAME = 10,
  SHELL_EV_ATTRACT_DEMO = 11,
  SHELL_EV_CARD_LOAD = 12,
  SHELL_EV_CARD_CREATE = 13,
  SHELL_EV_CARD_SAVE = 14,
  SHELL_EV_CLEAR_AUTOLOAD = 15,
  SHELL_EV_REBUILD_CARDS = 16,
  SHELL_EV_CHEATS = 17,
  SHELL_EV_START_GAME = 18,
  SHELL_EV_GRAPHICS = 19,
  SHELL_EV_LANGUAGE = 20,
};

enum ShellPhase : int32_t {
  SHELL_PHASE_FIRST_START = 1,
  SHELL_PHASE_ATTRACT = 2,
  SHELL_PHASE_MENUS = 3,
  SHELL_PHASE_GAME_START = 4,
  SHELL_PHASE_VICTORY = 6,
};

enum ShellScreen : int32_t {
  SHELL_SCREEN_ATTRACT = 0,
  SHELL_SCREEN_MAIN_MENU = 1,
  SHELL_SCREEN_MONSTER_SELECT = 2,
  SHELL_SCREEN_MONSTER_SHEET = 3,
  SHELL_SCREEN_CITY_SELECT = 4,
  SHELL_SCREEN_OPTIONS = 5,
};

// Messages to a screen besides the button codes.
enum ShellMessage : int32_t {
  SHELL_MSG_ENTER = 512,
  SHELL_MSG_LEAVE = 1024,
  SHELL_MSG_TICK = 2048,
  SHELL_MSG_INIT = 8192,
};

// The front-end's button codes; 256 comes with an argument 0..5.
enum ShellButtons : int32_t {
  SHELL_BUTTON_RIGHT = 2,
  SHELL_BUTTON_LEFT = 4,
  SHELL_BUTTON_UP = 8,
  SHELL_BUTTON_DOWN = 16,
  SHELL_BUTTON_BACK = 32,
  SHELL_BUTTON_ACCEPT = 64,
  SHELL_BUTTON_START = 128,
  SHELL_BUTTON_EXTRA = 256,
};

// The memory-card dialog's modes: 0 closed, 1 profile list, 2 on-screen keyboard, 3 message box.
enum CardDialogMode : int32_t {
  CARD_DIALOG_CLOSED = 0,
  CARD_DIALOG_LIST = 1,
  CARD_DIALOG_KEYBOARD = 2,
  CARD_DIALOG_MESSAGE = 3,
};
// The card dialog's message box that says the card has no room for the profile.
constexpr int32_t CARD_BOX_NO_SPACE = 3;
// The card errors its error box shows: a file that cannot be written, a card without room, and
// every other failure; and the box's cancel button among its buttons.
constexpr int32_t CARD_SHOWN_WRITE = 7;
constexpr int32_t CARD_SHOWN_NO_SPACE = 11;
constexpr int32_t CARD_SHOWN_OTHER = 2;
constexpr int32_t CARD_BUTTON_CANCEL = 2;

struct ShellEvent {
  int32_t kind;   // ShellEventKind
  int32_t value;
  float amount;
  char name[SHELL_EVENT_NAME_SIZE];
};

// One progress group of the profile view.
struct ShellProfileProgress {
  int32_t city_slot;
  int32_t night;        // 0 or 1
  int32_t start_block;
  int32_t monster_slots[PROFILE_MAX_PLAYERS];
};

// The read-only copy of the profile and program state that the shell works from.
struct ShellProfileView {
  int32_t on_file;
  int32_t autoload;
  int32_t saved;
  int32_t prompt_done;
  int32_t ask_for_profile;
  int32_t four_players;
  char name[SHELL_NAME_SIZE];
  uint8_t monster_flags[PROFILE_MAX_PLAYERS][SHELL_MAX_MONSTERS];
  uint8_t city_flags[SHELL_MAX_CITIES];
  int32_t city_resume_blocks[SHELL_MAX_CITIES];
  float sfx_volume;
  float music_volume;
  int32_t rumble;
  int32_t cheat_flags;  // CheatFlags
  int32_t needs_save;
  int32_t save_file_found;
  char found_name[SHELL_NAME_SIZE];
  int32_t language;
  int32_t region;
  ShellProfileProgress progress[3];  // stored, working A, working B
  int32_t generation;
};

// Thirteen values for the autoplay driver and scripted input (zero for a null shell). The last
// two let the driver answer a card save that keeps failing by going on without saving: accept
// alone would retry it for ever, and the run would never leave the memory-card screen.
struct ShellSnapshot {
  int32_t menu_level;
  int32_t play_mode;
  int32_t players_selection;
  int32_t bots_selection;
  int32_t chosen_mask;      // bit p: player p's monster card is chosen
  int32_t seated_count;
  int32_t city_index;
  int32_t city_locked;
  int32_t card_mode;        // 1, 2 or 3; any other mode as 0
  int32_t card_kind;
  int32_t attract_step;
  int32_t card_error;       // the card error on show since the dialog's last failed request, else 0
  int32_t card_buttons;     // the card box's buttons: bit 0 select, bit 1 cancel, bit 2 extra
};

// The loading screen between the last menu choice and the start of a game.
struct ShellLoading {
  GuiDocument* document;
  Bundle city_bundle;        // "Loading_<city>.bdp"
  int32_t city_bundle_loaded;
  int32_t active;
  GuiNode* image;            // "loading_image"
  GuiNode* text;             // "loading_text"
  GuiNode* fill;             // "loading_fill"
  GuiNode* dots;             // "DotsText"
  GuiNode* progress;         // "ProgressText"
  int32_t phase;             // 0 set up, 1 picture slides in, 2 text fades in, 3 done
  int32_t no_intro;          // the document has "bNoIntro"
  int32_t dots_count;        // 0..6
  int32_t start_posted;
  float phase_clock;
  float dots_clock;
  float start_position[3];
  float end_position[3];
  float start_scale;
  float end_scale;
  float turn;                // radians
  uint32_t held_sounded;     // held buttons already sounded
};

// The victory sequence after a finished campaign: "Victory", then "Credits".
struct ShellVictory {
  GuiDocument* document;
  GuiNode* video;
  int32_t active;
  int32_t step;              // 0..3
  int32_t movie_playing;
  float remaining;           // seconds
};

// The memory-card dialog's state as the shell machinery sees it; the dialog's own steps and
// panels belong to the card dialog module.
struct ShellCardDialog {
  GuiDocument* document;
  int32_t mode;              // CardDialogMode
  int32_t purpose;           // 2: a player-specific opening
  int32_t kind;              // message-box kind: 1 leave warning, 2 overwrite, 3 no space, 4 checking, 5 saving, 6 loading, 7 error
  int32_t pad;
  int32_t autosave_icon;
  int32_t pending_operation; // CardOp: 0 none, 5 save with checks, 6 load, 7 save
  int32_t operation_result;  // the last request's CardError, 0 on success
  int32_t free_kb;           // never negative
  int32_t already_saved;
  int32_t create;            // 1 the pending save creates a profile, 2 the autosave flow
  int32_t last_operation;    // 3 list, 4 keyboard, 5 save with checks, 6 load, 7 save
  int32_t step;              // flow step 0..3
  int32_t overwrite_confirmed;
  int32_t error_shown;
  int32_t error_code;        // CardError shown
  float box_timer;           // seconds until the box counts as shown
  int32_t box_counter;       // 15 while the box shows, its target once shown
  int32_t box_target;        // 15 with buttons, 17 without
  int32_t box_buttons;       // bit 0 select, bit 1 cancel, bit 2 extra shown
  int32_t answer;            // 15 none, 18..20 the buttons
  float box_value;
  int32_t request_pending;
  int32_t selected_slot;
  float color_normal[4];
  float color_selected[4];
  char typed_name[SHELL_NAME_SIZE];
  int32_t typed_length;
  float base_height;         // "message_rect" as loaded
  char title_text[GUI_TEXT_SIZE];   // the box's texts after the %d fill-in
  char message_text[GUI_TEXT_SIZE];
  const char* button_keys[3];
  int32_t autosave;
  int32_t proceed;           // the player chose to go on (with or without a profile)
  int32_t key_row;           // on-screen keyboard cursor
  int32_t key_column;
};

// The attract sequence's values that the shell machinery reads.
struct ShellAttract {
  int32_t step;
  int32_t movie_playing;
  float remaining;           // seconds of the current movie
  GuiNode* video;            // "Video": draws the movie picture
  GuiNode* press_start;      // "PressStart"
  GuiNode* bink;             // "Bink"
  int32_t movie_index;       // step 9's movie
  int32_t frame_counter;     // step 1's title frames
  float frame_accumulator;
};

// The menu screens' values that the snapshot reports.
struct ShellMenus {
  int32_t menu_level;
  int32_t play_mode;
  GuiNode* players_list;     // "NumPlayers" list, null until the main menu finds it
  GuiNode* bots_list;        // "NumBots" list
  int32_t chosen_mask;
  int32_t seated_count;
  int32_t city_index;
  int32_t city_locked;
};

struct Shell {
  Archive* archive;
  float widescreen_offset;
  Bundle bundles[SHELL_BUNDLE_COUNT];
  int32_t bundle_loaded[SHELL_BUNDLE_COUNT];
  Bundle extended[SHELL_EXTENDED_COUNT];
  int32_t extended_loaded[SHELL_EXTENDED_COUNT];
  GuiContext gui;
  float gui_clock;
  int32_t movie_picture;
  PropertyData props;
  PropertySet monster_data;
  PropertySet city_data;
  int32_t monster_count;
  Bundle data_bdg;                 // "ShellData.bdg"
  PropertyData data_bdg_props;
  int32_t data_bdg_loaded;
  PropertySet monster_data_base;   // "MonsterData" of "ShellData.bdp" set aside
  int32_t city_count;
  int32_t extended_content;
  int32_t upgrade_count;           // 4, or 5 with extended content
  ShellProfileView view;
  GameStartRecord start;
  ShellReturnRecord returned_record;
  int32_t phase;                   // ShellPhase
  int32_t attract_step_base;
  int32_t returned;
  int32_t profile_prompt_pending;
  int32_t profile_prompt_menu;
  int32_t attract_demo_started;
  float idle_timer;
  float movie_fallback_time;
  float movie_clock;
  int32_t press_flag;
  int32_t previous_press_flag;
  int32_t change_monster;
  int32_t level_complete;
  int32_t quit_to_menu;
  uint32_t active_pads;
  int32_t region;
  CheatFlags cheat_flags;
  int32_t cheat_digit;
  int32_t pending_attract_movie;
  float held_analog;
  uint32_t held_mask;
  GuiDocument* screens[SHELL_SCREEN_COUNT];
  GuiFadeList screen_fades;
  int32_t current_screen;          // -1 before the screens are loaded
  int32_t screens_loaded;
  GuiFadeList menu_fades;          // the main menu's panels
  ShellAttract attract;
  ShellMenus menus;
  ShellMainMenu main_menu;
  ShellCard cards[SHELL_CARD_COUNT];
  ShellMonsterSelect monster_select;
  GraphicsSnapshot graphics_choices;
  ShellCardDialog card;
  ShellLoading loading;
  ShellVictory victory;
  int32_t card_only;
  ShellEvent events[SHELL_MAX_EVENTS];
  int32_t event_count;
  GuiQuad* quads;                  // GUI_FRONTEND_MAX_QUADS
  GraphicsSnapshot display;
  ShellCitySelect city_select;
  ShellOptions options;
  ShellSheet sheet;
};

// Creates the front-end from the game data: null for a null archive, a failed allocation or a
// missing "Shell.bdp", "ShellData.bdp" or "CommonGUI.bdp".
Shell* shell_create(Archive* archive, const ShellReturnRecord* ret, const ShellProfileView* view);
// The memory-card dialog alone, for saving from a running game: "MemoryCard.bdp" with the extra
// bundle (not owned, may be null) before it. Null when the dialog's document cannot be loaded.
Shell* shell_create_card_only(Archive* archive, Bundle* extra, const ShellProfileView* view);
void shell_destroy(Shell* shell);

// Copies at most `capacity` queued events in order; the events not taken stay queued for the next
// call, in order. A null array copies nothing and empties the queue.
int shell_take_events(Shell* shell, ShellEvent* out, int capacity);
// Queues an event; 0, or -1 when the queue is full (the event is dropped) or there is no shell.
int shell_push_event(Shell* shell, int32_t kind, int32_t value, float amount, const char* name);
void shell_push_sound(Shell* shell, const char* name);
// A music cue at amount 0.5; an empty or null name stops the music.
void shell_push_music(Shell* shell, const char* name);

GameStartRecord* shell_game_start_record(Shell* shell);
void shell_fill_return_record(const Shell* shell, ShellReturnRecord* record);
int32_t shell_phase(const Shell* shell);
// "Loading", "Victory", "MemoryCard", the current screen's name, or "".
const char* shell_screen_name(const Shell* shell);
void shell_snapshot(const Shell* shell, ShellSnapshot* out);

// Copies the view; a new generation applies its second working progress group. Returns the view's
// cheat flags (1 for a null shell, 0 for a null view).
int32_t shell_set_profile_view(Shell* shell, const ShellProfileView* view);
void shell_apply_selections(Shell* shell, int city_index, int night, int start_block, const int32_t monsters[4]);
// The "City" of "City%d" in "CityData"; "" when absent.
const char* shell_city_name(const Shell* shell, int index);
// The "Name" of "Monster%d" in "MonsterData"; "" when absent.
const char* shell_monster_name(const Shell* shell, int index);

int shell_profile_prompt_done(const Shell* shell);
int shell_card_dialog_open(const Shell* shell);
int shell_card_busy(const Shell* shell);
float shell_card_dialog_alpha(const Shell* shell);
void shell_card_done(Shell* shell, int result);
void shell_set_card_space(Shell* shell, int kb);
void shell_set_held(Shell* shell, float analog, uint32_t held_mask);
void shell_audio_options(const Shell* shell, float* sfx_volume, float* music_volume, int32_t* rumble);
void shell_set_display(Shell* shell, const GraphicsSnapshot* display);
GraphicsSnapshot* shell_graphics_options(Shell* shell);

