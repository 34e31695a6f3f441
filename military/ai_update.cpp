/*
 * Advances the block's bosses by one frame. ai_update finishes pending set-ups and runs the spawn
 * rules, then takes each object through its path, animation, behaviour, pose and weapons, in that
 * order, because each stage reads what the one before it wrote. Queued trigger hits and body
 * contacts with the monsters follow once the poses are settled. The stages share the AiManager,
 * and a behaviour asks for its object's removal by returning AI_REMOVE, which the calling loop
 * carries out. Paths are either timed keys joined by cubic curves or straight runs between
 * waypoints.
 */
#include "military/ai_update.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/rng.h"
#include "common/trace.h"
#include "data/names.h"
#include "military/ai_internal.h"
#include "military/ai_level.h"
#include "military/ai_props.h"
#include "military/boss_behaviours.h"
#include "military/boss_damage.h"
#include "military/boss_setup.h"
#include "world/rigid_body.h"

namespace {

// Compared with plain lengths in some places and with squared lengths in others; against a squared
// length it stands for a length of 0.001.
constexpr float TINY = 1e-6f;
// Passed once per touching monster per fixed step, so lasting contact costs more the longer it
// goes on.
constexpr float TOUCH_DAMAGE = 2.0f;
constexpr float COLUMN_HEIGHT = 8.5f;
constexpr float SMOOTH_FULL = 0.999f;
constexpr float SMOOTH_NONE = 0.001f;
// Selects a two-bit field of waypoint_flags. The field as a whole must equal AI_WAYPOINT_SMOOTH
// for turns to be blended.
constexpr uint32_t WAYPOINT_TURN_MASK = 12;

// Kinds whose behaviour runs through boss_think, paced by think_interval. They share no kind with
// steps_every_frame, so an object gets one of the two calls and not both.
int thinks_at_intervals(int kind) {
  return kind == BOSS_TANK_BOMB || kind == BOSS_HELICOPTER || kind == BOSS_JUMPER_BOMB || kind == BOSS_WHIRLWIND ||
         kind == BOSS_BLIMP || kind == BOSS_GENERATOR;
}

int steps_every_frame(int kind) {
  return kind == BOSS_TANK || kind == BOSS_JUMPER || kind == BOSS_SAUCER || kind == BOSS_SAUCER_AMBIENT;
}

// Boss kinds whose bodies hurt and are hurt: 0 and 2 to 8.
int is_fighter(int kind) { return kind == BOSS_TANK || (kind >= BOSS_HELICOPTER && kind <= BOSS_GENERATOR); }

// The fixed step a kind's think uses, 0 for the frame's.
float own_step(const AiObject* o) {
  // The helicopter, whirlwind and blimp keep their step in their own fields; a step of 0 or less
  // there also makes ai_update pass the frame's dt.
  switch (o->kind) {
    case BOSS_HELICOPTER: return o->heli_step;
    case BOSS_WHIRLWIND: return o->whirl_step;
    case BOSS_BLIMP: return o->blimp_step;
    default: return 0.0f;
  }
}

// A vector shorter than 0.001 has no usable direction and gives +x, which also avoids dividing by
// zero.
Vec3 normalised_or_x(Vec3 v) {
  const float dd = vec3_dot(v, v);
  return dd < TINY ? vec3(1.0f, 0.0f, 0.0f) : vec3_scale(v, 1.0f / std::sqrt(dd));
}

// Matrices store each column as four consecutive floats: column 1 is the body's forward axis, and
// elements 12 to 14 hold the position.
Vec3 column(const Mat4* m, int c) { return vec3(m->m[4 * c], m->m[4 * c + 1], m->m[4 * c + 2]); }

void set_column(Mat4* m, int c, Vec3 v) {
  m->m[4 * c] = v.x;
  m->m[4 * c + 1] = v.y;
  m->m[4 * c + 2] = v.z;
}

// Each tangent is half the difference between the neighbouring keys, scaled by 1 - tension. With
// tension 0 and keys at x = 0, 10 and 30, the middle tangent is (30 - 0) / 2 = 15. At an open end
// the key stands in for its missing neighbour, so the first tangent is 5.
void compute_tangents(AiObject* o) {
  const int n = o->path_key_count;
  AiPathKey* k = o->path_keys;
  o->path_closed = 0;
  if (n >= 3) {
    const Vec3 a = k[0].position, b = k[n - 1].position;
    // Only an exact match of the first and last positions closes the path.
    o->path_closed = a.x == b.x && a.y == b.y && a.z == b.z;
  }
  if (n > 1) {
    for (int i = 0; i < n; i++) {
      const Vec3 p = k[i].position;
      Vec3 prev = p, next = p;
      // On a closed path the last key repeats the first, so the neighbour across the seam is the
      // one before the last; taking the last itself would give a zero difference.
      if (i > 0) prev = k[i - 1].position;
      else if (o->path_closed) prev = k[n - 2].position;
      if (i < n - 1) next = k[i + 1].position;
      else if (o->path_closed) next = k[1].position;
      const Vec3 sum = vec3_add(vec3_sub(p, prev), vec3_sub(next, p));
      k[i].tangent = vec3_scale(sum, (1.0f - k[i].tension) * 0.5f);
    }
  }
  o->path_tangents_done = 1;
}

// The keyed path at time t: position and velocity.
void evaluate_keys(const AiObject* o, float t, Vec3* position, Vec3* velocity) {
  const AiPathKey* k = o->path_keys;
  const int n = o->path_key_count;
  // Before the first key and after the last the position holds at that key, so the search below
  // runs only for times strictly inside the path and with at least two keys.
  if (n == 1 || t <= k[0].time) {
    *position = k[0].position;
    *velocity = n == 1 ? vec3(0.0f, 0.0f, 0.0f) : k[0].tangent;
    return;
  }
  if (t >= k[n - 1].time) {
    *position = k[n - 1].position;
    *velocity = k[n - 1].tangent;
    return;
  }
  // Stopping at n - 2 keeps s + 1 a valid key.
  int s = 0;
  while (s < n - 2 && t > k[s + 1].time) s++;
  const float span = k[s + 1].time - k[s].time;
  // Two keys with the same time would divide by zero; such a span counts as already finished.
  const float u = span > 0.0f ? (t - k[s].time) / span : 1.0f;
  const float u2 = u * u, u3 = u2 * u;
  // Cubic Hermite weights for start position, start tangent, end position and end tangent. At u =
  // 0.5 they are 0.5, 0.125, 0.5 and -0.125.
  const float h[4] = {2 * u3 - 3 * u2 + 1, u3 - 2 * u2 + u, -2 * u3 + 3 * u2, u3 - u2};
  // Derivatives by u, not by time, so the velocity's length is not in units per second; step_keyed
  // uses only its direction.
  const float d[4] = {6 * u2 - 6 * u, 3 * u2 - 4 * u + 1, -6 * u2 + 6 * u, 3 * u2 - 2 * u};
  const Vec3 terms[4] = {k[s].position, k[s].tangent, k[s + 1].position, k[s + 1].tangent};
  Vec3 p = vec3(0.0f, 0.0f, 0.0f), v = vec3(0.0f, 0.0f, 0.0f);
  for (int i = 0; i < 4; i++) {
    p = vec3_add(p, vec3_scale(terms[i], h[i]));
    v = vec3_add(v, vec3_scale(terms[i], d[i]));
  }
  *position = p;
  *velocity = v;
}

// Returns 1 when the time passes the last key without AI_PATH_WRAP. The time is then held at that
// key, so with a positive rate an unchanged path reports its end again on the next frame.
int step_keyed(AiObject* o, float dt) {
  // Set before the early return, so a paused object is still posed from its angles.
  o->orient_source = AI_ORIENT_ANGLES;
  if ((o->path_flags & AI_PATH_PAUSED) || o->path_key_count <= 0) return 0;
  if (o->path_key_count > AI_PATH_KEYS) o->path_key_count = AI_PATH_KEYS;
  const AiPathKey* k = o->path_keys;
  const int n = o->path_key_count;
  float t = o->path_time + o->path_rate * dt;
  int ended = 0;
  if (t > k[n - 1].time) {
    if (o->path_flags & AI_PATH_WRAP) {
      // Wrapping keeps the overshoot, so the motion stays even across the seam: with keys from 0
      // to 40, a time of 41.5 becomes 1.5.
      t -= k[n - 1].time - k[0].time;
    } else {
      t = k[n - 1].time;
      ended = 1;
    }
  }
  o->path_time = t;
  // Tangents are worked out on first use; code that changes the keys must clear
  // path_tangents_done, as boss_path_append_points does, or the old tangents stay in use.
  if (!o->path_tangents_done) compute_tangents(o);
  Vec3 velocity;
  evaluate_keys(o, t, &o->position, &velocity);
  if (o->path_flags & AI_PATH_FACE) {
    // Facing along the path needs a velocity at least 1e-6 long; a shorter one faces +x.
    const float speed = vec3_length(velocity);
    o->path_dir = speed < TINY ? vec3(1.0f, 0.0f, 0.0f) : vec3_scale(velocity, 1.0f / speed);
    o->orient_source = AI_ORIENT_PATH;
    // Heading 0 faces +y and grows counter-clockwise seen from above, so a path along +x gives
    // -pi/2.
    o->angles.z = std::atan2(-o->path_dir.x, o->path_dir.y);
  }
  return ended;
}

// Stores the turn as axes and also as Euler angles, so that when a later step returns to
// AI_ORIENT_ANGLES the object keeps its last facing.
void orient_along(AiObject* o, Quat q) {
  Mat3 r;
  mat3_from_quat(&q, &r);
  Mat4 m{};
  for (int c = 0; c < 3; c++) {
    o->orient_rows[c] = vec3(r.m[3 * c], r.m[3 * c + 1], r.m[3 * c + 2]);
    set_column(&m, c, o->orient_rows[c]);
  }
  o->orient_source = AI_ORIENT_ROWS;
  float e[3];
  rot_to_euler(&m, e);
  o->angles = vec3(e[0], e[1], e[2]);
}

int step_waypoints(AiObject* o, float dt) {
  o->orient_source = AI_ORIENT_ANGLES;
  const int n = o->waypoint_count < AI_WAYPOINTS ? o->waypoint_count : AI_WAYPOINTS;
  if (n < 2) return 0;
  // Segment k runs from waypoint k to k + 1, so n - 2 is the last one; an index outside restarts
  // the path.
  if (o->waypoint_segment < 0 || o->waypoint_segment > n - 2) o->waypoint_segment = 0;
  int k = o->waypoint_segment;
  const float length = vec3_length(vec3_sub(o->waypoints[k + 1], o->waypoints[k]));
  // waypoint_t is the fraction of the segment covered: at speed 20 with dt 0.05, a segment of 50
  // units advances it by 0.02.
  if (length > 0.0f) o->waypoint_t += o->waypoint_speed * dt / length;
  int ended = 0;
  const int loop = (o->waypoint_flags & AI_WAYPOINT_LOOP) != 0;
  // Movement past a waypoint is dropped, so the next segment starts exactly at its first point.
  if (o->waypoint_t > 1.0f) {
    if (k < n - 2) {
      k++;
      o->waypoint_t = 0.0f;
    } else {
      ended = 1;
      // A loop also reports the end. There is no closing segment, so the object jumps to the first
      // waypoint unless the last one lies on it.
      if (loop) {
        k = 0;
        o->waypoint_t = 0.0f;
      } else {
        o->waypoint_t = 1.0f;
      }
    }
  }
  o->waypoint_segment = k;
  const float t = o->waypoint_t;
  const Vec3 a = o->waypoints[k], b = o->waypoints[k + 1];
  o->position = vec3_add(a, vec3_scale(vec3_sub(b, a), t));
  if (o->waypoint_flags & AI_WAYPOINT_ORIENT) {
    Quat q = boss_segment_orientation(a, b);
    if ((o->waypoint_flags & WAYPOINT_TURN_MASK) == AI_WAYPOINT_SMOOTH && t > 0.5f) {
      // The second half of a segment turns toward the next one's direction, eased at both ends: t
      // = 0.6 gives u = 0.2, which becomes 0.104. At t = 1 the turn is complete, so the next
      // segment starts without a snap.
      float u = (t - 0.5f) * 2.0f;
      u = u * u * (3.0f - 2.0f * u);
      if (u > SMOOTH_FULL) u = 1.0f;
      if (u >= SMOOTH_NONE) {
        // After the final segment a loop turns toward the first; otherwise k itself is used and
        // the blend changes nothing.
        const int next = k + 1 < n - 1 ? k + 1 : loop ? 0 : k;
        const Quat q2 = boss_segment_orientation(o->waypoints[next], o->waypoints[next + 1]);
        quat_slerp(&q, &q2, u, &q);
      }
    }
    orient_along(o, q);
  }
  return ended;
}

// The object's weapons aimed and stepped for the frame.
void step_weapons(AiManager* m, AiObject* o, int index, float dt) {
  if (o->weapon_count <= 0 || !o->armed || !m->ops.fire_weapon) return;
  Vec3 aim;
  const Vec3* target = nullptr;
  // A fixed point takes precedence over a monster. With neither, target stays null: turrets are
  // still stepped but no weapon may fire.
  if (o->target_is_point) {
    aim = o->target_point;
    target = &aim;
  } else if (ai_valid_monster(m, o->target_monster)) {
    aim = m->monsters[o->target_monster].aim_point;
    target = &aim;
  }
  const Vec3 forward = column(&o->world, 1);
  const float heading = std::atan2(-forward.x, forward.y);
  for (int k = 0; k < o->weapon_count && k < AI_MAX_WEAPONS; k++) {
    Weapon* w = &o->weapons[k];
    Mat4 muzzle_matrix;
    int have_matrix = 0;
    Vec3 muzzle = o->position;
    if (m->ops.node_matrix && w->node && m->ops.node_matrix(m->ops.ctx, o, w->node, &muzzle_matrix) == 1) {
      have_matrix = 1;
      // Removes any scale from the node's axes, since they serve as directions below.
      for (int c = 0; c < 3; c++) {
        const Vec3 axis = column(&muzzle_matrix, c);
        const float l = vec3_length(axis);
        if (l > TINY) set_column(&muzzle_matrix, c, vec3_scale(axis, 1.0f / l));
      }
      muzzle = vec3(muzzle_matrix.m[12], muzzle_matrix.m[13], muzzle_matrix.m[14]);
    }
    Vec3 direction;
    int on_target;
    const int axis = w->projectile_axis >= 0 && w->projectile_axis <= 2 ? w->projectile_axis : 1;
    // A weapon pointing along its negative z axis skips the turret and counts as on target, so
    // only having a target and its range limit it.
    if (w->axis_negative && w->projectile_axis == 2) {
      on_target = 1;
      direction = have_matrix ? vec3_scale(column(&muzzle_matrix, 2), -1.0f) : vec3(0.0f, 0.0f, -1.0f);
    } else {
      on_target = turret_aim(&w->turret, &o->world, &muzzle, target, dt);
      // The turret's yaw is relative to the body, so the body's heading is added. Yaw and pitch 0
      // give +y.
      const float yaw = heading + w->turret.current_yaw, pitch = w->turret.current_pitch;
      direction = vec3(-std::sin(yaw) * std::cos(pitch), std::cos(yaw) * std::cos(pitch), std::sin(pitch));
      const char* barrel = w->turret.limits.rotation_control_node ? w->turret.limits.rotation_control_node
                                                                   : w->turret.limits.elevation_control_node;
      Mat4 barrel_matrix;
      // Only the presence of the barrel node matters here, not its matrix: when found, the
      // muzzle's own axis is used as it stands; otherwise the turret's angles are applied to the
      // muzzle's basis by hand.
      if (have_matrix && barrel && m->ops.node_matrix && m->ops.node_matrix(m->ops.ctx, o, barrel, &barrel_matrix) == 1) {
        direction = column(&muzzle_matrix, axis);
        if (w->axis_negative) direction = vec3_scale(direction, -1.0f);
      } else if (have_matrix) {
        Vec3 basis[3] = {column(&muzzle_matrix, 0), column(&muzzle_matrix, 1), column(&muzzle_matrix, 2)};
        basis_rotate(basis, heading, w->turret.current_yaw, w->turret.current_pitch);
        for (int c = 0; c < 3; c++) set_column(&muzzle_matrix, c, basis[c]);
      }
    }
    // target is tested before the distance because aim holds no value without one.
    const int may_fire = on_target && target && vec3_length(vec3_sub(aim, muzzle)) <= w->max_firing_range;
    const float at[3] = {muzzle.x, muzzle.y, muzzle.z};
    const float dir[3] = {direction.x, direction.y, direction.z};
    // Called every frame for each weapon, with may_fire 0 when it must hold its fire.
    m->ops.fire_weapon(m->ops.ctx, w, may_fire, at, dir, have_matrix ? &muzzle_matrix : nullptr,
                       o->target_is_point ? -1 : o->target_monster, dt, (uint32_t)index);
  }
}

void run_spawners(AiManager* m, float dt) {
  for (int s = 0; s < m->spawner_count; s++) {
    BossSpawner* sp = &m->spawners[s];
    // A rule keeps one object in play at a time and its countdown stands still meanwhile;
    // max_occurances at 0 means it is used up.
    if (sp->spawned != 0 || sp->max_occurances == 0) continue;
    sp->countdown -= dt;
    if (sp->countdown > 0.0f) continue;
    // Rearmed before the attempt, so a failed spawn also waits. With a respawn_delay of 10 and an
    // offset_delay of 5, a draw of 0.5 gives 12.5 seconds.
    sp->countdown = sp->respawn_delay + rng_next_float() * sp->offset_delay;
    if (!m->ops.find_set_in_file || !sp->name) continue;
    const PropertySet t = ai_find_template(m, sp->name);
    if (!t.offset) continue;
    AiObject* o = ai_create_object(m, sp->name, t, sp->set, nullptr);
    // The spawned count is the rule's objects in play (a removed one gives its place back), and
    // its remaining occurrences the objects it may still make: a spawn that found no free slot,
    // or no template, made none and uses neither up; the rule tries again after its delay.
    // Counted all the same, it held the rule for good, or used up a rule of one boss, and a boss
    // block waited on, or ended without, a boss never made.
    if (!o) continue;
    if (sp->max_occurances > 0) sp->max_occurances -= 1;  // a negative count never runs out
    sp->spawned += 1;
    o->spawner = s;
    o->from_spawner = 1;
    m->focus_boss = ai_object_index(m, o);
    boss_setup(m, o);
  }
}

// The object's body against one monster: 1 and the normal when they touch.
int touches_monster(const CollisionBody* body, const AiMonsterInfo* mi, Vec3* normal) {
  int touched = 0;
  Vec3 n, point, depth;
  // Spheres, when given, replace the box test entirely, and the last one touched supplies the
  // normal.
  if (mi->spheres && mi->sphere_count > 0) {
    for (int s = 0; s < mi->sphere_count; s++) {
      const Vec3 c = vec3(mi->spheres[s][0], mi->spheres[s][1], mi->spheres[s][2]);
      if (coll_body_sphere(body, &c, mi->spheres[s][3], &n, &point, &depth)) {
        touched = 1;
        *normal = normalised_or_x(n);
      }
    }
    return touched;
  }
  Vec3 lo = mi->box_min, hi = mi->box_max;
  // A box without height counts as missing; a column of no width stands at the monster's position
  // instead, reaching from its z to 8.5 above it.
  if (!(hi.z > lo.z)) {
    lo = vec3(mi->position.x, mi->position.y, mi->position.z);
    hi = vec3(mi->position.x, mi->position.y, mi->position.z + COLUMN_HEIGHT);
  }
  const Vec3 centre = vec3_scale(vec3_add(lo, hi), 0.5f), half = vec3_scale(vec3_sub(hi, lo), 0.5f);
  if (!coll_box_box(body, &centre, &half, &n, &point, &depth)) return 0;
  *normal = normalised_or_x(n);
  return 1;
}

// Runs contacts in fixed steps, so that damage follows elapsed time and not the frame rate. With a
// step of 0.02, a frame of 0.05 makes two passes and carries 0.01 over.
void collide_with_monsters(AiManager* m, float dt) {
  const float step = sim_get_step_time();
  m->step_accumulator += dt;
  if (!(step > 0.0f)) {
    m->step_accumulator = 0.0f;
    return;
  }
  for (int pass = 0; pass < AI_COLLISION_PASSES && m->step_accumulator >= step; pass++) {
    m->step_accumulator -= step;
    for (int i = 0; i < m->object_count; i++) {
      AiObject* o = &m->objects[i];
      if (!o->live || o->setup_pending || !is_fighter(o->kind) || (o->collision_flags & OnlyHitWithEffNodes)) continue;
      CollisionBody body{};
      body.volume = o->volume;
      pose_from_mat4(&body.pose, &o->world);
      // A hit can remove the object, so o->live is checked again before each monster.
      for (int k = 0; k < m->monster_count && o->live; k++) {
        Vec3 normal;
        if (!touches_monster(&body, &m->monsters[k], &normal)) continue;
        if (boss_take_damage(m, o, k, TOUCH_DAMAGE, 1, normal) == AI_REMOVE) ai_remove_object(m, o);
      }
    }
  }
  // After a long frame the time beyond the allowed passes is dropped; kept, it would make the
  // following frames run extra contact passes.
  if (m->step_accumulator >= step) m->step_accumulator = 0.0f;
}

void fire_triggers(AiManager* m) {
  for (int r = 0; r < m->hit_request_count && r < AI_MAX_HIT_REQUESTS; r++) {
    const AiHitRequest* h = &m->hit_requests[r];
    if (h->trigger < 0 || h->trigger >= m->trigger_count) continue;
    VolumeTrigger* t = &m->triggers[h->trigger];
    // The time is stamped as soon as one request passes, so with a positive min_refire_time
    // further requests for the same trigger this frame are refused. Refused requests are discarded
    // with the queue, not kept for later.
    if (!t->active || !ai_valid_monster(m, h->monster) || m->clock - t->last_fire_time < t->min_refire_time) continue;
    t->last_fire_time = m->clock;
    if (trace_on(TRACE_ALL))
      std::printf("  trigger %d (%s) fired by monster %d: %s\n", h->trigger, t->name ? t->name : "?", h->monster,
                  t->fire_func ? t->fire_func : "-");
    if (t->fire_func && names_equal_nocase(t->fire_func, "NewYork::BlimpBarrierFire")) blimp_barrier_zap(m, h->monster);
  }
  m->hit_request_count = 0;
}

void step_animation(AiManager* m, AiObject* o, int index, float dt) {
  if (!o->anim_name[0]) return;
  o->anim_time += dt;
  // An animation without a positive length never ends; its time just keeps counting.
  if (!(o->anim_length > 0.0f) || o->anim_time < o->anim_length) return;
  if (o->anim_repeat) {
    o->anim_time = std::fmod(o->anim_time, o->anim_length);
    return;
  }
  o->anim_time = o->anim_length;
  // The time is held at the end on every later frame, so this flag keeps the follow-up below to a
  // single run.
  if (o->anim_ended) return;
  o->anim_ended = 1;
  if (o->kind == BOSS_JUMPER && names_equal_nocase(o->anim_name, "Land")) {
    ai_play_sound(m, index, "Hopgrit_Servo", o->position);
    ai_set_anim(m, o, "Idle");
  }
}

void pose_and_sway(AiObject* o, float dt) {
  Vec3 offset;
  if (!sway_step_offset(&o->sway, dt, &offset)) {
    ai_update_pose(o);
    return;
  }
  // With angles as the source, the sway is added to the stored angles and stays in them. For the
  // other sources the pose comes from the path direction or the axes, so the sway has to turn the
  // finished matrix.
  if (o->orient_source == AI_ORIENT_ANGLES) {
    o->angles = vec3_add(o->angles, offset);
    ai_update_pose(o);
  } else {
    ai_update_pose(o);
    sway_apply_rotation(&o->world, &offset);
  }
}

}  // namespace

