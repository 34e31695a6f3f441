/*
 * Starts, steers and ends running particle effects, all kept in fixed pools of instances, emitters
 * and particles inside one manager. A start looks the name up in the library, claims an instance
 * slot and walks the definition, and its composite children, to claim emitters that all belong to
 * that slot. Callers hold only a handle, which every later call checks against the slot's
 * generation before acting. Particles sit either in one emitter's linked list or in the shared
 * free list, so a particle must be unlinked from the first before it goes to the second. Shake and
 * sound leave through callbacks that run during the call itself.
 */
#include "render/fx/effect_manager.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/trace.h"
#include "common/whole_number.h"

namespace {

const float TWO_PI = 6.2831855f;

float dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float length3(const float* a) { return sqrtf(dot3(a, a)); }

void cross3(const float* a, const float* b, float* out) {
  // The result is built in a local so that `out` may be one of the inputs.
  float r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  memcpy(out, r, sizeof r);
}

void identity_frame(float f[3][3]) {
  memset(f, 0, sizeof(float) * 9);
  f[0][0] = f[1][1] = f[2][2] = 1;
}

// The live instance a handle names, or null for a stale or empty handle.
EffectInstance* instance_of(const EffectManager* m, EffectHandle h) {
  // The low 8 bits of a handle are the slot, the rest the generation: slot 5 in generation 3 is 3
  // * 256 + 5 = 773. Once the slot is reused its generation differs, and 773 no longer matches.
  if (!m || h < 0) return nullptr;
  const EffectInstance* in = &m->instances[h & 0xFF];
  if (!in->live || in->generation != ((uint32_t)h >> 8)) return nullptr;
  return const_cast<EffectInstance*>(in);
}

int slot_of(const EffectManager* m, const EffectInstance* in) { return (int)(in - m->instances); }

void sound_stop(EffectManager* m, int32_t* handle, const float* position) {
  // Handle 0 means no sound. The handle is cleared even when no callback is set, so a second stop
  // does nothing.
  if (*handle != 0 && m->sound_callback) m->sound_callback(m->sound_user_data, FX_SOUND_STOP, nullptr, position, *handle);
  *handle = 0;
}

// Pushes a particle (already unlinked from its emitter's list) back onto the free list and
// detaches the emitter it carries.
void particle_release(EffectManager* m, int p) {
  EffectParticle* pa = &m->particles[p];
  int child = pa->child_emitter;
  // The link is cut before the slot joins the free list, so the next user of this particle does
  // not inherit the emitter.
  pa->child_emitter = -1;
  pa->alive = 0;
  pa->next = m->free_particle_head;
  m->free_particle_head = p;
  m->live_particle_count--;
  // The carried emitter is only shut down, not freed: it keeps its slot and its particles.
  // Shutdown releases no particle itself, so this cannot recurse.
  if (child >= 0 && child < FX_MAX_EMITTERS && m->emitters[child].active) {
    m->emitters[child].parent_particle = -1;
    fx_emitter_shutdown(m, child);
  }
}

// Frees the first particle of an emitter's list; false when the list is empty.
bool pop_particle(EffectManager* m, int emitter) {
  EmitterState* e = &m->emitters[emitter];
  int p = e->first_particle;
  if (p < 0) return false;
  // The head moves on first, because the release overwrites `next` with the free-list link.
  e->first_particle = m->particles[p].next;
  particle_release(m, p);
  return true;
}

// Rotation that carries frame `from` onto frame `to`: R v = sum_k to_k (from_k . v).
void rotate_between(const float from[3][3], const float to[3][3], const float* v, float* out) {
  // Each dot product is v's coordinate along one old axis, reused along the matching new axis;
  // this holds only for unit, perpendicular axes in `from`. If axis 0 turns from (1,0,0) to
  // (0,1,0), v = (1,0,0) becomes (0,1,0). The local sum lets callers pass the same array as `v`
  // and `out`, as fx_attach does.
  float r[3] = {0, 0, 0};
  for (int k = 0; k < 3; k++) {
    float d = dot3(from[k], v);
    for (int i = 0; i < 3; i++) r[i] += to[k][i] * d;
  }
  memcpy(out, r, sizeof r);
}

// Shared by the plain and the persistent start; m->persistent_start tells them apart. Every
// refusal returns FX_NO_HANDLE with no slot left occupied.
EffectHandle start_effect(EffectManager* m, const char* name, const float* position, const float* direction,
                          float scale) {
  if (!m || !m->library || !position) return FX_NO_HANDLE;
  int index = fxlib_find(m->library, name);
  if (index < 0) return FX_NO_HANDLE;
  const EffectDef* def = &m->library->definitions[index];

  // High priority and persistent starts skip this check. High priority instances are still
  // counted, so they use up room that medium and low ones would have had.
  if (m->budget_on && !m->persistent_start && def->priority != FX_PRIORITY_HIGH) {
    int counts[3] = {0, 0, 0};
    for (int i = 0; i < FX_MAX_INSTANCES; i++) {
      const EffectInstance* in = &m->instances[i];
      if (in->live && in->budget_counted && in->definition && in->definition->priority >= 0 &&
          in->definition->priority <= 2)
        counts[in->definition->priority]++;
    }
    // Medium effects compete with high and medium ones, low effects with all three. The comparison
    // is strict: with a limit of 10, a count of 10 still admits one more and a count of 11
    // refuses.
    bool refused = def->priority == FX_PRIORITY_MEDIUM ? counts[0] + counts[1] > m->medium_limit
                                                       : counts[0] + counts[1] + counts[2] > m->low_limit;
    if (refused) {
      if (trace_on(TRACE_ALL)) printf("  fx %s: over the budget, not started\n", name);
      return FX_NO_HANDLE;
    }
  }

  // The lowest free slot is taken; a full pool refuses the start and no running effect is evicted.
  int slot = -1;
  for (int i = 0; i < FX_MAX_INSTANCES; i++) {
    if (!m->instances[i].live) {
      slot = i;
      break;
    }
  }
  if (slot < 0) return FX_NO_HANDLE;

  EffectInstance* in = &m->instances[slot];
  // Read before the memset, which would wipe it: the generation has to go on counting across uses
  // of the slot for old handles to be recognised as stale.
  uint32_t generation = (in->generation + 1) & FX_GENERATION_MASK;
  memset(in, 0, sizeof *in);
  in->live = 1;
  in->generation = generation;
  in->definition = def;
  memcpy(in->position, position, sizeof in->position);
  // Zero, negative and NaN scales become 1. Later calls divide by the scale, so it must stay
  // positive.
  in->scale = scale > 0 ? scale : 1.0f;
  // 0 is a valid emitter index, so "no rod yet" needs -1; fx_start_content tests for it.
  in->rod_emitter = -1;
  // Decided once, at the start: effects begun before the budget was switched on stay uncounted.
  in->budget_counted = m->budget_on && !m->persistent_start;
  in->block_owned = !m->persistent_start;

  // Frame: forward axis along the direction, axis Z the world up made perpendicular to it.
  float d[3] = {0, 1, 0};
  if (direction) {
    float len = length3(direction);
    if (len > 1e-6f) {
      for (int i = 0; i < 3; i++) d[i] = direction[i] / len;
    }
  }
  // World up minus its part along d. For d = (0.6, 0, 0.8) this gives (-0.48, 0, 0.36), which
  // normalises to (-0.8, 0, 0.6).
  float u[3] = {-d[2] * d[0], -d[2] * d[1], 1 - d[2] * d[2]};
  // A nearly vertical direction leaves almost nothing of world up, so another perpendicular is
  // used: d = (0, 0, 1) gives (0, -1, 0).
  if (length3(u) < 0.001f) {
    u[0] = 0;
    u[1] = -d[2];
    u[2] = d[1];
  }
  float ul = length3(u);
  if (ul > 0) {
    for (int i = 0; i < 3; i++) u[i] /= ul;
  }
  // The rows are side, forward and up. The default direction gives (1,0,0), (0,1,0), (0,0,1), the
  // identity.
  cross3(d, u, in->frame[0]);
  memcpy(in->frame[1], d, sizeof d);
  memcpy(in->frame[2], u, sizeof u);

  // Runs after position, scale and frame are set, since emitters copy the frame and the callbacks
  // receive the position.
  fx_start_content(m, slot, def, 0);
  // Without an emitter nothing would keep the instance going, so the slot is given back at once. A
  // definition that only shakes the camera ends here too: its callback has already run, yet the
  // caller gets no handle.
  if (in->emitter_count == 0) {
    in->live = 0;
    return FX_NO_HANDLE;
  }
  return (EffectHandle)((uint32_t)slot | (generation << 8));
}

}  // namespace

