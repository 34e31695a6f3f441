/*
 * Runs the saucer through a loop of flights and stops, and steps the whirlwinds it releases.
 * saucer_plan_attack lays a keyed path from where the saucer is, saucer_path_end raises AT_SPOT
 * when that path runs out, and saucer_frame_step then lets attack_timer drive arrive, launch and
 * the next plan. The bits in saucer_flags decide what a path end means: a spot reached, the start
 * of a wait, or the end of an escape. arrive hands its choice to launch through pending_attack;
 * launch releases it and, when the timer runs out again, plans the next run.
 */
#include "military/boss_saucer.h"

#include <cmath>

#include "common/rng.h"
#include "military/ai_internal.h"
#include "military/ai_level.h"
#include "military/ai_props.h"
#include "military/boss_common.h"
#include "military/boss_setup.h"

namespace {

constexpr float PI = 3.1415927f;
constexpr float TINY = 1e-6f;
constexpr float TOP_SPIN_RATE = 1.25f;
constexpr float SIDE = 15.0f;          // |x| beyond which a monster or the saucer is on a side
constexpr float FRONT_Y = -2.5f;
constexpr float TARGET_RISE = 10.0f;
constexpr float CLEAR_REACH = 12.5f;
constexpr float ROOF_CLEARANCE = 1.5f + 6.0f + 6.0f;
constexpr float RISE_SPREAD = 6.0f;
constexpr float LEAVE_RATE = 25.0f;
constexpr float WHIRLWIND_MIN_Z = 12.0f;
constexpr float WHIRLWIND_DROP = 6.0f;
constexpr float WEAPON_EXTRA_CHANCE = 0.6f;
constexpr float WHIRLWIND_INSIDE_LIMIT = 0.5f;
constexpr float WHIRLWIND_NEAR = 20.0f;
constexpr float WHIRLWIND_FAR = 1000.0f;
constexpr float WHIRLWIND_CROWD = 50.0f;
constexpr float CARRY_DROP = 9.0f;

int side_of(float x) { return x > SIDE ? 1 : x < -SIDE ? -1 : 0; }

float draw() { return rng_next_float(); }

// The keys of a run: the plan points at the given times, the tangents to be recomputed.
void set_keys(AiObject* o, const int* order, const float* times, int n) {
  // Each order passed in starts with point 0, the saucer's own position, so a new run begins
  // without a jump.
  for (int i = 0; i < n; i++)
    o->path_keys[i] = AiPathKey{o->saucer.plan_points[order[i]], times[i], 0.0f, vec3(0.0f, 0.0f, 0.0f)};
  o->path_key_count = n;
  o->path_time = 0.0f;
  o->path_tangents_done = 0;
}

// Runs on the step where attack_timer still equals attack_delay. The shield drops here and stays
// down through the charge-up and the attack, until launch plans the next run and raises it again.
void arrive(AiManager* m, AiObject* o) {
  AiSaucerState* s = &o->saucer;
  saucer_stop_shield(m, o);
  ai_queue_sound(m, o, "V_Boss_Taunt");
  ai_queue_sound(m, o, "gyrix_chargeup");
  const char* charge = ai_prop_string(o, "ChargeUpEffect");
  if (charge) s->chargeup_effect_id = ai_object_effect(m, o, charge, 0);
  const float r = draw();
  // With the default chance of 0.33 a draw of 0.5 picks fire and a draw of 0.2 the whirlwind.
  s->pending_attack = r > s->whirlwind_chance ? SAUCER_ATTACK_FIRE : SAUCER_ATTACK_WHIRLWIND;
  if (s->pending_attack != SAUCER_ATTACK_FIRE) return;
  // Fire charges for half the time: a delay of 3 leaves 1.5, while a whirlwind keeps the full 3.
  s->attack_timer *= 0.5f;
  // On the first arrival the target is still the -1 from setup_saucer, so monster 0 is tried. With
  // no valid monster the aim becomes the point 6 above the origin.
  if (!ai_valid_monster(m, s->attack_target)) s->attack_target = 0;
  o->target_monster = -1;
  o->target_is_point = 1;
  const Vec3 at =
      ai_valid_monster(m, s->attack_target) ? m->monsters[s->attack_target].position : vec3(0.0f, 0.0f, 0.0f);
  o->target_point = vec3(at.x, at.y, at.z + 6.0f);
}

// Called once attack_timer has run out. Both attack branches clear pending_attack and set the
// timer to half the delay, so the next call finds nothing pending and plans a run. While flow_gate
// is set that last branch does nothing, and the saucer stays and tries again on the next step.
void launch(AiManager* m, AiObject* o) {
  AiSaucerState* s = &o->saucer;
  if (s->pending_attack == SAUCER_ATTACK_FIRE) {
    s->pending_attack = SAUCER_ATTACK_NONE;
    s->attack_timer = s->attack_delay * 0.5f;
    boss_load_shots(o, 0, 1);
    // The third weapon gets its draw only if the second was loaded, so all three load with a
    // chance of 0.6 * 0.6 = 0.36.
    if (draw() < WEAPON_EXTRA_CHANCE) {
      boss_load_shots(o, 1, 1);
      if (draw() < WEAPON_EXTRA_CHANCE) boss_load_shots(o, 2, 1);
    }
  } else if (s->pending_attack == SAUCER_ATTACK_WHIRLWIND) {
    // From a height of 22 the whirlwind starts at 16; from 15 it starts at the minimum of 12, not
    // at 9.
    const Vec3 at = vec3(o->position.x, o->position.y, std::fmax(o->position.z - WHIRLWIND_DROP, WHIRLWIND_MIN_Z));
    AiObject* w = ai_spawn_by_name(m, SAUCER_WHIRLWIND_TEMPLATE, &at);
    if (w) boss_setup(m, w);
    s->pending_attack = SAUCER_ATTACK_NONE;
    s->attack_timer = s->attack_delay * 0.5f;
  } else if (!m->flow_gate) {
    saucer_plan_attack(m, o);
    // Must be cleared once new keys are laid, because saucer_path_end returns early while it is
    // set.
    s->saucer_flags &= ~SAUCER_FLAG_AT_SPOT;
    saucer_start_shield(m, o);
  }
}

void fly_off(AiManager* m, AiObject* o) {
  AiSaucerState* s = &o->saucer;
  s->saucer_flags &= ~(SAUCER_FLAG_AT_SPOT | SAUCER_FLAG_ESCAPING | SAUCER_FLAG_LEAVING | SAUCER_FLAG_AWAY);
  s->saucer_flags |= SAUCER_FLAG_LEAVING;
  saucer_stop_shield(m, o);
  const Vec3 p = o->position;
  const Vec3 points[3] = {p, vec3(p.x, p.y - 6.0f, p.z + 10.0f), vec3(0.0f, -40.0f, 100.0f)};
  float time = 0.0f;
  for (int i = 0; i < 3; i++) {
    // Key times are distances here, not the 0 to 1 of an attack run: the first leg takes sqrt(36 +
    // 100), about 11.7. That is why path_rate becomes LEAVE_RATE below; saucer_plan_attack puts
    // flight_speed back.
    if (i > 0) time += vec3_length(vec3_sub(points[i], points[i - 1]));
    o->path_keys[i] = AiPathKey{points[i], time, 0.0f, vec3(0.0f, 0.0f, 0.0f)};
  }
  o->path_key_count = 3;
  o->path_time = 0.0f;
  o->path_tangents_done = 0;
  o->path_rate = LEAVE_RATE;
}

void spin_top(AiManager* m, AiObject* o, float dt) {
  AiSaucerState* s = &o->saucer;
  AiObject* top = ai_get_object(m, s->top_part);
  if (!top || !top->live) return;
  // saucer_frame_step builds the spin up at the spot; away from it the spin runs down at the same
  // rate and stops at 0.
  if (!(s->saucer_flags & SAUCER_FLAG_AT_SPOT)) s->top_spin = std::fmax(s->top_spin - TOP_SPIN_RATE * dt, 0.0f);
  // A top_spin of 0 still turns the part by 3 * PI a second, one and a half turns, and a top_spin
  // of 1 doubles that.
  s->top_angle = std::fmod(s->top_angle + (s->top_spin + 1.0f) * 3.0f * PI * dt, 2.0f * PI);
  top->position = o->position;
  top->angles = vec3(o->angles.x, o->angles.y, 0.0f);
  top->extra_yaw = s->top_angle;
}

// The whirlwind's shot target: the nearest monster from 20 to 1000 away (monster 0 when none
// is), or a random one when every monster is 20 to 50 away; -1 without monsters.
int whirlwind_target(AiManager* m, const AiObject* o) {
  if (m->monster_count <= 0) return -1;
  int nearest = -1, crowded = 1;
  float best = 0.0f;
  for (int k = 0; k < m->monster_count; k++) {
    const float d = vec3_length(vec3_sub(m->monsters[k].position, o->position));
    if (d < WHIRLWIND_NEAR || d > WHIRLWIND_CROWD) crowded = 0;
    if (d >= WHIRLWIND_NEAR && d < WHIRLWIND_FAR && (nearest < 0 || d < best)) {
      nearest = k;
      best = d;
    }
  }
  if (crowded) return boss_draw_monster(m);
  return nearest < 0 ? 0 : nearest;
}

void throw_carried(AiManager* m, AiObject* o) {
  if (!ai_valid_monster(m, o->carried_monster)) return;
  const Vec3 p = m->monsters[o->carried_monster].position;
  // The throw goes away from the origin, not from the whirlwind: a monster at (30, 40) gets the
  // direction (0.6, 0.8), so an outward speed of 25 gives (15, 20). At the origin itself there is
  // no direction to take, and +x is used.
  const float l = std::sqrt(p.x * p.x + p.y * p.y);
  const float ux = l < TINY ? 1.0f : p.x / l, uy = l < TINY ? 0.0f : p.y / l;
  const float out = 25.0f + 10.0f * draw();
  const float up = 15.0f + 10.0f * draw();
  ai_queue_push(m, o->carried_monster, vec3(ux * out, uy * out, up));
  ai_queue_reaction(m, o->carried_monster, "Jump_Air_Borne_Fall");
}

}  // namespace

