// A quick answer for callers that test one sphere against many objects of their own: whether
// the sphere certainly misses an object's volume. It is the first test of coll_body_sphere,
// computed in the same way, so skipping the full test when it holds changes no answer.
#pragma once
#include <cmath>

#include "model/vec3.h"
#include "world/collision.h"

inline bool coll_sphere_misses(const BoundingVolume* v, const BodyPose* pose, const Vec3* centre, float radius) {
  const Vec3 w = vec3_sub(*centre, pose->position);
  if (v->kind == BOUND_BOX) {
    // An axis at a time: a sphere off the box is mostly off along the first axis tried.
    if (fabsf(vec3_dot(w, pose->x_axis) - v->centre.x) > radius + v->half_extents.x) return true;
    if (fabsf(vec3_dot(w, pose->y_axis) - v->centre.y) > radius + v->half_extents.y) return true;
    return fabsf(vec3_dot(w, pose->z_axis) - v->centre.z) > radius + v->half_extents.z;
  }
  const Vec3 s = vec3_sub(vec3_in_frame(w, pose->x_axis, pose->y_axis, pose->z_axis), v->centre);
  const float reach = radius + v->radius;
  return vec3_dot(s, s) >= reach * reach;
}
