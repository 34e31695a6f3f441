// Move-log replay: each counted F line of a recorded move log becomes one world step with the
// recorded step, buttons, stick and camera frame for the selected player; and the pre-scan of
// start-up, which takes the recorded seeds and step time before the first block is built.
#pragma once
#include <cstdint>
#include <cstdio>

struct GameRecord;
struct MonsterSlot;
struct ReplayFrame;

// Plays the file; prints "replay: cannot read %s" when it does not open. Stops early when the
// game ends. Ends with one line: the steps replayed, and whether the log held none, ended early
// (cut off inside a line or after a step's R line) or outlasted the game.
void replay_play(GameRecord* g, MonsterSlot* selected, const char* path, float aspect);
// One counted frame taken into the game before its world step: the input of every player that
// is not a computer player is cleared; the selected player holds the frame's buttons (pressed
// in the frame in which they go down, after `previous_btn`) and its stick; a positive step
// becomes the simulation step.
void replay_take_frame(MonsterSlot* slots, int players, MonsterSlot* selected, const ReplayFrame* frame,
                       uint32_t previous_btn);
// That line, for the open file `f` read up to where the replay stopped; `last_kind` is the first
// character of the last line that held any.
void replay_tell_outcome(FILE* f, const char* path, int steps, char last_kind, bool game_ended);
// For a script that begins with "replay ": the file's seeds become the game seeds and its
// first step the step time (and the effect manager's time step). Any other script, in a run that
// plays it (`plays_script`), takes the scripted step as its step time, before its world exists,
// as its replay will.
void replay_prescan(GameRecord* g, const char* script, bool plays_script);
