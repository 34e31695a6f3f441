/*
 * Lands the melee blows between monsters once a step. First the body spheres of all slots are
 * placed in world space, one table per monster, so that the sphere tests of all pairs work on the
 * same positions. Then the spheres of an attacker that belong to an active attack record are swept
 * against a victim's spheres, and the nearest contact is turned into a reaction and a hit. Last,
 * the tables are stored in the slots as the previous centres, the starting points of the next
 * step's sweep.
 */
#include "monster/blows.h"

#include <cmath>
#include <cstdio>

#include "common/trace.h"
#include "model/instance.h"
#include "model/math.h"
#include "military/hit_reactions.h"
#include "monster/attacks.h"
#include "monster/health.h"
#include "monster/monster_slot.h"
#include "monster/motion.h"
#include "world/flow_director.h"
#include "world/monster_anim.h"
#include "world/world.h"

namespace {

constexpr float RAD = 0.017453292f;

// Entry k belongs to sphere k of the graph. A missing node keeps its entry, because best_attack
// looks up the node and the previous centre by the same index.
struct SphereTable {
  float s[MONSTER_BODY_SPHERES][4];  // x, y, z, radius (-1: the node is missing)
  int count;
};

// The monster's body spheres placed by its position, heading, scale and mirror.
void body_table(const MonsterSlot* p, World* w, SphereTable* t) {
  // The early return leaves the count at 0, so a monster without a table neither strikes nor is
  // struck.
  t->count = 0;
  ModelInstance* inst = nullptr;
  if (!p->set_up || !mslot_usable(&w->scene, p->player_index, &inst) || !p->graph.spheres) return;
  Mat4 M;
  float sh, ch;
  sincos_cache(&p->heading_trig, mat4_degrees_to_radians(p->heading), &sh, &ch);
  mat4_from_z_turn(&M, p->x, p->y, p->z, ch, sh);
  if (p->scale != 1.0f)
    for (int i = 0; i < 12; i++) M.m[i] *= p->scale;
  const int n = p->graph.sphere_count < MONSTER_BODY_SPHERES ? p->graph.sphere_count : MONSTER_BODY_SPHERES;
  for (int k = 0; k < n; k++) {
    const BodySphere* b = &p->graph.spheres[k];
    float* out = t->s[k];
    if (!monster_sphere_point(inst, b, p->mirrored, &M, out)) {
      out[0] = out[1] = out[2] = 0.0f;
      out[3] = -1.0f;
      continue;
    }
    // The scale reaches the centres through the matrix only; the radius stays as the graph gives
    // it.
    out[3] = b->radius;
  }
  t->count = n;
}

bool in_world(const MonsterSlot* p, World* w, bool* hidden) {
  ModelInstance* inst = nullptr;
  if (!mslot_usable(&w->scene, p->player_index, &inst)) return false;
  if (hidden) *hidden = inst->hidden != 0;
  return true;
}

const float* previous_centre(const MonsterSlot* p, const SphereTable* t, int k) {
  // A sphere with no centre from the last step is taken to have stood still.
  return k < p->previous_centre_count ? p->previous_centres[k] : t->s[k];
}

// Squared distance of closest approach of two spheres moving from their previous to their
// current centres over the step.
float swept_distance2(const float* a0, const float* a1, const float* v0, const float* v1) {
  // The victim's sphere seen from the attacker's is at P + t * D for t from 0 to 1, which leaves
  // one moving point to test against the origin.
  float P[3], D[3];
  for (int i = 0; i < 3; i++) {
    P[i] = v0[i] - a0[i];
    D[i] = (v1[i] - a1[i]) - P[i];
  }
  const float dd = D[0] * D[0] + D[1] * D[1] + D[2] * D[2];
  float t = 0.0f;
  // With hardly any relative movement the division is skipped and the starting distance counts. P
  // = (4, 3, 0) with D = (-8, 0, 0) gives t = 32 / 64 = 0.5 and a squared distance of 9, though it
  // is 25 at both ends.
  if (dd >= 0.001f) {
    t = -(P[0] * D[0] + P[1] * D[1] + P[2] * D[2]) / dd;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  }
  float d2 = 0.0f;
  for (int i = 0; i < 3; i++) {
    const float c = P[i] + t * D[i];
    d2 += c * c;
  }
  return d2;
}

// The attack record of a that lands on v this step, -1 for none.
int best_attack(const MonsterSlot* a, const SphereTable* ta, const MonsterSlot* v, const SphereTable* tv, int side) {
  int best = -1;
  float best_d2 = 3.4e38f;
  const int vbit = 1 << v->player_index;
  for (int k = 0; k < ta->count; k++) {
    if (ta->s[k][3] < 0.0f) continue;
    const int j = monster_attack_for_node(a, a->graph.spheres[k].node);
    if (j < 0) continue;
    const AttackRecord* r = &a->attacks[j];
    // The hit mask stops an attack that lasts several steps from landing on the same victim again.
    if (!(r->target_mask & vbit) || (r->hit_mask & vbit) || !(r->side_mask & side)) continue;
    for (int m = 0; m < tv->count; m++) {
      if (tv->s[m][3] < 0.0f) continue;
      const float d2 = swept_distance2(previous_centre(a, ta, k), ta->s[k], previous_centre(v, tv, m), tv->s[m]);
      const float reach = tv->s[m][3] + ta->s[k][3];
      if (d2 < best_d2 && d2 < reach * reach) {
        best = j;
        best_d2 = d2;
      }
    }
  }
  return best;
}

void land_blow(MonsterSlot* a, MonsterSlot* v, World* w, int j) {
  AttackRecord* r = &a->attacks[j];
  // All records switched on by the same event are spent on this victim together, so a move with
  // several of them lands once. This comes before the return below, so a victim that takes no
  // damage uses the attack up too.
  for (int i = 0; i < MONSTER_ATTACK_RECORDS; i++)
    if (r->definition_bits & (1u << i)) a->attacks[i].hit_mask |= 1 << v->player_index;
  if (v->dead || v->health <= 0.0f || (v->energy_state.cheat_flags & ENERGY_CHEAT_NO_DAMAGE)) return;
  const float hv = v->heading * RAD, ha = a->heading * RAD;
  const float va[2] = {v->x, v->y}, aa[2] = {a->x, a->y};
  const int from_behind = side_of_heading(va, hv, aa);
  const MoveGraphNode* an =
      a->player.node >= 0 && a->player.node < a->graph.node_count ? &a->graph.nodes[a->player.node] : nullptr;
  BlowRecord blow{};
  blow.level = r->level;
  blow.kind = r->kind;
  blow.side = r->side;
  blow.distance = r->distance;
  blow.time = r->time;
  blow.launch_angle = r->launch_angle;
  blow.turn = r->turn;
  for (int k = 0; k < 4; k++) blow.overrides[k] = r->overrides[k];
  blow.attacker_x = a->x;
  blow.attacker_y = a->y;
  // Heading 0 faces +y; at 90 degrees the facing is (-1, 0) and the right is (0, 1).
  blow.attacker_facing[0] = -std::sin(ha);
  blow.attacker_facing[1] = std::cos(ha);
  blow.attacker_right[0] = std::cos(ha);
  blow.attacker_right[1] = std::sin(ha);
  blow.push_away = an && an->push_away;
  blow.mirrored = a->mirrored;
  const float vpos[2] = {v->x, v->y}, vright[2] = {std::cos(hv), std::sin(hv)};
  const int reaction = monster_blow_reaction(&blow, vpos, vright, v->mirrored, v->mode, from_behind,
                                             &v->air_hit_count, v->velocity, &v->ground_friction);
  char name[24];
  std::snprintf(name, sizeof name, "monster %d", a->player_index + 1);
  if (trace_on(TRACE_ALL))
    std::printf("  blow by %s (kind %d, level %d): %s, velocity %.1f %.1f %.1f, friction %.1f\n", name, r->kind,
                r->level, reaction == BLOW_AIR_LIMIT ? "none (past the air hits)" : "knocked", v->velocity[0],
                v->velocity[1], v->velocity[2], v->ground_friction);
  if (reaction == BLOW_AIR_LIMIT) return;
  float dir[2] = {-std::sin(ha), std::cos(ha)};
  if (blow.push_away) {
    dir[0] = v->x - a->x;
    dir[1] = v->y - a->y;
  }
  monster_apply_hit(v, w, name, r->strength, r->level, reaction, dir, from_behind);
}

}  // namespace

