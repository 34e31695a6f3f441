#include "model/instance_pose.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "model/instance.h"

namespace {

const float DEGREES_PER_RADIAN = 57.29578f;
const float PI_F = 3.1415927f;

// A turn about z by an angle given in radians, taken through degrees as the game does.
void turn_cos_sin(float radians, float* c, float* s) {
  float r = radians * DEGREES_PER_RADIAN * PI_F / 180.0f;
  *c = cosf(r);
  *s = sinf(r);
}

// The root override and root turn of a node without a parent.
void root_adjust(const ModelInstance* inst, float pos[3], Quat* q) {
  for (int a = 0; a < 3; a++)
    if (inst->root_override_mask & (1u << a)) pos[a] = inst->root_override[a];
  if (inst->root_turn == 0.0f) return;
  float r = inst->root_turn * PI_F / 180.0f;
  float c = cosf(r), s = sinf(r);
  float x = pos[0], y = pos[1];
  pos[0] = x * c + y * s;
  pos[1] = y * c - x * s;
  float ch = cosf(r / 2), sh = sinf(r / 2);
  Quat o = *q;
  *q = Quat{o.x * ch + o.y * sh, o.y * ch - o.x * sh, o.z * ch + o.w * sh, o.w * ch - o.z * sh};
}

// A channel with a non-zero angle turns the node.
bool turns_node(const InstanceChannel* ch, uint32_t node) { return ch->node == node && ch->angle != 0.0f; }

bool channel_turns(const ModelInstance* inst, uint32_t node) {
  for (int32_t k = 0; k < inst->channel_count && k < INSTANCE_MAX_CHANNELS; k++)
    if (turns_node(&inst->channels[k], node)) return true;
  return false;
}

bool same_key(const PoseKey* a, const PoseKey* b) { return std::memcmp(a, b, sizeof(PoseKey)) == 0; }

// L = L R for each channel on the node with a non-zero angle, in channel order.
void apply_channels(const ModelInstance* inst, uint32_t node, Mat4* local) {
  for (int32_t k = 0; k < inst->channel_count && k < INSTANCE_MAX_CHANNELS; k++) {
    const InstanceChannel* ch = &inst->channels[k];
    if (!turns_node(ch, node)) continue;
    float c = cosf(ch->angle), s = sinf(ch->angle);
    Mat4 r;
    mat4_identity(&r);
    if (ch->kind == 2) {
      r.m[0] = c, r.m[1] = s, r.m[4] = -s, r.m[5] = c;
    } else {
      r.m[5] = c, r.m[6] = s, r.m[9] = -s, r.m[10] = c;
    }
    mat4_multiply(local, local, &r);
  }
}

// 1 when node `i` (of an instance with kept nodes, in a pass without a fade blend) is made from
// its rest place and rotation with nothing turning it, its parent's matrix was the kept one in
// this pass, and its kept key is that same rest key: the full path would then find its key
// unchanged and take the kept matrix.
bool still_node(const ModelInstance* inst, const PosedNode* kept, const SkeletonNode* node, uint32_t i, int own_active,
                double own_phase, bool masked, const PoseTurns* turned) {
  const int32_t parent = node->parent;
  if (parent < 0 || (uint32_t)parent >= i || !kept[parent].unchanged || masked) return false;
  if (turned && ((int32_t)i == turned->neck_node || (int32_t)i == turned->head_node)) return false;
  if (own_active && !anim_clip_bone_keeps_rest(&inst->own_clip, own_phase, i)) return false;
  if (channel_turns(inst, i)) return false;
  // The kept key is the rest one: the node's rest place and rotation, its parent, made plainly
  // (1) and no turn angles.
  const PoseKey rest = {{node->position[0], node->position[1], node->position[2]}, node->rotation, parent, 1u, 0.0f, 0.0f};
  return same_key(&rest, &kept[i].key);
}

}  // namespace

