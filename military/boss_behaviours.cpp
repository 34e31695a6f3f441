#include "military/boss_behaviours.h"

#include <cstring>

#include "military/ai_internal.h"
#include "military/boss_blimp.h"
#include "military/boss_helicopter.h"
#include "military/boss_jumper.h"
#include "military/boss_saucer.h"
#include "military/boss_tank.h"

// Each kind's think, frame and path-end steps live in the kind's own file. A kind without a
// step here keeps the object as it is: it stands where its set-up put it or flies its set-up
// path, and a path that has ended keeps reporting its end.
int boss_think(AiManager* m, AiObject* o, float dt) {
  switch (o->kind) {
    case BOSS_TANK_BOMB: return tank_bomb_think(m, o);
    case BOSS_HELICOPTER: return helicopter_think(m, o, dt);
    case BOSS_JUMPER_BOMB: return jumper_bomb_think(m, o);
    case BOSS_WHIRLWIND: return whirlwind_think(m, o, dt);
    case BOSS_BLIMP: return blimp_think(m, o, dt);
    case BOSS_GENERATOR: return generator_think(m, o);
    default: return 1;
  }
}

int boss_frame_step(AiManager* m, AiObject* o, float dt) {
  switch (o->kind) {
    case BOSS_TANK: return tank_frame_step(m, o, dt);
    case BOSS_JUMPER: return jumper_frame_step(m, o, dt);
    case BOSS_SAUCER: return saucer_frame_step(m, o, dt);
    case BOSS_SAUCER_AMBIENT: return ambient_saucer_frame_step(m, o, dt);
    default: return 1;
  }
}

int boss_special_move(AiManager* m, AiObject* o) {
  switch (o->kind) {
    case BOSS_TANK_BOMB: return tank_bomb_impact(m, o);
    case BOSS_HELICOPTER: return helicopter_path_end(m, o);
    case BOSS_JUMPER: return jumper_path_end(m, o);
    case BOSS_JUMPER_BOMB: return jumper_bomb_end(m, o);
    case BOSS_SAUCER: return saucer_path_end(m, o);
    case BOSS_BLIMP: return blimp_path_end(m, o);
    case BOSS_BLIMP_AMBIENT:
    case BOSS_SAUCER_AMBIENT: return ambient_path_end(m, o);
    default: return 1;
  }
}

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
