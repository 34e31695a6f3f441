/*
 * Holds a monster's feet on the ground and picks its footstep and landing effects. A plant records
 * where the forward foot stands and sets the other one up for a lift; when the model is posed, the
 * leg IK calls back, and weights and points are blended toward those records and returned in the
 * monster's own frame. Separately, the root is pulled toward the planted foot. Set-up has to come
 * before arming, because it fills the foot state and the hook, and arming is repeated to make the
 * next callback pending. The suppression switch and the lift limit are shared between monsters.
 */
#include "monster/footsteps.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/rng.h"
#include "common/trace.h"
#include "data/names.h"
#include "model/instance.h"
#include "monster/monster_slot.h"
#include "monster/node_clip.h"
#include "render/fx/effect_manager.h"
#include "world/monster_anim.h"
#include "world/water.h"
#include "world/world.h"
#include "world/world_scene.h"

namespace {

constexpr float RAD = 0.017453292f;
constexpr float PI = 3.14159265f;

int g_suppressed = 0;
float g_drag_limit = -1.0f;  // 3 x the rest height of the first monster that dragged a foot

const char* const FOOT_FX_DEFAULTS[FOOTFX_COUNT] = {"footfall.edf", "footfall_water.edf", "footfall_big.edf",
                                                    "footfall_big_water.edf"};
const char* const FOOT_FX_KEYS[FOOTFX_COUNT] = {"GroundFootStepFx", "WaterFootStepFx", "GroundImpactFx",
                                                "WaterImpactFx"};

// Compares the squared length, so the limit of 0.000001 means a speed of 0.001.
bool moving(const float v[3]) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2] >= 0.000001f; }

// The cosine and sine of a heading in degrees.
struct HeadingTurn {
  float c, s;
};
HeadingTurn heading_turn(float heading_degrees) {
  const float h = heading_degrees * RAD, c = std::cos(h), s = std::sin(h);
  return HeadingTurn{c, s};
}

// A model-space offset turned by the heading into world space.
void turn_by(const HeadingTurn& t, const float in[2], float out[2]) {
  // Both inputs are read before the first write, so in and out may be the same array.
  const float x = in[0], y = in[1];
  out[0] = x * t.c - y * t.s;
  out[1] = x * t.s + y * t.c;
}
void turn(float heading_degrees, const float in[2], float out[2]) { turn_by(heading_turn(heading_degrees), in, out); }

// Indexes into FootState::powers, one kept power per base; FOOT_POWERS has to cover them.
enum { POWER_WEIGHT_PLANTED, POWER_WEIGHT_FREE, POWER_POINT_PLANTED, POWER_POINT_FREE, POWER_ROOT };

float snap(float w) {
  if (std::fabs(w) <= 0.001f) return 0.0f;
  if (std::fabs(w - 1.0f) <= 0.001f) return 1.0f;
  return w;
}

// The leg IK's callback: the monster's feet solve the legs measured this pose.
void monster_feet_ik_callback(void* user, const FootIkRecord* record, float weights[2], Vec3 targets[2]) {
  MonsterFootIk* ik = (MonsterFootIk*)user;
  MonsterSlot* slot = ik->slot;
  World* world = ik->world;
  if (!slot || !world) return;
  // Zeroed, so without a usable instance the fade time is 0 and feet_ik_update ends a running
  // lift.
  FootIkContext c{};
  c.position[0] = slot->x;
  c.position[1] = slot->y;
  c.position[2] = slot->z;
  c.heading = slot->heading;
  c.ground = monster_ground_under(slot, world, nullptr);
  c.valid[0] = record->left_valid;
  c.valid[1] = record->right_valid;
  const Vec3* pose[2] = {&record->left_foot_position, &record->right_foot_position};
  // The rest place is the root of the leg chain, the point from which the leg's reach is measured.
  const Vec3* rest[2] = {&record->left_chain_root_position, &record->right_chain_root_position};
  for (int k = 0; k < 2; k++) {
    c.pose[k][0] = pose[k]->x;
    c.pose[k][1] = pose[k]->y;
    c.pose[k][2] = pose[k]->z;
    c.rest[k][0] = rest[k]->x;
    c.rest[k][1] = rest[k]->y;
    c.rest[k][2] = rest[k]->z;
  }
  c.reach[0] = record->left_chain_length;
  c.reach[1] = record->right_chain_length;
  ModelInstance* inst = nullptr;
  if (mslot_usable(&world->scene, slot->player_index, &inst)) {
    c.fade_left = inst->fade_time;
    c.fade_total = inst->fade_duration;
  }
  const float step = sim_get_step_time();
  // Turns the time gathered by monster_feet_arm into steps: two steps of 1/60 second since the
  // last solve give 2. Without a step time it counts as one step.
  c.steps = step > 0.0f ? ik->time / step : 1.0f;
  // Cleared once used, or the next solve would count the same time again.
  ik->time = 0.0f;
  feet_ik_update(&slot->feet, &c, weights, targets);
}

}  // namespace

