// The reveal walk: the hidden monster of a level walks into the block and joins the players.
#pragma once

struct MonsterSlot;
struct World;

void revealwalk_update(MonsterSlot* slot, World* world, float dt);
