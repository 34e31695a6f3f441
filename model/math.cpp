/*
 * Builds, multiplies, blends and takes apart rotations held as matrices, quaternions, Euler angles
 * or axis triples. Quaternion blending runs in two steps, one that works out a pair's arc and one
 * that weighs the pair at a factor; the one-shot and prepared entry points share both, so their
 * results agree. The steering functions turn or rebuild three axes, with a fixed axis as fallback
 * where a vector is too short to normalise.
 */
#include "model/math.h"

#include <cmath>

namespace {

const float TINY_LENGTH = 0.000001f;
const float SLERP_LINEAR_COSINE = 0.9995f;

Vec3 v3(float x, float y, float z) { return Vec3{x, y, z}; }

Vec3 v3_cross(Vec3 a, Vec3 b) {
  return v3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

float v3_length(Vec3 a) { return sqrtf(a.x * a.x + a.y * a.y + a.z * a.z); }

// Normalised copy, or the fallback when shorter than TINY_LENGTH.
Vec3 v3_normalise_or(Vec3 a, Vec3 fallback) {
  float len = v3_length(a);
  // The negated test sends a not-a-number length to the fallback too.
  if (!(len >= TINY_LENGTH)) return fallback;
  float inv = 1.0f / len;
  return v3(a.x * inv, a.y * inv, a.z * inv);
}

float v3_get(Vec3 a, int i) { return i == 0 ? a.x : (i == 1 ? a.y : a.z); }

inline void slerp_prepare(const Quat* a, const Quat* b, SlerpPair* p) {
  Quat qa = *a;
  Quat qb = *b;
  float d = qa.x * qb.x + qa.y * qb.y + qa.z * qb.z + qa.w * qb.w;
  // A quaternion and its negative are the same rotation, so flipping b on a negative dot product
  // takes the shorter arc: -0.8 becomes 0.8 and theta drops from about 2.50 to 0.64.
  if (d < 0.0f) {
    d = -d;
    qb = Quat{-qb.x, -qb.y, -qb.z, -qb.w};
  }
  p->a = qa;
  p->b = qb;
  // Close pairs go linear because the sine they would be divided by nears zero; this also keeps a
  // dot product rounded above 1 away from acosf.
  p->linear = !(d < SLERP_LINEAR_COSINE);
  p->theta = p->sine = 0.0f;
  if (!p->linear) {
    p->theta = acosf(d);
    p->sine = sinf(p->theta);
  }
}

// Returns 0 when the blend has zero length (or is not a number); out untouched then.
inline int slerp_blend(const SlerpPair* p, float t, Quat* out) {
  const Quat& qa = p->a;
  const Quat& qb = p->b;
  float wa, wb;
  if (!p->linear) {
    wa = sinf((1.0f - t) * p->theta) / p->sine;
    wb = sinf(t * p->theta) / p->sine;
  } else {
    wa = 1.0f - t;
    wb = t;
  }
  Quat r{wa * qa.x + wb * qb.x, wa * qa.y + wb * qb.y, wa * qa.z + wb * qb.z, wa * qa.w + wb * qb.w};
  float len = sqrtf(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
  if (!(len > 0.0f)) return 0;
  float inv = 1.0f / len;
  *out = Quat{r.x * inv, r.y * inv, r.z * inv, r.w * inv};
  return 1;
}

// The pair holds copies of both inputs, so out may overlap them; after a 0 result the callers can
// still read the old a.
int slerp_core(const Quat* a, const Quat* b, float t, Quat* out) {
  SlerpPair p;
  slerp_prepare(a, b, &p);
  return slerp_blend(&p, t, out);
}

// Turns (a, b) by angle: a' = a cos - b sin, b' = a sin + b cos.
void turn2(float* a, float* b, float angle) {
  float c = cosf(angle), s = sinf(angle);
  float na = *a * c - *b * s;
  float nb = *a * s + *b * c;
  *a = na;
  *b = nb;
}

}  // namespace

Mat4* mat4_identity(Mat4* out) {
  for (int i = 0; i < 16; i++) out->m[i] = 0.0f;
  out->m[0] = out->m[5] = out->m[10] = out->m[15] = 1.0f;
  return out;
}

Mat4* mat4_multiply(Mat4* out, const Mat4* a, const Mat4* b) { return mat4_multiply_inline(out, a, b); }

Mat4* mat4_from_quat_translation(Mat4* out, const Vec3* position, const Quat* rotation) {
  return mat4_from_quat_translation_inline(out, position, rotation);
}

Mat4* mat4_from_z_rotation(Mat4* out, float x, float y, float z, float angle_degrees) {
  float rad = mat4_degrees_to_radians(angle_degrees);
  return mat4_from_z_turn(out, x, y, z, cosf(rad), sinf(rad));
}

Mat4* mat4_from_z_turn(Mat4* out, float x, float y, float z, float c, float s) {
  for (int i = 0; i < 16; i++) out->m[i] = 0.0f;
  out->m[0] = c;
  out->m[1] = s;
  out->m[4] = -s;
  out->m[5] = c;
  out->m[10] = 1.0f;
  out->m[12] = x;
  out->m[13] = y;
  out->m[14] = z;
  out->m[15] = 1.0f;
  return out;
}

// A quarter turn about z, (0, 0, 0.7071, 0.7071), gives m[1] = 1 and m[3] = -1, so x goes to y.
void mat3_from_quat(const Quat* q, Mat3* out) {
  float x = q->x, y = q->y, z = q->z, w = q->w;
  float* m = out->m;
  m[0] = 1.0f - 2.0f * (y * y + z * z);
  m[1] = 2.0f * (x * y + z * w);
  m[2] = 2.0f * (x * z - y * w);
  m[3] = 2.0f * (x * y - z * w);
  m[4] = 1.0f - 2.0f * (x * x + z * z);
  m[5] = 2.0f * (y * z + x * w);
  m[6] = 2.0f * (x * z + y * w);
  m[7] = 2.0f * (y * z - x * w);
  m[8] = 1.0f - 2.0f * (x * x + y * y);
}

// Each branch gets one component from a square root and divides off-diagonal sums or differences
// by s, four times that component. Taking w for a positive trace, else the largest diagonal, keeps
// s well above zero: a half turn about x has the diagonal (1, -1, -1), so s = 4, x = 1 and w = 0.
// The input must be a proper rotation, not a reflection.
void quat_from_mat3(const Mat3* mat, Quat* out) {
  const float* m = mat->m;
  float tr = m[0] + m[4] + m[8];
  Quat q;
  if (tr > 0.0f) {
    float s = 2.0f * sqrtf(tr + 1.0f);
    q.w = s / 4.0f;
    q.x = (m[5] - m[7]) / s;
    q.y = (m[6] - m[2]) / s;
    q.z = (m[1] - m[3]) / s;
  } else if (m[0] > m[4] && m[0] > m[8]) {
    float s = 2.0f * sqrtf(1.0f + m[0] - m[4] - m[8]);
    q.x = s / 4.0f;
    q.w = (m[5] - m[7]) / s;
    q.y = (m[3] + m[1]) / s;
    q.z = (m[6] + m[2]) / s;
  } else if (m[4] > m[8]) {
    float s = 2.0f * sqrtf(1.0f + m[4] - m[0] - m[8]);
    q.y = s / 4.0f;
    q.w = (m[6] - m[2]) / s;
    q.x = (m[3] + m[1]) / s;
    q.z = (m[7] + m[5]) / s;
  } else {
    float s = 2.0f * sqrtf(1.0f + m[8] - m[0] - m[4]);
    q.z = s / 4.0f;
    q.w = (m[1] - m[3]) / s;
    q.x = (m[6] + m[2]) / s;
    q.y = (m[7] + m[5]) / s;
  }
  *out = q;
}

void quat_slerp(const Quat* a, const Quat* b, float t, Quat* out) {
  // A zero-length blend would divide by zero; writing a keeps the result finite.
  if (!slerp_core(a, b, t, out)) *out = *a;
}

void quat_slerp_ik(const Quat* a, const Quat* b, float t, Quat* out) {
  if (!slerp_core(a, b, t, out)) *out = *a;
}

void quat_slerp_prepare(const Quat* a, const Quat* b, SlerpPair* pair) { slerp_prepare(a, b, pair); }

void quat_slerp_prepared(const SlerpPair* pair, float t, Quat* out) {
  if (!slerp_blend(pair, t, out)) *out = pair->a;
}

void rot_from_euler(float e0, float e1, float e2, Mat4* out) {
  float c0 = cosf(e0), s0 = sinf(e0);
  float c1 = cosf(e1), s1 = sinf(e1);
  float c2 = cosf(e2), s2 = sinf(e2);
  float* m = out->m;
  m[0] = c1 * c2 - s1 * s0 * s2;
  m[1] = c1 * s2 + s1 * s0 * c2;
  m[2] = -c0 * s1;
  m[4] = -c0 * s2;
  m[5] = c0 * c2;
  m[6] = s0;
  m[8] = s1 * c2 + c1 * s0 * s2;
  m[9] = s1 * s2 - c1 * s0 * c2;
  m[10] = c0 * c1;
}

void rot_to_euler(const Mat4* mat, float out[3]) {
  const float* m = mat->m;
  float s0 = m[6];
  // Rounding can push the sine just past 1, where asinf gives not-a-number.
  if (s0 > 1.0f) s0 = 1.0f;
  if (s0 < -1.0f) s0 = -1.0f;
  out[0] = asinf(s0);
  // Both arguments carry the factor cos(e0), which cancels in the quotient. At a pitch of a
  // quarter turn they fall to about zero, and yaw and roll can no longer be told apart.
  out[2] = atan2f(-m[4], m[5]);
  out[1] = atan2f(-m[2], m[10]);
}

void basis_rotate(Vec3 basis[3], float heading, float turn, float tilt) {
  for (int i = 0; i < 3; i++) {
    Vec3* v = &basis[i];
    // Undoing the heading first brings the tilt axis onto x; the last turn puts the heading back
    // and adds the extra turn in one step.
    turn2(&v->x, &v->y, -heading);
    turn2(&v->y, &v->z, tilt);
    turn2(&v->x, &v->y, heading + turn);
  }
}

void basis_from_direction(Vec3 basis[3], const Vec3* direction, int axis) {
  int i = axis, j = (axis + 1) % 3, k = (axis + 2) % 3;
  if (i < 0 || i > 2) return;
  basis[i] = *direction;
  // The helper must not run along the direction, or the cross product vanishes: a unit vector with
  // |x| above 0.7 has |y| below 0.72, so y serves there. The direction is not normalised, so axis
  // j ends up with its length.
  basis[j] = fabsf(direction->x) <= 0.7f ? v3(1, 0, 0) : v3(0, 1, 0);
  basis[k] = v3_normalise_or(v3_cross(basis[i], basis[j]), v3(1, 0, 0));
  basis[j] = v3_cross(basis[k], basis[i]);
}

void basis_transform(Vec3 basis[3], int keep, const Vec3* direction, const Vec3* local, Vec3* out) {
  Vec3 v = local ? *local : v3(1, 0, 0);
  if (!keep) {
    int i = 0;
    if (fabsf(v.y) > fabsf(v.x)) i = 1;
    if (fabsf(v.z) > fabsf(v3_get(v, i))) i = 2;
    int j = (i + 1) % 3, k = (i + 2) % 3;
    Vec3 dir = v3_normalise_or(*direction, v3(1, 0, 0));
    Vec3 ai = dir;
    // A local vector (0, -2, 0) picks axis 1, which becomes minus the direction; -2 times that
    // axis then points along the direction, not against it.
    if (v3_get(v, i) < 0.0f) ai = v3(-ai.x, -ai.y, -ai.z);
    basis[i] = ai;
    basis[j] = fabsf(dir.x) <= 0.7f ? v3(1, 0, 0) : v3(0, 1, 0);
    basis[k] = v3_normalise_or(v3_cross(basis[i], basis[j]), v3(1, 0, 0));
    basis[j] = v3_cross(basis[k], basis[i]);
  }
  Vec3 r = v3(basis[0].x * v.x + basis[1].x * v.y + basis[2].x * v.z,
              basis[0].y * v.x + basis[1].y * v.y + basis[2].y * v.z,
              basis[0].z * v.x + basis[1].z * v.y + basis[2].z * v.z);
  *out = v3_normalise_or(r, v3(1, 0, 0));
}
