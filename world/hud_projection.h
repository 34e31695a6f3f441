// The projection that places score popups: a world point seen through the game camera's
// pose, in the interface's virtual 640 x 480 screen.
#pragma once
#include <cstdint>

// user: the World. Writes the screen point and the size on screen (240 over the distance and
// the field of view's half tangent); 0, writing nothing, when the point lies less than 0.5
// units in front of the camera.
int32_t world_cb_project_to_hud(void* user, const float point[3], float screen[2], float* size);
