// The saucer boss and its whirlwinds. The saucer flies short curved runs to a spot above a
// chosen monster, charges up, and fires at that monster or releases a whirlwind; now and then
// it flies off, waits and comes back. A hit stuns it and sends its next run under a shield.
// A whirlwind wanders and shoots, carries a monster that touches it, and throws it when it
// dies out.
#pragma once
#include "military/ai_objects.h"

// SaucerFlags.
#define SAUCER_FLAG_SHIELD 0x1u
#define SAUCER_FLAG_AT_SPOT 0x2u
#define SAUCER_FLAG_STUNNED 0x4u
#define SAUCER_FLAG_ESCAPING 0x8u
#define SAUCER_FLAG_LEAVING 0x10u
#define SAUCER_FLAG_AWAY 0x40u
#define SAUCER_WHIRLWIND_TEMPLATE "BossSaucerWhirlwind"

constexpr float SAUCER_EXPLODE_DELAY = 0.35f;
constexpr float WHIRLWIND_CHECK_PERIOD = 2.5f;
constexpr float WHIRLWIND_TICK = 0.125f;

enum SaucerAttack { SAUCER_ATTACK_NONE = 0, SAUCER_ATTACK_WHIRLWIND = 1, SAUCER_ATTACK_FIRE = 2 };

int saucer_frame_step(AiManager* m, AiObject* o, float dt);
// The saucer's path end: AI_REMOVE at the end of its escape route, else 1.
int saucer_path_end(AiManager* m, AiObject* o);
// The next attack run: a target monster and three or four keys towards a spot above it.
void saucer_plan_attack(AiManager* m, AiObject* o);
// Lifts plan points 1 .. n - 1 clear of the buildings under them.
void saucer_clear_buildings(AiManager* m, AiObject* o, int n);
void saucer_stop_shield(AiManager* m, AiObject* o);
// The whirlwind's think step: AI_REMOVE when it dies out or has sat inside a building.
int whirlwind_think(AiManager* m, AiObject* o, float step);
