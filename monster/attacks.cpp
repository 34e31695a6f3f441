/*
 * Carries out what a monster's moves do to the world: blows from its body spheres, grabbing,
 * eating and throwing, reaching into windows, item scripts, gag timers and script effects. Move
 * events switch attack definitions on and off in the slot; the sweep then places the spheres whose
 * nodes an active definition holds and offers a blow at each to the modules the world has. Grabs
 * and releases share the slot's hold entries, where an index of 0 or more means held and -1 empty,
 * and a hand grab is refused while one of them is filled.
 */
#include "monster/attacks.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "building/adornments.h"
#include "building/building.h"
#include "building/buildings.h"
#include "building/occupants.h"
#include "common/trace.h"
#include "military/boss_damage.h"
#include "military/unit_hits.h"
#include "military/unit_queries.h"
#include "military/units.h"
#include "model/instance.h"
#include "monster/bot_perception.h"
#include "monster/health.h"
#include "monster/monster_nodes.h"
#include "monster/monster_slot.h"
#include "monster/monster_step.h"
#include "render/fx/effect_manager.h"
#include "street/edibles.h"
#include "street/parade.h"
#include "street/people.h"
#include "street/rail.h"
#include "street/street_objects.h"
#include "street/traffic.h"
#include "world/challenge.h"
#include "world/flow_director.h"
#include "world/monster_anim.h"
#include "world/world.h"
#include "common/whole_number.h"

namespace {

// Degrees to radians. The slot's heading is in degrees; the people calls receive it like that,
// while traffic, the parade and the street objects get radians, so mind the unit when adding a
// call.
constexpr float RAD = 0.017453292f;
constexpr int MAX_SUMMARIES = 64;

// Capped at the number of records in the slot, so an index below the result stays inside
// slot->attacks whatever count the data gives.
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

// The name of the monster's current move node, null when none.
const char* current_node_name(const MonsterSlot* s) {
  const int n = s->player.node;
  return s->graph.nodes && n >= 0 && n < s->graph.node_count ? s->graph.nodes[n].name : nullptr;
}

#if defined(__SSE__)
// A matrix's columns summed with the weights x, y and z, plus its last column.
inline __m128 column_point(const float* m, __m128 x, __m128 y, __m128 z) {
  const __m128 xy = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(m), x), _mm_mul_ps(_mm_loadu_ps(m + 4), y));
  return _mm_add_ps(_mm_add_ps(xy, _mm_mul_ps(_mm_loadu_ps(m + 8), z)), _mm_loadu_ps(m + 12));
}
#endif

}  // namespace

// The sphere's offset goes through its node's matrix into model space and then through frame. The
// mirror negates x between the two, so it flips the body about its own middle plane and not the
// world. On 0, for a node outside the skeleton or an instance without matrices, out is not
// written.
int monster_sphere_point(const ModelInstance* inst, const BodySphere* b, int mirrored, const Mat4* frame,
                         float out[3]) {
  if (b->node < 0 || (uint32_t)b->node >= inst->skeleton.bone_count || !inst->node_matrices) return 0;
#if defined(__SSE__)
  // Both products run on whole columns of the column-major matrices, the fourth row unused:
  // ((c0 * x + c1 * y) + c2 * z) + c3 in each row, as the row-by-row sums give it.
  const float* m = inst->node_matrices[b->node].m;
  __m128 p = column_point(m, _mm_set1_ps(b->x), _mm_set1_ps(b->y), _mm_set1_ps(b->z));
  // The constant has its sign bit in the lowest lane only, so the exclusive or negates x and
  // leaves y and z alone.
  if (mirrored) p = _mm_xor_ps(p, _mm_set_ss(-0.0f));
  const __m128 q = column_point(frame->m, _mm_shuffle_ps(p, p, 0x00), _mm_shuffle_ps(p, p, 0x55),
                                _mm_shuffle_ps(p, p, 0xAA));
  // Two floats and then the third are stored, since out has room for three and a four-float store
  // would write past it.
  _mm_storel_pi((__m64*)out, q);
  _mm_store_ss(out + 2, _mm_movehl_ps(q, q));
#else
  const float* m = inst->node_matrices[b->node].m;
  float p[3];
  for (int r = 0; r < 3; r++) p[r] = m[r] * b->x + m[4 + r] * b->y + m[8 + r] * b->z + m[12 + r];
  if (mirrored) p[0] = -p[0];
  const float* w = frame->m;
  for (int r = 0; r < 3; r++) out[r] = w[r] * p[0] + w[4 + r] * p[1] + w[8 + r] * p[2] + w[12 + r];
#endif
  return 1;
}