void saucer_stop_shield(AiManager* m, AiObject* o) {
  AiSaucerState* s = &o->saucer;
  ai_stop_effect(m, s->shield_effect_id);
  // saucer_start_shield starts an effect only while this id is negative, so keeping the old id
  // would block the next shield effect.
  s->shield_effect_id = -1;
  s->saucer_flags &= ~SAUCER_FLAG_SHIELD;
}

void saucer_clear_buildings(AiManager* m, AiObject* o, int n) {
  AiSaucerState* s = &o->saucer;
  const int target = s->attack_target;
  const float floor = (ai_valid_monster(m, target) ? m->monsters[target].position.z : 0.0f) + TARGET_RISE;
  // Point 0 is where the saucer is now and must not move.
  for (int i = 1; i < n && i < 4; i++) {
    Vec3* p = &s->plan_points[i];
    const int b = boss_nearest_building(m, *p, CLEAR_REACH);
    if (b < 0) continue;
    // Ten floors give 30 + 13.5 = 43.5, so a point at height 30 is lifted to somewhere from 43.5
    // to 49.5.
    const float top = (float)m->buildings[b].floors * 3.0f + ROOF_CLEARANCE;
    if (p->z < top) p->z = top + RISE_SPREAD * draw();
    else if (p->z < floor) p->z = floor + RISE_SPREAD * draw();
  }
}

