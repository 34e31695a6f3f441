// The monster step: pass 1 turns input (or the planner) into moves of the move graph, pass 0
// moves, lands, collides and poses the monster.
#pragma once

struct MonsterSlot;
struct World;

void monster_step(MonsterSlot* slot, World* world, float dt, int pass);
