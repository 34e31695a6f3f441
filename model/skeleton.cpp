#include "model/skeleton.h"

#include <cstdlib>
#include <cstring>

#include "common/data_field.h"
#include "common/whole_number.h"
#include "data/bundle.h"
#include "data/byte_reader.h"
#include "data/names.h"
#include "model/anim_clip.h"

namespace {

// Skeleton item header.
enum : uint32_t {
  SKEL_AT_LAYOUT = 28,
  SKEL_AT_BONE_COUNT = 32,
  SKEL_AT_BONE_TABLE = 44,
  SKEL_AT_PAIR_COUNT = 52,
  SKEL_AT_PAIR_TABLE = 56,
  SKEL_AT_POSE_RECORDS = 60,
  SKEL_LAYOUT_WITH_POSES = 64,
  BONE_AT_PARENT = 4,
  BONE_AT_NAME = 12,
  BONE_RECORD_SIZE = 16,
  POSE_AT_BIND = 4,       // twelve f32: three axis columns, then the translation
  POSE_AT_POSITION = 52,  // three f32
  POSE_AT_ROTATION = 64,  // four f32, x y z w
  POSE_RECORD_SIZE = 80,
  PAIR_SIZE = 4,
};

// Bind clip: a float-key clip item.
enum : uint32_t {
  BIND_MIN_LENGTH = 56,
  BIND_AT_ENCODING = 32,
  BIND_AT_TRACK_COUNT = 44,
  BIND_AT_TRACK_TABLE = 48,
  BIND_TRACK_HEADER_SIZE = 36,
  BIND_TRACK_AT_POSITION_COUNT = 8,
  BIND_TRACK_AT_ROTATION_COUNT = 12,
  BIND_TRACK_AT_POSITION_KEYS = 28,
  BIND_TRACK_AT_ROTATION_KEYS = 32,
};

float load_f32(const uint8_t* p) {
  uint32_t bits = load_u32le(p);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// A rest position or a bind transform's number, held within the data's distances (no number
// reads as 0, as in a skeleton without pose records).
float pose_number(const uint8_t* p) { return data_distance(load_f32(p)); }

// How far a stored rotation's squared length may lie from 1: a unit rotation stored in floats is
// off by a few millionths; within this a chain of a thousand bones scales its frames less than
// three times.
constexpr float SKEL_UNIT_TOLERANCE = 0.001f;

// A rest rotation (told under `key` as its squared length): a unit quaternion, as a bone's turn
// from its parent is; one of another length, or no number, is no rotation and reads as the
// identity, the rest rotation of a bone without pose records. Held part by part and not made
// unit, (1, 1, 1, 1) scaled every bone's frame some 7 times: a chain of 20 bones reached 3e15.
Quat pose_rotation(const uint8_t* q, const char* key) {
  const Quat r{load_f32(q), load_f32(q + 4), load_f32(q + 8), load_f32(q + 12)};
  const float length_sq = r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w;  // beyond a float: infinite
  const float told =
      data_float("skeleton", key, length_sq, 1.0f - SKEL_UNIT_TOLERANCE, 1.0f + SKEL_UNIT_TOLERANCE, 1.0f,
                 DATA_FIELD_IN_USE);
  return told == length_sq ? r : Quat{0.0f, 0.0f, 0.0f, 1.0f};
}

// Replaces the rest pose of every bone the bind clip drives by the clip's first keys.
void apply_bind_clip(const BundleItem* clip, Skeleton* skel) {
  const uint8_t* d = clip->header_data;
  uint32_t len = clip->header_length;
  if (!d || len < BIND_MIN_LENGTH || load_u32le(d + BIND_AT_ENCODING) != ANIM_CLIP_FLOAT_KEYS) return;
  uint32_t t = load_u32le(d + BIND_AT_TRACK_COUNT);
  uint64_t table = load_u32le(d + BIND_AT_TRACK_TABLE);
  if (t == 0 || !bytes_array_ok(len, table, t, 4)) return;
  for (uint32_t i = 0; i < t; i++) {
    uint64_t at = load_u32le(d + table + 4ull * i);
    if (!bytes_range_ok(len, at, BIND_TRACK_HEADER_SIZE)) continue;
    const uint8_t* track = d + at;
    uint32_t bone = load_u32le(track);
    if (bone >= skel->bone_count) continue;
    SkeletonNode* node = &skel->nodes[bone];
    uint64_t pos = at + load_u32le(track + BIND_TRACK_AT_POSITION_KEYS);
    if (load_u32le(track + BIND_TRACK_AT_POSITION_COUNT) > 0 && bytes_range_ok(len, pos, 12)) {
      for (int a = 0; a < 3; a++) node->position[a] = pose_number(d + pos + 4 * a);
    }
    uint64_t rot = at + load_u32le(track + BIND_TRACK_AT_ROTATION_KEYS);
    if (load_u32le(track + BIND_TRACK_AT_ROTATION_COUNT) > 0 && bytes_range_ok(len, rot, 16)) {
      node->rotation = pose_rotation(d + rot, "bind.rotation");
    }
  }
}

}  // namespace

int skel_build(const Bundle* bundle, const BundleItem* item, const BundleItem* bind_clip, Skeleton* skel) {
  std::memset(skel, 0, sizeof *skel);
  if (!item || !item->header_data) return -1;
  const uint8_t* d = item->header_data;
  uint32_t len = item->header_length;
  uint32_t layout, count, bone_table;
  if (bytes_u32le(d, len, SKEL_AT_LAYOUT, &layout) < 0 || bytes_u32le(d, len, SKEL_AT_BONE_COUNT, &count) < 0 ||
      bytes_u32le(d, len, SKEL_AT_BONE_TABLE, &bone_table) < 0)
    return -1;
  if (!bytes_array_ok(len, bone_table, count, 4)) return -1;
  int with_poses = layout == SKEL_LAYOUT_WITH_POSES;
  uint32_t poses = 0;
  if (with_poses) {
    if (bytes_u32le(d, len, SKEL_AT_POSE_RECORDS, &poses) < 0) return -1;
    if (!bytes_array_ok(len, poses, count, POSE_RECORD_SIZE)) return -1;
  }
  // Every bone record must lie inside the item before anything is allocated.
  for (uint32_t i = 0; i < count; i++) {
    if (!bytes_range_ok(len, load_u32le(d + bone_table + 4ull * i), BONE_RECORD_SIZE)) return -1;
  }
  SkeletonNode* nodes = (SkeletonNode*)calloc(count ? count : 1, sizeof(SkeletonNode));
  if (!nodes) return -1;
  for (uint32_t i = 0; i < count; i++) {
    const uint8_t* bone = d + load_u32le(d + bone_table + 4ull * i);
    SkeletonNode* n = &nodes[i];
    n->parent = (int32_t)load_u32le(bone + BONE_AT_PARENT);
    n->name = bundle ? bundle_string(bundle, load_u32le(bone + BONE_AT_NAME)) : "";
    n->rotation.w = 1.0f;
    if (with_poses) {
      const uint8_t* pose = d + poses + (uint64_t)POSE_RECORD_SIZE * i;
      for (int c = 0; c < 4; c++)
        for (int r = 0; r < 3; r++) n->bind_transform.m[4 * c + r] = pose_number(pose + POSE_AT_BIND + 12 * c + 4 * r);
      n->bind_transform.m[15] = 1.0f;
      for (int a = 0; a < 3; a++) n->position[a] = pose_number(pose + POSE_AT_POSITION + 4 * a);
      n->rotation = pose_rotation(pose + POSE_AT_ROTATION, "pose.rotation");
      n->has_bind_transform = 1;
    }
    n->mirror_partner = (int32_t)i;
  }
  skel->nodes = nodes;
  skel->bone_count = count;

  uint32_t pair_count = 0, pair_table = 0;
  bytes_u32le(d, len, SKEL_AT_PAIR_COUNT, &pair_count);
  bytes_u32le(d, len, SKEL_AT_PAIR_TABLE, &pair_table);
  // A pair table that would run past the item is ignored whole.
  if (pair_table != 0 && pair_count != 0 && bytes_array_ok(len, pair_table, pair_count, PAIR_SIZE)) {
    for (uint32_t i = 0; i < pair_count; i++) {
      const uint8_t* p = d + pair_table + (uint64_t)PAIR_SIZE * i;
      uint32_t a = p[0] | (p[1] << 8);
      uint32_t b = p[2] | (p[3] << 8);
      if (a < count && b < count) {
        nodes[a].mirror_partner = (int32_t)b;
        nodes[b].mirror_partner = (int32_t)a;
      }
    }
  }
  if (bind_clip) apply_bind_clip(bind_clip, skel);
  return 0;
}

void skel_free(Skeleton* skel) {
  free(skel->nodes);
  std::memset(skel, 0, sizeof *skel);
}

int skel_node_by_suffix(const Skeleton* skel, const char* suffix, int last) {
  if (!skel || !skel->nodes || !suffix) return -1;
  int found = -1;
  for (uint32_t i = 0; i < skel->bone_count; i++) {
    if (!names_ends_with_nocase(skel->nodes[i].name ? skel->nodes[i].name : "", suffix)) continue;
    found = (int)i;
    if (!last) break;
  }
  return found;
}

int skel_bone_position(const Skeleton* skel, const AnimClip* clip, int mirrored, double time, const char* suffix,
                       float out[3]) {
  if (!skel || !skel->nodes || skel->bone_count == 0 || !suffix) return -1;
  size_t suffix_len = strlen(suffix);
  uint32_t found = skel->bone_count;
  for (uint32_t i = 0; i < skel->bone_count; i++) {
    const char* name = skel->nodes[i].name ? skel->nodes[i].name : "";
    size_t n = strlen(name);
    if (n >= suffix_len && memcmp(name + n - suffix_len, suffix, suffix_len) == 0) {
      found = i;
      break;
    }
  }
  if (found == skel->bone_count) return -1;
  if (mirrored) {
    int32_t partner = skel->nodes[found].mirror_partner;
    if (partner >= 0 && (uint32_t)partner < skel->bone_count) found = (uint32_t)partner;
  }
  uint32_t chain[SKEL_MAX_CHAIN];
  uint32_t depth = 0;
  int32_t at = (int32_t)found;
  while (at >= 0 && (uint32_t)at < skel->bone_count && depth < SKEL_MAX_CHAIN) {
    chain[depth++] = (uint32_t)at;
    at = skel->nodes[at].parent;
  }
  Mat4 running;
  for (uint32_t i = depth; i-- > 0;) {
    const SkeletonNode* node = &skel->nodes[chain[i]];
    Vec3 pos{node->position[0], node->position[1], node->position[2]};
    Quat rot = node->rotation;
    if (clip) {
      float p[3] = {pos.x, pos.y, pos.z};
      anim_clip_sample(clip, time, chain[i], p, &rot);
      pos = Vec3{p[0], p[1], p[2]};
    }
    Mat4 local;
    mat4_from_quat_translation(&local, &pos, &rot);
    if (i == depth - 1)
      running = local;
    else
      mat4_multiply(&running, &running, &local);
  }
  out[0] = mirrored ? -running.m[12] : running.m[12];
  out[1] = running.m[13];
  out[2] = running.m[14];
  return 0;
}
