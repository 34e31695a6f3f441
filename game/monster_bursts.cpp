// The world step's monster weapons: each monster's weapons are stepped, their fire effects
// started and stopped, and a weapon that bursts offers its burst to the other monsters, the
// buildings and every module.
#include <cmath>
#include <cstdio>

#include "building/building.h"
#include "building/building_reactions.h"
#include "common/trace.h"
#include "game/game.h"
#include "game/monster_blows.h"
#include "military/hit_reactions.h"
#include "model/instance.h"
#include "monster/health.h"
#include "render/fx/effect_manager.h"
#include "world/flow_director.h"
#include "world/monster_anim.h"
#include "world/world_players.h"
#include "common/whole_number.h"

namespace {

constexpr float DEFAULT_HALF_HEIGHT = 4.25f;
constexpr float BURST_STOREY_BASE = 6.0f;

// A scale of 0 or less counts as 1, so that it cannot shrink a radius or a height to nothing.
float scale_of(const MonsterSlot* s) { return s->scale > 0.0f ? s->scale : 1.0f; }

// Where the weapon sits: its node's matrix when the node is found, else the monster's collision
// centre lifted by its collision height (identity axes).
void weapon_placement(MonsterSlot* s, World* w, const MonsterWeapon* weapon, Vec3* position, float axes[9]) {
  // Elements 0, 4 and 8 are the diagonal, so the axes start as identity and an axis skipped below
  // keeps its unit vector.
  for (int k = 0; k < 9; k++) axes[k] = k % 4 == 0 ? 1.0f : 0.0f;
  Mat4 m;
  if (weapon->node && mslot_node_matrix(&w->scene, s->player_index, weapon->node, &m) == 0) {
    *position = vec3(m.m[12], m.m[13], m.m[14]);
    // Dividing each axis by its length takes the node's scale out, leaving only its direction.
    for (int c = 0; c < 3; c++) {
      const Vec3 axis = vec3(m.m[4 * c], m.m[4 * c + 1], m.m[4 * c + 2]);
      const float len = vec3_length(axis);
      if (len <= 0.0f) continue;
      axes[3 * c] = axis.x / len;
      axes[3 * c + 1] = axis.y / len;
      axes[3 * c + 2] = axis.z / len;
    }
    return;
  }
  float x, y, z;
  monster_foot_point(s, &x, &y, &z);
  const float h = s->graph.tuning[MDATA_TUNING_COLLISION_HEIGHT];
  *position = vec3(x, y, z + (h > 0.0f ? h : DEFAULT_HALF_HEIGHT) * scale_of(s));
}

// The sphere around the monster's collision spheres, their radii scaled: r < 0 without spheres.
void body_sphere(const MonsterSlot* s, const World* w, Vec3* centre, float* r) {
  float spheres[MONSTER_BODY_SPHERES][4];
  const int n = monster_collision_spheres(s, w, spheres, MONSTER_BODY_SPHERES);
  // Only the radii are scaled, and this must come before the enclosing sphere is worked out from
  // them.
  for (int k = 0; k < n; k++) spheres[k][3] *= scale_of(s);
  boxes_aim_point(spheres, n, centre, r);
}

bool instance_hidden(World* w, int player) {
  ModelInstance* inst = nullptr;
  // The instance is read only once mslot_usable has accepted the player; a player without a usable
  // one counts as hidden.
  return !mslot_usable(&w->scene, player, &inst) || inst->hidden;
}

// Hits each other visible monster whose body sphere meets the burst sphere and returns how many.
// Distance decides only whether a monster is hit: each one reached takes the weapon's full damage.
int burst_monsters(Game* g, MonsterSlot* a, const MonsterWeapon* weapon, Vec3 at, const char* attacker) {
  World* w = &g->world;
  const float radius = weapon->collision_radius, damage = weapon->damage_per_second;
  int hits = 0;
  for (int q = 0; q < world_player_count(w); q++) {
    MonsterSlot* v = &g->slots[q];
    if (v == a || !v->set_up || !world_monster_in_world(w, q) || instance_hidden(w, q)) continue;
    Vec3 c;
    float r;
    body_sphere(v, w, &c, &r);
    const Vec3 d = vec3_sub(c, at);
    // The negative radius of a body without spheres is ruled out first, as squaring would hide its
    // sign. Squared distances save a root: a body of radius 3 and a burst of radius 5 meet up to a
    // distance of 8, that is 64 squared.
    if (r < 0.0f || vec3_dot(d, d) > (r + radius) * (r + radius)) continue;
    float dx = d.x, dy = d.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    // With the body straight above or below the burst there is no flat direction to normalise, so
    // the push goes along +x.
    if (len <= 0.0001f) {
      dx = 1.0f;
      dy = 0.0f;
    } else {
      dx /= len;
      dy /= len;
    }
    const float push[3] = {dx * weapon->horizontal_knockback, dy * weapon->horizontal_knockback,
                           weapon->vertical_knockback};
    // The hit's origin lies one push back from the monster, on the burst's side: a push of 4 along
    // x on a monster at x 10 comes from x 6.
    const float from[3] = {v->x - push[0], v->y - push[1], v->z};
    // A reaction level of 0 or more is the weapon's own choice; a negative one leaves it to the
    // monster's hit class for this damage.
    const int kind = weapon->reaction_level >= 0 ? weapon->reaction_level : monster_hit_class(v, damage);
    monster_take_hit(v, w, attacker, damage, kind, push, from);
    hits++;
  }
  return hits;
}

// Each standing building within reach takes the burst on the window cell nearest the attacker's
// aim point.
int burst_buildings(Game* g, MonsterSlot* a, const MonsterWeapon* weapon, Vec3 at) {
  World* w = &g->world;
  WorldScene* scene = &w->scene;
  Vec3 aim;
  float r;
  body_sphere(a, w, &aim, &r);
  if (r < 0.0f) aim = vec3(a->x, a->y, a->z);
  int hits = 0;
  for (int i = 0; i < scene->building_count && scene->buildings; i++) {
    Building* b = &scene->buildings[i];
    DamageGrid* grid = &b->grid;
    // A grid without columns or storeys has no window cell to hit, and the clamps below would give
    // it index -1.
    if (grid->state != BUILDING_STANDING || grid->storey_count <= 0 || grid->front_columns <= 0) continue;
    const Vec3 centre = vec3_scale(vec3_add(grid->box_min, grid->box_max), 0.5f);
    // The box is treated as the sphere around it: 20 by 40 by 40 has a diagonal of 60, so a burst
    // of radius 5 reaches it from 35 away.
    const float reach = 0.5f * vec3_length(vec3_sub(grid->box_max, grid->box_min)) + weapon->collision_radius;
    const Vec3 d = vec3_sub(centre, at);
    if (vec3_dot(d, d) > reach * reach) continue;
    int column = whole_number((aim.x - grid->box_min.x) / 5.0f);
    int storey = whole_number((aim.z - BURST_STOREY_BASE) / 3.0f);
    // An aim point beyond either end of the front is moved to the end column, so the index stays
    // within the grid.
    column = column < 0 ? 0 : (column > grid->front_columns - 1 ? grid->front_columns - 1 : column);
    storey = storey < 0 ? 0 : (storey > grid->storey_count - 1 ? grid->storey_count - 1 : storey);
    // The point is the middle of a cell 5 wide and 3 high on the box's low y face: column 2 lies
    // 12.5 from the box's low x edge.
    const Vec3 point = vec3(grid->box_min.x + 2.5f + 5.0f * (float)column, grid->box_min.y,
                            grid->box_min.z + BURST_STOREY_BASE + 3.0f * (float)storey + 1.5f);
    // The attacker is noted before the hit, so it is already in place while bdmg_hit runs. The
    // alarm follows whatever the hit returned.
    b->last_hitter = a->player_index;
    hits += bdmg_hit(grid, point, weapon->damage_per_second);
    building_react_alarm(w, b, weapon->damage_per_second);
  }
  return hits;
}

void burst(Game* g, MonsterSlot* s, const MonsterWeapon* weapon, Vec3 at) {
  World* w = &g->world;
  char attacker[24];
  std::snprintf(attacker, sizeof attacker, "monster %d", s->player_index + 1);
  const float radius = weapon->collision_radius, damage = weapon->damage_per_second;
  int hits = burst_monsters(g, s, weapon, at, attacker);
  hits += burst_buildings(g, s, weapon, at);
  // Raised before the offer, so this burst goes out under another number than the one before it.
  s->burst_counter += 1;
  const float c[3] = {at.x, at.y, at.z};
  hits += monster_offer_blow(s, w, c, radius, damage, s->burst_counter);
  if (trace_on(TRACE_ALL))
    std::printf("  %s's %s burst at %.1f %.1f %.1f (radius %g, %g): %d hit\n", attacker,
                weapon->name ? weapon->name : "?", at.x, at.y, at.z, radius, damage, hits);
}

}  // namespace

