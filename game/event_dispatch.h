// The module runner and event dispatcher: updates the world modules and the flow director in
// their fixed order and turns their queued events into effects, sounds, scores, challenge
// counts, HUD changes, camera modes and monster commands.
#pragma once

struct Game;
struct FlowEvent;
struct World;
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
// The city's block of that name (case-insensitive, the last of several), -1 none.
int world_find_block(const World* w, const char* name);
// Carries out one event of the flow director.
void world_handle_flow_event(Game* g, const FlowEvent* e);
// What the block's attempt started ends: every block-owned effect, every sound that follows an
// object of the block (kept ones too) and every other positional sound. Leaving a block does it,
// and so does a block set up again in place; `why` names the case in the trace line.
void world_end_block_effects(Game* g, const char* why);
