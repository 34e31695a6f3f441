// Rigid bodies: sub-stepped gravity and spin, ground landing, contacts with the collision world.
#include "world/rigid_body.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "common/float_minmax.h"
#include "common/rng.h"
#include "common/whole_number.h"
#include "model/vec3.h"

namespace {

// Compared with squared lengths, so it stands for a length or rate of 0.001.
const float TINY_SQUARED = 0.000001f;
// Floor for rb_init: a body of size 0 would otherwise have inertia 0, and inverse_inertia would
// divide by it.
const float MIN_INERTIA = 0.000001f;
// Bounds of a body's constants read from game data. A pull of 1000 units per second squared
// adds at most 250 units per second in a quarter-second step; a mass of a million, over any
// model's size, keeps the inertia finite; a restitution above 1 would speed a body up at every
// bounce until its speed overflowed, so it is held to 1.
const float GRAVITY_MAX = 1000.0f;
const float MASS_MAX = 1e6f;
const float COEFFICIENT_MAX = 1000.0f;

Vec3 angular_velocity(const RigidBody* b) { return vec3_scale(b->spin_axis, b->spin_rate); }

// Stores an angular velocity as axis and rate; a tiny one keeps its rate with the axis (1, 0, 0).
void set_spin(RigidBody* b, Vec3 w) {
  float rate = vec3_length(w);
  // The rate is a length, so it is not negative after this; a reversed spin shows as a reversed
  // axis.
  b->spin_rate = rate;
  b->spin_axis = rate * rate < TINY_SQUARED ? vec3(1, 0, 0) : vec3_scale(w, 1.0f / rate);
}

// I^-1 v for a world vector, through the pose's axes.
Vec3 inverse_inertia(const RigidBody* b, const BodyPose* p, Vec3 v) {
  Vec3 local = vec3_in_frame(v, p->x_axis, p->y_axis, p->z_axis);
  local = vec3(local.x / b->inertia.x, local.y / b->inertia.y, local.z / b->inertia.z);
  return vec3_from_frame(local, p->x_axis, p->y_axis, p->z_axis);
}

// u . ((I^-1 (r x u)) x r) in the body's own frame, where I^-1 divides by the components.
float local_angular(const RigidBody* b, Vec3 r, Vec3 u) {
  // Both r and u must already be in the body's frame, as rb_contact_static passes them; that saves
  // the turns to and from the world which inverse_inertia makes.
  Vec3 ru = vec3_cross(r, u);
  Vec3 k = vec3(ru.x / b->inertia.x, ru.y / b->inertia.y, ru.z / b->inertia.z);
  return vec3_dot(u, vec3_cross(k, r));
}

// Turns v about a unit axis, given the cosine and sine so that one pair serves all three pose
// axes. For v (1, 0, 0), axis (0, 0, 1), c 0 and s 1 the result is (0, 1, 0).
Vec3 rotate_about(Vec3 v, Vec3 axis, float c, float s) {
  return vec3_add(vec3_add(vec3_scale(v, c), vec3_scale(vec3_cross(axis, v), s)),
                  vec3_scale(axis, vec3_dot(axis, v) * (1.0f - c)));
}

// Moves a pose by a position correction unless that would sink its volume below the ground;
// then it only lifts the pose clear of the ground.
void correct_position(BodyPose* pose, const BoundingVolume* volume, Vec3 shift) {
  Vec3 moved = vec3_add(pose->position, shift);
  Vec3 centre = vec3_add(vec3_from_frame(volume->centre, pose->x_axis, pose->y_axis, pose->z_axis), moved);
  float r = volume->radius;
  if (centre.z - r < 0) pose->position.z = pose->position.z + 0.001f * r + (r - centre.z);
  else pose->position = moved;
}

// Leans towards the smaller coefficient and does not depend on the order of the bodies: 0.2 and
// 0.8 give 0.14 + 0.24 = 0.38.
float mix(float a, float b) { return 0.7f * float_min(a, b) + 0.3f * float_max(a, b); }

// Impulse exchange between this body a and the candidate's rigid body b after a contact with
// normal n (from b towards a), point q and depth d.
void two_body_response(CollisionWorld* world, RigidBody* a, BodyPose* pa, int32_t own, CollisionBody* other,
                       Vec3 n, Vec3 q, float d) {
  RigidBody* b = other->rigid_body;
  BodyPose* pb = other->live_pose;
  Vec3 qa = vec3_sub(q, vec3_scale(n, d));
  Vec3 ra = vec3_sub(qa, pa->position);
  Vec3 rb = vec3_sub(q, pb->position);
  Vec3 vb = b->velocity;
  // A static body's own velocity is not integrated, so the speed of one that is carried along
  // comes from its collision body instead.
  if (b->is_static && other->velocity) vb = vec3(other->velocity[0], other->velocity[1], other->velocity[2]);
  Vec3 w = vec3_sub(vec3_add(vb, vec3_cross(angular_velocity(b), rb)),
                    vec3_add(a->velocity, vec3_cross(angular_velocity(a), ra)));
  float approach = vec3_dot(w, n);
  // w is the velocity of b relative to a and n points from b to a, so a positive value means they
  // are closing. Written as a negation so that a NaN leaves here too.
  if (!(approach > 0)) return;
  float e = mix(a->restitution, b->restitution);
  float mu = mix(a->sliding_friction, b->sliding_friction);

  // Three vectors made by swapping or negating parts of n; the one least parallel to n gives the
  // steadiest cross product. For n (0, 0, 1) the first two equal n and the third is (1, 0, 0), so
  // the third is picked and t1 becomes (0, -1, 0).
  const Vec3 aux[3] = {vec3(-n.x, n.y, n.z), vec3(n.y, n.x, n.z), vec3(n.z, n.y, n.x)};
  int pick = 0;
  float least = 0;
  for (int i = 0; i < 3; i++) {
    float c = vec3_dot(n, aux[i]);
    if (i == 0 || c * c < least) {
      pick = i;
      least = c * c;
    }
  }
  Vec3 t1 = vec3_cross(aux[pick], n);
  float t1_len2 = vec3_dot(t1, t1);
  t1 = t1_len2 < TINY_SQUARED ? vec3(1, 0, 0) : vec3_scale(t1, 1.0f / sqrtf(t1_len2));
  Vec3 t2 = vec3_cross(n, t1);

  float inv_masses = 1.0f / a->mass + 1.0f / b->mass;
  // The impulse that turns the closing speed into e times that speed apart. Masses 1 and 1, e 0.8,
  // a closing speed of 2 and no rotational share give j = 1.8 * 2 / 2 = 1.8; each body changes by
  // 1.8 and they part at 1.6.
  float j = (1.0f + e) * approach / (inv_masses + rb_angular_term(b, pb, &rb, &ra, &n));
  if (j < 0) return;
  float f1 = vec3_dot(w, t1) / (inv_masses + rb_angular_term(b, pb, &rb, &ra, &t1));
  float f2 = vec3_dot(w, t2) / (inv_masses + rb_angular_term(b, pb, &rb, &ra, &t2));
  // Estimates the length of (f1, f2) without a root. It does not come out below the true length (3
  // and 4 give 5.5, not 5), so the scaled friction stays within the limit.
  float m = float_max(fabsf(f1), fabsf(f2)) + 0.5f * float_min(fabsf(f1), fabsf(f2));
  float limit = mu * fabsf(j);
  if (m > limit) {
    f1 *= limit / m;
    f2 *= limit / m;
  }
  Vec3 impulse = vec3_add(vec3_scale(n, j), vec3_add(vec3_scale(t1, f1), vec3_scale(t2, f2)));

  // The overlap is shared out by mass, the lighter body giving way more: with masses 1 and 3, k is
  // 0.25, so a moves by 0.75 d and b by 0.25 d the other way.
  float k = a->mass / (a->mass + b->mass);
  correct_position(pa, &world->bodies[own].volume, vec3_scale(n, (1.0f - k) * d));
  rb_apply_impulse(a, pa, &impulse, &qa);
  // A static body takes neither the shift nor the opposite impulse.
  if (b->is_static) return;
  correct_position(pb, &other->volume, vec3_scale(n, -k * d));
  Vec3 back = vec3_scale(impulse, -1.0f);
  rb_apply_impulse(b, pb, &back, &q);
  // The collision world holds its own copy of the pose; it must follow the live one so that later
  // queries find b where it now is. The index is a pointer difference, so other has to point into
  // world->bodies.
  other->pose = *pb;
  collworld_body_moved(world, (int32_t)(other - world->bodies));
  if (other->velocity) {
    other->velocity[0] = b->velocity.x;
    other->velocity[1] = b->velocity.y;
    other->velocity[2] = b->velocity.z;
  }
}

}  // namespace