void footfx_defaults(FootFxNames* names) {
  for (int i = 0; i < FOOTFX_COUNT; i++) snprintf(names->names[i], FOOT_FX_NAME_CHARS, "%s", FOOT_FX_DEFAULTS[i]);
}

// A set that exists replaces the whole table: a missing key gives an empty name, hence no effect,
// and not the default. Without a set the names stay as they were.
int footfx_from_props(FootFxNames* names, PropertySet set) {
  if (!set.data || set.offset == 0) return 0;
  int found = 0;
  for (int i = 0; i < FOOTFX_COUNT; i++) {
    const char* s = props_find_string(set, FOOT_FX_KEYS[i]);
    snprintf(names->names[i], FOOT_FX_NAME_CHARS, "%s", s ? s : "");
    found += s != nullptr;
  }
  return found;
}

// Mirroring swaps the nodes: side 0 is the left foot normally and the right foot when mirrored.
const char* foot_node_name(int side, int mirrored) {
  return (side == 0) != (mirrored != 0) ? FOOT_IK_LEFT_FOOT : FOOT_IK_RIGHT_FOOT;
}

void feet_init(FootState* feet, int drag_disabled) {
  memset(feet, 0, sizeof *feet);
  // Zero would name foot 0 as planted.
  feet->planted = -1;
  feet->drag_disabled = drag_disabled ? 1 : 0;
  // A base is the share of the old value that survives one step: 0.5 leaves a quarter after two
  // steps, 0.7 leaves 0.49, so a planted foot settles faster than a free one.
  feet->point_base_planted = 0.5f;
  feet->weight_base_planted = 0.5f;
  feet->point_base_free = 0.7f;
  feet->weight_base_free = 0.7f;
  feet->root_base = 0.7f;
  feet->drag_scale = 1.0f;
  feet->chain_length = 3;
}

void feet_configure(FootState* feet, PropertySet set, const ModelInstance* instance) {
  feet->rest_height = 0.0f;
  const Skeleton* sk = instance ? &instance->skeleton : nullptr;
  for (uint32_t i = 0; sk && sk->nodes && i < sk->bone_count; i++) {
    const SkeletonNode* n = &sk->nodes[i];
    // Node names of the monsters are compared ignoring case.
    if (!names_ends_with_nocase(n->name ? n->name : "", FOOT_IK_RIGHT_FOOT) || !n->has_bind_transform) continue;
    // The bind transform maps model space into the node's space: the node's origin lies at
    // -R^T t, whose z is minus the translation's dot product with R's third column.
    const float* m = n->bind_transform.m;
    // With no rotation and a translation z of -0.3 this gives a rest height of 0.3.
    feet->rest_height = -(m[12] * m[8] + m[13] * m[9] + m[14] * m[10]);
    break;
  }
  // A chain length of 0 turns the foot IK off: feet_ik_update then returns zero weights, and
  // monster_feet_setup leaves the hook disabled.
  if (!set.data || set.offset == 0) {
    feet->chain_length = 0;
    return;
  }
  feet->chain_length = props_find_flag(set, "Use3LinkFootIK", 0) ? 4 : 3;
  // The drag scale multiplies a foot's lift: a thousand times it is far beyond any real one.
  feet->drag_scale = props_find_float_within(set, "FootIKDragHeightScale", feet->drag_scale, -1000.0f, 1000.0f);
  // The root is pulled toward the planted foot by 1 - base^steps of the way: a base within
  // 0..1 takes at most all of it; beyond 1, or below 0 on odd steps, it would push past the foot.
  feet->root_base = props_find_float_within(set, "RTWSmoothFactor", feet->root_base, 0.0f, 1.0f);
}

