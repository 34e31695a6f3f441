// The game's side of the level flow: the level settings a new flow director starts with, and
// the flow director's commands on the monsters, the HUDs, the results screen, the profile and
// the end of the game, as world module operations over the game record.
#pragma once

struct WorldModuleOps;

// Fills the flow's slots of the world's module operations (user: the game record).
void flow_hooks_wire(WorldModuleOps* m);