// -----------------------------------------------------------------------------------------

float fx_random(EffectManager* m) {
  // Lehmer generator modulo 2^31 - 1: state 1 goes to 16807, a draw of about 0.0000078. The
  // product needs 64 bits. State 0 would repeat for ever, hence the reset to 1.
  uint64_t s = ((uint64_t)m->random_state * 16807u) % 2147483647u;
  if (s == 0) s = 1;
  m->random_state = (uint32_t)s;
  // The top 63 states would round up to 1.0f: they give the largest float below 1 instead, so
  // that a draw stays in [0, 1).
  const float u = (float)((double)s * (1.0 / 2147483648.0));
  return u < 1.0f ? u : 0x1.fffffep-1f;
}

float fx_random_signed(EffectManager* m) { return 2.0f * fx_random(m) - 1.0f; }

uint32_t fx_random_bits(EffectManager* m) {
  // Returns the whole new state, from 1 to 2147483646, so the top bit is always clear. It advances
  // the same sequence as fx_random.
  fx_random(m);
  return m->random_state;
}

// The caller must already have unlinked the particle from its emitter's list; otherwise that list
// would run on into the free list. fx_particle_free does both steps.
void fx_particle_release(EffectManager* m, int particle) {
  if (m && particle >= 0 && particle < FX_MAX_PARTICLES) particle_release(m, particle);
}

