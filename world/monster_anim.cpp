/*
 * Keeps the animation state of the monsters' model instances, one scene row per monster: root
 * samples, fades, mirroring, placement and node positions. Most functions first ask mslot_usable
 * for the row and its instance, and do nothing or return -1 without them. Starting a blend or
 * overlay copies the current pose and sets a countdown, which mslot_blend_tick must lower each
 * step. Root samples and node lookups are remembered in the row under its body and node array, so
 * a changed model misses the old entries. Placement writes the world matrix that the node and grab
 * point queries multiply by, so they follow a move at once.
 */
#include "world/monster_anim.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "data/bundle.h"
#include "data/names.h"
#include "model/instance.h"
#include "model/mirror.h"
#include "world/world_scene.h"

namespace {

const float PI_F = 3.1415927f;

uint32_t node_count(const ModelInstance* inst) { return inst->skeleton.bone_count; }

// The first node without a parent that the clip samples at `time` (the first node without a
// parent when the clip samples none, or without a clip): its index, with its pose written.
int root_pose(const ModelInstance* inst, const AnimClip* clip, double time, float pos[3], Quat* rot) {
  int first = -1;
  for (uint32_t i = 0; i < node_count(inst); i++) {
    const SkeletonNode* n = &inst->skeleton.nodes[i];
    if (n->parent >= 0) continue;
    memcpy(pos, n->position, 12);
    *rot = n->rotation;
    if (first < 0) first = (int)i;
    if (clip && anim_clip_sample(clip, time, i, pos, rot)) return (int)i;
  }
  // The loop leaves the rest pose of the last parentless node in pos and rot, so the first one's
  // is written back to match the returned index.
  if (first >= 0) {
    memcpy(pos, inst->skeleton.nodes[first].position, 12);
    *rot = inst->skeleton.nodes[first].rotation;
  }
  return first;
}

// skel_node_by_suffix through the row's memos: the same few names are asked every step.
int node_by_suffix(MonsterAnimSlot* row, const Skeleton* skel, const char* suffix) {
  const size_t length = std::strlen(suffix);
  // A null node array would match an entry that was never filled, and a suffix must fit the memo
  // with its terminator; both cases take the plain search.
  if (!skel->nodes || length >= MONSTER_NODE_SUFFIX_MAX) return skel_node_by_suffix(skel, suffix, 0);
  for (const MonsterNodeMemo& m : row->node_memos)
    if (m.nodes == skel->nodes && m.body == row->body && std::memcmp(m.suffix, suffix, length + 1) == 0) return m.node;
  // No match: the oldest entry is overwritten in turn. A failed search is remembered as well, so a
  // name the skeleton lacks is not searched for again each step.
  MonsterNodeMemo* m = &row->node_memos[row->node_memo_next];
  row->node_memo_next = (row->node_memo_next + 1) % MONSTER_NODE_MEMOS;
  m->body = row->body;
  m->nodes = skel->nodes;
  std::memcpy(m->suffix, suffix, length + 1);
  m->node = skel_node_by_suffix(skel, suffix, 0);
  return m->node;
}

}  // namespace

int mslot_find_by_instance(const WorldScene* scene, int instance) {
  if (!scene || instance < 0) return -1;
  for (int k = 0; k < scene->monster_row_count && k < WORLD_MAX_MONSTER_ROWS; k++)
    if (scene->monster_rows[k].body == instance) return k;
  return -1;
}

// Freezes the pose as it stands as the start of the fade, so it must be called before the next
// clip's pose is written. Without an active clip, the two pose buffers or a positive duration, a
// running fade is ended instead.
void mslot_blend_start(WorldScene* scene, int slot, float duration) {
  ModelInstance* inst = nullptr;
  if (!mslot_usable(scene, slot, &inst)) return;
  if (inst->pose && inst->fade_pose && duration > 0.0f && inst->own_clip_active) {
    memcpy(inst->fade_pose, inst->pose, sizeof(PoseBone) * node_count(inst));
    inst->fade_duration = inst->fade_time = duration;
  } else {
    inst->fade_time = 0.0f;
  }
}

void mslot_blend_tick(WorldScene* scene, int slot, float step) {
  ModelInstance* inst = nullptr;
  if (!mslot_usable(scene, slot, &inst)) return;
  // The time may end a little below zero: 0.05 left with steps of 0.03 gives 0.02, then -0.01.
  // Readers must test for > 0, not for zero.
  if (inst->fade_time > 0.0f) inst->fade_time -= step;
  if (inst->overlay_time > 0.0f) inst->overlay_time -= step;
}

void mslot_overlay_start(WorldScene* scene, int slot, float duration) {
  ModelInstance* inst = nullptr;
  if (!mslot_usable(scene, slot, &inst)) return;
  uint32_t n = node_count(inst);
  if (duration > 0.0f && inst->pose && n > 0) {
    // The buffer is made on first use and kept for later overlays; when the allocation fails, the
    // overlay is simply dropped below.
    if (!inst->overlay_pose) inst->overlay_pose = (PoseBone*)calloc(n, sizeof(PoseBone));
    if (inst->overlay_pose) {
      memcpy(inst->overlay_pose, inst->pose, sizeof(PoseBone) * n);
      inst->overlay_duration = inst->overlay_time = duration;
      return;
    }
  }
  inst->overlay_time = 0.0f;
}

