// The monster step: pass 1 turns input (or the planner) into moves of the move graph, pass 0
// moves, lands, collides and poses the monster.
#pragma once

struct MonsterSlot;
struct World;

// Seconds a monster stays down before the step respawns it when its moves have not: a move
// graph whose death never leads to its respawn (a wait too short for its own window, a loop
// without a way out) would keep a player with lives left out of the game for good.
#define MONSTER_RESPAWN_OVERDUE 20.0f

void monster_step(MonsterSlot* slot, World* world, float dt, int pass);
// Offers the monsters' attack spheres of the last step to the world modules (once per frame
// in which a step ran); they stay in the debug spheres when keep_spheres is set.
void monsters_apply_attacks(MonsterSlot* slots, int count, World* world, int keep_spheres);
