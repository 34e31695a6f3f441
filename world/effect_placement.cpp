/*
 * Works out the frame and world point at which an effect sits on a model's node. Both lookups ask
 * the attachments for the node's matrix and take a result of 0 as found. In any other case, and
 * when no node is asked for, the owner's own placement stands in. The offset is then laid along
 * the three axes of the frame and added to the base position.
 */
#include "world/effect_placement.h"

#include <cmath>
#include <cstdio>

#include "common/trace.h"
#include "model/math.h"
#include "world/attachments.h"
#include "world/world.h"

void world_effect_axes(const Mat4* m, float frame[9]) {
  for (int c = 0; c < 3; c++) {
    const float* a = &m->m[4 * c];
    const float l = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    for (int r = 0; r < 3; r++) frame[3 * c + r] = l <= 0.000001f ? (r == c ? 1.0f : 0.0f) : a[r] / l;
  }
}

namespace {

Vec3 along(const float base[3], const float frame[9], Vec3 o) {
  Vec3 p;
  p.x = base[0] + o.x * frame[0] + o.y * frame[3] + o.z * frame[6];
  p.y = base[1] + o.x * frame[1] + o.y * frame[4] + o.z * frame[7];
  p.z = base[2] + o.x * frame[2] + o.y * frame[5] + o.z * frame[8];
  return p;
}

}  // namespace

void world_effect_node_frame(World* w, int unit_index, const UnitPlacement* unit, int node, Vec3 offset,
                             float frame[9], Vec3* position) {
  Mat4 m;
  int r = -1;
  if (node >= 0) {
    r = attach_node_matrix_unit_indexed(&w->scene, unit_index, nullptr, node, &m);
    if (trace_on(TRACE_NODES))
      printf("  %s effect node %d: %s\n", unit->name ? unit->name : "?", node, r == 0 ? "found" : "not found");
  }
  float base[3];
  if (r == 0) {
    world_effect_axes(&m, frame);
    for (int i = 0; i < 3; i++) base[i] = m.m[12 + i];
  } else {
    // These axes are copied as they stand, while a node's axes come out of world_effect_axes at
    // unit length. On this path the offset is therefore scaled by the axes: an x axis of (2, 0, 0)
    // turns an offset x of 3 into 6 units.
    for (int i = 0; i < 9; i++) frame[i] = unit->axes[i];
    for (int i = 0; i < 3; i++) base[i] = unit->position[i];
  }
  *position = along(base, frame, offset);
}

void bosses_find_effect_node(World* w, int actor, const char* name, const Mat4* object, const char* node_name,
                             int node, Vec3 offset, Vec3* position, float frame[9]) {
  Mat4 m;
  int r = -1;
  if (node_name || node >= 0) {
    r = attach_node_matrix_ai_indexed(&w->scene, actor, node_name, node, &m);
    if (trace_on(TRACE_NODES))
      printf("  %s effect node %s / %d: %s\n", name ? name : "?", node_name ? node_name : "-", node,
             r == 0 ? "found" : "not found");
  }
  if (r != 0) m = *object;
  world_effect_axes(&m, frame);
  const float base[3] = {m.m[12], m.m[13], m.m[14]};
  *position = along(base, frame, offset);
}
