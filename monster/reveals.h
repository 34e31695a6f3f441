// Hidden-monster reveals: which roster monster a city hides for this game, the places in its
// blocks where it can be found, and the life of a find (marked, taken by a reveal walk or
// withdrawn when the player continues after a game over).
#pragma once
#include <cstdint>

#include "data/props.h"
#include "monster/roster.h"

#define REVEAL_MAX_PLACES 4
#define REVEAL_MAX_NAMES 64    // reveal-list entries read from one "RevealDef|" set
#define REVEAL_COOL_DOWN 2     // block namings after a find during which it may be withdrawn

// One place where the hidden monster can be found; -1 for a missing value.
struct RevealPlace {
  int32_t block;
  int32_t building;
  int32_t floor;
  int32_t cell;
};

struct RevealState {
  RevealPlace places[REVEAL_MAX_PLACES];
  int32_t place_count;
  int32_t hidden_monster;   // roster index, -1 none
  int32_t reveal_count;     // finds in this game
  int32_t available;        // a hidden monster applies to this game
  int32_t candidates;       // places offered in the current block
  int32_t pending_slot;     // slot of the hidden monster of a pending single-player find, -1 none
  int32_t last_revealed;    // roster index, -1 none
  int32_t cool_down;
  int32_t single_player;    // a find may start the reveal walk
};

// Reads this game's reveal from the city's "WorldData" set; the hidden monster's roster index
// or -1. `allowed` is 0 outside campaign games; `player_indices` holds each player's roster
// index (-1 for a monster not in the roster).
int reveal_load(RevealState* state, PropertySet world_data, int allowed, int players, const int32_t* player_indices,
                const MonsterRoster* roster);
// The slot the hidden monster takes (the next free one) when a reveal walk can follow a find,
// else -1.
int reveal_hidden_index(const RevealState* state, int slot);
// The reveal places of a block whose building is below `building_limit`: at most max go to
// out; their number. Counts the cool-down down.
int reveal_candidates(RevealState* state, int block, int building_limit, RevealPlace* out, int max);
// Records a find by slot: the roster index of the hidden monster (may be -1); *out_slot (when
// given) the slot whose reveal walk may start, -1 none.
int reveal_mark_found(RevealState* state, int slot, MonsterRoster* roster, int32_t* out_slot);
// Takes the pending slot of a find whose walk does not start.
int reveal_take_result(RevealState* state);
int reveal_is_active(const RevealState* state);
// Withdraws a fresh find; the slot to hide, -1 none.
int reveal_take_pending(RevealState* state);
// 1 when every hidden monster of the city's "WorldData" set is revealed in the roster.
int reveal_all_done(PropertySet world_data, const MonsterRoster* roster);
