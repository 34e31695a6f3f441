/*
 * Runs the blimp boss and its generators from their think steps. A blimp step fires first, then
 * taunts, then looks at the barriers and generators, because the taunt depends on a mark left by
 * the firing. Movement is a state machine shared with the path-end step: a finished climb leads to
 * a crossing, a finished crossing to a turn, and the turn starts the next crossing. Generators and
 * blimp meet only in the play values of the manager: a destroyed part sets its value, and the
 * blimp reads it on a later look.
 */
#include "military/boss_blimp.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/rng.h"
#include "common/trace.h"
#include "military/ai_internal.h"
#include "military/ai_props.h"
#include "military/boss_common.h"
#include "military/boss_damage.h"
#include "military/boss_setup.h"

namespace {

constexpr float PI = 3.1415927f;
constexpr float HALF_FLASH = 0.5f;
constexpr float AIM_RISE = 3.0f;
constexpr float AIM_RISE_CLIMBING = 6.0f;
constexpr float AIM_FRONT_BACK = 3.0f;
constexpr float TAUNT_GAP = 3.0f;
constexpr float BURST_REACH_X = 6.0f;
constexpr int BURSTS_PER_WINDOW = 4;
constexpr float TURN_TIME = 0.75f;
constexpr float TURN_STEP = 0.25f;
// In radians per second: pitching from 0 to -PI / 3 takes about 2.1 seconds.
constexpr float SINK_RATE = 0.5f;
constexpr float CLIMB_SIDE_X = 25.0f;
constexpr float CLIMB_Z = 38.0f;
// Must stay equal to the constant of the same name in boss_damage.cpp, which boss_part_hit
// compares its mode with.
constexpr int PART_DESTROY = 999;

int self(const AiManager* m, const AiObject* o) { return ai_object_index(m, o); }

int contains(const char* text, const char* word) { return text && std::strstr(text, word) != nullptr; }

int valid_trigger(const AiManager* m, int t) { return t >= 0 && t < m->trigger_count; }

// The blimp's template text of that name, null when missing or empty.
const char* template_text(const AiObject* o, const char* name) {
  PropertySet s = o->template_set;
  Property p;
  PropertySet holder{};
  if (!ai_find_prop(&s, name, &p, &holder) || (p.type & 0xFF) != PROP_STRING) return nullptr;
  const char* text = props_value_string(holder, p);
  return text && text[0] ? text : nullptr;
}

// A full clip with the cooldown at least the full reload time.
void load_full(AiObject* o, int k) {
  if (k >= o->weapon_count || k >= AI_MAX_WEAPONS) return;
  Weapon* w = &o->weapons[k];
  w->ammo_left = w->ammo;
  const float reload = w->charge_time + w->firing_offset;
  // The cooldown is raised, never lowered: with a reload of 1.5, a countdown of 0.2 becomes 1.5
  // and one of 3 stays 3.
  if (w->refire_countdown < reload) w->refire_countdown = reload;
}

// A barrier half switched off: its effect stopped, its trigger deactivated.
void switch_off(AiManager* m, int* effect, int trigger) {
  // Without an active trigger the effect is left alone as well, so a half that is already off is
  // not stopped twice.
  if (!valid_trigger(m, trigger) || !m->triggers[trigger].active) return;
  ai_stop_effect(m, *effect);
  *effect = -1;
  m->triggers[trigger].active = 0;
}

// The monster with the greatest z above 0 when that is 35 or more; -1 otherwise.
int highest_monster(const AiManager* m) {
  int best = -1;
  // Starting at 0 keeps monsters at or below the ground out. Heights 20 and 36 give the second
  // monster, 20 and 34 give -1.
  float z = 0.0f;
  for (int k = 0; k < m->monster_count; k++)
    if (m->monsters[k].position.z > z) {
      z = m->monsters[k].position.z;
      best = k;
    }
  return best >= 0 && z >= BLIMP_HIGH_MONSTER_Z ? best : -1;
}

// Two strips, one on each side of x = 0, with different y limits; x exactly 0 lies in neither.
int over_front_street(Vec3 p) { return (p.x > 0.0f && p.x < 58.0f && p.y < -6.7f) || (p.x > -55.0f && p.x < 0.0f && p.y < -8.25f); }

// Aims weapon 0 at the place where the monster is now, as a fixed point, so a monster that moves
// on can escape the shot.
void fire_reticle(AiManager* m, AiObject* o, int target, float interval) {
  const AiMonsterInfo* mi = &m->monsters[target];
  const char* move = mi->move_name;
  Vec3 aim = mi->position;
  aim.z += contains(move, "Side") || contains(move, "Front") ? AIM_RISE_CLIMBING : AIM_RISE;
  if (contains(move, "Front")) aim.y -= AIM_FRONT_BACK;
  // The mark sits 3 below the aim and ignores the Front shift in y. A monster at z 10 in a "Side"
  // move gives aim 16 and mark 13; on the ground it is 13 and 10.
  ai_start_effect(m, -1, -1, contains(move, "Ground") ? "Blimp_Reticle_Ground" : "Blimp_Reticle",
                  vec3(mi->position.x, mi->position.y, aim.z - AIM_RISE), nullptr, -1);
  o->target_monster = -1;
  o->target_is_point = 1;
  o->target_point = aim;
  load_full(o, 0);
  // The timer restarts only here, so a step that finds no target or is out of place leaves it run
  // out and the next step tries again.
  o->reticle_timer = interval;
  o->fired_this_step = 1;
}

void reticle(AiManager* m, AiObject* o, int high, float s) {
  o->reticle_timer -= s;
  if (o->reticle_timer > 0.0f) return;
  int target;
  float interval = BLIMP_RETICLE_GAP;
  if (!o->climb_started) {
    // The draw comes before the place test, so it uses up a random number even when nothing is
    // fired; swapping the two changes the random sequence.
    target = boss_draw_monster(m);
    if (!over_front_street(o->position)) return;
  } else if (high < 0) {
    interval = BLIMP_RETICLE_GAP_LOW;
    target = boss_draw_monster(m);
  } else {
    // The second draw can also name the high monster: with two monsters it is the target about
    // three times in four.
    target = rng_next_float() < 0.5f ? high : boss_draw_monster(m);
  }
  if (target >= 0) fire_reticle(m, o, target, interval);
}

void burst(AiObject* o) {
  o->burst_count += 1;
  load_full(o, 1);
  o->fired_this_step = 1;
}

// Decides when weapon 1 gets a full clip. Before the climb only the blimp's own x counts;
// afterwards a monster must be roughly below, and the window limits the number of bursts.
void bursts(AiManager* m, AiObject* o, int high, float s) {
  o->burst_gap -= s;
  o->burst_window -= s;
  if (o->burst_window <= 0.0f) {
    o->burst_window = o->climb_started && high >= 0 ? 4.0f : 2.0f;
    o->burst_count = 0;
  }
  if (!o->climb_started) {
    // The cap on bursts is not tested here; the pause of 2 to 3 seconds alone sets the pace.
    if (o->burst_gap <= 0.0f && o->position.x >= -27.5f && o->position.x <= 28.0f) {
      o->burst_window = 4.0f;
      o->burst_gap = 2.0f + rng_next_float();
      burst(o);
    }
    return;
  }
  if (!(o->burst_gap <= 0.0f) || m->monster_count <= 0 || o->burst_count >= BURSTS_PER_WINDOW) return;
  for (int k = 0; k < m->monster_count; k++) {
    // Only x is compared, and the first monster in list order within reach is enough.
    if (std::fabs(m->monsters[k].position.x - o->position.x) > BURST_REACH_X) continue;
    o->burst_gap = high < 0 ? 0.25f : 1.0f;
    // Each burst restarts the window, so the count returns to 0 only after a pause. With no high
    // monster, four bursts 0.25 apart are followed by about 2 seconds of silence.
    o->burst_window = high < 0 ? 2.0f : 4.0f;
    burst(o);
    return;
  }
}

void taunt(AiManager* m, AiObject* o, float s) {
  // A set taunted mark, from here or from the damage code, restarts the countdown at 3. Otherwise
  // it runs on, below 0 too, until a step that fires.
  const float countdown = o->taunted ? TAUNT_GAP : o->blimp_taunt_timer;
  o->taunted = 0;
  o->blimp_taunt_timer = countdown - s;
  if (o->fired_this_step && o->blimp_taunt_timer <= 0.0f) {
    ai_queue_sound(m, o, "V_Boss_Taunt");
    o->taunted = 1;
  }
}

void single_barriers(AiManager* m, AiObject* o) {
  for (int k = 0; k < 2 && o->barriers_collapsed < 2; k++) {
    BlimpBarrier* b = &o->barriers[k];
    if (!ai_valid_building(m, b->building) || b->done) continue;
    const AiBuildingInfo* info = &m->buildings[b->building];
    // A building already coming down counts as health 0, so it passes the threshold whatever its
    // ratio says.
    const float h = info->coming_down ? 0.0f : info->health_ratio;
    // Only the passage counts: 0.4 to 0.2 triggers the collapse, 0.2 to 0.1 does not.
    if (b->last_health > BLIMP_SINGLE_COLLAPSE && h <= BLIMP_SINGLE_COLLAPSE) {
      AiEvent* e = ai_event_push(m, AI_EV_COLLAPSE);
      e->building = b->building;
      ai_event_set_actor(m, e, self(m, o));
      e->position = info->centre;
      b->done = 1;
      ai_stop_effect(m, b->first_effect);
      b->first_effect = -1;
      if (valid_trigger(m, b->first_trigger)) m->triggers[b->first_trigger].active = 0;
      o->barriers_collapsed += 1;
      switch_off(m, &b->second_effect, b->second_trigger);
    }
    b->last_health = h;
  }
}

// Barriers from index 2 on lose both halves once their building starts coming down; unlike the
// single ones, they never bring it down.
void powered_barriers(AiManager* m, AiObject* o) {
  for (int k = 2; k < AI_BLIMP_BARRIERS; k++) {
    BlimpBarrier* b = &o->barriers[k];
    if (!ai_valid_building(m, b->building) || !m->buildings[b->building].coming_down || b->done) continue;
    b->done = 1;
    switch_off(m, &b->first_effect, b->first_trigger);
    switch_off(m, &b->second_effect, b->second_trigger);
  }
}

void generators(AiManager* m, AiObject* o) {
  for (int g = 0; g < 2 && o->generators_down < 2; g++) {
    // The seen bit makes each generator count once, although its play value stays set.
    if ((o->generator_flags[g] & BLIMP_GENERATOR_SEEN_DOWN) || !m->ops.generator_flags || m->ops.generator_flags[g] == 0)
      continue;
    o->generator_flags[g] |= BLIMP_GENERATOR_SEEN_DOWN;
    o->generators_down += 1;
    if (trace_on(TRACE_ALL))
      std::printf("  blimp: generator %d down (play value %d), its barriers off\n", g, m->ops.generator_flags[g]);
    const int second = (o->generator_flags[g] & BLIMP_GENERATOR_SECOND_HALF) != 0;
    for (int k = 2; k < AI_BLIMP_BARRIERS; k++) {
      BlimpBarrier* b = &o->barriers[k];
      // The half goes dark with its generator, also when its trigger never loaded.
      int* effect = second ? &b->second_effect : &b->first_effect;
      const int trigger = second ? b->second_trigger : b->first_trigger;
      ai_stop_effect(m, *effect);
      *effect = -1;
      if (valid_trigger(m, trigger)) m->triggers[trigger].active = 0;
    }
    // Only the first-half generator can start the climb, and only if a hit has not done so
    // already.
    if (!second && !o->climb_started) blimp_start_climb(m, o);
  }
}

// A two-point waypoint run from the position to the point.
void run_to(AiObject* o, Vec3 to, float speed) {
  o->waypoints[0] = o->position;
  o->waypoints[1] = to;
  o->waypoint_count = 2;
  o->waypoint_segment = 0;
  o->waypoint_t = 0.0f;
  o->waypoint_speed = speed;
  o->motion_mode = AI_MOTION_WAYPOINTS;
}

void turn(AiManager* m, AiObject* o) {
  // The timer holds the radians still to turn. From PI at 1 / 0.75 radians per second the half
  // turn takes about 2.4 seconds.
  o->turn_timer -= m->frame_dt / TURN_TIME;
  if (o->turn_timer <= 0.0f) {
    o->blimp_state = BLIMP_CROSSING;
    o->turn_timer = 0.0f;
    o->blimp_step = TURN_STEP;
    o->think_interval = TURN_STEP;
    run_to(o, vec3(-o->position.x, o->position.y, o->position.z), BLIMP_CROSSING_SPEED);
  }
  // Set after the timer is clamped, so the turn ends exactly at PI / 2 or -PI / 2, having started
  // from 3 PI / 2 or -3 PI / 2.
  o->angles.z = o->turn_from_right ? o->turn_timer + PI / 2.0f : -PI / 2.0f - o->turn_timer;
}

}  // namespace

