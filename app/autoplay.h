// The autoplay harness: the soak test in which the game plays itself. Every frame it reads an
// AutoplayStatus of the running game or front-end, writes a line log of what happened (RUN,
// EVENT, BLOCK, PROBLEM, CRASH, SUMMARY), notes problems (monsters stuck or out of the world,
// runaway object counts, blocks, states and screens that never end, memory), asks for block and
// problem screenshots, forces blocks that cannot be finished, and says when the run stops. While
// it runs, a crash appends its line and its call stack to the same log, an abort its line.
#pragma once
#include <cstdint>
#include <cstdio>

struct GameRecord;

#define AUTOPLAY_MONSTERS 4
#define AUTOPLAY_BOXES 64
#define AUTOPLAY_OBJECT_KINDS 8
#define AUTOPLAY_CONDITIONS 6
#define AUTOPLAY_SCREEN_CHARS 24       // 23 characters and the terminator
#define AUTOPLAY_CITY_CHARS 32
#define AUTOPLAY_BLOCK_CHARS 48
#define AUTOPLAY_STATE_CHARS 32
#define AUTOPLAY_FOLDER_CHARS 512
#define AUTOPLAY_SHOT_PATH_CHARS 640
#define AUTOPLAY_STATUS_TEXT_CHARS 512
#define AUTOPLAY_LOST_KEY_CHARS (AUTOPLAY_CITY_CHARS + AUTOPLAY_BLOCK_CHARS)
#define AUTOPLAY_MAX_PROBLEM_SHOTS 80  // no problem shot after this many screenshots
#define AUTOPLAY_CRASH_FRAMES 24
#define AUTOPLAY_MEMORY_LIMIT_MB 3000.0
#define AUTOPLAY_MEMORY_GROWTH_MB 500.0
#define AUTOPLAY_FORCED_RETRY_SECONDS 30.0  // a block lost three times is forced after this
#define AUTOPLAY_CARD_PRESS_SECONDS 0.5f    // the overlay card dialog is answered this often
#define AUTOPLAY_FRAME_SECONDS (1.0f / 60.0f)
#define AUTOPLAY_BOSS_BLOW 1000000.0f       // the forced end's blow on the focused boss
#define AUTOPLAY_BOSS_BLOW_ID 0x7F000000    // and its attack id
#define AUTOPLAY_LOG_PATH_CHARS 1024
#define AUTOPLAY_EXIT_PROBLEMS 3            // autoplay_finish: problems were noted
#define AUTOPLAY_EXIT_OUTPUT_FAILED 1       // autoplay_finish: its log or a screenshot could not be written

// The flags of autoplay_update and autoplay_observe.
enum {
  AUTOPLAY_SHOT_PENDING = 1,
  AUTOPLAY_STOP = 2,
  AUTOPLAY_FORCE_END = 4,
  AUTOPLAY_STATE_PROBLEM = 8,
  AUTOPLAY_SCREEN_PROBLEM = 16,
};

// Kinds of screenshot; a higher kind replaces a pending lower one.
enum { AUTOPLAY_SHOT_NONE = 0, AUTOPLAY_SHOT_BLOCK = 1, AUTOPLAY_SHOT_PROBLEM = 2 };

// The object counts of the status, in their order.
enum {
  AUTOPLAY_PEOPLE = 0,
  AUTOPLAY_VEHICLES,
  AUTOPLAY_ARMY,
  AUTOPLAY_PARTICLES,
  AUTOPLAY_STREET,
  AUTOPLAY_PARADE,
  AUTOPLAY_RAIL,
  AUTOPLAY_EDIBLES,
};

// The limits' defaults, taken for a value of 0 or less.
#define AUTOPLAY_DEFAULT_MINUTES 600.0
#define AUTOPLAY_DEFAULT_STUCK_SECONDS 90.0
#define AUTOPLAY_DEFAULT_BLOCK_SECONDS 1200.0