// The script effect handles are forgotten here without being stopped, so effects that should end
// have to go through monster_stop_script_effects first. The hold entries are not touched.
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
  slot->kept_spheres.instance = nullptr;  // a new block's body may sit where the old one was
}

// e->value is a bit mask of attack definitions: 5 means records 0 and 2. A nonzero values[0]
// switches them on. Switching off clears only the bits; the records keep their last values but are
// passed over, because monster_attack_for_node tests the bit first.
void monster_attack_event(MonsterSlot* slot, const MoveEvent* e) {
  if (e->values[0] != 0.0f) {
    slot->attack_active |= e->value;
    // One serial for the whole event: the records it fills are equally new, and those of a later
    // event count as newer.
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

// When several active definitions hold the node, the one switched on last wins: of serials 4 and 6
// the record with 6. Definitions from one event share a serial, and the strict comparison then
// keeps the lowest index. -1 means that no active attack uses the node.
int monster_attack_for_node(const MonsterSlot* slot, int node) {
  int best = -1;
  for (int j = 0; j < definition_count(slot); j++) {
    if (!(slot->attack_active & (1u << j)) || slot->graph.attack_node_counts[j] <= 0) continue;
    if (!definition_holds(slot, j, node)) continue;
    if (best < 0 || slot->attacks[j].serial > slot->attacks[best].serial) best = j;
  }
  return best;
}

// Spheres whose node has no matrix are passed over, so out[i] need not belong to table entry i.
// Each result is a world-space centre with the radius last.
int monster_collision_spheres(const MonsterSlot* slot, const World* world, float (*out)[4], int n) {
  if (!slot->graph.spheres) return 0;
  const ModelInstance* inst = instance_of(slot, world);
  if (!inst) return 0;
  // Kept from an earlier call while the pose, the table and the mirror are the same: the first
  // n of all the spheres are the spheres a call asking for n finds.
  KeptBodySpheres* kept = &slot->kept_spheres;
  // A generation of 0 is not accepted as a match, so such a pose is worked out at each call. The
  // kept centres are world points, so reuse is right only while pose_generation changes with every
  // change of the node or world matrices.
  if (inst->pose_generation == 0 || kept->instance != inst || kept->generation != inst->pose_generation ||
      kept->table != slot->graph.spheres ||
      kept->table_count != slot->graph.sphere_count || kept->mirrored != slot->mirrored) {
    // Filled up to MONSTER_BODY_SPHERES whatever n asks for; stopping at n would leave a short
    // list that a later call with a larger n would take as complete.
    int count = 0;
    for (int k = 0; k < slot->graph.sphere_count && count < MONSTER_BODY_SPHERES; k++) {
      const BodySphere* b = &slot->graph.spheres[k];
      if (!monster_sphere_point(inst, b, slot->mirrored, &inst->world_matrix, kept->spheres[count])) continue;
      kept->spheres[count][3] = b->radius;
      count++;
    }
    kept->instance = inst;
    kept->generation = inst->pose_generation;
    kept->table = slot->graph.spheres;
    kept->table_count = slot->graph.sphere_count;
    kept->mirrored = slot->mirrored;
    kept->count = count;
  }
  const int count = kept->count < n ? kept->count : n;
  if (count > 0) std::memcpy(out, kept->spheres, (size_t)count * sizeof kept->spheres[0]);
  return count;
}

// Adds up the hits the modules report; a module the world lacks is left out. The host's upgrade
// hook and the pickups run too but add nothing to the sum. The serial comes from the attack
// record, so blows of one event carry the same number.
int monster_offer_blow(MonsterSlot* s, World* world, const float c[3], float radius, float damage, uint32_t serial) {
  const Vec3 centre = vec3(c[0], c[1], c[2]);
  int hits = 0;
  if (world->units) hits += unit_hit_by_monster(world->units, s->player_index, &centre, radius, damage, (int)serial);
  // Traffic and rail before the bosses; their blow operations take no strength (a hit does not depend on it).
  if (world->traffic) hits += traffic_apply_blow(world->traffic, s->player_index, centre, radius);
  if (world->rail) hits += rail_apply_blow(world->rail, s->player_index, centre, radius);
  if (world->ai) hits += ai_attack_sweep(world->ai, s->player_index, centre, radius, damage, (int32_t)serial);
  if (world->parade) hits += parade_apply_blow(world->parade, s->player_index, &centre, radius, serial);
  if (s->host && s->host->take_upgrade) s->host->take_upgrade(s->host->user, s->player_index, c, radius);
  if (world->street_objects) {
    const StreetMonsterInfo hit{{s->x, s->y, s->z}, s->heading * RAD, current_node_name(s)};
    hits += streetobj_apply_blow(world->street_objects, s->player_index, &hit, &centre, radius, damage, (int)serial);
  }
  if (People* people = world->scene.people) {
    hits += people_apply_blow(people, s->player_index, c, radius, s->heading, current_node_name(s));
    monster_collect_pickups(s, world, c, radius);
  }
  return hits;
}

// The slots' spheres go one after another into a single list, and each slot notes its stretch:
// after 3 spheres of the first slot the second starts at 3. A slot that is set up but has no
// active attack notes an empty stretch.
void monsters_apply_attacks(MonsterSlot* slots, int count, World* world, int keep_spheres) {
  RenderScene* rs = &world->scene.render;
  rs->debug_sphere_count = 0;
  for (int i = 0; i < count; i++) {
    MonsterSlot* s = &slots[i];
    if (!s->set_up) continue;
    s->debug_sphere_first = rs->debug_sphere_count;
    const ModelInstance* inst = s->attack_active ? instance_of(s, world) : nullptr;
    // The list's limit also ends the blows: once it is full, further spheres are neither listed
    // nor offered, for this slot and those after it.
    for (int k = 0; inst && k < s->graph.sphere_count && rs->debug_sphere_count < RENDER_MAX_DEBUG_SPHERES; k++) {
      const BodySphere* b = &s->graph.spheres[k];
      // Looked up for each sphere, since two spheres of one monster can belong to different
      // attacks with their own strength and serial.
      const int attack = monster_attack_for_node(s, b->node);
      if (attack < 0) continue;
      float c[3];
      if (!monster_sphere_point(inst, b, s->mirrored, &inst->world_matrix, c)) continue;
      rs->debug_spheres[rs->debug_sphere_count++] = DebugSphere{c[0], c[1], c[2], b->radius};
      // The building adornments first, then every module's objects.
      const Vec3 centre = vec3(c[0], c[1], c[2]);
      building_knock_adornments(&world->scene, &centre, b->radius);
      const AttackRecord* r = &s->attacks[attack];
      monster_offer_blow(s, world, c, b->radius, r->strength, r->serial);
    }
    s->debug_sphere_added = rs->debug_sphere_count - s->debug_sphere_first;
  }
  if (!keep_spheres) rs->debug_sphere_count = 0;
}

// Replaces the earlier winner without comparing distances. That is right only because the caller
// lets each search look no further than search->reach, which is cut to the new distance here.
void monster_grab_offer(GrabSearch* search, int kind, int index, float distance) {
  if (index < 0) return;
  search->kind = kind;
  search->index = index;
  search->reach = distance;
}

// A scale of 0 or below counts as not set and gives the plain reach.
float monster_grab_reach(const MonsterSlot* slot) { return slot->scale > 0.0f ? GRAB_REACH * slot->scale : GRAB_REACH; }

namespace {

// Where a grab reaches from: the hand, the monster's reference point and its facing.
struct GrabQuery {
  Vec3 hand;
  Vec3 origin;
  Vec3 facing;
};

// Without the right hand node the foot point stands in for the hand. The origin starts as the
// slot's position and gives way to the place of the first skeleton node when that can be had.
void grab_query(MonsterSlot* s, World* w, GrabQuery* q) {
  Mat4 m;
  if (monster_find_node(s, w, "Helper R Hand", &m) == 0) {
    q->hand = vec3(m.m[12], m.m[13], m.m[14]);
  } else {
    monster_foot_point(s, &q->hand.x, &q->hand.y, &q->hand.z);
  }
  q->origin = vec3(s->x, s->y, s->z);
  ModelInstance* inst = nullptr;
  if (mslot_usable(&w->scene, s->player_index, &inst) && inst->skeleton.bone_count > 0 && inst->skeleton.nodes &&
      inst->skeleton.nodes[0].name && mslot_node_matrix(&w->scene, s->player_index, inst->skeleton.nodes[0].name, &m) == 0)
    q->origin = vec3(m.m[12], m.m[13], m.m[14]);
  // Heading 0 faces along +y and heading 90 along -x, so the heading grows counter-clockwise seen
  // from above.
  const float h = s->heading * RAD;
  q->facing = vec3(-std::sin(h), std::cos(h), 0.0f);
}

// Each module's search: the index of its nearest candidate within `reach` of the hand, -1 none,
// and that candidate's distance from the hand.
int find_person(World* w, const GrabQuery* q, float reach, float* distance) {
  People* people = w->scene.people;
  const int i = people_find_grab_target(people, &q->hand, &q->origin, &q->facing, reach);
  if (i >= 0) {
    const Person* p = people_get(people, i);
    *distance = vec3_length(vec3_sub(vec3(p->world.m[12], p->world.m[13], p->world.m[14]), q->hand));
  }
  return i;
}
int find_unit(World* w, const GrabQuery* q, float reach, float* distance) {
  const int u = units_find_nearest(w->units, &q->hand, &q->origin, &q->facing, reach);
  if (u >= 0) *distance = vec3_length(vec3_sub(units_get(w->units, u)->position, q->hand));
  return u;
}
int find_vehicle(World* w, const GrabQuery* q, float reach, float* distance) {
  const int v = traffic_find_grab_target(w->traffic, q->hand, q->origin, q->facing, reach);
  if (v >= 0) *distance = vec3_length(vec3_sub(traffic_get(w->traffic, v)->position, q->hand));
  return v;
}
int find_parade_object(World* w, const GrabQuery* q, float reach, float* distance) {
  const int i = parade_find_grab_target(w->parade, &q->hand, &q->origin, &q->facing, reach);
  if (i >= 0) {
    const Mat4* m = &parade_get(w->parade, i)->world;
    *distance = vec3_length(vec3_sub(vec3(m->m[12], m->m[13], m->m[14]), q->hand));
  }
  return i;
}
int find_rail_car(World* w, const GrabQuery* q, float reach, float* distance) {
  const int i = rail_find_grab_target(w->rail, q->hand, q->origin, q->facing, reach);
  if (i >= 0) *distance = vec3_length(vec3_sub(rail_get(w->rail, i)->position, q->hand));
  return i;
}
int find_street_object(World* w, const GrabQuery* q, float reach, float* distance) {
  const int i = streetobj_find_grab_target(w->street_objects, &q->hand, &q->origin, &q->facing, reach);
  if (i >= 0) {
    // The object's position is the last column of its matrix, elements 12 to 14, as for the people
    // and parade objects above.
    const Mat4& m = streetobj_get(w->street_objects, i)->matrix;
    *distance = vec3_length(vec3_sub(vec3(m.m[12], m.m[13], m.m[14]), q->hand));
  }
  return i;
}

// Indexed by the GRAB_ kind, so the entries have to follow the numbering of those constants. A new
// kind needs its entry here, a case in pick_up and a search in monster_grab.
const int GRAB_HOLD[GRAB_KINDS] = {HOLD_PERSON, HOLD_UNIT, HOLD_PARADE, HOLD_VEHICLE, HOLD_RAIL_CAR, HOLD_STREET};
constexpr float GRAB_BLEND = 0.1f;
constexpr float WINDOW_GRAB_BLEND = 0.25f;

// The winner goes into the monster's hand: its module's pick-up, then its hold slot.
void pick_up(MonsterSlot* s, World* w, int kind, int index) {
  switch (kind) {
    case GRAB_PERSON: people_pick_up(w->scene.people, index, GRAB_BLEND); break;
    case GRAB_UNIT: unit_pick_up(w->units, index, s->player_index, GRAB_BLEND); break;
    case GRAB_VEHICLE: traffic_pick_up(w->traffic, index, s->player_index, GRAB_BLEND); break;
    case GRAB_PARADE: parade_pick_up(w->parade, index, s->player_index, GRAB_BLEND); break;
    case GRAB_RAIL_CAR: rail_pick_up(w->rail, index, s->player_index, GRAB_BLEND); break;
    case GRAB_STREET: streetobj_pick_up(w->street_objects, index, GRAB_BLEND); break;
    default: return;
  }
  s->holds[GRAB_HOLD[kind]] = index;
  if (trace_on(TRACE_ALL)) std::printf("  grab %d: object %d\n", kind, index);
}

}  // namespace

void monster_grab(MonsterSlot* slot, World* world) {
  // A full hand blocks the grab, and so does a scene without people, even if another module has
  // something in reach.
  if (monster_holds_anything(slot) || !world || !world->scene.people) return;
  GrabQuery q;
  grab_query(slot, world, &q);
  // Each search gets the reach left by the ones before it, and the last one that finds something
  // wins. With a reach of 4, a person at 3 and a unit at 2, the vehicles are searched within 2
  // only.
  GrabSearch search = {monster_grab_reach(slot), -1, -1};
  float d = 0.0f;
  // Each find runs before its offer reads the distance it found.
  int found = find_person(world, &q, search.reach, &d);
  monster_grab_offer(&search, GRAB_PERSON, found, d);
  if (world->units) {
    found = find_unit(world, &q, search.reach, &d);
    monster_grab_offer(&search, GRAB_UNIT, found, d);
  }
  if (world->parade && slot->holds[HOLD_PARADE] < 0) {
    found = find_parade_object(world, &q, search.reach, &d);
    monster_grab_offer(&search, GRAB_PARADE, found, d);
  }
  if (world->traffic && slot->holds[HOLD_VEHICLE] < 0) {
    found = find_vehicle(world, &q, search.reach, &d);
    monster_grab_offer(&search, GRAB_VEHICLE, found, d);
  }
  if (world->rail && slot->holds[HOLD_RAIL_CAR] < 0) {
    found = find_rail_car(world, &q, search.reach, &d);
    monster_grab_offer(&search, GRAB_RAIL_CAR, found, d);
  }
  // A street object within the reach left wins outright.
  if (world->street_objects && slot->holds[HOLD_STREET] < 0) {
    found = find_street_object(world, &q, search.reach, &d);
    monster_grab_offer(&search, GRAB_STREET, found, d);
  }
  if (search.index >= 0) pick_up(slot, world, search.kind, search.index);
}

// The results go through locals, so the caller's variables change only on a hit. Storeys count
// from 0: with a storey_count of 5, storeys 0 to 4 can pass.
int monster_window_cell(const MonsterSlot* slot, const World* world, const float reach[3], int* building,
                        int* storey, int* column) {
  BuildingSummary sums[MAX_SUMMARIES];
  // The building found is an index into these summaries, and reached_window uses it on the scene's
  // buildings as well, so both must be in the same order.
  const int n = buildings_summaries(&world->scene, sums, MAX_SUMMARIES);
  const float at[3] = {slot->x, slot->y, slot->z};
  int b, st, c;
  if (!window_find_cell_at(sums, n, at, reach, slot->mirrored, &b, &st, &c)) return 0;
  // A storey above the building's standing storeys has no window to reach into.
  if (st >= sums[b].storey_count) return 0;
  *building = b;
  *storey = st;
  *column = c;
  return 1;
}

namespace {

// A window cell whose released item still sits behind an unbroken window gives nothing to grab.
bool cell_hides_item(World* w, int building, int row, int column) {
  return powerup_cell_has_item(w->edibles, building, row, column) != 0;
}

// The window reached by (sideways, depth, height): 1 with its building, grid row and column.
bool reached_window(const MonsterSlot* s, const World* w, const float reach[3], int* building, int* row,
                    int* column) {
  // The storey is turned into a row of the building's grid, which the item and occupant calls work
  // with; a negative row counts as no window. The outputs may already be written when the result
  // is false, so they are valid only with true.
  int st;
  if (!reach || !monster_window_cell(s, w, reach, building, &st, column)) return false;
  *row = w->scene.buildings[*building].grid.storey_rows[st];
  return *row >= 0;
}

}  // namespace

int monster_find_window_person(MonsterSlot* slot, World* world, const float reach[3]) {
  if (!world || !world->scene.people) return -1;
  // The item test comes first, so a cell with an item still shut in gives -1 even if a person
  // stands there. Without edibles in the world the test is left out.
  int b, row, c;
  if (world->edibles && reached_window(slot, world, reach, &b, &row, &c) && cell_hides_item(world, b, row, c))
    return -1;
  BuildingSummary sums[MAX_SUMMARIES];
  const int n = buildings_summaries(&world->scene, sums, MAX_SUMMARIES);
  const float at[3] = {slot->x, slot->y, slot->z};
  return people_find_window_grab_target(world->scene.people, sums, n, at, reach, slot->mirrored);
}

// Unlike monster_grab this does not look at the hold entries, so the caller has to make sure that
// the hand is free.
int monster_grab_window_person(MonsterSlot* slot, World* world, const float reach[3]) {
  const int p = monster_find_window_person(slot, world, reach);
  if (p < 0) return -1;
  people_pick_up(world->scene.people, p, WINDOW_GRAB_BLEND);
  slot->holds[HOLD_PERSON] = p;
  return p;
}

int monster_find_window_unit(MonsterSlot* slot, World* world, const float reach[3]) {
  if (!world || !world->units) return -1;
  int b, row, c;
  // The cell itself is needed here, as occupants_find works by building, row and column; the
  // search for a person goes by position instead.
  if (!reached_window(slot, world, reach, &b, &row, &c)) return -1;
  if (world->edibles && cell_hides_item(world, b, row, c)) return -1;
  return occupants_find(&world->scene, b, row, c);
}

int monster_grab_window_unit(MonsterSlot* slot, World* world, const float reach[3]) {
  const int u = monster_find_window_unit(slot, world, reach);
  if (u < 0) return -1;
  // Its window slot lets it go; the monster takes it.
  occupants_release_person(&world->scene, u);
  unit_pick_up(world->units, u, slot->player_index, WINDOW_GRAB_BLEND);
  slot->holds[HOLD_UNIT] = u;
  return u;
}

void monster_count_challenge_eat(World* world, const char* name, int points) {
  if (!world || !name) return;
  if (challenge_count_event(&world->challenge, name, points) >= 1 && trace_on(TRACE_ALL))
    std::printf("  challenge: %s counted, %d/%d%c", name, challenge_total_progress(&world->challenge),
                challenge_total_required(&world->challenge), '\n');
}

namespace {

// The person is eaten: health and energy, the gag, the eat effect, and its points once.
void eat_person(MonsterSlot* s, World* w, int index) {
  People* people = w->scene.people;
  const Person* p = people_get(people, index);
  if (!p) return;
  // Name and flag are read before people_eat, so they describe the person as it was before the
  // meal. A person already paid out still gives health and energy but neither score nor challenge
  // count.
  const char* name = p->name;
  const bool counts = !(p->flags & PERSON_PAID_OUT);
  const EatResult r = people_eat(people, index, s->player_index);
  monster_add_health_energy(s, w, r.health, r.energy);
  if (r.gag_chance) monster_arm_gag_timer(s);
  if (r.effect) monster_start_node_effect(s, w, r.effect, r.effect_node);
  if (counts) {
    // The person's points may be any number of the data: the score and the challenge count
    // take the same whole number.
    const int32_t points = whole_number(r.points);
    if (w->flow && r.points != 0.0f) flow_add_score(w->flow, s->player_index, 1, points);
    monster_count_challenge_eat(w, name, points);
  }
  if (trace_on(TRACE_ALL))
    std::printf("  ate: health %+.0f -> %.0f, energy %+.0f -> %.0f\n", r.health, s->health, r.energy, s->energy);
}

// The other modules' releases: the units' unit_throw, traffic_release, the parade's
// parade_release, the rail's rail_release and the street objects'.
void release_unit(World* w, MonsterSlot* s, int index, int eat, const float* velocity) {
  const Vec3 v = vec3(velocity[0], velocity[1], velocity[2]);
  // No heading: the units' throw is defined without one (a thrown unit flies along the velocity).
  unit_throw(w->units, index, s->player_index, eat, &v);
}
void release_vehicle(World* w, MonsterSlot* s, int index, int eat, const float* velocity) {
  const Vec3 v = vec3(velocity[0], velocity[1], velocity[2]);
  traffic_release(w->traffic, index, s->player_index, eat, &v, s->heading * RAD);
}
// The parade's release takes a heading and no velocity, so the throw speeds given to
// monster_release_held do not reach a parade object.
void release_parade_object(World* w, MonsterSlot* s, int index, int eat) {
  parade_release(w->parade, index, s->player_index, eat, s->heading * RAD);
}
void release_rail_car(World* w, MonsterSlot* s, int index, int eat, const float* velocity) {
  const Vec3 v = vec3(velocity[0], velocity[1], velocity[2]);
  rail_release(w->rail, index, s->player_index, eat, &v);
}
void release_street_object(World* w, MonsterSlot* s, int index, int eat, const float* velocity) {
  const Vec3 v = vec3(velocity[0], velocity[1], velocity[2]);
  streetobj_release(w->street_objects, index, s->player_index, eat, &v);
}

// The edible test of the other modules: a held unit whose UnitKind is 3 or 4 (a troop soldier or
// a window soldier); a held vehicle with OBJF_EDIBLE; a parade object that parade_is_edible
// accepts.
bool unit_edible(const World* w, int index) {
  const MilitaryUnit* u = units_get(w->units, index);
  return u && (u->kind == UNIT_SWAT || u->kind == UNIT_MILITARY_WINDOW);
}
bool vehicle_edible(const World* w, int index) {
  const Vehicle* v = traffic_get(w->traffic, index);
  return v && (v->flags & OBJF_EDIBLE);
}
bool parade_object_edible(const World* w, int index) { return parade_is_edible(w->parade, index) != 0; }

}  // namespace

void monster_release_held(MonsterSlot* slot, World* world, int eat, float lateral, float forward, float vertical) {
  // lateral and forward are turned from the monster's frame into the world: at heading 90 a
  // forward of 10 points to x = -10, y = 0 before mdata_speed. A mirrored monster has its sideways
  // part reversed.
  const float h = slot->heading * RAD;
  const float lat = slot->mirrored ? -lateral : lateral;
  // A throw's speeds come from the move data: what is thrown flies at no speed a monster could
  // not be given.
  const float velocity[3] = {mdata_speed(lat * std::cos(h) - forward * std::sin(h)),
                             mdata_speed(lat * std::sin(h) + forward * std::cos(h)), mdata_speed(vertical)};
  // Has to come before the entries are emptied, as both tests read them. hold_linger is set when
  // the thing let go cannot be eaten, such as a rail car or a street object.
  if (monster_holds_anything(slot) && !monster_is_holding(slot, world)) slot->hold_linger = 1.0f;
  if (!world) return;
  int* holds = slot->holds;
  // Exactly one slot is let go, the first filled in this order; without its module there is
  // nothing to release and the slot is only emptied.
  if (holds[HOLD_UNIT] >= 0) {
    if (world->units) release_unit(world, slot, holds[HOLD_UNIT], eat, velocity);
    holds[HOLD_UNIT] = -1;
  } else if (holds[HOLD_VEHICLE] >= 0) {
    if (world->traffic) release_vehicle(world, slot, holds[HOLD_VEHICLE], eat, velocity);
    holds[HOLD_VEHICLE] = -1;
  } else if (holds[HOLD_PARADE] >= 0) {
    if (world->parade) release_parade_object(world, slot, holds[HOLD_PARADE], eat);
    holds[HOLD_PARADE] = -1;
  } else if (holds[HOLD_RAIL_CAR] >= 0) {
    if (world->rail) release_rail_car(world, slot, holds[HOLD_RAIL_CAR], eat, velocity);
    holds[HOLD_RAIL_CAR] = -1;
  } else if (holds[HOLD_STREET] >= 0) {
    if (world->street_objects) release_street_object(world, slot, holds[HOLD_STREET], eat, velocity);
    holds[HOLD_STREET] = -1;
  } else if (holds[HOLD_PERSON] >= 0) {
    if (world->scene.people) {
      // A person is thrown by the heading alone, in degrees; the velocity worked out above is not
      // used.
      if (eat)
        eat_person(slot, world, holds[HOLD_PERSON]);
      else
        people_throw(world->scene.people, holds[HOLD_PERSON], slot->heading);
    }
    holds[HOLD_PERSON] = -1;
  }
}

// Tells whether the held thing can be eaten, not whether the hand is full: a person always, units,
// vehicles and parade objects by their own tests, rail cars and street objects never. The first
// filled entry decides, and all but a person need a world.
int monster_is_holding(const MonsterSlot* slot, const World* world) {
  if (slot->holds[HOLD_PERSON] >= 0) return 1;
  if (slot->holds[HOLD_UNIT] >= 0) return world && world->units && unit_edible(world, slot->holds[HOLD_UNIT]);
  if (slot->holds[HOLD_VEHICLE] >= 0) return world && world->traffic && vehicle_edible(world, slot->holds[HOLD_VEHICLE]);
  if (slot->holds[HOLD_PARADE] >= 0) return world && world->parade && parade_object_edible(world, slot->holds[HOLD_PARADE]);
  return 0;
}

// Reads the entries alone, so it needs no world and also counts things that cannot be eaten.
int monster_holds_anything(const MonsterSlot* slot) {
  static const int kinds[] = {HOLD_PERSON, HOLD_UNIT, HOLD_VEHICLE, HOLD_PARADE, HOLD_RAIL_CAR, HOLD_STREET};
  for (int k : kinds)
    if (slot->holds[k] >= 0) return 1;
  return 0;
}

// The held vehicle's "IsShaker", or the held rail car's: its placement set's when that gives 0
// or more, else its template's.
int monster_held_shaker_kind(const MonsterSlot* slot, const World* world) {
  if (!world) return 0;
  if (slot->holds[HOLD_VEHICLE] >= 0) {
    const Vehicle* v = traffic_get(world->traffic, slot->holds[HOLD_VEHICLE]);
    return v ? props_find_whole(v->set, "IsShaker", 0) : 0;
  }
  if (slot->holds[HOLD_RAIL_CAR] < 0) return 0;
  const RailObject* o = rail_get((const Rail*)world->rail, slot->holds[HOLD_RAIL_CAR]);
  if (!o) return 0;
  if (o->placement_set.offset) {
    // The default of -1 tells a missing entry from a real 0: a placement with 0 wins over a
    // template with 2, while a placement without the entry falls through to the template.
    const int placed = props_find_whole(o->placement_set, "IsShaker", -1);
    if (placed >= 0) return placed;
  }
  return props_find_whole(o->template_set, "IsShaker", 0);
}

int monster_item_script(MonsterSlot* slot, World* world, const char* name, const float* reach) {
  if (!world || !world->edibles) return -1;
  // powerup_script_call runs either way. A miss is told by a building and row of -1 with occupied
  // 0; the column is then whatever the search left and names nothing.
  int b = -1, c = 0, row = -1, occupied = 0;
  if (!reached_window(slot, world, reach, &b, &row, &c) || cell_hides_item(world, b, row, c)) {
    // No window in reach, or its released item is still shut in: the call names no cell.
    b = row = -1;
  } else {
    occupied = (world->scene.people && people_find_in_window(world->scene.people, b, row, c) >= 0) ||
               occupants_find(&world->scene, b, row, c) >= 0;
  }
  return powerup_script_call(world->edibles, name, b, row, c, occupied, slot->player_index, current_node_name(slot));
}

void monster_arm_gag_timer(MonsterSlot* slot) { monster_delay_gag(slot, 2.0f); }

// Takes the first idle timer; if all are running the request is dropped. The floor of 1e-6 keeps a
// delay of zero or less above 0, where it would otherwise read as idle.
void monster_delay_gag(MonsterSlot* slot, float seconds) {
  for (float& t : slot->gag_timers)
    if (t <= 0.0f) {
      t = seconds > 1e-6f ? seconds : 1e-6f;
      return;
    }
}

// The live bits are cleared even without a world or an effect manager. The stored handles stay as
// they were, so only the bit says whether one is in use.
void monster_stop_script_effects(MonsterSlot* slot, World* world) {
  for (int n = 0; n < MONSTER_SCRIPT_EFFECTS && world && world->effect_manager; n++)
    if (slot->script_effect_live & (1u << n)) fx_stop(world->effect_manager, slot->script_effects[n]);
  slot->script_effect_live = 0;
}

// Lets go of one held thing with a throw of 10 forward and 10 up, without eating it, and ends the
// script effects. The hold on a building is dropped only while the monster is not mounted on it.
void monster_cancel_action(MonsterSlot* slot, World* world) {
  monster_release_held(slot, world, 0, 0.0f, 10.0f, 10.0f);
  monster_stop_script_effects(slot, world);
  monster_feet_release(slot);
  if (slot->attach.building >= 0 && !slot->attach.mounted) attach_clear(&slot->attach);
}
