// Damage and defeat of the bosses and their parts: the monsters' attack spheres swept over the
// objects, the per-kind answer to a hit (hit points, health bar, damage-state effects, recoil or
// flight, retreat, shield flash, carried monster) and the defeat (award, completion call, the
// block's defeated flag); the generators' hits; the random run that carries a hit boss away.
#pragma once
#include "military/ai_objects.h"

// The key of an attack: the monster in the top 4 bits, the low 28 bits of the id, plus 1.
int32_t ai_attack_key(int monster, int32_t attack_id);
// One attack sphere over every set-up boss object: how many were hit.
int ai_attack_sweep(AiManager* m, int monster, Vec3 centre, float radius, float damage, int32_t attack_id);
// AI_REMOVE when the object is to be removed, else 1. touch: 1 for a body contact.
int boss_take_damage(AiManager* m, AiObject* o, int monster, float damage, int touch, Vec3 direction);
// A generator's hit (mode 999 destroys it at once): AI_REMOVE when destroyed, else 1.
int boss_part_hit(AiManager* m, AiObject* o, int monster, int mode);
// Up to `count` points running away from `away` (fewer when max rise stops it): how many.
int boss_scatter_path(AiManager* m, Vec3 from, Vec3 away, float rise_offset, int count, int boost, float max_rise,
                      Vec3* out);
// Every weapon that fires is told to stop, every burst ends with its cooldown at least the
// full reload time, and the object is disarmed.
void boss_stop_weapons(AiManager* m, AiObject* o);
