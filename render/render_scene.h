// The scene the renderer draws: the instance table with its meshes and draw list, lights,
// fog, sky and ground, the environment map, the blob-shadow style, and the per-frame lists
// of particles, effect shapes, shadow decals, sprites and overlay items. The world record
// embeds one (its members in the world's member order); the front-end keeps its own. Plain
// data, all zero when empty; the producers own the arrays the per-frame members point at.
#pragma once
#include <cstdint>

#include "model/instance.h"
#include "render/shadow.h"

struct Bundle;
struct ParticleQuad;
struct ShapeParticle;
struct GuiDrawItem;
struct OverlayViewport;

enum {
  RENDER_MAX_LIGHTS = 4,
  RENDER_MAX_DEBUG_SPHERES = 256,
  RENDER_MAX_WATER = 16,
};

// A water surface as the renderer draws it. The arrays belong to the surface's owner and keep
// their place for its life; their contents change every step.
struct RenderWater {
  const float* vertices;         // 3 per vertex, world positions
  const uint32_t* indices;       // 3 per triangle
  int32_t vertex_count;
  int32_t triangle_count;
  const char* texture;           // environment texture's name in the world bundle, null none
  // Fills (u, v) per vertex: the surface's reflection seen from the viewpoint.
  void (*envmap_texcoords)(const void* surface, const float* viewpoint, float* out);
  const void* surface;
};

struct DebugSphere {
  float x, y, z, radius;
};

struct RenderScene {
  Bundle* world_bundle;          // the city's world bundle: water and environment textures
  InstanceTable models;          // instances, shared meshes, item-to-mesh map, draw items

  float ambient[3];
  float light_colors[RENDER_MAX_LIGHTS][3];
  float light_directions[RENDER_MAX_LIGHTS][3];
  int32_t light_count;           // 0..4; the renderer then uses a white ambient
  BlobShadowStyle blob_shadow;

  float fog_color[3];
  float fog_start;               // world y of the fog planes
  float fog_end;

  float env_tint[3];
  int32_t env_map;               // string index in the world bundle, 0 none
  int32_t sky_instance;          // -1 none
  int32_t ground_instance;       // -1 none

  ShadowBatchBuffer* shadow_buffer;  // per frame
  Bundle* decal_textures;            // per frame

  // Per-frame lists, set before each frame.
  const ParticleQuad* particle_quads;
  int32_t particle_quad_count;
  const ShapeParticle* shape_particles;
  int32_t shape_particle_count;
  const SceneMesh* effect_shape_meshes;   // 8 per effect shape
  const int32_t* effect_shape_mesh_counts;
  int32_t effect_shape_count;             // shapes those two arrays hold; later shapes draw nothing
  const GuiDrawItem* overlay_items;
  int32_t overlay_item_count;
  int32_t pillarbox;             // confine the overlay to a centred 4:3 band
  const OverlayViewport* overlay_views;
  int32_t overlay_view_count;

  int32_t animated_sky_material; // material name index in the world bundle, 0 none
  float animated_sky_rates[2];   // u, v repeats per second

  DebugSphere debug_spheres[RENDER_MAX_DEBUG_SPHERES];
  int32_t debug_sphere_count;

  RenderWater water[RENDER_MAX_WATER];
  int32_t water_count;
};
