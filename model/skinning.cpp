/*
 * Skins vertices in two stages. A refresh copies the posed node matrices, and then the cloth
 * particles, into the SkinState; a later apply turns those copies into matrices, mirrors them if
 * asked, blends the vertices and lays the cloth over them. The pose must be kept before the cloth,
 * because keeping a pose cancels pending cloth. The matrix scratch is shared by every SkinState,
 * so its contents last only for one call.
 */
#include "model/skinning.h"

#include <cstdlib>
#include <cstring>

#include <emmintrin.h>

#include "data/shape.h"
#include "model/cloth.h"
#include "model/instance.h"
#include "model/mirror.h"
#include "model/vec3.h"

namespace {

// Scratch of the deferred skinning (one thread; not re-entered).
Mat4 g_matrices[SKIN_MAX_MATRICES];
Mat4 g_mirror[SKIN_MAX_MATRICES];

// x, y and z of a register into three floats.
inline void store3(float* out, __m128 v) {
  // Two stores, eight bytes and four, because a four-float store would spill into the next vertex
  // and, at the last one, past the array.
  _mm_storel_pi((__m64*)out, v);
  _mm_store_ss(out + 2, _mm_movehl_ps(v, v));
}

}  // namespace

void skin_matrices_from(const Skeleton* skel, const Mat4* nodes, int n, Mat4* out) {
  for (int k = 0; k < n; k++) mat4_multiply(&out[k], &nodes[k], &skel->nodes[k].bind_transform);
}

int skin_matrices(const ModelInstance* instance, Mat4* out) {
  if (!instance || !instance->node_matrices || !instance->skeleton.nodes) return 0;
  int n = instance->skeleton.bone_count < SKIN_MAX_MATRICES ? (int)instance->skeleton.bone_count : SKIN_MAX_MATRICES;
  skin_matrices_from(&instance->skeleton, instance->node_matrices, n, out);
  return n;
}

void skin_matrices_mirror(const Skeleton* skel, Mat4* matrices, int n, Mat4* scratch) {
  for (int k = 0; k < n; k++) {
    int partner = mirror_partner(skel, k);
    // Partners usually point at each other, so writing in place would overwrite a matrix its
    // partner still needs. A partner at or above n has no matrix (bone 300 when n is 256), and the
    // bone then mirrors its own.
    scratch[k] = matrices[partner < n ? partner : k];
  }
  // The elements with exactly one index on x: the rest of column 0 (1, 2, 3) and the rest of row 0
  // (4, 8, 12). Element 0 would be negated twice and so keeps its sign; a translation x of 5
  // becomes -5.
  static const int flipped[6] = {1, 2, 3, 4, 8, 12};
  for (int k = 0; k < n; k++) {
    matrices[k] = scratch[k];
    for (int e : flipped) matrices[k].m[e] = -matrices[k].m[e];
  }
}

// The vertex loop works on whole matrix columns in SSE registers (SSE2 is the x86-64 baseline).
// Each lane sums its products in the same order as the per-component formula
// ((c0 x + c1 y) + c2 z) + c3, then w times that is added to the running sum, so the results are
// the same bits as the plain loop's.
void skin_vertices(SkinState* state, const ShapeMeshList* mesh, const Mat4* matrices, int n) {
  if (!state || !mesh) return;
  uint32_t v = 0;
  const uint32_t total = state->vertex_count;
  for (uint32_t s = 0; s < mesh->mesh_count && v < total; s++) {
    const ShapeMesh* sm = &mesh->meshes[s];
    // i restarts with each submesh while v runs on through the state. With 100 state vertices and
    // two submeshes of 60, the second is cut to 40.
    const uint32_t end = sm->vertex_count < total - v ? sm->vertex_count : total - v;
    for (uint32_t i = 0; i < end; i++, v++) {
      const float* p = &sm->positions[3 * i];
      const uint8_t* bones = &state->bone_bytes[4 * v];
      const float* weights = &state->weights[4 * v];
      const __m128 px = _mm_set1_ps(p[0]), py = _mm_set1_ps(p[1]), pz = _mm_set1_ps(p[2]);
      const float* nrm = sm->normals ? &sm->normals[3 * i] : nullptr;
      const __m128 nx = _mm_set1_ps(nrm ? nrm[0] : 0.0f), ny = _mm_set1_ps(nrm ? nrm[1] : 0.0f);
      const __m128 nz = _mm_set1_ps(nrm ? nrm[2] : 0.0f);
      __m128 op = _mm_setzero_ps(), on = _mm_setzero_ps();
      for (int k = 0; k < 4; k++) {
        const float w = weights[k];
        const int b = bones[k];
        // Written as a negation so that a weight that is no number is skipped too. A skipped
        // weight is not shared out among the others, and with n at 0 every vertex lands on the
        // origin.
        if (!(w > 0.0f) || b >= n) continue;
        const float* m = matrices[b].m;
        const __m128 c0 = _mm_loadu_ps(m), c1 = _mm_loadu_ps(m + 4), c2 = _mm_loadu_ps(m + 8);
        const __m128 c3 = _mm_loadu_ps(m + 12), ww = _mm_set1_ps(w);
        const __m128 tp =
            _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, px), _mm_mul_ps(c1, py)), _mm_mul_ps(c2, pz)), c3);
        op = _mm_add_ps(op, _mm_mul_ps(ww, tp));
        if (!nrm) continue;  // a submesh without normals leaves them at 0
        // A normal is a direction, so the translation column c3 stays out. The blended sum is not
        // scaled back to unit length.
        const __m128 tn = _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, nx), _mm_mul_ps(c1, ny)), _mm_mul_ps(c2, nz));
        on = _mm_add_ps(on, _mm_mul_ps(ww, tn));
      }
      store3(&state->positions[3 * v], op);
      store3(&state->normals[3 * v], on);
    }
  }
}

