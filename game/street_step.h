// The world step's people and street-object stages: the monster list for people, occupants,
// people and guard huts with their events, held people, armed people and person effects;
// then the street objects' touches, update, events, held objects and street effects.
#pragma once

struct Game;

void world_step_people(Game* g, float dt);
void world_step_street_objects(Game* g, float dt);
