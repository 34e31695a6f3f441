/*
 * Runs the jumper boss, which leaps from building to building, drops a bomb at each landing and
 * now and then goes home, and also the bombs it leaves. A leap is flown as a path; its end pauses
 * the path and flags a descent, which the frame step carries out until the jumper lands. Standing
 * then counts down a wait, plays the jump clip and takes off again. The bits in jumper_flags
 * decide which phase runs, so they must be changed together with the timers that belong to them.
 */
#include "military/boss_jumper.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "military/ai_internal.h"
#include "military/ai_level.h"
#include "military/ai_props.h"
#include "military/ai_update.h"
#include "military/boss_common.h"
#include "military/boss_setup.h"

namespace {

constexpr float PI = 3.1415927f;
constexpr float DESCENT_SPEED = 24.0f;
constexpr float JUMP_AT_ONCE = 0.001f;
constexpr float BOMB_DROP_RISE = 1.5f;
constexpr float BOMB_ARMING_STEP = 0.25f;
constexpr float HOME_APEX_RISE = 75.0f;
constexpr float HOME_APEX_BACK = 30.0f;
constexpr float SLAM_PUSH = 20.0f;
constexpr int FLEE_NAME_SIZE = 24;
constexpr int JUMP_EFFECT_NODES[3] = {2, 5, 8};

int self(const AiManager* m, const AiObject* o) { return ai_object_index(m, o); }

void sound(AiManager* m, AiObject* o, const char* name) { ai_queue_sound(m, o, name); }

void land(AiManager* m, AiObject* o) {
  // Clearing the leap, descent and home bits together ends those phases, so that the frame step
  // can go on to the standing wait.
  o->jumper.jumper_flags &= ~(JUMPER_FLAG_BOMB | JUMPER_FLAG_LANDED | JUMPER_FLAG_DESCENDING | JUMPER_FLAG_IN_LEAP |
                              JUMPER_FLAG_HOME_NEXT | JUMPER_FLAG_AT_HOME);
  o->jumper.jumper_flags |= JUMPER_FLAG_BOMB | JUMPER_FLAG_LANDED;
  ai_set_anim(m, o, "Land");
  o->jumper.wait_timer = JUMPER_LANDING_WAIT;
  sound(m, o, "Hopgrit_Servo");
  sound(m, o, "Vex_Impact_Test");
}

// The leap (a building, or home when that is due), its effects and the ground slam.
void take_off(AiManager* m, AiObject* o) {
  if (o->jumper.jumper_flags & JUMPER_FLAG_HOME_NEXT) jumper_leap_home(m, o);
  else jumper_leap_to_building(m, o);
  const char* effect = ai_prop_string(o, "JumpEffect");
  if (effect)
    for (int node : JUMP_EFFECT_NODES) ai_queue_effect(m, o, effect, nullptr, nullptr, node, 0);
  // The slam is felt around the take-off point, and only by monsters whose current move name
  // contains "Ground". Damage is queued as a negative amount: the default of 20 goes out as -20.
  const float damage = ai_prop_float(o, "Damage", 20.0f, -AI_GAIN_MAX, AI_GAIN_MAX);
  for (int k = 0; k < m->monster_count; k++) {
    const AiMonsterInfo* mi = &m->monsters[k];
    if (!(vec3_length(vec3_sub(mi->position, o->position)) < JUMPER_SLAM_REACH)) continue;
    if (!mi->move_name || !std::strstr(mi->move_name, "Ground")) continue;
    ai_queue_push(m, k, vec3(0.0f, -SLAM_PUSH, SLAM_PUSH));
    ai_queue_reaction(m, k, "React_Airborne");
    ai_queue_damage(m, k, -damage);
  }
}

// Standing: the wait after landing, the "Jump" clip, the take-off; the way home once the
// return timer has run out.
void stand_between_leaps(AiManager* m, AiObject* o, float dt) {
  o->jumper.return_timer -= dt;
  float w;
  // Once the way home is due, its flag keeps this branch open, so the return timer is not reloaded
  // again in the last branch.
  if ((o->jumper.jumper_flags & JUMPER_FLAG_HOME_NEXT) || o->jumper.return_timer > 0.0f) {
    if (!(o->jumper.wait_timer > 0.0f)) {
      // The launch timer is positive only between the start of the jump clip and the take-off, so
      // a spent timer cannot cause a second leap.
      if (o->jumper.launch_timer > 0.0f) {
        o->jumper.launch_timer -= dt;
        if (o->jumper.launch_timer <= 0.0f) take_off(m, o);
      }
      return;
    }
    w = o->jumper.wait_timer;
  } else {
    // The reloaded timer now covers the trip home and the stay there; jumper_frame_step lets the
    // jumper leave when it runs out.
    o->jumper.return_timer = ai_prop_seconds(o, "ReturnDuration", 20.0f);
    o->jumper.jumper_flags |= JUMPER_FLAG_HOME_NEXT;
    // A tiny positive wait is used up by any ordinary frame just below, so the jump clip starts in
    // this same call.
    w = JUMP_AT_ONCE;
  }
  o->jumper.wait_timer = w - dt;
  if (o->jumper.wait_timer <= 0.0f) {
    ai_set_anim(m, o, "Jump");
    o->jumper.launch_timer = JUMPER_LAUNCH_DELAY;
    sound(m, o, "Hopgrit_Jump");
  }
}

void drop_bomb(AiManager* m, AiObject* o) {
  // Cleared before the spawn, so each landing makes one attempt even when no bomb can be created.
  o->jumper.jumper_flags &= ~JUMPER_FLAG_BOMB;
  const Vec3 at = vec3(o->position.x, o->position.y, o->position.z + BOMB_DROP_RISE);
  AiObject* bomb = ai_spawn_by_name(m, JUMPER_BOMB_TEMPLATE, &at);
  sound(m, o, "V_Boss_Taunt");
  if (!bomb) return;
  boss_setup(m, bomb);
  // A landing away from any valid building gives the bomb the ground arming time in place of the
  // one from its setup.
  if (!ai_valid_building(m, o->jumper.landing_building)) bomb->arming_timer = JUMPER_GROUND_BOMB_ARMING;
}

void break_roof_targets(AiManager* m, AiObject* o) {
  for (int i = 0; i < AI_JUMPER_ROOF_TARGETS; i++) {
    JumperRoofTarget* r = &o->jumper.roof_targets[i];
    if (r->target < 0 || r->target >= m->hit_target_count) continue;
    AiHitTarget* h = &m->hit_targets[r->target];
    // The target's used mark keeps it from being reported twice, even if several roof entries name
    // it.
    if (h->used || vec3_length(vec3_sub(o->position, r->point)) > r->radius) continue;
    AiEvent* e = ai_event_push(m, AI_EV_ROOF_ITEM);
    ai_event_set_actor(m, e, self(m, o));
    e->name = h->name;
    e->position = h->location;
    h->used = 1;
    r->target = -1;
  }
}

void flee(AiObject* o) {
  o->jumper.jumper_flags = 0;
  // The path may still be paused from an earlier descent, and the flight would not move along its
  // new keys until that is lifted.
  o->path_flags &= ~(uint32_t)AI_PATH_PAUSED;
  o->path_key_count = 0;
  o->path_time = 0.0f;
  o->path_rate = 1.5f * jumper_jump_velocity(o);
  Vec3 points[JUMPER_MAX_FLEE_POINTS + 1];
  int n = 0;
  // The flight starts from where the jumper is now; the array has one extra place for this point.
  points[n++] = o->position;
  for (int i = 1; i <= JUMPER_MAX_FLEE_POINTS; i++) {
    char name[FLEE_NAME_SIZE];
    std::snprintf(name, sizeof name, "FleePoint%d", i);
    // Reading stops at the first missing number: with FleePoint1, 2 and 4 defined, only the first
    // two are used.
    if (!ai_prop_vec3(o->instance, name, &points[n]) && !ai_prop_vec3(o->template_set, name, &points[n])) break;
    n++;
  }
  boss_path_append_points(o, points, n);
}

}  // namespace

