/*
 * Advances units by one step: their animation and thinking, the extra work of gun posts and
 * dropped objects, and their weapons. unit_timers_step and unit_kind_step remove the unit
 * themselves before they return UNIT_REMOVE, so the caller must not step it any further.
 * unit_weapons_step turns the unit's target into an aim point, then gives weapon_update a muzzle,
 * a direction and leave to fire for each weapon. The target fields join the parts: post_aims picks
 * and locks a monster, and aim_of reads the result.
 */
#include "military/unit_timers.h"

#include <cmath>
#include <cstring>

#include "common/data_flag.h"
#include "common/rng.h"
#include "military/spawners.h"
#include "military/unit_ai.h"
#include "military/unit_hits.h"
#include "military/unit_queries.h"
#include "military/units.h"
#include "world/module_views.h"

namespace {

constexpr int DAMAGE_STATES = UNIT_DAMAGE_BOUNCING | UNIT_DAMAGE_BURNING | UNIT_DAMAGE_DYING;
constexpr float GRAVITY = 9.81f;
constexpr float FIRE_SOUND_LEAD = 0.5f;   // a gun post's fire sound plays this long before it is rearmed
constexpr float ACQUIRE_TIME = 0.55f;
constexpr float LOCK_TIME = 1.05f;
constexpr float ACQUIRE_REACH = 0.5f;
constexpr float LOCK_REACH = 3.0f;
constexpr float SOLDIER_MUZZLE = 1.5f;
constexpr float MUZZLE = 2.0f;
constexpr float WINDOW_DROP = 1.1f;

bool soldier(const MilitaryUnit* u) { return u->kind == UNIT_SWAT || u->kind == UNIT_MILITARY_WINDOW; }

// Vectors too short to have a direction give the fallback, which also avoids dividing by zero.
Vec3 normalised_or(Vec3 v, Vec3 fallback) {
  const float len = vec3_length(v);
  return len < 1e-6f ? fallback : vec3_scale(v, 1.0f / len);
}

float planar_distance(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.y - b.y); }

void end_effect(Units* units, int32_t id) {
  if (id < 0) return;
  UnitEvent* e = unit_event_push(&units->events, UNIT_EVENT_END_EFFECT);
  e->id = id;
}

// ---- Gun posts ----

void post_fire_countdown(Units* units, MilitaryUnit* u, float dt) {
  u->fire_countdown -= dt;
  // Each cycle has two marks: the sound at 0.5 seconds left, then the rearming at 0. They never
  // fall in the same step, so when one long step passes both, the rearming waits for the next.
  if (u->fire_countdown <= FIRE_SOUND_LEAD && !u->fire_sound_played) {
    if (const char* sound = units_kept_text(units, u, "FireSound")) unit_voice(units, u, sound);
    // The moment of the sound has passed also for a post without one, so it is rearmed at 0.
    u->fire_sound_played = 1;
  } else if (u->fire_countdown <= 0.0f) {
    // Loads one round at most: an ammo of 5 gives 1, while 0 or a negative number is taken as it
    // is.
    if (u->weapon_count > 0) u->weapons[0].ammo_left = u->weapons[0].ammo < 1 ? u->weapons[0].ammo : 1;
    u->fire_countdown = units_kept_float(units, u, "WeaponRefireDelay", 5.0f, -DATA_SECONDS_MAX, DATA_SECONDS_MAX);
    u->fire_sound_played = 0;
  }
}

