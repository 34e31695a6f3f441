// Block set-up: turns the GameRecord's current block of the current city into the running
// world, in a fixed order that is also the order of the random draws made while a block is
// built.
#pragma once

#define BLOCK_SETUP_FOOTPRINTS 64  // building footprints and shadow occluders

// Builds the current block. The caller has filled the city files, the current block, the
// night flag, the players and their slot headers; while chaining it has set the restart flag.
void world_setup_block();