void feet_set_node_flags(FootState* feet, uint32_t flags) { feet->node_flags = flags; }

void foot_release(FootState* feet, int side, int by_mirror) {
  // An out-of-range side stays out of range when swapped (2 becomes -1), so testing after the swap
  // is enough.
  if (by_mirror) side = 1 - side;
  if (side < 0 || side > 1) return;  // a foot number from the move data outside 0..1 names no foot
  FootRecord* f = &feet->feet[side];
  // The blending and smoothing flags stay set, so the IK weight fades to 0 over the next solves
  // and does not jump. The planted index is left to the caller.
  f->flags &= ~(FOOT_PLANTED | FOOT_LIFTING);
  f->target_weight = 0.0f;
}

void feet_suppress(int on) { g_suppressed = on ? 1 : 0; }
int feet_suppressed() { return g_suppressed; }
void feet_reset_drag_limit() { g_drag_limit = -1.0f; }

int foot_plant(FootState* feet, int blocked, const FootContext* c) {
  // Planting needs a standing monster in a node with one of the plant flags; a refusal leaves the
  // records untouched.
  if (blocked || g_suppressed || !(c->node_flags & FOOT_PLANT_NODES) || moving(c->velocity)) return -1;
  // Distance of a foot in front of the monster's position, measured along its facing.
  auto along = [&](int k) {
    return (c->foot[k][0] - c->position[0]) * c->facing[0] + (c->foot[k][1] - c->position[1]) * c->facing[1];
  };
  // On a tie foot 0 is planted.
  const int ahead = along(1) > along(0) ? 1 : 0;
  // The context's feet follow the mirroring, but record 0 stays the left leg for the IK. Mirrored,
  // context foot 0 is the right node, so its record is 1.
  const int rec = c->mirrored ? 1 - ahead : ahead;
  FootRecord* p = &feet->feet[rec];
  p->flags |= FOOT_PLANTED;
  p->target_weight = 1.0f;
  p->plant[0] = c->foot[ahead][0];
  p->plant[1] = c->foot[ahead][1];
  // The height comes from ground and rest height, not from the posed foot, which may be in the
  // air.
  p->plant[2] = c->ground + feet->rest_height;

  FootRecord* d = &feet->feet[1 - rec];
  if (feet->drag_disabled) {
    d->target_weight = 0.0f;
  } else {
    d->target_weight = 1.0f;
    float g = 0.0f;
    if (c->rest_valid) {
      // Where the dragged foot would rest beside the planted one.
      const float diff[2] = {c->rest[1 - ahead][0] - c->rest[ahead][0], c->rest[1 - ahead][1] - c->rest[ahead][1]};
      // Recovers the heading from facing = (-sin h, cos h): a facing of (-1, 0) gives atan2(1, 0),
      // which is 90 degrees.
      const float heading = std::atan2(-c->facing[0], c->facing[1]) / RAD;
      float off[2];
      turn(heading, diff, off);
      const float dx = c->foot[1 - ahead][0] - (p->plant[0] + off[0]);
      const float dy = c->foot[1 - ahead][1] - (p->plant[1] + off[1]);
      // The lift is a third of the way the foot has to travel: 0.6 gives about 0.2, before limit
      // and scale.
      g = 0.333f * std::sqrt(dx * dx + dy * dy);
    }
    // Fixed by the first dragged foot and then used for later monsters as well: a rest height of
    // 0.2 caps the unscaled lift at 0.6.
    if (g_drag_limit < 0.0f) g_drag_limit = 3.0f * feet->rest_height;
    d->lift_height = std::fmin(g, g_drag_limit) * feet->drag_scale;
    // Clearing the planted flag leaves one foot planted at most and sends this one down the
    // lifting branch of feet_ik_update.
    d->flags = (d->flags & ~FOOT_PLANTED) | FOOT_LIFTING;
  }
  feet->planted = rec;
  return rec;
}