// UNIT_REMOVE when the post has burnt out and was removed.
int post_damaged(Units* units, MilitaryUnit* u, float dt) {
  // post_step calls this only with a damage state set, so past this test the post is bouncing.
  // Burning and dying come first and hold it in place.
  if (u->damage_flags & (UNIT_DAMAGE_BURNING | UNIT_DAMAGE_DYING)) {
    if (unit_burn_out(units, u, dt)) {
      // The spawner is released while the unit is still there to be handed to it, and the removal
      // comes after.
      units_spawner_release(units, u);
      unit_remove(units, u);
      return UNIT_REMOVE;
    }
  } else if (!units_kept_flag(units, u, "IsSinkable", 0)) {
    // The new speed is used for this step's movement at once. A fall below 0 goes to
    // unit_land_bounce, which puts the post back at z = 0 and sets its next upward speed.
    u->vertical_speed -= 50.0f * dt;
    const float z = u->position.z + u->vertical_speed * dt;
    u->position.x += dt * u->drift[0];
    u->position.y += dt * u->drift[1];
    if (z < 0.0f) {
      unit_land_bounce(units, u);
    } else {
      u->position.z = z;
    }
  }
  return 1;
}

// State 0 has no target, state 2 is taking aim and state 1 is locked. Taking aim succeeds when the
// monster stays within 0.5 of the remembered point for the acquire time, and a lock ends when it
// has been more than 3 away for 1.05 seconds. Both distances ignore height.
void post_aims(Units* units, MilitaryUnit* u, float dt) {
  // The monster list can change between steps, so the kept index is checked each time, and one
  // outside the list counts as a lost target.
  const ModuleMonsterView* m =
      u->target_monster >= 0 && u->target_monster < units->monster_count ? &units->monsters[u->target_monster] : nullptr;
  switch (u->target_state) {
    case 0:
      if (units->monster_count > 0) unit_pick_target_monster(units, u);
      break;
    case 2:
      if (!m) {
        u->target_state = 0;
      } else if (planar_distance(m->position, u->target_point) <= ACQUIRE_REACH) {
        u->acquire_countdown -= dt;
        if (u->acquire_countdown <= 0.0f) {
          u->target_state = 1;
          // The aim point is fixed here, by default 3 above the monster's position. It does not
          // follow the monster while the lock lasts.
          u->target_point = m->position;
          u->target_point.z += units_kept_float(units, u, "TargetOffsetZ", 3.0f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX);
          u->locked = 1;
          u->lock_countdown = LOCK_TIME;
        }
      } else {
        // The monster moved too far, so the point moves to where it is now and the wait starts
        // again in full.
        u->acquire_countdown = ACQUIRE_TIME;
        u->target_point = m->position;
      }
      break;
    case 1:
      if (!m) {
        u->target_state = 0;
      } else if (planar_distance(m->position, u->target_point) > LOCK_REACH) {
        u->lock_countdown -= dt;
        if (u->lock_countdown <= 0.0f) {
          u->target_state = 2;
          // The pick is random among all monsters, so the same one may come up again. It also
          // clears the lock.
          unit_pick_target_monster(units, u);
        }
      } else {
        // Coming back within reach restores the full time, so short excursions do not add up.
        u->lock_countdown = LOCK_TIME;
      }
      break;
    default: break;
  }
}

int post_step(Units* units, MilitaryUnit* u, float dt) {
  // The countdown also runs for a damaged post, whereas aiming stops.
  post_fire_countdown(units, u, dt);
  if (u->damage_flags & DAMAGE_STATES) return post_damaged(units, u, dt);
  post_aims(units, u, dt);
  return 1;
}

// ---- Dropped objects ----

bool inside_box(const ModuleMonsterView* m, Vec3 p) {
  // A box without height is treated as none, so it cannot be hit.
  return m->box_max.z > m->box_min.z && p.x >= m->box_min.x && p.x <= m->box_max.x && p.y >= m->box_min.y &&
         p.y <= m->box_max.y && p.z >= m->box_min.z && p.z <= m->box_max.z;
}

