// The running game's side of the rail vehicles: the module made at block set-up (its spawners
// read, the block's rail objects placed from the three object lists of the block and the next
// two), updated by the module runner with the step's monster views and building footprints, and
// its events carried out: effects and looping sounds that follow their rail objects, knock-downs,
// throws, pushes and health changes of the monsters (with each monster's rail knock state),
// awards, removals and contacts. The rail cars the monsters hold are placed in their hands after
// the drain.
#pragma once
#include <cstdint>

#include "street/rail.h"

struct Game;

#define GAME_RAIL_EFFECTS 64
#define GAME_RAIL_SOUNDS 64
#define DISPATCH_RAIL_BATCH 64

// The rail knock state of a monster (the MonsterSlot's HOLD_RAIL_STATE word).
enum { RAIL_KNOCK_NONE = 0, RAIL_KNOCK_THIS_STEP = 1, RAIL_KNOCK_UNDER_WAY = 2 };

// A started effect that keeps following its rail object.
struct RailEffectEntry {
  int32_t key;        // the event's effect id
  int32_t handle;     // EffectHandle
  int32_t object;     // -1 when it follows nothing
  int32_t serial;     // the object's serial: the next object in its slot is not it
  float offset[3];    // in the object's own axes
};

struct RailEffectList {
  RailEffectEntry entries[GAME_RAIL_EFFECTS];
  int32_t count;
};

// A looping sound that keeps following its rail object.
struct RailSoundEntry {
  int32_t key;        // the event's sound id
  int32_t sound;      // SoundHandle
  int32_t object;
  int32_t serial;     // the object's serial
};

struct RailSoundList {
  RailSoundEntry entries[GAME_RAIL_SOUNDS];
  int32_t count;
};

// Block set-up: the old module and both lists go, every sound that follows a world object
// stops; for a loaded block the module is made, its spawners read (on only when no flow
// director exists yet) and the block's rail objects placed.
void game_rail_set_up(Game* g);
// The module goes with the game or the block: the effect list empties (nothing stopped) and the
// looping sounds of its objects stop.
void game_rail_free(Game* g);
// The runner's rail step: the footprints and the update, the knock states advanced, the events
// drained 64 at a time until none is left, the held cars placed, the effects and sounds kept on
// their objects.
void game_rail_update(Game* g, float dt);
// Carries out one rail event.
void game_handle_rail_event(Game* g, const VehicleEvent* e);
