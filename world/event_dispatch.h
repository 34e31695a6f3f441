// The module runner and event dispatcher: updates the world modules and the flow director in
// their fixed order and turns their queued events into effects, sounds, scores, challenge
// counts, HUD changes, camera modes and monster commands.
#pragma once

struct World;

void world_dispatch_events(World* w, float dt);