// The run's limits; a zero or negative value takes the default.
struct AutoplayLimits {
  double minutes;          // 600: run budget in minutes of autoplay time
  int blocks;              // 0 none: stop after this many finished blocks
  int cities;              // 0 none: stop after this many games left
  int demos;               // 0 none: stop after this many attract demos left
  int end_at_main_menu;    // stop on "MainMenu" after at least one game
  double stuck_seconds;    // 90
  double block_seconds;    // 1200: longest expected block
  double state_seconds;    // 240: longest expected game state outside play
  double shell_seconds;    // 300: longest expected front-end screen (x3 under a movie)
  int shot_every;          // 5: a block shot after the first block and every fifth
};

struct AutoplayMonster {
  float x, y, z;
  float hp;
  int continues;
  char state[AUTOPLAY_STATE_CHARS];  // the move-graph node's name, empty when none
  int mounted;
  float ground;            // height of what is under it (0 without a model instance)
  int excluded;            // dead, human form, respawning or hidden: no position checks
};

struct AutoplayBox {
  float min_x, min_y, min_z, max_x, max_y, top;
  int standing;
};

// One frame's observation. Texts are copies, so a saved status outlives the game it came from.
struct AutoplayStatus {
  double time;
  int in_game;
  char screen[AUTOPLAY_SCREEN_CHARS];
  int shell_phase;
  int movie;
  int game_state;          // 6 play, 7 results, 8 game over, 10 level outro, 11 world outro
  int game_type;           // 0 attract demo, else the game type
  char city[AUTOPLAY_CITY_CHARS];
  char block[AUTOPLAY_BLOCK_CHARS];
  int block_index;
  int results;             // the in-game results screen is open
  float clock;             // remaining block time
  int monsters;
  AutoplayMonster monster[AUTOPLAY_MONSTERS];
  int scores[AUTOPLAY_MONSTERS];
  int city_score;
  int guard_falls;
  int boss;                // 0 none in the block, 1 alive, 2 beaten, 3 not beaten and not on the field
  float boss_hp;
  int buildings;
  int standing;
  AutoplayBox boxes[AUTOPLAY_BOXES];
  int objects[AUTOPLAY_OBJECT_KINDS];
};

// What the harness keeps of one monster within a block.
struct AutoplayWatch {
  uint32_t reported;       // bit per condition reported in this block
  float last[3];           // the position it last moved to
  double moved_time;
  int moved_valid;
  double condition_start[AUTOPLAY_CONDITIONS];  // -1 while the condition is false
};

// Reads the working set and the peak working set in MB; -1 each when unknown.
typedef void (*AutoplayMemoryFn)(double* working_mb, double* peak_mb);

struct AutoplayHarness {
  FILE* log;
  char shot_folder[AUTOPLAY_FOLDER_CHARS];  // empty: no screenshots
  char pending_shot[AUTOPLAY_SHOT_PATH_CHARS];
  int pending_kind;
  AutoplayLimits limits;
  double time;
  int in_game;                              // of the status being handled
  int last_state;                           // -1 in the front-end
  double state_start;
  int state_warned;
  int screen_warned;
  char last_screen[AUTOPLAY_SCREEN_CHARS];
  double screen_start;
  int in_stretch;                           // front-end frames since the last game (or the start)
  double stretch_start;
  int stretch_movie;                        // a movie played during the stretch
  int stretch_warned;
  const char* end_reason;                   // null until a stop
  // The block in play.
  int in_block;
  double block_start;
  char city[AUTOPLAY_CITY_CHARS];
  char block[AUTOPLAY_BLOCK_CHARS];
  int block_index;
  int game_type;
  int guard_falls_start;
  int forced;
  int never_ends_reported;
  int force_next;
  char lost_key[AUTOPLAY_LOST_KEY_CHARS];   // "city block" of the last block lost
  int lost_count;
  // Counters.
  int blocks, won, lost, problems, games, demos, shots;
  AutoplayWatch watch[AUTOPLAY_MONSTERS];
  int largest[AUTOPLAY_OBJECT_KINDS];        // the block's largest counts
  uint32_t runaway_reported;                 // bit per kind, for the whole run
  AutoplayStatus saved;                      // the last status seen with a block in play
  const char* pending_result;                // BLOCK line due at the next update, null none
  double first_block_mb, last_block_mb, peak_mb;
  double status_time;
  char status_text[AUTOPLAY_STATUS_TEXT_CHARS];
  int memory_warned;
  int crash_test;                            // GORVATH_AP_CRASH was set at creation
  float card_timer;                          // the overlay card dialog's next accept
  AutoplayMemoryFn memory;                   // the process's figures; tests may set their own
  char log_path[AUTOPLAY_LOG_PATH_CHARS];    // for the line that tells a failed write
  int log_error;                             // errno of the first failed log write, 0 none
  int log_partial;                           // the failed log is a file: it moves to "<log>.partial"
  int output_failed;                         // a screenshot it asked for could not be written
};

