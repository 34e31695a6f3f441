#include "game/street_step.h"

#include "game/game.h"
#include "street/guard_huts.h"

// The people module's own stages (monster view, occupants, flow state, people update, held
// people, events, armed people, person effects) come with the people module; the guard huts
// step here, in their place after the people update.
void world_step_people(Game* g, float dt) { huts_update(&g->world.scene, dt); }

// Not built yet: the street-object module does not exist, so this stage does nothing.
void world_step_street_objects(Game*, float) {}
