// The module runner and event dispatcher: updates the world modules and the flow director in
// their fixed order and turns their queued events into effects, sounds, scores, challenge
// counts, HUD changes, camera modes and monster commands.
#pragma once

struct Game;
struct FlowEvent;
struct FlowWorldInfo;

enum : int {
  DISPATCH_FLOW_BATCH = 32,        // flow events drained at a time
  DISPATCH_MAX_BUILDINGS = 64,     // buildings described to the modules
  DISPATCH_ANY_BUILDING = 1 << 30,  // building limit of the reveal places: none in practice
};
constexpr float DISPATCH_ROOF_Y = 10.0f;  // the key building spans y = block offset + this at x = 0

void world_dispatch_events(Game* g, float dt);

// What the flow director is told of the world: the players' health, the buildings still
// standing and the key building's roof flag.
void world_flow_info(Game* g, FlowWorldInfo* out);
// Carries out one event of the flow director.
void world_handle_flow_event(Game* g, const FlowEvent* e);