void monsters_trade_blows(MonsterSlot* slots, int count, World* w) {
  if (count > GAME_MAX_PLAYERS) count = GAME_MAX_PLAYERS;
  SphereTable tables[GAME_MAX_PLAYERS];
  for (int p = 0; p < count; p++) body_table(&slots[p], w, &tables[p]);

  // No blows land while a sequence plays; the spheres still move on below.
  const int attacks_on = !flow_sequence_playing(w->flow);
  for (int ai = 0; ai < count && attacks_on; ai++) {
    MonsterSlot* a = &slots[ai];
    // Being hidden is not asked of the attacker; it only keeps a victim from being hit.
    if (!a->set_up || !a->attack_active || a->dead || !in_world(a, w, nullptr)) continue;
    for (int vi = 0; vi < count; vi++) {
      MonsterSlot* v = &slots[vi];
      bool hidden = false;
      if (vi == ai || v->dead || v->health <= 0.0f || !in_world(v, w, &hidden) || hidden) continue;
      const float dx = v->x - a->x, dy = v->y - a->y, dz = v->z - a->z;
      if (dx * dx + dy * dy + dz * dz > BLOW_RANGE_SQUARED || tables[ai].count == 0) continue;
      const float h = a->heading * RAD;
      // The offset projected on the attacker's facing: at heading 0 a victim with dy = -3 gives
      // -3, hence 4, behind. The values are the bits of side_mask.
      const int side = dx * -std::sin(h) + dy * std::cos(h) < 0.0f ? 4 : 2;
      const int j = best_attack(a, &tables[ai], v, &tables[vi], side);
      if (j >= 0) land_blow(a, v, w, j);
    }
  }

  // Skipping this while no blows may land would make the next sweep start from old centres and
  // cross all the ground covered since.
  for (int p = 0; p < count; p++) {
    MonsterSlot* s = &slots[p];
    for (int k = 0; k < tables[p].count; k++)
      for (int i = 0; i < 3; i++) s->previous_centres[k][i] = tables[p].s[k][i];
    s->previous_centre_count = tables[p].count;
  }
}
