/*
 * Decides what a military unit does on each think, with unit_think choosing the routine by the
 * unit's kind. The routines are small state machines that keep their stage in behaviour and
 * leaving, whose numbers mean different things for different kinds. They steer by writing the
 * unit's path, speed and target, and queue sounds and effects as events. The result is 1 to go on
 * or UNIT_REMOVE, and a destroyed tank or helicopter pair gives its place back to the spawner
 * first. Helicopters may fly as a leader and a partner, where the leader passes its target and
 * stage on through partner_target and partner_signal.
 */
#include "military/unit_ai.h"
#include "common/whole_number.h"

#include <cmath>
#include <cstdio>
#include <strings.h>

#include "common/data_flag.h"
#include "common/float_minmax.h"
#include "common/rng.h"
#include "military/spawners.h"
#include "military/unit_timers.h"
#include "military/unit_queries.h"
#include "military/units.h"
#include "world/module_views.h"

namespace {

constexpr float PI = 3.14159265f;
constexpr float HALF_PI = 1.5707964f;
constexpr float TANK_TICK = 1.0f / 15.0f;
constexpr float TANK_EXIT_X = 100.0f;
constexpr float TANK_ROAD_Y = -7.5f;
constexpr float TANK_EXIT_SPEED = 10.0f;
constexpr int DAMAGE_STATES = UNIT_DAMAGE_BOUNCING | UNIT_DAMAGE_BURNING | UNIT_DAMAGE_DYING;
constexpr float HELI_ENTRY_X = 100.0f;
constexpr float HELI_PARTNER_X = 112.0f;
constexpr float HELI_PATH_X = 100.0f;
constexpr float HELI_PARTNER_PATH_X = 109.0f;
constexpr float HELI_PATH_STEP = 25.0f;
constexpr float HELI_PATH_Y = -10.0f;
constexpr float HELI_ENTRY_Y = -12.5f;
constexpr float HELI_ENTRY_Z = 20.0f;
constexpr float HELI_SPEED = 12.0f;
constexpr float HELI_CLOSE = 0.6f;
constexpr uint32_t HELI_FLAG = 0x8000000u;
constexpr float BOMBER_PASS_SPEED = 20.0f;
constexpr float BOMBER_WAIT = 5.0f;
constexpr float FLYBY_REACH = 50.0f;

float play_middle(const Units* units) { return (units->play_low + units->play_high) * 0.5f; }

// Gives null for an index out of range, so a stored target is checked again on use, since the
// monster count can change after it was stored.
const ModuleMonsterView* monster(const Units* units, int i) {
  return i >= 0 && i < units->monster_count ? &units->monsters[i] : nullptr;
}

// Effect ids below 0 mean none, which lets callers pass a field without testing it.
void end_effect(Units* units, int32_t id) {
  if (id < 0) return;
  UnitEvent* e = unit_event_push(&units->events, UNIT_EVENT_END_EFFECT);
  e->id = id;
}

int release(Units* units, MilitaryUnit* u) {
  units_spawner_release(units, u);
  return UNIT_REMOVE;
}

// ---- Tanks ----

void tank_enters(Units* units, MilitaryUnit* u) {
  // Tests a point 10 further out than the tank, on its own side: a tank at x = 90 tests x = 100.
  // Without the host's view test, the play range along x decides.
  Vec3 test = u->position;
  test.x += u->position.x > 0.0f ? 10.0f : -10.0f;
  const float point[3] = {test.x, test.y, test.z};
  const bool seen = units->ops.point_in_view ? units->ops.point_in_view(units->ops.ctx, point, 1.0f) != 0
                                             : units->play_low <= test.x && test.x <= units->play_high;
  if (!seen) return;
  u->behaviour = 1;
  UnitTracking* t = &u->track;
  if (t->moving >= 0) {
    UnitEvent* e = unit_event_on(units, u, UNIT_EVENT_SOUND);
    e->param = 0;
    e->name = units_kept_text(units, u, "MovementSound");
  }
  u->path.move_mode = UNIT_MOVE_TRACK;
  u->path.active = 0;
  t->top_speed = unit_prop_float(u, "Velocity", 0.0f, -DATA_SPEED_MAX, DATA_SPEED_MAX);
  const float approach = unit_prop_float(u, "ApproachRange", 25.0f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX);
  const float flee = unit_prop_float(u, "FleeRange", 15.0f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX);
  // The ranges are kept squared, so the default 25 becomes 625; whatever compares against them
  // needs a squared distance.
  t->approach_sq = approach * approach;
  t->flee_sq = flee * flee;
  t->speed = 0.0f;
  t->facing = u->heading > 0.0f ? -1.0f : 1.0f;
  t->turn_distance = 0.0f;
  t->drive_state = 1;
  t->kept_target = -1;
  t->moving = 0;
  const int index = unit_index(units, u);
  for (FollowedUnit& f : units->followed) {
    // A slot is free when it is empty, its unit is gone, or its index now belongs to a unit with
    // another serial. If none is free, the tank goes on without being followed.
    const bool free = f.index < 0 || f.index >= units->unit_count || units->units[f.index].state == UNIT_GONE ||
                      units->units[f.index].serial != f.serial;
    if (!free) continue;
    f.index = index;
    f.serial = u->serial;
    break;
  }
}

// Runs one stage per call: wait for the life span to end, turn towards the near side, then set the
// path off the field. Stage 3 has nothing left to do here.
void tank_leaves(MilitaryUnit* u) {
  if (u->leaving == 0) {
    if (u->life_span > 0.0f) return;
    u->leaving = 1;
    // The turn below moves by PI times this interval, so thinking at the step time makes it
    // smooth: at 1/30 second it is about 0.105 radians a think.
    u->think_interval = sim_get_step_time();
    u->path.active = 0;
    u->path.move_mode = UNIT_MOVE_POLYLINE;
    unit_arm_weapons(u, 0);
  } else if (u->leaving == 1) {
    const float goal = u->position.x > 0.0f ? -HALF_PI : HALF_PI;
    const float turn = PI * u->think_interval;
    // Snapping to the goal once it is within one turn keeps the heading from swinging back and
    // forth across it.
    if (std::fabs(goal - u->heading) <= turn) {
      u->heading = goal;
      u->leaving = 2;
    } else {
      u->heading += goal > u->heading ? turn : -turn;
    }
  } else if (u->leaving == 2) {
    u->leaving = 3;
    const float x = u->position.x > 0.0f ? TANK_EXIT_X : -TANK_EXIT_X;
    unit_set_path(u, u->position, vec3(x, TANK_ROAD_Y, 0.0f), TANK_EXIT_SPEED);
  }
}

int tank_think(Units* units, MilitaryUnit* u) {
  if (u->behaviour == 0) {
    tank_enters(units, u);
    return 1;
  }
  const int damage = u->damage_flags & DAMAGE_STATES;
  if (!damage) {
    // Takes off a fixed tick although tank_leaves changes the interval; by then the life span is
    // already used up and no longer read there.
    u->life_span -= TANK_TICK;
    tank_leaves(u);
    return 1;
  }
  // Burning or dying takes precedence over bouncing, so a tank with both flags burns out where it
  // is instead of moving on.
  if (damage & (UNIT_DAMAGE_BURNING | UNIT_DAMAGE_DYING)) {
    if (unit_burn_out(units, u, TANK_TICK)) return release(units, u);
  } else {
    const float step = sim_get_step_time();
    u->vertical_speed -= 10.0f / 3.0f;
    u->position.x += step * u->drift[0];
    u->position.y += step * u->drift[1];
    const float z = u->position.z + step * u->vertical_speed;
    // A height below the ground is not stored; unit_land_bounce takes over, and once it has
    // cleared the bouncing flag the normal think rate returns.
    if (z < 0.0f) {
      unit_land_bounce(units, u);
      if (!(u->damage_flags & UNIT_DAMAGE_BOUNCING)) u->think_interval = TANK_TICK;
    } else {
      u->position.z = z;
    }
  }
  return 1;
}

// ---- Helicopters ----

MilitaryUnit* live_partner(Units* units, const MilitaryUnit* u) {
  // A partner gets null here, so orders pass from leader to partner and not back.
  if (u->is_partner || u->partner < 0 || u->partner >= units->unit_count) return nullptr;
  MilitaryUnit* p = &units->units[u->partner];
  // The serial shows that the slot still holds the same unit and not a later one made in its
  // place.
  if (p->state == UNIT_GONE || p->kind != UNIT_VEHICLE_HELICOPTER || p->serial != u->partner_serial) return nullptr;
  return p;
}

// The first monster within the range (3-D) or within the x range along x.
int monster_in_reach(const Units* units, const MilitaryUnit* u, float range, float x_range) {
  for (int i = 0; i < units->monster_count; i++) {
    const Vec3 m = units->monsters[i].position;
    // Either test is enough: with ranges 35 and 15, a monster 14 away along x counts even when it
    // is 60 away along y. The first match in list order wins, not the nearest.
    if (vec3_length(vec3_sub(m, u->position)) <= range || std::fabs(m.x - u->position.x) <= x_range) return i;
  }
  return -1;
}

void heli_search(Units* units, MilitaryUnit* u, MilitaryUnit* partner) {
  // Signal 2 makes the partner take the leader's target without looking for its own. It becomes -1
  // if that monster index is no longer valid.
  if (u->is_partner && u->partner_signal == 2) {
    u->behaviour = 2;
    u->age = 0.0f;
    u->target_monster = monster(units, u->partner_target) ? u->partner_target : -1;
    u->path.flags &= ~UNIT_PATH_VELOCITY;
    return;
  }
  const int m = monster_in_reach(units, u, u->target_range, u->target_x_range);
  if (m < 0) return;
  u->target_monster = m;
  u->behaviour = 2;
  u->age = 0.0f;
  u->path.flags &= ~UNIT_PATH_VELOCITY;
  unit_sound(units, u, unit_type_text(u, "VoiceSound"));
  if (partner) {
    partner->partner_target = m;
    partner->partner_signal = 2;
  }
}

void heli_approach(Units* units, MilitaryUnit* u, MilitaryUnit* partner) {
  if (u->is_partner && u->partner_signal == 1) {
    u->behaviour = 1;
    u->age = 0.0f;
    return;
  }
  const ModuleMonsterView* m = monster(units, u->target_monster);
  // The approach ends at 0.6 of either search range: the defaults 35 and 15 give 21 and 9. Without
  // a valid target the helicopter stays in this stage.
  if (m && (vec3_length(vec3_sub(m->position, u->position)) <= HELI_CLOSE * u->target_range ||
            std::fabs(m->position.x - u->position.x) <= HELI_CLOSE * u->target_x_range)) {
    u->behaviour = 1;
    u->age = 0.0f;
    if (unit_prop_flag(u, "IsHoming", 0)) {
      // The first weapon gets 1 round and the second 2, or the weapon's own ammo when that is
      // lower; a negative ammo value passes through unchanged.
      for (int k = 0; k < 2 && k < u->weapon_count; k++)
        u->weapons[k].ammo_left = u->weapons[k].ammo < k + 1 ? u->weapons[k].ammo : k + 1;
    }
    if (partner) partner->partner_signal = 1;
  }
  // Takes a tenth off the pitch per think, easing it towards level: 0.5, 0.45, 0.405.
  u->pitch *= 0.9f;
}

int heli_falls(Units* units, MilitaryUnit* u, MilitaryUnit* partner, float w) {
  u->fall_time += w;
  if (u->position.z > 4.0f) return 1;
  end_effect(units, u->burn_effect);
  unit_effect_at(units, u, unit_type_text(u, "HitEffect0"), nullptr);
  unit_effect_at(units, u, unit_type_text(u, "ExplodeEffect"), nullptr);
  end_effect(units, whole_number(u->engine_effect));
  // A pair counts once for the spawner, so the last to go releases it. A leader with a live
  // partner leaves that to the partner through leader_gone; if the partner went first, the leader
  // finds none and releases here.
  if (!u->is_partner) {
    if (partner) partner->leader_gone = 1;
    else units_spawner_release(units, u);
  } else if (u->leader_gone) {
    units_spawner_release(units, u);
  }
  return UNIT_REMOVE;
}

int heli_think(Units* units, MilitaryUnit* u) {
  const float w = u->think_interval;
  // A falling helicopter (behaviour 5) no longer ages towards its end; it is removed by height in
  // heli_falls.
  if (u->behaviour != 5) {
    u->life_span -= w;
    if (u->life_span <= 0.0f) u->leaving = 1;
  }
  u->age += w;
  MilitaryUnit* partner = live_partner(units, u);
  switch (u->behaviour) {
    case 0: heli_search(units, u, partner); break;
    case 2: heli_approach(units, u, partner); break;
    case 1:
      // Brakes to a hover: at 0.25 second thinks, acceleration 30 takes speed 12 to 4.5 and then
      // to 0. The path has its own speed, so it has to be written as well.
      u->speed = float_max(u->speed - w * u->acceleration, 0.0f);
      u->path.speed = u->speed;
      // The stage was entered with age 0, so 5 seconds at 0.25 a think end on the 21st think, when
      // age is 5.25.
      if (u->age > u->attack_duration) {
        u->behaviour = 3;
        u->target_monster = -1;
      }
      break;
    case 3:
      u->speed = float_min(u->speed + w * u->acceleration, u->top_velocity);
      u->path.speed = u->speed;
      break;
    case 5: return heli_falls(units, u, partner, w);
    default: break;
  }
  return 1;
}

// ---- Bombers ----

void bomber_flies_over(Units* units, MilitaryUnit* u) {
  const int m = units_nearest_monster_within(units, &u->position);
  const char* type = units_find_prop(u->type_set, "Type");
  bool take = false;
  if (m >= 0 && type && strcasecmp(type, "carpet") == 0) {
    take = true;
  } else if (m >= 0 && type && strcasecmp(type, "targeted") == 0) {
    const Vec3 p = units->monsters[m].position;
    take = std::fabs(p.x - u->position.x) < 4.8f && std::fabs(p.y - u->position.y) <= 15.0f;
  }
  // A target that is not taken this time leaves the earlier one in place; taking one also refills
  // the weapons, again on each think that finds a match.
  if (take) {
    u->target_monster = m;
    unit_refill_weapons(u);
  }
  // The flag limits the sound to one play, and the turn back in bomber_think does not clear it.
  if (!u->flyby && std::fabs(u->position.x - play_middle(units)) <= FLYBY_REACH) {
    u->flyby = 1;
    unit_sound(units, u, unit_type_text(u, "FlybySound"));
  }
}

int bomber_think(Units* units, MilitaryUnit* u) {
  // These two stages return before the life span is counted, so it stands still in them.
  if (u->behaviour == 3) return UNIT_REMOVE;
  if (u->behaviour == 2) return 1;
  u->life_span -= u->think_interval;
  if (u->leaving == 0 && u->life_span <= 0.0f) u->leaving = 1;
  if (u->behaviour == 1) {
    bomber_flies_over(units, u);
  } else if (u->behaviour == 4) {
    // After the wait the bomber flies back across: the heading is negated and the goal mirrors x,
    // so from x = 100 it heads for -100. hold_off is refilled for the next wait.
    u->hold_off -= u->think_interval;
    if (u->hold_off <= 0.0f) {
      u->hold_off = BOMBER_WAIT;
      u->behaviour = 1;
      u->heading = -u->heading;
      const Vec3 to = vec3(-u->position.x, u->position.y, u->position.z);
      unit_set_path(u, u->position, to, BOMBER_PASS_SPEED);
      unit_shadow_effect(units, u);
    }
  }
  return 1;
}

int final_bomber_think(Units* units, MilitaryUnit* u) {
  if (u->behaviour == 3) return UNIT_REMOVE;
  // The test has one side only, so it suits a bomber that comes in from low x; with the middle at
  // 0 the sound starts past x = -50.
  if (u->behaviour == 0 && !u->flyby && u->position.x > play_middle(units) - FLYBY_REACH) {
    u->flyby = 1;
    unit_sound(units, u, unit_type_text(u, "FlybySound"));
  }
  return 1;
}

}  // namespace

