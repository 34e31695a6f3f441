// The helicopter boss and the ambient craft. The helicopter flies keyed paths chosen at random
// from its property set, hovers to fire when a monster comes near, spins when hit and flies an
// escape route once shot down. The ambient blimp and saucer fly straight passes across the
// block, trip after trip; the saucer stops to hover once per pass and spins its top part.
#pragma once
#include "military/ai_objects.h"

constexpr float HELI_ENGAGE_RANGE = 50.0f;
constexpr float HELI_RAISE_REACH_X = 40.0f;   // points further out are never raised over buildings
constexpr float HELI_EASE_REACH = 50.0f;
constexpr float HELI_EASE_DROP = 12.0f;
constexpr float HELI_EXPLODE_DELAY = 0.35f;
constexpr float HELI_SMOKE_GAP = 3.0f;
#define HELI_DEFAULT_PATH_X 150.0f

// The helicopter's think step with its step time.
int helicopter_think(AiManager* m, AiObject* o, float step);
// The helicopter's path end: AI_REMOVE at the end of its escape route, else 1.
int helicopter_path_end(AiManager* m, AiObject* o);
// A new keyed path for the helicopter from its "NumPaths" sets (or the default pass).
void boss_pick_path(AiManager* m, AiObject* o);
// An ambient craft's path end: the next pass while trips last, then a coin toss each time.
int ambient_path_end(AiManager* m, AiObject* o);
// The ambient saucer's per-frame step: its top part, the hover once per pass.
int ambient_saucer_frame_step(AiManager* m, AiObject* o, float dt);
