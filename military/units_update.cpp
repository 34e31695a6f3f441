/*
 * Carries the whole military simulation through one step, with its state held in Units. The step's
 * views are stored first, because the airstrike, the slot weapons and the shots read monsters and
 * buildings through them. Spawners and the airstrike may add units, the units and then the outside
 * owners' slots may add shots, and the projectiles fly last. Hits, sounds and effects leave as
 * events. Gone units are trimmed only from the end of the pool, which leaves the other indices as
 * they were.
 */
#include "military/units_update.h"
#include "common/whole_number.h"

#include <cmath>
#include <cstdio>

#include "common/float_minmax.h"
#include "common/rng.h"
#include "common/trace.h"
#include "military/hit_reactions.h"
#include "military/spawners.h"
#include "military/unit_movement.h"
#include "military/units.h"
#include "world/module_views.h"

namespace {

constexpr float AIRSTRIKE_CALL_DELAY = 3.0f;
constexpr float AIRSTRIKE_LAUNCH_GAP = 1.0f;
constexpr int AIRSTRIKE_TALL_STOREYS = 8;
constexpr float GRAVITY = 9.81f;

// Too short a vector gives +x, which avoids a division by nearly zero.
Vec3 normalised_or_x(Vec3 v) {
  const float len = vec3_length(v);
  return len < 1e-6f ? vec3(1.0f, 0.0f, 0.0f) : vec3_scale(v, 1.0f / len);
}

// The last entry moves into place k, so the list order is not kept and a loop must look at k
// again.
void drop_bomber(UnitAirstrike* a, int k) { a->bombers[k] = a->bombers[--a->bomber_count]; }

// A listed bomber that may still bomb its standing building: the next one waits for it.
bool bomber_still_busy(const Units* units, const AirstrikeBomber* b) {
  const MilitaryUnit* u = &units->units[b->unit];
  if (u->weapon_count <= 0 || u->weapons[0].ammo_left <= 0) return false;
  return b->building >= 0 && b->building < units->building_count && !units->buildings[b->building].falling;
}

// Prunes the list, then serves a call, then runs the delay down, and only after that may launch,
// at most one bomber a call.
void airstrike_step(Units* units, float dt) {
  UnitAirstrike* a = &units->airstrike;
  for (int k = 0; k < a->bomber_count;) {
    const AirstrikeBomber* b = &a->bombers[k];
    // An index can come to hold another unit, so the serial must match as well.
    const bool gone = b->unit < 0 || b->unit >= units->unit_count || units->units[b->unit].state == UNIT_GONE ||
                      units->units[b->unit].serial != b->serial;
    if (gone) drop_bomber(a, k);
    else k++;
  }
  if (a->start_request) {
    a->start_request = 0;
    UnitEvent* e = unit_event_push(&units->events, UNIT_EVENT_SOUND);
    e->param = 2;
    e->name = "V_Commander_Airstrike";
    // The present step already counts: with dt 0.1 the delay starts at 2.9. A new call during the
    // countdown starts it over.
    a->delay = float_max(0.0f, AIRSTRIKE_CALL_DELAY - dt);
    return;
  }
  if (a->delay > 0.0f) {
    a->delay = float_max(0.0f, a->delay - dt);
    return;
  }
  if (a->bomber_count >= UNITS_AIRSTRIKE_BOMBERS) return;
  for (int k = 0; k < a->bomber_count; k++)
    if (units->time - a->bombers[k].launch_time < AIRSTRIKE_LAUNCH_GAP) return;
  // The entry before the last and every second one ahead of it are checked: with 3 listed that is
  // index 1, with 4 it is 0 and 2.
  if (a->bomber_count >= 2)
    for (int k = a->bomber_count % 2; k < a->bomber_count; k += 2)
      if (bomber_still_busy(units, &a->bombers[k])) return;

  int candidates[MODULE_MAX_BUILDING_VIEWS];
  int n = 0;
  float best = 0.0f;
  const int count =
      units->building_count < MODULE_MAX_BUILDING_VIEWS ? units->building_count : MODULE_MAX_BUILDING_VIEWS;
  for (int i = 0; i < count; i++) {
    const ModuleBuildingView* b = &units->buildings[i];
    if (b->falling && b->storeys > AIRSTRIKE_TALL_STOREYS) return;
    if (b->rubble) continue;
    bool targeted = false;
    for (int k = 0; k < a->bomber_count; k++) targeted = targeted || a->bombers[k].building == i;
    if (targeted) continue;
    const float top = b->box_max.z;
    // A higher top empties the list and an equal one joins it: tops of 30, 50 and 50 leave
    // buildings 1 and 2. Tops below 0 are not taken.
    if (top > best) {
      best = top;
      n = 0;
    }
    if (top == best) candidates[n++] = i;
  }
  if (n == 0) return;
  int32_t* out = units->bomb_height_out ? units->bomb_height_out : &units->bomb_height_scratch;
  *out = whole_number(best + 20.0f);
  // The draw less 0.01 can fall below 0, so the index is clamped. With n at 2, a draw of 0.7 gives
  // 1.38 and picks entry 1.
  int pick = whole_number((rng_next_float() - 0.01f) * (float)n);
  pick = pick < 0 ? 0 : (pick > n - 1 ? n - 1 : pick);
  const int building = candidates[pick];
  const ModuleBuildingView* b = &units->buildings[building];
  const Vec3 at = vec3((b->box_min.x + b->box_max.x) * 0.5f + 5.0f, (b->box_min.y + b->box_max.y) * 0.5f, b->box_max.z);
  const int index = units_spawn_named(units, "FinalBomber", &at, 0.0f);
  if (trace_on(TRACE_ALL))
    std::printf("  airstrike: FinalBomber %d on building %d (top %.1f)\n", index, building, b->box_max.z);
  // A failed spawn leaves the list and the delay alone, so the next step tries again.
  if (index < 0) return;
  a->bombers[a->bomber_count++] = AirstrikeBomber{index, units->units[index].serial, building, units->time};
}

void fire_weapon_slots(Units* units, float dt) {
  for (WeaponSlot& slot : units->weapon_slots) {
    if (slot.key == 0 || !slot.valid) continue;
    const int target =
        slot.target_monster >= 0 && slot.target_monster < units->monster_count ? slot.target_monster : -1;
    const Vec3 muzzle = vec3(slot.hand.m[12], slot.hand.m[13], slot.hand.m[14] + 1.5f);
    Vec3 aim = vec3(0.0f, 0.0f, 0.0f);
    if (target >= 0) {
      const ModuleMonsterView* m = &units->monsters[target];
      aim = vec3(m->spine_point.x, m->spine_point.y, m->position.z + 6.0f);
    }
    const Weapon* w = &slot.weapon;
    const float g = w->gravity * GRAVITY;
    // Aims above the target by the fall during the flight: 100 away at velocity 50 with gravity 1
    // takes 2 s, so the aim rises by 19.62.
    if (w->velocity > 0.0f && g > 0.0f) {
      const float t = vec3_length(vec3_sub(aim, muzzle)) / w->velocity;
      aim.z += 0.5f * g * t * t;
    }
    const Vec3 direction = normalised_or_x(vec3_sub(aim, muzzle));
    const int may_fire = target >= 0 && slot.aim_ratio >= w->anim_pos_min && slot.aim_ratio <= w->anim_pos_max &&
                         slot.armed;
    // Shots and casts made without a unit read this tag to know their owner; it goes back to 0 so
    // that no later one carries it.
    units->outside_owner_tag = slot.owner_tag;
    weapon_update(units, nullptr, &slot.weapon, may_fire, &muzzle, &direction, nullptr, target, dt);
    units->outside_owner_tag = 0;
  }
}

const char* struck_name(const Units* units, int body, int* kind, int* index) {
  *kind = *index = -1;
  if (body < 0) return "street";
  if (!units->collision || body >= units->collision->body_count) return "object";
  const ColliderId id = units->collision->bodies[body].owner;
  *kind = collider_kind(id);
  *index = collider_index(id);
  return *kind == COLLIDER_BUILDING ? "building" : (*kind == COLLIDER_MONSTER ? "monster" : "object");
}

// Ends a projectile at its contact. A contact with neither monster nor body sends no hit event,
// but the impact effect still starts.
void shot_struck(Units* units, Shot* s, float t, int monster, int body, Vec3 normal) {
  const Vec3 hit = vec3_add(s->position, vec3_scale(s->direction, t));
  if (trace_on(TRACE_ALL)) {
    int kind, index;
    const char* what = struck_name(units, body, &kind, &index);
    std::printf("  shot %s hit %s %d.%d at %.1f %.1f %.1f\n", s->name ? s->name : "?", what, kind, index, hit.x, hit.y,
                hit.z);
  }
  if (monster >= 0) {
    shot_hit_monster(units, monster, s->name, s->owner_unit, s->impact_damage, s->damage_type, s->reaction_level,
                     s->horizontal_knockback, s->vertical_knockback, &s->direction, &hit);
  } else if (body >= 0 && units->collision && body < units->collision->body_count) {
    const ColliderId id = units->collision->bodies[body].owner;
    const bool building = collider_kind(id) == COLLIDER_BUILDING;
    UnitEvent* e = unit_event_push(&units->events, building ? UNIT_EVENT_BUILDING_HIT : UNIT_EVENT_OBJECT_HIT);
    e->id = building ? collider_index(id) : (int32_t)id;
    e->param = s->damage_type;
    e->value = s->impact_damage;
    e->name = s->name;
    e->direction = s->direction;
    e->offset = e->position = hit;
  }
  if (s->impact_effect && s->impact_effect[0]) {
    UnitEvent* e = unit_event_push(&units->events, UNIT_EVENT_START_EFFECT);
    e->name = s->impact_effect;
    e->offset = e->position = hit;
    e->direction = normal;
    unit_event_take_serial(&units->events, e);
  }
  s->position = hit;
  s->in_use = 0;
}

void fly_shots(Units* units, float dt) {
  for (int i = 0; i < units->shot_count; i++) {
    Shot* s = &units->shots[i];
    if (!s->in_use || s->beam) continue;
    s->age += dt;
    // Checked before the cast, so a shot that reaches its life time vanishes without an impact.
    if (s->age >= s->life_time) {
      s->in_use = 0;
      continue;
    }
    if (s->target_monster >= 0 && s->target_monster < units->monster_count) {
      Vec3 centre;
      spheres_bounding_centre(&units->monsters[s->target_monster], &centre);
      const Vec3 wanted = normalised_or_x(vec3_sub(centre, s->position));
      const Vec3 turn = vec3_sub(wanted, s->direction);
      // Steers by the difference of two unit directions: turn rate 2 and dt 0.05 allow a step of
      // 0.1, while a target at a right angle is 1.41 away, so the turn takes several steps.
      const float step = s->turn_rate * dt;
      if (step > vec3_length(turn)) s->direction = wanted;
      else s->direction = normalised_or_x(vec3_add(s->direction, vec3_scale(normalised_or_x(turn), step)));
    }
    s->speed += s->acceleration * dt;
    if (s->speed > s->top_speed) s->speed = s->top_speed;
    Vec3 velocity = vec3_scale(s->direction, s->speed);
    // Gravity comes after the cap, so a falling shot may pass its top speed until the next step
    // cuts it back.
    velocity.z -= s->gravity * GRAVITY * dt;
    s->speed = vec3_length(velocity);
    if (s->speed > 0.0f) s->direction = vec3_scale(velocity, 1.0f / s->speed);
    float t = -1.0f;
    int monster = -1, body = -1;
    Vec3 normal = vec3(0.0f, 0.0f, 1.0f);
    // Until its arming time a shot passes through everything. The cast covers the whole way of the
    // step plus 0.001, so a fast shot does not skip what lies between.
    if (s->speed * dt > 0.001f && s->age >= s->arming_time)
      t = shot_test_contact(units, &s->position, &s->direction, s->speed * dt + 0.001f, s->include_mask,
                            s->exclude_mask, s->owner_unit, s->owner_tag, 0, &monster, &body, &normal);
    if (t < 0.0f) s->position = vec3_add(s->position, vec3_scale(velocity, dt));
    else shot_struck(units, s, t, monster, body, normal);
  }
}

}  // namespace