int unit_think(Units* units, MilitaryUnit* unit) {
  switch (unit->kind) {
    case UNIT_VEHICLE_ATTACK: return tank_think(units, unit);
    case UNIT_VEHICLE_HELICOPTER: return heli_think(units, unit);
    case UNIT_COMBAT_TRUCK: return truck_think(units, unit);
    case UNIT_SWAT: return soldier_think(units, unit);
    case UNIT_MILITARY_WINDOW: return window_soldier_think(units, unit);
    case UNIT_BOMBER: return bomber_think(units, unit);
    case UNIT_FINAL_BOMBER: return final_bomber_think(units, unit);
    // A kind without a routine here is kept as it is.
    default: return 1;
  }
}

void unit_helicopter_setup(Units* units, MilitaryUnit* u) {
  // A partner's side comes from from_left, which the leader fills in before calling this function
  // for it; a leader draws its side at random. Both headings point towards the middle.
  if (u->is_partner) {
    u->position.x = u->from_left ? -HELI_PARTNER_X : HELI_PARTNER_X;
    u->heading = u->from_left ? -HALF_PI : HALF_PI;
  } else if (rng_next_float() < 0.5f) {
    u->position.x = HELI_ENTRY_X;
    u->heading = HALF_PI;
  } else {
    u->position.x = -HELI_ENTRY_X;
    u->heading = -HALF_PI;
  }
  u->position.y = HELI_ENTRY_Y;
  u->position.z = HELI_ENTRY_Z;
  // Homing weapons start with no rounds and get theirs when heli_approach closes in; a negative
  // ammo value is kept.
  if (unit_prop_flag(u, "IsHoming", 0)) {
    for (int k = 0; k < 2 && k < u->weapon_count; k++)
      u->weapons[k].ammo_left = u->weapons[k].ammo < 0 ? u->weapons[k].ammo : 0;
  }
  u->behaviour = 0;
  u->age = 0.0f;
  u->hits = unit_prop_hits(u, 1);
  u->target_range = unit_prop_float(u, "TargetRange", 35.0f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX);
  u->target_x_range = unit_prop_float(u, "TargetXRange", 15.0f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX);
  u->attack_duration = unit_prop_float(u, "AttackDuration", 5.0f, -DATA_SECONDS_MAX, DATA_SECONDS_MAX);
  u->acceleration = unit_prop_float(u, "Acceleration", 30.0f, -DATA_SPEED_MAX, DATA_SPEED_MAX);
  u->top_velocity = unit_prop_float(u, "Velocity", HELI_SPEED, -DATA_SPEED_MAX, DATA_SPEED_MAX);
  u->speed = u->top_velocity;
  u->leader_gone = 0;
  u->life_span = unit_prop_float(u, "Lifespan", 1000.0f, -DATA_SECONDS_MAX, DATA_SECONDS_MAX);
  u->leaving = 0;
  u->think_time = 0.0f;
  u->flags |= OnlyHitWithEffNodes | HELI_FLAG;
  u->path.speed = HELI_SPEED;
  unit_helicopter_path(units, u);
  u->think_interval = 0.25f;
  u->target_monster = -1;

  u->engine_effect = -1.0f;
  u->damage_effect = -1.0f;  // none until its first stage effect
  if (const char* attached = unit_find_prop_text(u, "AttachEffect")) {
    const int32_t id = unit_effect_at(units, u, attached, nullptr);
    UnitEventQueue* q = &units->events;
    // The node and stop flag belong on the event just queued, so the id is compared first in case
    // the last event in the queue is another one.
    if (q->count > 0 && q->events[q->count - 1].id == id) {
      q->events[q->count - 1].node = unit_prop_whole(u, "AttachEffectNode", -1);
      q->events[q->count - 1].stop_with_unit = 1;
    }
    u->engine_effect = (float)id;
  }

  if (!u->is_partner) {
    const float r = rng_next_float();
    if (unit_prop_float(u, "FriendChance", 0.0f, 0.0f, 1.0f) >= r) {
      const char* name = unit_given_name(u);
      PropertySet type{};
      if (name && units->ops.find_set_in_file) units->ops.find_set_in_file(&type, units->ops.ctx, "Objects1_Props", name);
      // When the name leads to no set, the friend is built from the leader's own type set.
      const int index = unit_create(units, name, type.offset ? type : u->type_set, PropertySet{});
      if (index >= 0) {
        MilitaryUnit* p = &units->units[index];
        // Must be set before the setup call below: it selects the partner's placement and skips
        // this block, which is what ends the recursion.
        p->is_partner = 1;
        p->from_left = u->position.x < 0.0f ? 1 : 0;
        p->leader = unit_index(units, u);
        u->partner = index;
        u->partner_serial = p->serial;
        unit_helicopter_setup(units, p);
        unit_update_matrix(p);
      }
    }
  }
  unit_arm_weapons(u, 1);
  unit_sound(units, u, unit_find_prop_text(u, "MovementSound"));
}