// Chooses a route by the sides the target and the saucer are on and by whether the saucer is in
// front of FRONT_Y. Points start 10 to 16 above the target and are then lifted over buildings.
// Without a valid target, x 0 and height 0 stand in, so a run is still laid.
void saucer_plan_attack(AiManager* m, AiObject* o) {
  AiSaucerState* s = &o->saucer;
  s->attack_target = boss_draw_monster(m);
  const int valid = ai_valid_monster(m, s->attack_target);
  const float b = (valid ? m->monsters[s->attack_target].position.z : 0.0f) + TARGET_RISE;
  const float a = valid ? m->monsters[s->attack_target].position.x : 0.0f;
  o->path_rate = s->flight_speed;
  s->plan_points[0] = o->position;
  const int d = side_of(a), e = side_of(o->position.x);
  const float y = o->position.y;
  Vec3* p = s->plan_points;
  // Each point draws its x, then its y, then its z.
  auto point = [&](float x0, float xs, float y0, float ys) {
    // x and y are drawn in statements of their own because C++ leaves the order of evaluation
    // among a call's arguments open.
    const float x = x0 + xs * draw();
    const float yy = y0 + ys * draw();
    return vec3(x, yy, b + RISE_SPREAD * draw());
  };
  static const float THREE[3] = {0.0f, 0.5f, 1.0f};
  static const float FOUR[4] = {0.0f, 0.25f, 0.5f, 1.0f};
  // Target and saucer on the same side, or both in the middle. The points are written for negative
  // x and mirrored when the target is on the positive side.
  if (d == e) {
    p[1] = point(-25.0f, -15.0f, 5.0f, -20.0f);
    p[2] = point(-25.0f, -15.0f, 22.5f, -12.5f);
    p[3] = point(-42.5f, -15.0f, 22.5f, -35.0f);
    if (a > SIDE)
      for (int i = 1; i < 4; i++) p[i].x = -p[i].x;
    saucer_clear_buildings(m, o, 4);
    static const int KEEP[4] = {0, 1, 2, 3}, SWAP[4] = {0, 3, 2, 1};
    // Half of these runs visit the points in reverse and so end at point 1 instead of point 3.
    set_keys(o, draw() >= 0.5f ? SWAP : KEEP, FOUR, 4);
    return;
  }
  static const int IN_ORDER[4] = {0, 1, 2, 3};
  if (d != 0 && y < FRONT_Y) {
    p[1] = point(35.0f, -10.0f, -2.5f, -10.0f);
    p[2] = point(45.0f, -15.0f, 10.5f, -15.0f);
    if (a < -SIDE)
      for (int i = 1; i < 3; i++) p[i].x = -p[i].x;
  } else if (d != 0 && e == 0) {
    p[1] = vec3(30.0f, -10.0f, b + RISE_SPREAD * draw());
    p[2] = vec3(0.0f, -10.0f, b + RISE_SPREAD * draw());
  } else if (y >= FRONT_Y) {
    p[1] = point(15.0f, 10.0f, -2.5f, -10.0f);
    p[2] = point(10.0f, -15.0f, -2.5f, -10.0f);
    // The saucer is on a side in this branch and starts its crossing there, so the mirroring
    // follows its own x, not the target's.
    if (o->position.x < -SIDE)
      for (int i = 1; i < 3; i++) p[i].x = -p[i].x;
  } else {
    // What remains is a middle target with the saucer on a side and in front: a sweep across the
    // block, in either direction with equal chance.
    p[1] = point(20.0f, 15.0f, -2.5f, -10.0f);
    p[2] = point(-10.0f, 20.0f, -2.5f, -10.0f);
    p[3] = point(-20.0f, -15.0f, -2.5f, -10.0f);
    if (draw() < 0.5f)
      for (int i = 1; i < 4; i++) p[i].x = -p[i].x;
    saucer_clear_buildings(m, o, 4);
    set_keys(o, IN_ORDER, FOUR, 4);
    return;
  }
  saucer_clear_buildings(m, o, 3);
  set_keys(o, IN_ORDER, THREE, 3);
}