int footstep_fx(const FootFxNames* names, int side, const FootContext* c, FootFxRequest* out) {
  // A foot number from the move data outside 0..1 names no foot.
  if (g_suppressed || moving(c->velocity) || side < 0 || side > 1) return 0;
  const char* name = names->names[c->in_water ? FOOTFX_WATER_STEP : FOOTFX_GROUND_STEP];
  if (!name[0]) return 0;
  // Points into the names table, which has to outlive the request.
  out->name = name;
  out->position[0] = c->foot[side][0];
  out->position[1] = c->foot[side][1];
  out->position[2] = c->in_water ? c->water_level : c->ground;
  out->in_water = c->in_water ? 1 : 0;
  // Position and side follow the context's order, while the reported foot is the leg's record
  // index.
  out->foot = c->mirrored ? 1 - side : side;
  return 1;
}

// Suppression and velocity are not tested here, unlike in footstep_fx; an empty name is what
// prevents the effect.
int landing_fx(const FootFxNames* names, const float point[3], float ground_z, int in_water, float water_z,
               FootFxRequest* out) {
  const char* name = names->names[in_water ? FOOTFX_WATER_IMPACT : FOOTFX_GROUND_IMPACT];
  if (!name[0]) return 0;
  out->name = name;
  out->position[0] = point[0];
  out->position[1] = point[1];
  out->position[2] = in_water ? water_z : ground_z;
  out->in_water = in_water ? 1 : 0;
  out->foot = 2;
  return 1;
}

int feet_root_pull(FootState* feet, uint32_t node_flags, const float foot_positions[2][3], float position[3],
                   float heading, float steps) {
  if (g_suppressed || feet->planted < 0 || feet->planted > 1) return 0;
  const FootRecord* f = &feet->feet[feet->planted];
  // The pull works in a node without plant flags while the record is still planted. In other
  // cases, or within 0.001 of the plant, control falls through and the index is forgotten.
  if (!(node_flags & FOOT_PLANT_NODES) && (f->flags & FOOT_PLANTED)) {
    float at[2];
    // The foot comes in model space; turned by the heading and moved by the position it can be
    // compared with the plant in the world.
    turn(heading, foot_positions[feet->planted], at);
    const float dx = f->plant[0] - (at[0] + position[0]);
    const float dy = f->plant[1] - (at[1] + position[1]);
    if (std::sqrt(dx * dx + dy * dy) > 0.001f) {
      // With base 0.7 and two steps, k is 1 - 0.49 = 0.51, so about half the gap is closed. Using
      // the step count keeps the pull alike when steps are lumped together.
      const float k = 1.0f - pow_memo(&feet->powers[POWER_ROOT], feet->root_base, steps);
      position[0] += k * dx;
      position[1] += k * dy;
      return 1;
    }
  }
  feet->planted = -1;
  return 0;
}

