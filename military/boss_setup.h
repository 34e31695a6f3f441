// The per-kind set-up of a boss or attack object: its tuning from its sets, its entry point and
// first path, its engine, hum and attached effects, its parts, and the blimp's barriers. Objects
// of the level are set up by the first update that sees them; objects made during play at once.
#pragma once
#include "military/ai_objects.h"

#define AI_NAMED_PATH_NUMBERS 120
#define AI_CAMERA_VALUE "Levels::changeTwoTiltCameraRMH"

void boss_setup(AiManager* m, AiObject* o);
// The saucer's shield effect (once) and its shield bit.
void saucer_start_shield(AiManager* m, AiObject* o);
// Appends the numbers of the set of that name in "Objects1_Props" to the waypoints, three at a
// time.
void ai_append_named_path(AiManager* m, AiObject* o, const char* set_name);
// The 8-key fly-by of an ambient craft.
void ambient_start_trip(AiObject* o);
