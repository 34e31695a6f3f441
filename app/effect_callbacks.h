// The two callbacks through which the game's effect manager reaches the game: camera shakes
// and the sounds of emitters. Both take the GameRecord as user data.
#pragma once
#include "world/camera_shake.h"

struct EffectDef;

// The built-in shake curves: the default one (also used by the monsters' own shakes) and the
// one of the effect "camshake_collapse".
extern const ShakeCurve CAM_SHAKE_CURVE_DEFAULT;
extern const ShakeCurve CAM_SHAKE_CURVE_COLLAPSE;

// Starts a shake in one of the effect slots 1 to 7 of the GameRecord's table: a free one, else
// the one that has run longest. Returns 0.
int fx_cb_camera_shake(void* game, const EffectDef* def, const float* position, int depth);

// Plays (returns the sound handle, 0 when nothing plays), moves or stops a sound.
int fx_cb_sound(void* game, int command, const char* name, const float* position, int handle);
