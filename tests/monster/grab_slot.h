// A monster slot set up as a block sets one up before it grabs: standing at full health,
// holding nothing, no action asked for.
#pragma once
#include "monster/attacks.h"
#include "monster/monster_slot.h"

inline void grab_slot_ready(MonsterSlot* s) {
  s->set_up = 1;
  s->scale = 1.0f;
  s->health = 100.0f;
  s->requested_action = -1;
  for (int& h : s->holds) h = -1;
  s->holds[HOLD_REQUESTED_NODE] = 0;
  monster_actions_reset(s);
}