void blimp_start_climb(AiManager* m, AiObject* o) {
  const Vec3 r = vec3(o->world.m[4], o->world.m[5], o->world.m[6]);
  // The heading of the second axis picks the side: an axis along +x gives -PI / 2, hence x = 25
  // and the R path.
  const float a = std::atan2(-r.x, r.y);
  // Must be read before climb_started is set below, or the first climb would take the later route.
  const int first = !o->climb_started;
  run_to(o, vec3(a < 0.0f ? CLIMB_SIDE_X : -CLIMB_SIDE_X, first ? -40.0f : -68.0f, CLIMB_Z), BLIMP_CLIMB_SPEED);
  const char* path = first ? (a < 0.0f ? "Path_NYEmpire3R" : "Path_NYEmpire3L")
                           : (a < 0.0f ? "Path_NYEmpire4R" : "Path_NYEmpire4L");
  ai_append_named_path(m, o, path);
  o->waypoint_flags = (o->waypoint_flags | AI_WAYPOINT_ORIENT) & ~(uint32_t)AI_WAYPOINT_LOOP;
  o->blimp_state = BLIMP_CLIMBING;
  o->climb_started = 1;
}

int blimp_think(AiManager* m, AiObject* o, float s) {
  if (o->hit_flash_timer > 0.0f) {
    const float before = o->hit_flash_timer;
    o->hit_flash_timer -= s;
    // A hit sets the timer to 1, so the effect plays again on passing 0.5 and once more on
    // reaching 0.
    if (o->hit_flash_timer <= 0.0f || (before > HALF_FLASH && o->hit_flash_timer <= HALF_FLASH)) {
      const char* hit = template_text(o, "HitEffect");
      if (hit) ai_start_effect(m, self(m, o), -1, hit, o->position, nullptr, -1);
    }
  }
  // Cleared before the weapon steps, which set it again for the taunt. A sinking blimp skips them
  // and so never taunts.
  o->fired_this_step = 0;
  if (o->blimp_state != BLIMP_SINKING) {
    const int high = highest_monster(m);
    reticle(m, o, high, s);
    bursts(m, o, high, s);
  }
  taunt(m, o, s);
  single_barriers(m, o);
  powered_barriers(m, o);
  generators(m, o);
  if (o->blimp_state == BLIMP_SINKING) {
    if (o->sink_pitch > -PI / 3.0f) o->sink_pitch -= SINK_RATE * s;
    o->angles.x = o->sink_pitch;
  }
  if (o->blimp_state == BLIMP_TURNING) turn(m, o);
  return 1;
}