void instance_pose_nodes(ModelInstance* inst, double time, const PoseTurns* turns) {
  if (!inst) return;
  const Skeleton* skel = &inst->skeleton;
  uint32_t n = skel->bone_count;
  if (n == 0 || !skel->nodes || !inst->node_matrices) return;
  instance_pose_moved(inst);
  float fade = 0.0f;
  if (inst->fade_pose && inst->fade_time > 0.0f && inst->fade_duration > 0.0f)
    fade = inst->fade_time / inst->fade_duration;
  float overlay = 0.0f;
  if (inst->overlay_pose && inst->overlay_time > 0.0f && inst->overlay_duration > 0.0f)
    overlay = inst->overlay_time / inst->overlay_duration;
  int face = inst->face_clip_active && inst->face_mask;
  double face_time = (double)inst->face_clip.duration * inst->face_clip_phase;
  // Every bone samples its clips at the same phase.
  const double own_time = (double)inst->own_clip_time_offset + time;
  const double own_phase = inst->own_clip_active ? anim_clip_phase(&inst->own_clip, own_time) : -1.0;
  const double face_phase = face ? anim_clip_phase(&inst->face_clip, face_time) : -1.0;
  int turning = turns && (turns->neck_angle != 0.0f || turns->head_angle != 0.0f);
  PosedNode* kept = inst->posed && inst->posed_count >= n ? inst->posed : nullptr;
  // The record's arrays, read once: the loop writes only into them, never into the record.
  const SkeletonNode* nodes = skel->nodes;
  const int own_active = inst->own_clip_active;
  const uint8_t* face_mask = inst->face_mask;
  const PoseBone* overlay_pose = inst->overlay_pose;
  const PoseBone* fade_pose = inst->fade_pose;
  PoseBone* pose = inst->pose;
  Mat4* matrices = inst->node_matrices;
  // Nodes left at rest by the clips and untouched by the fade are taken whole from the kept ones
  // (see still_node) without sampling or keying them.
  const bool still_pass = kept && !(fade > 0.0f && fade_pose);
  const PoseTurns* turned = turning ? turns : nullptr;

  for (uint32_t i = 0; i < n; i++) {
    const SkeletonNode* node = &nodes[i];
    const bool masked = face && face_mask[i] != 0;
    if (still_pass && still_node(inst, kept, node, i, own_active, own_phase, masked, turned)) {
      if (pose) pose[i] = PoseBone{{node->position[0], node->position[1], node->position[2]}, node->rotation};
      matrices[i] = kept[i].matrix;
      kept[i].unchanged = 1;
      continue;
    }
    float pos[3] = {node->position[0], node->position[1], node->position[2]};
    Quat rot = node->rotation;
    if (own_active)
      anim_clip_sample_phase_kept(&inst->own_clip, own_phase, i, pos, &rot, kept ? &kept[i].sampled : nullptr);
    if (masked) anim_clip_sample_phase(&inst->face_clip, face_phase, i, pos, &rot);
    if (node->parent < 0) root_adjust(inst, pos, &rot);

    // Masked nodes blend toward the overlay pose, the others toward the fade pose.
    float b = masked ? overlay : fade;
    const PoseBone* stored = masked ? overlay_pose : fade_pose;
    if (b > 0.0f && stored) {
      for (int a = 0; a < 3; a++) pos[a] += (stored[i].position[a] - pos[a]) * b;
      quat_slerp(&rot, &stored[i].rotation, b < 1.0f ? b : 1.0f, &rot);
    }
    if (pose) pose[i] = PoseBone{{pos[0], pos[1], pos[2]}, rot};

    Mat4* out = &matrices[i];
    const int32_t parent = node->parent >= 0 && (uint32_t)node->parent < i ? node->parent : -1;
    const bool neck = turning && (int32_t)i == turns->neck_node;
    const bool head = turning && (int32_t)i == turns->head_node;
    PoseKey key;
    bool channelled = false;
    if (kept) {
      key = PoseKey{{pos[0], pos[1], pos[2]}, rot, parent, 1u | (neck ? 2u : 0u) | (head ? 4u : 0u),
                    neck ? turns->neck_angle : 0.0f, head ? turns->head_angle : 0.0f};
      channelled = channel_turns(inst, i);
      PosedNode* k = &kept[i];
      k->unchanged = !channelled && (parent < 0 || kept[parent].unchanged) && same_key(&key, &k->key);
      if (k->unchanged) {
        *out = k->matrix;
        continue;
      }
    }

    Mat4 local;
    Vec3 p = {pos[0], pos[1], pos[2]};
    mat4_from_quat_translation_inline(&local, &p, &rot);
    apply_channels(inst, i, &local);
    if (parent >= 0)
      mat4_multiply_inline(out, &matrices[parent], &local);
    else
      *out = local;

    if (neck) {
      float c, s;
      turn_cos_sin(turns->neck_angle, &c, &s);
      for (int col = 0; col < 3; col++) {
        float x = out->m[4 * col], y = out->m[4 * col + 1];
        out->m[4 * col] = x * c - y * s;
        out->m[4 * col + 1] = x * s + y * c;
      }
    }
    if (head) {
      float c, s;
      turn_cos_sin(-turns->head_angle, &c, &s);
      Mat4 r;
      mat4_identity(&r);
      r.m[0] = c, r.m[1] = s, r.m[4] = -s, r.m[5] = c;
      mat4_multiply(out, out, &r);
    }
    if (kept) {  // a channel's turn is not in the key: such a node is made again next time
      if (channelled) key.made = 0;
      kept[i].key = key;
      kept[i].matrix = *out;
    }
  }
}

