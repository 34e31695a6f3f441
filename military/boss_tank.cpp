/*
 * Steps the tank boss one frame at a time and ends its bombs. tank_frame_step chooses between
 * attack_phase, which picks a target, runs the charge and shockwave cycle, moves the tank and
 * drops bombs, and leave, which drives to the street's edge, waits there and goes back to phase 0
 * or asks for removal. What carries over between frames is kept in the AiObject; its retreating
 * flag serves both halves, as backing off in chase and as the direction of travel in leave.
 */
#include "military/boss_tank.h"

#include <cmath>

#include "common/rng.h"
#include "military/ai_internal.h"
#include "military/ai_level.h"
#include "military/ai_props.h"
#include "military/boss_common.h"
#include "military/boss_damage.h"
#include "military/boss_setup.h"

namespace {

constexpr float PI = 3.1415927f;
constexpr float TINY = 1e-6f;
constexpr float VIEW_LOOKAHEAD = 10.0f;
constexpr float VIEW_MARGIN = 1.0f;
constexpr float RETARGET_PERIOD = 5.0f;
constexpr float CHARGE_REACH_X = 15.0f;
constexpr float CHARGE_REACH_Y = 10.0f;
constexpr float RECHARGE_DELAY = 2.66f;
constexpr float HOP_SPEED = 12.0f;
constexpr float HOP_PUSH_TIME = 1.55f;
constexpr float GRAVITY = 24.0f;
constexpr float DAMPING = 0.9f;
constexpr float REST_SPEED = 0.1f;
constexpr float CHASE_NEAR = 11.5f;
constexpr float PAUSE_TIME = 3.0f;
constexpr float SHOCKWAVE_PUSH = 25.0f;
constexpr float SHOCKWAVE_LIFT = 20.0f;
constexpr float BOMB_PUSH = 15.0f;
constexpr float BOMB_LIFT = 10.0f;
constexpr float BOMB_DAMAGE = 50.0f;

// The horizontal unit direction from a to b, (1, 0) when they share x and y.
Vec3 flat_direction(Vec3 a, Vec3 b) {
  const float dx = b.x - a.x, dy = b.y - a.y, l = std::sqrt(dx * dx + dy * dy);
  return l < TINY ? vec3(1.0f, 0.0f, 0.0f) : vec3(dx / l, dy / l, 0.0f);
}

// A monster thrown from `from` at strength f: push, airborne reaction and a health loss.
void throw_monster(AiManager* m, int k, Vec3 from, float f, float push, float lift, float damage) {
  const Vec3 d = flat_direction(from, m->monsters[k].position);
  // The lift is not scaled by f: a shockwave at f = 0.5 pushes 25 * 0.5 = 12.5 along the ground
  // but 12.5 + 20 = 32.5 upwards.
  ai_queue_push(m, k, vec3(push * f * d.x, push * f * d.y, push * f + lift));
  ai_queue_reaction(m, k, "React_Airborne");
  ai_queue_damage(m, k, -(damage * f));
}

float sign_away(float x, float from) { return x < from ? -1.0f : 1.0f; }

void damp(AiObject* o, float dt) {
  const float step = sim_get_step_time();
  // The exponent makes the slowing independent of the frame rate: a frame of two steps keeps 0.9 *
  // 0.9 = 0.81 of the speed. A step time of zero cannot be divided by, so one plain factor is used
  // then.
  o->velocity_x *= step > 0.0f ? std::pow(DAMPING, dt / step) : DAMPING;
}

void clamp_and_move(AiObject* o, float dt) {
  if (o->velocity_x > o->max_speed) o->velocity_x = o->max_speed;
  if (o->velocity_x < -o->max_speed) o->velocity_x = -o->max_speed;
  o->position.x += o->velocity_x * dt;
}

void vertical(AiObject* o, float dt) {
  // A tank at rest on the ground skips gravity. A hop at speed 12 against gravity 24 peaks near 3
  // after half a second and lands after about one.
  if (!(o->velocity_z > 0.0f || o->position.z > 0.0f)) return;
  o->velocity_z -= GRAVITY * dt;
  o->position.z += o->velocity_z * dt;
  if (o->position.z <= 0.0f) {
    o->position.z = 0.0f;
    o->velocity_z = 0.0f;
  }
}

int in_view(const AiManager* m, const AiObject* o) {
  // The tested point lies 10 further out than the tank, so a returning tank counts as seen once it
  // is well inside: in the fallback test with play_max_x at 40, from x = 31 inwards.
  const float x = o->position.x + (o->position.x > 0.0f ? VIEW_LOOKAHEAD : -VIEW_LOOKAHEAD);
  if (m->ops.point_in_view) {
    const float p[3] = {x, o->position.y, o->position.z};
    return m->ops.point_in_view(m->ops.ctx, p, VIEW_MARGIN) != 0;
  }
  return m->play_min_x <= x + VIEW_MARGIN && x - VIEW_MARGIN <= m->play_max_x;
}

int monster_in_charge_reach(const AiManager* m, const AiObject* o) {
  for (int k = 0; k < m->monster_count; k++) {
    const Vec3 p = m->monsters[k].position;
    if (std::fabs(p.x - o->position.x) < CHARGE_REACH_X && std::fabs(p.y - o->position.y) < CHARGE_REACH_Y &&
        p.z < TANK_CHARGE_MAX_Z)
      return 1;
  }
  return 0;
}

void fire_shockwave(AiManager* m, AiObject* o) {
  o->charge_started = 0;
  // Restarts the cycle: attack_phase counts this down before the next charge effect.
  // shockwave_timer is left as it ran out, and the bomb drop there needs it below zero.
  o->charge_delay = RECHARGE_DELAY;
  o->velocity_z = HOP_SPEED;
  o->hopping = 1;
  o->hop_timer = HOP_PUSH_TIME;
  boss_taunt(m, o);
  const char* blast = ai_prop_string(o, "ShockwaveBlast");
  if (blast) ai_start_effect(m, -1, -1, blast, o->position, nullptr, -1);
  ai_stop_effect(m, o->charge_effect_id);
  o->charge_effect_id = -1;
  for (int k = 0; k < m->monster_count; k++) {
    const Vec3 p = m->monsters[k].position;
    const float d = vec3_length(vec3_sub(p, o->position));
    // Full strength up to 7.5, then a straight fall to nothing at 17.5: a monster at distance 12.5
    // gets 1 - 5 / 10 = 0.5.
    const float f = d > TANK_SHOCKWAVE_FULL ? 1.0f - (d - TANK_SHOCKWAVE_FULL) / TANK_SHOCKWAVE_FALLOFF : 1.0f;
    if (f > 0.0f && p.z < TANK_SHOCKWAVE_MAX_Z)
      throw_monster(m, k, o->position, f, SHOCKWAVE_PUSH, SHOCKWAVE_LIFT, o->shockwave_damage);
  }
}

// The chase towards the target, the pause at rest and the backing away after a hit.
void chase(AiObject* o, float target_x, float dt) {
  vertical(o, dt);
  // This also runs during a pause, when the chase does not move the tank, so speed can build up
  // before the pause ends.
  if (std::fabs(target_x - o->position.x) >= CHASE_NEAR)
    o->velocity_x += o->acceleration * dt * (target_x < o->position.x ? -1.0f : 1.0f);
  else
    damp(o, dt);
  if (o->pause_timer > 0.0f) {
    o->pause_timer -= dt;
  } else if (std::fabs(o->velocity_x) >= REST_SPEED) {
    clamp_and_move(o, dt);
  } else {
    o->pause_timer = PAUSE_TIME;
  }
  if (!o->retreating) return;
  if (o->retreat_timer > 0.0f) {
    o->retreat_timer -= dt;
    // Far from the target this cancels the chase's own push above, so the tank coasts; nearer than
    // 11.5 it works against the damping instead.
    o->velocity_x += o->acceleration * dt * sign_away(o->position.x, target_x);
  } else {
    damp(o, dt);
    if (std::fabs(o->velocity_x) <= REST_SPEED) o->retreating = 0;
  }
  clamp_and_move(o, dt);
}

void move(AiObject* o, float target_x, float dt) {
  if (o->hopping) {
    // The hop has two stages: 1.55 seconds of half-strength push away from the target, then
    // damping until the speed is 0.1 or less. Only then does the chase resume, in that same frame.
    if (o->hop_timer > 0.0f) {
      o->hop_timer -= dt;
      o->velocity_x += 0.5f * o->acceleration * dt * sign_away(o->position.x, target_x);
    } else {
      damp(o, dt);
      if (std::fabs(o->velocity_x) <= REST_SPEED) {
        o->hopping = 0;
        boss_load_shots(o, 0, 1);
      }
    }
    if (o->hopping) {
      clamp_and_move(o, dt);
      vertical(o, dt);
      return;
    }
  }
  chase(o, target_x, dt);
}

void drop_bomb(AiManager* m, AiObject* o) {
  boss_taunt(m, o);
  // Reset before the spawn, so a bomb that could not be made also costs the full period.
  o->bomb_timer = TANK_BOMB_PERIOD;
  const Vec3 at = o->position;
  AiObject* bomb = ai_spawn_by_name(m, TANK_BOMB_TEMPLATE, &at);
  if (bomb) boss_setup(m, bomb);
}

void attack_phase(AiManager* m, AiObject* o, float dt) {
  o->retarget_timer -= dt;
  o->phase_timer -= dt;
  if (o->awaiting_view && in_view(m, o)) {
    o->awaiting_view = 0;
    o->armed = 1;
  }
  if (o->phase_timer <= 0.0f) {
    // The rest of this frame still runs as an attack; leave takes over on the next one.
    o->phase = 1;
    if (o->armed) boss_stop_weapons(m, o);
    o->armed = 0;
  }
  if (o->retarget_timer <= 0.0f) {
    o->retarget_timer = RETARGET_PERIOD;
    // Half of the time a valid target is kept. The random number is drawn first, so it is used up
    // even when the target is no longer valid.
    if (rng_next_float() < 0.5f || !ai_valid_monster(m, o->tank_target)) o->tank_target = boss_draw_monster(m);
    o->target_monster = o->tank_target;
    o->target_is_point = 0;
  }
  // One cycle: the delay runs out and the charge effect starts, the tank waits for a monster in
  // reach, 1.25 seconds pass, and fire_shockwave returns it to the delay. Once begun, that last
  // countdown goes on even if the tank starts retreating.
  if (!o->charge_started) {
    o->charge_delay -= dt;
    if (o->charge_delay <= 0.0f) {
      o->charge_started = 1;
      o->charge_effect_id = o->charge_effect ? ai_object_effect(m, o, o->charge_effect, 0) : -1;
    }
  } else if (!(o->shockwave_timer > 0.0f) && !o->retreating) {
    if (monster_in_charge_reach(m, o)) {
      o->shockwave_timer = TANK_SHOCKWAVE_CHARGE;
    } else {
      boss_load_shots(o, 0, 1);
      boss_taunt(m, o);
    }
  } else if (o->shockwave_timer > 0.0f) {
    o->shockwave_timer -= dt;
    if (o->shockwave_timer <= 0.0f) fire_shockwave(m, o);
  }
  move(o, boss_monster_x(m, o->tank_target), dt);
  // The bomb timer stands still during a shockwave countdown, a retreat, a hop or a closed flow
  // gate, so the period between bombs is often longer than 10 seconds.
  if (o->shockwave_timer < 0.0f && !o->retreating && !o->hopping && !m->flow_gate) {
    o->bomb_timer -= dt;
    if (o->bomb_timer <= 0.0f) drop_bomb(m, o);
  }
  o->wobble_phase += dt;
  o->angles.x = o->wobble_amplitude * std::sin(2.0f * o->wobble_phase) / 16.0f;
  o->angles.y = o->wobble_amplitude * std::cos(3.0f * o->wobble_phase) / 16.0f;
}

int leave(AiManager* m, AiObject* o, float dt) {
  // Done once per departure. A tank left of its target sets retreating and drives to negative x,
  // otherwise to positive x, so it moves away from the target.
  if (o->phase == 1) {
    o->retreating = o->position.x < boss_monster_x(m, o->tank_target);
    o->awaiting_view = 1;
    o->phase = 3;
    o->phase_timer = ai_prop_seconds(o, "ReturnDuration", 20.0f);
  }
  o->velocity_x += o->retreating ? -o->acceleration * dt : o->acceleration * dt;
  if (o->retreating) {
    // Turns 60 degrees per second; fmin and fmax stop it exactly at the goal instead of swinging
    // around it.
    const float turn = dt * PI / 3.0f, goal = PI / 2.0f;
    if (o->angles.z < goal) o->angles.z = std::fmin(o->angles.z + turn, goal);
    else if (o->angles.z > goal) o->angles.z = std::fmax(o->angles.z - turn, goal);
  }
  if (o->velocity_x > o->max_speed) o->velocity_x = o->max_speed;
  if (o->velocity_x < -o->max_speed) o->velocity_x = -o->max_speed;
  const float x = o->position.x + o->velocity_x * dt;
  // A step that reaches the edge is not taken: the tank stays parked just inside it while
  // phase_timer runs, ready to drive back in.
  if (std::fabs(x) < TANK_LEAVE_EDGE) o->position.x = x;
  // A step that would end exactly at the edge counts as past it: taken as neither, it was never
  // made and the tank stood just inside the edge for good.
  if (!(std::fabs(x) >= TANK_LEAVE_EDGE)) return 1;
  if (o->leaving_for_good || m->flow_gate) {
    ai_stop_effect(m, o->charge_effect_id);
    o->charge_effect_id = -1;
    return AI_REMOVE;
  }
  o->phase_timer -= dt;
  if (o->phase_timer <= 0.0f) {
    o->phase_timer = o->leave_duration + TANK_RETURN_EXTRA;
    o->phase = 0;
  }
  return 1;
}

}  // namespace

