// Shadow geometry built on the processor every frame: decal shadows under instances, monster
// blobs and wall shadows, the block's sun-occlusion grid on the street, and the prism of
// shadow that neighbouring buildings throw on a building (used to darken its wall colours).
// The sun is fixed: light travels along (-1, 1, -1)/sqrt 3.
#pragma once
#include <cstdint>

#include "model/vec3.h"

#define SHADOW_SUN_COMPONENT 0.57735026f
#define SHADOW_FIRST_CAPACITY 64
#define SHADOW_GRID_ROWS 5
#define SHADOW_GRID_COLUMNS 22
#define SHADOW_GRID_MAX_OCCLUDERS 4
#define SHADOW_GRID_MAX_BUILDINGS 64
#define SHADOW_PRISM_MAX_ENTRIES 2

enum ShadowKind : int32_t {
  SHADOW_KIND_GROUND = 0,
  SHADOW_KIND_DECAL = 1,
  SHADOW_KIND_WALL = 2,
};

// The blob-shadow style of the world (texture, colour, alphas, darkening colour).
struct BlobShadowStyle {
  float color[3];
  float decal_alpha;
  float ground_alpha;
  float blob_alpha;
  float darken_color[3];
  const char* texture;
};

struct ShadowVertex {
  float x, y, z;
  float u, v;
  float r, g, b, a;
};

struct ShadowBatch {
  const char* texture;   // null for untextured
  int32_t kind;          // ShadowKind
  int32_t alpha_cut;     // drop fragments whose alpha is not above 1/255
  int32_t first_vertex;
  int32_t vertex_count;
};

// The frame's shadow triangles; the renderer only reads it.
struct ShadowBatchBuffer {
  ShadowVertex* vertices;
  int32_t vertex_count;
  int32_t vertex_capacity;
  ShadowBatch* batches;
  int32_t batch_count;
  int32_t batch_capacity;
};

struct DecalShadowParams {
  const char* texture;
  float intensity;
  float max_height;
  float full_height;
  float extra_projection_height;
  float rect[4];  // x0, y0, x1, y1
};

struct MonsterShadowState {
  int32_t ground_on;
  float ground_fade;
  float ground_x, ground_y, ground_height;
  int32_t wall_on;
  float wall_fade;
  float reference[3];
  float wall_box[6];  // minx, miny, minz, maxx, maxy, maxz
};

struct ShadowGridPoint {
  uint8_t occluder_count;
  uint8_t lit;
  uint8_t occluders[SHADOW_GRID_MAX_OCCLUDERS];
  float entry_heights[SHADOW_GRID_MAX_OCCLUDERS];
};

struct ShadowGrid {
  int32_t enabled;
  float dirty[4];  // x0, y0, x1, y1; empty when x0 > x1 or y0 > y1
  ShadowGridPoint points[SHADOW_GRID_ROWS][SHADOW_GRID_COLUMNS];
  int32_t building_count;
  float heights[SHADOW_GRID_MAX_BUILDINGS];
};

struct BuildingShadowPrism {
  int32_t side;
  float plane_a[4];      // x >= xa
  float plane_b[4];      // x <= xb
  float plane_slope[4];  // z <= zt + (x - xb)
  float front_limit;
  float side_limit;
  int32_t entry_count;
  float entries[SHADOW_PRISM_MAX_ENTRIES][4];  // face x, y0, y1, height
};

// Buffer record: zeroing, freeing, clearing and adding a quad (six vertices returned for the
// caller to fill; null when memory runs out).
void shadow_buffer_init(ShadowBatchBuffer* buffer);
void shadow_buffer_free(ShadowBatchBuffer* buffer);
void shadow_buffer_clear(ShadowBatchBuffer* buffer);
ShadowVertex* shadow_buffer_add_quad(ShadowBatchBuffer* buffer, const char* texture, int kind, int alpha_cut);
void shadow_sun_direction(Vec3* out);

void shadow_blob_style_init(BlobShadowStyle* style);
void shadow_decal_defaults(DecalShadowParams* params);

// A decal quad for an instance with axes X, Y, Z and translation T; 1 when one was added.
int shadow_emit_decal(ShadowBatchBuffer* buffer, const BlobShadowStyle* style, const DecalShadowParams* params,
                      const Vec3* x_axis, const Vec3* y_axis, const Vec3* z_axis, const Vec3* translation);

void shadow_monster_reset(MonsterShadowState* state);
// Boxes are six floats (minx, miny, minz, maxx, maxy, maxz) or null.
void shadow_monster_fade(MonsterShadowState* state, float dt, const float centre[3], const float reference[3],
                         float radius, int climbing, const float* wall_box, const float* roof_box);
void shadow_emit_monster(ShadowBatchBuffer* buffer, const BlobShadowStyle* style, const MonsterShadowState* state,
                         const Vec3* x_axis, const Vec3* y_axis, const Vec3* z_axis, float size);

// `boxes` holds six floats per building.
void shadow_grid_build(ShadowGrid* grid, int enabled, int building_count, const float* boxes);
void shadow_grid_set_height(ShadowGrid* grid, int building, const float box[6]);
void shadow_emit_grid(ShadowBatchBuffer* buffer, ShadowGrid* grid, const BlobShadowStyle* style);

void shadow_building_prism(BuildingShadowPrism* out, const float box[6], const float* caster_a,
                           const float* caster_b);
int shadow_darken_box(const BuildingShadowPrism* prism, const BlobShadowStyle* style, const float p[3], float c[3]);
int shadow_darken_top(const BuildingShadowPrism* prism, const BlobShadowStyle* style, const float p[3], float c[3]);
int shadow_darken(const BuildingShadowPrism* prism, const BlobShadowStyle* style, const float p[3], float c[3]);
