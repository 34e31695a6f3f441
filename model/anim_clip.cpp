#include "model/anim_clip.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "data/bundle.h"
#include "data/byte_reader.h"
#include "common/whole_number.h"

namespace {

// Clip item header.
enum : uint32_t {
  CLIP_MIN_LENGTH = 68,
  CLIP_AT_DURATION = 28,
  CLIP_AT_ENCODING = 32,
  CLIP_AT_SKELETON_NAME = 40,  // u16
  CLIP_AT_TRACK_COUNT = 44,
  CLIP_AT_TRACK_TABLE = 48,       // float keys
  CLIP_AT_POSITION_TRACKS = 56,   // quantised
  CLIP_AT_ROTATION_TRACKS = 60,   // quantised
};

// Float-key track and keys.
enum : uint32_t {
  FTRACK_AT_BONE = 0,
  FTRACK_AT_POSITION_COUNT = 8,
  FTRACK_AT_ROTATION_COUNT = 12,
  FTRACK_AT_POSITION_KEYS = 28,
  FTRACK_AT_ROTATION_KEYS = 32,
  FTRACK_HEADER_SIZE = 36,
  FPOS_KEY_SIZE = 24,  // value, change
  FROT_KEY_SIZE = 36,  // q0, q1, arc
};

// Quantised tracks.
enum : uint32_t {
  QPOS_AT_KEY_COUNT = ANIM_QPOS_AT_KEY_COUNT,
  QPOS_HEADER_SIZE = 16,
  QROT_AT_KEY_COUNT = ANIM_QROT_AT_KEY_COUNT,
  QROT_HEADER_SIZE = 2,
  QKEY_SIZE = 8,
};

const float STILL_EPSILON = 0.00001f;
const float ROTATION_CORRECTION_STEP = 0.0000016567312f;

float load_f32(const uint8_t* p) {
  uint32_t bits = load_u32le(p);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// The float-key track at `offset` of a clip of `length` bytes when its header and both key
// arrays lie inside the clip, else null.
const uint8_t* float_track_checked(const uint8_t* data, uint32_t length, uint64_t offset) {
  if (!bytes_range_ok(length, offset, FTRACK_HEADER_SIZE)) return nullptr;
  const uint8_t* t = data + offset;
  uint64_t np = load_u32le(t + FTRACK_AT_POSITION_COUNT);
  uint64_t nr = load_u32le(t + FTRACK_AT_ROTATION_COUNT);
  uint64_t po = offset + load_u32le(t + FTRACK_AT_POSITION_KEYS);
  uint64_t ro = offset + load_u32le(t + FTRACK_AT_ROTATION_KEYS);
  if (!bytes_array_ok(length, po, np, FPOS_KEY_SIZE)) return nullptr;
  if (!bytes_array_ok(length, ro, nr, FROT_KEY_SIZE)) return nullptr;
  return t;
}

// A key's position number as its use takes it: within +-DATA_DISTANCE_MAX, so that a pose built
// from it stays a number; no number stays no number, and the sampler leaves that axis at the
// bone's rest place (as a bone the clip does not drive).
float key_distance(float v) { return float_within(v, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX, v); }

float time_of_word(uint16_t word) { return (float)(word & 0xFFFEu) / 65534.0f; }

// The key pair for phase u: the first key after key 0 whose time is above u is the next one and
// the key before it the current one; without such a key the last key is current and there is no
// next (-1). The pair holds for every phase from `from` (the latest time passed over, -inf when
// none) up to before `until` (the next key's time, inf when none), whatever order the times
// are in.
void find_keys(const uint8_t* keys, uint32_t count, float u, AnimKeysKept* pair) {
  float from = -INFINITY;
  uint32_t i = 1;
  for (; i < count; i++) {
    float t = time_of_word(load_u16le(keys + QKEY_SIZE * i));
    if (u < t) break;
    if (t > from) from = t;
  }
  pair->from = from;
  if (i < count) {
    pair->current = i - 1;
    pair->next = (int32_t)i;
    pair->until = time_of_word(load_u16le(keys + QKEY_SIZE * i));
  } else {
    pair->current = count - 1;
    pair->next = -1;
    pair->until = INFINITY;
  }
}

float blend_factor(const uint8_t* keys, const AnimKeysKept* pair, float u) {
  if (pair->next < 0) return 0.0f;
  float tc = time_of_word(load_u16le(keys + QKEY_SIZE * pair->current));
  float tn = pair->until;
  float f = tn > tc ? (u - tc) / (tn - tc) : 0.0f;
  return f < 0.0f ? 0.0f : f;
}

// Rebuilds the quaternion of a compressed rotation key (time word, W1, W2, W3).
Quat decompress_rotation(const uint8_t* key) {
  uint16_t word = load_u16le(key);
  int16_t w1 = (int16_t)load_u16le(key + 2);
  int16_t w2 = (int16_t)load_u16le(key + 4);
  int16_t w3 = (int16_t)load_u16le(key + 6);
  Quat q;
  q.x = (float)(w1 >> 3) / 4095.0f;
  q.y = (float)(w2 >> 3) / 4095.0f;
  q.z = (float)(w3 >> 3) / 4095.0f;
  int m = (w1 & 3) * 64 + (w2 & 7) * 8 + (w3 & 7);
  if (w1 & 4) m = -m;
  float s = q.x * q.x + q.y * q.y + q.z * q.z;
  float k = (s < 1.0f ? s : 1.0f) + (float)m * ROTATION_CORRECTION_STEP;
  if (k <= 1.0f) {
    q.w = sqrtf(1.0f - k);
  } else {
    float len = sqrtf(s);
    q.x /= len;
    q.y /= len;
    q.z /= len;
    q.w = 0.0f;
  }
  if (word & 1) q.w = -q.w;
  return q;
}

int open_float_keys(AnimClip* clip, const uint8_t* data, uint32_t length) {
  uint32_t t = load_u32le(data + CLIP_AT_TRACK_COUNT);
  uint64_t table = load_u32le(data + CLIP_AT_TRACK_TABLE);
  if (!bytes_array_ok(length, table, t, 4)) return -1;
  // First pass: check every track and find the largest bone index.
  uint64_t count = 0;
  for (uint32_t i = 0; i < t; i++) {
    const uint8_t* track = float_track_checked(data, length, load_u32le(data + table + 4ull * i));
    if (!track) return -1;
    uint32_t bone = load_u32le(track + FTRACK_AT_BONE);
    if (bone >= ANIM_CLIP_MAX_BONES) return -1;
    if (bone + 1ull > count) count = bone + 1ull;
  }
  clip->tracks = (const uint8_t**)calloc(count ? count : 1, sizeof(const uint8_t*));
  if (!clip->tracks) return -1;
  for (uint32_t i = 0; i < t; i++) {
    const uint8_t* track = data + load_u32le(data + table + 4ull * i);
    clip->tracks[load_u32le(track + FTRACK_AT_BONE)] = track;  // a later track replaces an earlier one
  }
  clip->track_count = (uint32_t)count;
  return 0;
}

int open_quantised(AnimClip* clip, const uint8_t* data, uint32_t length) {
  uint32_t t = load_u32le(data + CLIP_AT_TRACK_COUNT);
  // Every track takes at least two bytes, so a larger count cannot fit.
  if (t > length / QROT_HEADER_SIZE) return -1;
  size_t slots = t ? t : 1;
  clip->tracks = (const uint8_t**)calloc(slots, sizeof(const uint8_t*));
  clip->rotation_tracks = (const uint8_t**)calloc(slots, sizeof(const uint8_t*));
  if (!clip->tracks || !clip->rotation_tracks) return -1;
  uint64_t at = load_u32le(data + CLIP_AT_POSITION_TRACKS);
  for (uint32_t i = 0; i < t; i++) {
    if (!bytes_range_ok(length, at, QPOS_HEADER_SIZE)) return -1;
    uint64_t keys = data[at + QPOS_AT_KEY_COUNT];
    if (!bytes_array_ok(length, at + QPOS_HEADER_SIZE, keys, QKEY_SIZE)) return -1;
    clip->tracks[i] = data + at;
    at += QPOS_HEADER_SIZE + QKEY_SIZE * keys;
  }
  at = load_u32le(data + CLIP_AT_ROTATION_TRACKS);
  for (uint32_t i = 0; i < t; i++) {
    if (!bytes_range_ok(length, at, QROT_HEADER_SIZE)) return -1;
    uint64_t keys = data[at + QROT_AT_KEY_COUNT];
    if (!bytes_array_ok(length, at + QROT_HEADER_SIZE, keys, QKEY_SIZE)) return -1;
    clip->rotation_tracks[i] = data + at;
    at += QROT_HEADER_SIZE + QKEY_SIZE * keys;
  }
  clip->track_count = t;
  return 0;
}

[[gnu::noinline]] int sample_float_keys(const AnimClip* clip, double u, uint32_t bone, float position[3],
                                        Quat* rotation) {
  const uint8_t* track = clip->tracks[bone];
  if (!track) return 0;
  uint32_t np = load_u32le(track + FTRACK_AT_POSITION_COUNT);
  uint32_t nr = load_u32le(track + FTRACK_AT_ROTATION_COUNT);
  // A track without keys of a kind leaves that output untouched.
  if (np > 0) {
    double x = np * u;
    uint32_t k = whole_as<uint32_t>(x);
    if (k > np - 1) k = np - 1;
    float f = (float)(x - k);
    const uint8_t* key = track + load_u32le(track + FTRACK_AT_POSITION_KEYS) + (uint64_t)FPOS_KEY_SIZE * k;
    for (int a = 0; a < 3; a++) {
      const float v = key_distance(load_f32(key + 4 * a) + f * key_distance(load_f32(key + 12 + 4 * a)));
      if (v == v) position[a] = v;
    }
  }
  if (nr > 0) {
    double x = nr * u;
    uint32_t k = whole_as<uint32_t>(x);
    if (k > nr - 1) k = nr - 1;
    float f = (float)(x - k);
    const uint8_t* key = track + load_u32le(track + FTRACK_AT_ROTATION_KEYS) + (uint64_t)FROT_KEY_SIZE * k;
    float q[4];
    float arc = load_f32(key + 32);
    if (arc == 0.0f) {
      for (int c = 0; c < 4; c++) q[c] = load_f32(key + 4 * c) + f * load_f32(key + 16 + 4 * c);
    } else {
      float cs = cosf(arc * f), sn = sinf(arc * f);
      for (int c = 0; c < 4; c++) q[c] = load_f32(key + 4 * c) * cs + load_f32(key + 16 + 4 * c) * sn;
    }
    float len = sqrtf(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    // A key that gives no direction (of length 0, beyond a float or no number) turns nothing:
    // the bone keeps its rest rotation.
    if (len > 0.0f && len <= FLT_MAX) *rotation = Quat{q[0] / len, q[1] / len, q[2] / len, q[3] / len};
  }
  return 1;
}

void decode_positions(const uint8_t* ptrack, const uint8_t* keys, AnimKeysKept* pair) {
  for (int a = 0; a < 3; a++) {
    float scale = load_f32(ptrack + 4 * a);
    pair->values[0][a] = (float)(int16_t)load_u16le(keys + QKEY_SIZE * pair->current + 2 + 2 * a) * scale / 32767.0f;
    if (pair->next >= 0)
      pair->values[1][a] = (float)(int16_t)load_u16le(keys + QKEY_SIZE * (uint32_t)pair->next + 2 + 2 * a) * scale / 32767.0f;
  }
}

// A kept pair is also prepared for blending at the factors still to come.
void decode_rotations(const uint8_t* keys, AnimKeysKept* pair, bool kept) {
  Quat qc = decompress_rotation(keys + QKEY_SIZE * pair->current);
  std::memcpy(pair->values[0], &qc, sizeof qc);
  if (pair->next < 0) return;
  Quat qn = decompress_rotation(keys + QKEY_SIZE * (uint32_t)pair->next);
  std::memcpy(pair->values[1], &qn, sizeof qn);
  if (kept) quat_slerp_prepare(&qc, &qn, &pair->slerp);
}

// The decoded key pair of a track for phase u: the kept one while it holds for u, else found and
// decoded again (into `kept` when given, else into `scratch`).
const AnimKeysKept* key_pair(const uint8_t* track, const uint8_t* keys, uint32_t count, float u, AnimKeysKept* kept,
                             AnimKeysKept* scratch, bool rotation) {
  if (kept && kept->track == track && u >= kept->from && u < kept->until) return kept;
  AnimKeysKept* pair = kept ? kept : scratch;
  find_keys(keys, count, u, pair);
  if (rotation)
    decode_rotations(keys, pair, pair == kept);
  else
    decode_positions(track, keys, pair);
  pair->track = track;
  return pair;
}

// Kept out of line so that a bone without keys costs its caller no set-up.
[[gnu::noinline]] void sample_quantised(const AnimClip* clip, float u, uint32_t bone, float position[3],
                                        Quat* rotation, AnimSampleKept* kept) {
  AnimKeysKept scratch;
  const uint8_t* ptrack = clip->tracks[bone];
  uint32_t count = ptrack[QPOS_AT_KEY_COUNT];
  if (count > 0) {
    const uint8_t* keys = ptrack + QPOS_HEADER_SIZE;
    const AnimKeysKept* pair = key_pair(ptrack, keys, count, u, kept ? &kept->position : nullptr, &scratch, false);
    float f = blend_factor(keys, pair, u);
    for (int a = 0; a < 3; a++) {
      float c = pair->values[0][a];
      if (pair->next >= 0) {
        float n = pair->values[1][a];
        c = c + f * (n - c);
      }
      if (c == c) position[a] = key_distance(c);
    }
  }
  const uint8_t* rtrack = clip->rotation_tracks[bone];
  count = rtrack[QROT_AT_KEY_COUNT];
  if (count > 0) {
    const uint8_t* keys = rtrack + QROT_HEADER_SIZE;
    const AnimKeysKept* pair = key_pair(rtrack, keys, count, u, kept ? &kept->rotation : nullptr, &scratch, true);
    Quat qc, qn;
    std::memcpy(&qc, pair->values[0], sizeof qc);
    if (pair->next < 0) {
      *rotation = qc;
    } else if (kept) {
      quat_slerp_prepared(&pair->slerp, blend_factor(keys, pair, u), rotation);
    } else {
      std::memcpy(&qn, pair->values[1], sizeof qn);
      quat_slerp(&qc, &qn, blend_factor(keys, pair, u), rotation);
    }
  }
}

}  // namespace

int anim_clip_open(const BundleItem* item, AnimClip* clip) {
  std::memset(clip, 0, sizeof *clip);
  if (!item || item->type != BUNDLE_CLIP || !item->header_data || item->header_length < CLIP_MIN_LENGTH) return -1;
  const uint8_t* data = item->header_data;
  uint32_t length = item->header_length;
  uint32_t encoding = load_u32le(data + CLIP_AT_ENCODING);
  if (encoding != ANIM_CLIP_FLOAT_KEYS && encoding != ANIM_CLIP_QUANTISED) return -1;
  clip->data = data;
  clip->encoding = encoding;
  // A time (clip times are the duration times a phase): within +-DATA_SECONDS_MAX; no number is
  // 0, a clip of no length that samples nothing.
  clip->duration = float_within(load_f32(data + CLIP_AT_DURATION), -DATA_SECONDS_MAX, DATA_SECONDS_MAX, 0.0f);
  clip->skeleton_name = load_u16le(data + CLIP_AT_SKELETON_NAME);
  int r = encoding == ANIM_CLIP_FLOAT_KEYS ? open_float_keys(clip, data, length) : open_quantised(clip, data, length);
  if (r < 0) anim_clip_close(clip);
  return r;
}

void anim_clip_close(AnimClip* clip) {
  free(clip->tracks);
  free(clip->rotation_tracks);
  std::memset(clip, 0, sizeof *clip);
}

int anim_clip_is_animated(const AnimClip* clip) {
  if (clip->encoding == ANIM_CLIP_QUANTISED) return 1;
  if (clip->encoding != ANIM_CLIP_FLOAT_KEYS) return 0;
  for (uint32_t b = 0; b < clip->track_count; b++) {
    const uint8_t* track = clip->tracks[b];
    if (!track) continue;
    uint32_t np = load_u32le(track + FTRACK_AT_POSITION_COUNT);
    uint32_t nr = load_u32le(track + FTRACK_AT_ROTATION_COUNT);
    const uint8_t* pkeys = track + load_u32le(track + FTRACK_AT_POSITION_KEYS);
    for (uint32_t k = 0; k < np; k++) {
      const uint8_t* key = pkeys + (uint64_t)FPOS_KEY_SIZE * k;
      for (int a = 0; a < 3; a++) {
        if (fabsf(load_f32(key + 12 + 4 * a)) > STILL_EPSILON) return 1;
        if (fabsf(load_f32(key + 4 * a) - load_f32(pkeys + 4 * a)) > STILL_EPSILON) return 1;
      }
    }
    const uint8_t* rkeys = track + load_u32le(track + FTRACK_AT_ROTATION_KEYS);
    for (uint32_t k = 0; k < nr; k++) {
      const uint8_t* key = rkeys + (uint64_t)FROT_KEY_SIZE * k;
      float arc = load_f32(key + 32);
      if (arc != 0.0f) return 1;  // also true for not-a-number
      for (int c = 0; c < 4; c++) {
        if (fabsf(load_f32(key + 16 + 4 * c)) > STILL_EPSILON) return 1;
        if (fabsf(load_f32(key + 4 * c) - load_f32(rkeys + 4 * c)) > STILL_EPSILON) return 1;
      }
    }
  }
  return 0;
}

double anim_clip_phase(const AnimClip* clip, double time) {
  if (!(clip->duration > 0.0f)) return -1.0;
  double u = fmod(time / (double)clip->duration, 1.0);
  if (u < 0.0) u += 1.0;
  return u >= 0.0 ? u : -1.0;  // time not a number or infinite: -1
}

int anim_clip_sample_phase(const AnimClip* clip, double phase, uint32_t bone, float position[3], Quat* rotation) {
  return anim_clip_sample_phase_kept(clip, phase, bone, position, rotation, nullptr);
}

int anim_clip_sample_phase_kept(const AnimClip* clip, double phase, uint32_t bone, float position[3], Quat* rotation,
                                AnimSampleKept* kept) {
  if (bone >= clip->track_count || !(phase >= 0.0)) return 0;
  if (clip->encoding == ANIM_CLIP_FLOAT_KEYS) return sample_float_keys(clip, phase, bone, position, rotation);
  // A bone whose tracks have no keys keeps its rest pose (checked before any set-up).
  if (clip->tracks[bone][QPOS_AT_KEY_COUNT] == 0 && clip->rotation_tracks[bone][QROT_AT_KEY_COUNT] == 0) return 1;
  sample_quantised(clip, (float)phase, bone, position, rotation, kept);
  return 1;
}

int anim_clip_sample(const AnimClip* clip, double time, uint32_t bone, float position[3], Quat* rotation) {
  if (bone >= clip->track_count) return 0;
  return anim_clip_sample_phase(clip, anim_clip_phase(clip, time), bone, position, rotation);
}
