// The model side of a monster's nodes: starting the node's clip, the clip time of a node time,
// sampling the clip's root, and the root's turn between two clip times.
#pragma once

#include "model/math.h"
#include "model/vec3.h"

struct MonsterSlot;
struct World;

// Keeps a sampled clip time this far below the clip's end.
#define NODE_CLIP_END_GUARD 0.0001f
#define DEGREES_PER_RADIAN 57.29578f

// Clip time of node time t: t * the node's rate * the instance's clip length (without a clip,
// t * rate); with clamp, kept inside the clip.
float monster_clip_time(const MonsterSlot* slot, World* world, int node, float t, int clamp);
// The root of the slot's clip at a clip time (clamped inside the clip): 0, or -1 with no row.
int monster_root_sample(const MonsterSlot* slot, World* world, float clip_time, Vec3* position, Quat* rotation);
// The clip times of node times t0 and t1 (as monster_clip_time gives them, unclamped) into ct,
// and the clip's root at each (as monster_root_sample gives it): 0 when both were sampled, else
// -1 (the second is not sampled when the first is not).
int monster_root_span(const MonsterSlot* slot, World* world, int node, float t0, float t1, float ct[2],
                      Vec3 position[2], Quat rotation[2]);
// Starts the current node's clip on the model and resets the per-node state.
void monster_start_node_clip(MonsterSlot* slot, World* world);
// The turn of the clip's root about the vertical from clip time a to b, degrees; 0 when either
// cannot be sampled.
float monster_clip_root_yaw_delta(const MonsterSlot* slot, World* world, float a, float b);
// Tells the model how the current node's clip moves the root: the axes whose root motion the
// monster's position carries stay at the start root, and the clip's root turn so far.
void monster_animation_hints(MonsterSlot* slot, World* world);
// Hands each player slot's clip time, less offset seconds, to its model instance.
void monsters_sync_clip_time(MonsterSlot* slots, int count, World* world, double offset);
