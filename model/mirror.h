// Left/right mirroring of a skeleton through the model's x axis. Each node takes its mirror
// partner's transform with row 0 and one axis of its own frame flipped: y for nodes whose names
// end with "Bip01" or "Lift_Node", z for every other node. Skeletons are posed unmirrored; the
// mirror is applied when skinning, when node matrices are read and to the stored blend poses.
#pragma once

#include "model/math.h"

struct Skeleton;
struct PoseBone;
struct ModelInstance;

// The axis (1 y, 2 z) a node's own frame flips by.
int mirror_node_axis(const Skeleton* skel, int node);
// The axis a node's local position flips by: x (0) for a node without a valid parent, else its
// parent's node axis.
int mirror_parent_axis(const Skeleton* skel, int node);
// The node's mirror partner when that is a valid node, else the node itself.
int mirror_partner(const Skeleton* skel, int node);
// Dx M Da: row 0 and column `axis` change sign (their crossing element keeps it), and so does
// the translation's x. out may be m.
void mirror_node_matrix(const Mat4* m, int axis, Mat4* out);
// The mirrored local pose of node `node` from its partner's local pose `partner`.
void mirror_pose_bone(const Skeleton* skel, int node, const PoseBone* partner, PoseBone* out);
// Replaces every entry of `pose` (one per node) by the mirror of its partner's entry.
void mslot_mirror_pose(const ModelInstance* instance, PoseBone* pose);
