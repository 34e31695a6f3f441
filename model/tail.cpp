/*
 * Simulates tail bones as a chain of rotational springs and blends the result into the animated
 * node matrices. tail_find_chain picks the base and its links from the skeleton once; after that
 * tail_update takes the owner's pending time, moves the blend weight along its ramp, lets each
 * link chase its parent in fixed steps and writes the turns back from the base outwards. The
 * quaternions here are the conjugates of the usual ones, so the product a * b stands for the
 * matrix of b times the matrix of a, and the product orders in the code follow from that.
 */
#include "model/tail.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "model/instance.h"

namespace {

// The dot product of two unit quaternions is the cosine of half the angle between their rotations:
// for 90 degrees that is cos 45 = 0.7071.
const float ALIGN_COS = 0.7071068f;     // links more than 90 degrees from their parent are pulled back
const float RESTORE_BLEND = 0.95f;      // share of the turn towards the parent removed per step
const float DAMPING_BLEND = 0.8f;       // share of the velocity removed per step
const float SHORT_COLUMN = 0.001f;

Quat q_mul(Quat a, Quat b) {
  return Quat{a.w * b.x + b.w * a.x + (a.y * b.z - a.z * b.y),
              a.w * b.y + b.w * a.y + (a.z * b.x - a.x * b.z),
              a.w * b.z + b.w * a.z + (a.x * b.y - a.y * b.x),
              a.w * b.w - (a.x * b.x + a.y * b.y + a.z * b.z)};
}

Quat q_conj(Quat a) { return Quat{-a.x, -a.y, -a.z, a.w}; }

float q_dot(Quat a, Quat b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

Quat q_normalised(Quat a) {
  float len = sqrtf(q_dot(a, a));
  if (!(len > 0.0f)) return a;
  float inv = 1.0f / len;
  return Quat{a.x * inv, a.y * inv, a.z * inv, a.w * inv};
}

// The identity with w of the given quaternion's sign.
Quat identity_like(Quat a) { return Quat{0.0f, 0.0f, 0.0f, a.w < 0.0f ? -1.0f : 1.0f}; }

// Column c of a rotation block as a vector.
Vec3 column(const Mat4* m, int c) { return Vec3{m->m[4 * c], m->m[4 * c + 1], m->m[4 * c + 2]}; }

void set_column(Mat4* m, int c, Vec3 v) {
  m->m[4 * c] = v.x;
  m->m[4 * c + 1] = v.y;
  m->m[4 * c + 2] = v.z;
}

float v_dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vec3 v_sub_scaled(Vec3 a, Vec3 b, float s) { return Vec3{a.x - b.x * s, a.y - b.y * s, a.z - b.z * s}; }

Vec3 unit_or_x(Vec3 a) {
  float len = sqrtf(v_dot(a, a));
  if (!(len >= SHORT_COLUMN)) return Vec3{1.0f, 0.0f, 0.0f};
  float inv = 1.0f / len;
  return Vec3{a.x * inv, a.y * inv, a.z * inv};
}

// Gram-Schmidt on the three columns of the rotation block.
void orthonormalise(Mat4* m) {
  Vec3 c0 = unit_or_x(column(m, 0));
  Vec3 c1 = column(m, 1);
  c1 = unit_or_x(v_sub_scaled(c1, c0, v_dot(c1, c0)));
  // c2 has its c0 and c1 parts taken out instead of being built as a cross product, so a mirrored
  // matrix stays mirrored.
  Vec3 c2 = column(m, 2);
  c2 = v_sub_scaled(c2, c0, v_dot(c2, c0));
  c2 = unit_or_x(v_sub_scaled(c2, c1, v_dot(c2, c1)));
  set_column(m, 0, c0);
  set_column(m, 1, c1);
  set_column(m, 2, c2);
}

// The stored name as the search compares it: a leading 0x13 byte and leading digits skipped.
const char* bare_name(const char* name) {
  if (!name) return "";
  if (*name == 0x13) name++;
  while (*name >= '0' && *name <= '9') name++;
  return name;
}

int starts_with_nocase(const char* text, const char* prefix) {
  for (; *prefix; text++, prefix++) {
    if (std::tolower((unsigned char)*text) != std::tolower((unsigned char)*prefix)) return 0;
  }
  return 1;
}

int equals_nocase(const char* a, const char* b) {
  return starts_with_nocase(a, b) && std::strlen(a) == std::strlen(b);
}

// One spring step of link i against its parent, already stepped in this pass.
void step_link(TailChain* chain, int i) {
  Quat parent = chain->orientations[i - 1];
  Quat own = chain->orientations[i];
  Quat velocity = chain->velocities[i];

  // The turn that takes own to its parent. 95 percent of it is blended away, so a link 20 degrees
  // behind is pulled by about 1 degree.
  Quat r = q_mul(parent, q_conj(own));
  Quat ident = identity_like(r);
  quat_blend(&r, &ident, RESTORE_BLEND, &r);
  // damped comes out as about one fifth of the velocity, and its conjugate below takes that fifth
  // off: 10 degrees become 8, and with 1 degree of pull about the same axis the step turns 9.
  Quat damped;
  ident = identity_like(velocity);
  quat_blend(&velocity, &ident, DAMPING_BLEND, &damped);

  Quat next_velocity = q_mul(q_mul(r, q_conj(damped)), velocity);
  Quat candidate = q_mul(next_velocity, own);

  if (q_dot(parent, candidate) < ALIGN_COS) {
    // Pull the link back to 90 degrees from its parent about the same axis.
    Quat rel = q_mul(candidate, q_conj(parent));
    float len = sqrtf(rel.x * rel.x + rel.y * rel.y + rel.z * rel.z);
    // Sine and cosine of 45 degrees are equal, so one constant serves for both parts. Without an
    // axis only w is left, and the candidate normalises to the parent's rotation.
    Quat limit{0.0f, 0.0f, 0.0f, ALIGN_COS};
    if (len > 0.0f) {
      float s = ALIGN_COS / len;
      limit = Quat{rel.x * s, rel.y * s, rel.z * s, ALIGN_COS};
    }
    candidate = q_mul(limit, parent);
  }
  chain->orientations[i] = q_normalised(candidate);
  chain->velocities[i] = q_normalised(next_velocity);
}

}  // namespace

void quat_from_mat4_rotation(const Mat4* mat, Quat* out) {
  const float* m = mat->m;
  float t = m[0] + m[5] + m[10];
  Quat q;
  if (t > 0.0f) {
    float r = sqrtf(t + 1.0f);
    float f = 0.5f / r;
    q = Quat{(m[9] - m[6]) * f, (m[2] - m[8]) * f, (m[4] - m[1]) * f, r * 0.5f};
  } else {
    // With a trace of 0 or less w may be near zero, so the largest diagonal entry picks the
    // divisor. Half a turn about x has the diagonal 1, -1, -1: lead 0, r = 2, x = 1.
    int lead = 0;
    if (m[5] > m[0]) lead = 1;
    if (m[10] > m[lead * 5]) lead = 2;
    if (lead == 0) {
      float r = sqrtf(1.0f + m[0] - m[5] - m[10]);
      float f = 0.5f / r;
      q = Quat{r * 0.5f, (m[1] + m[4]) * f, (m[2] + m[8]) * f, (m[9] - m[6]) * f};
    } else if (lead == 1) {
      float r = sqrtf(1.0f + m[5] - m[0] - m[10]);
      float f = 0.5f / r;
      q = Quat{(m[1] + m[4]) * f, r * 0.5f, (m[6] + m[9]) * f, (m[2] - m[8]) * f};
    } else {
      float r = sqrtf(1.0f + m[10] - m[0] - m[5]);
      float f = 0.5f / r;
      q = Quat{(m[2] + m[8]) * f, (m[6] + m[9]) * f, r * 0.5f, (m[4] - m[1]) * f};
    }
  }
  if (q.w < 0.0f) q = Quat{-q.x, -q.y, -q.z, -q.w};
  *out = q;
}

void quat_blend(const Quat* a, const Quat* b, float t, Quat* out) {
  // Copied first because out may be the same object as a, as in step_link.
  Quat qa = *a, qb = *b;
  if (t < 0.001f) {
    *out = qa;
    return;
  }
  if (t > 0.999f) t = 1.0f;
  Quat diff{qa.x - qb.x, qa.y - qb.y, qa.z - qb.z, qa.w - qb.w};
  Quat r;
  // For unit quaternions the squared distance is 2 - 2 * dot, so the linear path serves dots above
  // 0.875, rotations less than about 58 degrees apart.
  if (q_dot(diff, diff) < 0.25f) {
    r = Quat{qa.x + t * (qb.x - qa.x), qa.y + t * (qb.y - qa.y), qa.z + t * (qb.z - qa.z),
             qa.w + t * (qb.w - qa.w)};
  } else {
    float d = q_dot(qa, qb);
    Quat p = q_normalised(Quat{qb.x - d * qa.x, qb.y - d * qa.y, qb.z - d * qa.z, qb.w - d * qa.w});
    float phi = atan2f(q_dot(p, qb), d) * t;
    float c = cosf(phi), s = sinf(phi);
    r = Quat{qa.x * c + p.x * s, qa.y * c + p.y * s, qa.z * c + p.z * s, qa.w * c + p.w * s};
  }
  *out = q_normalised(r);
}

void tail_find_chain(TailChain* chain, const ModelInstance* instance) {
  // Set before the checks below, so a model without a tail is searched once and not at each
  // update.
  chain->initialised = 1;
  chain->base_node = -1;
  chain->link_count = 0;
  for (int i = 0; i < TAIL_MAX_ORIENTATIONS; i++) {
    chain->orientations[i] = Quat{0.0f, 0.0f, 0.0f, 1.0f};
    chain->velocities[i] = Quat{0.0f, 0.0f, 0.0f, 1.0f};
  }
  chain->reset = 1;
  chain->step_accumulator = 0.0f;
  if (!instance || !instance->skeleton.nodes || instance->skeleton.bone_count == 0) return;
  const SkeletonNode* nodes = instance->skeleton.nodes;
  int count = (int)instance->skeleton.bone_count;

  int base = -1;
  for (int i = 0; i < count && base < 0; i++) {
    if (equals_nocase(bare_name(nodes[i].name), TAIL_BASE_NAME)) base = i;
  }
  if (base < 0) return;
  chain->base_node = base;

  int current = base;
  for (int k = 1; k <= TAIL_MAX_LINKS; k++) {
    int child = -1, children = 0;
    for (int i = 0; i < count; i++) {
      if (nodes[i].parent == current) {
        children++;
        child = i;
      }
    }
    if (children != 1) break;
    char plain[32], padded[32];
    std::snprintf(plain, sizeof plain, TAIL_BASE_NAME "%d", k);
    std::snprintf(padded, sizeof padded, TAIL_BASE_NAME "0%d", k);
    const char* name = bare_name(nodes[child].name);
    // Only the start of the name is compared, so more text may follow the number. Link 1 may be
    // "Bip01 Tail1" or "Bip01 Tail01".
    if (!starts_with_nocase(name, plain) && !starts_with_nocase(name, padded)) break;
    // tail_update reaches link k as node base + k, so the links must follow the base without a
    // gap.
    if (child != base + k) break;
    chain->link_count = k;
    current = child;
  }
}

void tail_set_blend_target(TailChain* chain, float target, float seconds) {
  chain->ramp_target = target;
  if (seconds > 0.001f) {
    chain->ramp_time_left = seconds;
    chain->ramp_inverse_duration = 1.0f / seconds;
    // Starts from the present weight, even in the middle of another ramp: 0.2 to 1 in 0.5 s gives
    // 1.6 per second.
    chain->ramp_rate = (target - chain->weight) / seconds;
  } else {
    // No time to ramp: the new weight holds at once.
    chain->ramp_time_left = 0.0f;
    chain->ramp_inverse_duration = 0.0f;
    chain->ramp_rate = 0.0f;
    chain->weight = target;
  }
}

void tail_update(TailChain* chain, Mat4* node_matrices, const ModelInstance* instance, const Mat4* world) {
  // Taken and cleared before any return, so time that passes without a simulation does not pile up
  // into a burst of steps.
  float dt = chain->pending_time;
  chain->pending_time = 0.0f;
  // A time that is not a finite number would stall the fixed-step loop.
  if (!std::isfinite(dt)) dt = 0.0f;
  if (!chain->initialised) tail_find_chain(chain, instance);
  if (chain->link_count <= 0 || !instance || !node_matrices || !world) return;
  if (chain->base_node < 0 ||
      (uint32_t)(chain->base_node + chain->link_count) >= instance->skeleton.bone_count)
    return;

  int ramping = 0;
  if (chain->ramp_time_left > 0.0f) {
    chain->ramp_time_left -= dt;
    if (chain->ramp_time_left > 0.0f) {
      chain->weight += chain->ramp_rate * dt;
      ramping = 1;
    } else {
      chain->ramp_rate = 0.0f;
      chain->weight = chain->ramp_target;
      chain->ramp_time_left = 0.0f;
    }
  }
  // At weight 0 with no ramp the animation stands untouched. The flag makes the next active update
  // start from links aligned with the base instead of from old orientations.
  if (!ramping && !(chain->weight > 0.0f)) {
    chain->reset = 1;
    return;
  }

  const int base = chain->base_node;
  const int links = chain->link_count;
  const SkeletonNode* skel = instance->skeleton.nodes;

  Mat4 base_world;
  mat4_multiply(&base_world, world, &node_matrices[base]);
  orthonormalise(&base_world);
  quat_from_mat4_rotation(&base_world, &chain->orientations[0]);

  if (chain->reset) {
    for (int i = 1; i <= links; i++) chain->orientations[i] = chain->orientations[0];
    chain->reset = 0;
  }

  // Time left over waits for the next call: 0.05 s on an empty accumulator runs one step and keeps
  // about 0.0167.
  chain->step_accumulator += dt;
  while (chain->step_accumulator > TAIL_STEP_SECONDS) {
    for (int i = 1; i <= links; i++) step_link(chain, i);
    chain->step_accumulator -= TAIL_STEP_SECONDS;
  }

  // Write the blended link rotations back down the chain.
  orthonormalise(&node_matrices[base]);
  Quat joint;
  quat_from_mat4_rotation(&node_matrices[base], &joint);
  // Adds the skeleton's own rotations to the simulated ones. When all links are aligned with the
  // base, each simulated turn equals the skeleton rotation, so the tail settles in its rest shape.
  Quat rest_chain{0.0f, 0.0f, 0.0f, 1.0f};
  Quat sim_prev = chain->orientations[0];
  for (int n = 1; n <= links; n++) {
    const Mat4* frame = &node_matrices[base + n - 1];
    Mat4* node = &node_matrices[base + n];

    // The animated rotation relative to the parent: frame's rotation transposed times the node.
    Mat4 rel;
    mat4_identity(&rel);
    for (int c = 0; c < 3; c++) {
      for (int r = 0; r < 3; r++) {
        float sum = 0.0f;
        for (int k = 0; k < 3; k++) sum += frame->m[4 * r + k] * node->m[4 * c + k];
        rel.m[4 * c + r] = sum;
      }
    }
    orthonormalise(&rel);
    Quat animated;
    quat_from_mat4_rotation(&rel, &animated);

    rest_chain = q_mul(skel[base + n].rotation, rest_chain);
    Quat sim = q_mul(rest_chain, chain->orientations[n]);
    Quat simulated = q_mul(sim, q_conj(sim_prev));
    sim_prev = sim;
    // A quaternion and its negative are the same rotation; quat_blend does not choose the nearer
    // one, so it is chosen here to avoid the long way round.
    if (q_dot(simulated, animated) < 0.0f) simulated = Quat{-simulated.x, -simulated.y, -simulated.z, -simulated.w};
    Quat blended;
    quat_blend(&animated, &simulated, chain->weight, &blended);
    joint = q_normalised(q_mul(blended, joint));

    Mat4 rot;
    Vec3 zero{0.0f, 0.0f, 0.0f};
    mat4_from_quat_translation(&rot, &zero, &joint);
    // The skeleton's offset goes through the parent's matrix, already rewritten for links after
    // the first, so the chain stays joined when it bends.
    const float* p = skel[base + n].position;
    float t[3];
    for (int r = 0; r < 3; r++)
      t[r] = frame->m[r] * p[0] + frame->m[4 + r] * p[1] + frame->m[8 + r] * p[2] + frame->m[12 + r];
    for (int c = 0; c < 3; c++)
      for (int r = 0; r < 3; r++) node->m[4 * c + r] = rot.m[4 * c + r];
    node->m[12] = t[0];
    node->m[13] = t[1];
    node->m[14] = t[2];
  }
}
