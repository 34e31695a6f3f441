// Particle cloth; see cloth.h.
#include "model/cloth.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/data_field.h"
#include "common/whole_number.h"
#include "data/byte_reader.h"

namespace {

// Cloth data layout.
enum : uint32_t {
  AT_PIECE_COUNT = 52,
  AT_PIECES = 56,
  AT_EXTRA_COUNT = 60,
  AT_EXTRA = 64,
  PIECE_SIZE = 140,
  PIECE_AT_GRAVITY = 0,
  PIECE_AT_DRAG = 28,
  PIECE_AT_MASS = 32,
  PIECE_AT_RESTITUTION = 36,
  PIECE_AT_FRICTION_BELOW = 40,
  PIECE_AT_FRICTION_ABOVE = 44,
  PIECE_AT_FRICTION_SPEED = 48,
  PIECE_AT_MAX_SUBSTEP = 52,
  PIECE_AT_FOLLOW = 56,
  PIECE_AT_SLOW_DAMPING = 60,
  PIECE_AT_JUMP_SPEED = 68,
  PIECE_AT_FADE_TIME = 72,
  PIECE_AT_STRETCH_PASSES = 76,
  PIECE_AT_FLAGS = 80,
  PIECE_AT_SLOW_THRESHOLD = 88,
  PIECE_AT_ANCHORS = 96,
  PIECE_AT_SPRINGS = 104,
  PIECE_AT_BENDS = 112,
  PIECE_AT_TRIANGLES = 120,
  PIECE_AT_VERTEX_COUNT = 128,
  PIECE_AT_VERTEX_COUNT_2 = 132,
  PIECE_AT_VERTICES = 136,
  SPRING_SIZE = 24,
  BEND_SIZE = 32,
  TRIANGLE_SIZE = 12,
  VERTEX_SIZE = 64,
  VERTEX_AT_NORMAL = 12,
  VERTEX_AT_ATTRACTION = 24,
  VERTEX_AT_WEIGHTS = 28,
  VERTEX_AT_BONES = 44,
  VERTEX_AT_INFLUENCES = 52,
  VERTEX_AT_FLAGS = 54,
};

float f32_raw(const uint8_t* p) {
  uint32_t bits = load_u32le(p);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}
// Every other number of a cloth record is held within +-DATA_DISTANCE_MAX, NaN read as 0: far
// beyond any real position, force or factor, and the product of two stays finite.
float f32_at(const uint8_t* p) { return data_distance(f32_raw(p)); }

// A piece's longest sub-step: 0 or less (NaN too) means one sub-step a step; a positive one is
// no shorter than a millisecond, so a step of dt costs at most 1000 x dt sub-steps.
constexpr float CLOTH_MIN_SUBSTEP = 0.001f;
// The step the game runs its cloth at.
constexpr float CLOTH_STEP_60HZ = 1.0f / 60.0f;
// A spring of stiffness k on particles of inverse mass w moves them stably in sub-steps of h
// while k w h^2 stays below 4 (one spring to a fixed point) or 2 (between two free particles).
// Each spring and each pull towards the skin is held at 1/2: a particle between four such
// springs still steps stably.
constexpr float CLOTH_STABLE_SPRING = 0.5f;

// The piece's mass, its drag and its springs' and pulls' stiffness and damping hold a particle
// back: none of them has a use below 0, where each (on a positive mass, or a positive one of them
// on a negative mass) pushes a particle on and doubled its offset every sub-step. A value outside
// its use reads as none, the value of a record that gives no number.

// A piece's mass: none below 0; a positive one is held so that its inverse stays within the
// data's numbers (1e-30, or a denormal, made it 1e30, or infinite, and any force on it then threw
// the cloth to infinity). 0 stays 0, a piece that does not move.
float piece_mass(float raw) {
  const float mass = data_float("cloth", "piece.mass", raw, 0.0f, DATA_DISTANCE_MAX, 0.0f, DATA_FIELD_IN_USE);
  const float least = 1.0f / DATA_DISTANCE_MAX;
  return mass == 0.0f || mass >= least ? mass : least;
}

// A stiffness (of a spring, or of the pull towards the skin) within what one 60 Hz sub-step of
// the piece moves a particle on it stably with.
float stable_stiffness(float k, const ClothPiece* p, const char* key) {
  const float h = p->max_substep > 0.0f ? std::fmin(p->max_substep, CLOTH_STEP_60HZ) : CLOTH_STEP_60HZ;
  const float stable = CLOTH_STABLE_SPRING / (p->inverse_mass * h * h);  // infinite without mass
  return data_float("cloth", key, k, 0.0f, std::fmin(stable, DATA_DISTANCE_MAX), 0.0f, DATA_FIELD_IN_USE);
}

// A spring's damping likewise: with the spring at its longest length (the stretch limit brings it
// back there) one sub-step changes the two ends' closing speed by at most itself.
float stable_damping(float d, const ClothPiece* p, const ClothSpring* sp) {
  const float h = p->max_substep > 0.0f ? std::fmin(p->max_substep, CLOTH_STEP_60HZ) : CLOTH_STEP_60HZ;
  const float length = std::fmax(sp->rest_length, std::sqrt(std::fmax(sp->max_length_sq, 0.0f)));
  const float stable = 1.0f / (p->inverse_mass * h * length);  // infinite without mass or length
  return data_float("cloth", "spring.damping", d, 0.0f, std::fmin(stable, DATA_DISTANCE_MAX), 0.0f,
                    DATA_FIELD_IN_USE);
}

// A place or velocity the cloth can keep: finite, and its squared length within a float, as
// every distance and speed taken from it needs.
bool usable(const float* v) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2] <= FLT_MAX; }