void skin_state_keep_pose(SkinState* state, const ModelInstance* instance, const ShapeMeshList* mesh) {
  if (!state) return;
  int n = 0;
  if (instance && instance->node_matrices && instance->skeleton.nodes)
    n = instance->skeleton.bone_count < SKIN_MAX_MATRICES ? (int)instance->skeleton.bone_count : SKIN_MAX_MATRICES;
  if (n > state->kept_node_room) {
    Mat4* grown = (Mat4*)realloc(state->kept_nodes, (size_t)n * sizeof(Mat4));
    if (!grown) {
      // The old buffer is too small for this pose, so it is skinned now, while the instance still
      // holds it. Clearing both flags stops a later apply from laying an older pose or cloth over
      // the result.
      n = skin_matrices(instance, g_matrices);
      if (instance && instance->mirrored && n > 0) skin_matrices_mirror(&instance->skeleton, g_matrices, n, g_mirror);
      skin_vertices(state, mesh, g_matrices, n);
      state->skin_pending = 0;
      state->cloth_pending = 0;
      return;
    }
    state->kept_nodes = grown;
    state->kept_node_room = n;
  }
  if (n > 0) memcpy(state->kept_nodes, instance->node_matrices, (size_t)n * sizeof(Mat4));
  state->kept_node_count = n;
  state->kept_mirrored = instance && instance->mirrored;
  state->skin_pending = 1;
  state->cloth_pending = 0;
}

void skin_state_keep_cloth(SkinState* state) {
  if (!state || !state->cloth) return;
  const int particles = cloth_vertex_count(state->cloth);
  if (particles <= 0) return;
  if (particles > state->kept_particle_room) {
    // One block holds all positions and then all normals: for 10 particles the normals start at
    // float 30. The split follows the particle count and not the room, so readers must use the
    // count stored with it.
    float* grown = (float*)realloc(state->kept_particles, 6 * (size_t)particles * sizeof(float));
    if (!grown) return;
    state->kept_particles = grown;
    state->kept_particle_room = particles;
  }
  cloth_local_output(state->cloth, state->kept_particles, state->kept_particles + 3 * (size_t)particles);
  state->kept_particle_count = particles;
  state->cloth_pending = 1;
}

int skin_state_apply(SkinState* state, const ModelInstance* instance, const ShapeMeshList* mesh, float* farthest) {
  if (farthest) *farthest = 0.0f;
  if (!state) return 0;
  int wrote = 0;
  if (state->skin_pending) {
    int n = state->kept_node_count;
    // The bind transforms come from the instance as it is now, so its skeleton must still have a
    // bone for each kept matrix; otherwise none is used.
    if (n > 0 && !(instance && instance->skeleton.nodes && (int)instance->skeleton.bone_count >= n)) n = 0;
    if (n > 0) skin_matrices_from(&instance->skeleton, state->kept_nodes, n, g_matrices);
    if (state->kept_mirrored && n > 0) skin_matrices_mirror(&instance->skeleton, g_matrices, n, g_mirror);
    skin_vertices(state, mesh, g_matrices, n);
    state->skin_pending = 0;
    wrote = 1;
  }
  if (state->cloth_pending && state->cloth_map) {
    const int particles = state->kept_particle_count;
    const float* cp = state->kept_particles;
    const float* cn = state->kept_particles + 3 * (size_t)particles;
    float most = 0.0f;
    for (uint32_t v = 0; v < state->vertex_count; v++) {
      const int32_t p = state->cloth_map[v];
      if (p < 0 || p >= particles) continue;
      float* pos = &state->positions[3 * v];
      const float* to = &cp[3 * (size_t)p];
      if (farthest) {
        // Measured before the copy below, while pos still holds the place the vertex had without
        // the cloth.
        const float d = vec3_length(Vec3{pos[0] - to[0], pos[1] - to[1], pos[2] - to[2]});
        if (d > most) most = d;
      }
      memcpy(pos, to, 3 * sizeof(float));
      memcpy(&state->normals[3 * v], &cn[3 * (size_t)p], 3 * sizeof(float));
    }
    if (farthest) *farthest = most;
    wrote = 1;
  }
  state->cloth_pending = 0;
  return wrote;
}