namespace {

// Room for the deferred pose of instance `index`: 0, or -1 when out of memory. Kept out of line
// so that deferring into the room there is costs no set-up.
[[gnu::noinline]] int grow_deferred(InstanceTable* table, int index) {
  int32_t cap = table->deferred_capacity ? table->deferred_capacity : 64;
  while (cap <= index) cap *= 2;
  DeferredPose* grown = (DeferredPose*)realloc(table->deferred, (size_t)cap * sizeof(DeferredPose));
  if (!grown) return -1;
  memset(grown + table->deferred_capacity, 0, (size_t)(cap - table->deferred_capacity) * sizeof(DeferredPose));
  table->deferred = grown;
  table->deferred_capacity = cap;
  return 0;
}

}  // namespace

int instance_defer_pose(InstanceTable* table, int index, double time) {
  if (!table || index < 0 || index >= table->instance_count) return -1;
  if (index >= table->deferred_capacity && grow_deferred(table, index) != 0) return -1;
  DeferredPose* d = &table->deferred[index];
  const ModelInstance* inst = &table->instances[index];
  if (inst->skeleton.bone_count > 0) {
    d->seen = *inst;
  } else {  // without nodes its items are placed from its world matrix alone (draw_item_place)
    d->seen.skeleton = inst->skeleton;
    d->seen.node_matrices = inst->node_matrices;
    d->seen.world_matrix = inst->world_matrix;
  }
  d->time = time;
  d->item_end = table->draw_item_count;
  d->nodes_due = d->seen.skeleton.bone_count > 0;
  d->items_due = 1;
  return 0;
}

void instance_settle_nodes(const InstanceTable* table, int index) {
  if (index < 0 || index >= table->deferred_capacity) return;
  DeferredPose* d = &table->deferred[index];
  if (!d->nodes_due) return;
  d->nodes_due = 0;
  instance_pose_nodes(&d->seen, d->time, nullptr);  // writes the instance's own node matrices
  if (index < table->instance_count) instance_pose_moved(&table->instances[index]);
}

void instance_settle(InstanceTable* table, int index) {
  if (!instance_items_due(table, index)) return;
  instance_settle_nodes(table, index);
  DeferredPose* d = &table->deferred[index];
  d->items_due = 0;
  for (int32_t k = 0; k < d->item_end && k < table->draw_item_count; k++)
    if (table->draw_items[k].instance == index) draw_item_place(&table->draw_items[k], &d->seen);
}

void instance_table_settle(InstanceTable* table) {
  int due = 0;
  for (int32_t i = 0; i < table->deferred_capacity && i < table->instance_count; i++) {
    DeferredPose* d = &table->deferred[i];
    if (!d->items_due) continue;
    instance_settle_nodes(table, i);
    due = 1;
  }
  if (!due) return;
  for (int32_t k = 0; k < table->draw_item_count; k++) {
    DrawItem* item = &table->draw_items[k];
    if (!instance_items_due(table, item->instance)) continue;
    const DeferredPose* d = &table->deferred[item->instance];
    if (k < d->item_end) draw_item_place(item, &d->seen);
  }
  for (int32_t i = 0; i < table->deferred_capacity && i < table->instance_count; i++) table->deferred[i].items_due = 0;
}

void draw_item_place(DrawItem* item, const ModelInstance* inst) {
  if (item->node >= 0 && (uint32_t)item->node < inst->skeleton.bone_count && inst->node_matrices)
    mat4_multiply(&item->matrix, &inst->world_matrix, &inst->node_matrices[item->node]);
  else
    item->matrix = inst->world_matrix;
}