int saucer_frame_step(AiManager* m, AiObject* o, float dt) {
  AiSaucerState* s = &o->saucer;
  s->wobble_phase += dt;
  o->angles = vec3(s->wobble_amplitude * std::sin(2.0f * s->wobble_phase) / 16.0f,
                   s->wobble_amplitude * std::cos(3.0f * s->wobble_phase) / 16.0f, 0.0f);
  boss_defeat_countdown(m, o, &s->defeat_pass, &s->attack_timer, dt, SAUCER_EXPLODE_DELAY, "HitEffect");
  spin_top(m, o, dt);
  const uint32_t f = s->saucer_flags;
  if (!(f & (SAUCER_FLAG_LEAVING | SAUCER_FLAG_AWAY))) {
    s->leave_timer -= dt;
    // A leave_timer that runs out in flight takes effect only at the next spot.
    if ((f & SAUCER_FLAG_AT_SPOT) && !(f & SAUCER_FLAG_ESCAPING) && s->leave_timer <= 0.0f && s->defeat_pass == 0) {
      fly_off(m, o);
      return 1;
    }
    if ((f & SAUCER_FLAG_AT_SPOT) && s->defeat_pass == 0) {
      if (!(f & SAUCER_FLAG_STUNNED)) {
        // The exact comparison holds because saucer_path_end copies attack_delay into the timer
        // and the subtraction below moves it off that value. Changing the timer in between would
        // skip arrive, and with it the choice of attack.
        if (s->attack_timer == s->attack_delay) arrive(m, o);
        else if (s->attack_timer <= 0.0f) launch(m, o);
        else s->top_spin += TOP_SPIN_RATE * dt;
      } else {
        // A stunned saucer makes no attack at this spot: it leaves at once, under the shield that
        // saucer_path_end raised on arrival.
        saucer_plan_attack(m, o);
        s->saucer_flags &= ~(SAUCER_FLAG_AT_SPOT | SAUCER_FLAG_STUNNED);
        s->wobble_amplitude = 1.0f;
      }
      s->attack_timer -= dt;
    }
    s->hit_cooldown -= dt;
  }
  if (s->saucer_flags & SAUCER_FLAG_AWAY) {
    s->leave_timer -= dt;
    if (!m->flow_gate && s->leave_timer <= 0.0f) {
      s->leave_timer = ai_prop_seconds(o, "LeaveDelay", 20.0f);
      s->saucer_flags &= ~(SAUCER_FLAG_LEAVING | SAUCER_FLAG_AWAY);
      saucer_plan_attack(m, o);
    }
  }
  return 1;
}

