// The water pass of a frame: every water surface of the scene, textured with its environment
// map at the coordinates of its reflection seen from the camera, opaque (no blending, no alpha
// test).
#pragma once

struct RenderState;
struct RenderCamera;

void render_draw_water(RenderState* state, const RenderCamera* camera);
