// The water pass of a frame: every water surface of the scene, textured with its environment
// map at the coordinates of its reflection seen from the camera, blended over what lies below.
#pragma once

struct RenderState;
struct RenderCamera;

#define WATER_DRAW_ALPHA 0.8f

void render_draw_water(RenderState* state, const RenderCamera* camera);