void unit_helicopter_path(Units* units, MilitaryUnit* u) {
  u->target_state = 0;
  float b = 0.0f;
  // Finds the highest monster position, never below 0, so that the path can be laid above it.
  for (int i = 0; i < units->monster_count; i++) b = float_max(b, units->monsters[i].position.z);
  float d = u->is_partner ? HELI_PARTNER_PATH_X : HELI_PATH_X;
  if (u->position.x < 0.0f) d = -d;
  UnitPath* p = &u->path;
  // Written as a negated test so that a NaN speed is replaced too, not just zero or a negative
  // one.
  if (!(p->speed > 0.0f)) p->speed = HELI_SPEED;
  p->spline_time = 0.0f;
  p->tangents_built = 0;
  p->segment = 0;
  p->active = 1;
  p->move_mode = UNIT_MOVE_SPLINE;
  p->flags = UNIT_PATH_VELOCITY;
  p->progress = 0.0f;
  const float sign = d < 0.0f ? -1.0f : 1.0f;
  for (int i = 0; i < UNIT_PATH_POINTS; i++) {
    const float r = rng_next_float();
    // With a highest monster at 20 and r = 0.5, z is 24.5; at 12 or lower the base is 12 instead,
    // giving 15. Partners fly 2 higher.
    float z = b > 12.0f ? r * 9.0f + b : r * 6.0f + 12.0f;
    if (u->is_partner) z += 2.0f;
    // The points step 25 towards and past the middle from the unit's own side: 100, 75, 50 or
    // -100, -75, -50. The key times grow by the same 25, so they match the distance along x.
    p->points[i] = vec3(d - HELI_PATH_STEP * (float)i * sign, HELI_PATH_Y, z);
    p->key_times[i] = HELI_PATH_STEP * (float)i;
  }
  p->count = UNIT_PATH_POINTS;
}

int unit_shadow_effect(Units* units, MilitaryUnit* u) {
  // The old effect is ended before its id is overwritten below, since this field is where the id
  // is kept.
  end_effect(units, whole_number(u->engine_effect));
  const char* name = unit_find_prop_text(u, u->position.x >= 0.0f ? "ShadowEffect2" : "ShadowEffect1");
  int32_t id = -1;
  if (name) {
    UnitEvent* e = unit_event_on(units, u, UNIT_EVENT_START_EFFECT);
    e->name = name;
    // Lowers the effect from the unit to the ground: at height 20 the offset is -20, in line with
    // the position's z of 0.
    e->offset = vec3(0.0f, 0.0f, -u->position.z);
    e->position = vec3(u->position.x, u->position.y, 0.0f);
    e->direction = vec3(0.0f, 1.0f, 0.0f);
    id = unit_event_take_serial(&units->events, e);
  }
  // Stored even when there is no effect name, so that -1 replaces the ended id and it is not ended
  // a second time.
  u->engine_effect = (float)id;
  return id;
}
