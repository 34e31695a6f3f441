// Processor skinning: the skinning matrices of a posed instance (node matrix times bind
// transform), their left/right mirror, and the skinned positions and normals of every vertex
// of a mesh with up to four influences each.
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
// The mirrored matrices: S[k] = X S[partner(k)] X for k below n, X negating the x axis;
// `scratch` holds n matrices.
void skin_matrices_mirror(const Skeleton* skel, Mat4* matrices, int n, Mat4* scratch);
// For every vertex of the mesh (submeshes in order): position = sum of w S[b] p, normal = sum of
// w (3x3 block of S[b]) n over the influences with w above 0 and b below n; a submesh without
// normals leaves its normals at 0. Writes the state's positions and normals.
void skin_vertices(SkinState* state, const ShapeMeshList* mesh, const Mat4* matrices, int n);