void fx_emitter_stop_sounds(EffectManager* m, int emitter) {
  if (!m || emitter < 0 || emitter >= FX_MAX_EMITTERS) return;
  EmitterState* es = &m->emitters[emitter];
  const float* pos = m->instances[es->instance & 0xFF].position;
  sound_stop(m, &es->loop_sound, pos);
  sound_stop(m, &es->one_shot_sound, pos);
}

EffectManager* fx_runtime_new(const EffectLibrary* lib) {
  if (!lib) return nullptr;
  EffectManager* m = (EffectManager*)calloc(1, sizeof(EffectManager));
  if (!m) return nullptr;
  // The library is borrowed: instances and emitters keep pointers into its definitions, so it must
  // outlive the manager.
  m->library = lib;
  // A fixed, non-zero seed: each new manager draws the same sequence. fx_reset leaves the state
  // alone, so a reset does not restart it.
  m->random_state = 1;
  m->time_step = FX_DEFAULT_TIMESTEP;
  m->medium_limit = FX_BUDGET_MEDIUM_LIMIT;
  m->low_limit = FX_BUDGET_LOW_LIMIT;
  // Zeroed memory is not yet a valid manager: the links need -1 and the free list has to be
  // chained.
  fx_reset(m);
  return m;
}

void fx_reset(EffectManager* m) {
  if (!m) return;
  // Sounds are stopped before the memset, which would lose their handles.
  for (int e = 0; e < FX_MAX_EMITTERS; e++) {
    EmitterState* em = &m->emitters[e];
    if (!em->active) continue;
    const float* pos = m->instances[em->instance & 0xFF].position;
    sound_stop(m, &em->loop_sound, pos);
    sound_stop(m, &em->one_shot_sound, pos);
  }
  memset(m->emitters, 0, sizeof m->emitters);
  for (int e = 0; e < FX_MAX_EMITTERS; e++) {
    // 0 is a valid particle index, so an empty list and a missing parent must be -1.
    m->emitters[e].first_particle = -1;
    m->emitters[e].parent_particle = -1;
  }
  memset(m->particles, 0, sizeof m->particles);
  for (int p = 0; p < FX_MAX_PARTICLES; p++) {
    // Chains every particle in index order, 0 to 1 to 2 and so on, with -1 at the end.
    m->particles[p].next = p + 1 < FX_MAX_PARTICLES ? p + 1 : -1;
    m->particles[p].child_emitter = -1;
  }
  m->free_particle_head = 0;
  m->live_particle_count = 0;
  for (int i = 0; i < FX_MAX_INSTANCES; i++) {
    // The generation is deliberately not cleared, so handles from before the reset stay stale when
    // their slots are used again.
    m->instances[i].live = 0;
    m->instances[i].emitter_count = 0;
  }
  m->step_accumulator = 0;
}

// Frees the manager's block alone: the library stays with its owner, and no sound callback runs.
void fx_free(EffectManager* m) { free(m); }

void fx_set_timestep(EffectManager* m, float step) {
  // A zero, negative or NaN step is ignored and the previous one kept; the shutdown code divides
  // by it.
  if (m && step > 0) m->time_step = step;
}

