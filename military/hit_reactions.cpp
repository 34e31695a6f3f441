/*
 * Works out the geometry of hits: which action a struck monster plays, whether a point is behind a
 * heading, and one sphere or centre to stand for a body. No state is kept between calls;
 * spheres_bounding_centre hands a view's spheres to boxes_aim_point and drops the radius it gets
 * back.
 */
#include "military/hit_reactions.h"

#include <cmath>

#include "model/vec3.h"
#include "world/module_views.h"

namespace {

// Actions of the reactions: the four hit types face on (+3 from behind), the same lifted
// (+24) or knocked down (+18), a heavy hit along the ground, hits in the air and landed.
constexpr int REACT_UP = 24;
constexpr int REACT_DOWN = 18;
constexpr int REACT_BEHIND = 3;
constexpr int REACT_HEAVY_FLAT = 71;
constexpr int REACT_HEAVY_FLAT_BEHIND = 72;
constexpr int REACT_AIR = 43;
constexpr int REACT_AIR_BEHIND = 45;
constexpr int REACT_HOP = 42;
constexpr int REACT_HOP_BEHIND = 44;
constexpr int REACT_LANDED = 54;

}  // namespace

int hit_reaction_index(int type, float push[3], int mode, int from_behind) {
  if (type < 0 || type == 4) return -1;
  switch (mode) {
    case 0:
    case 5: {
      const int r = from_behind ? type + REACT_BEHIND : type;
      const float l2 = push[0] * push[0] + push[1] * push[1] + push[2] * push[2];
      // A push of almost no length has no direction, and dividing by it would blow up, so it skips
      // the up and down tests.
      if (l2 >= 1e-6f) {
        // This is the sine of the push's angle above the ground, so 0.707 means 45 degrees: type 1
        // with push (3, 0, 4) gives 0.8 and action 1 + 24 = 25.
        const float up = push[2] / std::sqrt(l2);
        if (up > 0.707f) return r + REACT_UP;
        if (up < -0.707f) return r + REACT_DOWN;
      }
      if (type == 2 && push[2] <= 0.001f) return from_behind ? REACT_HEAVY_FLAT_BEHIND : REACT_HEAVY_FLAT;
      return r;
    }
    case 1: return from_behind ? REACT_AIR_BEHIND : REACT_AIR;
    case 2: return from_behind ? REACT_HOP_BEHIND : REACT_HOP;
    case 4:
      // Halves the caller's own array, so a second call with the same push halves it again.
      for (int i = 0; i < 3; i++) push[i] *= 0.5f;
      return REACT_LANDED;
    default: return -1;
  }
}

int side_of_heading(const float p[2], float a, const float q[2]) {
  return (q[1] - p[1]) * std::cos(a) - (q[0] - p[0]) * std::sin(a) < 0.0f ? 1 : 0;
}

void boxes_aim_point(const float (*spheres)[4], int count, Vec3* centre, float* radius) {
  if (count <= 0) {
    *radius = -1.0f;
    return;
  }
  Vec3 c = vec3(spheres[0][0], spheres[0][1], spheres[0][2]);
  float r = spheres[0][3];
  for (int i = 1; i < count; i++) {
    const Vec3 p = vec3(spheres[i][0], spheres[i][1], spheres[i][2]);
    const float pr = spheres[i][3];
    const Vec3 to = vec3_sub(p, c);
    const float d = vec3_length(to);
    // Coinciding centres are handled first because the last branch divides by d.
    if (d < 0.001f) {
      r = std::fmax(r, pr);
    } else if (r > pr + d) {
      continue;
    } else if (pr >= r + d) {
      c = p;
      r = pr;
    } else {
      // Two spheres of radius 1 that lie 4 apart give grown = 3 and share = (3 - 1) / 4 = 0.5: the
      // centre moves halfway and both just fit.
      const float grown = (pr + r + d) * 0.5f;
      const float share = std::fmax((grown - r) / d, 0.0f);
      c = vec3_add(c, vec3_scale(to, share));
      r = grown;
    }
  }
  *centre = c;
  *radius = r;
}

void spheres_bounding_centre(const ModuleMonsterView* m, Vec3* centre) {
  float r;
  if (m->spheres && m->sphere_count > 0) {
    boxes_aim_point(m->spheres, m->sphere_count, centre, &r);
  } else if (m->box_max.z > m->box_min.z) {
    *centre = vec3_scale(vec3_add(m->box_min, m->box_max), 0.5f);
  } else {
    *centre = vec3(m->position.x, m->position.y, m->position.z + 4.25f);
  }
}