void rb_init(RigidBody* body, float size, float gravity, float mass, float restitution, float sliding_friction,
             float inertia_solidity) {
  // Starts the body at rest and not static; the caller writes velocity and spin afterwards.
  std::memset(body, 0, sizeof(*body));
  body->size = size;
  body->gravity = gravity;
  body->restitution = restitution;
  body->sliding_friction = sliding_friction;
  body->mass = mass > 0 ? mass : 1.0f;
  body->spin_axis = vec3(0, 0, 1);
  // The factor runs from 0.67 at solidity 0 to 0.4 at 1: mass 2, size 0.5 and solidity 1 give 0.4
  // * 2 * 0.25 = 0.2. Above a solidity of about 2.48 the factor turns negative and the floor takes
  // over.
  float inertia = float_max(MIN_INERTIA, (0.67f - 0.27f * inertia_solidity) * body->mass * size * size);
  body->inertia = vec3(inertia, inertia, inertia);
}

RbNumbers rb_read_numbers(RbNumberFn number, const void* object) {
  RbNumbers n;
  // Each held within what a flight can take; no number gives the default. Mass 0 and below
  // becomes 1 when the body is made.
  const auto held = [&](const char* key, float fallback, float lo, float hi) {
    // The reader is given the bounds, and its answer is held to them once more, so the limits do
    // not depend on each module's reader.
    return float_within(number(object, key, fallback, lo, hi), lo, hi, fallback);
  };
  n.gravity = held("Gravity", RB_DEFAULT_GRAVITY, -GRAVITY_MAX, GRAVITY_MAX);
  n.mass = held("Mass", RB_DEFAULT_MASS, 0.0f, MASS_MAX);
  n.restitution = held("Restitution", RB_DEFAULT_RESTITUTION, 0.0f, 1.0f);
  n.sliding_friction = held("SlidingFriction", RB_DEFAULT_SLIDING_FRICTION, 0.0f, COEFFICIENT_MAX);
  n.inertia_solidity = held("InertiaSolidity", RB_DEFAULT_INERTIA_SOLIDITY, -COEFFICIENT_MAX, COEFFICIENT_MAX);
  return n;
}

