/*
 * Advances the effect particles in fixed time steps and turns the living ones into quads and shape
 * matrices for drawing. fx_update banks frame time and spends it in whole steps; in each, an
 * active emitter moves its clock, births particles, then ages, moves and kills those on its list,
 * and the rods advance last. Particles live in units relative to their effect instance, without
 * its scale, and the export functions put scale and position back. Exports change no state: they
 * blend the last two steps by the time still banked, so they belong after fx_update in a frame.
 */
#include "render/fx/particle_sim.h"
#include "common/whole_number.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

// Added whole once per step, times the emitter's multiplier, and not scaled by time_step, so a
// different step length changes how fast particles fall.
const float GRAVITY_PER_STEP = -196.2f;
const float TWO_PI = 6.2831855f;
const float START_ANGLE_UNIT = 0.024543693f;  // 2 pi / 256

// Ground response rows: surface factor k, bounce b, friction f, age scale s, lifetime addition a.
struct GroundRow {
  // On contact the vertical speed becomes -b times itself, so b = -1 leaves it unchanged, 0 stops
  // it and 0.5 returns half. A negative k makes contact wait until the particle is wholly below
  // the ground.
  float k, b, f, s, a;
};

// Indexed by the emitter's ground_response; update_particles uses row 0 for an index outside 0 to
// 24. Rows with s = 0 and a = 2 set the age to twice the lifetime, which kills the particle at its
// first contact.
const GroundRow GROUND_ROWS[25] = {
    {0, -1, 1, 1, 0},       {1, 1, 1, 1, 0},        {1, 0.5f, 1, 1, 0},     {1, 0.25f, 1, 1, 0},
    {1, 0, 1, 1, 0},        {1, 0, 0, 1, 0},        {1, 0, 0, 0, 2},        {0, 0, 0, 0, 2},
    {-1, 0, 0, 0, 2},       {1, -1, 1, 1, 0.5f},    {1, -1, 1, 1, 0.25f},   {1, -1, 1, 0.5f, 0.5f},
    {1, -1, 1, 0.75f, 0.25f}, {1, 1, 1, 1, 0.5f},   {1, 1, 1, 1, 0.25f},    {1, 1, 1, 0.5f, 0.5f},
    {1, 1, 1, 0.75f, 0.25f}, {1, 0.5f, 1, 1, 0.5f}, {1, 0.5f, 1, 1, 0.25f}, {1, 0.5f, 1, 0.5f, 0.5f},
    {1, 0.5f, 1, 0.75f, 0.25f}, {1, 0.25f, 1, 1, 0.5f}, {1, 0.25f, 1, 1, 0.25f}, {1, 0.25f, 1, 0.5f, 0.5f},
    {1, 0.25f, 1, 0.75f, 0.25f},
};

float dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

float curve(const EffectManager* m, const EmitterDef* e, int slot, float x) {
  return fx_curve_eval(m->library, &e->curves[slot], x);
}

// A place or velocity a particle can keep: its squared length within a float, as the distances
// and speeds taken from it need.
bool usable(const float* v) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2] <= FLT_MAX; }

// Right-handed rotation about the unit axis a by the angle (row-major 3 x 3).
void axis_rotation(const float* a, float angle, float r[9]) {
  // The result multiplies column vectors: a quarter turn about (0, 0, 1) gives r[3] = 1 and takes
  // X onto Y. An axis that is not of unit length would add scaling to the rotation.
  float c = cosf(angle), s = sinf(angle), t = 1 - c;
  r[0] = t * a[0] * a[0] + c;
  r[1] = t * a[0] * a[1] - s * a[2];
  r[2] = t * a[0] * a[2] + s * a[1];
  r[3] = t * a[1] * a[0] + s * a[2];
  r[4] = t * a[1] * a[1] + c;
  r[5] = t * a[1] * a[2] - s * a[0];
  r[6] = t * a[2] * a[0] - s * a[1];
  r[7] = t * a[2] * a[1] + s * a[0];
  r[8] = t * a[2] * a[2] + c;
}

void multiply3(const float a[9], const float b[9], float out[9]) {
  // The product is built in a local array so that out may be the same array as a or b.
  float r[9];
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) r[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
  memcpy(out, r, sizeof r);
}

// A rotation axis among the enabled ones: the single one, or signed draws (z, then y, then x)
// over the enabled ones, normalised, falling back to their normalised sum.
void choose_axis(EffectManager* m, const int enabled[3], int n, float out[3]) {
  // A single axis uses up no random numbers; with more, three draws are made even for axes that
  // are not enabled.
  if (n == 1) {
    for (int i = 0; i < 3; i++) out[i] = enabled[i] ? 1.0f : 0.0f;
    return;
  }
  float v[3];
  v[2] = fx_random_signed(m) * (float)enabled[2];
  v[1] = fx_random_signed(m) * (float)enabled[1];
  v[0] = fx_random_signed(m) * (float)enabled[0];
  float l2 = dot3(v, v);
  // Three draws near 0 give no dependable direction to normalise, so the enabled axes are summed
  // instead: X and Y give (0.707, 0.707, 0).
  if (l2 < 1e-6f) {
    for (int i = 0; i < 3; i++) v[i] = (float)enabled[i];
    l2 = dot3(v, v);
  }
  // Reached only when no axis is enabled, which both calls in birth rule out by testing n > 0
  // first; it keeps the division below from being by 0.
  if (l2 <= 0) {
    out[0] = 1;
    out[1] = out[2] = 0;
    return;
  }
  float l = sqrtf(l2);
  for (int i = 0; i < 3; i++) out[i] = v[i] / l;
}

