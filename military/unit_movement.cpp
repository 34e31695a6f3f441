/*
 * Moves each unit by one step and decides what follows when a path ends or a flight strikes
 * something. unit_update runs one mover, chosen by the move mode: rigid-body flight, tracking
 * along x, or a path. Then come the timers, the kind's own step, sway, the matrix and the weapons,
 * stopping early once the unit is removed. The path steppers only report an outcome, which
 * path_end turns into the kind's next behaviour. During flight the body's pose is the source of
 * position, heading and matrix; otherwise the matrix is made from the unit's own fields.
 */
#include "military/unit_movement.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/data_flag.h"
#include "common/float_minmax.h"
#include "common/rng.h"
#include "common/trace.h"
#include "military/spawners.h"
#include "military/unit_ai.h"
#include "military/unit_hits.h"
#include "military/unit_queries.h"
#include "military/unit_timers.h"
#include "military/units.h"
#include "world/module_views.h"
#include "world/rigid_body.h"

namespace {

constexpr float PI = 3.14159265f;
constexpr float TWO_PI = 6.2831853f;
constexpr uint32_t MONSTER_SPHERES = 0x40;  // excluded from a flying unit's contacts

// follow_path calls path_end for every value above PATH_ON, so PATH_ON has to stay the lowest.
enum PathOutcome { PATH_ON = 1, PATH_END = 2, PATH_SEGMENT = 3, PATH_MONSTER_NEAR = 4 };

float wrap_pi(float a) {
  while (a > PI) a -= TWO_PI;
  while (a < -PI) a += TWO_PI;
  return a;
}

float dist_sq(Vec3 a, Vec3 b) {
  const Vec3 d = vec3_sub(a, b);
  return vec3_dot(d, d);
}


// The spawner is told first, while the unit still holds its slot.
void release(Units* units, MilitaryUnit* u) {
  units_spawner_release(units, u);
  unit_remove(units, u);
}

// ---- Rigid-body flight ----

// The body's constants of the type set, without prefixes (string and set types count as absent),
// held within what a flight can take.
float body_number(const void* u, const char* key, float fallback, float lo, float hi) {
  return props_find_float_within(((const MilitaryUnit*)u)->type_set, key, fallback, lo, hi);
}

}  // namespace

// Kept in the unit, so that move_physics can start each new flight without reading the properties
// again.
void unit_read_body_numbers(MilitaryUnit* u) { u->numbers = rb_read_numbers(body_number, u); }