int blimp_path_end(AiManager* m, AiObject* o) {
  switch (o->blimp_state) {
    case BLIMP_CROSSING:
      o->blimp_state = BLIMP_TURNING;
      // Interval 0 for the length of the turn, which advances by the frame time; the end of the
      // turn puts 0.25 back.
      o->think_interval = 0.0f;
      o->turn_from_right = o->position.x >= 0.0f;
      o->turn_timer = PI;
      o->blimp_step = 0.0f;
      break;
    case BLIMP_CLIMBING:
      o->blimp_state = BLIMP_CROSSING;
      run_to(o, vec3(-o->position.x, o->position.y, o->position.z), BLIMP_CROSSING_SPEED);
      o->waypoint_flags &= ~(uint32_t)(AI_WAYPOINT_ORIENT | AI_WAYPOINT_LOOP);
      break;
    // The knock-back run that a hit started has ended, and the climb follows.
    case BLIMP_HIT: blimp_start_climb(m, o); break;
    default: break;
  }
  return 1;
}

int generator_think(AiManager* m, AiObject* o) {
  const int b = o->generator_building;
  if (ai_valid_building(m, b) && !m->buildings[b].coming_down && !m->buildings[b].gone) return 1;
  // With -1 for the monster, nobody is awarded for the part.
  return boss_part_hit(m, o, -1, PART_DESTROY);
}
