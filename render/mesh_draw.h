// Mesh and submesh drawing: each submesh's material decides its GL state (culling, texture
// and wrap, blending and alpha test, overlay layer, sphere-mapped reflection, texture
// animation). Static scene meshes are drawn from vertex buffer objects built on first use;
// GORVATH_NOVBO or a GL without buffer objects gives client arrays.
#pragma once
#include <cstdint>

#include "model/math.h"

struct RenderState;
struct SceneMesh;
struct ShapeMesh;
struct SkinState;

// A translucent submesh held back while ambient occlusion runs.
struct DeferredSubmesh {
  Mat4 modelview;
  const SceneMesh* mesh;
  const SkinState* skin;
  uint32_t submesh;
  uint32_t vertex_base;
};

// Cached bounding sphere of one scene mesh (valid while the submesh array and count match).
struct MeshBounds {
  const ShapeMesh* meshes;
  uint32_t mesh_count;
  float centre[3];
  float radius;
};

struct SubmeshBuffers {
  uint32_t vertex_buffer;
  uint32_t index_buffer;
  int32_t revision;
  uint32_t vertex_count;
  uint32_t triangle_count;
  const float* positions;
  const float* normals;
  const float* texcoords;
  const float* colors;
  const uint32_t* triangles;
  uint64_t normals_offset;
  uint64_t texcoords_offset;
  uint64_t colors_offset;
};

// A run of a submesh's triangle list: `count` indices from index `first`.
struct IndexRange {
  uint32_t first;
  uint32_t count;
};

struct MeshBufferSet {
  const ShapeMesh* meshes;
  uint32_t mesh_count;
  SubmeshBuffers* submeshes;
};

// Draws every submesh of a mesh with the current modelview, the first-drawn one first.
void render_draw_mesh(RenderState* state, const SceneMesh* mesh, const SkinState* skin, double seconds);
// The same, leaving out the submeshes whose flag in `skip` is set (null: none).
void render_draw_mesh_skipping(RenderState* state, const SceneMesh* mesh, const SkinState* skin, double seconds,
                               const uint8_t* skip);
// Makes room in the held-back list for `more` submeshes, growing it to 256 entries at its first
// use and doubling; 0, or -1 when it cannot grow, after which it is not tried again until the
// next frame's instance pass.
int render_hold_back_room(RenderState* state, int32_t more);
// Draws one submesh; also used for the held-back list.
void render_draw_submesh(RenderState* state, const SceneMesh* mesh, const SkinState* skin, uint32_t submesh,
                         uint32_t vertex_base, double seconds);
// Draws only the given runs of one submesh's triangles, with the submesh's state set once.
void render_draw_submesh_ranges(RenderState* state, const SceneMesh* mesh, uint32_t submesh,
                                const IndexRange* ranges, uint32_t range_count, double seconds);
// Deletes the vertex and index buffers of one buffer set, frees it and zeroes the record.
void render_free_buffer_set(MeshBufferSet* set);
// Deletes every vertex and index buffer of the state and frees the buffer sets.
void render_free_buffers(RenderState* state);
// 1 when draws use vertex buffer objects (probed once per run).
int render_buffers_available();