int droppable_step(Units* units, MilitaryUnit* u, float dt) {
  CollisionBody body{};
  unit_collision_volume(units, u, &body.volume);
  pose_from_mat4(&body.pose, &u->matrix);
  for (int i = 0; i < units->monster_count; i++) {
    const ModuleMonsterView* m = &units->monsters[i];
    // Spheres are tested against the object's collision volume when the monster has them.
    // Otherwise only the object's position is tested against the monster's box.
    if (m->spheres && m->sphere_count > 0) {
      for (int k = 0; k < m->sphere_count; k++) {
        const Vec3 c = vec3(m->spheres[k][0], m->spheres[k][1], m->spheres[k][2]);
        Vec3 n, point, depth;
        if (!coll_body_sphere(&body, &c, m->spheres[k][3], &n, &point, &depth)) continue;
        if (unit_droppable_touch(units, u, i) == UNIT_REMOVE) {
          unit_remove(units, u);
          return UNIT_REMOVE;
        }
      }
    } else if (inside_box(m, u->position) && unit_droppable_touch(units, u, i) == UNIT_REMOVE) {
      unit_remove(units, u);
      return UNIT_REMOVE;
    }
  }
  // Reached only when no touch removed the object, which turns on at the rate chosen at set-up.
  u->roll += u->spin_rate * dt;
  return 1;
}

// ---- Weapons ----

// The axis of the frame that the "Direction" letter names, negated for a leading "-".
Vec3 named_axis(const Weapon* w, const Vec3 frame[3]) {
  const Vec3 axis = frame[w->beam_axis];
  return w->direction && w->direction[0] == '-' ? vec3_scale(axis, -1.0f) : axis;
}

// Turns the direction onto the cone of half angle `limit` around the axis, in the plane of the
// axis and the direction, when it lies outside the cone.
Vec3 onto_cone(Vec3 direction, Vec3 axis, float limit) {
  // The dot product below is used as a cosine, so the axis is brought to unit length. The
  // direction must already have it.
  axis = normalised_or(axis, vec3(0.0f, 0.0f, 1.0f));
  const float c = vec3_dot(direction, axis);
  if (c >= std::cos(limit)) return direction;
  Vec3 across = vec3_sub(direction, vec3_scale(axis, c));
  const float len = vec3_length(across);
  if (len < 1e-6f) {
    // Straight behind the axis: any plane through it serves.
    across = std::fabs(axis.x) < 0.9f ? vec3(1.0f, 0.0f, 0.0f) : vec3(0.0f, 1.0f, 0.0f);
    across = normalised_or(vec3_sub(across, vec3_scale(axis, vec3_dot(across, axis))), vec3(1.0f, 0.0f, 0.0f));
  } else {
    across = vec3_scale(across, 1.0f / len);
  }
  // Cosine along the axis and sine across it give a unit vector on the cone's edge. With the axis
  // along z, a direction along x and a limit of 30 degrees the result is (0.5, 0, 0.866).
  return vec3_add(vec3_scale(axis, std::cos(limit)), vec3_scale(across, std::sin(limit)));
}

// at_monster tells a monster in the list from a fixed point. Only with it set does
// unit_weapons_step pass a monster index to weapon_update.
struct Aim {
  bool has;
  Vec3 point;
  bool at_monster;
};

Aim aim_of(const Units* units, const MilitaryUnit* u) {
  Aim a{};
  // These aim at a stored point even when the target index is not valid.
  if (u->kind == UNIT_FINAL_BOMBER || (u->kind == UNIT_STATIONARY_ATTACK_OBJECT && u->locked)) {
    a.has = true;
    a.point = u->target_point;
  } else if (u->target_monster >= 0 && u->target_monster < units->monster_count) {
    const ModuleMonsterView* m = &units->monsters[u->target_monster];
    a.has = a.at_monster = true;
    a.point = vec3(m->spine_point.x, m->spine_point.y, m->position.z + 6.0f);
  }
  return a;
}

float anim_position(const MilitaryUnit* u) {
  // The fraction of the clip played so far. Without a usable duration it is 0, so only weapons
  // whose range of positions includes 0 can fire.
  return u->anim_duration > 0.001f ? u->anim_time / u->anim_duration : 0.0f;
}

