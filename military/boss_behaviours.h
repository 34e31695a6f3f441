// The behaviours of the boss kinds inside the update: the think steps of the kinds that think
// at intervals, the per-frame steps, and the path-end rules. Every one of them keeps the object
// as it is for now: a boss stands where its set-up put it or flies its set-up path.
#pragma once
#include "military/ai_objects.h"

// The think step of kinds 1, 2, 4, 6, 7, 8: AI_REMOVE to remove the object, else 1.
int boss_think(AiManager* m, AiObject* o, float dt);
// The per-frame step of kinds 0, 3, 5, 10: AI_REMOVE to remove the object, else 1.
int boss_frame_step(AiManager* m, AiObject* o, float dt);
// The path-end rule of the object's kind: AI_REMOVE to remove the object, else 1.
int boss_special_move(AiManager* m, AiObject* o);
// The barrier zap of a trigger whose FireFunc is "NewYork::BlimpBarrierFire", for the monster.
void blimp_barrier_zap(AiManager* m, int monster);