int tank_frame_step(AiManager* m, AiObject* o, float dt) {
  o->taunt_timer -= dt;
  if (!o->leaving_for_good && o->phase == 0) {
    attack_phase(m, o, dt);
    return 1;
  }
  return leave(m, o, dt);
}

// The blast belongs to tank_bomb_impact, so a bomb removed here ends without one.
int tank_bomb_think(AiManager*, AiObject* o) { return o->bomb_destroyed ? AI_REMOVE : 1; }

int tank_bomb_impact(AiManager* m, AiObject* o) {
  const char* impact = ai_prop_string(o, "ImpactEffect");
  if (impact) ai_start_effect(m, -1, -1, impact, o->position, nullptr, -1);
  const float damage = ai_prop_float(o, "Damage", BOMB_DAMAGE, -AI_GAIN_MAX, AI_GAIN_MAX);
  for (int k = 0; k < m->monster_count; k++) {
    const Vec3 p = m->monsters[k].position;
    const float d = vec3_length(vec3_sub(p, o->position));
    // Strength falls in a straight line from the centre: a monster 3 away gets 1 - 3 / 7.5 = 0.6
    // of the push and damage.
    const float f = d == 0.0f ? 1.0f : 1.0f - d / TANK_BOMB_RADIUS;
    if (f > 0.0f && std::fabs(p.z - o->position.z) < TANK_BOMB_REACH_Z)
      throw_monster(m, k, o->position, f, BOMB_PUSH, BOMB_LIFT, damage);
  }
  ai_stop_effect(m, o->trail_effect_id);
  return AI_REMOVE;
}
