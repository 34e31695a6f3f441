/*
 * Reflects poses and node matrices by swapping paired nodes and flipping signs. Each node takes
 * its partner's position and rotation, with one axis negated on the parent's side and one on its
 * own; the skeleton's names and links decide which axes and which partner.
 */
#include "model/mirror.h"

#include <cstdlib>
#include <cstring>

#include "data/names.h"
#include "model/instance.h"
#include "model/skeleton.h"

namespace {

int valid(const Skeleton* skel, int node) { return skel && node >= 0 && (uint32_t)node < skel->bone_count; }

}  // namespace

int mirror_node_axis(const Skeleton* skel, int node) {
  if (!valid(skel, node)) return 2;
  const char* name = skel->nodes[node].name ? skel->nodes[node].name : "";
  return names_ends_with_nocase(name, "Bip01") || names_ends_with_nocase(name, "Lift_Node") ? 1 : 2;
}

// A node without a valid parent gets axis 0, the same row that mirror_node_matrix negates.
int mirror_parent_axis(const Skeleton* skel, int node) {
  if (!valid(skel, node)) return 0;
  int parent = skel->nodes[node].parent;
  return valid(skel, parent) ? mirror_node_axis(skel, parent) : 0;
}

int mirror_partner(const Skeleton* skel, int node) {
  if (!valid(skel, node)) return node;
  int partner = skel->nodes[node].mirror_partner;
  return valid(skel, partner) ? partner : node;
}

void mirror_node_matrix(const Mat4* m, int axis, Mat4* out) {
  if (out != m) *out = *m;
  // An element in both row 0 and the chosen column flips twice and keeps its sign: with axis 2,
  // m[0] changes but m[8] does not.
  for (int c = 0; c < 4; c++) out->m[4 * c] = -out->m[4 * c];
  for (int r = 0; r < 4; r++) out->m[4 * axis + r] = -out->m[4 * axis + r];
}

void mirror_pose_bone(const Skeleton* skel, int node, const PoseBone* partner, PoseBone* out) {
  int p = mirror_parent_axis(skel, node);
  int a = mirror_node_axis(skel, node);
  PoseBone in = *partner;
  for (int k = 0; k < 3; k++) out->position[k] = k == p ? -in.position[k] : in.position[k];
  Mat4 n;
  Vec3 zero = {0.0f, 0.0f, 0.0f};
  mat4_from_quat_translation(&n, &zero, &in.rotation);
  // M' = Dp N Da, read as a column-major Mat3 (element 3c + r is M'(r, c)).
  Mat3 m;
  for (int c = 0; c < 3; c++)
    for (int r = 0; r < 3; r++) {
      float v = n.m[4 * c + r];
      // One row and one column flip, so the determinant stays 1 and the result is still a rotation
      // that quat_from_mat3 can read.
      if (r == p) v = -v;
      if (c == a) v = -v;
      m.m[3 * c + r] = v;
    }
  Quat q;
  quat_from_mat3(&m, &q);
  // The conjugate undoes the transpose between the Mat4 and Mat3 quaternion conventions.
  out->rotation = Quat{-q.x, -q.y, -q.z, q.w};
}

void mslot_mirror_pose(const ModelInstance* instance, PoseBone* pose) {
  if (!instance || !pose) return;
  const Skeleton* skel = &instance->skeleton;
  uint32_t n = skel->bone_count;
  if (n == 0) return;
  // Partners read each other: with nodes 3 and 5 paired, pose[3] is overwritten before pose[5]
  // needs its old value. When the copy can't be allocated, the pose stays unmirrored.
  PoseBone* copy = (PoseBone*)malloc(sizeof(PoseBone) * n);
  if (!copy) return;
  memcpy(copy, pose, sizeof(PoseBone) * n);
  for (uint32_t i = 0; i < n; i++) mirror_pose_bone(skel, (int)i, &copy[mirror_partner(skel, (int)i)], &pose[i]);
  free(copy);
}