void fx_set_shake_callback(EffectManager* m, EffectShakeFn fn, void* user) {
  if (!m) return;
  m->shake_callback = fn;
  m->shake_user_data = user;
}

void fx_set_sound_callback(EffectManager* m, EffectSoundFn fn, void* user) {
  if (!m) return;
  m->sound_callback = fn;
  m->sound_user_data = user;
}

int fx_particle_count(const EffectManager* m) { return m ? m->live_particle_count : 0; }

void fx_set_budget(EffectManager* m, int load_level) {
  if (!m) return;
  // The first call switches the budget on, and no call here switches it off. New limits affect
  // later starts only; running effects are not removed to meet them.
  m->budget_on = 1;
  if (load_level < 2) {
    m->medium_limit = FX_BUDGET_MEDIUM_LIMIT;
    m->low_limit = FX_BUDGET_LOW_LIMIT;
  } else {
    m->medium_limit = FX_BUDGET_MEDIUM_LIMIT_HIGH_LOAD;
    m->low_limit = FX_BUDGET_LOW_LIMIT_HIGH_LOAD;
  }
}

EffectHandle fx_start(EffectManager* m, const char* name, const float* position, const float* direction, float scale) {
  return start_effect(m, name, position, direction, scale);
}

EffectHandle fx_start_persistent(EffectManager* m, const char* name, const float* position, const float* direction,
                                 float scale) {
  if (!m) return FX_NO_HANDLE;
  // The flag lasts for this one start: it bypasses the budget, keeps the instance out of its
  // counts and leaves it not block-owned. It is cleared even when the start fails, or later plain
  // starts would inherit it.
  m->persistent_start = 1;
  EffectHandle h = start_effect(m, name, position, direction, scale);
  m->persistent_start = 0;
  return h;
}

EffectHandle fx_start_attached(EffectManager* m, const char* name, const float* position, const float* frame,
                               float scale) {
  EffectHandle h = fx_start(m, name, position, nullptr, scale);
  // The effect starts with the default frame, then takes the given one before any step has run, so
  // there are no particles to turn yet.
  if (h >= 0 && frame) fx_attach(m, h, position, frame);
  return h;
}

// Composite children go into the same slot as their parent, so one handle covers the whole tree.
// `depth` is 0 for the effect itself and grows by one for each level.
void fx_start_content(EffectManager* m, int slot, const EffectDef* def, int depth) {
  if (!m || !def || slot < 0 || slot >= FX_MAX_INSTANCES) return;
  EffectInstance* in = &m->instances[slot];
  if (def->type == FX_TYPE_CAMERASHAKE) {
    if (m->shake_callback) m->shake_callback(m->shake_user_data, def, in->position, depth);
  } else if (def->type == FX_TYPE_COMPOSITE) {
    // Bounds the recursion, which a composite that contains itself would otherwise never leave.
    if (depth >= FX_MAX_COMPOSITE_DEPTH) return;
    for (int c = 0; c < def->child_count && c < FX_MAX_CHILDREN; c++) {
      int child = def->children[c];
      // An index outside the library, such as -1 for a child name not found, is skipped and the
      // other children still start.
      if (child >= 0 && child < m->library->definition_count)
        fx_start_content(m, slot, &m->library->definitions[child], depth + 1);
    }
  } else if (def->type == FX_TYPE_PARTICLE && def->emitter_count > 0) {
    for (int e = 0; e < def->emitter_count; e++) {
      const EmitterDef* em = &def->emitters[e];
      if (!(em->emitter_flags & FX_EM_AUTO_START)) continue;
      // A full emitter pool gives -1; the loop carries on, so an effect may start with only some
      // of its emitters.
      int started = fx_emitter_start(m, slot, def, em, -1);
      EffectRod rod;
      // Only emitter 0 can carry the rod, as fxlib_rod_of_def looks at no other. In a composite
      // the first child that provides one wins, because rod_emitter is then no longer negative.
      if (e == 0 && started >= 0 && in->rod_emitter < 0 && fxlib_rod_of_def(m->library, def, &rod)) {
        in->rod_emitter = started;
        in->rod_speed = rod.speed;
        in->rod_reach = rod.reach;
        in->rod_head_length = 0;
        in->rod_tail_length = 0;
      }
    }
  }
}