namespace {

void move_physics(Units* units, MilitaryUnit* u, int index, float dt) {
  if (!u->body_initialised) {
    BoundingVolume volume;
    unit_collision_volume(units, u, &volume);
    float size = coll_volume_radius(&volume);
    // A volume too small to roll falls back to its plain radius, then to 1: size 0.01 with radius
    // 0.4 gives 0.4, with radius 0.03 gives 1.
    if (size < 0.05f) size = volume.radius > 0.05f ? volume.radius : 1.0f;
    rb_init_numbers(&u->body, size, &u->numbers);
    rb_set_velocity(&u->body, &u->spin);
    pose_from_mat4(&u->pose, &u->matrix);
    u->body_initialised = 1;
  }
  // The unit's velocity is authoritative between steps: it goes into the body here and comes back
  // after the step, so other code may change it. The spin is passed on only when the body is set
  // up.
  u->body.velocity = u->velocity;
  // Finds the unit's own registered body, checked against its owner, so that the step can leave it
  // out; -1 when there is none.
  const int32_t own =
      units->collision ? collworld_body_valid(units->collision, u->collision_body, collider_id(COLLIDER_UNIT, index), 0)
                       : -1;
  UnitContact contact{units, u};
  const int landed = rb_step(units->collision, &u->body, &u->pose, own, dt, MONSTER_SPHERES, unit_collision_report,
                             &contact);
  u->velocity = u->body.velocity;
  pose_to_mat4(&u->pose, &u->matrix);
  u->position = u->pose.position;
  u->heading = std::atan2(u->pose.x_axis.y, u->pose.x_axis.x);
  // Landing matters to three kinds only: a falling final bomber explodes, a bomber dies and a
  // truck enters behaviour 6, in which truck_path_end does nothing.
  if (landed <= 0) return;
  if (u->kind == UNIT_FINAL_BOMBER && u->behaviour == 2) unit_explode(units, u);
  else if (u->kind == UNIT_BOMBER) unit_die(units, u);
  else if (u->kind == UNIT_COMBAT_TRUCK) u->behaviour = 6;
}

// ---- Tracking along x ----

// A free move is refused near any monster along x; a guarded one by a monster close ahead.
bool move_refused(const Units* units, const MilitaryUnit* u, Vec3 to, bool guarded) {
  // An unguarded move is refused within 10 units along x on either side. A guarded one needs a
  // monster that is near, within 5 in y and on the side being driven to: with facing 1, speed -2
  // and a monster 6 ahead, the product is -12 and the tank may back away.
  const UnitTracking* t = &u->track;
  for (int i = 0; i < units->monster_count; i++) {
    const Vec3 m = units->monsters[i].position;
    const float dx = m.x - to.x;
    if (!guarded) {
      if (std::fabs(dx) <= 10.0f) return true;
      continue;
    }
    const Vec3 at = vec3(to.x, to.y, u->position.z);
    if (dist_sq(m, at) <= 100.0f && std::fabs(m.y - to.y) <= 5.0f && dx * t->facing * t->speed > 0.0f) return true;
  }
  return false;
}

void move_track(Units* units, MilitaryUnit* u, float dt) {
  UnitTracking* t = &u->track;
  if (!(u->position.z < 0.1f) || !units->monsters || units->monster_count <= 0) return;
  int target = -1;
  float best = 0.0f;
  for (int i = 0; i < units->monster_count; i++) {
    const float dx = units->monsters[i].position.x - u->position.x;
    // Only monsters on the side it faces compete for nearest. With none there the last target is
    // kept, which is how a monster that has passed behind is noticed and turned for.
    if (dx * t->facing <= 0.0f) continue;
    if (target < 0 || std::fabs(dx) < best) {
      target = i;
      best = std::fabs(dx);
    }
  }
  if (target < 0) target = t->kept_target >= 0 && t->kept_target < units->monster_count ? t->kept_target : 0;
  t->kept_target = t->target = u->target_monster = target;

  const float a = 8.0f * dt;
  int move = 0;  // 1 free, 2 guarded
  if (t->drive_state == 2) {
    // The tank drives 10 units on before it turns. The distance grows with the speed even when the
    // step is refused, so a blocked tank still gets to turn.
    if (t->turn_distance < 10.0f) {
      t->speed += a;
      t->turn_distance += t->speed * dt;
      move = 1;
    } else if (std::fabs(t->turn_heading - u->heading) <= (PI / 2.0f) * dt) {
      u->heading = wrap_pi(t->turn_heading);
      t->facing = -t->facing;
      t->drive_state = 1;
      t->dwell = 0.0f;
    } else {
      u->heading += (t->turn_heading > u->heading ? 1.0f : -1.0f) * (PI / 2.0f) * dt;
    }
  } else if (t->drive_state == 1) {
    const float dx = units->monsters[target].position.x - u->position.x;
    if (dx * t->facing < 0.0f) {
      t->drive_state = 2;
      // Left unwrapped so that the turn keeps one direction: facing 1 at heading -PI/2 aims for
      // -3PI/2, and only the finished heading is wrapped, to PI/2.
      t->turn_heading = u->heading - t->facing * PI;
      t->turn_distance = 0.0f;
      t->speed += a;
      move = 1;
    } else if (dx * dx > t->approach_sq) {
      // The dwell delays each change of mind. A distant target must last until it reaches 2 before
      // the tank drives forward, and a close one must bring it below 0 before it reverses; until
      // then the speed is only brought to zero.
      if (t->dwell < 2.0f) {
        t->dwell += dt;
        t->speed = float_min(t->speed + a, 0.0f);
      } else {
        t->speed = float_min(t->speed + a, t->top_speed);
      }
      move = 2;
    } else if (dx * dx < t->flee_sq) {
      if (t->dwell >= 0.0f) {
        t->dwell -= dt;
        t->speed = float_max(t->speed - a, 0.0f);
      } else {
        t->speed = float_max(float_min(t->speed - a, t->top_speed), -t->top_speed);
      }
      move = 2;
    } else {
      // Between the two distances the tank slows down, with the clamp at zero keeping it from
      // starting the other way.
      if (t->speed > 0.0f) t->speed = float_max(t->speed - a, 0.0f);
      else if (t->speed < 0.0f) t->speed = float_min(t->speed + a, 0.0f);
      move = t->speed != 0.0f ? 2 : 0;
    }
  }
  if (move) {
    // Heading 0 points along +y and grows towards -x, hence the minus before the sine.
    const Vec3 to = vec3(u->position.x - dt * t->speed * std::sin(u->heading),
                         u->position.y + dt * t->speed * std::cos(u->heading), u->position.z);
    if (!move_refused(units, u, to, move == 2)) u->position = to;
  }
  const int moving = std::fabs(t->speed) > 0.01f ? 1 : 0;
  // The sound event goes out only when the state changes: param 1 on starting, 0 on stopping.
  if (moving != t->moving) {
    t->moving = moving;
    UnitEvent* e = unit_event_on(units, u, UNIT_EVENT_SOUND);
    e->param = moving;
    e->name = units_kept_text(units, u, "MovementSound");
  }
}

// ---- Paths ----

void build_tangents(UnitPath* p) {
  // Each inner tangent is half the step between its neighbours: x values 0, 2 and 6 give 3 in the
  // middle and 1 and 2 at the ends. With two points only the first gets one, so the curve slows to
  // rest at the last.
  const int n = p->count;
  for (Vec3& t : p->tangents) t = vec3(0.0f, 0.0f, 0.0f);
  if (n < 3) {
    if (n == 2) p->tangents[0] = vec3_scale(vec3_sub(p->points[1], p->points[0]), 0.5f);
  } else {
    // Closed means that the last point repeats the first byte for byte; a nearly equal point
    // leaves the path open. The shared point then takes its tangent across the seam.
    p->closed = std::memcmp(&p->points[0], &p->points[n - 1], sizeof(Vec3)) == 0;
    for (int i = 1; i < n - 1; i++) p->tangents[i] = vec3_scale(vec3_sub(p->points[i + 1], p->points[i - 1]), 0.5f);
    if (p->closed) {
      p->tangents[0] = p->tangents[n - 1] = vec3_scale(vec3_sub(p->points[1], p->points[n - 2]), 0.5f);
    } else {
      p->tangents[0] = vec3_scale(vec3_sub(p->points[1], p->points[0]), 0.5f);
      p->tangents[n - 1] = vec3_scale(vec3_sub(p->points[n - 1], p->points[n - 2]), 0.5f);
    }
  }
  p->tangents_built = 1;
}

int step_spline(MilitaryUnit* u, float dt) {
  UnitPath* p = &u->path;
  const int last = p->count - 1;
  int outcome = PATH_ON;
  p->spline_time += p->speed * dt;
  if (p->spline_time > p->key_times[last]) {
    // With this flag the path loops and keeps the time left over: keys from 0 to 10 turn 10.5 into
    // 0.5. Without it the time stops at the last key and the path ends.
    if (p->flags & UNIT_PATH_FACE) {
      p->spline_time -= p->key_times[last] - p->key_times[0];
    } else {
      p->spline_time = p->key_times[last];
      outcome = PATH_END;
    }
  }
  if (!p->tangents_built) build_tangents(p);
  Vec3 position, velocity;
  const float t = p->spline_time;
  if (p->count == 1 || t <= p->key_times[0]) {
    position = p->points[0];
    velocity = p->count == 1 ? vec3(0.0f, 0.0f, 0.0f) : p->tangents[0];
  } else if (t >= p->key_times[last]) {
    position = p->points[last];
    velocity = p->tangents[last];
  } else {
    int k = 0;
    while (k + 1 < last && p->key_times[k + 1] <= t) k++;
    const float span = p->key_times[k + 1] - p->key_times[k];
    // Two equal key times would divide by zero; such a span counts as already finished.
    const float s = span > 0.0f ? (t - p->key_times[k]) / span : 1.0f;
    const float s2 = s * s, s3 = s2 * s;
    const Vec3 p0 = p->points[k], t0 = p->tangents[k], p1 = p->points[k + 1], t1 = p->tangents[k + 1];
    // Cubic Hermite blend of two points and their tangents: at s = 0.5 the weights are 0.5, 0.125,
    // 0.5 and -0.125. The velocity below is its derivative by s, not by time, and serves only for
    // the direction.
    position = vec3_add(vec3_add(vec3_scale(p0, 2 * s3 - 3 * s2 + 1), vec3_scale(t0, s3 - 2 * s2 + s)),
                        vec3_add(vec3_scale(p1, -2 * s3 + 3 * s2), vec3_scale(t1, s3 - s2)));
    velocity = vec3_add(vec3_add(vec3_scale(p0, 6 * s2 - 6 * s), vec3_scale(t0, 3 * s2 - 4 * s + 1)),
                        vec3_add(vec3_scale(p1, -6 * s2 + 6 * s), vec3_scale(t1, 3 * s2 - 2 * s)));
  }
  u->position = position;
  if ((p->flags & UNIT_PATH_VELOCITY) && (velocity.x != 0.0f || velocity.y != 0.0f)) {
    u->heading = std::atan2(-velocity.x, velocity.y);
    u->pitch = u->roll = 0.0f;
  }
  return outcome;
}

int step_polyline(Units* units, MilitaryUnit* u, float dt) {
  UnitPath* p = &u->path;
  const Vec3 a = p->points[p->segment], b = p->points[p->segment + 1];
  // Progress is a fraction of the segment: speed 5 for 0.1 over length 10 adds 0.05. A segment
  // without length is finished at once if the speed is positive, and lasts for good at speed 0.
  const float len = vec3_length(vec3_sub(b, a));
  if (len > 0.0f) p->progress += p->speed * dt / len;
  else if (p->speed > 0.0f) p->progress = 2.0f;
  int outcome = PATH_ON;
  if (p->progress > 1.0f) {
    if (p->segment < p->count - 2) {
      p->segment++;
      // The distance beyond the corner is dropped; the new segment starts at its first point.
      p->progress = 0.0f;
      outcome = PATH_SEGMENT;
    } else {
      p->progress = 1.0f;
      // Cleared before path_end runs, so that a new path set there is not switched off again.
      p->active = 0;
      outcome = PATH_END;
    }
  }
  const Vec3 s0 = p->points[p->segment], s1 = p->points[p->segment + 1];
  u->position = vec3_add(s0, vec3_scale(vec3_sub(s1, s0), p->progress));
  if ((p->flags & UNIT_PATH_FACE) && (s0.x != s1.x || s0.y != s1.y))
    u->heading = std::atan2(-(s1.x - s0.x), s1.y - s0.y);
  if (p->flags & UNIT_PATH_TURN) {
    const int m = units_nearest_monster(units, &u->position);
    if (m >= 0) {
      const Vec3 mp = units->monsters[m].position;
      float wanted = std::atan2(-(mp.x - u->position.x), mp.y - u->position.y);
      while (wanted - u->heading > PI) wanted -= TWO_PI;
      while (wanted - u->heading < -PI) wanted += TWO_PI;
      // The gap to the wanted heading shrinks by 0.85 per thirtieth of a second, whatever the step
      // length. The goal is first brought within half a turn: from heading 3 to -3 it becomes
      // 3.283, and one such step gives 3.043.
      const float k = std::pow(0.85f, 30.0f * dt);
      u->heading = wrap_pi(wanted + k * (u->heading - wanted));
    }
  }
  // Reaching a segment's end outranks a monster nearby, which is reported only while the path
  // simply goes on.
  if (outcome == PATH_ON && p->radius_sq > 0.0f && units->monster_count > 0) {
    for (int i = 0; i < units->monster_count; i++)
      if (dist_sq(units->monsters[i].position, u->position) <= p->radius_sq) outcome = PATH_MONSTER_NEAR;
  }
  return outcome;
}

// A real truck pushes a monster that stands on the ground in front of it.
void truck_push(Units* units, MilitaryUnit* u, int player, float dt) {
  const ModuleMonsterView* m = &units->monsters[player];
  const float s = std::cos(u->heading + PI / 2.0f) >= 0.0f ? 1.0f : -1.0f;
  u->push_timer += dt;
  const float f = units->step / sim_get_step_time();
  Vec3 to = m->position;
  const Vec3 d = vec3_sub(m->position, u->position);
  const float len = vec3_length(d);
  const float along = len < 1e-6f ? 1.0f : d.x / len;
  // The push along x lasts for the first 0.7 of the timer, and only for a monster within 22.5
  // degrees of the driving direction; the push along y goes on regardless.
  if (u->push_timer < 0.7f && along * s > 0.9238795f) to.x += s * 0.5f * f;
  to.y += 0.5f * f;
  UnitEvent* e = unit_event_on(units, u, UNIT_EVENT_PUSH_MONSTER);
  e->monster = player;
  e->offset = vec3_sub(to, m->position);
  e->position = to;
}

// Behaviour 2 is the arrival: it leads to 4 directly for a truck that will drive away, else
// through the skid of behaviour 7, after which the truck can be picked up. Behaviour 10 ends in
// removal.
void truck_path_end(Units* units, MilitaryUnit* u, int outcome, float dt) {
  if (u->behaviour == 6) return;
  if (outcome == PATH_MONSTER_NEAR && u->is_truck && (u->behaviour == 2 || u->behaviour == 10)) {
    for (int i = 0; i < units->monster_count; i++) {
      const ModuleMonsterView* m = &units->monsters[i];
      // The outcome does not say which monster was near, so each one is measured again.
      if (dist_sq(m->position, u->position) > u->path.radius_sq) continue;
      if (m->move_name && std::strstr(m->move_name, "Ground")) truck_push(units, u, i, dt);
    }
  }
  if (outcome != PATH_END) return;
  if (u->behaviour == 10) {
    release(units, u);
  } else if (u->behaviour == 7) {
    u->path.speed = 0.0f;
    u->flags |= Pickupable;
    u->think_interval = 0.25f;
    u->behaviour = 4;
  } else if (u->behaviour == 2) {
    if (u->is_truck) u->flags |= PushOutMonsters;
    unit_sound(units, u, units_find_prop(u->type_set, "StopSound"));
    if (u->drive_away) {
      u->path.speed = 0.0f;
      u->behaviour = 4;
      u->think_interval = 0.25f;
    } else {
      u->heading = 2.5132742f;
      unit_set_path(u, u->position, vec3_add(u->position, vec3(-3.0f, 4.0f, 0.0f)), 8.0f);
      unit_sound(units, u, units_find_prop(u->type_set, "SkidSound"));
      u->behaviour = 7;
    }
  }
}

void soldier_path_end(Units* units, MilitaryUnit* u) {
  if (u->behaviour == 64) {
    unit_troop_lost(units, u);
    unit_remove(units, u);
    return;
  }
  const char* anim = "Idle";
  if (!u->is_grenadier)
    anim = rng_next_float() < 0.5f ? "StandingGroundFiringAngleU" : "CrouchingGroundFiringAngleU";
  unit_set_anim(units, u, anim, 0);
  unit_sound(units, u, unit_find_prop_text(u, "LoadGunSound"));
  // A path from the spot to itself at speed 0 never ends, so the soldier stays put while the turn
  // flag keeps swinging him towards the nearest monster.
  unit_set_path(u, u->position, u->position, 0.0f);
  u->path.flags = UNIT_PATH_HOLD | UNIT_PATH_TURN;
  u->behaviour = 16;
}

// The first flight ends by starting the bombing run from x 150 to -150 at the target's y; the end
// of that run removes the bomber. Position and heading are set at once, so the shadow started last
// belongs to the new place.
void final_bomber_path_end(Units* units, MilitaryUnit* u) {
  if (u->behaviour == 1) {
    unit_remove(units, u);
    return;
  }
  if (u->behaviour != 0) return;
  u->behaviour = 1;
  const float t = u->target_point.y, h = u->bomb_height;
  unit_set_path(u, vec3(150.0f, t, h), vec3(-150.0f, t, h), u->run_speed);
  u->position = u->path.points[0];
  u->heading = PI / 2.0f;
  unit_arm_weapons(u, 1);
  unit_refill_weapons(u);
  unit_shadow_effect(units, u);
}

void path_end(Units* units, MilitaryUnit* u, int outcome, float dt) {
  const bool end = outcome == PATH_END;
  switch (u->kind) {
    case UNIT_VEHICLE_ATTACK:
      if (end) release(units, u);
      break;
    case UNIT_VEHICLE_HELICOPTER:
      if (!end) break;
      if (u->leaving) {
        release(units, u);
        break;
      }
      u->behaviour = 0;
      // The helicopter gets a new path each time one ends, unless its properties ask for removal.
      if (unit_prop_flag(u, "DeleteAtEnd", 0)) release(units, u);
      else unit_helicopter_path(units, u);
      break;
    case UNIT_COMBAT_TRUCK: truck_path_end(units, u, outcome, dt); break;
    case UNIT_SWAT:
      if (end) soldier_path_end(units, u);
      break;
    case UNIT_BOMBER:
      if (end && u->leaving) release(units, u);
      else if (end && u->behaviour == 1) u->behaviour = 4;
      break;
    case UNIT_FINAL_BOMBER:
      if (end) final_bomber_path_end(units, u);
      break;
    case UNIT_DROPPABLE:
      if (!end) break;
      if (const char* effect = unit_find_prop_text(u, "GroundEffect")) {
        // Pushed directly, not tied to the unit, because the unit is removed right after it.
        UnitEvent* e = unit_event_push(&units->events, UNIT_EVENT_START_EFFECT);
        e->name = effect;
        e->offset = e->position = u->position;
        e->direction = vec3(0.0f, 1.0f, 0.0f);
        unit_event_take_serial(&units->events, e);
      }
      unit_remove(units, u);
      break;
    default: break;
  }
}

void follow_path(Units* units, MilitaryUnit* u, float dt) {
  UnitPath* p = &u->path;
  if (!p->active || p->count <= 0 || p->count > UNIT_PATH_POINTS) return;
  int outcome;
  if (p->move_mode == UNIT_MOVE_SPLINE) {
    // The hold flag stops only splines; a polyline with it is still stepped, which a waiting
    // soldier needs in order to turn.
    if (p->flags & UNIT_PATH_HOLD) return;
    outcome = step_spline(u, dt);
  } else {
    if (p->count < 2) return;
    if (p->segment < 0 || p->segment > p->count - 2) p->segment = 0;
    outcome = step_polyline(units, u, dt);
  }
  if (outcome > PATH_ON) path_end(units, u, outcome, dt);
}

void apply_sway(MilitaryUnit* u, float dt) {
  Vec3 turn;
  if (!sway_step_offset(&u->sway, dt, &turn)) return;
  // In flight the matrix comes from the pose, so the sway has to turn the pose itself. Otherwise
  // it is added to the angles, and must come before unit_update_matrix.
  if (u->path.move_mode == UNIT_MOVE_PHYSICS && u->body_initialised) {
    Mat4 m;
    pose_to_mat4(&u->pose, &m);
    const Vec3 small = vec3(turn.x, turn.y, 0.0f);
    sway_apply_rotation(&m, &small);
    pose_from_mat4(&u->pose, &m);
    return;
  }
  u->pitch += turn.x;
  u->roll += turn.y;
}

}  // namespace

