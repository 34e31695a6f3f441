// Posing one instance: its own clip and face clip sampled over the rest pose, the root
// override and root turn, the cross-fade and overlay blends toward the stored poses, the
// channels, the node matrices down the skeleton and a monster's neck and head turns.
#pragma once
#include <cstdint>

struct ModelInstance;

// A monster body's head look: the neck turns about the model's up axis, the head about its own
// z axis the other way (radians); -1 nodes and 0 angles do nothing.
struct PoseTurns {
  int32_t neck_node;
  float neck_angle;
  int32_t head_node;
  float head_angle;
};

// Computes the pose (kept when the instance keeps one) and the node matrices at `time` seconds;
// `turns` is null for anything but a monster body. Nothing for an instance without nodes.
void instance_pose_nodes(ModelInstance* instance, double time, const PoseTurns* turns);
