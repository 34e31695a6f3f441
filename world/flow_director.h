// The level and block flow director as the in-game menus and the game flow query and command
// it: its state, the level-complete flag, block names, the player's results choice and the
// forced end of a game.
#pragma once
#include <cstdint>

struct FlowDirector;

enum : int32_t {
  FLOW_STATE_GAME_OVER = 8,
  FLOW_STATE_END = 12,
};

// Each accepts a null director: 0, null or nothing.
int32_t flow_state(const FlowDirector* flow);
int32_t flow_level_complete(const FlowDirector* flow);
// The text key of the current block (which 0) or of the previous one (which 1); null for none.
const char* flow_block_name(const FlowDirector* flow, int which);
// The index of the block being played in the level, 0 without a director.
int32_t flow_current_block(const FlowDirector* flow);
// The player's pending results choice 1..4 (continue, continue after a game over, select, quit).
void flow_set_choice(FlowDirector* flow, int choice);
// Puts the director into its end state, after which the game ends.
void flow_force_end(FlowDirector* flow);