// Returns 1 when the path's end is reached, which makes ai_update call boss_special_move; other
// motion modes leave the position alone and return 0.
int ai_step_motion(AiObject* o, float dt) {
  if (o->motion_mode == AI_MOTION_KEYED) return step_keyed(o, dt);
  if (o->motion_mode == AI_MOTION_WAYPOINTS) return step_waypoints(o, dt);
  return 0;
}

// The monster and building arrays are borrowed, not copied: the manager keeps the pointers after
// the call, so they must stay valid for as long as anything uses them through it. A null array
// counts as empty.
void ai_update(AiManager* m, float dt, const AiMonsterInfo* monsters, int monster_count,
               const AiBuildingInfo* buildings, int building_count) {
  if (!m) return;
  m->monsters = monsters;
  m->monster_count = monsters && monster_count > 0 ? monster_count : 0;
  m->buildings = buildings;
  m->building_count = buildings && building_count > 0 ? building_count : 0;
  m->frame_dt = dt;
  m->clock += dt;

  for (int i = 0; i < m->object_count; i++)
    if (m->objects[i].live && m->objects[i].setup_pending) boss_setup(m, &m->objects[i]);

  if (m->spawning) run_spawners(m, dt);

  // A step that would take an object's position out of the finite numbers keeps the last one.
  Vec3 kept[AI_MAX_OBJECTS];
  for (int i = 0; i < m->object_count && i < AI_MAX_OBJECTS; i++) kept[i] = m->objects[i].position;
  for (int i = 0; i < m->object_count; i++) {
    AiObject* o = &m->objects[i];
    if (!o->live || o->setup_pending || o->kind == BOSS_OTHER) continue;
    if (ai_step_motion(o, dt) && boss_special_move(m, o) == AI_REMOVE) {
      ai_remove_object(m, o);
      continue;
    }
    step_animation(m, o, i, dt);
    if (thinks_at_intervals(o->kind)) {
      o->think_acc += dt;
      // At most one think a frame: with an interval of 0.1 and 0.25 gathered, one runs and 0.05
      // remains. An interval of 0 or less thinks every frame.
      if (!(o->think_interval > 0.0f && o->think_acc < o->think_interval)) {
        o->think_acc = o->think_interval > 0.0f ? std::fmod(o->think_acc, o->think_interval) : 0.0f;
        const float step = own_step(o) > 0.0f ? own_step(o) : dt;
        if (boss_think(m, o, step) == AI_REMOVE) {
          ai_remove_object(m, o);
          continue;
        }
      }
    }
    if (steps_every_frame(o->kind) && boss_frame_step(m, o, dt) == AI_REMOVE) {
      ai_remove_object(m, o);
      continue;
    }
    // A behaviour may have taken the object out of play without returning AI_REMOVE.
    if (!o->live) continue;
    if (!(std::isfinite(o->position.x) && std::isfinite(o->position.y) && std::isfinite(o->position.z)) &&
        i < AI_MAX_OBJECTS)
      o->position = kept[i];
    // The pose must come before the weapons, which read their heading from o->world.
    pose_and_sway(o, dt);
    step_weapons(m, o, i, dt);
  }

  for (int i = 0; i < m->object_count; i++)
    if (m->objects[i].live && m->objects[i].kind == BOSS_OTHER) ai_update_pose(&m->objects[i]);

  fire_triggers(m);
  // Contacts use the poses set above. Afterwards only dead slots at the tail are trimmed; those in
  // the middle stay, so the indices of live objects do not shift.
  collide_with_monsters(m, dt);
  while (m->object_count > 0 && !m->objects[m->object_count - 1].live) m->object_count--;
}