void rb_init_numbers(RigidBody* body, float size, const RbNumbers* n) {
  rb_init(body, size, n->gravity, n->mass, n->restitution, n->sliding_friction, n->inertia_solidity);
}

void rb_init_from(RigidBody* body, float size, RbNumberFn number, const void* object) {
  const RbNumbers n = rb_read_numbers(number, object);
  rb_init_numbers(body, size, &n);
}

void rb_init_static(RigidBody* body, float mass, float restitution, float sliding_friction) {
  std::memset(body, 0, sizeof(*body));
  body->is_static = 1;
  body->mass = mass > 0 ? mass : 1.0f;
  body->restitution = restitution;
  body->sliding_friction = sliding_friction;
  body->spin_axis = vec3(0, 0, 1);
  // Huge but finite, so the divisions in inverse_inertia give next to no spin.
  body->inertia = vec3(FLT_MAX, FLT_MAX, FLT_MAX);
}

void rb_init_static_numbers(RigidBody* body, const RbNumbers* n) {
  rb_init_static(body, n->mass, n->restitution, n->sliding_friction);
}

void rb_set_velocity(RigidBody* body, const Vec3* angular_velocity) { set_spin(body, *angular_velocity); }

void rb_apply_impulse(RigidBody* body, const BodyPose* pose, const Vec3* impulse, const Vec3* point) {
  // The linear part depends on the mass alone, the spin on the arm from the pose's origin to the
  // point. is_static is not looked at here, so callers must leave static bodies out, as
  // two_body_response does.
  body->velocity = vec3_add(body->velocity, vec3_scale(*impulse, 1.0f / body->mass));
  Vec3 torque = vec3_cross(vec3_sub(*point, pose->position), *impulse);
  Vec3 change = inverse_inertia(body, pose, torque);
  set_spin(body, vec3_add(angular_velocity(body), change));
}

