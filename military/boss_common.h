// Small steps the boss behaviours share: a taunt, a monster drawn at random, weapon 0 loaded
// with a shot count.
#pragma once
#include "military/ai_objects.h"

#define BOSS_TAUNT_SOUND "V_Boss_Taunt"
constexpr float BOSS_TAUNT_GAP = 5.0f;

// When the object's taunt timer has run out: the timer back to 5 and "V_Boss_Taunt" queued.
void boss_taunt(AiManager* m, AiObject* o);
// A monster index drawn from one float: -1 without monsters, never past the last monster
// (a draw of exactly 1.0 names the last one).
int boss_draw_monster(AiManager* m);
// Weapon k's shot count becomes min(n, its clip size); nothing without weapon k.
void boss_load_shots(AiObject* o, int k, int n);
// The x of a monster of this frame, 0 for an index that names none.
float boss_monster_x(const AiManager* m, int monster);
// The building whose edge lies nearest the point among the present-or-not buildings whose
// footprint, grown by `reach` on every side, holds it, whose top is not below 0 and whose
// bottom is at most 1000; -1 when none. A point left of a building's centre is measured to its
// left edge, any other to its right edge.
int boss_nearest_building(const AiManager* m, Vec3 p, float reach);
// The escape route after a defeat: six keys from the object's position (over the side it is
// on, across the block, and away down the street), key times the running distances, rate 25.
void boss_escape_route(AiObject* o);
// The delayed explosion after a fatal hit: while *pass is 1 the countdown runs on every step,
// and once it reaches 0 the object's `effect` property is queued at it, the countdown is
// re-armed with `delay` and *pass becomes 2, so the explosion comes exactly once.
void boss_defeat_countdown(AiManager* m, AiObject* o, int32_t* pass, float* timer, float step, float delay,
                           const char* effect);
