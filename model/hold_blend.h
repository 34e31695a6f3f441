// The hold blend: when a monster picks an object up, the object moves over a short time from
// the pose it had into the pose its module computes from the hand each step. Every module
// whose objects can be held keeps one HoldBlend per object, starts it at pick-up and steps it
// while the object is held.
#pragma once
#include <cstdint>

#include "model/math.h"
#include "model/vec3.h"

struct HoldBlend {
  float duration;           // blend time in seconds; 0 = no blend
  float time_left;          // the blend runs while above 0
  Quat start_rotation;      // orientation when picked up
  Vec3 start_position;      // position when picked up
  Quat relative_rotation;   // start orientation relative to the hand, fixed on the first step
  Vec3 start_offset;        // start position relative to the hand, in the hand's axes
  int32_t prepared;         // 1 once the two relative values are fixed
};

// The rotation of three axes (each normalised first; one of length 1e-6 or less counts as the
// matching unit axis) as a quaternion.
void quat_from_axes(const Vec3 axes[3], Quat* out);

// Starts a blend from the object's current pose; a duration of 0.001 s or less is no blend.
void hold_blend_start(HoldBlend* blend, const Vec3 rotation[3], Vec3 position, float duration);
// The pose a held object takes in the hand: its local axis `major` (0..2) along the hand's third
// axis, the next one along the hand's second axis and the last their cross product; the position
// is the hand's moved by the hold offset (null: none) along the hand's three axes.
void hold_pose_in_hand(const Mat4* hand, int major, const float* offset, Vec3 axes[3], Vec3* position);
// A matrix of three axes and a position.
void hold_write_matrix(Mat4* out, const Vec3 axes[3], Vec3 position);

// Turns the hand's target pose (rotation axes and position, in and out) into this step's
// blended pose; with no time left the pose passes unchanged. The axes written back keep the
// lengths of the given axes.
void hold_blend_step(HoldBlend* blend, Vec3 rotation[3], Vec3* position, float dt);
