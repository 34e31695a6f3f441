#include "world/street_step.h"

// Not built yet: the people and street-object modules do not exist, so these stages do nothing.
void world_step_people(World*, float) {}
void world_step_street_objects(World*, float) {}
