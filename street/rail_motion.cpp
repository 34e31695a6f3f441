// One fixed step of a rail object: its motion (a straight run, a spline path or a rigid-body
// fall), the kind's reaction to what the motion reports, the building check of elevated cars,
// the think timer, and the rebuilt orientation and step matrix; and the matrix it is drawn with.
#include <cmath>
#include <cstring>

#include "common/rng.h"
#include "street/rail.h"
#include "street/rail_internal.h"

namespace {

constexpr float MIN_THINK_INTERVAL = 0.01f;
constexpr float INTERPOLATE_LIMIT_SQ = 64.0f;  // a jump of more than 8 units is not blended
constexpr float TINY = 1e-6f;

Vec3 unit_or_x(Vec3 v) {
  const float n = vec3_length(v);
  return n < TINY ? vec3(1.0f, 0.0f, 0.0f) : vec3_scale(v, 1.0f / n);
}

int step_run(Rail* rail, RailObject* o, float step) {
  const Vec3 d = vec3_sub(o->run_end, o->run_start);
  const float length = vec3_length(d);
  if (length != 0.0f) o->run_t += step * o->run_speed / length;
  const bool passed = o->run_t > 1.0f;
  if (passed) {
    o->run_t = 1.0f;
    o->motion = RAIL_MOTION_NONE;
  }
  o->position = vec3_add(o->run_start, vec3_scale(d, o->run_t));
  if ((o->run_flags & RAIL_RUN_FACE) && (d.x != 0.0f || d.y != 0.0f)) {
    o->heading = std::atan2(-d.x, d.y);
    o->orientation_fixed = 0;
    rail_rebuild_rotation(o);
  }
  if (passed) return RAIL_RESULT_ARRIVED;
  if (o->response_sq > 0.0f)
    for (int m = 0; m < rail->monster_count; m++) {
      const Vec3 v = vec3_sub(rail->monsters[m].position, o->position);
      if (vec3_dot(v, v) < o->response_sq) return RAIL_RESULT_NEAR;
    }
  return RAIL_RESULT_NONE;
}

bool same_point(Vec3 a, Vec3 b) {
  return std::memcmp(&a.x, &b.x, sizeof a.x) == 0 && std::memcmp(&a.y, &b.y, sizeof a.y) == 0 &&
         std::memcmp(&a.z, &b.z, sizeof a.z) == 0;
}

// Cardinal-spline tangents once per path; a path of more than two points that ends where it
// began is closed.
void compute_tangents(RailObject* o) {
  const int n = o->path_count;
  const bool closed = n > 2 && same_point(o->path[0].position, o->path[n - 1].position);
  for (int i = 0; i < n; i++) {
    int prev = i - 1, next = i + 1;
    if (i == 0) prev = closed ? n - 2 : 0;
    if (i == n - 1) next = closed ? 1 : n - 1;
    const Vec3 p = o->path[i].position;
    const Vec3 sum = vec3_add(vec3_sub(o->path[next].position, p), vec3_sub(p, o->path[prev].position));
    o->path[i].tangent = vec3_scale(sum, (1.0f - o->path[i].tension) * 0.5f);
  }
  o->tangents_ready = 1;
}

void path_point(const RailObject* o, float s, Vec3* position, Vec3* tangent) {
  const int n = o->path_count;
  const RailPathPoint* first = &o->path[0];
  const RailPathPoint* last = &o->path[n - 1];
  if (n == 1 || s <= first->mark) {
    *position = first->position;
    *tangent = first->tangent;
    return;
  }
  if (s >= last->mark) {
    *position = last->position;
    *tangent = last->tangent;
    return;
  }
  int i = 0;
  for (int k = 1; k < n; k++)
    if (o->path[k].mark > s) {
      i = k - 1;
      break;
    }
  const RailPathPoint* a = &o->path[i];
  const RailPathPoint* b = &o->path[i + 1];
  const float span = b->mark - a->mark;
  const float u = span > 0.0f ? (s - a->mark) / span : 1.0f;
  const float u2 = u * u, u3 = u2 * u;
  *position = vec3_add(vec3_add(vec3_scale(a->position, 2 * u3 - 3 * u2 + 1), vec3_scale(a->tangent, u3 - 2 * u2 + u)),
                       vec3_add(vec3_scale(b->position, 3 * u2 - 2 * u3), vec3_scale(b->tangent, u3 - u2)));
  *tangent = vec3_add(vec3_add(vec3_scale(a->position, 6 * u2 - 6 * u), vec3_scale(a->tangent, 3 * u2 - 4 * u + 1)),
                      vec3_add(vec3_scale(b->position, 6 * u - 6 * u2), vec3_scale(b->tangent, 3 * u2 - 2 * u)));
}

int step_path(RailObject* o, float step) {
  if (o->path_count <= 0) return RAIL_RESULT_NONE;
  const float end = o->path[o->path_count - 1].mark;
  o->path_travelled += step * o->path_speed;
  const bool passed = o->path_travelled > end;
  if (passed) o->path_travelled = end;
  if (!o->tangents_ready) compute_tangents(o);
  Vec3 tangent;
  path_point(o, o->path_travelled, &o->position, &tangent);
  if (o->path_flags & RAIL_PATH_ORIENT) {
    const Vec3 f = unit_or_x(tangent);
    const Vec3 side = unit_or_x(vec3(f.y, -f.x, 0.0f));
    o->rotation[0] = side;
    o->rotation[1] = f;
    o->rotation[2] = vec3_cross(side, f);
    o->rotation_of_turns = 0;
    o->orientation_fixed = 1;
    o->angle_x = o->angle_y = 0.0f;
    o->heading = std::atan2(-f.x, f.y);
  }
  return passed ? RAIL_RESULT_ARRIVED : RAIL_RESULT_NONE;
}

void step_fall(Rail* rail, RailObject* o, float step) {
  o->body_static = 0;
  if (!o->body_ready) {
    BoundingVolume volume;
    rail_collision_volume(rail, o, &volume);
    // The body's size is the volume's bounding radius (a box's half-diagonal): a long car sized
    // by less gets a tiny inertia, and one contact at its end spins it off into the sky.
    const float size = volume.radius > 0.05f ? volume.radius : 1.0f;
    rb_init_numbers(&o->body, size, &o->numbers);
    const Vec3 none = vec3(0.0f, 0.0f, 0.0f);
    rb_set_velocity(&o->body, o->spin_given ? &o->spin : &none);
    o->body_pose = pose_from_axes(o->rotation, o->position);
    o->body_ready = 1;
  }
  o->body.velocity = o->velocity;
  // Without a collision world the fall still steps against the ground alone (own body -1), so a
  // knocked-off object never hangs in the air.
  const int32_t own = rail->world ? collworld_body_valid(rail->world, o->collider,
                                                         collider_id(COLLIDER_RAIL, rail_index_of(rail, o)), 0)
                                  : -1;
  RailContact contact{rail, o};
  rb_step(rail->world, &o->body, &o->body_pose, own, step, COLL_MONSTER_SPHERE, rail_contact, &contact);
  o->velocity = o->body.velocity;
  o->rotation[0] = o->body_pose.x_axis;
  o->rotation[1] = o->body_pose.y_axis;
  o->rotation[2] = o->body_pose.z_axis;
  o->rotation_of_turns = 0;
  o->position = o->body_pose.position;
}

// True when the memo was last asked for this very angle.
bool same_angle(const SinCosMemo* m, float angle) {
  uint32_t bits;
  std::memcpy(&bits, &angle, sizeof bits);
  return m->known && bits == m->angle_bits;
}

// The rotation made of the three angles; out of line so that the usual return of
// rail_rebuild_rotation saves no registers.
__attribute__((noinline)) void rebuild_from_turns(RailObject* o) {
  float ca, sa, cb, sb, ch, sh;
  sincos_memo(&o->turns[0], o->angle_x, &sa, &ca);
  sincos_memo(&o->turns[1], o->angle_y, &sb, &cb);
  sincos_memo(&o->turns[2], o->heading, &sh, &ch);
  // Rz(heading) Rx(X) Ry(Y), column by column.
  o->rotation[0] = vec3(ch * cb - sh * sa * sb, sh * cb + ch * sa * sb, -ca * sb);
  o->rotation[1] = vec3(-sh * ca, ch * ca, sa);
  o->rotation[2] = vec3(ch * sb + sh * sa * cb, sh * sb - ch * sa * cb, ca * cb);
  o->rotation_of_turns = 1;
}

}  // namespace

