// One world step of the current block: every update of the world in its fixed order, which is
// also the order of the shared random draws that replays rely on. Each stage is a direct call
// into the monsters, buildings, street life, military and HUDs.
#pragma once

struct Game;
struct World;

// Advances the world by dt seconds (the main loop never passes more than 0.1); aspect is the
// view's height over width, handed to the framing camera.
void world_step(Game* g, float dt, float aspect);
// Clears and refills the collision world for this step.
void world_rebuild_collision(Game* g);
// Block set-up's part: weather effects stopped and the list emptied, pending = loaded.
void world_step_reset_weather(World* w, int loaded);