void rb_contact_static(RigidBody* body, const BodyPose* pose, const Vec3* point, const Vec3* normal) {
  // Everything is worked out in the body's frame, where the inertia is diagonal and local_angular
  // can divide by component; the finished impulse is turned back to the world for
  // rb_apply_impulse.
  const Vec3 &ax = pose->x_axis, &ay = pose->y_axis, &az = pose->z_axis;
  Vec3 r = vec3_in_frame(vec3_sub(*point, pose->position), ax, ay, az);
  Vec3 n = vec3_in_frame(*normal, ax, ay, az);
  Vec3 v = vec3_in_frame(body->velocity, ax, ay, az);
  Vec3 w = vec3_in_frame(angular_velocity(body), ax, ay, az);
  Vec3 vp = vec3_add(v, vec3_cross(w, r));
  float vn = vec3_dot(vp, n);
  // A point already leaving the surface gets no impulse, so a contact reported again does not
  // speed the body up.
  if (vn >= 0) return;
  float inv_mass = 1.0f / body->mass;
  // For a central hit the rotational share is 0: mass 1 arriving at 10 with restitution 0.8 gives
  // j = 18, and the body leaves at 8.
  float j = (1.0f + body->restitution) * -vn / (inv_mass + local_angular(body, r, n));
  // The X axis serves unless the normal lies within about 26 degrees of it; then Y is used. The
  // cross product therefore stays well away from zero length and can be normalised without a test.
  Vec3 aux = fabsf(n.x) <= 0.9f ? vec3(1, 0, 0) : vec3(0, 1, 0);
  Vec3 t1 = vec3_cross(n, aux);
  t1 = vec3_scale(t1, 1.0f / vec3_length(t1));
  Vec3 t2 = vec3_cross(n, t1);
  // f1 and f2 are the impulses that would stop the slip along each tangent; together they are then
  // cut to the friction limit with their direction kept. With friction 0.4 and j 18 the limit is
  // 7.2.
  float f1 = -vec3_dot(vp, t1) / (inv_mass + local_angular(body, r, t1));
  float f2 = -vec3_dot(vp, t2) / (inv_mass + local_angular(body, r, t2));
  float limit = body->sliding_friction * j;
  float ff = f1 * f1 + f2 * f2;
  if (ff > limit * limit) {
    float s = limit / sqrtf(ff);
    f1 *= s;
    f2 *= s;
  }
  Vec3 local = vec3_add(vec3_scale(n, j), vec3_add(vec3_scale(t1, f1), vec3_scale(t2, f2)));
  Vec3 impulse = vec3_from_frame(local, ax, ay, az);
  rb_apply_impulse(body, pose, &impulse, point);
}

float rb_angular_term(const RigidBody* body, const BodyPose* pose, const Vec3* arm1, const Vec3* arm2,
                      const Vec3* u) {
  float sum = 0;
  const Vec3* arms[2] = {arm1, arm2};
  for (const Vec3* r : arms) {
    Vec3 k = inverse_inertia(body, pose, vec3_cross(*r, *u));
    sum += vec3_dot(*u, vec3_cross(k, *r));
  }
  return sum;
}

