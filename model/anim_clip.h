// Animation clips read from bundle items of type 4, in two encodings: float keys (1) and
// quantised keys (2). An opened clip points into its bundle's buffer and is valid only while
// the bundle lives; only the two pointer arrays are its own.
#pragma once
#include <cstdint>

#include "model/math.h"

struct BundleItem;

// Bone indices of a float-key clip must lie below this (they index a skeleton, whose bone
// numbers are 16-bit elsewhere); a clip naming a larger bone is refused.
enum : uint32_t { ANIM_CLIP_MAX_BONES = 65536 };

enum AnimClipEncoding : uint32_t {
  ANIM_CLIP_FLOAT_KEYS = 1,
  ANIM_CLIP_QUANTISED = 2,
};

struct AnimClip {
  const uint8_t* data;              // the clip item's header data (inside the bundle)
  uint32_t encoding;                // AnimClipEncoding
  uint32_t track_count;             // quantised: T; float keys: largest bone index + 1 (0 when T is 0)
  uint32_t skeleton_name;           // string index of the skeleton (model) the clip belongs to
  float duration;                   // seconds
  const uint8_t** tracks;           // float keys: per bone, its track or null; quantised: position tracks
  const uint8_t** rotation_tracks;  // quantised: rotation tracks; null for float keys
};

// Zeroes the record, then opens the clip: 0, or -1 for a null item, an item not of type 4,
// shorter than 68 bytes, of another encoding, or whose tables, tracks or keys do not lie
// inside the item (the record then stays zeroed).
int anim_clip_open(const BundleItem* item, AnimClip* clip);
// Frees the pointer arrays and zeroes the record.
void anim_clip_close(AnimClip* clip);
// 1 when the clip moves anything, 0 when it is a still pose; quantised clips always move.
int anim_clip_is_animated(const AnimClip* clip);
// Samples one bone at `time` seconds (the clip loops; negative times count back from the end).
// Returns 1 when sampled, 0 when not (bone not below the track count, duration not above 0, or
// no float-key track for the bone). Outputs it does not sample are left untouched, so callers
// fill them with the rest pose first.
int anim_clip_sample(const AnimClip* clip, double time, uint32_t bone, float position[3], Quat* rotation);
// The clip's phase at `time`: the fraction of its loop, 0 up to 1, or -1 when nothing can be
// sampled then (duration not above 0, time not a number or infinite). For posing every bone at
// one time without working the phase out per bone.
double anim_clip_phase(const AnimClip* clip, double time);
// anim_clip_sample at a phase from anim_clip_phase (the same results).
int anim_clip_sample_phase(const AnimClip* clip, double phase, uint32_t bone, float position[3], Quat* rotation);
// Where a quantised position and rotation track hold their key counts (one byte each).
enum : uint32_t { ANIM_QPOS_AT_KEY_COUNT = 13, ANIM_QROT_AT_KEY_COUNT = 1 };
// 1 when sampling `bone` at `phase` leaves the rest pose untouched: no track for the bone, no
// phase, or a quantised bone whose two tracks have no keys. Float-key bones answer 0.
inline int anim_clip_bone_keeps_rest(const AnimClip* clip, double phase, uint32_t bone) {
  if (bone >= clip->track_count || !(phase >= 0.0)) return 1;
  return clip->encoding != ANIM_CLIP_FLOAT_KEYS && clip->tracks[bone][ANIM_QPOS_AT_KEY_COUNT] == 0 &&
         clip->rotation_tracks[bone][ANIM_QROT_AT_KEY_COUNT] == 0;
}

// The key pair of one quantised track as a sample found it, for whoever samples the same track
// again and again (a monster body's nodes): the pair, the phases it holds for (from <= u <
// until) and its two keys decoded (a position's x, y, z, or a rotation's quaternion).
struct AnimKeysKept {
  const uint8_t* track;  // the track the pair is of; null: nothing kept
  uint32_t current;
  int32_t next;          // -1 none
  float from;
  float until;
  float values[2][4];
  SlerpPair slerp;       // a rotation pair with a next key, prepared for blending
};
// One bone's kept position and rotation pairs; zeroed at first.
struct AnimSampleKept {
  AnimKeysKept position;
  AnimKeysKept rotation;
};
// anim_clip_sample_phase (the same results), taking a quantised track's keys from `kept` while
// the pair kept there holds for the phase, and keeping the pair it finds otherwise; null `kept`
// keeps nothing. Float-key clips keep nothing.
int anim_clip_sample_phase_kept(const AnimClip* clip, double phase, uint32_t bone, float position[3], Quat* rotation,
                                AnimSampleKept* kept);