void soldier_direction(const MilitaryUnit* u, const Weapon* w, const Aim& aim, const Vec3 frame[3], Vec3* muzzle,
                       Vec3* direction) {
  if (!aim.has) {
    *direction = vec3(-std::sin(u->heading), std::cos(u->heading), 0.0f);
  } else {
    Vec3 target = aim.point;
    Vec3 d = vec3_sub(target, *muzzle);
    // Raises the target by what the shot drops on its way. At distance 40, velocity 20 and gravity
    // 1 the flight takes 2 seconds, so the target goes up by 0.5 * 9.81 * 4 = 19.62. A shot from a
    // window leaves out the y distance, since its direction is flattened below.
    if (w->gravity > 0.0f && w->velocity > 0.0f) {
      const float r = w->from_window ? std::hypot(d.x, d.z) : vec3_length(d);
      const float t = r / w->velocity;
      target.z += 0.5f * w->gravity * GRAVITY * t * t;
      d = vec3_sub(target, *muzzle);
    }
    *direction = normalised_or(d, vec3(1.0f, 0.0f, 0.0f));
    // The cone lies about the axis the letter names; a leading "-" does not turn it.
    if (w->limit_angle > 0.0f) *direction = onto_cone(*direction, frame[w->beam_axis], w->limit_angle);
  }
  // Changes the caller's muzzle too, so weapon_update gets the shifted point. The direction loses
  // its y part and is brought back to unit length.
  if (w->from_window) {
    muzzle->y -= WINDOW_DROP;
    *direction = normalised_or(vec3(direction->x, 0.0f, direction->z), vec3(1.0f, 0.0f, 0.0f));
  }
}

// The direction of a vehicle's or a post's weapon; whether its turret lets it fire.
bool vehicle_direction(Units* units, MilitaryUnit* u, Weapon* w, const Aim& aim, bool node_found, const Vec3 frame[3],
                       const Vec3& muzzle, float dt, Vec3* direction) {
  // This letter bypasses the turret: the shot goes against the node's third axis, or straight down
  // without a node, and any aim point is leave enough.
  if (w->direction && std::strcmp(w->direction, "-Z") == 0) {
    *direction = node_found ? vec3_scale(frame[2], -1.0f) : vec3(0.0f, 0.0f, -1.0f);
    return aim.has;
  }
  TurretRecord* t = &w->turret;
  t->gravity_scale = w->gravity;
  t->projectile_speed = w->velocity;
  // Called also without an aim point, which is then passed as null.
  const bool may = turret_aim(t, &u->matrix, &muzzle, aim.has ? &aim.point : nullptr, dt) != 0;
  // Yaw is added to the unit's heading and pitch lifts the result: pitch 0 is level, a quarter
  // turn is straight up.
  const float a = u->heading + t->current_yaw, e = t->current_pitch;
  *direction = vec3(-std::sin(a) * std::cos(e), std::cos(a) * std::cos(e), std::sin(e));
  const char* control = t->limits.rotation_control_node ? t->limits.rotation_control_node
                                                        : t->limits.elevation_control_node;
  Mat4 m;
  // When the control node's matrix can be read, the axis named by the letter replaces the
  // direction worked out from the angles. The leave to fire still comes from turret_aim.
  if (node_found && control && units->ops.node_matrix && units->ops.node_matrix(units->ops.ctx, u, control, &m)) {
    const Vec3 axes[3] = {vec3(m.m[0], m.m[1], m.m[2]), vec3(m.m[4], m.m[5], m.m[6]), vec3(m.m[8], m.m[9], m.m[10])};
    *direction = normalised_or(named_axis(w, axes), *direction);
  }
  return may;
}

}  // namespace

