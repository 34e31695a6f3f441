#include "model/skinning.h"

#include <cstring>

#include "data/shape.h"
#include "model/instance.h"
#include "model/mirror.h"

int skin_matrices(const ModelInstance* instance, Mat4* out) {
  if (!instance || !instance->node_matrices || !instance->skeleton.nodes) return 0;
  int n = instance->skeleton.bone_count < SKIN_MAX_MATRICES ? (int)instance->skeleton.bone_count : SKIN_MAX_MATRICES;
  for (int k = 0; k < n; k++)
    mat4_multiply(&out[k], &instance->node_matrices[k], &instance->skeleton.nodes[k].bind_transform);
  return n;
}

void skin_matrices_mirror(const Skeleton* skel, Mat4* matrices, int n, Mat4* scratch) {
  for (int k = 0; k < n; k++) {
    int partner = mirror_partner(skel, k);
    scratch[k] = matrices[partner < n ? partner : k];
  }
  static const int flipped[6] = {1, 2, 3, 4, 8, 12};
  for (int k = 0; k < n; k++) {
    matrices[k] = scratch[k];
    for (int e : flipped) matrices[k].m[e] = -matrices[k].m[e];
  }
}

void skin_vertices(SkinState* state, const ShapeMeshList* mesh, const Mat4* matrices, int n) {
  if (!state || !mesh) return;
  uint32_t v = 0;
  for (uint32_t s = 0; s < mesh->mesh_count; s++) {
    const ShapeMesh* sm = &mesh->meshes[s];
    for (uint32_t i = 0; i < sm->vertex_count && v < state->vertex_count; i++, v++) {
      const float* p = &sm->positions[3 * i];
      const float* nrm = sm->normals ? &sm->normals[3 * i] : nullptr;
      const uint8_t* bones = &state->bone_bytes[4 * v];
      const float* weights = &state->weights[4 * v];
      float op[3] = {0.0f, 0.0f, 0.0f}, on[3] = {0.0f, 0.0f, 0.0f};
      for (int k = 0; k < 4; k++) {
        float w = weights[k];
        int b = bones[k];
        if (!(w > 0.0f) || b >= n) continue;
        const float* m = matrices[b].m;
        for (int r = 0; r < 3; r++) op[r] += w * (m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r]);
        if (nrm)
          for (int r = 0; r < 3; r++) on[r] += w * (m[r] * nrm[0] + m[4 + r] * nrm[1] + m[8 + r] * nrm[2]);
      }
      memcpy(&state->positions[3 * v], op, sizeof op);
      memcpy(&state->normals[3 * v], on, sizeof on);
    }
  }
}
