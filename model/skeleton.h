// Skeletons read from bundle items of type 3, optionally posed by a bind clip, and the
// model-space position of a named bone. Node names point into the bundle's string table, so a
// Skeleton is valid only while its bundle lives.
#pragma once
#include <cstdint>

#include "model/math.h"

struct Bundle;
struct BundleItem;
struct AnimClip;

struct SkeletonNode {
  int32_t parent;              // parent bone index, -1 for a root
  const char* name;            // from the bundle's string table; "" when out of range
  float position[3];           // rest position relative to the parent, within +-DATA_DISTANCE_MAX
  Quat rotation;               // rest rotation relative to the parent, each part within -1..1
  Mat4 bind_transform;         // stored bind transform (within +-DATA_DISTANCE_MAX); all zero without pose records
  int32_t has_bind_transform;  // 1 when the pose records were read
  int32_t mirror_partner;      // the bone that mirrors this one; its own index when none
};

// A zeroed Skeleton is the empty state.
struct Skeleton {
  SkeletonNode* nodes;
  uint32_t bone_count;
};

// One bone of a pose.
struct PoseBone {
  float position[3];
  Quat rotation;
};

// Bone chains followed by skel_bone_position: the bone and at most 63 ancestors.
enum : uint32_t { SKEL_MAX_CHAIN = 64 };

// Fills the skeleton from its item; a bind clip (float keys, at least one track) replaces the
// rest poses of the bones it drives, one that does not qualify is ignored. Returns 0; returns
// -1 and leaves the skeleton empty when the item's fields, bone table, bone records or pose
// records do not lie inside it.
int skel_build(const Bundle* bundle, const BundleItem* item, const BundleItem* bind_clip, Skeleton* skel);
// Frees the nodes and zeroes the record.
void skel_free(Skeleton* skel);

// The first (last when `last` is set) bone whose name ends with `suffix`, compared without
// regard to ASCII case; a name shorter than the suffix never matches. -1 when none matches or
// the skeleton or suffix is null.
int skel_node_by_suffix(const Skeleton* skel, const char* suffix, int last);

// Model-space position (not multiplied by any world matrix) of the first bone whose name ends
// with `suffix` (case-sensitive), through its parent chain. `clip`, when not null, is the
// active clip sampled at `time` over the rest pose; `mirrored` takes the bone's mirror partner
// and negates x. Returns 0, or -1 when the skeleton is null or empty or no name matches.
int skel_bone_position(const Skeleton* skel, const AnimClip* clip, int mirrored, double time,
                       const char* suffix, float out[3]);
