// Three-float vector, z up.
#pragma once
#include <cmath>

struct Vec3 {
  float x, y, z;
};

// Small inline operations shared by the world and gameplay modules.
inline Vec3 vec3(float x, float y, float z) { return Vec3{x, y, z}; }
inline Vec3 vec3_add(Vec3 a, Vec3 b) { return Vec3{a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 vec3_sub(Vec3 a, Vec3 b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 vec3_scale(Vec3 a, float s) { return Vec3{a.x * s, a.y * s, a.z * s}; }
inline float vec3_dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 vec3_cross(Vec3 a, Vec3 b) {
  return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float vec3_length(Vec3 a) { return sqrtf(vec3_dot(a, a)); }
inline float vec3_get(Vec3 v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }
inline void vec3_set(Vec3* v, int i, float f) {
  if (i == 0) v->x = f;
  else if (i == 1) v->y = f;
  else v->z = f;
}
// A pose's frame: world vector to local components along the axes, and back.
inline Vec3 vec3_in_frame(Vec3 v, Vec3 x_axis, Vec3 y_axis, Vec3 z_axis) {
  return Vec3{vec3_dot(v, x_axis), vec3_dot(v, y_axis), vec3_dot(v, z_axis)};
}
inline Vec3 vec3_from_frame(Vec3 v, Vec3 x_axis, Vec3 y_axis, Vec3 z_axis) {
  return vec3_add(vec3_add(vec3_scale(x_axis, v.x), vec3_scale(y_axis, v.y)), vec3_scale(z_axis, v.z));
}