// The saved fade and overlay poses were taken under the old flag, so those still running are
// mirrored along with the change; otherwise the blend would start from the wrong side. An
// unchanged flag returns early, as mirroring them again would undo it.
void mslot_set_mirrored(WorldScene* scene, int slot, int flag) {
  ModelInstance* inst = nullptr;
  if (!mslot_usable(scene, slot, &inst)) return;
  if ((flag != 0) == (inst->mirrored != 0)) return;
  inst->mirrored = flag;
  if (inst->fade_pose && inst->fade_time > 0.0f) mslot_mirror_pose(inst, inst->fade_pose);
  if (inst->overlay_pose && inst->overlay_time > 0.0f) mslot_mirror_pose(inst, inst->overlay_pose);
}

int mslot_root_at(WorldScene* scene, int slot, double time, Vec3* position, Quat* rotation) {
  ModelInstance* inst = nullptr;
  MonsterAnimSlot* row = mslot_usable(scene, slot, &inst);
  if (!row) return -1;
  const AnimClip* clip = inst->own_clip_active ? &inst->own_clip : nullptr;
  // A sample of the same clip at the same time is the same (the clip data does not change).
  // No two entries hold the same key, so the one written last is tried first and the first match
  // is the only one.
  const void* clip_data = clip ? clip->data : nullptr;
  const void* clip_tracks = clip ? (const void*)clip->tracks : nullptr;
  MonsterRootSample* memo = nullptr;
  // root_sample_next is the entry to overwrite, so the other one is the newest: after a write to
  // entry 0 it is 1, and last is 0.
  const int last = (row->root_sample_next + 1) & 1;
  for (int k = 0; k < 2; k++) {
    MonsterRootSample* m = &row->root_samples[last ^ k];
    // The time is compared by its bytes, so a hit needs exactly the same double.
    if (m->valid && std::memcmp(&m->time, &time, sizeof time) == 0 && m->body == row->body &&
        m->nodes == inst->skeleton.nodes && m->clip_data == clip_data && m->clip_tracks == clip_tracks) {
      memo = m;
      break;
    }
  }
  if (!memo) {
    memo = &row->root_samples[row->root_sample_next & 1];
    row->root_sample_next = (row->root_sample_next + 1) & 1;
    memo->result = root_pose(inst, clip, time, memo->position, &memo->rotation);
    memo->valid = 1;
    memo->body = row->body;
    memo->nodes = inst->skeleton.nodes;
    memo->clip_data = clip_data;
    memo->clip_tracks = clip_tracks;
    memo->time = time;
  }
  // A skeleton without a root is remembered too; position and rotation then stay unwritten.
  if (memo->result < 0) return -1;
  *position = Vec3{memo->position[0], memo->position[1], memo->position[2]};
  *rotation = memo->rotation;
  return 0;
}

// Looks through the row's bundle for the named clip, whether or not it is playing, and samples its
// root. Unlike mslot_root_at it has no rest pose to fall back on: when the clip samples no
// parentless node the result is -1 and position is untouched. Nothing is remembered, so each call
// opens and closes the clip.
int mslot_clip_root_at(WorldScene* scene, int slot, const char* clip_name, double time, Vec3* position) {
  ModelInstance* inst = nullptr;
  MonsterAnimSlot* row = mslot_usable(scene, slot, &inst);
  if (!row || !clip_name || !row->anim_bundle) return -1;
  const Bundle* b = row->anim_bundle;
  for (uint32_t i = 0; i < b->item_count; i++) {
    const BundleItem* it = &b->items[i];
    if (it->type != BUNDLE_CLIP) continue;
    const char* name = bundle_string(b, it->name);
    // A leading "000" in the stored name is not part of the name compared.
    if (strncmp(name, "000", 3) == 0) name += 3;
    AnimClip clip;
    // The clip is opened only once its name matches; one that fails to open is passed over, so a
    // later item of the same name can still serve.
    if (!names_equal_nocase(name, clip_name) || anim_clip_open(it, &clip) != 0) continue;
    int result = -1;
    for (uint32_t k = 0; k < node_count(inst) && result < 0; k++) {
      const SkeletonNode* n = &inst->skeleton.nodes[k];
      if (n->parent >= 0) continue;
      float pos[3];
      memcpy(pos, n->position, 12);
      Quat rot = n->rotation;
      if (!anim_clip_sample(&clip, time, k, pos, &rot)) continue;
      *position = Vec3{pos[0], pos[1], pos[2]};
      result = 0;
    }
    anim_clip_close(&clip);
    return result;
  }
  return -1;
}

