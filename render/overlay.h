// The 2D overlay that ends every frame: the interface's GuiDrawItems in a virtual 640 x 480
// screen centred in the window (optionally confined to a 4:3 band), the movie picture and the
// small lit 3D views embedded in the front-end's screens.
#pragma once
#include <cstdint>

#include "model/math.h"

struct RenderState;
struct SceneMesh;
struct ParticleQuad;
struct GuiDrawItem;

#define OVERLAY_MAX_VIEW_LIGHTS 3

// One model of an embedded view.
struct OverlayMeshEntry {
  const SceneMesh* mesh;
  Mat4 matrix;  // column-major
};

// A 3D view embedded in the overlay, drawn by the n-th item with no bundle and index -2.
struct OverlayViewport {
  const OverlayMeshEntry* meshes;
  int32_t mesh_count;
  const ParticleQuad* quads;
  int32_t quad_count;
  int32_t lighting;
  float ambient[3];
  int32_t light_count;  // at most 3
  float light_directions[OVERLAY_MAX_VIEW_LIGHTS][3];
  float light_diffuse[OVERLAY_MAX_VIEW_LIGHTS][3];
  float light_ambient[OVERLAY_MAX_VIEW_LIGHTS][3];
};

// Holds the movie picture (RGBA8, not owned; must stay valid until drawn) for the movie
// items; null stops it.
void render_set_video_frame(RenderState* state, const uint8_t* pixels, int width, int height);
// The clock of the embedded views from now on (null state ignored).
void render_set_overlay_time(RenderState* state, double seconds);
// The overlay's projection and state for a window of aspect width / height.
void render_ortho_2d(float aspect);
// The overlay pass of a frame: the bound scene's items over the current framebuffer.
void render_draw_overlay(RenderState* state, int width, int height, double seconds);