void jumper_leap_home(AiManager* m, AiObject* o) {
  o->jumper.landing_building = -1;
  const Vec3 p = o->position;
  // The middle point lies halfway to the origin in x, is drawn back in y and is 75 higher: from
  // (20, -10, 30) it is (10, -20, 105).
  jumper_leap_arc(m, o, p, vec3(p.x * 0.5f, (p.y - HOME_APEX_BACK) * 0.5f, p.z + HOME_APEX_RISE),
                  vec3(0.0f, 0.0f, 0.0f));
}

int jumper_frame_step(AiManager* m, AiObject* o, float dt) {
  boss_defeat_countdown(m, o, &o->jumper.defeat_pass, &o->jumper.explode_timer, dt, JUMPER_EXPLODE_DELAY,
                        "HitEffect");
  o->jumper.return_timer -= dt;
  if (o->jumper.jumper_flags & JUMPER_FLAG_SPIN) {
    o->jumper.spin_phase += dt;
    o->angles = vec3(0.1f * std::sin(3.0f * o->jumper.spin_phase), 0.1f * std::cos(4.0f * o->jumper.spin_phase),
                     4.0f * PI * o->jumper.spin_phase + PI);
  }
  if (!(o->jumper.jumper_flags & (JUMPER_FLAG_HOME_NEXT | JUMPER_FLAG_AT_HOME))) {
    const int b = o->jumper.landing_building;
    if (!(o->jumper.jumper_flags & JUMPER_FLAG_DESCENDING)) {
      // When the building underfoot starts to come down, the remaining wait is cut to almost
      // nothing, so the jumper leaves without delay.
      if (ai_valid_building(m, b) && m->buildings[b].coming_down && o->jumper.wait_timer > 0.0f) {
        o->jumper.wait_timer = JUMP_AT_ONCE;
        o->jumper.jumper_flags &=
            ~(JUMPER_FLAG_DESCENDING | JUMPER_FLAG_IN_LEAP | JUMPER_FLAG_HOME_NEXT | JUMPER_FLAG_AT_HOME);
      }
    } else if (!ai_valid_building(m, b)) {
      o->position.z = std::fmax(o->position.z - DESCENT_SPEED * dt, 0.0f);
      land(m, o);
    } else if (m->buildings[b].box_max.z < o->position.z) {
      o->position.z -= DESCENT_SPEED * dt;
    } else {
      land(m, o);
    }
  } else {
    if ((o->jumper.jumper_flags & JUMPER_FLAG_AT_HOME) && o->jumper.return_timer <= 0.0f) {
      // The timer stays expired while the gate is closed, so the jumper leaves on the first frame
      // that finds it open.
      if (m->flow_gate) return 1;
      // From here the same timer measures the time until the next trip home.
      o->jumper.return_timer = ai_prop_seconds(o, "LeaveDelay", 20.0f);
      o->jumper.jumper_flags &= ~(JUMPER_FLAG_HOME_NEXT | JUMPER_FLAG_AT_HOME);
      jumper_leap_to_building(m, o);
    }
    // At home there is no standing wait, bomb drop or roof check.
    if (o->jumper.jumper_flags & JUMPER_FLAG_AT_HOME) return 1;
  }
  if (!(o->jumper.jumper_flags & (JUMPER_FLAG_SPIN | JUMPER_FLAG_IN_LEAP))) stand_between_leaps(m, o, dt);
  if (o->jumper.jumper_flags & JUMPER_FLAG_BOMB) drop_bomb(m, o);
  break_roof_targets(m, o);
  return 1;
}

