// The melee blows between monsters: each attacker's active attack spheres are swept against
// every victim's body spheres over the step, and the nearest contact lands the blow.
#pragma once

struct MonsterSlot;
struct World;

#define BLOW_RANGE_SQUARED 1600.0f  // victims farther than 40 units are not tested

// The world step's blows stage (with two players or more): slots 0..count-1.
void monsters_trade_blows(MonsterSlot* slots, int count, World* world);
