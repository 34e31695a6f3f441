/*
 * Bends leg chains on a frame's node matrices so that their ends meet given targets. For each
 * record the leg chains are looked up once by node name, then measured on every call, handed to
 * the record's callback for weights and targets, and solved one leg after the other. Both solvers
 * keep a copy of the old pose, build the fully solved pose from triangle angles, blend towards it
 * by the weight and finally carry the remaining descendants along. They rely on parents standing
 * before their children in the skeleton and on node matrices free of scale.
 */
#include "model/foot_ik.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "common/trace.h"
#include "model/instance.h"

namespace {

// TINY bounds lengths and the squared sine of the knee bend. Weights above FULL_WEIGHT count as 1,
// which selects the exact path without any slerp.
const float TINY = 0.000001f;
const float NORMALISE_MIN = 1e-12f;
const float FULL_WEIGHT = 0.999f;
const float SWING_MIN = 0.001f;

Vec3 v_add(Vec3 a, Vec3 b) { return Vec3{a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 v_sub(Vec3 a, Vec3 b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 v_scale(Vec3 a, float s) { return Vec3{a.x * s, a.y * s, a.z * s}; }
float v_dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float v_len(Vec3 a) { return sqrtf(v_dot(a, a)); }
Vec3 v_cross(Vec3 a, Vec3 b) {
  return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Divided by its length when that is above 1e-12, else unchanged.
Vec3 v_unit(Vec3 a) {
  float len = v_len(a);
  return len > NORMALISE_MIN ? v_scale(a, 1.0f / len) : a;
}

// Matrices are column-major: the three axes start at elements 0, 4 and 8, and the position sits in
// 12..14.
Vec3 translation(const Mat4* m) { return Vec3{m->m[12], m->m[13], m->m[14]}; }
void set_translation(Mat4* m, Vec3 p) {
  m->m[12] = p.x;
  m->m[13] = p.y;
  m->m[14] = p.z;
}

// Copies the upper 3x3 part; the column stride changes from 4 to 3, so element 4 (the y axis's x)
// lands in element 3.
void get_block(const Mat4* m, Mat3* out) {
  for (int c = 0; c < 3; c++)
    for (int r = 0; r < 3; r++) out->m[3 * c + r] = m->m[4 * c + r];
}
void set_block(Mat4* m, const Mat3* b) {
  for (int c = 0; c < 3; c++)
    for (int r = 0; r < 3; r++) m->m[4 * c + r] = b->m[3 * c + r];
}

// The product applies b first and a second. A factor on the left therefore turns in world space,
// one on the right in the bone's own frame; both solvers depend on this order.
Mat3 m3_mul(const Mat3& a, const Mat3& b) {
  Mat3 out;
  for (int c = 0; c < 3; c++)
    for (int r = 0; r < 3; r++) {
      float sum = 0.0f;
      for (int k = 0; k < 3; k++) sum += a.m[3 * k + r] * b.m[3 * c + k];
      out.m[3 * c + r] = sum;
    }
  return out;
}
// For a pure rotation the transpose is also the inverse, which is how rigid_inverse and the swing
// in ik_solve_4bone use it.
Mat3 m3_transpose(const Mat3& a) {
  Mat3 out;
  for (int c = 0; c < 3; c++)
    for (int r = 0; r < 3; r++) out.m[3 * c + r] = a.m[3 * r + c];
  return out;
}
Vec3 m3_apply(const Mat3& a, Vec3 v) {
  return Vec3{a.m[0] * v.x + a.m[3] * v.y + a.m[6] * v.z, a.m[1] * v.x + a.m[4] * v.y + a.m[7] * v.z,
              a.m[2] * v.x + a.m[5] * v.y + a.m[8] * v.z};
}
Mat3 m3_identity() { return Mat3{{1, 0, 0, 0, 1, 0, 0, 0, 1}}; }
Vec3 m3_column(const Mat3& a, int c) { return Vec3{a.m[3 * c], a.m[3 * c + 1], a.m[3 * c + 2]}; }

// A turn about a bone's own z axis by the angle with the given cosine and sine.
Mat3 m3_rz(float c, float s) { return Mat3{{c, s, 0, -s, c, 0, 0, 0, 1}}; }

Mat4 make_mat4(const Mat3& rot, Vec3 pos) {
  Mat4 out;
  set_block(&out, &rot);
  out.m[3] = out.m[7] = out.m[11] = 0.0f;
  set_translation(&out, pos);
  out.m[15] = 1.0f;
  return out;
}

// Transposed rotation, negated rotated translation.
Mat4 rigid_inverse(const Mat4* m) {
  // Holds for matrices whose axes are orthogonal and of unit length; a scaled node would not be
  // undone by the transpose.
  Mat3 r;
  get_block(m, &r);
  Mat3 rt = m3_transpose(r);
  return make_mat4(rt, v_scale(m3_apply(rt, translation(m)), -1.0f));
}

// new = new_parent x inverse(old_parent) x old_node.
Mat4 carried(const Mat4* new_parent, const Mat4* old_parent, const Mat4* old_node) {
  Mat4 inv = rigid_inverse(old_parent), out;
  mat4_multiply_inline(&out, &inv, old_node);
  // Here `out` is both the right operand and the destination, so this depends on
  // mat4_multiply_inline allowing that overlap.
  mat4_multiply_inline(&out, new_parent, &out);
  return out;
}

// Carries every node below the moved ones along with its parent. Parents come before their
// children, so no node up to `first` (the lowest moved one) can follow a moved parent. `old`
// holds the moved nodes as they were; a node keeps its old matrix there when it is carried.
void carry_rest(Mat4* nodes, Mat4* old, const SkeletonNode* skel, int count, int first, uint8_t* moved) {
  for (int i = first + 1; i < count; i++) {
    if (moved[i]) continue;
    int p = skel[i].parent;
    // A node is carried when its parent has moved, which also means old[p] is filled. One forward
    // pass is enough, because a moved parent was marked before its children are reached; a parent
    // index at or after i is ignored.
    if (p < 0 || p >= i || !moved[p]) continue;
    // Saved before it is overwritten, because this node's own children need its old matrix as
    // their old parent.
    old[i] = nodes[i];
    nodes[i] = carried(&nodes[p], &old[p], &old[i]);
    moved[i] = 1;
  }
}

// Limits a cosine from the law of cosines to -1..1 before acosf or a square root sees it, and
// raises the flag when the triangle cannot be closed. The flag is never lowered here, so several
// calls can share one.
float clamp_cos(float v, int* clamped) {
  if (v < -1.0f) {
    *clamped = 1;
    return -1.0f;
  }
  if (v > 1.0f) {
    *clamped = 1;
    return 1.0f;
  }
  if (v != v) {  // a degenerate measure counts as out of range
    *clamped = 1;
    return 1.0f;
  }
  return v;
}

// Common checks of both solvers: the node count and the chain's indices.
int solvable(const Mat4* nodes, const ModelInstance* instance, const int32_t* chain, int n,
             const Vec3* target, float weight) {
  // The negated comparison also turns away a NaN weight.
  if (!nodes || !instance || !chain || !target || !(weight > 0.0f)) return 0;
  // A target that is not a finite point would spread NaN through the skeleton.
  if (!std::isfinite(target->x) || !std::isfinite(target->y) || !std::isfinite(target->z)) return 0;
  uint32_t count = instance->skeleton.bone_count;
  // The solvers index fixed arrays of IK_MAX_NODES matrices by node number, so this limit is what
  // keeps them in bounds.
  if (count > IK_MAX_NODES || !instance->skeleton.nodes) return 0;
  for (int k = 0; k < n; k++)
    if (chain[k] < 0 || (uint32_t)chain[k] >= count) return 0;
  return 1;
}

// 1 when the name exists, is at least as long as the suffix and ends with it.
int ends_with(const char* name, const char* suffix) {
  if (!name) return 0;
  size_t n = std::strlen(name), s = std::strlen(suffix);
  return n >= s && std::memcmp(name + n - s, suffix, s) == 0;
}

// Fills chain[0..n-1] top down from the first node named like the foot; entry n - 1 is -1
// when there is none or the walk meets a root too early.
void find_leg(const ModelInstance* instance, const char* foot, int n, int32_t* chain) {
  // The caller fills the chain with -1 beforehand, so returning early leaves the leg marked as not
  // found.
  const SkeletonNode* skel = instance->skeleton.nodes;
  int count = (int)instance->skeleton.bone_count;
  int found = -1;
  for (int i = 0; i < count && found < 0; i++)
    if (ends_with(skel[i].name, foot)) found = i;
  if (found < 0) return;
  chain[n - 1] = found;
  int idx = found;
  // Climbs from the foot by parent links. With n = 3 the foot is entry 2, its parent entry 1 and
  // its grandparent entry 0.
  for (int e = n - 2; e >= 0; e--) {
    int p = skel[idx].parent;
    if (p < 0 || p >= count) {
      // Only the last entry is reset; measure_leg tests that one first, so half-filled upper
      // entries do no harm.
      chain[n - 1] = -1;
      return;
    }
    chain[e] = p;
    idx = p;
  }
}

// Measures one leg into the working chain; 1 when it is usable.
int measure_leg(const Mat4* nodes, const ModelInstance* instance, int mirrored, int n, const int32_t* chain,
                int32_t* work, Vec3* foot, Vec3* root, float* length) {
  // On failure the three outputs keep their previous values, so they mean something only together
  // with the valid flag.
  if (chain[n - 1] < 0) return 0;
  const SkeletonNode* skel = instance->skeleton.nodes;
  int count = (int)instance->skeleton.bone_count;
  for (int k = 0; k < n; k++) {
    work[k] = chain[k];
    if (work[k] < 0 || work[k] >= count) return 0;
    // A mirrored instance shows its left side with the nodes of the right, so each node is swapped
    // for its partner. A node without a usable partner stands for itself.
    if (mirrored) {
      int partner = skel[work[k]].mirror_partner;
      if (partner >= 0 && partner < count) work[k] = partner;
    }
  }
  float sign = mirrored ? -1.0f : 1.0f;
  Vec3 f = translation(&nodes[work[n - 1]]);
  Vec3 r = translation(&nodes[work[0]]);
  *foot = Vec3{f.x * sign, f.y, f.z};
  *root = Vec3{r.x * sign, r.y, r.z};
  float sum = 0.0f;
  // Adds up the lengths of the n - 1 segments in the current pose, which is the leg's reach when
  // stretched straight.
  for (int k = 0; k + 1 < n; k++) sum += v_len(v_sub(translation(&nodes[work[k + 1]]), translation(&nodes[work[k]])));
  *length = sum;
  return 1;
}

void solve_leg(Mat4* nodes, const ModelInstance* instance, int mirrored, int n, const int32_t* work,
               const Vec3* target, float weight) {
  // Targets are given as for an unmirrored character; negating x undoes the sign that measure_leg
  // put on the positions.
  Vec3 t{mirrored ? -target->x : target->x, target->y, target->z};
  if (n == 3) {
    // The foot's present rotation is copied and passed as the wanted one, so the foot keeps its
    // orientation while the leg bends. A copy is needed because the solver rewrites that node. The
    // four-node solver gets the same effect from a null rotation.
    Mat3 end;
    get_block(&nodes[work[2]], &end);
    ik_solve_3bone(nodes, instance, work, &t, &end, weight);
  } else {
    ik_solve_4bone(nodes, instance, work, &t, nullptr, weight);
  }
}

}  // namespace

void mat3_from_to(const Vec3* from, const Vec3* to, Mat3* out) {
  Vec3 c = v_cross(*from, *to);
  float len = v_len(c);
  // Parallel and opposite vectors both have a vanishing cross product and end here, and the
  // negated test sends a NaN length the same way.
  if (!(len >= TINY)) {
    *out = m3_identity();
    return;
  }
  float d = v_dot(*from, *to);
  // Half-angle formulas give the quaternion without trigonometry: with d = cos(angle), sin(half)
  // is sqrt((1 - d) / 2) and cos(half) is sqrt((1 + d) / 2). At a right angle d = 0 and both are
  // 0.707. The fabsf covers a d that rounding pushed just past 1 or -1.
  float s = sqrtf(fabsf((1.0f - d) / 2.0f));
  Vec3 axis = len > NORMALISE_MIN ? v_scale(c, 1.0f / len) : c;
  Quat q{axis.x * s, axis.y * s, axis.z * s, sqrtf(fabsf((d + 1.0f) / 2.0f))};
  mat3_from_quat(&q, out);
}

void mat3_slerp(const Mat3* a, const Mat3* b, float t, Mat3* out) {
  Quat qa, qb, q;
  quat_from_mat3(a, &qa);
  quat_from_mat3(b, &qb);
  quat_slerp_ik(&qa, &qb, t, &q);
  float len = sqrtf(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  // Brought back to unit length so that the matrix carries no scale; a zero quaternion is left
  // alone to avoid dividing by 0.
  if (len > 0.0f) q = Quat{q.x / len, q.y / len, q.z / len, q.w / len};
  mat3_from_quat(&q, out);
}

void ik_blend_node(Mat4* out, const Mat4* old_parent, const Mat4* old_node, const Mat4* new_parent,
                   const Mat4* new_node, const Mat4* blended_parent, float weight) {
  // Blending happens relative to the parent so that the joint stays attached to the blended
  // parent. Mixing the two world positions directly would cut across the arc and shorten the bone.
  Mat4 inv_old = rigid_inverse(old_parent), inv_new = rigid_inverse(new_parent);
  Mat4 rel_old, rel_new;
  mat4_multiply(&rel_old, &inv_old, old_node);
  mat4_multiply(&rel_new, &inv_new, new_node);
  Mat3 ro, rn, rb;
  get_block(&rel_old, &ro);
  get_block(&rel_new, &rn);
  mat3_slerp(&ro, &rn, weight, &rb);
  Vec3 to = translation(&rel_old), tn = translation(&rel_new);
  Vec3 tb = v_add(to, v_scale(v_sub(tn, to), weight));
  Mat4 rel = make_mat4(rb, tb);
  mat4_multiply(out, blended_parent, &rel);
}

void ik_solve_3bone(Mat4* nodes, const ModelInstance* instance, const int32_t chain[3], const Vec3* target,
                    const Mat3* end_rotation, float weight) {
  if (!solvable(nodes, instance, chain, 3, target, weight)) return;
  int count = (int)instance->skeleton.bone_count;
  const int a = chain[0], b = chain[1], e = chain[2];
  const int first = std::min(a, std::min(b, e));
  // The old pose of the chain; carry_rest adds the nodes it carries.
  Mat4 old[IK_MAX_NODES];
  old[a] = nodes[a];
  old[b] = nodes[b];
  old[e] = nodes[e];

  Vec3 p0 = translation(&old[a]), p1 = translation(&old[b]), p2 = translation(&old[e]);
  Vec3 upper = v_sub(p1, p0), lower = v_sub(p2, p1);
  float E = v_len(upper), D = v_len(lower);
  Vec3 ud = v_unit(upper), ld = v_unit(lower);
  Vec3 to_t = v_sub(*target, p0);
  float F = v_len(to_t);
  Vec3 td = v_unit(to_t);
  // Leaves before any node is written; a segment of no length would mean dividing by zero in the
  // law of cosines.
  if (!(E >= TINY) || !(D >= TINY)) return;

  int clamped = 0;
  // Interior knee angle of the triangle with sides E, D and F. With E = D = F = 1 the cosine is
  // 0.5 and the angle 60 degrees. A target beyond E + D gives a value below -1, which clamps to a
  // straight leg pointing at it.
  float cos_k = clamp_cos((E * E + D * D - F * F) / (2.0f * E * D), &clamped);
  float theta = acosf(cos_k);

  // The bend axis comes from the current pose, so the knee keeps bending the way it already does.
  // A nearly straight leg has no clear axis and takes the x axis.
  Vec3 axis = v_cross(ud, ld);
  if (v_dot(axis, axis) < TINY) axis = Vec3{1.0f, 0.0f, 0.0f};
  axis = v_unit(axis);
  Vec3 perp = v_unit(v_cross(axis, ud));

  // New direction of the lower segment before the hip turns: at 180 degrees it continues the upper
  // one, at 90 it is perp. For the 60 degree example it is 0.866 perp - 0.5 ud, and adding the
  // upper segment gives a vector of length 1, equal to F.
  Vec3 solved_lower = v_sub(v_scale(perp, sinf(theta)), v_scale(ud, cos_k));
  Mat3 knee, hip;
  mat3_from_to(&ld, &solved_lower, &knee);
  // The knee bend fixes the distance from root to end; the hip then turns the whole bent chain so
  // that this end direction falls on the target direction.
  Vec3 end_dir = v_unit(v_add(upper, v_scale(solved_lower, D)));
  mat3_from_to(&end_dir, &td, &hip);

  float w = weight > FULL_WEIGHT ? 1.0f : weight;
  Mat3 r0, r1, r2;
  get_block(&old[a], &r0);
  get_block(&old[b], &r1);
  get_block(&old[e], &r2);
  Mat4 first_full = make_mat4(m3_mul(hip, r0), p0);
  Mat4 middle_full = make_mat4(m3_mul(m3_mul(hip, knee), r1), v_add(p0, m3_apply(hip, upper)));
  if (w >= 1.0f) {
    nodes[a] = first_full;
    nodes[b] = middle_full;
  } else {
    Mat3 new_r0, blended;
    get_block(&first_full, &new_r0);
    mat3_slerp(&r0, &new_r0, w, &blended);
    nodes[a] = make_mat4(blended, p0);
    // The middle node is blended against the full solution of its parent but placed under the
    // blended parent, so nodes[a] has to be written first.
    ik_blend_node(&nodes[b], &old[a], &old[b], &first_full, &middle_full, &nodes[a], w);
  }

  nodes[e] = carried(&nodes[b], &old[b], &old[e]);
  // At full weight the end is put exactly on a reachable target, which removes rounding error;
  // otherwise it stays where the lower segment carried it.
  if (!clamped && F <= E + D && w >= 1.0f) set_translation(&nodes[e], *target);
  Mat3 end_rot = end_rotation ? *end_rotation : r2;
  // Input and output may be the same matrix, because mat3_slerp turns both inputs into quaternions
  // before it writes.
  if (w < 1.0f) mat3_slerp(&r2, &end_rot, w, &end_rot);
  set_block(&nodes[e], &end_rot);

  uint8_t moved[IK_MAX_NODES] = {};
  moved[a] = moved[b] = moved[e] = 1;
  // Runs last, since children of the end node have to follow its final position and rotation.
  carry_rest(nodes, old, instance->skeleton.nodes, count, first, moved);
}

void ik_solve_4bone(Mat4* nodes, const ModelInstance* instance, const int32_t chain[4], const Vec3* target,
                    const Mat3* end_rotation, float weight) {
  if (!solvable(nodes, instance, chain, 4, target, weight)) return;
  int count = (int)instance->skeleton.bone_count;
  const int n0 = chain[0], n1 = chain[1], n2 = chain[2], n3 = chain[3];
  const int first = std::min(std::min(n0, n1), std::min(n2, n3));
  Mat4 old[IK_MAX_NODES];
  for (int n : {n0, n1, n2, n3}) old[n] = nodes[n];
  Vec3 p0 = translation(&old[n0]), p1 = translation(&old[n1]), p2 = translation(&old[n2]),
       p3 = translation(&old[n3]);
  Mat3 r0;
  get_block(&old[n0], &r0);

  // Swing the first bone's local x axis towards the target, seen in its own frame.
  Vec3 d = v_sub(*target, p0);
  float v = v_len(d);
  Mat3 swing = m3_identity();
  // Below this distance the direction is unreliable and the first bone keeps its orientation.
  if (v > SWING_MIN) {
    Vec3 x_axis{1.0f, 0.0f, 0.0f};
    Vec3 local = v_scale(m3_apply(m3_transpose(r0), d), 1.0f / v);
    mat3_from_to(&x_axis, &local, &swing);
  }

  float l1 = v_len(v_sub(p1, p0)), l2 = v_len(v_sub(p2, p1)), l3 = v_len(v_sub(p3, p2));
  if (!(l1 >= TINY) || !(l2 >= TINY) || !(l3 >= TINY)) return;

  // Solve the similar triangle scaled by l3 / (l2 + l3).
  float k = l3 / (l2 + l3);
  float vs = v * k;
  if (!(vs >= TINY)) return;
  float bs = l1 * k;
  int clamped = 0;
  float cos_a = clamp_cos((vs * vs + l3 * l3 - bs * bs) / (2.0f * vs * l3), &clamped);
  float cos_b = clamp_cos((bs * bs + l3 * l3 - vs * vs) / (2.0f * bs * l3), &clamped);
  int reaching = !clamped && l1 + l2 + l3 >= v;
  float sin_a = sqrtf(1.0f - cos_a * cos_a), sin_b = sqrtf(1.0f - cos_b * cos_b);

  float w = weight > FULL_WEIGHT ? 1.0f : weight;
  // Each segment runs along its bone's local x axis, so all bends are turns about local z
  // multiplied on the right. The turns pi + beta and pi - beta add up to a full circle, which
  // leaves the third bone parallel to the first.
  Mat3 t_rot = m3_mul(m3_mul(r0, swing), m3_rz(cos_a, sin_a));
  Mat3 c_rot = m3_mul(t_rot, m3_rz(-cos_b, -sin_b));   // turn by pi + beta
  Mat3 a_rot = m3_mul(c_rot, m3_rz(-cos_b, sin_b));    // turn by pi - beta
  Vec3 q1 = v_add(p0, v_scale(m3_column(t_rot, 0), l1));
  Vec3 q2 = v_add(q1, v_scale(m3_column(c_rot, 0), l2));
  Mat4 first_full = make_mat4(t_rot, p0);
  Mat4 second_full = make_mat4(c_rot, q1);
  Mat4 third_full = make_mat4(a_rot, q2);
  if (w >= 1.0f) {
    nodes[n0] = first_full;
    nodes[n1] = second_full;
    nodes[n2] = third_full;
  } else {
    Mat3 blended;
    mat3_slerp(&r0, &t_rot, w, &blended);
    nodes[n0] = make_mat4(blended, p0);
    ik_blend_node(&nodes[n1], &old[n0], &old[n1], &first_full, &second_full, &nodes[n0], w);
    // Works down the chain: this call needs nodes[n1] already blended by the one before.
    ik_blend_node(&nodes[n2], &old[n1], &old[n2], &second_full, &third_full, &nodes[n1], w);
  }

  nodes[n3] = carried(&nodes[n2], &old[n2], &old[n3]);
  Mat3 r3;
  get_block(&old[n3], &r3);
  Mat3 end_rot = r3;
  if (end_rotation) {
    end_rot = *end_rotation;
    if (w < 1.0f) mat3_slerp(&r3, end_rotation, w, &end_rot);
  }
  set_block(&nodes[n3], &end_rot);
  if (reaching && w >= 1.0f) set_translation(&nodes[n3], *target);

  uint8_t moved[IK_MAX_NODES] = {};
  moved[n0] = moved[n1] = moved[n2] = moved[n3] = 1;
  carry_rest(nodes, old, instance->skeleton.nodes, count, first, moved);
}

void ik_feet(Mat4* node_matrices, const ModelInstance* instance, int mirrored, FootIkRecord* record) {
  if (!node_matrices || !instance || !record) return;
  // Cleared before the mode is checked, so a record with foot IK switched off never shows an old
  // measurement as valid.
  record->left_valid = 0;
  record->right_valid = 0;
  int n;
  if (record->mode == 4)
    n = 4;
  else if (record->mode == 3)
    n = 3;
  else
    return;
  if (!instance->skeleton.nodes) return;

  if (!record->chains_found) {
    // Set before the search, so a skeleton without such feet is not searched again on later
    // frames.
    record->chains_found = 1;
    for (int k = 0; k < FOOT_IK_MAX_CHAIN; k++) record->left_chain[k] = record->right_chain[k] = -1;
    find_leg(instance, FOOT_IK_LEFT_FOOT, n, record->left_chain);
    find_leg(instance, FOOT_IK_RIGHT_FOOT, n, record->right_chain);
  }

  // The mirrored swap goes into working copies, because the stored chains must stay valid when
  // `mirrored` changes between calls.
  int32_t left_work[FOOT_IK_MAX_CHAIN], right_work[FOOT_IK_MAX_CHAIN];
  record->left_valid = measure_leg(node_matrices, instance, mirrored, n, record->left_chain, left_work,
                                   &record->left_foot_position, &record->left_chain_root_position,
                                   &record->left_chain_length);
  record->right_valid = measure_leg(node_matrices, instance, mirrored, n, record->right_chain, right_work,
                                    &record->right_foot_position, &record->right_chain_root_position,
                                    &record->right_chain_length);

  // Called after both legs are measured and before either is solved, so the callback sees the
  // unsolved pose of both. Weights and targets it does not write keep their values from earlier
  // calls.
  if (record->callback) record->callback(record->user_data, record);

  // The switch is read once and kept (trace_reread reads it again): nothing in the running
  // program changes its own environment, so asking every call would give the same answer.
  if (env_switch_on(ENV_NOIK)) return;
  if (record->left_valid == 1 && record->left_weight > 0.0f)
    solve_leg(node_matrices, instance, mirrored, n, left_work, &record->left_target, record->left_weight);
  if (record->right_valid == 1 && record->right_weight > 0.0f)
    solve_leg(node_matrices, instance, mirrored, n, right_work, &record->right_target, record->right_weight);
}

void monster_foot_ik_targets(void* user, FootIkRecord* record) {
  FootIkHook* hook = (FootIkHook*)user;
  // Without a new arming the record is left untouched, so frames drawn between two monster steps
  // go on using the last weights and targets.
  if (!hook || !record || !hook->pending) return;
  hook->pending = 0;
  record->left_weight = record->right_weight = 0.0f;
  record->left_target = record->right_target = Vec3{0.0f, 0.0f, 0.0f};
  if (!hook->enabled || !hook->legs) return;
  // Zeroed so that a solver which writes nothing for a leg leaves that leg unsolved.
  float weights[2] = {0.0f, 0.0f};
  Vec3 targets[2] = {};
  hook->legs(hook->feet, record, weights, targets);
  if (record->left_valid == 1) {
    record->left_weight = weights[0];
    record->left_target = targets[0];
  }
  if (record->right_valid == 1) {
    record->right_weight = weights[1];
    record->right_target = targets[1];
  }
}