int unit_timers_step(Units* units, MilitaryUnit* u, float dt) {
  if (u->anim_name[0]) {
    u->anim_time += dt;
    if (u->anim_duration > 0.0f && u->anim_time >= u->anim_duration) {
      if (u->anim_repeat) {
        // Keeps the time beyond the end: 2.3 seconds into a clip of 2 continues at 0.3.
        u->anim_time = std::fmod(u->anim_time, u->anim_duration);
      } else if (!u->anim_ended) {
        // Set before the soldier thinks, so that an animation started there through unit_set_anim
        // is not marked as ended afterwards.
        u->anim_ended = 1;
        u->anim_time = u->anim_duration;
        if (u->kind == UNIT_MILITARY_WINDOW && soldier_window_think(units, u) == UNIT_REMOVE) {
          unit_remove(units, u);
          return UNIT_REMOVE;
        }
        if (u->kind == UNIT_SWAT) soldier_ground_think(units, u);
      } else {
        u->anim_time = u->anim_duration;
      }
    }
  }
  // An interval under 0.01 turns periodic thinking off.
  if (u->think_interval >= 0.01f) {
    u->think_time += dt;
    if (u->think_time >= u->think_interval) {
      // The unit thinks once per step at most, however long the step. With an interval of 0.25 a
      // time of 0.6 gives one think and leaves 0.1.
      u->think_time = std::fmod(u->think_time, u->think_interval);
      if (unit_think(units, u) == UNIT_REMOVE) {
        unit_remove(units, u);
        return UNIT_REMOVE;
      }
    }
  }
  return 1;
}

int unit_kind_step(Units* units, MilitaryUnit* u, float dt) {
  if (u->kind == UNIT_STATIONARY_ATTACK_OBJECT) return post_step(units, u, dt);
  if (u->kind == UNIT_DROPPABLE) return droppable_step(units, u, dt);
  return 1;
}

void unit_weapons_step(Units* units, MilitaryUnit* u, float dt) {
  if (u->state != UNIT_ACTIVE) {
    // An inactive unit never reaches weapon_update below, so a soldier's running beams are cut
    // here instead.
    if (!soldier(u)) return;
    for (int k = 0; k < u->weapon_count && k < UNIT_MAX_WEAPONS; k++) {
      Weapon* w = &u->weapons[k];
      if (w->type == WEAPON_BEAM && w->beam_active) weapon_cut_beam(units, w);
    }
    return;
  }
  if (u->weapon_count <= 0) return;
  const Aim aim = aim_of(units, u);
  // UNIT_OTHER takes its direction like a soldier, but the tests of soldier() below treat it like
  // a vehicle for firing range, commitment and running out.
  const bool soldierly = soldier(u) || u->kind == UNIT_OTHER;
  bool any_ammo = false;
  for (int k = 0; k < u->weapon_count && k < UNIT_MAX_WEAPONS; k++) {
    Weapon* w = &u->weapons[k];
    Mat4 node;
    const bool found = w->node && units->ops.node_matrix && units->ops.node_matrix(units->ops.ctx, u, w->node, &node);
    const Mat4& m = found ? node : u->matrix;
    Vec3 muzzle = found ? vec3(node.m[12], node.m[13], node.m[14])
                        : vec3(u->position.x, u->position.y, u->position.z + (soldier(u) ? SOLDIER_MUZZLE : MUZZLE));
    // The frame is read only by a beam, a soldier's cone and a node's "-Z": the other weapons
    // are handed none.
    Vec3 axes[3];
    const bool framed = w->type == WEAPON_BEAM || (soldierly ? w->limit_angle > 0.0f : found);
    if (framed)
      for (int c = 0; c < 3; c++)
        axes[c] = normalised_or(vec3(m.m[4 * c], m.m[4 * c + 1], m.m[4 * c + 2]), vec3(c == 0, c == 1, c == 2));
    const Vec3* frame = framed ? axes : nullptr;
    Vec3 direction;
    bool permitted;
    if (soldierly) {
      soldier_direction(u, w, aim, frame, &muzzle, &direction);
      permitted = aim.has;
    } else {
      permitted = vehicle_direction(units, u, w, aim, found, frame, muzzle, dt, &direction);
    }
    bool b = u->weapons_enabled && w->armed;
    if (soldier(u)) {
      const float at = anim_position(u);
      // A soldier fires only during the part of the animation that the weapon names.
      b = b && at >= w->anim_pos_min && at <= w->anim_pos_max;
      // A beam that only lost its aim point runs out in weapon_update.
      if ((!b || w->ammo_left <= 0) && w->type == WEAPON_BEAM && w->beam_active) weapon_cut_beam(units, w);
      b = b && aim.has;
    } else {
      const bool in_range = aim.has && vec3_length(vec3_sub(aim.point, muzzle)) <= w->max_firing_range;
      // A weapon that is committed or already charging goes on without a target in range, but must
      // still be enabled and armed.
      b = b && ((permitted && in_range) || w->committed || w->charge_started);
    }
    const int32_t ammo_before = w->ammo_left;
    weapon_update(units, u, w, b ? 1 : 0, &muzzle, &direction, frame, aim.at_monster ? u->target_monster : -1, dt);
    // Less ammunition after weapon_update means that a shot has left, which ends the commitment.
    // Otherwise the weapon takes it from its turret limits and keeps it until it fires.
    if (!soldier(u) && b) w->committed = w->ammo_left < ammo_before ? 0 : w->turret.limits.fire_once_committed;
    if (w->ammo_left > 0) any_ammo = true;
  }
  // Set here but not cleared. A unit with no weapons has returned earlier and is never marked.
  if (!soldier(u) && !any_ammo) u->out_of_ammo = 1;
}

