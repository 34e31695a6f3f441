// Particle cloth and soft bodies: one particle per vertex of a cloth mesh, some pinned to the
// skeleton or to the object's frame, the rest moved by gravity, wind, drag, damped springs and
// bending constraints in fixed-size sub-steps, with a stretch limit after each step. Built from
// a cloth data item (bundle item type 25, little-endian once the bundle is open).
#pragma once
#include <cstdint>

#include "model/math.h"

// Limits of the cloth data reader.
enum : uint32_t {
  CLOTH_MIN_DATA = 76,            // shorter data is refused
  CLOTH_MAX_PIECES = 4096,
  CLOTH_MAX_EXTRA_WORDS = 4096,
  CLOTH_MAX_PIECE_VERTICES = 65536,
  CLOTH_MAX_PARTICLES = 0x100000,  // also the limit of triangles over all pieces
};

// Indices into ClothPiece::flags (the piece record's bytes 80 to 84).
enum {
  CLOTH_FLAG_VELOCITY = 0,        // velocities re-derived from the position change after a step
  CLOTH_FLAG_ATTRACTION = 3,      // free particles pulled towards their skinned place, no springs
  CLOTH_FLAG_SLOW_MOTION = 4,     // slow-motion damping on
};

struct ClothSpring {
  uint32_t a, b;                  // global particle numbers
  float rest_length;
  float max_length_sq;
  float damping;
  float stiffness;
};

struct ClothBend {
  uint32_t triangles[2];          // piece-local triangle numbers
  uint32_t p, q, r, s;            // global particle numbers; p, q move one way, r, s the other
  float rest_angle;               // radians
  float stiffness;
};

// The runtime form of one piece record.
struct ClothPiece {
  float gravity;
  float drag;
  float mass;
  float inverse_mass;             // 0 when the mass is 0
  float max_substep;              // seconds; 0 or less: one sub-step per step
  float follow;
  float slow_damping;
  float restitution;
  float friction_below;           // below the friction speed
  float friction_above;           // at or above it
  float friction_speed;
  float jump_speed;
  float fade_time;
  float slow_threshold;           // compared with the squared speed
  uint32_t stretch_passes;
  uint8_t flags[5];               // CLOTH_FLAG_* indices
  int32_t first_particle;
  int32_t particle_count;
  uint32_t* anchors;              // global particle numbers
  int32_t anchor_count;
  ClothSpring* springs;
  int32_t spring_count;
  ClothBend* bends;
  int32_t bend_count;
  uint32_t* triangles;            // 3 global particle numbers each
  int32_t triangle_count;
  float* triangle_normals;        // 3 per triangle
  Vec3 anchor_mean_velocity;
  float anchor_max_speed_sq;
  float inverse_anchor_count;     // 0 without anchors
  float* fade_positions;          // 3 per particle of the piece
};

struct ClothObject {
  int32_t piece_count;
  ClothPiece* pieces;
  int32_t particle_count;
  float* rest_positions;          // 3 per particle
  float* rest_normals;            // 3 per particle
  float* attraction;              // 1 per particle
  float* weights;                 // 4 per particle
  uint16_t* bones;                // 4 per particle
  uint8_t* influence_counts;      // 0 to 4
  uint8_t* pinned;                // 1 = pinned
  float* velocities;              // 3 per particle
  float* forces;                  // 3 per particle
  float* positions;               // 3 per particle, space of the bone matrices and the frame
  float* previous_positions;      // 3 per particle
  float* normals;                 // 3 per particle
  uint32_t extra_count;
  uint32_t* extra;
  int32_t bone_count;             // one more than the largest bone index used
  uint32_t* triangles;            // 3 global particle numbers each, all pieces
  int32_t triangle_count;
  Mat4 frame;
  Mat4 previous_frame;
  Vec3 pending_force;
  int32_t started;
  int32_t running;
  int32_t resume;
  float fade_left;
  float fade_rate;
};

// A new cloth from its data item (length in bytes), or null when the data is refused.
ClothObject* cloth_build(const uint8_t* data, uint32_t length);
void cloth_free(ClothObject* cloth);
void cloth_set_frame(ClothObject* cloth, const Mat4* frame);
// Every particle on its skinned place at rest; the simulation starts (again).
void cloth_reset(ClothObject* cloth, const Mat4* bones);
// Adds `force` (may be null) to the pending force, then steps.
void cloth_apply_force_and_step(ClothObject* cloth, float dt, const Mat4* bones, const Vec3* force);
// One simulation step of dt seconds; `bones` (one Mat4 per bone, at least bone_count) may be null.
void cloth_step(ClothObject* cloth, const Mat4* bones, float dt);
// A step of an object that has not moved: the frame goes back to the previous one, no bones.
void cloth_step_with_wind(ClothObject* cloth, float dt);
// Keeps free particles on the positive side of the plane; how many were moved.
int cloth_collide_plane(ClothObject* cloth, const Vec3* normal, float offset, const Vec3* plane_velocity);
// Pushes free particles out of the sphere; how many were moved.
int cloth_push(ClothObject* cloth, const Vec3* centre, float radius, const Vec3* sphere_velocity);
void cloth_update_normals(ClothObject* cloth, const Mat4* bones);
// Positions and normals expressed in the current frame (3 floats per particle); either may be null.
void cloth_local_output(const ClothObject* cloth, float* positions, float* normals);
int cloth_vertex_count(const ClothObject* cloth);
int cloth_bone_count(const ClothObject* cloth);
const float* cloth_positions(const ClothObject* cloth);
// The particle's skinned place: its influences' bone matrices, or else `frame`, applied to its
// rest position. Part of the interface with no caller outside: the steps use the same place.
void cloth_skin_vertex(const ClothObject* cloth, int particle, const Mat4* bones, const Mat4* frame, Vec3* out);
void cloth_triangle_normals(const ClothObject* cloth, ClothPiece* piece);

int cloth_piece_count(const ClothObject* cloth);
// 0 with the piece's first particle and particle count, or -1 with zeros when out of range.
int cloth_piece_range(const ClothObject* cloth, int piece, int* first, int* count);
const uint32_t* cloth_extra_table(const ClothObject* cloth, uint32_t* count);
const float* cloth_normals(const ClothObject* cloth);
const float* cloth_rest_positions(const ClothObject* cloth);
int cloth_is_pinned(const ClothObject* cloth, int particle);
const uint32_t* cloth_triangles(const ClothObject* cloth, int* count);
