/*
 * Finds the world placement of named points on a monster's body and keeps effects attached to
 * them. A lookup combines a helper's local transform with its skeleton node's matrix, and
 * matrix_to_position_axes turns the result into the position and unit axes the effect calls take.
 * Started effects leave their handles in the slot, and monster_attached_effects_follow moves them
 * with the body and forgets script and node effects that have ended. Gags, run by name or by
 * timer, use the same path for their effects.
 */
#include "monster/monster_nodes.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/trace.h"
#include "data/names.h"
#include "model/instance.h"
#include "monster/faces.h"
#include "monster/health.h"
#include "monster/monster_slot.h"
#include "render/fx/effect_manager.h"
#include "world/monster_anim.h"
#include "world/object_sounds.h"
#include "world/world.h"

namespace {

constexpr float GAG_LIFT = 20.0f;  // vertical speed a fart adds

// The world matrix of a helper: its node's world matrix times its local transform.
int helper_world_matrix(MonsterSlot* slot, World* world, int node, const float transform[12], Mat4* out) {
  ModelInstance* inst = nullptr;
  if (!mslot_usable(&world->scene, slot->player_index, &inst)) return -1;
  // The cast comes after the sign test, so a negative node is not compared as a huge unsigned
  // number.
  if (node < 0 || (uint32_t)node >= inst->skeleton.bone_count) return -1;
  const char* name = inst->skeleton.nodes[node].name;
  Mat4 node_matrix;
  // The matrix is looked up by name, so a node without a name counts as not found.
  if (!name || !name[0] || mslot_node_matrix(&world->scene, slot->player_index, name, &node_matrix) != 0) return -1;
  Mat4 local;
  mat4_identity(&local);
  // The transform holds four columns of three floats, the axes and then the translation:
  // transform[9..11] lands in m[12..14]. The identity supplies the fourth row.
  for (int c = 0; c < 4; c++)
    for (int r = 0; r < 3; r++) local.m[4 * c + r] = transform[3 * c + r];
  mat4_multiply(out, &node_matrix, &local);
  return 0;
}

// A named helper, else a skeleton node of that name.
int node_matrix(MonsterSlot* slot, World* world, const char* node, Mat4* out) {
  if (monster_find_node(slot, world, node, out) == 0) return 0;
  return mslot_node_matrix(&world->scene, slot->player_index, node, out);
}

}  // namespace

// Scale is removed from the axes but not from the position. An axis shorter than 1e-6 is replaced
// by the matching unit axis, which avoids a division by zero.
void matrix_to_position_axes(const Mat4* matrix, float position[3], float axes[9]) {
  for (int c = 0; c < 3; c++) {
    const float* a = &matrix->m[4 * c];
    const float l = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    for (int r = 0; r < 3; r++) axes[3 * c + r] = l < 1e-6f ? (r == c ? 1.0f : 0.0f) : a[r] / l;
  }
  for (int r = 0; r < 3; r++) position[r] = matrix->m[12 + r];
}

// The first helper whose name ends with the suffix decides the result: if its matrix fails, no
// later match is tried.
int monster_find_node(MonsterSlot* slot, World* world, const char* suffix, Mat4* out) {
  if (!slot || !world || !suffix || !slot->set_up) return -1;
  const MoveGraph* g = &slot->graph;
  for (int i = 0; i < g->named_helper_count; i++) {
    const NamedHelper* h = &g->named_helpers[i];
    if (!h->name || !names_ends_with_nocase(h->name, suffix)) continue;
    // A mirrored monster uses the partner helper instead; a partner index out of range keeps the
    // one found by name.
    if (slot->mirrored && h->mirror >= 0 && h->mirror < g->named_helper_count) h = &g->named_helpers[h->mirror];
    return helper_world_matrix(slot, world, h->node, h->transform, out);
  }
  return -1;
}

int monster_lift_point(MonsterSlot* slot, World* world, Mat4* out) {
  if (!slot || !world || !out) return -1;
  const char* name = slot->lift_node_name[0] ? slot->lift_node_name : nullptr;
  // Tries the slot's own name as a helper, then that name (or "Lift_Node") as a skeleton node,
  // then the right-hand helper. The && chain stops at the first success, so out holds that matrix.
  if (!(name && monster_find_node(slot, world, name, out) == 0) &&
      mslot_node_matrix(&world->scene, slot->player_index, name ? name : "Lift_Node", out) != 0 &&
      monster_find_node(slot, world, "Helper R Hand", out) != 0)
    return -1;
  // The held thing takes the point's axes without its scale.
  for (int c = 0; c < 3; c++) {
    float* a = &out->m[4 * c];
    const float l = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    if (l > 1e-6f)
      for (int r = 0; r < 3; r++) a[r] /= l;
  }
  return 0;
}

