// The game's cameras in the running program: the framing camera and the game camera of the
// game record, set up at each block, stepped after the monsters moved, the camera shakes
// running with the world, and the view a frame is drawn from after a world step.
#pragma once
#include "data/props.h"

struct GameRecord;
struct RenderCamera;
struct WorldServices;

// Fills the world's camera slots (set-up, shake tick, update), the game record as their user
// data.
void game_cameras_install(WorldServices* services, GameRecord* g);
// Block set-up: a found tuning set is read (otherwise the previous tuning stays); a new level
// sets the framing camera and the game camera up and publishes the camera pose.
void game_cameras_set_up(void* game, PropertySet tuning, int continuing);
void game_cameras_tick_shakes(void* game, float dt);
// The framing list from the monsters in the world, the framing update, then the game camera
// with every player as a subject; the output becomes the game's camera pose.
void game_cameras_update(void* game, float dt, float aspect);
// The game camera's output with the running shakes, its field of view in degrees.
void game_cameras_view(const GameRecord* g, RenderCamera* view);