int rb_step(CollisionWorld* world, RigidBody* body, BodyPose* pose, int32_t own_body, float dt, uint32_t exclude,
            ContactFn contact, void* user) {
  // Also refuses a NaN; the speed limit below divides by dt.
  if (!(dt > 0)) return 0;
  const float s = body->size;
  // A negative size would give negative sub-steps and never use the time up.
  const float sub_length = 0.75f * float_max(s, 0.0f);
  // Holds a step to about 50 sub-steps, however fast the body is: size 1 and dt 0.02 allow 1875
  // units per second. With size 0 the limit is 0, so the velocity is cleared and one sub-step uses
  // up the time.
  const float max_speed = 50.0f * sub_length / dt;
  const bool neighbours = world && own_body >= 0 && own_body < world->body_count;
  int grounded = 0;
  float remaining = dt;
  while (remaining > 0) {
    float speed = vec3_length(body->velocity);
    if (speed > max_speed) {
      body->velocity = vec3_scale(body->velocity, max_speed / speed);
      speed = max_speed;
    }
    float h = remaining;
    // No sub-step carries the body further by its velocity than three quarters of its size, so it
    // does not jump over what it should hit. At size 1 and speed 30 that is 0.025 seconds. The
    // first test keeps a body nearly at rest from dividing by almost nothing.
    if (speed * speed > TINY_SQUARED && sub_length / speed < h) h = sub_length / speed;

    if (fabsf(body->spin_rate) > 0.001f) {
      float angle = body->spin_rate * h;
      float c = cosf(angle), sn = sinf(angle);
      pose->x_axis = rotate_about(pose->x_axis, body->spin_axis, c, sn);
      pose->y_axis = rotate_about(pose->y_axis, body->spin_axis, c, sn);
      pose->z_axis = rotate_about(pose->z_axis, body->spin_axis, c, sn);
    }
    // The position uses the velocity from before gravity is added, plus the half g h squared term,
    // which is exact for a constant pull whatever the sub-step length. Updating the velocity first
    // would count gravity's share twice over.
    pose->position = vec3_add(pose->position, vec3_scale(body->velocity, h));
    pose->position.z -= 0.5f * body->gravity * h * h;
    body->velocity.z -= body->gravity * h;

    if (pose->position.z < s) {
      // Set a little above the resting height so that the same landing is not found again at once.
      // The contact point is raised by the same 0.001 s, which makes the lever arm exactly s
      // straight down.
      pose->position.z = 1.001f * s;
      Vec3 point = vec3(pose->position.x, pose->position.y, 0.001f * s);
      Vec3 up = vec3(0, 0, 1);
      rb_contact_static(body, pose, &point, &up);
      if (contact) contact(user, -1, &point, &up);
      grounded++;
    }

    if (neighbours) {
      CollisionBody* self = &world->bodies[own_body];
      // The query and the pair tests read the collision body, not the pose, so the new pose has to
      // be stored and announced first.
      self->pose = *pose;
      collworld_body_moved(world, own_body);
      Vec3 centre = coll_body_centre(self);
      int32_t found[RB_MAX_NEIGHBOURS];
      int32_t count = collworld_query_sphere(world, &centre, self->volume.radius, COLL_ALL, exclude, found,
                                             RB_MAX_NEIGHBOURS);
      for (int32_t i = 0; i < count; i++) {
        // The query looks around the body's own volume and so can return the body itself.
        if (found[i] == own_body) continue;
        CollisionBody* other = &world->bodies[found[i]];
        Vec3 n, q;
        float d;
        // Overlaps of up to about 0.003 are left alone, so bodies that barely touch do not keep
        // exchanging impulses.
        if (!coll_body_body(self, other, &n, &q, &d) || d * d <= 0.00001f) continue;
        // The exchange needs the other's rigid body and its live pose. Without them, or when the
        // other collision body belongs to this same rigid body, the contact is treated as an
        // immovable surface.
        if (other->rigid_body && other->rigid_body != body && other->live_pose)
          two_body_response(world, body, pose, own_body, other, n, q, d);
        else
          rb_contact_static(body, pose, &q, &n);
        // The response may have shifted the pose, and the next candidate must be tested from
        // there. self points into world->bodies, so the contact callback must not make that array
        // move.
        self->pose = *pose;
        collworld_body_moved(world, own_body);
        if (contact) contact(user, found[i], &q, &n);
      }
    }
    remaining -= h;
  }
  return grounded;
}

int rb_step_excluding(CollisionWorld* world, RigidBody* body, BodyPose* pose, int32_t own_body, float dt,
                      ContactFn contact, void* user) {
  return rb_step(world, body, pose, own_body, dt, 0, contact, user);
}

void pose_to_mat4(const BodyPose* pose, Mat4* matrix) {
  // Column by column, the layout pose_from_mat4 reads; the last element of each column is 0 for an
  // axis and 1 for the position.
  const Vec3 cols[4] = {pose->x_axis, pose->y_axis, pose->z_axis, pose->position};
  for (int c = 0; c < 4; c++) {
    matrix->m[c * 4 + 0] = cols[c].x;
    matrix->m[c * 4 + 1] = cols[c].y;
    matrix->m[c * 4 + 2] = cols[c].z;
    matrix->m[c * 4 + 3] = c == 3 ? 1.0f : 0.0f;
  }
}

BodyPose pose_from_axes(const Vec3 axes[3], Vec3 position) {
  BodyPose pose;
  pose.x_axis = axes[0];
  pose.y_axis = axes[1];
  pose.z_axis = axes[2];
  pose.position = position;
  return pose;
}

