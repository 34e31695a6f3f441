// Block set-up: turns the world's current block of the open city into the running world, in a
// fixed order that is also the order of the random draws made while a block is built.
#pragma once

struct Game;
struct BlockLoadHooks;

#define BLOCK_SETUP_FOOTPRINTS 64  // building footprints and shadow occluders

// Builds the current block. The caller has filled the city files, the block list and current
// block, the night flag, the players and their slot headers, and the game's seeds; while
// chaining it has set the continuing flag and the block just left. The caller binds the
// renderer to the new scene afterwards.
void world_setup_block(Game* g);
// 1 when the named block of the open city loads now: it is loaded beside the block in play into
// a scene of its own, which goes again at once; nothing of the running world is touched. A block
// it refuses says why, as set-up does.
int game_block_loads(Game* g, const char* block);
// The level's flow director and every module of the block go, as when the game ends.
void game_free_modules(Game* g);
// The modules, the block's world and the city's files go.
void game_free_world(Game* g);
// What the block load hands to the buildings, the people and the modules that place their own
// objects (its user data is not used).
extern const BlockLoadHooks k_game_block_load_hooks;
