/*
 * Eases a picked-up object from its old pose into the pose its hand dictates. Starting a blend
 * stores the old pose; the first step turns it into an offset relative to the hand, and every step
 * with time left shrinks that offset and applies it on top of the current hand pose. Because the
 * offset lives in the hand's frame, the object follows a moving hand during the blend. The hand
 * pose is computed and the result written out by separate helpers that keep no state.
 */
#include "model/hold_blend.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/trace.h"

namespace {

// Applies b first, then a.
Quat quat_multiply(const Quat& a, const Quat& b) {
  return Quat{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
              a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// The inverse of a unit quaternion.
Quat quat_conjugate(const Quat& q) { return Quat{-q.x, -q.y, -q.z, q.w}; }

// Axis c divided by its length (kept in *len); one of length 1e-6 or less is the unit axis c.
Vec3 unit_axis(const Vec3& a, int c, float* len) {
  *len = vec3_length(a);
  if (*len > 1e-6f) return vec3_scale(a, 1.0f / *len);
  return Vec3{c == 0 ? 1.0f : 0.0f, c == 1 ? 1.0f : 0.0f, c == 2 ? 1.0f : 0.0f};
}

}  // namespace

void quat_from_axes(const Vec3 axes[3], Quat* out) {
  Mat3 m;
  for (int c = 0; c < 3; c++) {
    float len;
    const Vec3 a = unit_axis(axes[c], c, &len);
    m.m[3 * c + 0] = a.x;
    m.m[3 * c + 1] = a.y;
    m.m[3 * c + 2] = a.z;
  }
  quat_from_mat3(&m, out);
}

void hold_blend_start(HoldBlend* blend, const Vec3 rotation[3], Vec3 position, float duration) {
  // Clearing also resets `prepared`, so the next step works out the offset afresh, and leaves the
  // times at 0 when the duration is too short.
  std::memset(blend, 0, sizeof *blend);
  if (duration > 0.001f) {
    blend->duration = duration;
    blend->time_left = duration;
  }
  quat_from_axes(rotation, &blend->start_rotation);
  blend->start_position = position;
}

void hold_blend_step(HoldBlend* blend, Vec3 rotation[3], Vec3* position, float dt) {
  if (blend->time_left <= 0.0f) return;
  Quat h;
  quat_from_axes(rotation, &h);
  float len[3];
  Vec3 unit[3];
  for (int c = 0; c < 3; c++) unit[c] = unit_axis(rotation[c], c, &len[c]);
  if (!blend->prepared) {
    // Hand axes made unit length: scaled ones would scale the offset twice, off where it started.
    blend->relative_rotation = quat_multiply(quat_conjugate(h), blend->start_rotation);
    blend->start_offset = vec3_in_frame(vec3_sub(blend->start_position, *position), unit[0], unit[1], unit[2]);
    blend->prepared = 1;
  }
  blend->time_left -= dt;
  // With a duration of 0.5 and a first dt of 0.1, time_left becomes 0.4 and f 0.2, so 80 percent
  // of the offset remains. Once the time is used up f is exactly 1.
  const float f = blend->time_left > 0.0f ? 1.0f - blend->time_left / blend->duration : 1.0f;

  const Quat identity{0.0f, 0.0f, 0.0f, 1.0f};
  Quat partial;
  quat_slerp(&blend->relative_rotation, &identity, f, &partial);
  const Quat q = quat_multiply(h, partial);
  Mat3 m;
  mat3_from_quat(&q, &m);
  for (int c = 0; c < 3; c++)
    rotation[c] = vec3_scale(Vec3{m.m[3 * c], m.m[3 * c + 1], m.m[3 * c + 2]}, len[c]);
  *position = vec3_add(*position, vec3_scale(vec3_from_frame(blend->start_offset, unit[0], unit[1], unit[2]), 1.0f - f));
  if (trace_on(TRACE_ALL))
    std::printf("  hold blend %.2f: %.2f from the hand\n", f, (1.0f - f) * vec3_length(blend->start_offset));
}

void hold_pose_in_hand(const Mat4* hand, int major, const float* offset, Vec3 axes[3], Vec3* position) {
  const float* h = hand->m;
  const Vec3 X = {h[0], h[1], h[2]}, Y = {h[4], h[5], h[6]}, Z = {h[8], h[9], h[10]};
  axes[major] = Z;
  axes[(major + 1) % 3] = Y;
  // Z x Y keeps the three axes right-handed; for major 0 they are Z, Y and -X.
  axes[(major + 2) % 3] = vec3_cross(Z, Y);
  *position = Vec3{h[12], h[13], h[14]};
  if (offset) *position = vec3_add(*position, vec3_from_frame(Vec3{offset[0], offset[1], offset[2]}, X, Y, Z));
}

void hold_write_matrix(Mat4* out, const Vec3 axes[3], Vec3 position) {
  float* w = out->m;
  for (int c = 0; c < 3; c++) {
    w[4 * c] = axes[c].x;
    w[4 * c + 1] = axes[c].y;
    w[4 * c + 2] = axes[c].z;
    w[4 * c + 3] = 0.0f;
  }
  w[12] = position.x, w[13] = position.y, w[14] = position.z, w[15] = 1.0f;
}
