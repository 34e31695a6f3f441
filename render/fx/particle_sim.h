// The particle simulation of the effect runtime: fx_update advances an EffectManager in fixed
// time steps (emitter clocks, emission, particle motion, ground response, collision rods), and
// the exports turn the live particles into the records the renderer draws: sprite quads and
// shape particles, positions interpolated between the last two steps.
#pragma once
#include <cstdint>

#include "model/math.h"
#include "render/fx/effect_manager.h"

struct Bundle;

// Capacities of the frame's arrays handed to the renderer.
#define FX_MAX_PARTICLE_QUADS 8192
#define FX_MAX_SHAPE_PARTICLES 1024
// A long frame runs at most this much effect time; the rest is dropped.
#define FX_MAX_ACCUMULATED_TIME 0.25f

enum ParticleQuadKind : uint32_t {
  PARTICLE_QUAD_FACING = 0,   // camera-facing sprite
  PARTICLE_QUAD_FLAT = 1,     // flat quad with explicit axes
  PARTICLE_QUAD_STREAK = 2,   // stretched streak
};

// One sprite for the renderer.
struct ParticleQuad {
  uint32_t kind;          // ParticleQuadKind
  float centre[3];        // world position
  float width;            // facing and flat: the size; streak: its full length
  float height;           // facing and flat: the size; streak: its width
  float rotation;         // facing: radians about the view axis; 0 otherwise
  float axis_a[3];        // flat: first half extent; streak: half the streak (centre +- A are its ends)
  float axis_b[3];        // flat: second half extent; 0 otherwise
  float color[4];         // r, g, b, a
  float tex_rect[4];      // u0, v0, u1, v1
  const Bundle* texture_bundle;  // null when the emitter has no texture
  int32_t texture_name;          // string index of the texture name in that bundle
  int32_t additive;
  int32_t depth_test;
};

// One model of an effect shape: every part of the shape is drawn with the matrix.
struct ShapeParticle {
  Mat4 matrix;            // column-major, translation in elements 12-14
  int32_t shape;          // index into the library's effect shapes
};

// Advances the manager by whole time steps; nothing for a null manager or dt <= 0.
// `ground_height` is the world height of the ground plane (-1e9 for none).
void fx_update(EffectManager* m, float dt, float ground_height);

// The quads of all live particles (or of one instance's, `filter` being its slot, -1 for
// all); the number written, at most `capacity`.
int fx_export_quads(const EffectManager* m, int filter, ParticleQuad* out, int capacity);
int fx_export_particles(const EffectManager* m, ParticleQuad* out, int capacity);
// The same for one instance; 0 for a stale handle.
int fx_export_instance_particles(const EffectManager* m, EffectHandle h, ParticleQuad* out, int capacity);
// One record per visible shape particle; the number written.
int fx_export_shapes(const EffectManager* m, ShapeParticle* out, int capacity);
