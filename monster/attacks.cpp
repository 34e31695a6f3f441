#include "monster/attacks.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "building/adornments.h"
#include "building/buildings.h"
#include "common/trace.h"
#include "military/unit_hits.h"
#include "military/unit_queries.h"
#include "military/units.h"
#include "model/instance.h"
#include "monster/bot_perception.h"
#include "monster/monster_nodes.h"
#include "monster/monster_slot.h"
#include "monster/monster_step.h"
#include "render/fx/effect_manager.h"
#include "world/monster_anim.h"
#include "world/world.h"

namespace {

constexpr float RAD = 0.017453292f;
constexpr int MAX_SUMMARIES = 64;

int definition_count(const MonsterSlot* s) {
  return s->graph.attack_count < MONSTER_ATTACK_RECORDS ? s->graph.attack_count : MONSTER_ATTACK_RECORDS;
}

bool definition_holds(const MonsterSlot* s, int j, int node) {
  const int n = s->graph.attack_node_counts[j];
  for (int k = 0; k < n && k < MDATA_ATTACK_NODES; k++)
    if (s->graph.attack_nodes[j][k] == node) return true;
  return false;
}

// The monster's model instance, null when it has no row in the world.
const ModelInstance* instance_of(const MonsterSlot* s, const World* w) {
  if (!w) return nullptr;
  ModelInstance* inst = nullptr;
  if (!mslot_usable(const_cast<WorldScene*>(&w->scene), s->player_index, &inst)) return nullptr;
  return inst;
}

}  // namespace

int monster_sphere_point(const ModelInstance* inst, const BodySphere* b, int mirrored, const Mat4* frame,
                         float out[3]) {
  if (b->node < 0 || (uint32_t)b->node >= inst->skeleton.bone_count || !inst->node_matrices) return 0;
  const float* m = inst->node_matrices[b->node].m;
  float p[3];
  for (int r = 0; r < 3; r++) p[r] = m[r] * b->x + m[4 + r] * b->y + m[8 + r] * b->z + m[12 + r];
  if (mirrored) p[0] = -p[0];
  const float* w = frame->m;
  for (int r = 0; r < 3; r++) out[r] = w[r] * p[0] + w[4 + r] * p[1] + w[8 + r] * p[2] + w[12 + r];
  return 1;
}

void monster_actions_reset(MonsterSlot* slot) {
  monster_energy_init(&slot->energy_state);
  std::memset(slot->attacks, 0, sizeof slot->attacks);
  slot->attack_active = slot->attack_serial = 0;
  for (int i = 0; i < MONSTER_SCRIPT_EFFECTS; i++) slot->script_effects[i] = slot->script_effect_points[i] = -1;
  slot->script_effect_live = 0;
  for (float& t : slot->gag_timers) t = 0.0f;
  slot->human_form = 0;
  slot->previous_centre_count = 0;
  slot->burst_counter = 0;
  slot->debug_sphere_first = slot->debug_sphere_added = 0;
}

void monster_attack_event(MonsterSlot* slot, const MoveEvent* e) {
  if (e->values[0] != 0.0f) {
    slot->attack_active |= e->value;
    slot->attack_serial++;
    for (int j = 0; j < MONSTER_ATTACK_RECORDS; j++) {
      if (!(e->value & (1u << j))) continue;
      AttackRecord* r = &slot->attacks[j];
      r->strength = e->values[1];
      r->distance = e->values[2];
      r->time = e->values[3];
      r->level = e->words[2].i;
      r->side_mask = e->words[0].i;
      r->target_mask = e->words[1].i;
      r->hit_mask = 0;
      r->definition_bits = e->value;
      r->serial = slot->attack_serial;
      r->kind = e->words[3].i;
      r->side = e->words[4].i;
      r->launch_angle = e->words[5].f;
      r->turn = e->words[6].f;
      for (int k = 0; k < 4; k++) r->overrides[k] = e->words[7 + k].i;
    }
  } else {
    slot->attack_active &= ~e->value;
  }
  if (trace_on(TRACE_ALL))
    std::printf("  attack %x %s (%g %g %g)\n", e->value, e->values[0] != 0.0f ? "on" : "off", e->values[1],
                e->values[2], e->values[3]);
}

int monster_attack_for_node(const MonsterSlot* slot, int node) {
  int best = -1;
  for (int j = 0; j < definition_count(slot); j++) {
    if (!(slot->attack_active & (1u << j)) || slot->graph.attack_node_counts[j] <= 0) continue;
    if (!definition_holds(slot, j, node)) continue;
    if (best < 0 || slot->attacks[j].serial > slot->attacks[best].serial) best = j;
  }
  return best;
}