// Stretch-limit passes per step: real pieces take a few; each costs a walk over the springs.
constexpr uint32_t CLOTH_MAX_STRETCH_PASSES = 32;

// Point through the full matrix, direction through its rotation block.
void transform_point(const Mat4* m, const float* p, float* out) {
  const float* a = m->m;
  float x = p[0], y = p[1], z = p[2];
  out[0] = a[0] * x + a[4] * y + a[8] * z + a[12];
  out[1] = a[1] * x + a[5] * y + a[9] * z + a[13];
  out[2] = a[2] * x + a[6] * y + a[10] * z + a[14];
}

void rotate(const Mat4* m, const float* p, float* out) {
  const float* a = m->m;
  float x = p[0], y = p[1], z = p[2];
  out[0] = a[0] * x + a[4] * y + a[8] * z;
  out[1] = a[1] * x + a[5] * y + a[9] * z;
  out[2] = a[2] * x + a[6] * y + a[10] * z;
}

// The transposed rotation applied to (p - translation).
void untransform_point(const Mat4* m, const float* p, float* out) {
  const float* a = m->m;
  float x = p[0] - a[12], y = p[1] - a[13], z = p[2] - a[14];
  out[0] = a[0] * x + a[1] * y + a[2] * z;
  out[1] = a[4] * x + a[5] * y + a[6] * z;
  out[2] = a[8] * x + a[9] * y + a[10] * z;
}

void unrotate(const Mat4* m, const float* p, float* out) {
  const float* a = m->m;
  float x = p[0], y = p[1], z = p[2];
  out[0] = a[0] * x + a[1] * y + a[2] * z;
  out[1] = a[4] * x + a[5] * y + a[6] * z;
  out[2] = a[8] * x + a[9] * y + a[10] * z;
}

float dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void normalise_or_keep(float* v) {
  float len = std::sqrt(dot3(v, v));
  if (len > 0.0f) {
    v[0] /= len;
    v[1] /= len;
    v[2] /= len;
  }
}

void skin_place(const ClothObject* c, int i, const Mat4* bones, const Mat4* frame, float* out) {
  const float* rest = c->rest_positions + 3 * i;
  int n = c->influence_counts[i];
  if (bones && n > 0) {
    out[0] = out[1] = out[2] = 0.0f;
    for (int k = 0; k < n; k++) {
      float p[3];
      float w = c->weights[4 * i + k];
      transform_point(&bones[c->bones[4 * i + k]], rest, p);
      out[0] += w * p[0];
      out[1] += w * p[1];
      out[2] += w * p[2];
    }
  } else {
    transform_point(frame, rest, out);
  }
}

void free_piece(ClothPiece* p) {
  std::free(p->anchors);
  std::free(p->springs);
  std::free(p->bends);
  std::free(p->triangles);
  std::free(p->triangle_normals);
  std::free(p->fade_positions);
}

// Every particle on its skinned place at rest (frame = the current frame); one whose skinned
// place the cloth cannot keep stays where it was.
void snap_to_skin(ClothObject* c, const Mat4* bones) {
  for (int i = 0; i < c->particle_count; i++) {
    float place[3];
    skin_place(c, i, bones, &c->frame, place);
    if (usable(place)) std::memcpy(c->positions + 3 * i, place, sizeof place);
    std::memcpy(c->previous_positions + 3 * i, c->positions + 3 * i, 3 * sizeof(float));
    c->velocities[3 * i] = c->velocities[3 * i + 1] = c->velocities[3 * i + 2] = 0.0f;
  }
}

void restart(ClothObject* c, const Mat4* bones) {
  snap_to_skin(c, bones);
  for (int k = 0; k < c->piece_count; k++) {
    ClothPiece* p = &c->pieces[k];
    if (p->bend_count > 0) cloth_triangle_normals(c, p);
    p->anchor_mean_velocity = Vec3{0, 0, 0};
    p->anchor_max_speed_sq = 0.0f;
  }
  c->previous_frame = c->frame;
  c->started = 1;
}

// acos by a rational approximation, sign from the side p lies on.
float bend_angle(float c) {
  if (c <= -0.999f) return 3.1415927f;
  if (c >= 0.999f) return 0.0f;
  float c2 = c * c, c4 = c2 * c2, c6 = c4 * c2;
  return 1.5707964f - c * (12.8558f * c2 - 6.9086f - 5.9494f * c4) / (c6 - 8.2793f * c4 + 14.2031f * c2 - 6.9253f);
}

