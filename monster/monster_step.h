// The monster step: pass 1 turns input (or the planner) into moves of the move graph, pass 0
// moves, lands, collides and poses the monster.
#pragma once

struct MonsterSlot;
struct World;

void monster_step(MonsterSlot* slot, World* world, float dt, int pass);
// Starts the slot's current move-graph node's clip on its body: at every node change, and
// from the main loop for every set-up slot when the graph play is switched on.
void monster_start_node_clip(MonsterSlot* slot, World* world);
// Hands each player's clip time, less `offset`, to its body instance (every frame, after the
// world step).
void monsters_sync_clip_time(MonsterSlot* slots, int count, World* world, float offset);
// Offers the monsters' attack spheres of the last step to the world modules (once per frame
// in which a step ran).
void monsters_apply_attacks(MonsterSlot* slots, int count, World* world);
