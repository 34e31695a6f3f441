// The running game's side of the street traffic: the module made at block set-up (its street
// rows loaded, the hidden vehicle made or continued, the roof missiles placed), updated by the
// module runner with the step's views, and its events carried out: effects that follow their
// vehicles, sounds, hits and pushes on the monsters, building hits, awards and impacts. The
// vehicles the monsters hold are placed in their hands after the drain.
#pragma once
#include <cstdint>

#include "street/hidden_vehicle.h"
#include "street/vehicle_events.h"

struct Game;
struct MonsterSlot;

#define GAME_TRAFFIC_EFFECTS 64
#define DISPATCH_TRAFFIC_BATCH 64

// A started effect that keeps following its vehicle.
struct TrafficEffectEntry {
  int32_t key;        // the event's effect id
  int32_t handle;     // EffectHandle
  int32_t vehicle;    // -1 when it follows nothing
  int32_t serial;     // the vehicle's serial: the next vehicle in its slot is not it
  float offset[3];    // world axes
};

struct TrafficEffectList {
  TrafficEffectEntry entries[GAME_TRAFFIC_EFFECTS];
  int32_t count;
};

// Block set-up: the hidden vehicle's journey kept when the level continues, the old module
// gone with its effect list and the monsters' vehicle and rail holds; for a loaded block the
// module made, its street rows loaded, the hidden vehicle made and the roof missiles placed.
void game_traffic_set_up(Game* g, int continuing);
// The module goes with the game (and the list empties).
void game_traffic_free(Game* g);
// Leaving a block for the next of the level: the hidden vehicle's journey kept, every vehicle
// removed, the next blocks' street rows loaded again and the hidden vehicle made anew.
void game_traffic_leave_block(Game* g);
// The runner's traffic step: the update with the step's views, the events drained 64 at a time
// until none is left, the held vehicles placed, the effects kept on their vehicles.
void game_traffic_update(Game* g, float dt);
// The traffic of a frame that only looks on: the update without views, then the same drain and
// the effects kept on their vehicles, so that no event waits for the game to come back.
void game_traffic_view_step(Game* g, float dt);
// Carries out one traffic event.
void game_handle_traffic_event(Game* g, const VehicleEvent* e);
// A vehicle's award (traffic and rail alike): unless the military scoring took it (the event's
// id not 0), the monster's health and energy rise by a and b and the challenge counts the
// event's name with its value.
void game_vehicle_award(Game* g, MonsterSlot* slot, const VehicleEvent* e);