// On failure position and axes stay unwritten, so callers must check the result before using them.
int monster_helper_matrix(MonsterSlot* slot, World* world, int number, float position[3], float axes[9]) {
  if (!slot || !world || !slot->set_up) return -1;
  const HelperPoint* h = mdata_helper_point(&slot->graph, number, 0);
  Mat4 m;
  if (!h || helper_world_matrix(slot, world, h->node, h->transform, &m) != 0) return -1;
  matrix_to_position_axes(&m, position, axes);
  return 0;
}

void monster_start_node_effect(MonsterSlot* slot, World* world, const char* effect, const char* node) {
  if (!slot || !world || !world->effect_manager || !effect || !node) return;
  Mat4 m;
  // Stays -1 when the node is not found, which the trace then shows as the handle.
  EffectHandle h = -1;
  if (node_matrix(slot, world, node, &m) == 0) {
    float position[3], axes[9];
    matrix_to_position_axes(&m, position, axes);
    h = fx_start_attached(world->effect_manager, effect, position, axes, 1.0f);
    // A full list leaves a one-shot where it started; a looping one is stopped at once, since
    // nothing could stop it later.
    if (h >= 0 && slot->node_effect_count < MONSTER_NODE_EFFECTS) {
      // The node's name is kept with the handle because monster_node_effects_follow looks the node
      // up again in each step.
      NodeEffect* e = &slot->node_effects[slot->node_effect_count++];
      e->handle = h;
      snprintf(e->node, sizeof e->node, "%s", node);
    } else if (h >= 0 && fx_is_looping(world->effect_manager, h)) {
      fx_kill(world->effect_manager, h);
    }
  }
  if (trace_on(TRACE_ALL)) printf("  effect %s on %s -> %d\n", effect, node, h);
}

void monster_stop_node_effects(MonsterSlot* slot, World* world) {
  for (int i = 0; i < slot->node_effect_count && i < MONSTER_NODE_EFFECTS; i++)
    if (world && world->effect_manager) fx_stop(world->effect_manager, slot->node_effects[i].handle);
  slot->node_effect_count = 0;
}

void monster_do_fart(MonsterSlot* slot, World* world) {
  if (!slot) return;
  monster_set_face(slot, world, "Expression_Smile", 0, 0, 1);
  monster_start_node_effect(slot, world, "Fart", "fxNode_Fart");
  // Added to the vertical speed rather than set, so two farts in one step add 40.
  slot->velocity[2] += GAG_LIFT;
}

// Names must match exactly, case included; any other gag does nothing.
void monster_do_gag(MonsterSlot* slot, World* world, const char* gag) {
  if (!slot || !gag) return;
  if (strcmp(gag, "doFart") == 0) {
    monster_do_fart(slot, world);
  } else if (strcmp(gag, "doBarf") == 0) {
    monster_start_node_effect(slot, world, "Barf", "fxNode_Belch");
  } else if (strcmp(gag, "doCatSound") == 0) {
    const float at[3] = {slot->x, slot->y, slot->z};
    world_play_sound_on_object(world, WOBJ_MONSTER, slot->player_index, "Cat_1", 0, at);
  }
}

// A timer at 0 is idle. One with 0.05 left and a dt of 0.1 passes zero, is set back to 0 and fires
// once; timers that end in the same step each fire.
void monster_gag_timers_step(MonsterSlot* slot, World* world, float dt) {
  for (int i = 0; i < MONSTER_GAG_TIMERS; i++) {
    if (slot->gag_timers[i] <= 0.0f) continue;
    slot->gag_timers[i] -= dt;
    if (slot->gag_timers[i] > 0.0f) continue;
    slot->gag_timers[i] = 0.0f;
    monster_do_fart(slot, world);
  }
}