void rail_rebuild_rotation(RailObject* o) {
  // The memos hold the angles of the last rebuild: with the same angles, and the rotation not
  // set otherwise since, the rebuild would write what is there.
  if (o->rotation_of_turns && same_angle(&o->turns[0], o->angle_x) && same_angle(&o->turns[1], o->angle_y) &&
      same_angle(&o->turns[2], o->heading))
    return;
  rebuild_from_turns(o);
}

// The rotation's columns and the position, as pose_to_mat4 lays out a pose; written in place
// because every object is stepped every step.
void rail_update_matrix(RailObject* o) { mat4_from_axes(&o->matrix, o->rotation, o->position); }

void rail_start_run(RailObject* o, Vec3 start, Vec3 end, float speed, uint32_t run_flags) {
  o->run_start = start;
  o->run_end = end;
  o->run_t = 0.0f;
  o->run_speed = speed;
  o->run_flags = run_flags;
  o->response_sq = rail_response_sq(o);
  o->position = start;
  o->motion = RAIL_MOTION_RUN;
}

void rail_clear_path(RailObject* o) {
  std::memset(o->path, 0, sizeof o->path);
  o->path_count = 0;
  o->tangents_ready = 0;
  o->path_flags = 0;
  o->path_travelled = 0.0f;
  o->path_speed = 0.0f;
}

