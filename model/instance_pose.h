// Posing one instance: its own clip and face clip sampled over the rest pose, the root
// override and root turn, the cross-fade and overlay blends toward the stored poses, the
// channels, the node matrices down the skeleton and a monster's neck and head turns. A pass
// may leave an instance's pose for whoever reads it (deferred poses, below).
#pragma once
#include <cstdint>

#include "model/instance.h"

// A monster body's head look: the neck turns about the model's up axis, the head about its own
// z axis the other way (radians); -1 nodes and 0 angles do nothing.
struct PoseTurns {
  int32_t neck_node;
  float neck_angle;
  int32_t head_node;
  float head_angle;
};

// What one node matrix of a pose was made from: the node's position and rotation, the parent
// whose matrix it was multiplied by (-1 none), how it was made (0: nothing kept, or turned by a
// channel; else 1, plus 2 with the neck turn and 4 with the head turn) and those turns' angles
// (0 when not applied). The same key gives the same matrix, bit for bit.
struct PoseKey {
  float position[3];
  Quat rotation;
  int32_t parent;
  uint32_t made;
  float neck_angle;
  float head_angle;
};
// One node of ModelInstance::posed: its key and the matrix the pose made from it (before any
// later change such as the leg IK); `unchanged` is 1 when the latest pose reused it. `sampled`
// keeps the key pairs of the node's tracks in the instance's own clip.
struct PosedNode {
  PoseKey key;
  int32_t unchanged;
  Mat4 matrix;
  AnimSampleKept sampled;
};

// Computes the pose (kept when the instance keeps one) and the node matrices at `time` seconds;
// `turns` is null for anything but a monster body. Nothing for an instance without nodes.
// With the instance's `posed` nodes (zeroed at first, `posed_count` at least the node count) a
// node whose key is unchanged since the last pose, and whose parent was not remade, takes its
// kept matrix instead of being made again.
void instance_pose_nodes(ModelInstance* instance, double time, const PoseTurns* turns);

// A pose that a pass left until something reads it: the instance's record as the pass saw it
// and the time it posed at. The node matrices and the matrices of the instance's draw items
// are made from that copy when they are read, so they come out as the pass would have made
// them, whatever the record became in between. A later pass replaces the copy; a pose nobody
// reads is never made.
struct DeferredPose {
  ModelInstance seen;
  double time;
  int32_t item_end;    // the draw items that existed at the pass
  int32_t nodes_due;   // the node matrices are not made yet
  int32_t items_due;   // the instance's draw items are not placed yet
};

// 1 when the instance's pose can wait for a reader: it reads nothing outside its record and its
// model that may change meanwhile (no kept pose, as every monster body has, no stored poses or
// face clip).
inline int instance_pose_can_wait(const ModelInstance* instance) {
  return instance && !instance->pose && !instance->fade_pose && !instance->overlay_pose && !instance->face_clip_active &&
         !instance->face_mask;
}
// Leaves the pose of instance `index` at `time` and the placing of its draw items (the table's
// items so far, none of them skinned) for their readers. 0, or -1 when out of memory (the
// caller then poses at once).
int instance_defer_pose(InstanceTable* table, int index, double time);
// 1 when the instance's draw items wait for a deferred pose.
inline int instance_items_due(const InstanceTable* table, int index) {
  return index >= 0 && index < table->deferred_capacity && table->deferred[index].items_due;
}
// Makes the node matrices of a deferred pose (nothing when none is due). Every reader of a
// non-monster instance's node matrices calls it first.
void instance_settle_nodes(const InstanceTable* table, int index);
// Makes the node matrices and places the draw items of a deferred pose: before anything writes
// the instance's node matrices or frees what its record points to.
void instance_settle(InstanceTable* table, int index);
// Settles every deferred pose (for a frame that draws the items).
void instance_table_settle(InstanceTable* table);
// The matrix of a rigid draw item from its instance: the instance's world matrix, times the
// item's node matrix when it hangs from a node.
void draw_item_place(DrawItem* item, const ModelInstance* instance);