// Opens the log (replacing it) and writes the RUN line; null when the log cannot be created.
// The harness is also kept for the crash and abort handlers, which it installs, and for the
// handler of SIGTERM, SIGINT and SIGHUP, which only notes the signal: the next update stops the run
// (end reason "signal") so the main loop ends it with its summary. A second such signal, or
// one without a running harness, ends the process at once.
//
// Every log line is checked: the first write that fails prints "cannot write %s: %s" (the log
// and the reason) on standard error, nothing more is written to the log, and the next update
// stops the run; the finish moves the log, cut short, to "<log>.partial".
AutoplayHarness* autoplay_create(const char* log_path, const char* shot_folder, const AutoplayLimits* limits,
                                 const char* run_text);
// Fills the status from the running game or the front-end, updates the harness, carries out
// the forced end, the state and the screen problems, and returns the flags.
int autoplay_observe(AutoplayHarness* h, GameRecord* g, double time);
// The eight object counts of the running game's block, in the status's order: the people not
// gone, the vehicles, the army's unit slots (gone ones below the highest still count), the
// effect particles, the street objects, and the records in use of the parade, the rail objects
// and the edible actors (removed ones among them).
void autoplay_object_counts(GameRecord* g, int out[AUTOPLAY_OBJECT_KINDS]);
// The harness's decisions for one status; 0 for a null harness.
int autoplay_update(AutoplayHarness* h, const AutoplayStatus* s);
const char* autoplay_pending_shot(const AutoplayHarness* h);
// Counts a written screenshot and drops the pending one either way; one that was not written
// makes the run's exit code AUTOPLAY_EXIT_OUTPUT_FAILED (the main loop printed why).
void autoplay_shot_done(AutoplayHarness* h, int written);
// A game went back to the front-end (demo 1 for an attract demo).
void autoplay_game_left(AutoplayHarness* h, int demo);
void autoplay_event(AutoplayHarness* h, const char* format, ...) __attribute__((format(printf, 2, 3)));
void autoplay_write_line(AutoplayHarness* h, const char* kind, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void autoplay_problem_line(AutoplayHarness* h, const char* kind, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void autoplay_block_line(AutoplayHarness* h, const AutoplayStatus* s, const char* result);
void autoplay_request_shot(AutoplayHarness* h, int kind, const char* name);
// Writes the SUMMARY line, closes the log, frees the harness. The exit code:
// AUTOPLAY_EXIT_OUTPUT_FAILED when a log write, its close or a screenshot failed, else
// AUTOPLAY_EXIT_PROBLEMS when problems were noted, else 0 (also for a null harness).
int autoplay_finish(AutoplayHarness* h, const char* end);
// The SIGTERM, SIGINT or SIGHUP that asked an autoplay run to stop, 0 none. After the clean-up the main
// loop ends the process by that signal, as a process without the handler would have ended.
int autoplay_stop_signal();

// The process's working set and its peak in MB from /proc/self/status; -1 when unknown.
void autoplay_read_memory(double* working_mb, double* peak_mb);
// Crash filter of the fault signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL) and the abort handler:
// both append to the running harness's log and then let the signal end the process.
void autoplay_crash_filter(int signal_number, void* info, void* context);
void autoplay_signal_handler(int signal_number);