// The order of the tests sets the priority: leaving, defeat, the end of a spin, arrival at home,
// and last an ordinary descent. They use the flags as they were on entry.
int jumper_path_end(AiManager* m, AiObject* o) {
  const uint32_t f = o->jumper.jumper_flags;
  if (f & JUMPER_FLAG_LEAVE) {
    ai_stop_effect(m, o->jumper.jumper_effect_a);
    ai_stop_effect(m, o->jumper.jumper_effect_b);
    return AI_REMOVE;
  }
  if (o->jumper.defeat_pass != 0) {
    flee(o);
    return 1;
  }
  if (f & JUMPER_FLAG_SPIN) {
    // The leap is called while both spin bits are set; only afterwards is the spin bit dropped and
    // the tumbling attitude straightened.
    o->jumper.jumper_flags |= JUMPER_FLAG_SPIN_ENDED;
    jumper_leap_to_building(m, o);
    o->jumper.jumper_flags &= ~JUMPER_FLAG_SPIN;
    o->jumper.wait_timer = 0.0f;
    o->angles = vec3(0.0f, 0.0f, PI);
    return 1;
  }
  if ((f & JUMPER_FLAG_HOME_NEXT) && !(f & JUMPER_FLAG_AT_HOME)) {
    o->jumper.jumper_flags |= JUMPER_FLAG_AT_HOME;
    return 1;
  }
  // A jumper that has landed or is still waiting must not begin a second descent.
  if ((f & JUMPER_FLAG_LANDED) || o->jumper.wait_timer > 0.0f) return 1;
  // From here the frame step lowers the height itself, so the path has to stand still.
  o->path_flags |= AI_PATH_PAUSED;
  o->jumper.jumper_flags |= JUMPER_FLAG_DESCENDING;
  return 1;
}

int jumper_bomb_think(AiManager*, AiObject* o) {
  // The amount is fixed, so the timer keeps real time only if this is called every quarter of a
  // second.
  o->arming_timer -= BOMB_ARMING_STEP;
  return 1;
}

int jumper_bomb_end(AiManager* m, AiObject* o) {
  const char* impact = ai_prop_string(o, "ImpactEffect");
  if (impact) ai_start_effect(m, -1, -1, impact, o->position, nullptr, -1);
  // The trail is stopped whether or not there is an impact effect, since the bomb is removed
  // either way.
  ai_stop_effect(m, o->bomb_trail_id);
  return AI_REMOVE;
}
