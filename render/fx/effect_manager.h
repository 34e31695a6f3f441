// The effect runtime: fixed pools of effect instances, emitters and particles, started by name
// from an EffectLibrary and addressed by EffectHandle, within a priority budget. It calls out
// only through two callbacks: camera shakes and sounds.
#pragma once
#include <cstdint>

#include "render/fx/effect_library.h"

#define FX_MAX_PARTICLES 8192
#define FX_MAX_EMITTERS 1024
#define FX_MAX_INSTANCES 256
static_assert(FX_MAX_DEF_EMITTERS == FX_MAX_EMITTERS, "a definition holds at most what one effect can run");
#define FX_MAX_COMPOSITE_DEPTH 4
#define FX_GENERATION_MASK 0x7FFFFFu  // 23 bits
#define FX_DEFAULT_TIMESTEP 0.016666668f
#define FX_BUDGET_MEDIUM_LIMIT 50     // budget limits below load level 2
#define FX_BUDGET_LOW_LIMIT 35
#define FX_BUDGET_MEDIUM_LIMIT_HIGH_LOAD 40
#define FX_BUDGET_LOW_LIMIT_HIGH_LOAD 30

// Slot in bits 0-7, the slot's generation in bits 8-30; -1 means no effect.
typedef int32_t EffectHandle;
#define FX_NO_HANDLE (-1)

enum EffectSoundCommand : int32_t {
  FX_SOUND_PLAY = 0,
  FX_SOUND_MOVE = 1,
  FX_SOUND_STOP = 2,
};

// Called when a camerashake definition starts; the result is not used.
typedef int (*EffectShakeFn)(void* user, const EffectDef* def, const float* position, int depth);
// Plays (returns the new sound handle, 0 for none), moves or stops an emitter's sound. The
// name is null for move and stop.
typedef int (*EffectSoundFn)(void* user, int command, const char* name, const float* position, int handle);

struct EffectParticle {
  float position[3];
  float velocity[3];
  float age;
  float lifetime;
  float reciprocal_lifetime;
  float size;
  float color[4];
  float rotation_speed;
  float start_angle;
  float stretch_length;
  float direction[3];
  float orientation[9];
  float spin_axis[3];
  float spin_rate;
  float previous_position[3];
  float previous_stretch_length;
  int32_t next;
  int32_t child_emitter;
  int32_t emitter;
  uint16_t tile;
  uint8_t texture;
  uint8_t alive;
  uint8_t shape_part;
};

struct EmitterState {
  const EmitterDef* emitter_def;
  const EffectDef* effect_def;
  int32_t active;
  int32_t instance;
  int32_t shut_down;
  int32_t parent_particle;
  int32_t first_particle;
  int32_t loop_sound;
  int32_t one_shot_sound;
  float clock;
  float cycle_length;
  float reciprocal_cycle_length;
  float emission_accumulator;
  float origin[3];
  float frame[3][3];
};

struct EffectInstance {
  int32_t live;
  uint32_t generation;
  int32_t emitter_count;
  const EffectDef* definition;
  float position[3];
  float frame[3][3];  // axis X, axis Y (forward), axis Z
  float scale;
  float carrier_velocity[3];
  int32_t rod_emitter;
  float rod_speed;
  float rod_reach;
  float rod_head_length;
  float rod_tail_length;
  int32_t budget_counted;
  int32_t block_owned;
};

struct EffectManager {
  const EffectLibrary* library;
  uint32_t random_state;
  float step_accumulator;
  float time_step;
  int32_t free_particle_head;
  int32_t live_particle_count;
  EffectParticle particles[FX_MAX_PARTICLES];
  EmitterState emitters[FX_MAX_EMITTERS];
  EffectInstance instances[FX_MAX_INSTANCES];
  EffectShakeFn shake_callback;
  void* shake_user_data;
  EffectSoundFn sound_callback;
  void* sound_user_data;
  int32_t budget_on;
  int32_t medium_limit;
  int32_t low_limit;
  int32_t persistent_start;
};

// What a definition's collision rod reaches.
struct EffectRod {
  float direction[3];
  float speed;
  float reach;
  float radius;
  float longest_cycle;
  int32_t loops;
};

EffectManager* fx_runtime_new(const EffectLibrary* lib);
void fx_reset(EffectManager* m);
void fx_free(EffectManager* m);
void fx_set_timestep(EffectManager* m, float step);
void fx_set_shake_callback(EffectManager* m, EffectShakeFn fn, void* user);
void fx_set_sound_callback(EffectManager* m, EffectSoundFn fn, void* user);
int fx_particle_count(const EffectManager* m);
void fx_set_budget(EffectManager* m, int load_level);

// Positions are 3 floats; a direction may be null; a frame is 9 floats (axis X, Y, Z) or null.
EffectHandle fx_start(EffectManager* m, const char* name, const float* position, const float* direction, float scale);
EffectHandle fx_start_persistent(EffectManager* m, const char* name, const float* position, const float* direction,
                                 float scale);
EffectHandle fx_start_attached(EffectManager* m, const char* name, const float* position, const float* frame,
                               float scale);
void fx_attach(EffectManager* m, EffectHandle h, const float* position, const float* frame);
void fx_set_position(EffectManager* m, EffectHandle h, const float* position);
bool fx_is_alive(const EffectManager* m, EffectHandle h);
// True while the live effect has an emitter of its own that cycles for ever and has not been
// shut down: it never ends unless it is stopped.
bool fx_is_looping(const EffectManager* m, EffectHandle h);
void fx_set_block_owned(EffectManager* m, EffectHandle h, int flag);
void fx_drop_block_effects(EffectManager* m);
void fx_kill(EffectManager* m, EffectHandle h);
void fx_stop(EffectManager* m, EffectHandle h);
void fx_set_velocity(EffectManager* m, EffectHandle h, const float* velocity);
void fx_set_rod_length(EffectManager* m, EffectHandle h, float length);

// 1 with the named definition's rod, 0 when the name is unknown, out is null or it has none.
int fxlib_bounds(const EffectLibrary* lib, const char* name, EffectRod* out);
int fxlib_rod_of_def(const EffectLibrary* lib, const EffectDef* def, EffectRod* out);

// Inside the manager, open for the simulation.
float fx_random(EffectManager* m);         // u in [0, 1)
float fx_random_signed(EffectManager* m);  // 2u - 1
uint32_t fx_random_bits(EffectManager* m);  // the new state itself, for integer choices
void fx_start_content(EffectManager* m, int slot, const EffectDef* def, int depth);
int fx_emitter_start(EffectManager* m, int slot, const EffectDef* def, const EmitterDef* em, int parent_particle);
void fx_emitter_shutdown(EffectManager* m, int emitter);
// Unlinks and frees a particle of an emitter's list (its child emitter is detached and shut down).
void fx_particle_free(EffectManager* m, int emitter, int particle);
// Frees a particle already unlinked from its emitter's list (the same detaching of its child).
void fx_particle_release(EffectManager* m, int particle);
// Stops and clears an emitter's loop and one-shot sounds.
void fx_emitter_stop_sounds(EffectManager* m, int emitter);
