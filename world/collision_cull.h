// A quick answer for callers that test one sphere against many objects of their own: whether
// the sphere certainly misses an object's volume. It is the first test of coll_body_sphere,
// computed in the same way, so skipping the full test when it holds changes no answer.
#pragma once
#include <cmath>

#include "model/vec3.h"
#include "world/collision.h"

// One axis of a box's test: whether a sphere at offset d from the pose lies beyond the box along
// `axis`, on which the box's centre and half extent are given. The axes may be tried in any order.
inline bool coll_beyond_box_axis(const Vec3& d, const Vec3& axis, float centre, float half, float radius) {
  return fabsf(vec3_dot(d, axis) - centre) > radius + half;
}

inline bool coll_sphere_misses(const BoundingVolume* v, const BodyPose* pose, const Vec3* centre, float radius) {
  const Vec3 d = vec3_sub(*centre, pose->position);
  if (v->kind == BOUND_BOX) {
    // One axis at a time: a far object mostly shows it on the first.
    if (coll_beyond_box_axis(d, pose->x_axis, v->centre.x, v->half_extents.x, radius)) return true;
    if (coll_beyond_box_axis(d, pose->y_axis, v->centre.y, v->half_extents.y, radius)) return true;
    return coll_beyond_box_axis(d, pose->z_axis, v->centre.z, v->half_extents.z, radius);
  }
  const Vec3 s = vec3_sub(vec3_in_frame(d, pose->x_axis, pose->y_axis, pose->z_axis), v->centre);
  const float reach = radius + v->radius;
  return vec3_dot(s, s) >= reach * reach;
}
