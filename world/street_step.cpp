#include "world/street_step.h"

#include "world/guard_huts.h"
#include "world/world.h"

// The people module's own stages (monster view, occupants, flow state, people update, held
// people, events, armed people, person effects) come with the people module; the guard huts
// step here, in their place after the people update.
void world_step_people(World* w, float dt) { huts_update(&w->scene, dt); }

// Not built yet: the street-object module does not exist, so this stage does nothing.
void world_step_street_objects(World*, float) {}