void cloth_substep(ClothObject* c, ClothPiece* p, const Mat4* bones, float h) {
  const int first = p->first_particle, end = p->first_particle + p->particle_count;
  float* pos = c->positions;
  float* vel = c->velocities;
  float* force = c->forces;
  const Vec3 mean = p->anchor_mean_velocity;

  // 1. Pending force, gravity and drag against the anchors' motion.
  for (int i = first; i < end; i++) {
    float* f = force + 3 * i;
    f[0] = c->pending_force.x;
    f[1] = c->pending_force.y;
    f[2] = c->pending_force.z - p->gravity * p->mass;
    if (c->pinned[i]) continue;
    float w[3] = {vel[3 * i] - p->follow * mean.x, vel[3 * i + 1] - p->follow * mean.y,
                  vel[3 * i + 2] - p->follow * mean.z};
    float w2 = dot3(w, w);
    if (w2 > 0.000001f) {
      float k = -p->drag * std::sqrt(w2);
      // The drag at most stops a particle against the anchors in one sub-step: beyond that (a
      // light particle, a fast one) it turned it round, and further each sub-step.
      if (k * p->inverse_mass * h < -1.0f) k = -1.0f / (p->inverse_mass * h);
      f[0] += k * w[0];
      f[1] += k * w[1];
      f[2] += k * w[2];
    }
  }

  // 2. Springs, or attraction to the skinned place.
  if (!p->flags[CLOTH_FLAG_ATTRACTION]) {
    for (int s = 0; s < p->spring_count; s++) {
      const ClothSpring* sp = &p->springs[s];
      float d[3], dv[3];
      for (int a = 0; a < 3; a++) {
        d[a] = pos[3 * sp->b + a] - pos[3 * sp->a + a];
        dv[a] = vel[3 * sp->b + a] - vel[3 * sp->a + a];
      }
      float l2 = dot3(d, d);
      if (!(l2 > 0.000001f)) continue;
      float l = std::sqrt(l2);
      float k = (dot3(dv, d) * sp->damping + (l - sp->rest_length) * sp->stiffness) / l;
      for (int a = 0; a < 3; a++) {
        force[3 * sp->a + a] += k * d[a];
        force[3 * sp->b + a] -= k * d[a];
      }
    }
  } else {
    for (int i = first; i < end; i++) {
      if (c->pinned[i]) continue;
      float target[3];
      skin_place(c, i, bones, &c->previous_frame, target);
      for (int a = 0; a < 3; a++) force[3 * i + a] += (target[a] - pos[3 * i + a]) * c->attraction[i];
    }
  }

  // 3. Bends across shared triangle edges.
  for (int b = 0; b < p->bend_count; b++) {
    const ClothBend* bd = &p->bends[b];
    const float* na = p->triangle_normals + 3 * bd->triangles[0];
    const float* nb = p->triangle_normals + 3 * bd->triangles[1];
    float theta = bend_angle(dot3(na, nb));
    float m[3] = {na[0] + nb[0], na[1] + nb[1], na[2] + nb[2]};
    float side[3] = {pos[3 * bd->p] - pos[3 * bd->r], pos[3 * bd->p + 1] - pos[3 * bd->r + 1],
                     pos[3 * bd->p + 2] - pos[3 * bd->r + 2]};
    if (!(dot3(side, m) > 0.0f)) theta = -theta;
    float t = (bd->rest_angle - theta) * bd->stiffness;
    float m2 = dot3(m, m);
    if (std::fabs(t) <= 0.001f || !(m2 > 0.0f)) continue;
    float k = t / std::sqrt(m2);
    for (int a = 0; a < 3; a++) {
      force[3 * bd->p + a] += k * m[a];
      force[3 * bd->q + a] += k * m[a];
      force[3 * bd->r + a] -= k * m[a];
      force[3 * bd->s + a] -= k * m[a];
    }
  }

  // 4. Integrate the free particles.
  for (int i = first; i < end; i++) {
    if (c->pinned[i]) continue;
    float* v = vel + 3 * i;
    for (int a = 0; a < 3; a++) v[a] += force[3 * i + a] * p->inverse_mass * h;
    if (p->flags[CLOTH_FLAG_SLOW_MOTION] && dot3(v, v) <= p->slow_threshold)
      for (int a = 0; a < 3; a++) v[a] *= p->slow_damping;
    for (int a = 0; a < 3; a++) pos[3 * i + a] += v[a] * h;
  }

  // 5. The bends of the next sub-step see the new shape.
  if (p->bend_count > 0) cloth_triangle_normals(c, p);
}

// The particles first .. end - 1 that a step left with a place or velocity the cloth cannot keep
// go back to their last kept place (where the step began) at rest, as the monster step keeps
// its place, whatever in the data led there.
void keep_last_places(ClothObject* c, int first, int end) {
  for (int i = first; i < end; i++) {
    float* pos = c->positions + 3 * i;
    float* vel = c->velocities + 3 * i;
    if (usable(pos) && usable(vel)) continue;
    std::memcpy(pos, c->previous_positions + 3 * i, 3 * sizeof(float));
    vel[0] = vel[1] = vel[2] = 0.0f;
  }
}

// Position moved onto the surface along n by `depth`, velocity answered against the surface's.
void collision_response(ClothObject* c, const ClothPiece* p, int i, const float* n, float depth,
                        const Vec3* surface_velocity) {
  float* pos = c->positions + 3 * i;
  float* vel = c->velocities + 3 * i;
  float sv[3] = {0, 0, 0};
  if (surface_velocity) {
    sv[0] = surface_velocity->x;
    sv[1] = surface_velocity->y;
    sv[2] = surface_velocity->z;
  }
  for (int a = 0; a < 3; a++) pos[a] += depth * n[a];
  float v[3] = {vel[0] - sv[0], vel[1] - sv[1], vel[2] - sv[2]};
  float o = dot3(n, v);
  float friction = p->friction_speed * p->friction_speed > dot3(v, v) ? p->friction_below : p->friction_above;
  for (int a = 0; a < 3; a++) vel[a] = (v[a] - o * n[a]) * friction - p->restitution * o * n[a] + sv[a];
}

}  // namespace

