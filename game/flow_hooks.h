// The running game's side of the level flow: the level settings a new flow director starts
// with, the flow director's commands carried out on the monsters and the HUDs, the results
// screen, the upgrade taken, and the hidden-monster reveals.
#pragma once
#include <cstdint>

struct ChallengeInfo;
struct PropertySet;
struct Game;
struct WorldCryotube;
struct WorldScene;

// What block set-up tells a new flow director about its level.
struct GameFlowStart {
  int32_t mode;             // FlowMode: the game type, 0 for an attract demo
  int32_t bots;
  int32_t level_index;      // the profile's slot of the city
  int32_t level_count;      // the profile's city count
  uint32_t cheat_flags;
  int32_t saved_block;      // a campaign's saved block (0 none), its flag word and total
  uint32_t saved_flags;
  int32_t saved_total;
};

// The new level's settings from the game and its profile.
void game_flow_level_start(Game* g, GameFlowStart* out);
// Once the level's director has its city: the music values from the profile, and the sound
// volumes with them.
void game_flow_set_volumes(Game* g);

// A flow placement's reset: the monster's queued moves go, and it stands still at its full
// size and normal speed and starts again from its first node.
void game_flow_reset(Game* g, int slot);
// Moves the monster by `position` (relative) or puts it there with its root motion cleared,
// and when set_heading its heading (degrees) and a standstill.
void game_flow_place(Game* g, int slot, const float* position, int relative, int set_heading, float heading);
void game_flow_control(Game* g, int slot, int drive, int start);
// Queues the named node (null: none) for the planner; -1 when the monster's planner cannot.
int game_flow_anim(Game* g, int slot, const char* node, int replace);
void game_flow_walk(Game* g, int slot, const float* to, const float* then, float radius);
void game_flow_revive(Game* g, int slot, int reset_energy);

// Offers a touch of a sphere to the upgrade on offer (the upgrade goes to player 0).
void game_take_upgrade(Game* g, int slot, const float* centre, float radius);
void game_huds_set_alpha(Game* g, float alpha);
void game_hud_challenge_text(Game* g, const char* name);
void game_hud_set_challenge(Game* g, const ChallengeInfo* info);
void game_upgrade_banner(Game* g, int32_t bits);
// The results screen of that kind for the flow director's results.
void game_results_show(Game* g, int kind);

// The block's entry in the extra data: "BlockDef|<block>" under "BlockData" of the city's
// "WorldData" (its ".bdg" copy first); empty without the extra roster or without a block.
PropertySet game_block_extra_entry(Game* g, const char* block);

// The hidden-monster reveals. A new level (load: it is loaded and has a player): the walk
// stops, and the city's roster and this game's reveal are read, the hidden monster's slot
// (the one after the players') made ready and world.reveal_slot set. A named block's reveal
// places (at most max) as cryotubes. A player found the hidden monster at a point. 1 when
// every hidden monster of the city is revealed.
void game_reveal_level_start(Game* g, int players, int load);
int game_reveal_candidates(Game* g, int block, int building_limit, WorldCryotube* out, int max);
void game_reveal_found(Game* g, const float* position);
int game_reveals_done(Game* g);

// Block set-up's part for one slot: the monster set up for the new block and, while the move
// graph plays, started in its first node's clip.
void game_setup_monster(Game* g, int slot, int continuing);
