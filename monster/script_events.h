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