void feet_ik_update(FootState* feet, const FootIkContext* c, float weights[2], Vec3 targets[2]) {
  // Cleared first, so an early return or an invalid leg yields weight 0.
  for (int k = 0; k < 2; k++) {
    weights[k] = 0.0f;
    targets[k] = Vec3{0.0f, 0.0f, 0.0f};
  }
  if (feet->chain_length == 0) return;
  const float steps = c->steps > 0.0f ? c->steps : 1.0f;
  if (!c->valid[0] && !c->valid[1]) return;
  // Both legs turn by the same heading, into the world and back.
  const HeadingTurn into_world = heading_turn(c->heading), into_model = heading_turn(-c->heading);
  float target[2][3] = {};
  for (int k = 0; k < 2; k++) {
    if (!c->valid[k]) continue;
    FootRecord* f = &feet->feet[k];
    const bool planted = f->flags & FOOT_PLANTED;
    // Skipped on a leg's first solve; the second loop starts the weight at its target and sets the
    // flag.
    if (f->flags & FOOT_BLENDING) {
      const float g = planted ? pow_memo(&feet->powers[POWER_WEIGHT_PLANTED], feet->weight_base_planted, steps)
                              : pow_memo(&feet->powers[POWER_WEIGHT_FREE], feet->weight_base_free, steps);
      // Planted with base 0.5, a weight going from 0 to 1 passes 0.5 and 0.75 on single steps.
      f->weight = snap((1.0f - g) * f->target_weight + g * f->weight);
    }
    float* t = target[k];
    if (planted) {
      t[0] = f->plant[0];
      t[1] = f->plant[1];
      // Uses the ground under the monster at this solve, so the foot follows a change of height.
      t[2] = c->ground + feet->rest_height;
      float rp[2];
      turn_by(into_world, c->rest[k], rp);
      const float place[3] = {rp[0] + c->position[0], rp[1] + c->position[1], c->position[2] + c->rest[k][2]};
      const float d[3] = {t[0] - place[0], t[1] - place[1], t[2] - place[2]};
      const float l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      // A plant beyond the leg's reach is drawn back along the line to the leg's root: reach 0.9
      // at distance 1.2 scales the offset by 0.75. Testing l guards the division.
      if (l > c->reach[k] && l > 0.0f)
        for (int i = 0; i < 3; i++) t[i] = place[i] + d[i] * (c->reach[k] / l);
    } else {
      float pp[2];
      // A free foot aims at its own posed place, so the IK adds nothing but the lift and the
      // smoothing lag.
      turn_by(into_world, c->pose[k], pp);
      t[0] = pp[0] + c->position[0];
      t[1] = pp[1] + c->position[1];
      t[2] = c->position[2] + c->pose[k][2];
      if (f->flags & FOOT_LIFTING) {
        // The lift lasts as long as the cross-fade; afterwards the target weight of 0 lets the
        // blend hand the foot back to the animation.
        if (c->fade_left <= 0.0f) {
          f->flags &= ~FOOT_LIFTING;
          f->target_weight = 0.0f;
        } else {
          // The share runs from 0 to 1 over the fade, making the sine an arc: with 0.1 of 0.2
          // seconds left it is 0.5 and the foot gets its full lift height.
          const float share = c->fade_total > 0.0f ? 1.0f - c->fade_left / c->fade_total : 1.0f;
          const float lift = c->ground + feet->rest_height + std::sin(share * PI) * f->lift_height;
          // The arc is a lower bound; a pose that holds the foot higher wins.
          if (t[2] < lift) t[2] = lift;
        }
      }
    }
    if (f->flags & FOOT_SMOOTHING) {
      const float l = planted ? pow_memo(&feet->powers[POWER_POINT_PLANTED], feet->point_base_planted, steps)
                              : pow_memo(&feet->powers[POWER_POINT_FREE], feet->point_base_free, steps);
      // Smoothing happens in world space, so a planted point is not carried along when the monster
      // moves or turns.
      for (int i = 0; i < 3; i++) f->smoothed[i] = l * (f->smoothed[i] - t[i]) + t[i];
    }
  }
  for (int k = 0; k < 2; k++) {
    if (!c->valid[k]) continue;
    FootRecord* f = &feet->feet[k];
    if (!(f->flags & FOOT_BLENDING)) {
      f->weight = f->target_weight;
      f->flags |= FOOT_BLENDING;
    }
    // The first solve starts at the target itself; blending from the zeroed point would pull the
    // foot in from the world origin.
    if (!(f->flags & FOOT_SMOOTHING)) {
      for (int i = 0; i < 3; i++) f->smoothed[i] = target[k][i];
      f->flags |= FOOT_SMOOTHING;
    }
    // Into the monster's frame: turned back by the heading.
    const float rel[2] = {f->smoothed[0] - c->position[0], f->smoothed[1] - c->position[1]};
    float local[2];
    turn_by(into_model, rel, local);
    targets[k] = Vec3{local[0], local[1], f->smoothed[2] - c->position[2]};
    weights[k] = f->weight;
  }
}

