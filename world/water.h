// Water surfaces of a block: rectangular height fields over a regular grid, simulated as a
// damped two-dimensional wave equation, stirred by up to 16 scripted wave emitters and by
// splashes, with the queries the monsters ask (is a box in the water, the water level, the
// basin floor under a point) and the arrays the renderer draws with an environment-map
// reflection. A flat two-by-two surface (the early-loaded water of a later block) is never
// simulated.
//
// Everything is allocated once by water_create; stepping allocates nothing.
#pragma once
#include <cstdint>

#include "data/props.h"

#define WATER_MAX_COUNT 1024        // columns and rows of one surface
#define WATER_MAX_EMITTERS 16
#define WATER_OSCILLATORS 5
#define WATER_TEXTURE_SIZE 64       // 63 characters kept
#define WATER_STEP (1.0f / 30.0f)   // the fixed tick the building update steps surfaces with
// The water level and the basin floor's depth are ground a monster stands on: each is held
// within this many units either way, so that the floor under a monster in the water is never
// more than 144 units from the street, the height of the tallest building (48 storeys of 3).
#define WATER_HEIGHT_MAX 72.0f

enum WaveEmitterKind { WAVE_CYLINDER = 0, WAVE_BOX = 1 };

// Value at time t: amplitude x sin(frequency x t + phase) + offset.
struct WaveOscillator {
  float frequency;
  float phase;
  float amplitude;
  float offset;
};

// A cylinder uses oscillators 0 (depth), 1 (radius), 2 and 3 (centre x, y); a box 0 (depth),
// 1 and 2 (half sizes), 3 and 4 (centre x, y). Centres are relative to the surface centre.
struct WaveEmitter {
  int32_t kind;
  WaveOscillator oscillators[WATER_OSCILLATORS];
};

struct WaterDef {
  int32_t columns;            // "NumCols", 1 .. 1024
  int32_t rows;               // "NumRows", 1 .. 1024
  float tile_size;            // "TileSize"
  float origin[3];            // "Origin"
  float damping;              // "Damp"
  float wave_speed;           // "WaveSpeed"
  int32_t floor_given;        // 1 when "MinGroundHeight" exists
  float floor_depth;          // "MinGroundHeight"
  float floor_x_scale;        // "MinGroundHeightXScale"
  float floor_y_scale;        // "MinGroundHeightYScale"
  char texture[WATER_TEXTURE_SIZE];  // "Texture|EnvMap"
  int32_t emitter_count;
  WaveEmitter emitters[WATER_MAX_EMITTERS];  // "WaveList": the cylinders, then the boxes
};

struct WaterSurface {
  int32_t vertex_columns;     // columns + 1 (2 for a flat surface)
  int32_t vertex_rows;        // rows + 1 (2 for a flat surface)
  float tile_size;
  float half_width, half_depth;
  float shore_half_width, shore_half_depth;
  float floor_depth;
  float damping, wave_speed;
  float centre[3];            // centre[2] is the water level
  int32_t flat;
  int32_t emitter_count;
  WaveEmitter emitters[WATER_MAX_EMITTERS];
  float* positions;           // local (x, y) per vertex
  float* heights[2];          // current and previous height per vertex
  float* normals;             // 3 per vertex
  float* vertices;            // 3 per vertex, world positions for drawing
  float* texcoords;           // (u, v) per vertex
  uint32_t* indices;          // 3 per triangle
  int32_t triangle_count;
  float clock;
  char texture[WATER_TEXTURE_SIZE];
};

// Reads the definition: 0, or -1 when out is null, the set is empty, "NumCols" or "NumRows"
// is missing or a count lies outside 1 .. 1024.
int water_def_load(PropertySet set, WaterDef* out);
// A new surface (offset may be null), or null for a null or out-of-range definition or when
// memory runs out (nothing is left allocated then).
WaterSurface* water_create(const WaterDef* def, const float* offset, int flat);
void water_destroy(WaterSurface* surface);
void water_rebuild_vertices(WaterSurface* surface);
// Advances the surface by dt; nothing for a null surface or dt <= 0.
void water_update(WaterSurface* surface, float dt);
void water_set_time(WaterSurface* surface, float t);
float water_time(const WaterSurface* surface);
// A dent at a world position: never raises the water; the wave step spreads it.
void water_splash(WaterSurface* surface, const float* position, float radius, float depth);
void water_splash_local(WaterSurface* surface, float x, float y, float radius, float depth);
int water_contains_xy(const WaterSurface* surface, float x, float y);
// 1 when the box (centre point, half extents) touches the water volume, which reaches from
// height 0 up to the water level.
int water_box_overlaps(const WaterSurface* surface, const float* point, const float* half_extents);
float water_base_level(const WaterSurface* surface);
// The basin floor under (x, y): the floor depth inside the shore rectangle, rising linearly to
// the water level at the edge; the water level outside.
float water_height_at(const WaterSurface* surface, float x, float y);
int32_t water_vertex_columns(const WaterSurface* surface);
int32_t water_vertex_rows(const WaterSurface* surface);
int32_t water_vertex_count(const WaterSurface* surface);
const float* water_vertices(const WaterSurface* surface);
const float* water_normals(const WaterSurface* surface);
const float* water_texcoords(const WaterSurface* surface);
const uint32_t* water_indices(const WaterSurface* surface, int32_t* count);
const char* water_texture_name(const WaterSurface* surface);
// The reflected view direction of every vertex as environment-map coordinates (u, v) into out.
void water_envmap_texcoords(const WaterSurface* surface, const float* viewpoint, float* out);
