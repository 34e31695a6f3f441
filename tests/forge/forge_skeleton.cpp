#include "tests/forge/forge_skeleton.h"
#include "tests/forge/forge_hostile.h"

#include <cmath>
#include <cstring>

namespace {

void put_i16(ForgeBytes* b, int16_t v, int be) { forge_put_u16(b, (uint16_t)v, be); }

void set_u16(ForgeBytes* b, size_t at, uint16_t v, int be) {
  if (at + 2 > b->size()) b->resize(at + 2);
  (*b)[at + (be ? 1 : 0)] = (uint8_t)v;
  (*b)[at + (be ? 0 : 1)] = (uint8_t)(v >> 8);
}

void set_f32(ForgeBytes* b, size_t at, float v, int be) {
  uint32_t bits;
  memcpy(&bits, &v, 4);
  forge_set_u32(b, at, bits, be);
}

}  // namespace

// Skeleton item: header of 64 bytes, then the bone table, the bone records (16 bytes),
// the pose records (80 bytes) and the mirror-pair table (two u16 per pair).
ForgeBytes forge_skeleton_item(const ForgeSkeleton& given, int be) {
  ForgeSkeleton skel = given;
  forge_hostile_skeleton(&skel);  // a hostile copy's numbers, when one is asked for
  uint32_t n = (uint32_t)skel.bones.size();
  ForgeBytes b;
  forge_put_zeros(&b, 64);
  forge_set_u32(&b, 28, skel.with_poses ? 64 : 60, be);
  forge_set_u32(&b, 32, n, be);
  uint32_t bone_table = 64;
  forge_set_u32(&b, 44, bone_table, be);
  forge_put_zeros(&b, 4 * n);
  for (uint32_t i = 0; i < n; i++) {
    forge_set_u32(&b, bone_table + 4 * i, (uint32_t)b.size(), be);
    forge_put_u32(&b, 0xB0000000u | i, be);  // bytes not read
    forge_put_u32(&b, (uint32_t)skel.bones[i].parent, be);
    forge_put_u32(&b, 0, be);
    forge_put_u32(&b, skel.bones[i].name, be);
  }
  if (skel.with_poses) {
    forge_set_u32(&b, 60, (uint32_t)b.size(), be);
    for (const ForgeBone& bone : skel.bones) {
      forge_put_u32(&b, 0, be);
      for (float f : bone.bind) forge_put_f32(&b, f, be);
      for (float f : bone.position) forge_put_f32(&b, f, be);
      for (float f : bone.rotation) forge_put_f32(&b, f, be);
    }
  }
  if (!skel.pairs.empty()) {
    forge_set_u32(&b, 52, (uint32_t)skel.pairs.size(), be);
    forge_set_u32(&b, 56, (uint32_t)b.size(), be);
    for (const ForgeMirrorPair& p : skel.pairs) {
      forge_put_u16(&b, p.left, be);
      forge_put_u16(&b, p.right, be);
    }
    forge_align(&b, 4);
  }
  return b;
}

// Skin item: header of 60 bytes, the pieces (140 bytes each), then each piece's vertices:
// 64-byte entries, or 72-byte ones in a big-endian item (8 more bytes after byte 23).
ForgeBytes forge_skin_item(const std::vector<std::vector<ForgeSkinVertex>>& pieces, int be) {
  ForgeBytes b;
  forge_put_zeros(&b, 60);
  forge_set_u32(&b, 52, (uint32_t)pieces.size(), be);
  uint32_t piece_array = 60;
  forge_set_u32(&b, 56, piece_array, be);
  forge_put_zeros(&b, 140 * pieces.size());
  for (size_t i = 0; i < pieces.size(); i++) {
    size_t p = piece_array + 140 * i;
    uint32_t count = (uint32_t)pieces[i].size();
    forge_set_u32(&b, p + 128, count, be);
    forge_set_u32(&b, p + 132, count, be);
    forge_set_u32(&b, p + 136, count ? (uint32_t)b.size() : 0, be);
    for (const ForgeSkinVertex& v : pieces[i]) {
      for (float f : v.position) forge_put_f32(&b, f, be);
      for (int k = 0; k < 3; k++) forge_put_f32(&b, 0.25f, be);  // bytes 12-23 not read
      if (be) forge_put_zeros(&b, 8);                            // dropped when converted
      forge_put_f32(&b, 0.0f, be);                               // bytes 24-27 not read
      for (float f : v.weights) forge_put_f32(&b, f, be);
      for (uint16_t bone : v.bones) forge_put_u16(&b, bone, be);
      forge_put_u8(&b, v.influence_count);
      forge_put_zeros(&b, 11);
    }
  }
  return b;
}

