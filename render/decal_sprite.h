// Geometry drawn by the frame that is not a mesh: the decal layers of the scene's shadow
// buffer (ground shadows, decal shadows, wall shadows) and the effect system's sprite
// particles, which fog does not reach and so fade out over the fog range themselves.
#pragma once
#include <cstdint>

struct RenderState;
struct RenderCamera;
struct ParticleQuad;

// Draws the batches of one layer (0 ground, 1 decal, 2 wall) of the bound scene's shadow
// buffer; nothing without a scene or a buffer.
void render_draw_decals(RenderState* state, int layer);

// Draws sprite quads with the current modelview. Fog start and end are eye distances (0 and 0
// without fog); depth_test is 1 for the scene and 0 for embedded views, where quads are
// neither depth-tested (unless they ask for it) nor pulled toward the camera.
void render_draw_sprites(RenderState* state, const ParticleQuad* quads, int count, const RenderCamera* camera,
                         float fog_start, float fog_end, int depth_test);
