// The world's cameras: the framing camera and the game camera set up at each block, updated
// at the end of each world step from the monsters in the world, and the view a frame is drawn
// from after a step.
#pragma once

#include "data/props.h"

struct RenderCamera;
struct World;

// Block set-up: a found tuning set is read (otherwise the previous tuning stays); a new level
// sets the framing camera and the game camera up and publishes the camera pose.
void world_cameras_set_up(World* w, PropertySet tuning, int continuing);
// The framing list from the monsters in the world, the framing update, then the game camera
// with every player as a subject; its output becomes the world's camera pose.
void world_cameras_update(World* w, float dt, float aspect);
// The game camera's output with the running shakes, its field of view in degrees.
void world_camera_view(const World* w, RenderCamera* view);
