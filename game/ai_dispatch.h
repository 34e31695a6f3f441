// The running game's side of the AI objects and bosses: the manager made at block set-up (the
// block's bosses, spawners, hit targets and trigger boxes loaded, and the ambient craft of the
// next two blocks), updated by the module runner with the step's monsters and buildings, and
// its events carried out: effects and sounds that follow bosses and monsters, reactions,
// pushes, health and heading changes of the monsters, awards, boss bars, the completion call,
// building actions and roof items.
#pragma once
#include <cstdint>

#include "military/ai_views.h"

struct AiEvent;
struct Game;
struct World;

#define GAME_BOSS_EFFECTS 64
#define GAME_BOSS_SOUNDS 64
#define GAME_BOSS_SOUNDS_PER_ACTOR 16
#define DISPATCH_AI_BATCH 64
// The text of a completion call that signals the flow director's boss finish test.
#define BOSS_FINISH_CALL_TEXT "NewYork"

// A started boss effect that keeps following its boss part or monster.
struct BossEffectEntry {
  int32_t effect_id;       // the AI module's id
  int32_t handle;          // EffectHandle
  int32_t actor;           // AiObject index, -1 none
  int32_t actor_serial;    // the object's serial: the next object in its slot is not it
  int32_t monster;         // player index, -1 none
  int32_t node;            // node index
  const char* node_name;
  float offset[3];
};

struct BossEffectList {
  BossEffectEntry entries[GAME_BOSS_EFFECTS];
  int32_t count;
};

// A boss sound that follows its boss part.
struct BossSoundEntry {
  int32_t actor;
  int32_t actor_serial;
  int32_t handle;          // SoundHandle
};

struct BossSoundList {
  BossSoundEntry entries[GAME_BOSS_SOUNDS];
  int32_t count;
};

// Block set-up: the followed boss sounds are stopped and forgotten, the old manager goes with
// its effect list; with a loaded block and a player the block's manager is made and loaded
// (the bosses-present flag set from it), its spawning on when no flow director exists.
void game_ai_set_up(Game* g, int has_player);
// The manager goes with the game (and both lists empty; the sounds are stopped).
void game_ai_free(Game* g);
// The runner's AI step: the views of the step handed over, the play range and the flow gate
// set, the update run.
void game_ai_update(Game* g, float dt);
// The events drained 64 at a time until none is left, then the boss sounds and effects kept on
// what they follow.
void game_ai_drain(Game* g);
// Carries out one AI event.
void game_handle_ai_event(Game* g, const AiEvent* e);
// The generator flags and the generator counter set to 0 (a city loads).
void game_ai_clear_host_words(World* w);
// The frame on a boss part's node (by name, else by index) with the offset along it: 0, or -1
// without a manager or such an object.
int game_boss_effect_frame(Game* g, int actor, const char* node_name, int node, const float offset[3],
                           float position[3], float frame[9]);
