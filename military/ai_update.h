// One step of the AI manager: pending set-ups, the AIDef spawners, every object's path motion,
// animation clock, think step, per-frame step, pose, sway and weapons, the trigger touches, the
// bosses' bodies against the monsters at a fixed step, and the trailing dead slots. Also the
// two path motions (keyed Hermite paths and waypoint polylines) that the behaviours steer.
#pragma once
#include "military/ai_objects.h"

#define AI_COLLISION_PASSES 4

void ai_update(AiManager* m, float dt, const AiMonsterInfo* monsters, int monster_count,
               const AiBuildingInfo* buildings, int building_count);
// Appends n points as keys: the first at time 0, each further at the running distance.
void boss_path_append_points(AiObject* o, const Vec3* points, int n);
// The rotation looking from a towards b (its second axis along b - a).
Quat boss_segment_orientation(Vec3 a, Vec3 b);
// One frame of the object's motion (keyed or waypoint path): 1 when its path ended this frame.
int ai_step_motion(AiObject* o, float dt);
