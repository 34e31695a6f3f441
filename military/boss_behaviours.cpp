#include "military/boss_behaviours.h"

#include <cstring>

#include "military/ai_internal.h"

// The think, frame and path-end steps of the boss kinds keep every object as it is for now: a
// boss stands where its set-up put it or flies its set-up path, and a path that has ended keeps
// reporting its end.
int boss_think(AiManager*, AiObject*, float) { return 1; }
int boss_frame_step(AiManager*, AiObject*, float) { return 1; }
int boss_special_move(AiManager*, AiObject*) { return 1; }

void blimp_barrier_zap(AiManager* m, int monster) {
  if (!ai_valid_monster(m, monster)) return;
  const AiMonsterInfo* mi = &m->monsters[monster];
  if (!mi->on_building) {
    ai_queue_reaction(m, monster, "React_Airborne");
    ai_queue_push(m, monster, vec3(0.0f, -100.0f, 30.0f));
  } else {
    const int side = mi->move_name && std::strstr(mi->move_name, "Side");
    ai_queue_reaction(m, monster, side ? "React_Side_L_Zap" : "React_Front_Zap");
  }
  ai_start_effect(m, -1, monster, "Hazard_Electricity_Explode", mi->position, nullptr, -1);
}
