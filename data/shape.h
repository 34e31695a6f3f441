// Shape items (bundle item types 0 and 17) decoded into flat submesh arrays: the PS2 strips
// with their attribute streams and the Wii interleaved vertices with their display lists.
#pragma once
#include <cstdint>

struct BundleItem;

// One decoded submesh. Every array is malloc'ed and belongs to the list that holds the mesh.
struct ShapeMesh {
  uint32_t material;        // the material's name (string index in the bundle)
  uint32_t vertex_count;
  uint32_t triangle_count;
  float* positions;         // 3 per vertex, always present
  float* normals;           // 3 per vertex, or null
  float* texcoords;         // 2 per vertex, or null
  float* colors;            // 4 per vertex (red, green, blue, alpha in 0..1), or null
  uint8_t* bone_indices;    // 4 per vertex, skinned shapes only, else null
  float* bone_weights;      // 4 per vertex, skinned shapes only, else null
  uint32_t* triangles;      // 3 vertex indices per triangle, or null
  int32_t blend_class;      // 0 after decoding; 1 translucent overlay, 2 alpha-tested
  int32_t revision;         // 0 after decoding; bumped by owners that rewrite the arrays
};

struct ShapeMeshList {
  ShapeMesh* meshes;
  uint32_t mesh_count;
  uint32_t first_mesh;      // the submesh drawn first; 0 after decoding
};

enum {
  SHAPE_STATIC_RECORD = 80,
  SHAPE_SKINNED_RECORD = 88,
  SHAPE_WII_DL_DESCRIPTOR = 20,
  SHAPE_WII_VERTEX_DESCRIPTOR = 24,
};

// Clears the list and decodes every usable submesh of a static (0) or skinned (17) shape
// item into it. 0, or -1 (list empty) for another item type or a Wii header under 4 bytes.
// Submeshes that cannot be decoded are left out.
int shape_decode(const BundleItem* item, ShapeMeshList* list);

// Frees every array of every mesh and the mesh array, and clears the list.
void mesh_list_free(ShapeMeshList* list);
