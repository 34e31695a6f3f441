// Merged static geometry: the opaque submeshes of draw items that stay where they are
// (buildings, props, the block's fixed models) are gathered, transformed to world space, into
// one mesh per material state, each item's triangles a run of its index list. A batch's
// material state is set once a frame and the runs of its visible items drawn as a few index
// ranges, so that a block of thousands of items takes a few dozen state changes. A batch is
// drawn with the camera's modelview alone and gives the picture its items give: the same
// material, texture, colours and normals, and the same positions; an item's run is drawn when
// the item itself would be (the same bounding-sphere test), so the triangle count is the same.
//
// Opaque submeshes drawn out of list order give the list order's picture except where faces of
// two of them lie in one plane and meet: there the depth test keeps whichever came first. Where
// the batches (drawn in the order of their keys, before the items of their segment drawn one by
// one) would draw two such faces in another order than the list's, both items are drawn one by
// one, in list order (skinned and posed items, which move every frame, are not looked at; an
// item changed since is looked at where it stood when the batches were made). The merged
// corners are placed on the CPU and may round otherwise than the GL's: a pixel on a line where
// two faces cross or meet at an angle can fall to the other face. A submesh that blends gives
// another picture in another order: one that comes earlier in the draw list and is drawn in
// place (not held back for ambient occlusion) must be drawn before the opaque geometry that
// follows it.
// Such items split the draw list into segments; a batch holds the items of one segment and is
// drawn at the start of its segment, so that it comes after every blending item before it.
//
// What stays per item: skinned items, hidden ones, the ground and the sky box, instances with
// their own ambient colour or posed every frame, every submesh that blends or is not fully
// opaque (so that the translucent order and the hold-back for ambient occlusion stay), and the
// items whose mesh has a submesh that blends in place (they end a segment). An item whose mesh,
// matrix or instance changes after it was merged is drawn per item from then on, and the
// batches are made again without it.
#pragma once
#include <cstdint>

#include "model/instance.h"
#include "render/mesh_draw.h"

struct RenderState;

enum {
  STATIC_BATCH_CELL = 128,            // world units: the side of the areas a batch's runs are ordered by
  STATIC_BATCH_MAX_VERTICES = 1 << 20, // vertices per batch at most; a full batch starts another
};

// One item's share of a batch: its triangles are a run of the batch's index list, drawn when
// the item is in view.
struct StaticCell {
  uint32_t first_index;
  uint32_t index_count;
  int32_t item;              // the draw item
};

struct StaticBatch {
  SceneMesh mesh;            // one submesh, world space; drawn with the camera's modelview
  ShapeMesh shape;
  MeshBufferSet buffers;     // its vertex buffers
  uint32_t first_cell;       // its runs in StaticBatches::cells, in index order
  uint32_t cell_count;
  uint32_t segment;          // the part of the draw list whose items it holds
};

// What an item looked like when the batches were made.
struct StaticItemSeen {   // no padding between fields: records are compared bytewise
  const SkinState* skin;
  Mat4 matrix;
  uint32_t mesh;
  int32_t instance;
  int32_t node;
  int32_t hidden;
  int32_t posed_every_frame;
  int32_t ambient_override;
};

// What a mesh looked like when the batches were made.
struct StaticMeshSeen {
  const ShapeMesh* meshes;
  uint32_t mesh_count;
  uint64_t signature;        // of the submeshes' arrays, counts and revisions
  uint32_t skip_at;          // where the mesh's submesh flags start in skip
  int32_t changed;           // 1 once it changed: its items are no longer merged
  uint8_t in_place_blend[2]; // 1 when a submesh blends where it is drawn, without and with
                             // ambient occlusion (which holds translucent ones back)
  uint32_t held_back;        // its submeshes that ambient occlusion holds back
};

struct StaticBatches {
  StaticBatch* batches;
  uint32_t batch_count;
  StaticCell* cells;
  uint32_t cell_count;
  IndexRange* ranges;        // a frame's visible index ranges of one batch (one per run at most)
  StaticItemSeen* seen;      // per draw item
  uint8_t* merged;           // per draw item: 1 when its mergeable submeshes are in batches
  uint8_t* moved;            // per draw item: 1 once it changed after being seen
  uint8_t* ends_segment;     // per draw item: its mesh blends in place (as the batches were made)
  uint32_t* segment;         // per draw item: the segment it lies in
  uint8_t* in_view;          // per draw item, for one frame: 0 not tested yet, 1 out of view, 2 in view
  uint32_t item_count;
  StaticMeshSeen* meshes;    // per scene mesh
  uint32_t mesh_count;
  uint8_t* skip;             // per submesh of every mesh: 1 when merged items leave it to a batch
  uint32_t skip_count;
  int32_t* residual;         // draw items still drawn one by one (not hidden, not the ground or sky)
  uint32_t residual_count;
  int32_t valid;             // 1 while the batches match the scene
  int32_t occlusion;         // the ambient occlusion switch the segments were made for
  uint32_t rebuilds;         // times the batches were made (for tests and measurements)
};

// Brings the batches of the state's scene up to date with its draw list and the state's
// occlusion switch, making them again when an item or mesh changed since they were made (with
// the state's merge_off switch on it does nothing and every item is drawn one by one). 0, or -1
// when merging is not possible (no memory): then every item is drawn one by one.
int static_batches_update(RenderState* state);
// 1 when ambient occlusion holds the submesh back until after everything (it is translucent):
// the mesh draw holds it back, and the batches make room for it.
int held_back_by_occlusion(const Bundle* bundle, const ShapeMesh* sm);
// Frees the batches, their buffers and the records of what was seen.
void static_batches_free(RenderState* state);
// The batch whose mesh `mesh` is, or null when it is none of them.
StaticBatch* static_batch_of_mesh(RenderState* state, const SceneMesh* mesh);