void unit_update(Units* units, int index, float dt) {
  if (!units || index < 0 || index >= units->unit_count) return;
  MilitaryUnit* u = &units->units[index];
  if (u->state == UNIT_GONE) return;
  if (u->state == UNIT_HELD) {
    // A held soldier's beam ends; nothing else of it moves.
    if (unit_timers_step(units, u, dt) != UNIT_REMOVE) unit_weapons_step(units, u, dt);
    return;
  }
  // Leaving flight forgets the body, so the next flight starts from the matrix of that moment and
  // not from an old pose.
  if (u->path.move_mode != UNIT_MOVE_PHYSICS) u->body_initialised = 0;
  switch (u->path.move_mode) {
    case UNIT_MOVE_PHYSICS: move_physics(units, u, index, dt); break;
    case UNIT_MOVE_TRACK: move_track(units, u, dt); break;
    default: follow_path(units, u, dt); break;
  }
  // The mover may have removed the unit at a path's end or in a collision; nothing after this may
  // work on it.
  if (u->state == UNIT_GONE) return;
  if (unit_timers_step(units, u, dt) == UNIT_REMOVE) return;
  if (unit_kind_step(units, u, dt) == UNIT_REMOVE) return;
  apply_sway(u, dt);
  if (!(u->path.move_mode == UNIT_MOVE_PHYSICS && u->body_initialised)) unit_update_matrix(u);
  unit_weapons_step(units, u, dt);
}