ClothObject* cloth_build(const uint8_t* data, uint32_t length) {
  if (!data || length < CLOTH_MIN_DATA) return nullptr;
  const uint32_t piece_count = load_u32le(data + AT_PIECE_COUNT);
  const uint32_t piece_array = load_u32le(data + AT_PIECES);
  const uint32_t extra_count = load_u32le(data + AT_EXTRA_COUNT);
  const uint32_t extra_at = load_u32le(data + AT_EXTRA);
  if (piece_count == 0 || piece_count > CLOTH_MAX_PIECES) return nullptr;
  if (!bytes_array_ok(length, piece_array, piece_count, PIECE_SIZE)) return nullptr;
  if (extra_count > CLOTH_MAX_EXTRA_WORDS || !bytes_array_ok(length, extra_at, extra_count, 4)) return nullptr;

  ClothObject* c = (ClothObject*)std::calloc(1, sizeof(ClothObject));
  if (!c) return nullptr;
  c->pieces = (ClothPiece*)std::calloc(piece_count, sizeof(ClothPiece));
  c->extra = (uint32_t*)std::calloc(extra_count ? extra_count : 1, sizeof(uint32_t));
  if (!c->pieces || !c->extra) {
    cloth_free(c);
    return nullptr;
  }
  c->piece_count = (int32_t)piece_count;
  c->extra_count = extra_count;
  for (uint32_t k = 0; k < extra_count; k++) c->extra[k] = load_u32le(data + extra_at + 4 * (uint64_t)k);

  // Counts first: every piece's two vertex counts agree, and the totals stay in bounds.
  uint64_t particles = 0, triangles = 0;
  for (uint32_t k = 0; k < piece_count; k++) {
    const uint8_t* rec = data + piece_array + (uint64_t)PIECE_SIZE * k;
    uint32_t n = load_u32le(rec + PIECE_AT_VERTEX_COUNT);
    if (n != load_u32le(rec + PIECE_AT_VERTEX_COUNT_2) || n > CLOTH_MAX_PIECE_VERTICES) {
      cloth_free(c);
      return nullptr;
    }
    particles += n;
    triangles += load_u32le(rec + PIECE_AT_TRIANGLES);
  }
  if (particles == 0 || particles > CLOTH_MAX_PARTICLES || triangles > CLOTH_MAX_PARTICLES) {
    cloth_free(c);
    return nullptr;
  }

  const size_t np = (size_t)particles;
  c->particle_count = (int32_t)particles;
  c->rest_positions = (float*)std::calloc(3 * np, sizeof(float));
  c->rest_normals = (float*)std::calloc(3 * np, sizeof(float));
  c->attraction = (float*)std::calloc(np, sizeof(float));
  c->weights = (float*)std::calloc(4 * np, sizeof(float));
  c->bones = (uint16_t*)std::calloc(4 * np, sizeof(uint16_t));
  c->influence_counts = (uint8_t*)std::calloc(np, 1);
  c->pinned = (uint8_t*)std::calloc(np, 1);
  c->velocities = (float*)std::calloc(3 * np, sizeof(float));
  c->forces = (float*)std::calloc(3 * np, sizeof(float));
  c->positions = (float*)std::calloc(3 * np, sizeof(float));
  c->previous_positions = (float*)std::calloc(3 * np, sizeof(float));
  c->normals = (float*)std::calloc(3 * np, sizeof(float));
  c->triangles = (uint32_t*)std::calloc(triangles ? 3 * (size_t)triangles : 1, sizeof(uint32_t));
  if (!c->rest_positions || !c->rest_normals || !c->attraction || !c->weights || !c->bones ||
      !c->influence_counts || !c->pinned || !c->velocities || !c->forces || !c->positions ||
      !c->previous_positions || !c->normals || !c->triangles) {
    cloth_free(c);
    return nullptr;
  }

  uint32_t first = 0;
  int32_t max_bone = -1;
  for (uint32_t k = 0; k < piece_count; k++) {
    const uint8_t* rec = data + piece_array + (uint64_t)PIECE_SIZE * k;
    ClothPiece* p = &c->pieces[k];
    p->gravity = f32_at(rec + PIECE_AT_GRAVITY);
    p->drag = data_float("cloth", "piece.drag", f32_raw(rec + PIECE_AT_DRAG), 0.0f, DATA_DISTANCE_MAX, 0.0f,
                         DATA_FIELD_IN_USE);
    p->mass = piece_mass(f32_raw(rec + PIECE_AT_MASS));
    p->inverse_mass = p->mass != 0.0f ? 1.0f / p->mass : 0.0f;
    p->restitution = f32_at(rec + PIECE_AT_RESTITUTION);
    p->friction_below = f32_at(rec + PIECE_AT_FRICTION_BELOW);
    p->friction_above = f32_at(rec + PIECE_AT_FRICTION_ABOVE);
    p->friction_speed = f32_at(rec + PIECE_AT_FRICTION_SPEED);
    const float substep = f32_at(rec + PIECE_AT_MAX_SUBSTEP);
    p->max_substep = substep > 0.0f ? std::fmax(substep, CLOTH_MIN_SUBSTEP) : 0.0f;
    p->follow = f32_at(rec + PIECE_AT_FOLLOW);
    p->slow_damping = f32_at(rec + PIECE_AT_SLOW_DAMPING);
    p->jump_speed = f32_at(rec + PIECE_AT_JUMP_SPEED);
    p->fade_time = f32_at(rec + PIECE_AT_FADE_TIME);
    p->stretch_passes = std::min(load_u32le(rec + PIECE_AT_STRETCH_PASSES), CLOTH_MAX_STRETCH_PASSES);
    std::memcpy(p->flags, rec + PIECE_AT_FLAGS, sizeof p->flags);
    p->slow_threshold = f32_at(rec + PIECE_AT_SLOW_THRESHOLD);

    const uint32_t n = load_u32le(rec + PIECE_AT_VERTEX_COUNT);
    const uint32_t anchors = load_u32le(rec + PIECE_AT_ANCHORS);
    const uint32_t anchors_at = load_u32le(rec + PIECE_AT_ANCHORS + 4);
    const uint32_t springs = load_u32le(rec + PIECE_AT_SPRINGS);
    const uint32_t springs_at = load_u32le(rec + PIECE_AT_SPRINGS + 4);
    const uint32_t bends = load_u32le(rec + PIECE_AT_BENDS);
    const uint32_t bends_at = load_u32le(rec + PIECE_AT_BENDS + 4);
    const uint32_t tris = load_u32le(rec + PIECE_AT_TRIANGLES);
    const uint32_t tris_at = load_u32le(rec + PIECE_AT_TRIANGLES + 4);
    const uint32_t verts_at = load_u32le(rec + PIECE_AT_VERTICES);
    if (!bytes_array_ok(length, anchors_at, anchors, 4) || !bytes_array_ok(length, springs_at, springs, SPRING_SIZE) ||
        !bytes_array_ok(length, bends_at, bends, BEND_SIZE) || !bytes_array_ok(length, tris_at, tris, TRIANGLE_SIZE) ||
        !bytes_array_ok(length, verts_at, n, VERTEX_SIZE)) {
      cloth_free(c);
      return nullptr;
    }
    p->first_particle = (int32_t)first;
    p->particle_count = (int32_t)n;
    p->anchors = (uint32_t*)std::calloc(anchors ? anchors : 1, sizeof(uint32_t));
    p->springs = (ClothSpring*)std::calloc(springs ? springs : 1, sizeof(ClothSpring));
    p->bends = (ClothBend*)std::calloc(bends ? bends : 1, sizeof(ClothBend));
    p->triangles = (uint32_t*)std::calloc(tris ? 3 * (size_t)tris : 1, sizeof(uint32_t));
    p->triangle_normals = (float*)std::calloc(tris ? 3 * (size_t)tris : 1, sizeof(float));
    p->fade_positions = (float*)std::calloc(n ? 3 * (size_t)n : 1, sizeof(float));
    if (!p->anchors || !p->springs || !p->bends || !p->triangles || !p->triangle_normals || !p->fade_positions) {
      cloth_free(c);
      return nullptr;
    }
    bool bad = false;
    for (uint32_t j = 0; j < anchors && !bad; j++) {
      uint32_t v = load_u32le(data + anchors_at + 4 * (uint64_t)j);
      bad = v >= n;
      p->anchors[j] = v + first;
    }
    for (uint32_t j = 0; j < springs && !bad; j++) {
      const uint8_t* s = data + springs_at + (uint64_t)SPRING_SIZE * j;
      ClothSpring* sp = &p->springs[j];
      sp->a = load_u32le(s);
      sp->b = load_u32le(s + 4);
      bad = sp->a >= n || sp->b >= n;
      sp->a += first;
      sp->b += first;
      sp->rest_length = f32_at(s + 8);
      sp->max_length_sq = f32_at(s + 12);
      sp->damping = stable_damping(f32_raw(s + 16), p, sp);
      sp->stiffness = stable_stiffness(f32_raw(s + 20), p, "spring.stiffness");
    }
    for (uint32_t j = 0; j < bends && !bad; j++) {
      const uint8_t* s = data + bends_at + (uint64_t)BEND_SIZE * j;
      ClothBend* bd = &p->bends[j];
      bd->triangles[0] = load_u32le(s);
      bd->triangles[1] = load_u32le(s + 4);
      uint32_t* corners[4] = {&bd->p, &bd->q, &bd->r, &bd->s};
      for (int a = 0; a < 4; a++) {
        *corners[a] = load_u32le(s + 8 + 4 * a);
        bad = bad || *corners[a] >= n;
        *corners[a] += first;
      }
      bad = bad || bd->triangles[0] >= tris || bd->triangles[1] >= tris;
      bd->rest_angle = f32_at(s + 24);
      bd->stiffness = f32_at(s + 28);
    }
    for (uint32_t j = 0; j < 3 * tris && !bad; j++) {
      uint32_t v = load_u32le(data + tris_at + 4 * (uint64_t)j);
      bad = v >= n;
      p->triangles[j] = v + first;
      c->triangles[3 * (size_t)c->triangle_count + j] = v + first;
    }
    if (bad) {
      cloth_free(c);
      return nullptr;
    }
    p->anchor_count = (int32_t)anchors;
    p->spring_count = (int32_t)springs;
    p->bend_count = (int32_t)bends;
    p->triangle_count = (int32_t)tris;
    c->triangle_count += (int32_t)tris;

    for (uint32_t j = 0; j < n; j++) {
      const uint8_t* v = data + verts_at + (uint64_t)VERTEX_SIZE * j;
      const size_t i = first + j;
      for (int a = 0; a < 3; a++) {
        c->rest_positions[3 * i + a] = f32_at(v + 4 * a);
        c->rest_normals[3 * i + a] = f32_at(v + VERTEX_AT_NORMAL + 4 * a);
      }
      c->attraction[i] = stable_stiffness(f32_raw(v + VERTEX_AT_ATTRACTION), p, "vertex.attraction");
      uint8_t influences = v[VERTEX_AT_INFLUENCES];
      c->influence_counts[i] = influences > 4 ? 4 : influences;
      for (int a = 0; a < 4; a++) {
        c->weights[4 * i + a] = f32_at(v + VERTEX_AT_WEIGHTS + 4 * a);
        c->bones[4 * i + a] = load_u16le(v + VERTEX_AT_BONES + 2 * a);
      }
      for (int a = 0; a < c->influence_counts[i]; a++)
        if (c->bones[4 * i + a] > max_bone) max_bone = c->bones[4 * i + a];
      c->pinned[i] = v[VERTEX_AT_FLAGS] & 1;
    }
    p->inverse_anchor_count = anchors ? 1.0f / (float)anchors : 0.0f;
    first += n;
  }
  c->bone_count = max_bone + 1;

  std::memcpy(c->positions, c->rest_positions, 3 * np * sizeof(float));
  std::memcpy(c->previous_positions, c->rest_positions, 3 * np * sizeof(float));
  std::memcpy(c->normals, c->rest_normals, 3 * np * sizeof(float));
  for (int k = 0; k < c->piece_count; k++)
    if (c->pieces[k].bend_count > 0) cloth_triangle_normals(c, &c->pieces[k]);
  mat4_identity(&c->frame);
  mat4_identity(&c->previous_frame);
  c->running = 1;
  return c;
}