void world_step_monster_weapons(Game* g, float dt) {
  World* w = &g->world;
  EffectManager* fx = w->effect_manager;
  // Without a flow director the weapons may fire. Weapons are stepped even when firing is barred,
  // since the step itself is told so.
  const int may_fire = w->flow ? flow_weapons_allowed(w->flow) : 1;
  for (int p = 0; p < world_player_count(w); p++) {
    MonsterSlot* s = &g->slots[p];
    if (!s->set_up || !world_monster_in_world(w, p) || s->weapons.count <= 0) continue;
    for (int i = 0; i < s->weapons.count && i < MONSTER_WEAPONS; i++) {
      MonsterWeapon* weapon = &s->weapons.weapons[i];
      const int bits = monster_weapon_step(weapon, dt, may_fire);
      // The stop is handled before the start, so a weapon that reports both in one step ends its
      // old effect and then begins a new one.
      if ((bits & MONSTER_WEAPON_STOPS) && weapon->fire_effect_handle >= 0 && fx) {
        fx_stop(fx, weapon->fire_effect_handle);
        // With -1 in place the same effect is not stopped a second time.
        weapon->fire_effect_handle = -1;
      }
      // Only a start or a burst needs the weapon's place.
      if (!(bits & (MONSTER_WEAPON_STARTS | MONSTER_WEAPON_BURSTS))) continue;
      Vec3 at;
      float axes[9];
      weapon_placement(s, w, weapon, &at, axes);
      if ((bits & MONSTER_WEAPON_STARTS) && weapon->fire_effect && fx) {
        // The handle is about to be overwritten, and an effect still running under it could then
        // no longer be stopped from here.
        if (weapon->fire_effect_handle >= 0) fx_stop(fx, weapon->fire_effect_handle);
        const float position[3] = {at.x, at.y, at.z};
        weapon->fire_effect_handle = fx_start_attached(fx, weapon->fire_effect, position, axes, 1.0f);
        fx_set_block_owned(fx, weapon->fire_effect_handle, 0);
        if (trace_on(TRACE_ALL))
          std::printf("  effect %s at %.1f %.1f %.1f -> %d (%g s)\n", weapon->fire_effect, at.x, at.y, at.z,
                      weapon->fire_effect_handle, weapon->duration);
      }
      if (bits & MONSTER_WEAPON_BURSTS) burst(g, s, weapon, at);
    }
  }
}
