// The renderer: one state record per program, the binding of a scene (RenderScene) and the
// frame drawn from it with the fixed-function pipeline of a GL 1.1 context.
#pragma once
#include <cstdint>

#include "render/texture_cache.h"

struct RenderScene;
struct DeferredSubmesh;
struct MeshBounds;
struct MeshBufferSet;
struct StaticBatches;

// Near and far planes of the 3D projection; instances wholly beyond the far plane are culled.
#define RENDER_NEAR 0.5f
#define RENDER_FAR 3000.0f

struct RenderState {
  RenderScene* scene;
  TextureTable texture_tables[TEXTURE_MAX_TABLES];
  int32_t texture_table_count;
  AnimatedTextureList animated_lists[TEXTURE_MAX_ANIMATED_LISTS];
  int32_t animated_list_count;
  uint32_t triangle_count;
  const uint8_t* video_pixels;
  int32_t video_width;
  int32_t video_height;
  int32_t video_upload_pending;
  uint32_t video_texture;
  int32_t texture_generation_seen;
  int32_t occlusion_active;
  double overlay_clock;
  int32_t overlay_clock_set;
  int32_t overlay_pass;
  DeferredSubmesh* held_back;
  int32_t held_back_count;
  int32_t held_back_capacity;
  int32_t held_back_stuck;   // the list could not grow in this frame: submeshes are drawn at once
  MeshBounds* bounds;
  uint32_t bounds_count;
  MeshBufferSet* buffer_sets;
  uint32_t buffer_set_count;
  float* staging;
  uint64_t staging_capacity;  // floats
  float* water_texcoords;     // the water's reflection coordinates of one frame
  uint32_t water_texcoord_capacity;  // vertices
  StaticBatches* static_batches;  // the merged static geometry of the scene
  int32_t merge_off;              // 1: every item drawn one by one (for comparisons)
};

// The camera of one frame. The world is z-up.
struct RenderCamera {
  float x, y, z;
  float yaw;          // radians
  float pitch;        // radians
  float fov;          // vertical, degrees
  int32_t explicit_basis;
  float right[3];
  float forward[3];
  float up[3];
};

// A zeroed state with no scene bound; null when it cannot be allocated.
RenderState* render_create();
// Drops every cached texture, list and vertex buffer, then remembers the scene (may be null).
void render_bind_world(RenderState* state, RenderScene* scene);
// Drops textures and buffers and frees the state; nothing for null.
void render_destroy(RenderState* state);
// Triangles drawn by the last frame.
uint32_t render_triangle_count(const RenderState* state);
// Draws one frame of the bound scene into the current framebuffer, pass by pass: clear, sky,
// ground, shadow decal layer 0, the other instances, effect shapes, ambient occlusion with
// the held-back translucent submeshes, water, decal layers 1 and 2, sprites, debug spheres,
// the post-effect resolve and the 2D overlay.
void render_draw_frame(RenderState* state, const int size[2], const RenderCamera* camera, double seconds,
                       int fog);
// Loads the modelview matrix for a camera.
void render_set_camera(const RenderCamera* camera);
