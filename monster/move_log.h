// The move log: one text line per monster and step of the input the step is about to use and
// the state the previous step left (R and F lines for player 1, B lines for the others), each
// flushed when written, so runs and replays can be compared byte for byte.
#pragma once
#include <cstdint>
#include <cstdio>

struct MonsterSlot;

struct MoveLogState {
  FILE* file;              // null when no log is written; the caller owns it
  int32_t line_counter;    // F lines written
  int32_t player_counters[4];
  int32_t replay;          // non-zero while a replay drives the game
  float recorded_frame[6]; // camera right x, y, z and forward x, y, z of the replayed step
  int32_t players;         // the game's player and computer-player counts
  int32_t bots;
  const char* path;        // the file's name for the failure line, null when not given
  int32_t error;           // errno of the first failed write (nothing more is written), 0 none
  int32_t partial;         // the failed log is a file that the close moves to "<path>.partial"
};

// The log of the running game (one per process, like the file it writes).
MoveLogState* move_log();
// Starts a log into the file (null: none) with its counters at 0. A write that fails prints
// "cannot write %s: %s" (the path and the reason) on standard error once and ends the writing;
// the close then moves the file, cut short, to "<path>.partial".
void move_log_open(FILE* file, int players, int bots, const char* path = nullptr);
// Closes the log's file (nothing without one): 0, or -1 when a write or the close failed (the
// failure line is printed when it was not yet).
int move_log_close();
// The R and F lines of player 1's step; the F line's number.
int move_log_write_f(const MonsterSlot* slot, float dt, float stick_x, float stick_y);
// During a replay: the camera axes of the replayed step. An axis value keeps the game's own
// when it prints as recorded (six decimals), so a replay of the same game steps exactly as
// the recording did; a value that differs (another camera) becomes the recorded one.
void move_log_replay_axes(float right[3], float forward[3]);
// The B line of another player's step.
void move_log_write_b(const MonsterSlot* slot);
