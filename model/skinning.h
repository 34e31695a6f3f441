// Processor skinning: the skinning matrices of a posed instance (node matrix times bind
// transform), their left/right mirror, and the skinned positions and normals of every vertex
// of a mesh with up to four influences each. The animation pass keeps an item's matrices and
// cloth particles in its SkinState; the vertices are made from them only for a drawn frame.
#pragma once
#include <cstdint>

#include "model/math.h"

struct ModelInstance;
struct ShapeMeshList;
struct SkinState;
struct Skeleton;

// Matrices beyond this many nodes are not built (bone indices are bytes).
enum { SKIN_MAX_MATRICES = 256 };

// S[k] = node matrix k x bind transform k for k below min(node count, 256); returns that count
// (0 for an instance without nodes or node matrices).
int skin_matrices(const ModelInstance* instance, Mat4* out);
// The same from the node matrices `nodes` of the instance's skeleton, for k below n.
void skin_matrices_from(const Skeleton* skel, const Mat4* nodes, int n, Mat4* out);
// The mirrored matrices: S[k] = X S[partner(k)] X for k below n, X negating the x axis;
// `scratch` holds n matrices.
void skin_matrices_mirror(const Skeleton* skel, Mat4* matrices, int n, Mat4* scratch);
// For every vertex of the mesh (submeshes in order): position = sum of w S[b] p, normal = sum of
// w (3x3 block of S[b]) n over the influences with w above 0 and b below n; a submesh without
// normals leaves its normals at 0. Writes the state's positions and normals.
void skin_vertices(SkinState* state, const ShapeMeshList* mesh, const Mat4* matrices, int n);

// Keeps what this refresh skins from, the instance's node matrices and its mirror flag, for
// the next drawn frame; the cloth particles kept by an earlier refresh are superseded (skinning
// writes every vertex). When no room can be made for them the vertices are skinned at once.
void skin_state_keep_pose(SkinState* state, const ModelInstance* instance, const ShapeMeshList* mesh);
// Keeps the cloth's particle positions and normals (the instance's own space) for the next
// drawn frame. Nothing is kept for a cloth without particles.
void skin_state_keep_cloth(SkinState* state);
// Makes the vertices the last refreshes asked for: skins them with the skinning matrices of
// the kept pose (the instance gives the bind transforms and mirror partners), then moves every
// vertex that follows a particle onto it (its position and normal). `farthest`, when given,
// receives the largest distance between such a vertex's skinned place and its particle (0 when
// no cloth was pending). Returns 1 when anything was written.
int skin_state_apply(SkinState* state, const ModelInstance* instance, const ShapeMeshList* mesh, float* farthest);