void monster_node_effects_follow(MonsterSlot* slot, World* world) {
  EffectManager* fx = world->effect_manager;
  if (!fx) return;
  // The count is brought within the array first, since the removal below reads the last entry
  // through it.
  if (slot->node_effect_count > MONSTER_NODE_EFFECTS) slot->node_effect_count = MONSTER_NODE_EFFECTS;
  for (int i = 0; i < slot->node_effect_count;) {
    NodeEffect* e = &slot->node_effects[i];
    // The last entry fills the gap, so i stays put to check it too: with three entries and the
    // first ended, the third moves to index 0 and the count becomes 2. The order of the list is
    // not kept.
    if (!fx_is_alive(fx, e->handle)) {
      *e = slot->node_effects[--slot->node_effect_count];
      continue;
    }
    Mat4 m;
    if (node_matrix(slot, world, e->node, &m) == 0) {
      float position[3], axes[9];
      matrix_to_position_axes(&m, position, axes);
      fx_attach(fx, e->handle, position, axes);
    }
    i++;
  }
}

void monster_stop_fire_effects(MonsterSlot* slot, World* world) {
  // The handles are meaningful only in state 2; in state 1 nothing has been started yet.
  if (slot->fire_state == 2 && world && world->effect_manager)
    for (int32_t h : slot->fire_effects)
      if (h >= 0) fx_stop(world->effect_manager, h);
  slot->fire_state = 0;
}

// The fire-breathing monster's fire at its mouth and the glow of its eyes, started once armed
// and kept on their nodes.
static void fire_effects_follow(MonsterSlot* slot, World* world) {
  static const char* const NODES[3] = {"FxFire", "FxFireEyeL", "FxFireEyeR"};
  static const char* const EFFECTS[3] = {"Brask_Fire", "Glowing_Eyeball", "Glowing_Eyeball"};
  static const float IDENTITY[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  if (slot->fire_state != 1 && slot->fire_state != 2) return;
  ModelInstance* inst = nullptr;
  // Leaving here keeps state 1, so an armed fire is tried again in the next step once the model is
  // usable.
  if (!mslot_usable(&world->scene, slot->player_index, &inst)) return;
  EffectManager* fx = world->effect_manager;
  // All handles are cleared before the loop, because a node that is not found skips its start and
  // would otherwise keep an old handle.
  if (slot->fire_state == 1)
    for (int32_t& h : slot->fire_effects) h = -1;
  for (int i = 0; i < 3; i++) {
    Mat4 m;
    if (node_matrix(slot, world, NODES[i], &m) != 0) continue;
    float position[3], axes[9];
    matrix_to_position_axes(&m, position, axes);
    if (slot->fire_state == 1) {
      slot->fire_effects[i] = fx_start_persistent(fx, EFFECTS[i], position, nullptr, 1.0f);
      if (trace_on(TRACE_ALL))
        printf("  effect %s on %s at %.2f %.2f %.2f -> %d\n", EFFECTS[i], NODES[i], position[0], position[1],
               position[2], slot->fire_effects[i]);
    }
    // The mouth fire turns with its node, while the eye glows follow in position alone and keep
    // fixed axes.
    if (slot->fire_effects[i] >= 0) fx_attach(fx, slot->fire_effects[i], position, i == 0 ? axes : IDENTITY);
  }
  // Effects are started in state 1 only, so this step keeps the next one from starting them again.
  slot->fire_state = 2;
}

void monster_attached_effects_follow(MonsterSlot* slot, World* world) {
  EffectManager* fx = world->effect_manager;
  if (!fx) return;
  for (int n = 0; n < MONSTER_SCRIPT_EFFECTS; n++) {
    // Bit n of script_effect_live belongs to script_effects[n] and script_effect_points[n], so the
    // mask limits the count to 32.
    const uint32_t bit = 1u << n;
    if (!(slot->script_effect_live & bit)) continue;
    if (!fx_is_alive(fx, slot->script_effects[n])) {
      // Clearing the bit ends the following, so a finished effect's handle is not used again.
      slot->script_effect_live &= ~bit;
      continue;
    }
    float position[3], axes[9];
    // If the helper point cannot be found, the effect stays live at its last place and is tried
    // again in the next step.
    if (monster_helper_matrix(slot, world, slot->script_effect_points[n], position, axes) == 0)
      fx_attach(fx, slot->script_effects[n], position, axes);
  }
  // These three run after the manager check above, which fire_effects_follow relies on because it
  // does not test the manager itself.
  monster_rage_effect_follow(slot, world);
  fire_effects_follow(slot, world);
  monster_node_effects_follow(slot, world);
}
