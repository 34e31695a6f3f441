// One world step of the current block: every update of the world in its fixed order, which is
// also the order of the shared random draws that replays rely on.
#pragma once

struct World;
struct WorldScene;

// Advances the world by dt seconds (the main loop never passes more than 0.1); aspect is the
// view's height over width, handed to the framing camera.
void world_step(World* w, float dt, float aspect);
// Clears and refills the collision world for this step.
void world_rebuild_collision(World* w);
// Queues a one-shot effect that the next drain starts; nothing for a null name or a full queue.
void world_queue_effect(WorldScene* scene, const char* name, const float* position, const float* direction);
// Block set-up's part: weather effects stopped and the list emptied, pending = loaded.
void world_step_reset_weather(World* w, int loaded);
