// The move-graph player: walks a monster's MoveGraph, opening and closing each transition's
// input and switch windows as the move's time passes, evaluating the transitions' input
// conditions against the monster's 58 input channels, and switching node when a chosen
// transition's switch window is open or the move runs out. For two updates after a switch
// the node just left is still looked at (the grace period), so input given a moment late
// still fires its transitions. Also the input channels and how they are filled from a
// player's input each step.
#pragma once
#include <cstdint>

#include "monster/move_graph.h"
#include "monster/player_input.h"

#define MOVE_PRESS_TIME 0.1f        // seconds a change counts as fresh
#define MOVE_STICK_DIR_MIN 0.2f     // stick magnitude that sets the raw eight-way channels
#define MOVE_RELATIVE_MIN 0.01f     // stick magnitude that sets the relative channels
#define MOVE_GRACE_UPDATES 2

// Channel numbers.
enum MoveChannel {
  MOVE_CH_STICK_X = 0,
  MOVE_CH_STICK_Y = 1,
  MOVE_CH_FIRST_BUTTON = 4,
  MOVE_CH_LAST_BUTTON = 21,
  MOVE_CH_LOOK_MAGNITUDE = 30,
  MOVE_CH_STICK_MAGNITUDE = 31,
  MOVE_CH_FORWARD = 32,       // four-way relative: 32 forward, 33 left, 34 right, 35 back
  MOVE_CH_LEFT = 33,
  MOVE_CH_RIGHT = 34,
  MOVE_CH_BACK = 35,
  MOVE_CH_FORWARD_HALF = 36,
  MOVE_CH_BACK_HALF = 37,
  MOVE_CH_RIGHT_HALF = 38,
  MOVE_CH_LEFT_HALF = 39,
  MOVE_CH_EIGHT_FORWARD = 40,  // 40..47: forward, fwd-right, fwd-left, right, left, back, back-right, back-left
  MOVE_CH_RAW_FIRST = 48,      // 48..55: the raw stick's eight directions
  MOVE_CH_RAW_LAST = 55,
  MOVE_CH_ALWAYS = 56,
  MOVE_CH_SCRIPTED = 57,
};

struct InputChannels {
  float value[INPUT_CHANNELS];
  float press[INPUT_CHANNELS];     // seconds left as freshly pressed
  float release[INPUT_CHANNELS];   // seconds left as freshly released
  float latched[INPUT_CHANNELS];   // the value at the last press
  float decrement;                 // timers run down by this per update; the advance when not above 0
  int32_t mirror;                  // non-zero while the monster is mirrored
};

// A named script condition: non-zero when it holds.
typedef int (*MoveConditionFn)(void* user, const char* name, const uint32_t args[4]);

struct MoveGraphPlayer {
  const MoveGraph* graph;          // not owned
  int32_t node;
  float time;
  int32_t chosen;                  // -1 none
  int32_t free_priority;
  int32_t directed_priority;
  uint8_t* input_flags;            // one byte per transition of the node
  uint8_t* switch_flags;
  int32_t previous_node;           // -1 before the first change
  int32_t taken;                   // -1 when the last change was not a transition
  int32_t grace_count;
  int32_t grace_node;
  int32_t grace_chosen;
  int32_t grace_taken;
  float grace_time;
  uint8_t* grace_input_flags;
  uint8_t* grace_switch_flags;
  // How many bytes of input_flags and switch_flags are raised (of the grace arrays for
  // grace_raised): with all of them raised, opening the windows has nothing left to do.
  int32_t raised;
  int32_t grace_raised;
};

// The advance an update takes: one that is not finite (a playing speed that is no number)
// advances nothing, so the move time never leaves the finite numbers and the move goes on
// once the speed is a number again.
float mgraph_step_advance(float advance);
// The move time `time` advanced by `advance`, or `time` as it is when the sum is not finite.
float mgraph_advanced_time(float time, float advance);

void mgraph_init(MoveGraphPlayer* player, const MoveGraph* graph, int32_t start_node);
void mgraph_free(MoveGraphPlayer* player);
// One update by `advance` seconds; non-zero when the node changed.
int mgraph_update(MoveGraphPlayer* player, InputChannels* channels, float advance, MoveConditionFn condition,
                  void* user);
// Forces a change to `node` (a valid node number), dropping any grace state.
void mgraph_jump(MoveGraphPlayer* player, int32_t node);
// Switches along transition `index` of the current node; 0, or -1 when it has no valid target.
int mgraph_take_transition(MoveGraphPlayer* player, int32_t index);
// Evaluates the armed transitions of the current node and sets chosen.
void mgraph_eval_conditions(MoveGraphPlayer* player, const InputChannels* channels, MoveConditionFn condition,
                            void* user);
// Takes the scripted transition (its only condition: equal on channel 57) to the node of that
// name (ASCII case ignored); 0, or -1 when none matches.
int mgraph_take_named(MoveGraphPlayer* player, const char* node_name);
// Sets the window flags of the transitions whose input or switch window time reached (or
// passed over whole since old).
void mgraph_open_windows(MoveGraphPlayer* player, float time, float old);
// Clears the flags of windows that have ended; a chosen transition whose switch window ended
// is dropped.
void mgraph_close_windows(MoveGraphPlayer* player);
// Counts the grace period down, freeing its state at zero.
void mgraph_grace_tick(MoveGraphPlayer* player);
// Exchanges the current and the grace state (node, time, chosen, flag arrays).
void mgraph_swap_grace(MoveGraphPlayer* player);
// The node's events whose time (fraction x duration) lies in (from, to]: their count, and in
// *first the first of them (the position after the last event when none lies after from).
int32_t mgraph_events_in_span(const MoveGraphNode* node, float from, float to, int32_t* first);

void mgraph_set_stick_dirs(InputChannels* channels);
// lateral and forward: the stick in the monster's frame.
void mgraph_set_relative_dirs(InputChannels* channels, float lateral, float forward);
// The fill before each update: stick channels 0 and 1, buttons 4..21 from the pressed and
// held bytes (null for a computer monster: no buttons), the timers' decrement, and the
// stick direction channels.
void mgraph_fill_channels(InputChannels* channels, float stick_x, float stick_y, const uint8_t* pressed,
                          const uint8_t* held, float dt);
// The relative channels from the stick turned into the world plane (x, y) and the cosine and
// sine of the monster's heading.
void mgraph_set_world_stick(InputChannels* channels, float world_x, float world_y, float ch, float sh);
