// The AI objects' outgoing events: everything the bosses and attack objects do to the rest of
// the world (effects, sounds, monster reactions, pushes, damage, awards, boss bars, script
// calls, building actions and lifecycle notes) is queued here and drained by the host once per
// world step, in the order it was queued. A full queue loses the events of the rest of the
// frame; an effect id taken for a lost event stays used.
#pragma once
#include <cstdint>

#include "data/props.h"
#include "model/vec3.h"

struct AiManager;
struct AiObject;

#define AI_MAX_EVENTS 512

enum AiEventKind {
  AI_EV_START_EFFECT = 0,
  AI_EV_STOP_EFFECT = 1,
  AI_EV_SOUND = 2,         // value 1 play, 0 stop every sound of the actor
  AI_EV_REACTION = 3,
  AI_EV_PUSH = 4,
  AI_EV_DAMAGE = 5,
  AI_EV_TURN = 6,
  AI_EV_MOVE = 7,
  AI_EV_AWARD = 8,
  AI_EV_BOSS_BAR = 9,
  AI_EV_SCRIPT_CALL = 10,
  AI_EV_WORLD_VALUE = 11,
  AI_EV_COLLAPSE = 12,
  AI_EV_BUILDING_MARK = 13,
  AI_EV_CELL_DAMAGE = 14,
  AI_EV_ROOF_ITEM = 15,
  AI_EV_CREATED = 16,
  AI_EV_REMOVED = 17,
};

struct AiEvent {
  int32_t kind;        // AiEventKind
  int32_t actor;       // AiObject index, -1 none
  int32_t actor_serial;  // that object's serial: the host never takes the next object in its slot for it
  int32_t monster;     // player index, -1 none
  int32_t building;    // -1 none
  int32_t effect_id;   // -1 none
  int32_t value;       // node index, play flag, score category, bar or face by kind; -1 unused
  int32_t args[3];     // cell damage: row, column, level
  int32_t spare;
  const char* name;    // effect, sound, move or script-function name
  const char* node;    // model node an effect sits on
  PropertySet set;     // award: the set to award from
  Vec3 position;
  Vec3 direction;      // effect starts: (0, 1, 0)
  Vec3 vector;         // push velocity, move displacement
  float amount;        // damage, turn, boss bar fraction, world value
};

// Copies min(queued, max) events to out (discarded when out is null), moves the rest to the
// front in order and returns how many were taken.
int ai_drain_events(AiManager* m, AiEvent* out, int max);
// A kind-0 start at the object's position (plus the offset) with a new effect id, kept in the
// object's list when keep is set and it holds fewer than 32; the id, or -1 for a null name.
int ai_queue_effect(AiManager* m, AiObject* o, const char* name, const Vec3* offset, const char* node, int value,
                    int keep);
// A sound played for the object (actor -1 at the origin without one); nothing for a null name.
void ai_queue_sound(AiManager* m, const AiObject* o, const char* name);
// Monster events at the monster's position of this frame (the origin without a list).
void ai_queue_push(AiManager* m, int monster, Vec3 velocity);
void ai_queue_reaction(AiManager* m, int monster, const char* clip);
void ai_queue_damage(AiManager* m, int monster, float amount);