// Key times are distances along the points, so path_rate acts as a speed: (0,0,0), (3,4,0),
// (3,4,12) get times 0, 5 and 17. Times start at 0 on each call, while evaluate_keys needs them
// ascending, so the path should be empty beforehand. Points beyond AI_PATH_KEYS are left out.
void boss_path_append_points(AiObject* o, const Vec3* points, int n) {
  if (!o || !points || n < 1) return;
  float time = 0.0f;
  for (int i = 0; i < n; i++) {
    if (i > 0) time += vec3_length(vec3_sub(points[i], points[i - 1]));
    if (o->path_key_count >= AI_PATH_KEYS) continue;
    o->path_keys[o->path_key_count++] = AiPathKey{points[i], time, 0.0f, vec3(0.0f, 0.0f, 0.0f)};
    o->path_tangents_done = 0;
  }
}

// Builds a facing from a to b without roll: right stays horizontal, forward is the matrix's second
// column. A direction along +y gives the identity, as do points closer than 0.001.
Quat boss_segment_orientation(Vec3 a, Vec3 b) {
  const Vec3 d = vec3_sub(b, a);
  if (vec3_dot(d, d) < TINY) return Quat{0.0f, 0.0f, 0.0f, 1.0f};
  const Vec3 forward = vec3_scale(d, 1.0f / vec3_length(d));
  Vec3 right = vec3(d.y, -d.x, 0.0f);
  const float h = vec3_length(right);
  // A vertical segment has no horizontal perpendicular, so +x is used.
  right = h < TINY ? vec3(1.0f, 0.0f, 0.0f) : vec3_scale(right, 1.0f / h);
  const Vec3 up = vec3_cross(right, forward);
  Mat3 r;
  const Vec3 axes[3] = {right, forward, up};
  for (int c = 0; c < 3; c++) {
    r.m[3 * c] = axes[c].x;
    r.m[3 * c + 1] = axes[c].y;
    r.m[3 * c + 2] = axes[c].z;
  }
  Quat q;
  quat_from_mat3(&r, &q);
  // Brought to unit length, since step_waypoints blends these with quat_slerp.
  const float l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  if (l > 0.0f) q = Quat{q.x / l, q.y / l, q.z / l, q.w / l};
  return q;
}
