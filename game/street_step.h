// The world step's people and street-object stages: the monster list for people, occupants,
// people and guard huts with their events, held people, armed people and person effects;
// then the street objects' touches, update, events, held objects and street effects.
#pragma once
#include <cstdint>

#include "street/street_objects.h"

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

#define GAME_MAX_STREET_EFFECTS 64    // effects started for street objects and followed each step
#define GAME_STREET_EVENT_BATCH 64    // street events copied out at a time
#define GAME_STREET_TOUCH_SPHERES 32  // a monster's body spheres offered to the street objects
#define GAME_STREET_NODE_CHARS 32
#define GAME_STREET_MONSTER_VIEWS 4    // one per player slot
#define GAME_MAX_PLACED_ROWS 256      // rows of the placed-object table that may become street objects

// An effect that a street event started: on a street object (followed while it stands, on its
// model's node when it has one), on a monster's node, or left where it started; stopped by the
// event that names its key, forgotten once it has ended.
struct StreetEffect {
  int32_t key;             // the starting event's effect id
  int32_t handle;          // EffectHandle
  int32_t object;          // street object, -1 none
  int32_t node;            // node index on the object's model
  int32_t player;          // the monster of a monster-node effect
  const char* node_name;   // on the object's model, null none
  char monster_node[GAME_STREET_NODE_CHARS];  // empty: not on a monster
  float offset[3];         // from the object or node, in its axes
};

// The street objects as the running game keeps them: the effects that follow them and the maps
// between the placed-object rows and the street objects made from them (-1 none).
struct StreetStepState {
  // The monsters as the street objects see them; the module reads them until the next step
  // (the attack spheres' blows come after the step).
  StreetMonsterInfo monsters[GAME_STREET_MONSTER_VIEWS];
  StreetEffect effects[GAME_MAX_STREET_EFFECTS];
  int32_t effect_count;
  int32_t row_to_street[GAME_MAX_PLACED_ROWS];
  int32_t street_to_row[GAME_MAX_PLACED_ROWS];
  // The street objects below this index have been looked at for a model of their own: those
  // made during play are placed once, as they first show up.
  int32_t placed_upto;
};

void world_step_people(Game* g, float dt);
// The monsters' body spheres touch the street objects, the module steps, its events are carried
// out, held objects follow their monsters' hands, moved objects' models take their drawing
// matrices and the street effects follow what they are on.
void world_step_street_objects(Game* g, float dt);
