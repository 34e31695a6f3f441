// The reveal walk: when the single player of a campaign finds the city's hidden monster, it
// steps out where it was found, shrinks and grows back, taunts, walks off the block at one and
// a half times its speed and is hidden again. A timed generator queues commands; the runner
// carries them out on the hidden monster's slot.
#pragma once
#include <cstdint>

struct MonsterSlot;
struct RevealState;
struct World;

#define REVEAL_WALK_COMMANDS 16
constexpr float REVEAL_WALK_TICK = 0.25f;       // seconds of script per generator step
constexpr float REVEAL_WALK_MAX_CARRY = 1.0f;   // time the accumulator keeps at most
constexpr float REVEAL_WALK_SPEED = 1.5f;       // speed multiplier of the walk off the block
constexpr float REVEAL_WALK_SPEED_TIME = 100000.0f;
constexpr float REVEAL_HIDDEN_Y = -10.0f;        // where the hidden monster waits out of play
constexpr float REVEAL_HIDDEN_HEADING = 180.0f;

enum RevealCommandKind : int32_t {
  REVEAL_CMD_PLACE = 0,
  REVEAL_CMD_PLANNER = 1,
  REVEAL_CMD_CLIP = 2,
  REVEAL_CMD_SCALE = 3,
  REVEAL_CMD_WALK_TO = 4,
  REVEAL_CMD_SPEED = 5,
  REVEAL_CMD_HIDE = 6,
};

struct RevealCommand {
  int32_t kind;      // RevealCommandKind
  int32_t slot;
  const char* name;  // node name of a clip command
  float x, y, z;
  float a;
  float b;
};

struct RevealWalk {
  int32_t slot;
  int32_t active;       // from the start of the walk until it is finished
  int32_t running;      // while the generator still produces commands
  float phase;          // seconds of the script, in steps of REVEAL_WALK_TICK
  float accumulator;    // time not yet turned into phase steps
  RevealCommand commands[REVEAL_WALK_COMMANDS];
  int32_t count;
};

// Starts the walk of that slot at the point where the monster was found.
void revealwalk_start(RevealWalk* walk, int slot, const float* point);
// The generator, once per world step before the monsters: the hidden monster's x and the game
// camera's x decide which way it walks off.
void revealwalk_update(RevealWalk* walk, float dt, float monster_x, float camera_x);
// Moves up to max of the oldest commands out; how many.
int revealwalk_pop(RevealWalk* walk, RevealCommand* out, int max);
// Carries the queued commands out on the world's reveal slot (slots: the game's slots, count
// of them); commands for any other slot are dropped. First, when the monster step marked the
// reveal slot's walk as done (its go-to reported), the walk is finished (revealwalk_finish).
void reveal_run_commands(RevealWalk* walk, RevealState* state, MonsterSlot* slots, int slot_count, World* world);
// Ends the walk: a single-player find queues the hide of its pending slot.
void revealwalk_finish(RevealWalk* walk, RevealState* state);
// Hides the hidden monster's slot again (only the world's reveal slot).
void reveal_hide_slot(MonsterSlot* slots, int slot_count, World* world, int slot);
