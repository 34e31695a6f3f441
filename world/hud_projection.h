// The projection that places score popups: a world point seen through the view camera of the
// frame, in the interface's virtual 640 x 480 screen.
#pragma once
#include <cstdint>

struct RenderCamera;

// user: the World; the view is the game camera's, shakes included (world_camera_view).
// Writes the screen point and the size on screen (240 over the depth and the field of view's
// half tangent); 0, writing nothing, when the point lies less than 0.5 units in front of the
// camera.
int32_t world_cb_project_to_hud(void* user, const float point[3], float screen[2], float* size);
// The same projection through a given view camera: its own basis when it has one, else the
// basis from its yaw and pitch; its field of view in degrees.
int32_t world_project_to_view(const RenderCamera* view, const float point[3], float screen[2], float* size);
