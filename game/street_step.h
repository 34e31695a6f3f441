// The world step's people and street-object stages: the monster list for people, occupants,
// people and guard huts with their events, held people, armed people and person effects;
// then the street objects' touches, update, events, held objects and street effects.
#pragma once
#include <cstdint>

struct Game;

#define GAME_MAX_PERSON_EFFECTS 64  // effects started for people and followed each step
#define GAME_PEOPLE_EVENT_DRAIN 32  // people events carried out per step; the rest wait
#define GAME_MAX_ARMED_PEOPLE 32    // armed people whose weapon slots are kept up to date

// An effect that a people event started on a person: moved with the person when attached,
// stopped by the event that names its person and tag, forgotten when it ends.
struct PersonEffect {
  int32_t handle;    // EffectHandle
  int32_t person;
  int32_t tag;       // the starting event's param
  int32_t attached;
  float offset[3];
};

struct PeopleStepState {
  PersonEffect effects[GAME_MAX_PERSON_EFFECTS];
  int32_t effect_count;
  int32_t armed[GAME_MAX_ARMED_PEOPLE];  // person indices holding a weapon slot
  int32_t armed_count;
};

void world_step_people(Game* g, float dt);
void world_step_street_objects(Game* g, float dt);
