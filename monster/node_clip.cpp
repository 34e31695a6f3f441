/*
 * Maps the node time kept in a monster slot's graph player to a time in the model's own clip and
 * reads the clip's root there. Node time is multiplied by the node's rate and, with a clip active,
 * by the clip's length; the root readers then clamp it inside the clip. Starting a node records
 * its clip time, root position and yaw in the slot. The animation hints measure the root's turn
 * from that recorded time, so they depend on the start having run for the current node.
 */
#include "monster/node_clip.h"

#include <cmath>
#include <cstdio>

#include "common/trace.h"
#include "model/instance.h"
#include "monster/monster_slot.h"
#include "world/characters.h"
#include "world/monster_anim.h"
#include "world/world.h"

static ModelInstance* slot_instance(const MonsterSlot* slot, World* world) {
  ModelInstance* inst = nullptr;
  if (!world || !mslot_usable(&world->scene, slot->player_index, &inst)) return nullptr;
  return inst;
}

static const MoveGraphNode* node_at(const MonsterSlot* slot, int node) { return mgraph_node(&slot->graph, node); }

// The end guard is applied before the floor at zero, so a clip shorter than the guard gives 0 and
// not a negative time. Without an active clip only the floor applies.
static float clamp_clip_time(const ModelInstance* inst, float t) {
  if (inst && inst->own_clip_active && t > inst->own_clip.duration - NODE_CLIP_END_GUARD)
    t = inst->own_clip.duration - NODE_CLIP_END_GUARD;
  return t < 0.0f ? 0.0f : t;
}

// The node's time t in the instance's clip, unclamped.
static float clip_time_of(const MoveGraphNode* n, const ModelInstance* inst, float t) {
  // A missing node counts as rate 1. Node time 0.5 at rate 1 in a clip of length 3 gives 1.5.
  float ct = t * (n ? n->rate : 1.0f);
  if (inst && inst->own_clip_active) ct *= inst->own_clip.duration;
  return ct;
}

float monster_clip_time(const MonsterSlot* slot, World* world, int node, float t, int clamp) {
  ModelInstance* inst = slot_instance(slot, world);
  const float ct = clip_time_of(node_at(slot, node), inst, t);
  return clamp ? clamp_clip_time(inst, ct) : ct;
}

int monster_root_sample(const MonsterSlot* slot, World* world, float clip_time, Vec3* position, Quat* rotation) {
  ModelInstance* inst = slot_instance(slot, world);
  if (!inst || !inst->own_clip_active) return -1;
  return mslot_root_at(&world->scene, slot->player_index, clamp_clip_time(inst, clip_time), position, rotation);
}

int monster_root_span(const MonsterSlot* slot, World* world, int node, float t0, float t1, float ct[2],
                      Vec3 position[2], Quat rotation[2]) {
  const MoveGraphNode* n = node_at(slot, node);
  ModelInstance* inst = slot_instance(slot, world);
  // Both times are written before a check can fail, so the caller can use ct even when the result
  // is -1.
  ct[0] = clip_time_of(n, inst, t0);
  ct[1] = clip_time_of(n, inst, t1);
  if (!inst || !inst->own_clip_active) return -1;
  for (int k = 0; k < 2; k++)
    if (mslot_root_at(&world->scene, slot->player_index, clamp_clip_time(inst, ct[k]), &position[k], &rotation[k]) != 0)
      return -1;
  return 0;
}

