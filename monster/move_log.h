// The move log: one text line per monster and step of the input the step is about to use and
// the state the previous step left (R and F lines for player 1, B lines for the others), each
// flushed when written, so runs and replays can be compared byte for byte.
#pragma once
#include <cstdint>
#include <cstdio>

struct MonsterSlot;

struct MoveLog {
  FILE* file;              // null when no log is written; the caller owns it
  int32_t line_counter;    // F lines written
  int32_t player_counters[4];
  int32_t replay;          // non-zero while a replay drives the game
  float recorded_frame[6]; // camera right x, y, z and forward x, y, z of the replayed step
  int32_t players;         // the game's player and computer-player counts
  int32_t bots;
};

// The log of the running game (one per process, like the file it writes).
MoveLog* move_log();
// Starts a log into the file (null: none) with its counters at 0.
void move_log_open(FILE* file, int players, int bots);
// The R and F lines of player 1's step; the F line's number.
int move_log_write_f(const MonsterSlot* slot, float dt, float stick_x, float stick_y);
// The B line of another player's step.
void move_log_write_b(const MonsterSlot* slot);