// Claims the lowest free emitter and returns its index, or -1. `parent_particle` is -1 for an
// emitter of the effect itself.
int fx_emitter_start(EffectManager* m, int slot, const EffectDef* def, const EmitterDef* em, int parent_particle) {
  if (!m || !def || !em || slot < 0 || slot >= FX_MAX_INSTANCES) return -1;
  int index = -1;
  for (int e = 0; e < FX_MAX_EMITTERS; e++) {
    if (!m->emitters[e].active) {
      index = e;
      break;
    }
  }
  if (index < 0) return -1;
  EffectInstance* in = &m->instances[slot];
  EmitterState* es = &m->emitters[index];
  memset(es, 0, sizeof *es);
  es->active = 1;
  in->emitter_count++;
  es->emitter_def = em;
  es->effect_def = def;
  es->instance = slot;
  es->parent_particle = parent_particle;
  es->first_particle = -1;

  // The order of the draws, cycle length, start phase, then the random frame, is part of the
  // result: changing it changes every later value from the same seed.
  float u1 = fx_random(m);
  float cycle = em->cycle_length_min + (em->cycle_length_max - em->cycle_length_min) * u1;
  // Written as a negated test so that NaN is caught too. The floor keeps the reciprocal at or
  // below about 10000.
  if (!(cycle >= 0.0001f)) cycle = 0.0001f;
  es->cycle_length = cycle;
  es->reciprocal_cycle_length = 1.0f / cycle;
  // The curve gives a fraction of the cycle: 0.25 of a cycle of 4 is 1.0. The clock is set one
  // step earlier, so that the first step added brings it to that phase.
  float u2 = fx_random(m);
  // The start phase's time within DATA_SECONDS_MAX, so that the clock still counts from it.
  es->clock = float_within(fx_curve_eval(m->library, &em->curves[FX_CURVE_EM_START_TIME], u2) * cycle, -DATA_SECONDS_MAX,
                           DATA_SECONDS_MAX, 0.0f) -
              m->time_step;

  // World-matrix emitters ignore the direction the effect was started with.
  if (em->emitter_flags & FX_EM_USE_WORLD_MATRIX) identity_frame(es->frame);
  else memcpy(es->frame, in->frame, sizeof es->frame);

  if (em->emitter_flags & FX_EM_RANDOMIZE_EMITTER_XF) {
    // Three angles from 0 to a full turn make M, a pure rotation, so the mixed axes stay unit
    // length and perpendicular. With all angles 0, M is the identity.
    float a = fx_random(m) * TWO_PI, b = fx_random(m) * TWO_PI, c = fx_random(m) * TWO_PI;
    float ca = cosf(a), sa = sinf(a), cb = cosf(b), sb = sinf(b), cc = cosf(c), sc = sinf(c);
    const float M[3][3] = {
        {ca * cc - sa * sb * sc, sa * cc + ca * sb * sc, -cb * sc},
        {-sa * cb, ca * cb, sb},
        {ca * sc + sa * sb * cc, sa * sc - ca * sb * cc, cb * cc},
    };
    // The rows are overwritten while later ones still need the old values, hence the copy.
    float old[3][3];
    memcpy(old, es->frame, sizeof old);
    for (int i = 0; i < 3; i++)
      for (int k = 0; k < 3; k++) es->frame[i][k] = M[i][0] * old[0][k] + M[i][1] * old[1][k] + M[i][2] * old[2][k];
  }

  // An emitter born from a particle begins where that particle is now; the others keep the zero
  // origin left by the memset.
  if (parent_particle >= 0 && parent_particle < FX_MAX_PARTICLES)
    memcpy(es->origin, m->particles[parent_particle].position, sizeof es->origin);

  // The returned value is kept as the sound's handle for later moves and stops. Both sounds play
  // at the instance's position, even for an emitter born from a particle.
  if (m->sound_callback) {
    if (em->loop_sound[0])
      es->loop_sound = m->sound_callback(m->sound_user_data, FX_SOUND_PLAY, em->loop_sound, in->position, 0);
    if (em->one_shot_sound[0])
      es->one_shot_sound = m->sound_callback(m->sound_user_data, FX_SOUND_PLAY, em->one_shot_sound, in->position, 0);
  }
  return index;
}

