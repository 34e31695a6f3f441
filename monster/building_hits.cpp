/*
 * Turns a monster's blows into damage on a building's grid. A wall hit builds a point from the
 * monster's place, heading and the attack's offsets, asks the collision world which building and
 * face point it meets, and strikes there; a roof hit takes the building under the monster and
 * strikes at a node's position. Both can mark the monster as the building's last hitter and set
 * off its alarm reaction. The wall hit alone feeds the monster's energy, which may start its rage
 * sequence.
 */
#include "monster/building_hits.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "building/adornments.h"
#include "building/building.h"
#include "building/building_reactions.h"
#include "building/damage_grid.h"
#include "common/trace.h"
#include "monster/bot_behaviour.h"
#include "monster/health.h"
#include "monster/monster_slot.h"
#include "world/collision.h"
#include "world/monster_anim.h"
#include "world/world.h"
#include "common/whole_number.h"

namespace {

constexpr float RAD = 0.017453292f;
constexpr float HIT_STRENGTH = 2.0f;

Building* building_at(World* w, int row) {
  if (row < 0 || !w->scene.buildings || row >= w->scene.building_count) return nullptr;
  return &w->scene.buildings[row];
}

}  // namespace

int monster_hit_face(int kind, float heading, int mirrored) {
  switch (kind) {
    case 0: case 1: case 3: case 4:
      return mirrored ? 1 : 0;
    case 2: case 5:
      return 2;
    // The heading is folded to -180..180 degrees before the quadrants are tested. 300 becomes -60,
    // which is neither within 45 degrees of the front nor between 45 and 135, so it gives the left
    // face; 90 gives the right face.
    case 6: case 7: {
      const float d = (heading > 180.0f ? heading - 360.0f : heading) * RAD;
      if (std::fabs(d) <= 0.7853982f) return 2;
      if (d >= 0.7853982f && d <= 2.3561945f) return 1;
      return 0;
    }
    default:
      return 0;
  }
}

void monster_hit_building_front(MonsterSlot* slot, World* world, const float params[4], float factor) {
  const int kind = whole_number(params[0]);
  const int face = monster_hit_face(kind, slot->heading, slot->mirrored);
  float lateral = params[1];
  // A mirrored move swings from the other side, so its sideways offset changes sign. The right
  // face needs no test of the mirror flag for this.
  if (face == 1 || (face == 2 && slot->mirrored)) lateral = -lateral;
  const float forward = params[2], height = params[3];
  Vec3 point;
  // In mode 5 the offsets are added along the world's axes. In the other modes they turn with the
  // heading: at 90 degrees, lateral 2 and forward 3 move the point by -3 in x and +2 in y.
  if (slot->mode == 5) {
    point = vec3(slot->x + lateral, slot->y + forward, slot->z + height);
  } else {
    const float h = slot->heading * RAD;
    point = vec3(slot->x + lateral * std::cos(h) - forward * std::sin(h),
                 slot->y + lateral * std::sin(h) + forward * std::cos(h), slot->z + height);
  }
  Vec3 on_face = point;
  const int row = collworld_find_block(&world->collision, &point, face, &on_face);
  Building* b = building_at(world, row);
  const char* result = "no building\n";
  if (b) {
    b->last_hitter = slot->player_index;
    // A computer monster works out from where its own blow landed which cell it is at.
    if (slot->planner_driven) {
      const float offset[3] = {point.x - slot->x, point.y - slot->y, point.z - slot->z};
      movectl_set_attack_point(&slot->moves, offset, slot->mirrored);
    }
    // A raging monster strikes the same spot twice. The energy gain further down depends on the
    // second strike's result alone.
    if (slot->energy_state.raging) {
      bdmg_hit(&b->grid, on_face, HIT_STRENGTH);
      building_flags_punch(&world->scene, row, &on_face);
    }
    const int damaged = bdmg_hit(&b->grid, on_face, HIT_STRENGTH);
    building_flags_punch(&world->scene, row, &on_face);
    building_react_alarm(world, b, HIT_STRENGTH);
    result = damaged ? "hit" : "no damage";
    // Only kinds 0, 1, 2 and 6 earn energy, and only when the grid reports damage.
    if (damaged && (kind < 3 || kind == 6)) {
      const int airborne = slot->mode == 1 || slot->mode == 2;
      const int blocked = monster_energy_blocked(slot, world);
      if (energy_gain_from_damage(&slot->energy_state, 1, factor, airborne, blocked))
        monster_rage_start_sequence(slot, world, monster_energy_blocked(slot, world));
    }
  }
  monster_energy_refresh(slot);
  if (trace_on(TRACE_ALL)) {
    std::printf("  hitBuildingFront side %d at %.1f %.1f %.1f: %s", face, point.x, point.y, point.z, result);
    if (b)
      std::printf(" (state %d, %d storeys, HP %d; energy %.1f)\n", b->grid.state, b->grid.storey_count,
                  b->grid.building_hp, slot->energy_state.energy);
  }
}

void monster_hit_building_roof(MonsterSlot* slot, World* world, const char* node_name) {
  CollisionProbe probe;
  monster_standing_probe(slot, &probe);
  // As the monster step's collision query: the collision centre with a move's shift of it.
  const float sc = slot->scale > 0.0f ? slot->scale : 1.0f;
  probe.offset_a += sc * slot->centre_adjust[1];
  probe.offset_b += sc * slot->centre_adjust[0];
  const int row = collworld_block_at(&world->collision, &probe);

  Vec3 point = vec3(slot->x, slot->y, slot->z);
  Mat4 m;
  // A return of 0 means the node was found; otherwise the blow lands at the monster's own
  // position.
  if (mslot_node_matrix(&world->scene, slot->player_index, node_name, &m) == 0)
    point = vec3(m.m[12], m.m[13], m.m[14]);
  Building* b = building_at(world, row);
  if (!b) {
    if (trace_on(TRACE_ALL))
      std::printf("  hitBuildingRoof %s at %.1f %.1f %.1f: no building below\n", node_name, point.x, point.y, point.z);
    return;
  }
  // A building in any other state keeps the hitter it already had.
  if (b->grid.state == BUILDING_STANDING) b->last_hitter = slot->player_index;
  const int before = b->grid.roof_level;
  // The column stays -1 unless the roof hit reports one, and the alarm depends on that column, not
  // on whether damage was done.
  int32_t column = -1;
  const int damaged = bdmg_hit_roof(&b->grid, point, HIT_STRENGTH, &column);
  if (column >= 0) building_react_alarm(world, b, HIT_STRENGTH);
  if (trace_on(TRACE_ALL))
    std::printf("  hitBuildingRoof %s at %.1f %.1f %.1f: building %d roof %d -> %d, top storey %d column %d %s "
                "(state %d, %d storeys, HP %d)\n",
                node_name, point.x, point.y, point.z, row, before, b->grid.roof_level, b->grid.storey_count - 1,
                column, damaged ? "hit" : "no damage", b->grid.state, b->grid.storey_count, b->grid.building_hp);
}
