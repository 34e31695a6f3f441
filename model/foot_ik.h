// Leg and arm IK on a frame's node matrices: the legs ending in "Bip01 L Foot" and
// "Bip01 R Foot" are measured, the owner's callback chooses targets and weights, and an
// analytic two- or three-segment solver bends each chain so that its end reaches the target.
// Nodes below a solved chain are carried along. Setting GORVATH_NOIK switches the solving off;
// measuring and the callback still run.
#pragma once
#include <cstdint>

#include "model/math.h"

struct ModelInstance;
struct FootIkRecord;

enum {
  IK_MAX_NODES = 256,     // larger skeletons are left as posed
  FOOT_IK_MAX_CHAIN = 4,
};

#define FOOT_IK_LEFT_FOOT "Bip01 L Foot"
#define FOOT_IK_RIGHT_FOOT "Bip01 R Foot"

// Reads the measured legs and writes the weights and targets.
typedef void (*FootIkTargetFn)(void* user, FootIkRecord* record);

// One character's foot IK, owned by the monster code.
struct FootIkRecord {
  int32_t mode;                 // bones per leg, 3 or 4; anything else switches foot IK off
  float left_weight;            // written by the callback: 0..1, 0 or less skips the leg
  float right_weight;
  Vec3 left_target;             // node-matrix space, x as for an unmirrored character
  Vec3 right_target;
  int32_t left_valid;           // 1 when the leg was measured this frame
  int32_t right_valid;
  Vec3 left_foot_position;      // before solving, x times the mirror sign
  Vec3 right_foot_position;
  Vec3 left_chain_root_position;
  Vec3 right_chain_root_position;
  float left_chain_length;      // sum of the segment lengths
  float right_chain_length;
  FootIkTargetFn callback;      // null none
  void* user_data;
  int32_t left_chain[FOOT_IK_MAX_CHAIN];   // node indices from the top down, -1 not found
  int32_t right_chain[FOOT_IK_MAX_CHAIN];
  int32_t chains_found;                    // the chains are searched once per record
};

// Measures both legs, calls the callback and solves the legs it gave a weight. `mirrored`
// means the instance is drawn with left and right exchanged. Nothing happens for a null pointer.
void ik_feet(Mat4* node_matrices, const ModelInstance* instance, int mirrored, FootIkRecord* record);
// Bends a two-segment chain (three nodes, top down) so that its end reaches the target, and
// gives the end node the world rotation `end_rotation`; partially with a weight below 1.
void ik_solve_3bone(Mat4* node_matrices, const ModelInstance* instance, const int32_t chain[3],
                    const Vec3* target, const Mat3* end_rotation, float weight);
// The same for a three-segment leg (four nodes); a null end rotation keeps the end node's.
void ik_solve_4bone(Mat4* node_matrices, const ModelInstance* instance, const int32_t chain[4],
                    const Vec3* target, const Mat3* end_rotation, float weight);

// The shortest-arc rotation carrying the unit vector `from` onto `to` (identity when parallel).
void mat3_from_to(const Vec3* from, const Vec3* to, Mat3* out);
// Spherical blend of two rotations through quaternions; t = 0 gives a.
void mat3_slerp(const Mat3* a, const Mat3* b, float t, Mat3* out);
// A node's world matrix for a partial solve: its matrix relative to its parent, old and new,
// blended by the weight, placed under the blended parent.
void ik_blend_node(Mat4* out, const Mat4* old_parent, const Mat4* old_node, const Mat4* new_parent,
                   const Mat4* new_node, const Mat4* blended_parent, float weight);

// What the monster code hands its foot-IK callback as user data: armed by every monster step,
// and the foot state's solver that turns the measured legs into weights and targets.
typedef void (*FootIkLegsFn)(void* feet, const FootIkRecord* record, float weights[2], Vec3 targets[2]);
struct FootIkHook {
  int32_t pending;     // set by each monster step, cleared when the callback acts
  int32_t enabled;     // the monster's foot IK is switched on
  FootIkLegsFn legs;   // left (0) and right (1) weights and targets
  void* feet;
};

// The monster's foot-IK callback (user = its FootIkHook). Acts once per arming: both weights
// and targets become 0, then the legs measured this frame take the solver's values.
void monster_foot_ik_targets(void* user, FootIkRecord* record);