void rail_start_fall(RailObject* o, Vec3 velocity, Vec3 spin, int spin_given) {
  o->velocity = velocity;
  o->spin = spin;
  o->spin_given = spin_given;
  o->orientation_fixed = 1;
  o->body_ready = 0;
  o->motion = RAIL_MOTION_FALL;
}

void rail_think(Rail* rail, RailObject* o) {
  switch (o->kind) {
    case RAIL_ELEVATED_CONTROLLER: rail_elevated_controller_think(rail, o); break;
    case RAIL_ELEVATED_CAR: rail_elevated_car_think(rail, o); break;
    case RAIL_SUBWAY_CONTROLLER: rail_subway_controller_think(rail, o); break;
    case RAIL_SUBWAY_CAR: rail_subway_car_think(rail, o); break;
    case RAIL_CABLE_CONTROLLER: rail_cable_controller_think(rail, o); break;
    case RAIL_CABLE_CAR: rail_cable_car_think(rail, o); break;
    case RAIL_FREIGHTER: rail_freighter_think(rail, o); break;
    default: break;  // background trains do not think
  }
}

void rail_arrival(Rail* rail, RailObject* o, int32_t result) {
  switch (o->kind) {
    case RAIL_ELEVATED_CAR: rail_elevated_arrival(rail, o, result); break;
    case RAIL_SUBWAY_CAR:
      if (result == RAIL_RESULT_ARRIVED && o->state == 1) rail_remove(rail, o);
      break;
    case RAIL_CABLE_CAR: rail_cable_car_event(rail, o, result); break;
    case RAIL_FREIGHTER: rail_freighter_arrival(rail, o, result); break;
    case RAIL_TRAIN: rail_train_arrival(rail, o, result); break;
    default: break;  // the controllers do not move
  }
}

void rail_step_object(Rail* rail, RailObject* o) {
  if (o->mode == RAIL_REMOVED) {
    if (o->removed_age < RAIL_REMOVED_AGE_CAP) o->removed_age++;
    return;
  }
  const float step = sim_get_step_time();
  if (o->mode == RAIL_FREE) {
    int result = RAIL_RESULT_NONE;
    switch (o->motion) {
      case RAIL_MOTION_RUN: result = step_run(rail, o, step); break;
      case RAIL_MOTION_PATH: result = step_path(o, step); break;
      case RAIL_MOTION_FALL: step_fall(rail, o, step); break;
      default: break;
    }
    if (result != RAIL_RESULT_NONE) rail_arrival(rail, o, result);
    if (o->mode == RAIL_REMOVED) return;
  }
  if (o->kind == RAIL_ELEVATED_CAR && o->state >= RAIL_CAR_RUNNING && o->state <= RAIL_CAR_STOPPED)
    rail_elevated_building_check(rail, o);
  if (o->think_interval >= MIN_THINK_INTERVAL) {
    o->think_timer += step;
    if (o->think_timer >= o->think_interval) {
      o->think_timer -= o->think_interval;
      rail_think(rail, o);
    }
  }
  if (o->mode == RAIL_REMOVED) return;
  if (!o->orientation_fixed) rail_rebuild_rotation(o);
  rail_update_matrix(o);
}

bool rail_drawn_between(const Rail* rail, const RailObject* o, float* factor) {
  const float* a = o->previous.m;
  const float* b = o->matrix.m;
  const float dx = b[12] - a[12], dy = b[13] - a[13], dz = b[14] - a[14];
  const float step = sim_get_step_time();
  if (!o->previous_valid || o->mode == RAIL_HELD || dx * dx + dy * dy + dz * dz > INTERPOLATE_LIMIT_SQ ||
      !(step > 0.0f))
    return false;
  *factor = rail->accumulator / step;
  return true;
}

void rail_render_matrix(const Rail* rail, int32_t index, Mat4* out) {
  const RailObject* o = rail_get(rail, index);
  if (!o) {
    mat4_identity(out);
    return;
  }
  float factor;
  if (!rail_drawn_between(rail, o, &factor)) {
    *out = o->matrix;
    return;
  }
  pose_interpolate(out, &o->previous, &o->matrix, factor);
}