// Called by rb_step for each contact. A negative index is the street, which is only traced; a
// registered body makes the unit explode, and then either another unit is detonated or an impact
// event carries the struck owner, place, normal and mass to the host.
void unit_collision_report(void* user, int32_t other, const Vec3* point, const Vec3* normal) {
  UnitContact* c = (UnitContact*)user;
  Units* units = c->units;
  MilitaryUnit* u = c->unit;
  if (other >= 0 && units->collision) {
    if (other >= units->collision->body_count) return;
    const CollisionBody* b = &units->collision->bodies[other];
    const int kind = collider_kind(b->owner), idx = collider_index(b->owner);
    if (trace_on(TRACE_ALL))
      std::printf("  %s met %d.%d at %.1f %.1f %.1f\n", u->name ? u->name : "?", kind, idx, point->x, point->y,
                  point->z);
    unit_explode(units, u);
    if (kind != COLLIDER_UNIT) {
      UnitEvent* e = unit_event_on(units, u, UNIT_EVENT_IMPACT);
      e->id = (int32_t)b->owner;
      e->param = b->second_id;
      e->name = u->name;
      e->offset = e->position = *point;
      e->direction = *normal;
      e->value = u->body.mass;
    } else if (idx < units->unit_count) {
      unit_detonate(units, idx);
    }
  } else if (other < 0 && u->body.size > 0.5f && trace_on(TRACE_ALL)) {
    std::printf("  %s bounced off the street at %.1f %.1f %.1f\n", u->name ? u->name : "?", point->x, point->y,
                point->z);
  }
}

// Turns the volume into a sphere after making sure that it is built, and takes the position from
// the matrix, where a held unit was last posed. The state UNIT_FLYING keeps the unit out of
// further blows and grabs, which both ask for UNIT_ACTIVE.
void unit_knock_flying(Units* units, MilitaryUnit* u, float monster_heading) {
  unit_collision_volume(units, u, nullptr);
  coll_box_to_sphere(&u->volume);
  rb_launch_draw(monster_heading, &u->velocity, &u->spin);
  u->position = vec3(u->matrix.m[12], u->matrix.m[13], u->matrix.m[14]);
  u->path.active = 0;
  u->path.move_mode = UNIT_MOVE_PHYSICS;
  u->body_initialised = 0;
  u->flags &= ~BeingHeld;
  u->state = UNIT_FLYING;
}