void mslot_set_root(WorldScene* scene, int slot, const Vec3* position, const Quat* rotation) {
  ModelInstance* inst = nullptr;
  if (!mslot_usable(scene, slot, &inst) || !position || !rotation) return;
  float pos[3];
  Quat rot;
  // Sampled just to learn which node is the root; the pose it yields is not used.
  int root = root_pose(inst, inst->own_clip_active ? &inst->own_clip : nullptr, 0.0, pos, &rot);
  if (root < 0) return;
  PoseBone bone = {{position->x, position->y, position->z}, *rotation};
  // Both ends of a fade get the same root, so blending between them does not pull the monster away
  // from it.
  if (inst->fade_pose) inst->fade_pose[root] = bone;
  if (inst->pose) inst->pose[root] = bone;
}

// Heading is in degrees. The matrix is stored by columns, with the translation in elements 12 to
// 14; at heading 90 the model's x axis points along world y.
void mslot_set_position(WorldScene* scene, int slot, float x, float y, float z, float heading) {
  ModelInstance* inst = nullptr;
  MonsterAnimSlot* row = mslot_usable(scene, slot, &inst);
  if (!row) return;
  float c, s;
  sincos_cache(&row->heading_trig, heading * PI_F / 180.0f, &s, &c);
  const float m[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, x, y, z, 1};
  if (memcmp(inst->world_matrix.m, m, sizeof m) == 0) return;  // the same place: the pose stays as it was
  memcpy(inst->world_matrix.m, m, sizeof m);
  instance_pose_moved(inst);
}

void world_set_slot(WorldScene* scene, int slot, int building) {
  if (!scene || slot < 0 || slot >= WORLD_MAX_MONSTER_ROWS) return;
  // A building index outside the scene is stored as -1, so the field is either a valid index or
  // none.
  scene->monster_rows[slot].building = building < 0 || building >= scene->building_count ? -1 : building;
}

void instance_set_params(WorldScene* scene, int slot, uint32_t mask, const Vec3* position, float turn) {
  ModelInstance* inst = nullptr;
  if (!mslot_usable(scene, slot, &inst)) return;
  inst->root_override_mask = mask;
  // Without a position the earlier override stays in place, while the mask and the turn are
  // replaced on every call.
  if (position) {
    inst->root_override[0] = position->x;
    inst->root_override[1] = position->y;
    inst->root_override[2] = position->z;
  }
  inst->root_turn = turn;
}

void world_advance_clock(WorldScene* scene, float step) {
  if (scene) scene->cloth_step_time += step;
}

// Gives the node's matrix under root, or under the instance's own world matrix when root is null,
// which lets a caller ask where the node would be at another placement.
int mslot_node_matrix_at(WorldScene* scene, int slot, const char* suffix, const Mat4* root, Mat4* out) {
  ModelInstance* inst = nullptr;
  MonsterAnimSlot* row = mslot_usable(scene, slot, &inst);
  if (!row || !suffix || !inst->node_matrices) return -1;
  const Skeleton* skel = &inst->skeleton;
  int node = node_by_suffix(row, skel, suffix);
  if (node < 0) return -1;
  Mat4 local = inst->node_matrices[node];
  // A mirrored monster shows on this node what its partner on the other side holds, so the
  // partner's matrix is taken and reflected.
  if (inst->mirrored) {
    node = mirror_partner(skel, node);
    mirror_node_matrix(&inst->node_matrices[node], mirror_node_axis(skel, node), &local);
  }
  mat4_multiply(out, root ? root : &inst->world_matrix, &local);
  return 0;
}

int mslot_node_matrix(WorldScene* scene, int slot, const char* suffix, Mat4* out) {
  return mslot_node_matrix_at(scene, slot, suffix, nullptr, out);
}

int mslot_grab_point_matrix(WorldScene* scene, int slot, int hand, Mat4* out) {
  ModelInstance* inst = nullptr;
  MonsterAnimSlot* row = mslot_usable(scene, slot, &inst);
  // hand is 0 or 1, and a negative third entry in the arm chain means that arm has no usable end
  // node.
  if (!row || hand < 0 || hand > 1 || !row->arms_found || row->arm_chains[hand][2] < 0) return -1;
  mat4_multiply(out, &inst->world_matrix, &row->hand_matrices[hand]);
  return 0;
}

int mslot_grab_point(WorldScene* scene, int slot, int hand, Vec3* position, float* reach) {
  ModelInstance* inst = nullptr;
  MonsterAnimSlot* row = mslot_usable(scene, slot, &inst);
  if (!row || hand < 0 || hand > 1 || !row->arms_found || row->arm_chains[hand][2] < 0) return -1;
  const float* m = inst->world_matrix.m;
  // The shoulder is kept in model space and moved to the world here; the reach is handed over
  // unscaled, which fits the pure turn and shift that mslot_set_position writes.
  Vec3 s = row->shoulder_positions[hand];
  *position = Vec3{m[0] * s.x + m[4] * s.y + m[8] * s.z + m[12], m[1] * s.x + m[5] * s.y + m[9] * s.z + m[13],
                   m[2] * s.x + m[6] * s.y + m[10] * s.z + m[14]};
  *reach = row->arm_reaches[hand];
  return 0;
}