void monster_start_node_clip(MonsterSlot* slot, World* world) {
  const MoveGraphNode* n = node_at(slot, slot->player.node);
  const char* node_name = n && n->name ? n->name : "?";
  const char* clip_name = n && n->clip ? n->clip : "-";
  // A failed clip start is only reported; the per-node state below is reset either way.
  if (!world || !n || !n->clip || mslot_set_clip(&world->scene, slot->player_index, n->clip) != 0)
    printf("%s: no clip %s\n", node_name, clip_name);

  Vec3 p;
  Quat q;
  // Must follow the clip start, because the conversion uses the active clip's length. The time is
  // kept unclamped; sampling clamps its own copy.
  const float start = monster_clip_time(slot, world, slot->player.node, slot->player.time, 0);
  slot->start_yaw = 0.0f;
  if (monster_root_sample(slot, world, start, &p, &q) == 0) {
    Mat3 m;
    mat3_from_quat(&q, &m);
    const int c = slot->root_axis >= 0 && slot->root_axis <= 2 ? slot->root_axis : 0;
    // Elements 3c and 3c + 1 are the x and y of column c, so the yaw is the heading of that root
    // axis in the ground plane: a column of (0, 1, 0) gives 90 degrees.
    slot->start_yaw = std::atan2(m.m[3 * c + 1], m.m[3 * c]) * DEGREES_PER_RADIAN;
  }
  slot->start_clip_time = start;
  const int sampled = monster_root_sample(slot, world, start, &p, &q) == 0;
  if (trace_on(TRACE_ROOT) && sampled) printf("  root of %s: %.2f %.2f %.2f\n", clip_name, p.x, p.y, p.z);

  slot->mode = 0;
  slot->body_adjust[0] = slot->body_adjust[1] = slot->body_adjust[2] = 0.0f;
  slot->centre_adjust[0] = slot->centre_adjust[1] = 0.0f;
  slot->attack_active = 0;
  attach_update_spider_flag(&slot->attach, n ? n->name : nullptr);
  if (n) tail_set_blend_target(&slot->tail, n->tail_target, n->blend_in);

  slot->mirrored = slot->mirror_request;
  slot->channels.mirror = slot->mirror_request;
  if (world) mslot_set_mirrored(&world->scene, slot->player_index, slot->mirror_request);

  // p is read only when the sample succeeded; otherwise the start root is the origin.
  slot->start_root[0] = sampled ? p.x : 0.0f;
  slot->start_root[1] = sampled ? p.y : 0.0f;
  slot->start_root[2] = sampled ? p.z : 0.0f;
}

float monster_clip_root_yaw_delta(const MonsterSlot* slot, World* world, float a, float b) {
  Vec3 pa, pb;
  Quat qa, qb;
  if (monster_root_sample(slot, world, a, &pa, &qa) != 0 || monster_root_sample(slot, world, b, &pb, &qb) != 0)
    return 0.0f;
  Mat3 A, B;
  mat3_from_quat(&qa, &A);
  mat3_from_quat(&qb, &B);
  // Rows 0 and 1 of a column-major 3x3: (m[r], m[3 + r], m[6 + r]).
  const float a0b1 = A.m[0] * B.m[1] + A.m[3] * B.m[4] + A.m[6] * B.m[7];
  // The two dot products are elements of the rotation that carries pose a to pose b, so the root's
  // orientation at a drops out. With A the identity and B a quarter turn about z, a0b1 is 1 and
  // a0b0 is 0, which gives 90. A turn beyond 180 degrees comes back wrapped.
  const float a0b0 = A.m[0] * B.m[0] + A.m[3] * B.m[3] + A.m[6] * B.m[6];
  return std::atan2(a0b1, a0b0) * DEGREES_PER_RADIAN;
}

void monster_animation_hints(MonsterSlot* slot, World* world) {
  if (!slot->set_up || !world) return;
  const MoveGraphNode* n = node_at(slot, slot->player.node);
  const uint32_t flags = n ? n->flags : 0;
  float turn = 0.0f;
  if (flags & 0x100) {
    const float now = monster_clip_time(slot, world, slot->player.node, slot->player.time, 0);
    turn = monster_clip_root_yaw_delta(slot, world, slot->start_clip_time, now);
  }
  // Flag bits 6 and 7 become mode bits 0 and 1, and bit 19 becomes bit 2: flags 0x80080 give 2 | 4
  // = 6.
  const uint32_t mode = ((flags >> 6) & 3) | ((flags >> 17) & 4);
  const Vec3 offset = vec3(slot->start_root[0], slot->start_root[1], slot->start_root[2]);
  instance_set_params(&world->scene, slot->player_index, mode, &offset, turn);
}

void monsters_sync_clip_time(MonsterSlot* slots, int count, World* world, double offset) {
  for (int k = 0; k < count && k < GAME_MAX_PLAYERS; k++) {
    MonsterSlot* s = &slots[k];
    ModelInstance* inst = slot_instance(s, world);
    if (!inst) continue;
    // A slot that is not set up passes its player time on as it is, with no node rate or clip
    // length applied.
    const float t = s->set_up ? monster_clip_time(s, world, s->player.node, s->player.time, 0) : s->player.time;
    // The difference is taken in double and narrowed afterwards, so a large offset is not rounded
    // first.
    inst->own_clip_time_offset = (float)(t - offset);
  }
}
