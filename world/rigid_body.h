// Rigid bodies: the small integrator that moves knocked-loose objects (guard huts, thrown
// people, vehicles, street objects, units). Each owner keeps a RigidBody and a BodyPose in its
// own record and steps them once per world step: gravity and spin in sub-steps, landing on the
// ground plane, and contacts with the collision world's bodies, against an immovable surface or
// as an impulse exchange with another rigid body. Static bodies take part in two-body contacts
// with infinite inertia. Also the conversions between a pose and a 4x4 matrix, and the
// in-between matrix drawn between two fixed steps.
#pragma once
#include <cstdint>

#include "model/math.h"
#include "world/collision.h"

#define RB_MAX_NEIGHBOURS 32   // collision-world candidates looked at per sub-step

// Property defaults the owners read a body's constants with.
#define RB_DEFAULT_GRAVITY 9.81f
#define RB_DEFAULT_MASS 1.0f
#define RB_DEFAULT_RESTITUTION 0.8f
#define RB_DEFAULT_SLIDING_FRICTION 0.4f
#define RB_DEFAULT_INERTIA_SOLIDITY 1.0f

struct RigidBody {
  Vec3 velocity;             // units per second, world frame
  Vec3 spin_axis;            // unit vector, world frame
  float spin_rate;           // radians per second about the spin axis
  float gravity;             // downward acceleration
  float mass;                // more than 0
  float restitution;
  float sliding_friction;
  Vec3 inertia;              // diagonal about the pose's X, Y and Z axes
  float size;                // height of the pose origin above the ground at rest
  int32_t is_static;
};

// Called once per contact after its response: the other body's index in the collision world
// (-1 for the ground), the contact point and the normal pointing towards the stepped body.
typedef void (*ContactFn)(void* user, int32_t other, const Vec3* point, const Vec3* normal);

// A flying body at rest: solidity 0 gives a thin shell's inertia, 1 about a solid sphere's.
void rb_init(RigidBody* body, float size, float gravity, float mass, float restitution, float sliding_friction,
             float inertia_solidity);
// A module's number of its object: the value under `key` held within [lo, hi] (a module's
// family reader, which tells the read), or `fallback` when there is no number.
typedef float (*RbNumberFn)(const void* object, const char* key, float fallback, float lo, float hi);
// An object's body constants, read once when the object is made and kept on it, so that
// neither the world step nor the collision rebuild looks a property up by name.
struct RbNumbers {
  float gravity;
  float mass;
  float restitution;
  float sliding_friction;
  float inertia_solidity;
};
// The object's "Gravity", "Mass", "Restitution", "SlidingFriction" and "InertiaSolidity", each
// with its default (no number too), held within what a flight can take.
RbNumbers rb_read_numbers(RbNumberFn number, const void* object);
// rb_init with the kept numbers.
void rb_init_numbers(RigidBody* body, float size, const RbNumbers* numbers);
// rb_init with numbers read from the object now (for an object launched once).
void rb_init_from(RigidBody* body, float size, RbNumberFn number, const void* object);
// A body that is hit but never moves.
void rb_init_static(RigidBody* body, float mass, float restitution, float sliding_friction);
// rb_init_static with the kept mass, restitution and sliding friction.
void rb_init_static_numbers(RigidBody* body, const RbNumbers* numbers);
// Sets the spin from an angular-velocity vector; the linear velocity is written directly.
void rb_set_velocity(RigidBody* body, const Vec3* angular_velocity);
void rb_apply_impulse(RigidBody* body, const BodyPose* pose, const Vec3* impulse, const Vec3* point);
// Impulse response against an immovable surface with the given unit normal.
void rb_contact_static(RigidBody* body, const BodyPose* pose, const Vec3* point, const Vec3* normal);
// The rotational share of an impulse denominator along u, for two lever arms, with this body's
// inertia and axes.
float rb_angular_term(const RigidBody* body, const BodyPose* pose, const Vec3* arm1, const Vec3* arm2,
                      const Vec3* u);
// Advances one flying body by dt. The own body index (from collworld_body_valid) lets it meet
// the other bodies of the collision world; -1 or a null world leaves gravity, spin and ground.
// Returns the number of sub-steps in which the body touched the ground.
int rb_step(CollisionWorld* world, RigidBody* body, BodyPose* pose, int32_t own_body, float dt,
            uint32_t exclude, ContactFn contact, void* user);
// rb_step with exclude mask 0: part of the interface; every owner in the game leaves the
// monsters' spheres out, so none calls it.
int rb_step_excluding(CollisionWorld* world, RigidBody* body, BodyPose* pose, int32_t own_body, float dt,
                      ContactFn contact, void* user);

// The knock-back of a launched object (a person, a parade object): eight draws of the shared
// float generator give the direction (within a fan away from the heading, in radians), the
// lift and the three spin components (a sign draw and a size draw each); the speed is 15.
void rb_launch_draw(float heading, Vec3* velocity, Vec3* spin);

// Inline: the street objects and the rail call it for every object a monster sphere is tested against.
inline void pose_from_mat4(BodyPose* pose, const Mat4* matrix) {
  const float* m = matrix->m;
  pose->x_axis = vec3(m[0], m[1], m[2]);
  pose->y_axis = vec3(m[4], m[5], m[6]);
  pose->z_axis = vec3(m[8], m[9], m[10]);
  pose->position = vec3(m[12], m[13], m[14]);
}
void pose_to_mat4(const BodyPose* pose, Mat4* matrix);
// The pose of an object kept as three rotation columns and a position.
BodyPose pose_from_axes(const Vec3 axes[3], Vec3 position);
// The matrix between a (t = 0) and b (t = 1) for matrices with scaled axes: the rotation is
// rebuilt from blended X and Y axes, the axis lengths and the translation blend linearly.
void pose_interpolate(Mat4* out, const Mat4* a, const Mat4* b, float t);
// What pose_interpolate gave last for an object at rest (a and b the same matrix): its matrix
// and the factor's bits are the key. Zeroed means nothing kept.
struct PoseBlendKept {
  Mat4 at;
  Mat4 out;
  uint32_t factor_bits;
  int32_t valid;
};
// pose_interpolate, answered from `kept` when a and b are bit for bit the matrix kept there and
// the factor is the same; an object at rest (a equal to b) is kept for the next call.
void pose_interpolate_kept(PoseBlendKept* kept, Mat4* out, const Mat4* a, const Mat4* b, float t);
