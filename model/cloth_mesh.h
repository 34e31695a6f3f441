// Cloth lookups by rest position, and the binding of a static shape's strip piece to the cloth
// particles so that the simulated cloth can be drawn.
#pragma once
#include <cstdint>

#include "model/cloth.h"

// One shape piece drawn over cloth particles.
struct ClothMesh {
  uint16_t material;
  uint32_t vertex_count;
  uint32_t* vertex_map;     // global particle number per strip vertex
  float* texcoords;         // 2 per strip vertex, or null
  int32_t triangle_count;
  uint32_t* triangles;      // 3 strip-vertex numbers each
};

// Limits of the shape layout the binding reads.
enum : uint32_t {
  CLOTH_SHAPE_MAX_PIECES = 4096,
  CLOTH_SHAPE_MAX_VERTICES = 65536,
};

// The particle whose rest position is nearest the point (the lowest number on ties), or -1.
int cloth_nearest_vertex(const ClothObject* cloth, const Vec3* point);
// 1 when a cloth triangle has its corners at the three points (any order), with the matching
// particles written in point order; else the nearest particle of each point and 0. 0 without
// writing when a pointer is null.
int cloth_find_triangle(const ClothObject* cloth, const Vec3 points[3], int32_t out[3]);
// The number of pieces of a little-endian static shape's header area, or -1.
int shape_piece_count(const uint8_t* header, uint32_t header_length);
// Binds shape piece k to cloth piece k: 0, or -1 with the record cleared.
int cloth_mesh_bind(const ClothObject* cloth, int piece, const uint8_t* header, uint32_t header_length,
                    const uint8_t* data, uint32_t data_length, ClothMesh* out);
void cloth_mesh_free(ClothMesh* mesh);
