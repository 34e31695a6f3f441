// The single place where a move's timed event takes effect: fixed event types (attacks, mode,
// mirror, camera shake, effect slots, body and collision adjustments, variant) and the script
// functions named by text, picked by a fixed chain of name comparisons.
#pragma once

struct MonsterSlot;
struct MoveEvent;
struct World;

#define SCRIPT_FUNCTION_COUNT 39

void monster_script_event(MonsterSlot* slot, World* world, const MoveEvent* event);
// Fires the current node's events whose times lie in (from, to], in order.
void monster_fire_events(MonsterSlot* slot, World* world, float from, float to);
// The entry (1..39) of the script-function chain that a name reaches, 0 for none.
int script_function_entry(const char* name);
void monster_request_node(MonsterSlot* slot, World* world, const char* node_name);
void monster_request_action(MonsterSlot* slot, World* world, int action);
// What "Monsters::startRespawn" does: full health, no longer dead, the model shown again and,
// with a flow director, the place (and the fall) the flow gives it.
void monster_respawn(MonsterSlot* slot, World* world);
// Whether a monster that is down may respawn now ("Monsters::canRespawn"): without a flow
// director while it is dead; with one when the flow lets it (it has asked and lives are left, and
// no other monster holds its human form).
int monster_may_respawn(const MonsterSlot* slot, World* world);
