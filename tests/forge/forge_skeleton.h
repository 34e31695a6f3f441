// Writers of the model items: skeleton (type 3), skin data (type 25) and animation clips
// (type 4) with float keys or quantised keys. Each returns the item's header part in the
// bundle's byte order, ready for forge_bundle_add. Big-endian items hold what a big-endian
// bundle stores before its reader converts it (skin vertices as 72-byte entries).
#pragma once
#include "tests/forge/forge_io.h"

#include <vector>

struct ForgeBone {
  int32_t parent;
  uint32_t name;          // string index
  float position[3];      // rest position
  float rotation[4];      // rest rotation x, y, z, w
  float bind[12];         // bind transform: three axis columns, then the translation
};

struct ForgeMirrorPair {
  uint16_t left, right;
};

struct ForgeSkeleton {
  std::vector<ForgeBone> bones;
  int with_poses;         // 1: layout word 64 and pose records; 0: layout word 60, no pose records
  std::vector<ForgeMirrorPair> pairs;
};

ForgeBytes forge_skeleton_item(const ForgeSkeleton& skel, int big_endian);

struct ForgeSkinVertex {
  float position[3];
  float weights[4];
  uint16_t bones[4];
  uint8_t influence_count;
};

// One piece per inner vector.
ForgeBytes forge_skin_item(const std::vector<std::vector<ForgeSkinVertex>>& pieces, int big_endian);

struct ForgePositionKey {
  float value[3];
  float change[3];        // change per key interval
};

struct ForgeRotationKey {
  float q0[4];
  float q1[4];
  float arc;              // radians
};

struct ForgeFloatTrack {
  uint32_t bone;
  std::vector<ForgePositionKey> positions;
  std::vector<ForgeRotationKey> rotations;
};

struct ForgeFloatClip {
  float duration;
  uint16_t skeleton_name;  // string index
  std::vector<ForgeFloatTrack> tracks;
};

ForgeBytes forge_float_clip_item(const ForgeFloatClip& clip, int big_endian);

struct ForgeQuantPositionKey {
  uint16_t time_word;      // fraction of the duration x 65534, bit 0 clear
  int16_t value[3];        // dequantised as value x scale / 32767
};

struct ForgeQuantPositionTrack {
  float scale[3];
  std::vector<ForgeQuantPositionKey> keys;
};

struct ForgeQuantRotationKey {
  uint16_t time_word;      // bit 0: w negative
  uint16_t words[3];       // compressed rotation W1, W2, W3
};

struct ForgeQuantClip {
  float duration;
  uint16_t skeleton_name;
  std::vector<ForgeQuantPositionTrack> positions;               // one per bone, in bone order
  std::vector<std::vector<ForgeQuantRotationKey>> rotations;   // one per bone, in bone order
};

ForgeBytes forge_quant_clip_item(const ForgeQuantClip& clip, int big_endian);

// Time word of a key at `fraction` (0..1) of the duration, with flag bit `flag`.
uint16_t forge_time_word(float fraction, int flag);
// Compressed rotation key of a unit quaternion (x, y, z, w) at `fraction`: x, y, z as 13-bit
// fractions of 4095 in the words' top bits, an 8-bit signed correction towards 1 - w^2 in their
// low bits, and the sign of w in the time word's bit 0.
ForgeQuantRotationKey forge_compress_rotation(const float q[4], float fraction);