void fx_emitter_shutdown(EffectManager* m, int emitter) {
  if (!m || emitter < 0 || emitter >= FX_MAX_EMITTERS) return;
  EmitterState* es = &m->emitters[emitter];
  if (!es->active) return;
  // The emitter stays active and its particles stay listed; shutdown ends its sounds and moves its
  // clock on.
  es->shut_down = 1;
  const float* pos = m->instances[es->instance & 0xFF].position;
  sound_stop(m, &es->loop_sound, pos);
  sound_stop(m, &es->one_shot_sound, pos);
  const EmitterDef* em = es->emitter_def;
  if (em && (em->emitter_flags & FX_EM_END_OF_LIFE_UPON_SHUTDOWN)) {
    // The particles are only aged past their lifetime, not freed, so the list stays intact for
    // whoever is walking it.
    for (int p = es->first_particle; p >= 0; p = m->particles[p].next) m->particles[p].age = m->particles[p].lifetime + 1;
  }
  // Moves the clock up to the shutdown point in whole steps. With a cycle of 2 and a shutdown time
  // of 0.75 the target is 1.5; from 0.4 in steps of 0.5 that takes 3 steps and gives 1.9. A clock
  // already past the target is left alone.
  float target = es->cycle_length * (em ? em->cycle_shutdown_time : 1.0f);
  float step = m->time_step;
  if (es->clock < target && step > 0) es->clock += ceilf((target - es->clock) / step) * step;
}

void fx_particle_free(EffectManager* m, int emitter, int particle) {
  if (!m || emitter < 0 || emitter >= FX_MAX_EMITTERS || particle < 0 || particle >= FX_MAX_PARTICLES) return;
  EmitterState* es = &m->emitters[emitter];
  // `link` points at the index that leads to the particle, so the head and the middle of the list
  // are unlinked alike. A particle not in this emitter's list is left untouched.
  int* link = &es->first_particle;
  while (*link >= 0 && *link != particle) link = &m->particles[*link].next;
  if (*link != particle) return;
  *link = m->particles[particle].next;
  particle_release(m, particle);
}

bool fx_is_alive(const EffectManager* m, EffectHandle h) { return instance_of(m, h) != nullptr; }

bool fx_is_looping(const EffectManager* m, EffectHandle h) {
  const EffectInstance* in = instance_of(m, h);
  if (!in) return false;
  const int slot = slot_of(m, in);
  // An emitter that cycles for ever and is not shut down keeps the effect alive; one started by
  // a particle ends with its particle, so only those of the effect itself count.
  for (int e = 0; e < FX_MAX_EMITTERS; e++) {
    const EmitterState* es = &m->emitters[e];
    if (!es->active || es->instance != slot || es->shut_down || es->parent_particle >= 0 || !es->emitter_def) continue;
    if (es->emitter_def->emitter_flags & FX_EM_CYCLE_LOOPS) return true;
  }
  return false;
}

// Overrides the choice made at the start, where plain effects are block-owned and persistent ones
// are not.
void fx_set_block_owned(EffectManager* m, EffectHandle h, int flag) {
  EffectInstance* in = instance_of(m, h);
  if (in) in->block_owned = flag != 0;
}

void fx_drop_block_effects(EffectManager* m) {
  if (!m) return;
  for (int i = 0; i < FX_MAX_INSTANCES; i++) {
    EffectInstance* in = &m->instances[i];
    // The handle is rebuilt from the slot's current generation, so fx_kill accepts it.
    if (in->live && in->block_owned) fx_kill(m, (EffectHandle)((uint32_t)i | (in->generation << 8)));
  }
}

// Ends the effect at once, with no fade, unlike fx_stop. The handle is stale from here on because
// the slot is no longer live.
void fx_kill(EffectManager* m, EffectHandle h) {
  EffectInstance* in = instance_of(m, h);
  if (!in) return;
  int slot = slot_of(m, in);
  for (int e = 0; e < FX_MAX_EMITTERS; e++) {
    EmitterState* es = &m->emitters[e];
    if (!es->active || es->instance != slot) continue;
    sound_stop(m, &es->loop_sound, in->position);
    sound_stop(m, &es->one_shot_sound, in->position);
    // Freeing a particle may shut down the emitter it carries. If this loop has already cleared
    // that emitter, it is inactive and skipped.
    while (pop_particle(m, e)) {
    }
    es->first_particle = -1;
    es->active = 0;
  }
  in->emitter_count = 0;
  in->live = 0;
}

// Shuts the emitters down but leaves the instance live, so the handle stays valid while the
// remaining particles play out.
void fx_stop(EffectManager* m, EffectHandle h) {
  EffectInstance* in = instance_of(m, h);
  if (!in) return;
  int slot = slot_of(m, in);
  for (int e = 0; e < FX_MAX_EMITTERS; e++)
    if (m->emitters[e].active && m->emitters[e].instance == slot) fx_emitter_shutdown(m, e);
}