void monster_feet_setup(MonsterSlot* slot, World* world, PropertySet misc) {
  footfx_defaults(&slot->foot_fx);
  // Has to precede feet_configure, which relies on these defaults and would otherwise have its
  // results wiped.
  feet_init(&slot->feet, props_find_flag(misc, "DisableFootDrag", 0));
  ModelInstance* inst = nullptr;
  MonsterAnimSlot* row = world ? mslot_usable(&world->scene, slot->player_index, &inst) : nullptr;
  // Without a usable model the feet_init values stand, including a chain length of 3.
  if (inst) feet_configure(&slot->feet, misc, inst);
  MonsterFootIk* ik = &slot->foot_ik;
  memset(ik, 0, sizeof *ik);
  // Taken after feet_configure, which decides the chain length.
  ik->record.mode = slot->feet.chain_length;
  ik->record.callback = monster_foot_ik_targets;
  ik->record.user_data = &ik->hook;
  ik->hook.enabled = slot->feet.chain_length != 0;
  ik->hook.legs = monster_feet_ik_callback;
  ik->hook.feet = ik;
  ik->slot = slot;
  ik->world = world;
  if (row) row->foot_ik = nullptr;  // pointed at again by the first step
}

void monster_feet_arm(MonsterSlot* slot, World* world, float dt) {
  ModelInstance* inst = nullptr;
  MonsterAnimSlot* row = mslot_usable(&world->scene, slot->player_index, &inst);
  if (!row) return;
  MonsterFootIk* ik = &slot->foot_ik;
  // Adds up over steps without a solve; the callback turns the sum into a step count and clears
  // it.
  ik->time += dt;
  // The record and hook hold pointers into the slot itself, which a copy of the slot would carry
  // over unchanged; setting them here keeps them on this slot.
  ik->slot = slot;
  ik->world = world;
  ik->record.callback = monster_foot_ik_targets;
  ik->record.user_data = &ik->hook;
  ik->hook.legs = monster_feet_ik_callback;
  ik->hook.feet = ik;
  ik->hook.pending = 1;
  row->foot_ik = &ik->record;
}

int monster_foot_effect(World* world, const FootFxRequest* request) {
  // The manager must exist; monster_landing_effect checks for it before calling.
  EffectManager* fx = world->effect_manager;
  const EffectHandle h = fx_start_persistent(fx, request->name, request->position, nullptr, 1.0f);
  // A negative handle means that nothing was started, so there is nothing to stop.
  if (h < 0) return 0;
  if (!fx_is_looping(fx, h)) {
    fx_set_block_owned(fx, h, 1);
    return 1;
  }
  fx_kill(fx, h);
  if (trace_on(TRACE_ALL)) printf("  foot effect %s loops: not started\n", request->name);
  return 0;
}

void monster_landing_effect(MonsterSlot* slot, World* world, float ground) {
  if (!world->effect_manager) return;
  float point[3] = {slot->x, slot->y, slot->z};
  Mat4 spine;
  // The effect goes under the spine when that node is found, else under the monster's position.
  // landing_fx replaces the height by ground or water level.
  if (mslot_node_matrix(&world->scene, slot->player_index, "Bip01 Spine1", &spine) == 0)
    for (int i = 0; i < 3; i++) point[i] = spine.m[12 + i];
  const int water = monster_water_index(slot, world);
  const float water_z = water >= 0 ? water_base_level(world->scene.water[water]) : 0.0f;
  FootFxRequest r;
  if (!landing_fx(&slot->foot_fx, point, ground, water >= 0, water_z, &r)) return;
  monster_foot_effect(world, &r);
  if (trace_on(TRACE_ALL)) printf("  landing %s at %.1f %.1f %.1f%c", r.name, r.position[0], r.position[1], r.position[2], '\n');
}

