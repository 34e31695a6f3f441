// The operations through which the monster code drives a monster's body in its animation row:
// cross-fades and overlay blends, the left/right flip, the root bone, the body's placement, the
// building it stands on, and node, hand and shoulder matrices. A row is usable when its index
// is below the count of rows in use and its body exists; an unusable row makes every operation
// do nothing (or return -1 where it has a result).
#pragma once
#include <cstdint>

#include "model/math.h"
#include "world/world_scene.h"

struct ModelInstance;
struct MonsterAnimSlot;
struct PoseBone;
struct WorldScene;

// The row when it is usable (in use, with a body in the instance table), its body in *inst;
// null otherwise. Inline: the monster step asks it dozens of times a step.
inline MonsterAnimSlot* mslot_usable(WorldScene* scene, int slot, ModelInstance** inst) {
  // One unsigned compare for each range (a negative index wraps high); counts are never negative.
  if (!scene || (uint32_t)slot >= WORLD_MAX_MONSTER_ROWS || slot >= scene->monster_row_count) return nullptr;
  MonsterAnimSlot* row = &scene->monster_rows[slot];
  InstanceTable* t = &scene->render.models;
  if ((uint32_t)row->body >= (uint32_t)t->instance_count || !t->instances) return nullptr;
  *inst = &t->instances[row->body];
  return row;
}
// The first row whose body is that instance, or -1.
int mslot_find_by_instance(const WorldScene* scene, int instance);
// Captures the current pose for a cross-fade of `duration` seconds; a duration of 0, a body
// without poses or without an active own clip cancels any running fade instead.
void mslot_blend_start(WorldScene* scene, int slot, float duration);
// Counts the fade and the overlay down by `step` while they run.
void mslot_blend_tick(WorldScene* scene, int slot, float step);
// Captures the current pose for an overlay blend of the face-masked nodes.
void mslot_overlay_start(WorldScene* scene, int slot, float duration);
// Sets the mirrored flag; on a change the running blend poses are mirrored too.
void mslot_set_mirrored(WorldScene* scene, int slot, int flag);
// The root bone's pose in the body's own clip at `time` (its rest pose when the clip does not
// drive it): 0, or -1 when the skeleton has no root.
int mslot_root_at(WorldScene* scene, int slot, double time, Vec3* position, Quat* rotation);
// The root position in a named clip of the animation bundle: 0, or -1 when the clip is not
// found, does not open or drives no root (the output is then not meaningful).
int mslot_clip_root_at(WorldScene* scene, int slot, const char* clip_name, double time, Vec3* position);
// Writes the root bone's pose into the pose and the fade pose.
void mslot_set_root(WorldScene* scene, int slot, const Vec3* position, const Quat* rotation);
// World matrix = turn about z by `heading` degrees, then the translation.
void mslot_set_position(WorldScene* scene, int slot, float x, float y, float z, float heading);
// The building a row's monster stands on (-1 for a negative index or one past the buildings).
void world_set_slot(WorldScene* scene, int slot, int building);
// The body's root override mask and position and its root turn in degrees.
void instance_set_params(WorldScene* scene, int slot, uint32_t mask, const Vec3* position, float turn);
// Adds a step to the cloth time of the next animation pass.
void world_advance_clock(WorldScene* scene, float step);
// World matrix of the first node whose name ends with the suffix (its mirror partner, mirrored,
// for a mirrored body) under `root` (the body's world matrix when null): 0, or -1.
int mslot_node_matrix_at(WorldScene* scene, int slot, const char* suffix, const Mat4* root, Mat4* out);
int mslot_node_matrix(WorldScene* scene, int slot, const char* suffix, Mat4* out);
// The hand (0 left, 1 right) of the last animation pass in the world: its matrix, or its
// shoulder and reach. -1 for another hand, arms not searched yet or an arm without a chain.
int mslot_grab_point_matrix(WorldScene* scene, int slot, int hand, Mat4* out);
int mslot_grab_point(WorldScene* scene, int slot, int hand, Vec3* position, float* reach);
