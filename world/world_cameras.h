// The world's cameras: the framing camera and the game camera set up at each block, updated
// at the end of each world step from the players' subjects, and the view a frame is drawn from
// after a step.
#pragma once

#include "data/props.h"
#include "world/game_camera.h"

struct RenderCamera;
struct World;

// Block set-up: a found tuning set is read (otherwise the previous tuning stays); a new level
// sets the framing camera and the game camera up and publishes the camera pose.
void world_cameras_set_up(World* w, PropertySet tuning, int continuing);
// The framing update over the framed monsters' points (n of them, with room for
// CAM_EXTRA_POINTS more) and the tracked points (tracked_count, held to the framed monsters'
// reach), holding while a framed monster holds something it cannot eat; then the game camera
// with every player (count of them) as a subject. Its output becomes the world's camera pose.
void world_cameras_update(World* w, const CameraTarget* subjects, int count, float (*points)[3], int n,
                          const float (*tracked)[3], int tracked_count, int holding, float dt, float aspect);
// 1 when the player's monster is in the world and shown: its row has a visible instance.
int world_camera_frames(const World* w, int player);
// The game camera's output with the running shakes, its field of view in degrees.
void world_camera_view(const World* w, RenderCamera* view);
