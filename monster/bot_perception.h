// What the computer players see of the world each step: the other monsters, buildings and
// objects that their conditions and the planner ask about.
#pragma once

struct MonsterSlot;
struct World;

void bots_update_perception(MonsterSlot* slots, int slot_count, World* world);