void cloth_free(ClothObject* c) {
  if (!c) return;
  if (c->pieces)
    for (int k = 0; k < c->piece_count; k++) free_piece(&c->pieces[k]);
  std::free(c->pieces);
  std::free(c->rest_positions);
  std::free(c->rest_normals);
  std::free(c->attraction);
  std::free(c->weights);
  std::free(c->bones);
  std::free(c->influence_counts);
  std::free(c->pinned);
  std::free(c->velocities);
  std::free(c->forces);
  std::free(c->positions);
  std::free(c->previous_positions);
  std::free(c->normals);
  std::free(c->extra);
  std::free(c->triangles);
  std::free(c);
}

void cloth_set_frame(ClothObject* c, const Mat4* frame) {
  if (c && frame) c->frame = *frame;
}

void cloth_reset(ClothObject* c, const Mat4* bones) {
  if (!c) return;
  restart(c, bones);
  c->running = 1;
  c->resume = 0;
  c->fade_left = 0.0f;
  c->fade_rate = 0.0f;
  c->pending_force = Vec3{0, 0, 0};
  cloth_update_normals(c, bones);
}

void cloth_apply_force_and_step(ClothObject* c, float dt, const Mat4* bones, const Vec3* force) {
  if (!c) return;
  if (force) {
    c->pending_force.x += force->x;
    c->pending_force.y += force->y;
    c->pending_force.z += force->z;
  }
  cloth_step(c, bones, dt);
}