// The values an emitter reads once per step before its first birth.
struct BirthInputs {
  float w;  // the cycle position the values were read at
  // Speed along the start offset, away from the middle of the start area; a negative value pulls
  // particles inwards.
  float vel_from_start;
  float life_lo, life_hi;
  float size_lo, size_hi;
  float vel[3], vel_r[3], offset[3];
  float extent[3];
  float color[4];
};

// Start offset inside the emitter's start area.
void start_offset(EffectManager* m, const EmitterDef* e, const float* ex, float s[3]) {
  // Axes with an extent of at most 0.001 count as flat. How many there are decides whether the
  // start area is a solid, a sheet, a line or a point.
  bool degenerate[3];
  int degenerate_count = 0;
  for (int i = 0; i < 3; i++) {
    degenerate[i] = fabsf(ex[i]) <= 0.001f;
    degenerate_count += degenerate[i];
  }
  s[0] = s[1] = s[2] = 0;
  if (degenerate_count == 3) return;
  bool surface = (e->emitter_flags & FX_EM_SURFACE_START) != 0;
  if (e->emitter_flags & FX_EM_ELLIPSOIDAL_START_AREA) {
    float p[3];
    bool found = false;
    // Points are drawn in the cube from -1 to 1 and kept if they fall inside the unit ball, which
    // spreads them evenly without bunching at the centre. For a surface start the point is then
    // pushed out to the sphere, so one too close to the centre to normalise is drawn again. The
    // cap of 16 tries bounds the work.
    for (int attempt = 0; attempt < 16 && !found; attempt++) {
      for (int i = 0; i < 3; i++) p[i] = degenerate[i] ? 0.0f : fx_random_signed(m);
      float l2 = dot3(p, p);
      if (l2 <= 1 && (!surface || l2 >= 1e-6f)) {
        found = true;
        if (surface) {
          float l = sqrtf(l2);
          for (int i = 0; i < 3; i++) p[i] /= l;
        }
      }
    }
    // After 16 misses a fixed point on the Z axis is used: its end for a surface start, a fifth of
    // the extent otherwise.
    if (!found) {
      p[0] = p[1] = 0;
      p[2] = surface ? 1.0f : 0.2f;
    }
    for (int i = 0; i < 3; i++) s[i] = p[i] * ex[i];
    return;
  }
  if (!surface) {
    for (int i = 0; i < 3; i++) s[i] = ex[i] * fx_random_signed(m);
    return;
  }
  // With one real extent the surface is just the two ends of a line, and a random bit picks the
  // end.
  if (degenerate_count == 2) {
    float sign = (fx_random_bits(m) & 8) ? -1.0f : 1.0f;
    for (int i = 0; i < 3; i++) s[i] = sign * ex[i];
    return;
  }
  // A face pair is picked in proportion to its area, so points are equally dense on each. Extents
  // 1, 2, 3 give areas 6, 3 and 2: a draw of 0.6 makes u = 6.6, which is past 6 but within 9, so
  // face 1 (constant Y) is taken. With one flat axis nearly the whole area belongs to the sheet
  // across it.
  float ayz = ex[1] * ex[2], axz = ex[0] * ex[2], axy = ex[0] * ex[1];
  float u = fx_random(m) * (ayz + axz + axy);
  int face = u <= ayz ? 0 : (u <= ayz + axz ? 1 : 2);
  for (int i = 0; i < 3; i++) s[i] = ex[i];
  // One random bit picks which of the two opposite faces is used; the other two coordinates are
  // then spread over that face.
  if (!(fx_random_bits(m) & 0x80)) s[face] = -s[face];
  s[(face + 1) % 3] *= fx_random_signed(m);
  s[(face + 2) % 3] *= fx_random_signed(m);
}

// Frees the particle at *link (unlinking it).
void kill_at(EffectManager* m, int32_t* link) {
  // After the call *link already names the following particle, so a loop must go on without
  // advancing its link. The next index is read before the release because free particles are
  // chained through the same field.
  int p = *link;
  *link = m->particles[p].next;
  fx_particle_release(m, p);
}