void unit_land_bounce(Units* units, MilitaryUnit* u) {
  // Each landing bounces lower. A count of 3 drops to 2 and gives an upward speed of 15, the next
  // gives 7.5, and the last clears the bouncing flag and gives 0.
  u->bounce_count -= 1;
  if (u->bounce_count <= 0) u->damage_flags &= ~UNIT_DAMAGE_BOUNCING;
  u->drift[0] = -5.0f;
  u->drift[1] = 0.0f;
  u->vertical_speed = (float)u->bounce_count * 7.5f;
  unit_effect_at(units, u, "Footfall", nullptr);
  u->position.z = 0.0f;
}

// Returns 1 once the unit has burnt for 1.5 seconds and then been dying for 1 more. In every other
// case it returns 0, also for a unit that is neither burning nor dying.
int unit_burn_out(Units* units, MilitaryUnit* u, float dt) {
  if (u->damage_flags & UNIT_DAMAGE_BURNING) {
    u->damage_timer += dt;
    if (u->damage_timer >= 1.5f) {
      // Assigned, so all other damage flags go together with the burning one. The timer restarts
      // for the second phase.
      u->damage_flags = UNIT_DAMAGE_DYING;
      u->damage_timer = 0.0f;
      end_effect(units, u->burn_effect);
      // The field now holds the serial of the new effect, or -1 when the type names none.
      u->burn_effect = unit_effect_at(units, u, unit_type_text(u, "HitEffect"), nullptr);
    }
    return 0;
  }
  if (!(u->damage_flags & UNIT_DAMAGE_DYING)) return 0;
  u->damage_timer += dt;
  return u->damage_timer >= 1.0f ? 1 : 0;
}

void unit_pick_target_monster(Units* units, MilitaryUnit* u) {
  const int n = units->monster_count;
  // Without monsters the old target fields are left as they are.
  if (n <= 0) return;
  // The shared float reaches exactly 1.0 at its top states: the index stays below n.
  const int i = rng_index(rng_next_float(), n);
  u->target_monster = i;
  u->target_state = 2;
  u->target_point = units->monsters[i].position;
  u->locked = 0;
}