int monster_collision_spheres(const MonsterSlot* slot, const World* world, float (*out)[4], int n) {
  if (!slot->graph.spheres) return 0;
  const ModelInstance* inst = instance_of(slot, world);
  if (!inst) return 0;
  int count = 0;
  for (int k = 0; k < slot->graph.sphere_count && count < n; k++) {
    const BodySphere* b = &slot->graph.spheres[k];
    if (!monster_sphere_point(inst, b, slot->mirrored, &inst->world_matrix, out[count])) continue;
    out[count][3] = b->radius;
    count++;
  }
  return count;
}

void monsters_apply_attacks(MonsterSlot* slots, int count, World* world, int keep_spheres) {
  RenderScene* rs = &world->scene.render;
  rs->debug_sphere_count = 0;
  for (int i = 0; i < count; i++) {
    MonsterSlot* s = &slots[i];
    if (!s->set_up) continue;
    s->debug_sphere_first = rs->debug_sphere_count;
    const ModelInstance* inst = s->attack_active ? instance_of(s, world) : nullptr;
    for (int k = 0; inst && k < s->graph.sphere_count && rs->debug_sphere_count < RENDER_MAX_DEBUG_SPHERES; k++) {
      const BodySphere* b = &s->graph.spheres[k];
      const int attack = monster_attack_for_node(s, b->node);
      if (attack < 0) continue;
      float c[3];
      if (!monster_sphere_point(inst, b, s->mirrored, &inst->world_matrix, c)) continue;
      rs->debug_spheres[rs->debug_sphere_count++] = DebugSphere{c[0], c[1], c[2], b->radius};
      // The street modules take the sphere through their blow operations once they offer
      // them; the adornments are the buildings' only part an attack sphere reaches, and the
      // guard huts it knocks give their rewards.
      const Vec3 centre = vec3(c[0], c[1], c[2]);
      building_knock_adornments(&world->scene, &centre, b->radius);
      const AttackRecord* r = &s->attacks[attack];
      if (world->units)
        unit_hit_by_monster(world->units, s->player_index, &centre, b->radius, r->strength, (int)r->serial);
      if (s->host && s->host->take_upgrade) s->host->take_upgrade(s->host->user, s->player_index, c, b->radius);
      monster_collect_pickups(s, world, c, b->radius);
    }
    s->debug_sphere_added = rs->debug_sphere_count - s->debug_sphere_first;
  }
  if (!keep_spheres) rs->debug_sphere_count = 0;
}

int monster_grab_choose(const float nearest[GRAB_KINDS], float reach) {
  int winner = -1;
  for (int k = 0; k < GRAB_STREET; k++) {
    if (nearest[k] < 0.0f || nearest[k] > reach) continue;
    winner = k;
    reach = nearest[k];
  }
  if (nearest[GRAB_STREET] >= 0.0f && nearest[GRAB_STREET] <= reach) winner = GRAB_STREET;
  return winner;
}

// The military units' part of the grab search: the nearest unit within the reach, which then
// becomes its distance from the hand; -1 when none.
static int grab_find_unit(World* world, const Vec3* hand, const Vec3* origin, const Vec3* facing, float* reach) {
  if (!world->units) return -1;
  const int u = units_find_nearest(world->units, hand, origin, facing, *reach);
  if (u >= 0) *reach = vec3_length(vec3_sub(units_get(world->units, u)->position, *hand));
  return u;
}

static void grab_take_unit(MonsterSlot* slot, World* world, int index) {
  unit_pick_up(world->units, index, slot->player_index, 0.1f);
  slot->holds[HOLD_UNIT] = index;
}

void monster_grab(MonsterSlot* slot, World* world) {
  if (monster_holds_anything(slot) || !world || !world->scene.people) return;
  Mat4 m;
  Vec3 hand;
  if (monster_find_node(slot, world, "Helper R Hand", &m) == 0) {
    hand = vec3(m.m[12], m.m[13], m.m[14]);
  } else {
    monster_foot_point(slot, &hand.x, &hand.y, &hand.z);  // the collision centre at the monster's height
  }
  const Vec3 origin = vec3(slot->x, slot->y, slot->z);
  const float h = slot->heading * RAD;
  const Vec3 facing = vec3(-std::sin(h), std::cos(h), 0.0f);
  float reach = GRAB_REACH * (slot->scale > 0.0f ? slot->scale : 1.0f);
  // People answer no grab search yet; of the street and military modules only the units do.
  const int unit = grab_find_unit(world, &hand, &origin, &facing, &reach);
  if (unit >= 0) grab_take_unit(slot, world, unit);
}