// Takes a particle from the free list, fills it from the step's inputs and links it into the
// emitter's list. The caller must have checked that free_particle_head is not negative. Random
// numbers are drawn in a set order, so adding, removing or moving a draw changes the effects that
// follow from the same random state.
void birth(EffectManager* m, int slot, const BirthInputs& in) {
  EmitterState* es = &m->emitters[slot];
  const EmitterDef* e = es->emitter_def;
  const EffectInstance* inst = &m->instances[es->instance & 0xFF];
  float step = m->time_step;

  int p = m->free_particle_head;
  EffectParticle* pa = &m->particles[p];
  // The free list must move on before the memset, which clears next.
  m->free_particle_head = pa->next;
  m->live_particle_count++;
  memset(pa, 0, sizeof *pa);
  pa->alive = 1;
  pa->emitter = slot;
  // Index 0 is a real slot, so the zeroed fields need -1 to mean none.
  pa->child_emitter = -1;
  pa->next = -1;
  // A unit axis and an identity orientation keep the matrix in fx_export_shapes a valid rotation
  // for a shape that gets no spin.
  pa->spin_axis[2] = 1;
  pa->orientation[0] = pa->orientation[4] = pa->orientation[8] = 1;

  float s[3];
  start_offset(m, e, in.extent, s);
  const float(*F)[3] = es->frame;
  for (int i = 0; i < 3; i++)
    pa->position[i] = es->origin[i] + (in.offset[0] + s[0]) * F[0][i] + (in.offset[1] + s[1]) * F[1][i] +
                      (in.offset[2] + s[2]) * F[2][i];

  float o[3] = {0, 0, 0};
  float s2 = dot3(s, s);
  // An offset near 0 has no direction, so it adds no outward speed. Otherwise the offset is scaled
  // to the wanted speed: s = (0, 3, 4) with speed 10 adds (0, 6, 8).
  if (s2 >= 1e-6f) {
    float k = in.vel_from_start / sqrtf(s2);
    for (int i = 0; i < 3; i++) o[i] = s[i] * k;
  }
  float r[3];
  for (int i = 0; i < 3; i++) r[i] = fx_random_signed(m);
  float v[3];
  for (int i = 0; i < 3; i++) v[i] = in.vel[i] + o[i] + r[i] * in.vel_r[i];
  for (int i = 0; i < 3; i++) pa->velocity[i] = v[0] * F[0][i] + v[1] * F[1][i] + v[2] * F[2][i];
  // The parent's and carrier's velocities are added after the turn into the emitter's frame, since
  // they are already along the effect's own axes.
  if (!(e->emitter_flags & (FX_EM_STATIONARY | FX_EM_EMITTER_RELATIVE_PARTICLES))) {
    if (es->parent_particle >= 0 && es->parent_particle < FX_MAX_PARTICLES)
      for (int i = 0; i < 3; i++) pa->velocity[i] += m->particles[es->parent_particle].velocity[i];
    for (int i = 0; i < 3; i++) pa->velocity[i] += inst->carrier_velocity[i];
  }

  if (e->particle_type == FX_PARTICLE_STRETCH) {
    float l2 = dot3(pa->velocity, pa->velocity);
    if (l2 < 1e-6f) {
      pa->direction[0] = 1;
    } else {
      float l = sqrtf(l2);
      for (int i = 0; i < 3; i++) pa->direction[i] = pa->velocity[i] / l;
    }
  } else if (!(e->emitter_flags & FX_EM_PREDICTABLE_EMISSION_RATE)) {
    // Starting up to one step in the past spreads births along the path instead of bunching them
    // at the origin. With a draw of 0.25 the age is -0.25 step, and update_particles, which runs
    // next in the same pass, brings it to 0.75 step.
    pa->age = -fx_random(m) * step;
    for (int i = 0; i < 3; i++) pa->position[i] += pa->velocity[i] * pa->age;
  }

  float u = fx_random(m);
  pa->lifetime = in.life_lo + u * (in.life_hi - in.life_lo);
  pa->reciprocal_lifetime = 1.0f / pa->lifetime;
  memcpy(pa->color, in.color, sizeof pa->color);
  // Linked emitters reuse the lifetime's draw, so the longest-lived particles also get the far end
  // of the size range.
  float us = (e->emitter_flags & FX_EM_LIFETIME_AND_SIZE_LINKED) ? u : fx_random(m);
  pa->size = in.size_lo + us * (in.size_hi - in.size_lo);

  if (e->texture_count > 0) pa->texture = (uint8_t)(fx_random_bits(m) % (uint32_t)e->texture_count);

  if ((e->particle_mode & FX_MODE_TILES) && (e->particle_flags & FX_PA_RANDOM_START_TILE)) {
    // Start tiles are multiples of start_tile_step: 8 by 8 tiles with a step of 4 give n = 16 and
    // tiles 0, 4, up to 60. The product is taken in 64 bits so that it cannot overflow, and the
    // division needs a step other than 0.
    int64_t n = (int64_t)e->tiles_across * e->tiles_down / e->start_tile_step;
    if (n >= 1) pa->tile = (uint16_t)((fx_random_bits(m) % (uint64_t)n) * (uint64_t)e->start_tile_step);
  }

  if (e->particle_type != FX_PARTICLE_SHAPE) {
    if ((e->particle_mode & FX_MODE_ROTATION) && (e->particle_flags & FX_PA_RANDOM_START_ROTATION)) {
      uint32_t d = fx_random_bits(m);
      // Bits 8 to 15 of the draw pick one of 256 angles; 64 gives a quarter turn.
      pa->start_angle = (float)((d >> 8) & 255) * START_ANGLE_UNIT;
      // The curve serves as a distribution here: a random position along it picks the speed.
      pa->rotation_speed = curve(m, e, FX_CURVE_START_ROT_DISTRIBUTION, fx_random(m));
    }
  } else {
    if (e->shape_count > 0) pa->shape_part = (uint8_t)(fx_random_bits(m) % (uint32_t)e->shape_count);
    int enabled[3] = {(e->emitter_flags & FX_EM_XF_ROTATES_AROUND_X) ? 1 : 0,
                      (e->emitter_flags & FX_EM_XF_ROTATES_AROUND_Y) ? 1 : 0,
                      (e->emitter_flags & FX_EM_XF_ROTATES_AROUND_Z) ? 1 : 0};
    int n = enabled[0] + enabled[1] + enabled[2];
    float r0[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    if ((e->particle_flags & FX_PA_RANDOM_START_ROTATION) && n > 0) {
      float axis[3];
      choose_axis(m, enabled, n, axis);
      axis_rotation(axis, fx_random(m) * TWO_PI, r0);
    }
    // orientation = F^T R0: the shape's local axes land on the frame's axes.
    for (int row = 0; row < 3; row++)
      for (int col = 0; col < 3; col++)
        pa->orientation[3 * row + col] = F[0][row] * r0[col] + F[1][row] * r0[3 + col] + F[2][row] * r0[6 + col];
    const EffectCurve* dist = &e->curves[FX_CURVE_START_ROT_DISTRIBUTION];
    // A missing or constant zero curve means no spin, so the axis and rate draws are skipped too.
    bool zero_curve = dist->kind == CURVE_NONE || (dist->kind == CURVE_CONSTANT && dist->params[0] == 0.0f);
    if (n > 0 && !zero_curve) {
      float axis[3];
      choose_axis(m, enabled, n, axis);
      // The spin is applied after the orientation, so its axis is taken along the effect's axes.
      // For emitter-relative particles it is turned into the emitter's frame first.
      if (e->emitter_flags & FX_EM_EMITTER_RELATIVE_PARTICLES) {
        float t[3];
        for (int i = 0; i < 3; i++) t[i] = axis[0] * F[0][i] + axis[1] * F[1][i] + axis[2] * F[2][i];
        memcpy(axis, t, sizeof t);
      }
      memcpy(pa->spin_axis, axis, sizeof axis);
      pa->spin_rate = curve(m, e, FX_CURVE_START_ROT_DISTRIBUTION,
                            (e->emitter_flags & FX_EM_XF_AGE_NOT_DISTRIBUTION) ? in.w : fx_random(m));
    }
  }

  const EffectDef* def = es->effect_def;
  if ((e->emitter_flags & FX_EM_EMIT_EMITTERS) && def && e->emitter_to_spawn >= 0 &&
      e->emitter_to_spawn < def->emitter_count) {
    // The new emitter may take a slot before or after this one; pointers stay valid (fixed pools).
    pa->child_emitter = fx_emitter_start(m, es->instance, def, &def->emitters[e->emitter_to_spawn], p);
  }

  memcpy(pa->previous_position, pa->position, sizeof pa->position);
  // The list is kept in rising texture order, so exported quads of one texture come out together.
  // A new particle goes ahead of those with an equal texture.
  int32_t* link = &es->first_particle;
  while (*link >= 0 && m->particles[*link].texture < pa->texture) link = &m->particles[*link].next;
  pa->next = *link;
  *link = p;
}

// Works out how many births this step owes, reads the shared curve values once, then calls birth
// for each whole unit in the accumulator.
void emit(EffectManager* m, int slot) {
  EmitterState* es = &m->emitters[slot];
  const EmitterDef* e = es->emitter_def;
  float step = m->time_step;
  float w = es->clock * es->reciprocal_cycle_length;
  if (e->emitter_flags & FX_EM_ONE_TIME_EMISSION) {
    // emitter_pass has already added this step, so the clock is within one step only at the start
    // of a cycle. The curve then gives a count, not a rate: 20.5 makes 20 particles. A looping
    // emitter whose clock has just wrapped fires again.
    if (es->clock <= step) {
      es->emission_accumulator = curve(m, e, FX_CURVE_GEN_RATE, 0);
      es->clock += 0.001f;
    } else {
      es->emission_accumulator = 0;
      return;
    }
  } else {
    float rate = es->clock <= es->cycle_length ? curve(m, e, FX_CURVE_GEN_RATE, w) : 0.0f;
    // A predictable emitter carries its remainder on: 90 per second at 1/60 s is 1.5 a step, so
    // births run 1, 2, 1, 2. Others add a random fraction instead, giving 1 or 2 with equal chance
    // and the same average.
    float carry;
    if (e->emitter_flags & FX_EM_PREDICTABLE_EMISSION_RATE)
      carry = es->emission_accumulator > 0 ? es->emission_accumulator : 0.0f;
    else
      carry = fx_random(m);
    es->emission_accumulator = rate * step + carry;
  }
  // Written as a negation so that a NaN from the curves also ends here.
  if (!(es->emission_accumulator >= 1)) return;

  BirthInputs in;
  in.w = w;  // a one-time emitter's clock has moved on by 0.001 s since
  in.vel_from_start = curve(m, e, FX_CURVE_VEL_FROM_START, w);
  // Lifetimes from 0.04 s up to DATA_SECONDS_MAX, so that a particle's age still reaches its end.
  float lo = curve(m, e, FX_CURVE_P_LIFETIME_MIN, w), hi = curve(m, e, FX_CURVE_P_LIFETIME_MAX, w);
  in.life_lo = float_within(lo, 0.04f, DATA_SECONDS_MAX, 0.04f);
  in.life_hi = float_within(hi, 0.04f, DATA_SECONDS_MAX, 0.04f);
  in.size_lo = curve(m, e, FX_CURVE_P_SIZE_MIN, w);
  in.size_hi = curve(m, e, FX_CURVE_P_SIZE_MAX, w);
  for (int i = 0; i < 3; i++) {
    in.vel[i] = curve(m, e, FX_CURVE_EM_VEL_X + i, w);
    in.vel_r[i] = curve(m, e, FX_CURVE_EM_VEL_R_X + i, w);
    in.offset[i] = curve(m, e, FX_CURVE_EM_PT_OFFSET_X + i, w);
    in.extent[i] = curve(m, e, FX_CURVE_START_AREA_X + i, w);
  }
  for (int i = 0; i < 4; i++) in.color[i] = curve(m, e, FX_CURVE_EMVC_R + i, w);

  // A huge or infinite rate would never count down in float steps: no step can give more
  // births than the pool holds, so the units beyond that are dropped.
  if (es->emission_accumulator > (float)FX_MAX_PARTICLES + 1) es->emission_accumulator = (float)FX_MAX_PARTICLES + 1;
  while (es->emission_accumulator >= 1) {
    // A unit is spent even when the pool is empty, so those births are lost rather than saved up
    // for a later burst.
    es->emission_accumulator -= 1;
    if (m->free_particle_head >= 0) birth(m, slot, in);
  }
}

// Runs each particle through ageing, movement, the distance limit, ground contact, then gravity
// and drag. Gravity and drag come after the move and so act from the next step. A particle may die
// at several points, and link moves on only for survivors.
void update_particles(EffectManager* m, int slot, float ground) {
  EmitterState* es = &m->emitters[slot];
  const EmitterDef* e = es->emitter_def;
  const EffectInstance* inst = &m->instances[es->instance & 0xFF];
  float step = m->time_step;
  const GroundRow& row = GROUND_ROWS[e->ground_response >= 0 && e->ground_response < 25 ? e->ground_response : 0];
  bool stretch = e->particle_type == FX_PARTICLE_STRETCH;

  int32_t* link = &es->first_particle;
  while (*link >= 0) {
    EffectParticle* pa = &m->particles[*link];
    // The state before the move is kept because the exports blend from it to the new one.
    memcpy(pa->previous_position, pa->position, sizeof pa->position);
    pa->previous_stretch_length = pa->stretch_length;
    pa->age += step;
    if (pa->age > pa->lifetime + 0.0001f) {
      kill_at(m, link);
      continue;
    }
    float O = pa->age * pa->reciprocal_lifetime;

    float d[3];
    for (int i = 0; i < 3; i++) {
      const EffectCurve* c = &e->curves[FX_CURVE_P_VEL_MULT_X + i];
      // The multiplier scales only this step's movement; the stored velocity, and with it the
      // stretch and drag, is untouched. An absent curve counts as 1.
      float mult = c->kind != CURVE_NONE ? fx_curve_eval(m->library, c, O) : 1.0f;
      d[i] = step * pa->velocity[i] * mult;
    }

    float S = sqrtf(dot3(pa->velocity, pa->velocity));
    if (stretch) {
      // A streak runs from position along direction. First its base stays put while it grows, then
      // it moves, and finally it shrinks from the base. With speed 4, a lifetime of 1 s and limits
      // of 0.25 and 0.75, it grows to about 1, travels, and is back near 0 at the end.
      if (O >= e->stretch_percent_time) {
        for (int i = 0; i < 3; i++) pa->position[i] += d[i];
      } else {
        pa->stretch_length += step * S;
      }
      if ((e->particle_flags & FX_PA_STRETCH_REALIGN_DIRECTION) && S * S > 1e-6f)
        for (int i = 0; i < 3; i++) pa->direction[i] = pa->velocity[i] / S;
      if (O > e->destretch_percent_time) {
        pa->stretch_length -= step * S;
        if (pa->stretch_length < 0) pa->stretch_length = 0;
      }
    } else {
      for (int i = 0; i < 3; i++) pa->position[i] += d[i];
    }

    if (e->emitter_flags & FX_EM_RELATIVE_DISTANCE_LIMIT) {
      // The limit is the current reach of the effect's rod, so it grows with rod_pass. A length of
      // 0 kills these particles in this same pass.
      float L = inst->rod_head_length;
      float rel[3];
      for (int i = 0; i < 3; i++) rel[i] = pa->position[i] - es->origin[i];
      float D = sqrtf(dot3(rel, rel));
      if (!stretch || (e->emitter_flags & FX_EM_EMITTER_RELATIVE_PARTICLES)) {
        if (D >= L) {
          kill_at(m, link);
          continue;
        }
        // The streak is cut at the limit: L = 10, D = 8 and a length of 5 leave 2.
        if (stretch && D + pa->stretch_length > L) pa->stretch_length = L - D;
      } else {
        // A streak that is not emitter-relative is measured by age times current speed, because
        // its base stays still while it grows.
        float travelled = pa->age * S;
        if (travelled * travelled >= L * L) {
          kill_at(m, link);
          continue;
        }
      }
    }

    if (e->particle_flags & FX_PA_COLLIDES_WITH_GROUND) {
      float h = curve(m, e, FX_CURVE_SIZE_MUL, O) * pa->size * 0.5f;
      float z = pa->position[2] - ground;
      bool touches = row.k >= 0 ? z - row.k * h < 0 : z + h < 0;
      // Only falling or nearly resting particles respond, so one that has just bounced is not
      // caught again on its way up.
      if (touches && pa->velocity[2] <= 0.01f) {
        pa->velocity[2] = -row.b * pa->velocity[2];
        pa->velocity[0] *= row.f;
        pa->velocity[1] *= row.f;
        if (row.k >= 0) pa->position[2] = ground + row.k * h;
        // Contact can use up life: with a = 0.5, s = 0.5, a lifetime of 2 and an age of 1, the age
        // becomes 1.5.
        pa->age = row.a * pa->lifetime + row.s * pa->age;
        if (pa->age > pa->lifetime) {
          kill_at(m, link);
          continue;
        }
      }
    }

    pa->velocity[2] += e->grav_multiplier * GRAVITY_PER_STEP;
    float factor;
    if (e->particle_flags & FX_PA_LINEAR_AIR_RESISTANCE)
      factor = 1 - e->air_resistance * step;
    else
      factor = 1 - e->air_resistance * step * sqrtf(dot3(pa->velocity, pa->velocity));
    // Strong drag stops a particle instead of reversing it: a resistance of 2 at speed 30 and a
    // 1/60 s step gives a factor of about 0. The negated test also turns NaN into 0.
    if (!(factor >= 0)) factor = 0;
    for (int i = 0; i < 3; i++) pa->velocity[i] *= factor;

    // A particle driven past any number (an air resistance below 0 speeds it up every step) has
    // nowhere left to be drawn: it dies.
    if (!usable(pa->position) || !usable(pa->velocity) || !(pa->stretch_length <= FLT_MAX)) {
      kill_at(m, link);
      continue;
    }

    link = &pa->next;
  }
}

void kill_all(EffectManager* m, int slot) {
  EmitterState* es = &m->emitters[slot];
  while (es->first_particle >= 0) kill_at(m, &es->first_particle);
}

// Runs one emitter for one step and releases it when it has finished and its list is empty. The
// clock, the kill at the cycle's end and the origin come before emit, which depends on them.
void emitter_pass(EffectManager* m, int slot, float ground_height) {
  EmitterState* es = &m->emitters[slot];
  const EmitterDef* e = es->emitter_def;
  int instance = es->instance & 0xFF;
  EffectInstance* inst = &m->instances[instance];
  if (!e) return;
  // Brings the world ground height into the particles' units: ground 10 under an effect at height
  // 30 with scale 2 becomes -10.
  float ground = (ground_height - inst->position[2]) / inst->scale;

  es->clock += m->time_step;
  if (es->clock > es->cycle_length && !es->shut_down && (e->emitter_flags & FX_EM_CYCLE_LOOPS))
    es->clock -= es->cycle_length;
  // Comes after the wrap, so a normally looping emitter does not lose its particles at the end of
  // a cycle, while a shut-down one does because its clock no longer wraps.
  if (es->clock > es->cycle_length && (e->particle_flags & FX_PA_PARTICLES_DIE_WITH_EMITTER)) kill_all(m, slot);
  if (es->parent_particle >= 0 && es->parent_particle < FX_MAX_PARTICLES)
    memcpy(es->origin, m->particles[es->parent_particle].position, sizeof es->origin);
  if (!es->shut_down) emit(m, slot);
  update_particles(m, slot, ground);

  bool finished = es->shut_down || (!(e->emitter_flags & FX_EM_CYCLE_LOOPS) && es->clock > es->cycle_length);
  // A finished emitter keeps its slot until its last particle has died, since those particles
  // still read its definition and frame.
  if (!finished || es->first_particle >= 0) return;
  if (inst->rod_emitter == slot) {
    // The emitter also waits for the rod's tail to catch up with its head; rod_pass advances only
    // rods that still have an emitter.
    if (inst->rod_head_length > inst->rod_tail_length) return;
    inst->rod_emitter = -1;
    inst->rod_head_length = 0;
    inst->rod_tail_length = 0;
  }
  fx_emitter_stop_sounds(m, slot);
  // The parent particle no longer carries a released emitter (its slot may be reused).
  if (es->parent_particle >= 0 && es->parent_particle < FX_MAX_PARTICLES &&
      m->particles[es->parent_particle].child_emitter == slot)
    m->particles[es->parent_particle].child_emitter = -1;
  es->active = 0;
  es->parent_particle = -1;
  inst->emitter_count--;
  // The last emitter to leave ends the whole instance.
  if (inst->emitter_count <= 0) {
    inst->emitter_count = 0;
    inst->live = 0;
  }
}

// Moves the rods after the emitter passes, so particles meet the reach of the step before. At
// speed 600 and 1/60 s steps the head gains about 10 a step up to rod_reach. The tail stays at 0
// until the emitter is shut down or past its cycle, then follows at the same speed.
void rod_pass(EffectManager* m) {
  float step = m->time_step;
  for (int i = 0; i < FX_MAX_INSTANCES; i++) {
    EffectInstance* in = &m->instances[i];
    if (!in->live || in->rod_emitter < 0 || in->rod_emitter >= FX_MAX_EMITTERS) continue;
    float w = step * in->rod_speed;
    float head = in->rod_head_length + w;
    in->rod_head_length = head < in->rod_reach ? head : in->rod_reach;
    const EmitterState* es = &m->emitters[in->rod_emitter];
    if (es->shut_down || es->clock > es->cycle_length)
      in->rod_tail_length += w;
    else
      in->rod_tail_length = 0;
  }
}

// How far the display lies between the last two steps.
float display_fraction(const EffectManager* m) {
  // fx_update leaves less than a step banked: 0.005 s of a 1/60 s step gives about 0.3. A
  // remainder of a step or more shows the latest state.
  float step = m->time_step;
  return m->step_accumulator < step ? m->step_accumulator / step : 1.0f;
}

float blend(int mode, float p, float c, bool constant_curve) {
  float v;
  switch (mode) {
    case 1: v = p + c; break;
    case 2: v = p - c; break;
    case 3: v = c - p; break;
    case 4: v = p * c; break;
    case 5:
      if (constant_curve) return p;
      v = c;
      break;
    default: v = c; break;
  }
  return v < 0 ? 0.0f : (v > 1 ? 1.0f : v);
}

// A float made a 32-bit integer without undefined behaviour for huge or non-finite values.
int32_t to_int(float v) {
  if (!(v == v)) return 0;
  // This is the largest float below 2^31; the next one up would not fit the integer.
  if (v >= 2147483520.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return whole_number(v);
}

// Quarter turns chosen by the forward axis: 0 turns about Z, taking X onto Y; 1 turns about X,
// taking Y onto Z. Other values leave the vector as it is.
void remap_axis(int forward_axis, const float* v, float out[3]) {
  if (forward_axis == 0) {
    out[0] = -v[1];
    out[1] = v[0];
    out[2] = v[2];
  } else if (forward_axis == 1) {
    out[0] = v[0];
    out[1] = -v[2];
    out[2] = v[1];
  } else {
    memcpy(out, v, sizeof(float) * 3);
  }
}

// Builds one quad at the displayed moment, with the position and streak length blended between
// steps and the curves read at the matching age.
void build_quad(const EffectManager* m, const EmitterState* es, const EffectParticle* pa, float lambda,
                ParticleQuad* q) {
  const EmitterDef* e = es->emitter_def;
  const EffectInstance* inst = &m->instances[es->instance & 0xFF];
  float step = m->time_step;
  float mt = pa->age - step * (1 - lambda);
  // A newborn's displayed age can fall before its birth, where the curves are not meant to be
  // read.
  if (mt < 0) mt = 0;
  float o = mt * pa->reciprocal_lifetime;
  uint32_t norm = e->particle_normalisation;
  // Each curve has its own bit that says whether it runs over the fraction of life or over
  // seconds.
  auto at = [&](uint32_t bit) { return (norm & bit) ? o : mt; };
  float size_mul = curve(m, e, FX_CURVE_SIZE_MUL, at(FX_NORM_SIZE_MULTIPLIER));

  memset(q, 0, sizeof *q);
  for (int i = 0; i < 3; i++) {
    float c = curve(m, e, FX_CURVE_VERTEX_COLOR_R + i, at(FX_NORM_VERTEX_COLOR));
    q->color[i] = blend(e->color_blend, pa->color[i], c, e->vertex_color_constant != 0);
  }
  float ca = curve(m, e, FX_CURVE_VERTEX_COLOR_A, at(FX_NORM_VERTEX_ALPHA));
  q->color[3] = blend(e->alpha_blend, pa->color[3], ca, e->vertex_alpha_constant != 0);

  float rotation = 0;
  if (e->particle_mode & FX_MODE_ROTATION)
    rotation = pa->rotation_speed * mt + curve(m, e, FX_CURVE_ROTATION, at(FX_NORM_ROTATION)) + pa->start_angle;

  if (e->particle_mode & FX_MODE_TILES) {
    uint32_t tu = (uint32_t)e->tiles_across, tv = (uint32_t)e->tiles_down;
    uint32_t advance = (uint32_t)to_int(floorf(curve(m, e, FX_CURVE_TILE_ADVANCE, at(FX_NORM_TILE_ADVANCE))));
    // Keeps the animation inside the group of tiles it started in. With a step of 4, start tile 8
    // and an advance of 6, the tile is 8 + 2 = 10; on a sheet 8 across and 4 down that is column
    // 2, row 1, with corners (0.25, 0.25) and (0.375, 0.5).
    if (e->particle_flags & FX_PA_CYCLE_WITHIN_START_AREA) advance %= (uint32_t)e->start_tile_step;
    uint32_t n = (uint32_t)pa->tile + advance;
    uint32_t column = n % tu, row = (n / tu) % tv;
    q->tex_rect[0] = (float)column / (float)tu;
    q->tex_rect[1] = (float)row / (float)tv;
    q->tex_rect[2] = (float)(column + 1) / (float)tu;
    q->tex_rect[3] = (float)(row + 1) / (float)tv;
  } else {
    q->tex_rect[2] = q->tex_rect[3] = 1;
  }

  float size = pa->size * size_mul;
  float scale = inst->scale;
  for (int i = 0; i < 3; i++)
    q->centre[i] = scale * (pa->previous_position[i] + (pa->position[i] - pa->previous_position[i]) * lambda) +
                   inst->position[i];

  if (e->particle_type == FX_PARTICLE_STRETCH) {
    q->kind = PARTICLE_QUAD_STREAK;
    float half =
        scale * (pa->previous_stretch_length + (pa->stretch_length - pa->previous_stretch_length) * lambda) * 0.5f;
    for (int i = 0; i < 3; i++) {
      // Moving the centre by half the length puts the streak's base at the particle's position.
      q->axis_a[i] = pa->direction[i] * half;
      q->centre[i] += q->axis_a[i];
    }
    q->width = 2 * half;
    q->height = size;
  } else if (e->particle_flags & FX_PA_DONT_BILLBOARD) {
    q->kind = PARTICLE_QUAD_FLAT;
    float U[3] = {1, 0, 0}, V[3] = {0, 1, 0};
    if (e->emitter_flags & FX_EM_EMITTER_RELATIVE_PARTICLES) {
      // Size takes the effect's scale only in this case; elsewhere the scale acts on positions and
      // streak lengths alone.
      size *= scale;
      remap_axis(e->forward_axis, es->frame[0], U);
      remap_axis(e->forward_axis, es->frame[1], V);
    }
    float c = cosf(rotation), s = sinf(rotation);
    for (int i = 0; i < 3; i++) {
      // The two in-plane axes are turned by the rotation and hold half the size, so centre plus
      // and minus them reaches the edges.
      q->axis_a[i] = (c * U[i] + s * V[i]) * size / 2;
      q->axis_b[i] = (c * V[i] - s * U[i]) * size / 2;
    }
    q->width = q->height = size;
  } else {
    q->kind = PARTICLE_QUAD_FACING;
    q->width = q->height = size;
    q->rotation = rotation;
  }

  if (e->texture_count > 0 && pa->texture < FX_EMITTER_MAX_TEXTURES) {
    q->texture_bundle = e->textures[pa->texture].bundle;
    q->texture_name = e->textures[pa->texture].name_index;
  }
  q->additive = (e->particle_flags & FX_PA_ADDITIVE_ALPHA) ? 1 : 0;
  q->depth_test = (e->particle_flags & FX_PA_TEST_ZBUFFER) ? 1 : 0;
}

}  // namespace

void fx_update(EffectManager* m, float dt, float ground_height) {
  // The negated test turns away NaN as well as zero and negative times.
  if (!m || !(dt > 0)) return;
  m->step_accumulator += dt;
  // The cap limits how many steps one long frame can cause; time beyond it is dropped.
  if (m->step_accumulator > FX_MAX_ACCUMULATED_TIME) m->step_accumulator = FX_MAX_ACCUMULATED_TIME;
  float step = m->time_step;
  // A frame of 0.04 s at 1/60 s runs two steps and keeps about 0.0067 s for display_fraction. The
  // loop needs a step above 0 to end.
  while (m->step_accumulator >= step) {
    m->step_accumulator -= step;
    for (int e = 0; e < FX_MAX_EMITTERS; e++)
      if (m->emitters[e].active) emitter_pass(m, e, ground_height);
    rod_pass(m);
  }
}

// Writes quads in emitter slot order, then list order, and stops as soon as out is full, returning
// the number written. A negative filter takes every instance. multiple_render repeats the same
// quad that many times, and each copy counts against capacity.
int fx_export_quads(const EffectManager* m, int filter, ParticleQuad* out, int capacity) {
  if (!m || !out || capacity <= 0) return 0;
  float lambda = display_fraction(m);
  int count = 0;
  for (int slot = 0; slot < FX_MAX_EMITTERS; slot++) {
    const EmitterState* es = &m->emitters[slot];
    if (!es->active || !es->emitter_def) continue;
    if (filter >= 0 && es->instance != filter) continue;
    const EmitterDef* e = es->emitter_def;
    if ((e->particle_flags & FX_PA_NO_RENDER) || e->particle_type == FX_PARTICLE_SHAPE || e->multiple_render <= 0)
      continue;
    for (int p = es->first_particle; p >= 0; p = m->particles[p].next) {
      ParticleQuad q;
      build_quad(m, es, &m->particles[p], lambda, &q);
      for (int copy = 0; copy < e->multiple_render; copy++) {
        if (count >= capacity) return count;
        out[count++] = q;
      }
    }
  }
  return count;
}

int fx_export_particles(const EffectManager* m, ParticleQuad* out, int capacity) {
  return fx_export_quads(m, -1, out, capacity);
}

int fx_export_instance_particles(const EffectManager* m, EffectHandle h, ParticleQuad* out, int capacity) {
  // The low 8 bits name only a slot, which a newer effect may have taken, so the handle is checked
  // before the slot is used as a filter.
  if (!m || h < 0 || !fx_is_alive(m, h)) return 0;
  return fx_export_quads(m, h & 0xFF, out, capacity);
}

// Writes a matrix for each visible shape particle and returns the count, stopping at capacity.
int fx_export_shapes(const EffectManager* m, ShapeParticle* out, int capacity) {
  if (!m || !out || capacity <= 0) return 0;
  float lambda = display_fraction(m);
  float step = m->time_step;
  const EffectLibrary* lib = m->library;
  int count = 0;
  for (int slot = 0; slot < FX_MAX_EMITTERS; slot++) {
    const EmitterState* es = &m->emitters[slot];
    if (!es->active || !es->emitter_def) continue;
    const EmitterDef* e = es->emitter_def;
    if (e->particle_type != FX_PARTICLE_SHAPE || (e->particle_flags & FX_PA_NO_RENDER) || e->shape_count <= 0)
      continue;
    const EffectInstance* inst = &m->instances[es->instance & 0xFF];
    for (int p = es->first_particle; p >= 0; p = m->particles[p].next) {
      if (count >= capacity) return count;
      const EffectParticle* pa = &m->particles[p];
      float mt = pa->age - step * (1 - lambda);
      if (mt < 0) mt = 0;
      float x = (e->particle_normalisation & FX_NORM_SIZE_MULTIPLIER) ? mt * pa->reciprocal_lifetime : mt;
      // The size curve only decides whether the shape is shown; the matrix is scaled by the
      // instance's scale.
      if (!(curve(m, e, FX_CURVE_SIZE_MUL, x) > 0)) continue;
      int part = pa->shape_part < e->shape_count && pa->shape_part < FX_EMITTER_MAX_SHAPES ? pa->shape_part : 0;
      int shape = e->shapes[part];
      if (!lib || shape < 0 || shape >= lib->shape_count || lib->shapes[shape].part_count < 1) continue;
      float spin[9], r[9];
      axis_rotation(pa->spin_axis, pa->spin_rate * mt, spin);
      // The spin stands on the left, so it turns the shape after its starting orientation.
      multiply3(spin, pa->orientation, r);
      ShapeParticle* sp = &out[count++];
      // The matrix is stored by columns with the translation in elements 12 to 14, so the
      // row-major rotation is transposed as it is copied.
      float* mm = sp->matrix.m;
      for (int row = 0; row < 3; row++)
        for (int col = 0; col < 3; col++) mm[4 * col + row] = r[3 * row + col] * inst->scale;
      mm[3] = mm[7] = mm[11] = 0;
      for (int i = 0; i < 3; i++)
        mm[12 + i] = inst->scale * (pa->previous_position[i] +
                                    (pa->position[i] - pa->previous_position[i]) * lambda) +
                     inst->position[i];
      mm[15] = 1;
      sp->shape = shape;
    }
  }
  return count;
}