void monster_feet_adjust(MonsterSlot* slot, World* world, uint32_t node_flags, float steps) {
  ModelInstance* inst = nullptr;
  // Testing the planted index first spares the bone evaluation when no foot holds.
  if (slot->feet.planted < 0 || !mslot_usable(&world->scene, slot->player_index, &inst)) return;
  // The feet where the node's clip has them now.
  const double t = monster_clip_time(slot, world, slot->player.node, slot->player.time, 1);
  // Left then right regardless of mirroring, because the planted index counts the leg records. If
  // either bone is missing, the monster is not moved.
  float feet[2][3];
  if (skel_bone_world(inst, t, FOOT_IK_LEFT_FOOT, feet[0]) != 0 ||
      skel_bone_world(inst, t, FOOT_IK_RIGHT_FOOT, feet[1]) != 0)
    return;
  float position[3] = {slot->x, slot->y, slot->z};
  if (feet_root_pull(&slot->feet, node_flags, feet, position, slot->heading, steps)) {
    slot->x = position[0];
    slot->y = position[1];
  }
}

void monster_feet_release(MonsterSlot* slot) {
  if (slot->feet.planted < 0) return;
  monster_feet_let_go(slot);
}

void monster_feet_let_go(MonsterSlot* slot) {
  foot_release(&slot->feet, 0, 0);
  foot_release(&slot->feet, 1, 0);
  slot->feet.planted = -1;
}

void monster_foot_context(MonsterSlot* slot, World* world, FootContext* c) {
  *c = FootContext{};
  WorldScene* scene = &world->scene;
  Mat4 root;
  float sh, ch;
  sincos_cache(&slot->heading_trig, mat4_degrees_to_radians(slot->heading), &sh, &ch);
  mat4_from_z_turn(&root, slot->x, slot->y, slot->z, ch, sh);
  // Scales the three axes and leaves the translation alone, so the monster stays in its place.
  if (slot->scale != 1.0f)
    for (int col = 0; col < 3; col++)
      for (int r = 0; r < 3; r++) root.m[4 * col + r] *= slot->scale;
  for (int k = 0; k < 2; k++) {
    Mat4 m;
    const char* node = foot_node_name(k, slot->mirrored);
    const bool found = mslot_node_matrix_at(scene, slot->player_index, node, &root, &m) == 0;
    c->foot[k][0] = found ? m.m[12] : slot->x;
    c->foot[k][1] = found ? m.m[13] : slot->y;
    c->foot[k][2] = found ? m.m[14] : slot->z;
  }
  c->position[0] = slot->x;
  c->position[1] = slot->y;
  c->position[2] = slot->z;
  float fs, fc;
  sincos_cache(&slot->heading_trig, slot->heading * RAD, &fs, &fc);
  // Heading 0 faces (0, 1) and heading 90 faces (-1, 0); foot_plant relies on this form to recover
  // the heading.
  c->facing[0] = -fs;
  c->facing[1] = fc;
  // Steering counts as movement too, so foot_plant and footstep_fx refuse while the sum is not
  // near zero.
  for (int i = 0; i < 3; i++) c->velocity[i] = slot->velocity[i] + slot->steer_velocity[i];
  c->ground = monster_ground_under(slot, world, nullptr);
  const int water = monster_water_index(slot, world);
  c->in_water = water >= 0;
  c->water_level = water >= 0 ? water_base_level(scene->water[water]) : 0.0f;
  const int node = slot->player.node;
  // A node index outside the graph gives no flags, which makes foot_plant refuse.
  c->node_flags = slot->graph.nodes && node >= 0 && node < slot->graph.node_count ? slot->graph.nodes[node].flags : 0;
  c->mirrored = slot->mirrored;
  // The bind positions use the same mirrored names as the posed feet, so the offsets in foot_plant
  // compare like with like. If one is missing, rest_valid is 0 and a dragged foot gets no lift
  // height.
  ModelInstance* inst = nullptr;
  if (mslot_usable(scene, slot->player_index, &inst))
    c->rest_valid = skel_bone_world(inst, 0.0, foot_node_name(0, slot->mirrored), c->rest[0]) == 0 &&
                    skel_bone_world(inst, 0.0, foot_node_name(1, slot->mirrored), c->rest[1]) == 0;
}
