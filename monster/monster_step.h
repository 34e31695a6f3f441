// The monster step: pass 1 turns input (or the planner) into moves of the move graph, pass 0
// moves, lands, collides and poses the monster.
#pragma once

struct MonsterSlot;
struct World;

void monster_step(MonsterSlot* slot, World* world, float dt, int pass);
// Puts the debug clip (--clip) on the slot's monster and resets its move state to that clip
// (from the main loop when the game camera is switched on).
void monster_debug_set_clip(MonsterSlot* slot, World* world);
// Sets each player's body instance to its monster's animation time less `offset` seconds
// (every frame after the world step).
void monsters_debug_set_time(MonsterSlot* slots, int count, World* world, double offset);
// Offers the monsters' attack spheres of the last step to the world modules (once per frame
// in which a step ran).
void monsters_apply_attacks(MonsterSlot* slots, int count, World* world);