int saucer_path_end(AiManager* m, AiObject* o) {
  AiSaucerState* s = &o->saucer;
  if (s->saucer_flags & SAUCER_FLAG_AT_SPOT) return 1;
  if (s->saucer_flags & SAUCER_FLAG_LEAVING) {
    // The wait is set only as AWAY goes on, so further path ends do not restart it.
    if (!(s->saucer_flags & SAUCER_FLAG_AWAY)) {
      s->leave_timer = ai_prop_seconds(o, "ReturnDuration", 20.0f);
      s->saucer_flags |= SAUCER_FLAG_AWAY;
    }
    return 1;
  }
  if (s->defeat_pass != 0) {
    // Defeat takes two path ends: this one lays the escape route, and the next finds ESCAPING set
    // and removes the saucer. The path flags are put back so that the route keeps those of the
    // flight before it.
    s->defeat_pass = 0;
    s->saucer_flags |= SAUCER_FLAG_ESCAPING;
    const uint32_t flags = o->path_flags;
    boss_escape_route(o);
    o->path_flags = flags;
    return 1;
  }
  if (s->saucer_flags & SAUCER_FLAG_ESCAPING) {
    // The top is an object of its own and would be left behind if it were not removed here.
    AiObject* top = ai_get_object(m, s->top_part);
    if (top && top->live && top != o) ai_remove_object(m, top);
    return AI_REMOVE;
  }
  s->saucer_flags |= SAUCER_FLAG_AT_SPOT;
  if (s->saucer_flags & SAUCER_FLAG_STUNNED) saucer_start_shield(m, o);
  else s->attack_timer = s->attack_delay;
  return 1;
}

int whirlwind_think(AiManager* m, AiObject* o, float step) {
  o->life -= step;
  if (!(o->life > 0.0f)) {
    throw_carried(m, o);
    return AI_REMOVE;
  }
  if (o->carrying) {
    const Vec3 at = ai_valid_monster(m, o->carried_monster) ? m->monsters[o->carried_monster].position
                                                             : vec3(0.0f, 0.0f, 0.0f);
    const Vec3 diff = vec3_sub(at, vec3(o->position.x, o->position.y, o->position.z - CARRY_DROP));
    // Closes a tenth of the gap to the place 9 above the monster on each call, so 20 becomes 18,
    // and takes the last unit in one go. The return below means that a carrying whirlwind does not
    // shoot and ends only when its life runs out.
    o->position = vec3_add(o->position, vec3_length(diff) <= 1.0f ? diff : vec3_scale(diff, 0.1f));
    return 1;
  }
  const int b = ai_building_under(m, o->position.x, o->position.y);
  if (b >= 0 && o->position.z <= (float)m->buildings[b].floors * 3.0f + 1.5f) {
    // Four ticks of 0.125 in a row reach the limit of 0.5, and one tick outside starts the count
    // again. The fixed tick relies on the think_interval of 0.125 from setup_whirlwind.
    o->inside_building += WHIRLWIND_TICK;
    if (o->inside_building >= WHIRLWIND_INSIDE_LIMIT) return AI_REMOVE;
  } else {
    o->inside_building = 0.0f;
  }
  o->attack_check_timer -= WHIRLWIND_TICK;
  if (o->attack_check_timer <= 0.0f) {
    o->attack_check_timer = WHIRLWIND_CHECK_PERIOD;
    // The chance is 0.5 until the first shot has been made and 1 from then on.
    if (draw() <= (float)(o->shots + 1) * 0.5f) {
      const int target = whirlwind_target(m, o);
      o->shots += 1;
      boss_load_shots(o, 0, 1);
      o->target_monster = target;
      o->target_is_point = 0;
    }
  }
  return 1;
}
