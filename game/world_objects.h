// The world's objects as the running game finds them: where an object of any module is (the
// locator that the sounds following objects use) and impacts passed to whatever object a
// collider id names.
#pragma once
#include <cstdint>

#include "model/vec3.h"

struct Game;

// The locator's answers (user: the Game). Monsters are the player slots; the other kinds ask
// their module.
int game_object_position(void* user, int kind, int index, int sub_id, float out[3]);
int game_object_sub_id(void* user, int kind, int index);

// Passes an impact to the object that the collider id names (buildings, units, vehicles, rail
// and street objects take one); the impact kind is only traced.
void world_impact_on_object(Game* g, uint32_t id, int impact_kind, Vec3 position, float mass);