void cloth_step(ClothObject* c, const Mat4* bones, float dt) {
  if (!c) return;
  const float r = dt > 0.0f ? 1.0f / dt : 0.0f;

  // 1. The first step puts the cloth on its skinned place.
  if (!c->started) {
    restart(c, bones);
    cloth_update_normals(c, bones);
    return;
  }

  if (c->running) {
    // 2. Anchors follow the skin; their velocities tell a jump and feed the drag.
    int jumped = -1;
    for (int k = 0; k < c->piece_count; k++) {
      ClothPiece* p = &c->pieces[k];
      float sum[3] = {0, 0, 0};
      float max_sq = 0.0f;
      for (int j = 0; j < p->anchor_count; j++) {
        uint32_t i = p->anchors[j];
        float* pos = c->positions + 3 * i;
        float place[3];
        skin_place(c, (int)i, bones, &c->previous_frame, place);
        if (usable(place)) std::memcpy(pos, place, sizeof place);  // else it stays where it was
        float v[3];
        for (int a = 0; a < 3; a++) {
          v[a] = (pos[a] - c->previous_positions[3 * i + a]) * r;
          sum[a] += v[a];
        }
        float sq = dot3(v, v);
        if (sq > max_sq) max_sq = sq;
      }
      p->anchor_max_speed_sq = max_sq;
      p->anchor_mean_velocity = Vec3{sum[0] * p->inverse_anchor_count, sum[1] * p->inverse_anchor_count,
                                     sum[2] * p->inverse_anchor_count};
      if (jumped < 0 && max_sq > p->jump_speed * p->jump_speed) jumped = k;
    }

    if (jumped < 0) {
      // 4. Sub-steps of each piece.
      c->previous_frame = c->frame;
      for (int k = 0; k < c->piece_count; k++) {
        ClothPiece* p = &c->pieces[k];
        if (p->max_substep <= 0.0f) {
          cloth_substep(c, p, bones, dt);
          continue;
        }
        float left = dt;
        while (left > p->max_substep) {
          cloth_substep(c, p, bones, p->max_substep);
          left -= p->max_substep;
        }
        if (left > 0.0001f) cloth_substep(c, p, bones, left);
      }
      // 5. Stretch limit, velocities from the position change.
      float* pos = c->positions;
      for (int k = 0; k < c->piece_count; k++) {
        ClothPiece* p = &c->pieces[k];
        for (uint32_t pass = 0; pass < p->stretch_passes; pass++) {
          for (int s = 0; s < p->spring_count; s++) {
            const ClothSpring* sp = &p->springs[s];
            float d[3];
            for (int a = 0; a < 3; a++) d[a] = pos[3 * sp->b + a] - pos[3 * sp->a + a];
            float l2 = dot3(d, d), m2 = sp->max_length_sq;
            if (!(l2 > m2)) continue;
            float e = 0.5f - m2 / (l2 + m2);
            if (c->pinned[sp->a]) {
              for (int a = 0; a < 3; a++) pos[3 * sp->b + a] -= 2.0f * e * d[a];
            } else if (c->pinned[sp->b]) {
              for (int a = 0; a < 3; a++) pos[3 * sp->a + a] += 2.0f * e * d[a];
            } else {
              for (int a = 0; a < 3; a++) {
                pos[3 * sp->a + a] += e * d[a];
                pos[3 * sp->b + a] -= e * d[a];
              }
            }
          }
        }
        const int first = p->first_particle, end = p->first_particle + p->particle_count;
        if (p->flags[CLOTH_FLAG_VELOCITY])
          for (int i = first; i < end; i++)
            if (!c->pinned[i])
              for (int a = 0; a < 3; a++)
                c->velocities[3 * i + a] = (pos[3 * i + a] - c->previous_positions[3 * i + a]) * r;
        keep_last_places(c, first, end);
        std::memcpy(c->previous_positions + 3 * (size_t)first, pos + 3 * (size_t)first,
                    3 * (size_t)p->particle_count * sizeof(float));
      }
      cloth_update_normals(c, bones);
      c->pending_force = Vec3{0, 0, 0};
      return;
    }

    // 3. A jump or teleport: stop, snap to the skin and fade in from where the cloth was.
    const float fade = c->pieces[jumped].fade_time;
    c->running = 0;
    c->resume = 0;
    if (fade >= 0.001f) {
      for (int k = 0; k < c->piece_count; k++) {
        ClothPiece* p = &c->pieces[k];
        std::memcpy(p->fade_positions, c->positions + 3 * (size_t)p->first_particle,
                    3 * (size_t)p->particle_count * sizeof(float));
      }
      c->fade_left = fade;
      c->fade_rate = 1.0f / fade;
    } else {
      c->fade_left = 0.0f;
    }
    c->resume = 1;
  }

  // 6. Fading: on the skin, blended with the saved shape carried along with the frame.
  snap_to_skin(c, bones);
  if (c->fade_left > 0.0f) {
    c->fade_left -= dt;
    if (c->fade_left <= 0.0f) {
      c->running = c->resume;
      c->fade_left = 0.0f;
      c->fade_rate = 0.0f;
    } else {
      const float u = c->fade_left * c->fade_rate;
      for (int k = 0; k < c->piece_count; k++) {
        ClothPiece* p = &c->pieces[k];
        for (int j = 0; j < p->particle_count; j++) {
          const int i = p->first_particle + j;
          if (c->pinned[i]) continue;
          float* saved = p->fade_positions + 3 * j;
          float local[3];
          untransform_point(&c->previous_frame, saved, local);
          transform_point(&c->frame, local, saved);
          float* pos = c->positions + 3 * i;
          for (int a = 0; a < 3; a++) pos[a] = (1.0f - u) * pos[a] + u * saved[a];
        }
      }
    }
  } else {
    // Without a fade the simulation resumes at once instead of staying on the skin.
    c->running = c->resume;
  }
  c->previous_frame = c->frame;
  cloth_update_normals(c, bones);
}

