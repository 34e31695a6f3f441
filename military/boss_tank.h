// The tank boss and its bombs. The tank drives along the street in x, chases a monster, charges
// and fires a ground shockwave that throws the monsters near it, drops bombs, backs off when
// hurt, and drives off screen now and then to come back later. A bomb falls along the path its
// set-up gave it and blasts the monsters near its impact point.
#pragma once
#include "military/ai_objects.h"

constexpr float TANK_LEAVE_EDGE = 95.0f;          // |x| past which the tank is off screen
constexpr float TANK_RETURN_EXTRA = 6.0f;         // later attack phases last this much longer
constexpr float TANK_SHOCKWAVE_CHARGE = 1.25f;
constexpr float TANK_SHOCKWAVE_FULL = 7.5f;       // full strength up to this distance
constexpr float TANK_SHOCKWAVE_FALLOFF = 10.0f;   // then none this much further
constexpr float TANK_SHOCKWAVE_MAX_Z = 9.0f;      // monsters at or above are not thrown
constexpr float TANK_CHARGE_MAX_Z = 3.0f;         // monsters at or above never start a charge
constexpr float TANK_BOMB_PERIOD = 10.0f;
constexpr float TANK_BOMB_RADIUS = 7.5f;
constexpr float TANK_BOMB_REACH_Z = 6.0f;
#define TANK_BOMB_TEMPLATE "BossTankBomb"

// The tank's per-frame step: AI_REMOVE when it has left for good, else 1.
int tank_frame_step(AiManager* m, AiObject* o, float dt);
// The bomb's think step: AI_REMOVE for a bomb that found no target, else 1.
int tank_bomb_think(AiManager* m, AiObject* o);
// The bomb's impact at the end of its path: its blast; always AI_REMOVE.
int tank_bomb_impact(AiManager* m, AiObject* o);
