// The main loop: one iteration per frame pumps the window, times the frame, runs the
// graphics hot keys, draws and puts the frame out (on screen, into the --shot PNG or into
// the capture files), until the window is asked to close or the run mode ends itself;
// then everything is torn down in order.
#pragma once
#include <cstdint>
#include <cstdio>

#include "app/autoplay_driver.h"
#include "common/save_file.h"
#include "render/renderer.h"

struct AutoplayHarness;
struct GameRecord;
struct Settings;
struct WindowState;

#define LOG_RESTART_BYTES 33554432L       // 32 MiB
#define MAIN_LOOP_AUTOMATED_STEP 0.01666666753590107  // the float 1/60 as a double
#define MAIN_LOOP_MAX_STEP 0.1f           // consumers get min(dt, 0.1)
#define CAPTURE_STEP_FRAMES 800           // stereo sample frames of sound per captured step

struct MainLoop {
  // Set by start-up (main_loop_init gives the defaults).
  GameRecord* game;        // the running game the frames advance and draw
  WindowState* window;
  Settings* settings;
  const char* shot_file;   // the --shot file: a headless single shot; null for a windowed run
  int is_dev;              // Wreckhold-dev: debug title always, no log restart
  int automated;           // the autoplay harness runs: simulated clock of 1/60 s per frame
  AutoplayHarness* harness;  // the autoplay harness, null without one
  AutoplayDriver driver;   // presses the front-end's buttons in an autoplay run
  int harness_flags;       // autoplay_observe's flags of this frame
  int fog;
  double start_time;       // clock_seconds at the end of start-up
  double debug_time;       // --time: the models' time in a --shot run
  int cam_given;           // --cam: every frame is drawn from the fixed view
  RenderCamera cam_view;
  // Frame timing.
  double prev_clock;       // the previous iteration's clock reading
  double frame_time;
  double game_time;        // grows by dt while no in-game menu holds the game
  float dt;                // this frame's step
  float dt_clamped;        // min(dt, 0.1): what the world, the sound and the menus get
  int real_time_sound;     // 1 with a window or a running video capture
  double autoplay_clock;   // simulated seconds of an automated run
  int last_menu_hold;      // the in-game menu hold of the last game frame
  float free_speed;        // the free camera's speed, units per second
  int stepped;             // the world stepped in this frame
  const RenderCamera* view;  // what this frame is drawn from
  // Capture ("video.rgb" and "audio.raw").
  int capturing;
  long capture_step;
  long capture_start;
  long capture_end;
  FILE* capture_video;     // the two saves' files: saved whole, put in place at the end
  FILE* capture_audio;
  char capture_paths[2][1024];   // "video.rgb" and "audio.raw" in the capture folder
  SaveFile capture_saves[2];
  int video_due;           // a video frame is written this iteration
  int16_t capture_sound[2 * CAPTURE_STEP_FRAMES];
  // Title period and screenshots.
  unsigned frame_counter;
  double period_start;
  int shot_counter;        // F12 screenshots taken
  int view_from_game;      // the last frame's view came from the game camera
  // An output the run was asked for (the --shot PNG, a capture file, the move log, the autoplay
  // log and shots) could not be written: its line was printed and the exit code is 1.
  int output_failed;
  // Scripted input of a --shot run.
  const char* script;      // what is left of the --do or --walk script, null when none
  int script_started;      // the game of this script has had its first game-step frame
};

void main_loop_init(MainLoop* m, GameRecord* game, WindowState* window, Settings* settings);
// Reads GORVATH_CAPTURE's text ("start length folder"): 0 no capture, 1 capturing, -1 the
// files cannot be opened ("capture: cannot write into %s" with the folder; start-up ends with
// exit code 1). The files are written under
// temporary names in the folder and take their names when the capture ends; a write that fails
// prints "capture: cannot write %s: %s", removes them and ends the run with exit code 1.
int main_loop_capture_begin(MainLoop* m, const char* text);
// Runs the loop (nothing when the window is already asked to close), then the clean-up;
// returns the exit code.
int main_loop_run(MainLoop* m);
// One iteration, in phases: input, the front-end's or the game's frame, drawing and the
// frame's output. 1 to go on, 0 when the run ends.
int main_loop_frame(MainLoop* m);
// Frame time and step of this iteration from the clock (or the simulated clock).
void main_loop_clock(MainLoop* m);
// Block chaining: when the flow director asked for the next block of the level, the monsters
// and the camera are shifted by the block offset and the block is set up.
void main_loop_chain_block(GameRecord* g);
// Tears down in order (window last); returns the exit code: 1 when an output the run was asked
// for could not be written, else the autoplay harness's (autoplay_finish) or 0. After an autoplay
// run stopped by SIGTERM, SIGINT or SIGHUP the process ends by that signal instead.
int main_loop_cleanup(MainLoop* m);
// The running game's part of the teardown, in its order: the overlay, the HUDs, the renderer,
// the move data of each set-up monster, the world and the shadow buffer.
void main_loop_free_game(GameRecord* g);

// Restarts "gorvath.log" when the redirected standard output has grown past the limit;
// 1 when it restarted, 0 when not needed, -1 when the log could not be reopened.
int log_rotate();
void log_rotate_set_limit(long bytes);  // for tests; 0 or less restores 32 MiB
