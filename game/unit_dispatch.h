// The running game's side of the military units: the module made at block set-up (its
// stationary attack objects placed and its spawners read), updated by the module runner with
// the step's views, and its events carried out: effects that follow units and shots, sounds,
// hits and pushes on the monsters, health, energy, scores and popups, impacts and building
// hits. The units held by the monsters are placed in their hands after the drain.
#pragma once
#include <cstdint>

struct Game;

#define GAME_UNIT_EFFECTS 128
#define GAME_UNIT_FLAT_SOUNDS 16
#define DISPATCH_UNIT_BATCH 64

// A started unit effect that keeps following its unit, its beam or its projectile.
struct UnitEffectEntry {
  int32_t key;             // the event's effect serial
  int32_t handle;          // EffectHandle
  int32_t unit;            // -1 none
  int32_t unit_serial;     // the unit's serial: the next unit in its slot is not it
  int32_t shot;            // the shot's serial, -1 none
  int32_t node;
  int32_t stop_with_unit;
  float offset[3];         // in the node's axes
  float last_beam;         // the beam length of the previous step
  float radius;            // the effect's growth per second and greatest length (beams)
  float reach;
};

struct UnitEffectList {
  UnitEffectEntry entries[GAME_UNIT_EFFECTS];
  int32_t count;
};

// The units' looping sounds that play without a position: no object is followed and no stop of
// positional sounds reaches them, so each is kept here until the attempt ends. A one-shot is
// not kept; a looping one that finds the list full of sounds still playing is stopped at once.
struct UnitFlatSound {
  int32_t sound;  // SoundHandle
};

struct UnitFlatSoundList {
  UnitFlatSound entries[GAME_UNIT_FLAT_SOUNDS];
  int32_t count;
};

// Block set-up: the old module goes and the list empties, and so do the world step's armed
// people and person effects; with a loaded block and a player the
// block's module is made and placed from the block definition, its spawners on only when no
// flow director exists yet (a level after one with a director starts them off).
void game_units_set_up(Game* g, int has_player);
// The module goes with the game (the lists empty, the flat sounds stop).
void game_units_free(Game* g);
// Leaving a block for the next of the level: the pools empty, spawning stops, the list empties.
void game_units_leave_block(Game* g);
// The attempt ends (the next set-up, or the game left for the front-end): every kept flat sound
// stops and the list empties.
void game_units_stop_flat_sounds(Game* g);
// The runner's units step: the switches of the step, then the update with the step's views.
void game_units_update(Game* g, float dt);
// The runner's last step: the events drained 64 at a time until none is left, the held units
// placed, the unit effects kept on what they follow.
void game_units_drain(Game* g, float dt);