void fx_set_position(EffectManager* m, EffectHandle h, const float* position) {
  EffectInstance* in = instance_of(m, h);
  if (!in || !position) return;
  int slot = slot_of(m, in);
  float delta[3];
  // Particles are stored relative to the effect and before scaling, so a world move is divided by
  // the scale. At scale 2, a move of 4 takes a particle from 3 to 1: its world place was 0 + 2 * 3
  // and is now 4 + 2 * 1, both 6.
  for (int i = 0; i < 3; i++) delta[i] = (position[i] - in->position[i]) / in->scale;
  for (int e = 0; e < FX_MAX_EMITTERS; e++) {
    EmitterState* es = &m->emitters[e];
    if (!es->active || es->instance != slot) continue;
    // Relative particles keep their stored coordinates and so travel with the effect.
    if (es->emitter_def && (es->emitter_def->emitter_flags & FX_EM_EMITTER_RELATIVE_PARTICLES)) continue;
    for (int p = es->first_particle; p >= 0; p = m->particles[p].next) {
      for (int i = 0; i < 3; i++) {
        m->particles[p].position[i] -= delta[i];
        // The previous position shifts by the same amount, or the move would look like motion of
        // the particle.
        m->particles[p].previous_position[i] -= delta[i];
      }
    }
  }
  memcpy(in->position, position, sizeof in->position);
  if (!m->sound_callback) return;
  for (int e = 0; e < FX_MAX_EMITTERS; e++) {
    EmitterState* es = &m->emitters[e];
    if (!es->active || es->instance != slot) continue;
    if (es->loop_sound) m->sound_callback(m->sound_user_data, FX_SOUND_MOVE, nullptr, in->position, es->loop_sound);
    if (es->one_shot_sound)
      m->sound_callback(m->sound_user_data, FX_SOUND_MOVE, nullptr, in->position, es->one_shot_sound);
  }
}

void fx_attach(EffectManager* m, EffectHandle h, const float* position, const float* frame) {
  EffectInstance* in = instance_of(m, h);
  if (!in) return;
  // Must come before the turn. A null position skips only the move; the frame below is still
  // applied.
  fx_set_position(m, h, position);
  if (!frame) return;
  float next[3][3];
  memcpy(next, frame, sizeof next);
  // Emitters started later in this instance copy this frame.
  memcpy(in->frame, next, sizeof next);
  int slot = slot_of(m, in);
  for (int e = 0; e < FX_MAX_EMITTERS; e++) {
    EmitterState* es = &m->emitters[e];
    if (!es->active || es->instance != slot || !es->emitter_def) continue;
    uint32_t flags = es->emitter_def->emitter_flags;
    // These emitters do not follow the instance's frame: one uses the world axes, the other its
    // own random ones.
    if (flags & (FX_EM_RANDOMIZE_EMITTER_XF | FX_EM_USE_WORLD_MATRIX)) continue;
    // Relative particles turn rigidly about the emitter's origin. Other particles stay as they
    // are, and only the emitter's frame changes.
    if (flags & FX_EM_EMITTER_RELATIVE_PARTICLES) {
      for (int p = es->first_particle; p >= 0; p = m->particles[p].next) {
        EffectParticle* pa = &m->particles[p];
        float rel[3];
        for (int i = 0; i < 3; i++) rel[i] = pa->position[i] - es->origin[i];
        rotate_between(es->frame, next, rel, rel);
        for (int i = 0; i < 3; i++) pa->position[i] = es->origin[i] + rel[i];
        for (int i = 0; i < 3; i++) rel[i] = pa->previous_position[i] - es->origin[i];
        rotate_between(es->frame, next, rel, rel);
        for (int i = 0; i < 3; i++) pa->previous_position[i] = es->origin[i] + rel[i];
        // Directions have no origin to subtract, so they are rotated as they are.
        rotate_between(es->frame, next, pa->velocity, pa->velocity);
        rotate_between(es->frame, next, pa->direction, pa->direction);
        rotate_between(es->frame, next, pa->spin_axis, pa->spin_axis);
        // The orientation's columns are the shape's axes in effect space.
        for (int c = 0; c < 3; c++) {
          float col[3] = {pa->orientation[c], pa->orientation[3 + c], pa->orientation[6 + c]};
          rotate_between(es->frame, next, col, col);
          pa->orientation[c] = col[0];
          pa->orientation[3 + c] = col[1];
          pa->orientation[6 + c] = col[2];
        }
      }
    }
    // Must follow the particle loop, which needs the old frame to measure the turn.
    memcpy(es->frame, next, sizeof next);
  }
}