void units_update(Units* units, float dt, const ModuleMonsterView* monsters, int monster_count,
                  const ModuleBuildingView* buildings, int building_count) {
  if (!units) return;
  units->monsters = monsters;
  const int kept = monster_count < MODULE_MAX_MONSTER_VIEWS ? monster_count : MODULE_MAX_MONSTER_VIEWS;
  units->monster_count = monsters && kept > 0 ? kept : 0;
  units->buildings = buildings;
  units->building_count = buildings && building_count > 0 ? building_count : 0;
  units->step = dt;
  units->time += dt;
  // A pending skip eats into the spawners' time: with a skip of 0.3 and dt 0.1 nothing is left,
  // and the rest of the skip is dropped.
  const float s = dt - float_min(units->time_skip, dt);
  units->time_skip = 0.0f;
  if (s > 0.0f) {
    units_spawners_step(units, s);
    if (units->airstrike_on) airstrike_step(units, dt);
  }
  for (int i = 0; i < units->unit_count; i++) {
    // A step that would take a unit's position out of the finite numbers keeps the last one.
    const Vec3 kept = units->units[i].position;
    unit_update(units, i, dt);
    Vec3* now = &units->units[i].position;
    if (!(std::isfinite(now->x) && std::isfinite(now->y) && std::isfinite(now->z))) *now = kept;
  }
  fire_weapon_slots(units, dt);
  fly_shots(units, dt);
  while (units->unit_count > 0 && units->units[units->unit_count - 1].state == UNIT_GONE) units->unit_count--;
}