void cloth_step_with_wind(ClothObject* c, float dt) {
  if (!c) return;
  c->frame = c->previous_frame;
  cloth_step(c, nullptr, dt);
}

int cloth_collide_plane(ClothObject* c, const Vec3* normal, float offset, const Vec3* plane_velocity) {
  if (!c || !normal) return 0;
  const float n[3] = {normal->x, normal->y, normal->z};
  int moved = 0;
  for (int k = 0; k < c->piece_count; k++) {
    const ClothPiece* p = &c->pieces[k];
    for (int i = p->first_particle; i < p->first_particle + p->particle_count; i++) {
      if (c->pinned[i]) continue;
      float s = dot3(n, c->positions + 3 * i);
      if (!(s <= offset)) continue;
      collision_response(c, p, i, n, offset - s, plane_velocity);
      moved++;
    }
  }
  cloth_update_normals(c, nullptr);
  return moved;
}

int cloth_push(ClothObject* c, const Vec3* centre, float radius, const Vec3* sphere_velocity) {
  if (!c || !centre) return 0;
  int moved = 0;
  for (int k = 0; k < c->piece_count; k++) {
    const ClothPiece* p = &c->pieces[k];
    for (int i = p->first_particle; i < p->first_particle + p->particle_count; i++) {
      if (c->pinned[i]) continue;
      const float* pos = c->positions + 3 * i;
      float d[3] = {pos[0] - centre->x, pos[1] - centre->y, pos[2] - centre->z};
      float dist = std::sqrt(dot3(d, d));
      if (!(dist > 0.0f) || !(dist <= radius)) continue;
      float n[3] = {d[0] / dist, d[1] / dist, d[2] / dist};
      collision_response(c, p, i, n, radius - dist, sphere_velocity);
      moved++;
    }
  }
  cloth_update_normals(c, nullptr);
  return moved;
}