void pose_interpolate(Mat4* out, const Mat4* a, const Mat4* b, float t) {
  BodyPose pa, pb;
  pose_from_mat4(&pa, a);
  pose_from_mat4(&pb, b);
  Vec3 x = vec3_add(pa.x_axis, vec3_scale(vec3_sub(pb.x_axis, pa.x_axis), t));
  // Opposite X axes cancel halfway, (1, 0, 0) and (-1, 0, 0) at t 0.5, and leave no direction to
  // normalise; b is then taken whole. The Y axis below has the same way out.
  float x_len = vec3_length(x);
  if (x_len < 0.000001f) {
    *out = *b;
    return;
  }
  Vec3 xn = vec3_scale(x, 1.0f / x_len);
  Vec3 y = vec3_add(pa.y_axis, vec3_scale(vec3_sub(pb.y_axis, pa.y_axis), t));
  // Takes out the part of Y along X, since two axes blended separately are no longer at right
  // angles.
  y = vec3_sub(y, vec3_scale(xn, vec3_dot(y, xn)));
  float y_len = vec3_length(y);
  if (y_len < 0.000001f) {
    *out = *b;
    return;
  }
  Vec3 yn = vec3_scale(y, 1.0f / y_len);
  Vec3 zn = vec3_cross(xn, yn);
  // A cross product gives a right-handed frame; when b is mirrored, Z is turned round so that the
  // object does not flip inside out between steps.
  if (vec3_dot(vec3_cross(pb.x_axis, pb.y_axis), pb.z_axis) < 0) zn = vec3_scale(zn, -1.0f);
  // Lengths blend apart from directions because blending shortens a turning axis: two unit axes at
  // right angles are only 0.707 long halfway.
  auto lerp_len = [t](Vec3 u, Vec3 v) { return vec3_length(u) + (vec3_length(v) - vec3_length(u)) * t; };
  BodyPose r;
  r.x_axis = vec3_scale(xn, lerp_len(pa.x_axis, pb.x_axis));
  r.y_axis = vec3_scale(yn, lerp_len(pa.y_axis, pb.y_axis));
  r.z_axis = vec3_scale(zn, lerp_len(pa.z_axis, pb.z_axis));
  r.position = vec3_add(pa.position, vec3_scale(vec3_sub(pb.position, pa.position), t));
  pose_to_mat4(&r, out);
}

void pose_interpolate_kept(PoseBlendKept* kept, Mat4* out, const Mat4* a, const Mat4* b, float t) {
  // A moving object goes past the kept result and leaves it as it was.
  if (memcmp(a, b, sizeof *a) != 0) {
    pose_interpolate(out, a, b, t);
    return;
  }
  uint32_t bits;
  memcpy(&bits, &t, sizeof bits);
  if (!kept->valid || kept->factor_bits != bits || memcmp(&kept->at, a, sizeof *a) != 0) {
    // Even for equal matrices the blend rebuilds the axes and may differ from a in rounding, so
    // its result is kept instead of a copy of a.
    pose_interpolate(&kept->out, a, b, t);
    kept->at = *a;
    kept->factor_bits = bits;
    kept->valid = 1;
  }
  *out = kept->out;
}

void rb_launch_draw(float heading, Vec3* velocity, Vec3* spin) {
  constexpr float speed = 15.0f, epsilon = 1.1924881e-8f;
  const float theta = heading + 1.5707964f;
  const float s = std::sin(theta), c = std::cos(theta);
  // The fan is 20 degrees wide when s is 1 and grows to 120 when s is -1. It then opens from a
  // fixed edge, 330 degrees downwards or 210 upwards, by the sign of c. A heading of a quarter
  // turn back gives s 0 and c 1, so 70 degrees: from 260 to 330.
  const float spread = (epsilon * c - s + 1.0f) * 1.7453293f * 0.5f + 0.34906587f;
  float lo, hi;
  if (c > -epsilon * s) {
    lo = 5.7595863f - spread;
    hi = 5.7595863f;
  } else {
    lo = 3.6651914f;
    hi = 3.6651914f + spread;
  }
  float r[8];
  // All eight are drawn up front, so the shared generator moves on by the same amount whichever
  // signs come out.
  for (float& v : r) v = rng_next_float();
  // Draw 0 picks the direction and draw 1 the lift, from 12 upwards to 19.5 for a draw of 1. The
  // 15 is the horizontal speed alone; the lift comes on top.
  const float angle = lo + r[0] * (hi - lo);
  *velocity = vec3(speed * std::cos(angle), speed * std::sin(angle), (0.8f + 0.5f * r[1]) * speed);
  // The tumble about X is the main one, a full turn per second and up to 30 degrees more; Y and Z
  // get only 11.25 to 22.5 degrees per second. The even draws choose the signs, the odd ones the
  // sizes.
  spin->x = 6.2831855f + 0.5235988f * r[3];
  if (!(r[2] < 0.5f)) spin->x = -spin->x;
  spin->y = 0.19634955f + 0.19634955f * r[5];
  if (!(r[4] < 0.5f)) spin->y = -spin->y;
  spin->z = 0.19634955f + 0.19634955f * r[7];
  if (!(r[6] < 0.5f)) spin->z = -spin->z;
}