int monster_window_cell(const MonsterSlot* slot, const World* world, const float reach[3], int* building,
                        int* storey, int* column) {
  BuildingSummary sums[MAX_SUMMARIES];
  const int n = buildings_summaries(&world->scene, sums, MAX_SUMMARIES);
  const float x = slot->x + (slot->mirrored ? -reach[0] : reach[0]);
  const float y = slot->y + reach[1], z = slot->z + reach[2];
  int best = -1;
  for (int i = 0; i < n; i++) {
    const BuildingSummary* b = &sums[i];
    if (b->not_standing || x < b->box_min.x || x > b->box_max.x || b->box_min.y < y - 1.0f) continue;
    if (best < 0 || b->box_min.y < sums[best].box_min.y) best = i;
  }
  if (best < 0) return 0;
  const BuildingSummary* b = &sums[best];
  const float fs = (z - b->box_min.z - 6.0f) / 3.0f;
  const int c = (int)((x - b->box_min.x) / 5.0f), st = (int)fs;
  // A storey above the building's standing storeys has no window to reach into.
  if (c >= b->front_columns || fs <= -1.0f || st >= b->storey_count) return 0;
  *building = best;
  *storey = st;
  *column = c;
  return 1;
}

int monster_find_window_person(MonsterSlot* slot, World* world, const float reach[3]) {
  int b, st, c;
  if (!world->scene.people || !monster_window_cell(slot, world, reach, &b, &st, &c)) return -1;
  // The people module does not list its window people yet.
  return -1;
}

int monster_find_window_unit(MonsterSlot* slot, World* world, const float reach[3]) {
  int b, st, c;
  if (!world->units || !monster_window_cell(slot, world, reach, &b, &st, &c)) return -1;
  // The occupants of the window cells are not listed yet.
  return -1;
}

void monster_release_held(MonsterSlot* slot, World* world, int eat, float lateral, float forward, float vertical) {
  const float h = slot->heading * RAD;
  const float lat = slot->mirrored ? -lateral : lateral;
  const float velocity[3] = {lat * std::cos(h) - forward * std::sin(h), lat * std::sin(h) + forward * std::cos(h),
                             vertical};
  if (monster_holds_anything(slot) && !monster_is_holding(slot, world)) slot->hold_linger = 1.0f;
  if (slot->holds[HOLD_UNIT] >= 0 && world && world->units) {
    const Vec3 v = vec3(velocity[0], velocity[1], velocity[2]);
    unit_throw(world->units, slot->holds[HOLD_UNIT], slot->player_index, eat, &v);
    slot->holds[HOLD_UNIT] = -1;
    return;
  }
  // The street modules take no thrown or eaten object back yet: what is held stays in its
  // hold slot.
}

int monster_is_holding(const MonsterSlot* slot, const World* world) {
  if (slot->holds[HOLD_PERSON] >= 0) return 1;
  if (slot->holds[HOLD_UNIT] >= 0 && world && world->units) {
    const MilitaryUnit* u = units_get(world->units, slot->holds[HOLD_UNIT]);
    return u && (u->kind == UNIT_SWAT || u->kind == UNIT_MILITARY_WINDOW) ? 1 : 0;
  }
  return 0;
}

int monster_holds_anything(const MonsterSlot* slot) {
  static const int kinds[] = {HOLD_PERSON, HOLD_UNIT, HOLD_VEHICLE, HOLD_PARADE, HOLD_RAIL_CAR, HOLD_STREET};
  for (int k : kinds)
    if (slot->holds[k] >= 0) return 1;
  return 0;
}

// Vehicles and rail cars carry no properties for the monster yet.
int monster_held_shaker_kind(const MonsterSlot*) { return 0; }

int monster_item_script(MonsterSlot*, World* world, const char*, const float*) {
  // The edibles module has no item script functions yet.
  (void)world;
  return -1;
}

void monster_arm_gag_timer(MonsterSlot* slot) { monster_delay_gag(slot, 2.0f); }

void monster_delay_gag(MonsterSlot* slot, float seconds) {
  for (float& t : slot->gag_timers)
    if (t <= 0.0f) {
      t = seconds > 1e-6f ? seconds : 1e-6f;
      return;
    }
}

void monster_stop_script_effects(MonsterSlot* slot, World* world) {
  for (int n = 0; n < MONSTER_SCRIPT_EFFECTS && world && world->effect_manager; n++)
    if (slot->script_effect_live & (1u << n)) fx_stop(world->effect_manager, slot->script_effects[n]);
  slot->script_effect_live = 0;
}

void monster_cancel_action(MonsterSlot* slot, World* world) {
  monster_release_held(slot, world, 0, 0.0f, 10.0f, 10.0f);
  monster_stop_script_effects(slot, world);
  monster_feet_release(slot);
  if (slot->attach.building >= 0 && !slot->attach.mounted) attach_clear(&slot->attach);
}