void cloth_triangle_normals(const ClothObject* c, ClothPiece* p) {
  if (!c || !p) return;
  const float* pos = c->positions;
  for (int t = 0; t < p->triangle_count; t++) {
    const float* a = pos + 3 * p->triangles[3 * t];
    const float* b = pos + 3 * p->triangles[3 * t + 1];
    const float* cc = pos + 3 * p->triangles[3 * t + 2];
    float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    float v[3] = {cc[0] - b[0], cc[1] - b[1], cc[2] - b[2]};
    float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    float* out = p->triangle_normals + 3 * t;
    float l2 = dot3(n, n);
    if (!(l2 <= FLT_MAX)) {
      // A far-flung triangle: its edges brought down by their largest parts give its direction.
      const float su = std::fmax(std::fabs(u[0]), std::fmax(std::fabs(u[1]), std::fabs(u[2])));
      const float sv = std::fmax(std::fabs(v[0]), std::fmax(std::fabs(v[1]), std::fabs(v[2])));
      for (int a = 0; a < 3; a++) {
        u[a] /= su;
        v[a] /= sv;
      }
      n[0] = u[1] * v[2] - u[2] * v[1];
      n[1] = u[2] * v[0] - u[0] * v[2];
      n[2] = u[0] * v[1] - u[1] * v[0];
      l2 = dot3(n, n);
    }
    if (!(l2 >= 0.000001f)) {
      out[0] = 1.0f;
      out[1] = out[2] = 0.0f;
    } else {
      float l = std::sqrt(l2);
      out[0] = n[0] / l;
      out[1] = n[1] / l;
      out[2] = n[2] / l;
    }
  }
}

void cloth_update_normals(ClothObject* c, const Mat4* bones) {
  if (!c) return;
  float* normals = c->normals;
  for (int k = 0; k < c->piece_count; k++) {
    ClothPiece* p = &c->pieces[k];
    if (p->bend_count == 0) cloth_triangle_normals(c, p);
    const int first = p->first_particle, end = p->first_particle + p->particle_count;
    for (int i = first; i < end; i++)
      if (!c->pinned[i]) normals[3 * i] = normals[3 * i + 1] = normals[3 * i + 2] = 0.0f;
    for (int t = 0; t < p->triangle_count; t++) {
      const float* n = p->triangle_normals + 3 * t;
      for (int a = 0; a < 3; a++) {
        uint32_t i = p->triangles[3 * t + a];
        if (c->pinned[i]) continue;
        for (int x = 0; x < 3; x++) normals[3 * i + x] += n[x];
      }
    }
    for (int j = 0; j < p->anchor_count; j++) {
      uint32_t i = p->anchors[j];
      const float* rest = c->rest_normals + 3 * i;
      float* out = normals + 3 * i;
      int n = c->influence_counts[i];
      if (!bones || n == 0) {
        rotate(&c->previous_frame, rest, out);
        continue;
      }
      out[0] = out[1] = out[2] = 0.0f;
      for (int a = 0; a < n; a++) {
        float r[3];
        float w = c->weights[4 * i + a];
        rotate(&bones[c->bones[4 * i + a]], rest, r);
        for (int x = 0; x < 3; x++) out[x] += w * r[x];
      }
      if (n >= 2) normalise_or_keep(out);
    }
    for (int i = first; i < end; i++)
      if (!c->pinned[i]) normalise_or_keep(normals + 3 * i);
  }
}

void cloth_local_output(const ClothObject* c, float* positions, float* normals) {
  if (!c) return;
  for (int i = 0; i < c->particle_count; i++) {
    if (positions) untransform_point(&c->frame, c->positions + 3 * i, positions + 3 * i);
    if (normals) {
      unrotate(&c->frame, c->normals + 3 * i, normals + 3 * i);
      normalise_or_keep(normals + 3 * i);
    }
  }
}

int cloth_vertex_count(const ClothObject* c) { return c ? c->particle_count : 0; }
int cloth_bone_count(const ClothObject* c) { return c ? c->bone_count : 0; }
const float* cloth_positions(const ClothObject* c) { return c ? c->positions : nullptr; }

void cloth_skin_vertex(const ClothObject* c, int particle, const Mat4* bones, const Mat4* frame, Vec3* out) {
  if (!c || !frame || !out || particle < 0 || particle >= c->particle_count) return;
  float p[3];
  skin_place(c, particle, bones, frame, p);
  *out = Vec3{p[0], p[1], p[2]};
}

int cloth_piece_count(const ClothObject* c) { return c ? c->piece_count : 0; }

int cloth_piece_range(const ClothObject* c, int piece, int* first, int* count) {
  int ok = c && piece >= 0 && piece < c->piece_count;
  if (first) *first = ok ? c->pieces[piece].first_particle : 0;
  if (count) *count = ok ? c->pieces[piece].particle_count : 0;
  return ok ? 0 : -1;
}

const uint32_t* cloth_extra_table(const ClothObject* c, uint32_t* count) {
  if (count) *count = c ? c->extra_count : 0;
  return c ? c->extra : nullptr;
}

const float* cloth_normals(const ClothObject* c) { return c ? c->normals : nullptr; }
const float* cloth_rest_positions(const ClothObject* c) { return c ? c->rest_positions : nullptr; }

int cloth_is_pinned(const ClothObject* c, int particle) {
  return c && particle >= 0 && particle < c->particle_count ? c->pinned[particle] : 0;
}

const uint32_t* cloth_triangles(const ClothObject* c, int* count) {
  if (count) *count = c ? c->triangle_count : 0;
  return c ? c->triangles : nullptr;
}