void fx_set_velocity(EffectManager* m, EffectHandle h, const float* velocity) {
  EffectInstance* in = instance_of(m, h);
  if (in && velocity) memcpy(in->carrier_velocity, velocity, sizeof in->carrier_velocity);
}

void fx_set_rod_length(EffectManager* m, EffectHandle h, float length) {
  EffectInstance* in = instance_of(m, h);
  if (!in) return;
  // Held in unscaled effect units: a length of 10 at scale 2 is stored as 5.
  in->rod_head_length = length / in->scale;
  // Once the head falls behind the tail the rod is dropped, and a longer length given later does
  // not bring it back.
  if (in->rod_head_length < in->rod_tail_length) in->rod_emitter = -1;
}

// Describes the rod of a definition's first emitter in unscaled units, taking every curve at 0.
// Returns 0, with `out` untouched, when that emitter does not both start by itself and provide a
// rod.
int fxlib_rod_of_def(const EffectLibrary* lib, const EffectDef* def, EffectRod* out) {
  if (!lib || !def || !out || def->type != FX_TYPE_PARTICLE || def->emitter_count < 1 || !def->emitters) return 0;
  const EmitterDef* em = &def->emitters[0];
  const uint32_t need = FX_EM_AUTO_START | FX_EM_PROVIDES_COLLISION_ROD;
  if ((em->emitter_flags & need) != need) return 0;
  const EffectCurve* c = em->curves;
  float v[3] = {fx_curve_eval(lib, &c[FX_CURVE_EM_VEL_X], 0), fx_curve_eval(lib, &c[FX_CURVE_EM_VEL_Y], 0),
                fx_curve_eval(lib, &c[FX_CURVE_EM_VEL_Z], 0)};
  float speed = length3(v);
  // With zero speed the direction stays (0, 0, 0).
  memset(out, 0, sizeof *out);
  if (speed != 0) {
    for (int i = 0; i < 3; i++) out->direction[i] = v[i] / speed;
  }
  // Speed, reach and radius are the rod's distances (a beam's growth a second, its length and
  // width): within +-DATA_DISTANCE_MAX, as the places they reach must be.
  out->speed = data_distance(speed);
  // The distance covered in the longest lifetime: speed 20 for 0.5 gives 10. A destretch share of
  // 0.5 cuts that to 5; a share of 0 leaves it whole.
  float reach = speed * fx_curve_eval(lib, &c[FX_CURVE_P_LIFETIME_MAX], 0);
  if (em->destretch_percent_time > 0) reach *= em->destretch_percent_time;
  out->reach = data_distance(reach);
  float size_min = fx_curve_eval(lib, &c[FX_CURVE_P_SIZE_MIN], 0);
  float size_max = fx_curve_eval(lib, &c[FX_CURVE_P_SIZE_MAX], 0);
  float area[3] = {fx_curve_eval(lib, &c[FX_CURVE_START_AREA_X], 0), fx_curve_eval(lib, &c[FX_CURVE_START_AREA_Y], 0),
                   fx_curve_eval(lib, &c[FX_CURVE_START_AREA_Z], 0)};
  // The larger size times the multiplier, plus the length of the start area: sizes 0.2 and 0.5,
  // multiplier 1 and area (0.3, 0.4, 0) give 0.5 + 0.5 = 1.
  out->radius = data_distance(fx_curve_eval(lib, &c[FX_CURVE_SIZE_MUL], 0) * (size_min > size_max ? size_min : size_max) +
                              length3(area));
  // The two lengths are compared because nothing here requires the minimum to be the smaller.
  out->longest_cycle = em->cycle_length_min > em->cycle_length_max ? em->cycle_length_min : em->cycle_length_max;
  out->loops = (em->emitter_flags & FX_EM_CYCLE_LOOPS) != 0;
  return 1;
}

// Answers from the definition alone, so no effect has to be running. Returns 0 for an unknown name
// or an effect without a rod, and leaves `out` as it was.
int fxlib_bounds(const EffectLibrary* lib, const char* name, EffectRod* out) {
  if (!out) return 0;
  int index = fxlib_find(lib, name);
  if (index < 0) return 0;
  return fxlib_rod_of_def(lib, &lib->definitions[index], out);
}
