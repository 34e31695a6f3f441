// Tail spring chains: the tail bones of a monster lag behind and swing back like a chain of
// springs. The owner adds its step time to the record; once per frame, after the node
// matrices are built, tail_update runs the simulation in fixed steps of 1/30 s and blends the
// simulated link rotations into the node matrices by the record's weight.
#pragma once
#include <cstdint>

#include "model/math.h"

struct ModelInstance;

enum {
  TAIL_MAX_LINKS = 31,
  TAIL_MAX_ORIENTATIONS = TAIL_MAX_LINKS + 1,  // the base and its links
};

#define TAIL_STEP_SECONDS 0.033333335f
#define TAIL_BASE_NAME "Bip01 Tail"

// Zero-filled by its owner; searched at the first update.
struct TailChain {
  int32_t initialised;
  int32_t base_node;                          // "Bip01 Tail", -1 none
  int32_t link_count;                         // 0..TAIL_MAX_LINKS
  Quat orientations[TAIL_MAX_ORIENTATIONS];   // simulated world orientations, 0 the base
  Quat velocities[TAIL_MAX_ORIENTATIONS];     // rotation per step of each link (0 unused)
  float weight;                               // 0 purely animated .. 1 purely simulated
  float ramp_time_left;
  float ramp_inverse_duration;
  float ramp_rate;                            // weight change per second
  float ramp_target;
  float step_accumulator;                     // simulated-time debt below one step
  int32_t reset;                              // realign every link with the base first
  float pending_time;                         // added by the owner, consumed by tail_update
};

// Resets the record and searches the base and its links in the instance's skeleton.
void tail_find_chain(TailChain* chain, const ModelInstance* instance);
// Ramps the weight to `target` over `seconds`; a ramp of 0.001 s or less sets it at once.
void tail_set_blend_target(TailChain* chain, float target, float seconds);
// Consumes the pending time, advances the ramp and the simulation and rewrites the link
// nodes' matrices (model space, one per node) in place.
void tail_update(TailChain* chain, Mat4* node_matrices, const ModelInstance* instance, const Mat4* world);

// Inverse of the rotation block that mat4_from_quat_translation builds (largest-diagonal
// method); the result has w >= 0.
void quat_from_mat4_rotation(const Mat4* m, Quat* out);
// Blend from a to b by t without flipping b into a's hemisphere: a when t < 0.001, linear when
// the two are close, else along the great arc; normalised.
void quat_blend(const Quat* a, const Quat* b, float t, Quat* out);
