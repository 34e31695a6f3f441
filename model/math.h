// Shared small math: 4x4 and 3x3 matrices, quaternions, Euler rotations and steering bases.
// Pure functions over caller-owned records; nothing allocates, keeps state or fails.
//
// Conventions:
// - z is up; angles are radians except in mat4_from_z_rotation (degrees).
// - Mat4 is column-major (element 4c + r is row r of column c), vectors are columns and
//   apply from the left (v' = M v); translation in elements 12..14.
// - Mat3 is column-major (element 3c + r).
// - The rotation block that mat4_from_quat_translation builds from a Quat is the TRANSPOSE of
//   what mat3_from_quat builds from the same Quat. Poses, clips and node matrices use the
//   first; code that converts through Mat3 (IK, monsters) uses mat3_from_quat/quat_from_mat3,
//   which are exact inverses of each other.
#pragma once

#include <xmmintrin.h>

#include "model/vec3.h"

// x, y, z, w with w last. Matrix builders assume unit length and do not normalise.
struct Quat {
  float x, y, z, w;
};

struct Mat4 {
  float m[16];
};

struct Mat3 {
  float m[9];
};

Mat4* mat4_identity(Mat4* out);
// out = a b (b applies first); out may be a or b.
Mat4* mat4_multiply(Mat4* out, const Mat4* a, const Mat4* b);
// The same product for the posing passes, which make one for every node of every body each
// step and gain from having it inlined.
// Column c of the product is the sum over k of a's column k times b(k, c). The four rows go
// through SSE lanes together; each lane adds its products to 0 in k order, as the
// per-element sum 0 + a(r,0) b(0,c) + ... + a(r,3) b(3,c) does, so the bits are the same.
inline Mat4* mat4_multiply_inline(Mat4* out, const Mat4* a, const Mat4* b) {
  const __m128 a0 = _mm_loadu_ps(a->m), a1 = _mm_loadu_ps(a->m + 4), a2 = _mm_loadu_ps(a->m + 8);
  const __m128 a3 = _mm_loadu_ps(a->m + 12);
  __m128 r[4];
  for (int c = 0; c < 4; c++) {
    const float* bc = b->m + 4 * c;
    __m128 sum = _mm_setzero_ps();
    sum = _mm_add_ps(sum, _mm_mul_ps(a0, _mm_set1_ps(bc[0])));
    sum = _mm_add_ps(sum, _mm_mul_ps(a1, _mm_set1_ps(bc[1])));
    sum = _mm_add_ps(sum, _mm_mul_ps(a2, _mm_set1_ps(bc[2])));
    sum = _mm_add_ps(sum, _mm_mul_ps(a3, _mm_set1_ps(bc[3])));
    r[c] = sum;
  }
  for (int c = 0; c < 4; c++) _mm_storeu_ps(out->m + 4 * c, r[c]);
  return out;
}

// Counter-clockwise turn about z seen from above (degrees), then the translation (x, y, z).
Mat4* mat4_from_z_rotation(Mat4* out, float x, float y, float z, float angle_degrees);
// The same from the turn's cosine and sine.
Mat4* mat4_from_z_turn(Mat4* out, float x, float y, float z, float c, float s);
// Degrees as mat4_from_z_rotation turns them into radians.
inline float mat4_degrees_to_radians(float degrees) { return degrees * (3.1415927f / 180.0f); }
Mat4* mat4_from_quat_translation(Mat4* out, const Vec3* position, const Quat* rotation);
// The same matrix, inlined for the posing passes.
inline Mat4* mat4_from_quat_translation_inline(Mat4* out, const Vec3* position, const Quat* rotation) {
  float x = rotation->x, y = rotation->y, z = rotation->z, w = rotation->w;
  float* m = out->m;
  m[0] = 1.0f - 2.0f * (y * y + z * z);
  m[1] = 2.0f * (x * y - z * w);
  m[2] = 2.0f * (x * z + y * w);
  m[3] = 0.0f;
  m[4] = 2.0f * (x * y + z * w);
  m[5] = 1.0f - 2.0f * (x * x + z * z);
  m[6] = 2.0f * (y * z - x * w);
  m[7] = 0.0f;
  m[8] = 2.0f * (x * z - y * w);
  m[9] = 2.0f * (y * z + x * w);
  m[10] = 1.0f - 2.0f * (x * x + y * y);
  m[11] = 0.0f;
  m[12] = position->x;
  m[13] = position->y;
  m[14] = position->z;
  m[15] = 1.0f;
  return out;
}

// The matrix whose first three columns are the axes and whose last is the position.
inline void mat4_from_axes(Mat4* out, const Vec3 axes[3], Vec3 position) {
  float* m = out->m;
  for (int c = 0; c < 3; c++) {
    m[c * 4 + 0] = axes[c].x;
    m[c * 4 + 1] = axes[c].y;
    m[c * 4 + 2] = axes[c].z;
    m[c * 4 + 3] = 0.0f;
  }
  m[12] = position.x;
  m[13] = position.y;
  m[14] = position.z;
  m[15] = 1.0f;
}

void mat3_from_quat(const Quat* q, Mat3* out);
// Largest-diagonal inverse of mat3_from_quat; the result is not normalised.
void quat_from_mat3(const Mat3* m, Quat* out);

// Shortest-arc spherical blend (a at t = 0, b at t = 1), linear when the cosine between the
// two is 0.9995 or more, result normalised. out may be a or b. A blend of zero length (two
// opposite zero quaternions) writes a.
void quat_slerp(const Quat* a, const Quat* b, float t, Quat* out);
// The same blend; a zero-length or not-a-number blend writes a unchanged.
void quat_slerp_ik(const Quat* a, const Quat* b, float t, Quat* out);
// What quat_slerp works out of a pair before it reads the factor, for blending one pair at many
// factors: the pair with b turned onto a's side, and the arc and its sine (unless linear).
struct SlerpPair {
  Quat a;
  Quat b;
  float theta;
  float sine;
  int32_t linear;
};
void quat_slerp_prepare(const Quat* a, const Quat* b, SlerpPair* pair);
// quat_slerp of the prepared pair at factor t (the same bits).
void quat_slerp_prepared(const SlerpPair* pair, float t, Quat* out);

// Writes only the rotation block (elements 0-2, 4-6, 8-10) of R = Rz(e2) Rx(e0) Ry(e1):
// e0 pitch about x, e1 roll about y, e2 yaw about z.
void rot_from_euler(float e0, float e1, float e2, Mat4* out);
// Inverse of rot_from_euler for e0 in [-pi/2, pi/2]; writes e0, e1, e2.
void rot_to_euler(const Mat4* m, float out[3]);

// A basis is three axes one after the other (axis 0, 1, 2).
// Replaces each axis V by Rz(h + d) Rx(p) Rz(-h) V: a tilt by p about the horizontal axis
// (cos h, sin h, 0), then a turn by d about z. Axes are not renormalised.
void basis_rotate(Vec3 basis[3], float heading, float turn, float tilt);
// Unless keep is set, rebuilds the basis so that the local vector's dominant axis points along
// the direction; then writes the local vector (default (1, 0, 0)) expressed in the basis,
// normalised.
void basis_transform(Vec3 basis[3], int keep, const Vec3* direction, const Vec3* local, Vec3* out);
// Makes the given axis (0-2) the direction and completes the basis around it.
void basis_from_direction(Vec3 basis[3], const Vec3* direction, int axis);