// Float-key clip: header of 68 bytes, the track table, then each track (36-byte header,
// position keys of 24 bytes, rotation keys of 36 bytes; key offsets from the track's start).
ForgeBytes forge_float_clip_item(const ForgeFloatClip& given, int be) {
  ForgeFloatClip clip = given;
  forge_hostile_float_clip(&clip);
  ForgeBytes b;
  forge_put_zeros(&b, 68);
  set_f32(&b, 28, clip.duration, be);
  forge_set_u32(&b, 32, 1, be);
  set_u16(&b, 40, clip.skeleton_name, be);
  uint32_t t = (uint32_t)clip.tracks.size();
  forge_set_u32(&b, 44, t, be);
  uint32_t table = 68;
  forge_set_u32(&b, 48, table, be);
  forge_put_zeros(&b, 4 * t);
  for (uint32_t i = 0; i < t; i++) {
    const ForgeFloatTrack& tr = clip.tracks[i];
    uint32_t start = (uint32_t)b.size();
    forge_set_u32(&b, table + 4 * i, start, be);
    forge_put_u32(&b, tr.bone, be);
    forge_put_u32(&b, 0, be);
    forge_put_u32(&b, (uint32_t)tr.positions.size(), be);
    forge_put_u32(&b, (uint32_t)tr.rotations.size(), be);
    forge_put_zeros(&b, 12);
    uint32_t pos_at = 36, rot_at = 36 + 24 * (uint32_t)tr.positions.size();
    forge_put_u32(&b, pos_at, be);
    forge_put_u32(&b, rot_at, be);
    for (const ForgePositionKey& k : tr.positions) {
      for (float f : k.value) forge_put_f32(&b, f, be);
      for (float f : k.change) forge_put_f32(&b, f, be);
    }
    for (const ForgeRotationKey& k : tr.rotations) {
      for (float f : k.q0) forge_put_f32(&b, f, be);
      for (float f : k.q1) forge_put_f32(&b, f, be);
      forge_put_f32(&b, k.arc, be);
    }
  }
  return b;
}

// Quantised clip: header of 68 bytes, the position tracks one after another (16-byte header,
// 8-byte keys), then the rotation tracks (2-byte header, 8-byte keys).
ForgeBytes forge_quant_clip_item(const ForgeQuantClip& given, int be) {
  ForgeQuantClip clip = given;
  forge_hostile_quant_clip(&clip);
  ForgeBytes b;
  forge_put_zeros(&b, 68);
  set_f32(&b, 28, clip.duration, be);
  forge_set_u32(&b, 32, 2, be);
  set_u16(&b, 40, clip.skeleton_name, be);
  forge_set_u32(&b, 44, (uint32_t)clip.positions.size(), be);
  forge_set_u32(&b, 52, 68, be);  // an empty span before the position tracks
  forge_set_u32(&b, 56, 68, be);
  for (const ForgeQuantPositionTrack& tr : clip.positions) {
    for (float f : tr.scale) forge_put_f32(&b, f, be);
    forge_put_u8(&b, 0);
    forge_put_u8(&b, (uint8_t)tr.keys.size());
    forge_put_zeros(&b, 2);
    for (const ForgeQuantPositionKey& k : tr.keys) {
      forge_put_u16(&b, k.time_word, be);
      for (int16_t v : k.value) put_i16(&b, v, be);
    }
  }
  forge_set_u32(&b, 60, (uint32_t)b.size(), be);
  for (const std::vector<ForgeQuantRotationKey>& tr : clip.rotations) {
    forge_put_u8(&b, 0);
    forge_put_u8(&b, (uint8_t)tr.size());
    for (const ForgeQuantRotationKey& k : tr) {
      forge_put_u16(&b, k.time_word, be);
      for (uint16_t w : k.words) forge_put_u16(&b, w, be);
    }
  }
  return b;
}

uint16_t forge_time_word(float fraction, int flag) {
  long t = lroundf(fraction * 65534.0f) & ~1L;
  if (t < 0) t = 0;
  if (t > 65534) t = 65534;
  return (uint16_t)(t | (flag ? 1 : 0));
}

ForgeQuantRotationKey forge_compress_rotation(const float q[4], float fraction) {
  ForgeQuantRotationKey k;
  k.time_word = forge_time_word(fraction, q[3] < 0.0f);
  int c[3];
  float s = 0.0f;
  for (int i = 0; i < 3; i++) {
    c[i] = (int)lroundf(q[i] * 4095.0f);
    if (c[i] > 4095) c[i] = 4095;
    if (c[i] < -4095) c[i] = -4095;
    float f = c[i] / 4095.0f;
    s += f * f;
  }
  // Correction: steps of 0.0000016567312 that bring x^2 + y^2 + z^2 to 1 - w^2.
  float want = 1.0f - q[3] * q[3] - (s < 1.0f ? s : 1.0f);
  long m = lroundf(want / 0.0000016567312f);
  if (m > 255) m = 255;
  if (m < -255) m = -255;
  unsigned mag = (unsigned)(m < 0 ? -m : m);
  unsigned low1 = ((mag >> 6) & 3) | (m < 0 ? 4 : 0);
  unsigned low2 = (mag >> 3) & 7;
  unsigned low3 = mag & 7;
  k.words[0] = (uint16_t)(((unsigned)c[0] << 3) | low1);
  k.words[1] = (uint16_t)(((unsigned)c[1] << 3) | low2);
  k.words[2] = (uint16_t)(((unsigned)c[2] << 3) | low3);
  return k;
}
