/*
 * Flies the helicopter boss along keyed paths and the ambient craft on their passes. The
 * helicopter's think step picks a first path, then handles defeat, spin, speed and firing in that
 * order, returning early so that a spinning or shot-down craft neither ramps its speed nor looks
 * for a target. When a path runs out, the path-end handler picks the next one, starts the escape
 * or asks for removal. The two steps work together through fields of the object, chiefly
 * heli_state, spinning, shot_down and fleeing. The saucer has its own hover state, advanced by its
 * frame step.
 */
#include "military/boss_helicopter.h"

#include <cmath>
#include <cstdio>

#include "common/rng.h"
#include "military/ai_internal.h"
#include "military/ai_props.h"
#include "military/ai_update.h"
#include "military/boss_common.h"
#include "military/boss_setup.h"

namespace {

constexpr float PI = 3.1415927f;
constexpr float RAMP_RATE = 40.0f;
constexpr float BUILDING_REACH = 20.0f;
constexpr float ROOF_CLEARANCE = 1.5f + 6.0f + 3.0f;
constexpr int NAME_SIZE = 64;
constexpr float HOVER_BASE = 5.0f;
constexpr float HOVER_SPREAD = 3.0f;
constexpr float HOVER_DAMPING = 0.95f;
constexpr float LEAVE_RATE = 40.0f;
constexpr float LEAVE_SPEED = 24.0f;

enum { RAMP_STEADY = 3, RAMP_SLOWING = 4, RAMP_SPEEDING = 5 };
enum { HELI_NEEDS_PATH = -1, HELI_CRUISING = 0, HELI_HOVERING = 1, HELI_RESUMING = 2 };
enum { HOVER_CRUISING = 0, HOVER_STOPPED = 1, HOVER_LEAVING = 2 };

void set_recentre(AiObject* o) {
  for (int k = 0; k < o->weapon_count && k < AI_MAX_WEAPONS; k++) o->weapons[k].turret.limits.recenter_when_no_target = 1;
}

// The points of path `path` of the object's sets: how many (at most AI_PATH_KEYS).
int read_path(AiManager* m, const AiObject* o, int path, Vec3* points) {
  char base[NAME_SIZE], name[NAME_SIZE + 16];
  std::snprintf(base, sizeof base, ".Path%d", path);
  std::snprintf(name, sizeof name, "%s.NumPoints", base);
  const int wanted = ai_prop_whole(o, name, 0);
  // The cap protects the caller's array of AI_PATH_KEYS points. A negative count skips the loop
  // and is returned as 0.
  const int n = wanted >= AI_PATH_KEYS ? AI_PATH_KEYS : wanted;
  for (int i = 0; i < n; i++) {
    std::snprintf(name, sizeof name, "%s.Point%d", base, i);
    Vec3 p = vec3(0.0f, 0.0f, -1.0f);
    // The object's own set is asked first, the template's set only when that lacks the point.
    if (!ai_prop_vec3(o->instance, name, &p)) ai_prop_vec3(o->template_set, name, &p);
    if (std::fabs(p.x) <= HELI_RAISE_REACH_X) {
      const int b = boss_nearest_building(m, p, BUILDING_REACH);
      if (b >= 0) {
        // Three units a floor plus 10.5 of clearance: near a four-floor building a point at height
        // 15 rises to 22.5, while one at 30 stays.
        const float floor = (float)m->buildings[b].floors * 3.0f + ROOF_CLEARANCE;
        if (p.z < floor) p.z = floor;
      }
    }
    points[i] = p;
  }
  return n < 0 ? 0 : n;
}

// Interior points lift the low neighbours near them by a third of the difference.
void ease_heights(Vec3* points, int n) {
  // End points can be lifted but do no lifting. Heights change in place, so the next round
  // compares the raised values: 10, 40, 10, all within reach, becomes 20, 40, 20.
  for (int j = 1; j + 1 < n; j++) {
    Vec3* neighbours[2] = {&points[j - 1], &points[j + 1]};
    for (Vec3* q : neighbours) {
      if (vec3_length(vec3_sub(*q, points[j])) <= HELI_EASE_REACH && points[j].z - q->z > HELI_EASE_DROP)
        q->z += (points[j].z - q->z) / 3.0f;
    }
  }
}

// In the steady state path_rate is left untouched. A ramp changes the speed by 40 units a second
// each second, so a cruise speed of 20 is reached from rest in half a second; the clamp then ends
// the ramp.
void ramp_speed(AiObject* o, float step) {
  if (o->speed_ramp == RAMP_SPEEDING) {
    o->speed += RAMP_RATE * step;
    if (o->speed >= o->cruise_speed) {
      o->speed = o->cruise_speed;
      o->speed_ramp = RAMP_STEADY;
    }
    o->path_rate = o->speed;
  } else if (o->speed_ramp == RAMP_SLOWING) {
    o->speed -= RAMP_RATE * step;
    if (o->speed <= 0.0f) {
      o->speed = 0.0f;
      o->speed_ramp = RAMP_STEADY;
    }
    o->path_rate = o->speed;
  }
}

// A cruising helicopter that finds a monster near: it slows to a hover and loads a volley.
int engage(AiManager* m, AiObject* o) {
  // The first monster in list order within range is taken, not the nearest.
  for (int k = 0; k < m->monster_count; k++) {
    if (!(vec3_length(vec3_sub(m->monsters[k].position, o->position)) < HELI_ENGAGE_RANGE)) continue;
    o->target_monster = k;
    o->target_is_point = 0;
    const float missiles = ai_prop_float(o, "MaxMissiles", 2.0f, -AI_GAIN_MAX, AI_GAIN_MAX);
    // The 1 is added so that a draw of zero still loads a shot.
    boss_load_shots(o, 0, whole_number(rng_next_float() * missiles) + 1);
    if (o->weapon_count >= 2) boss_load_shots(o, 1, 1 + (rng_next_float() > 0.5f));
    // The countdown starts together with the braking, so the slowing-down uses up part of the
    // firing delay.
    o->fire_timer = ai_prop_seconds(o, "FiringDelay", 2.0f);
    o->heli_state = HELI_HOVERING;
    o->speed_ramp = RAMP_SLOWING;
    return 1;
  }
  return 0;
}

void smoke(AiManager* m, AiObject* o) {
  // A last time of zero means that no smoke has been made yet, so the first puff does not wait for
  // the gap.
  if (!(o->last_smoke_time == 0.0f || m->clock > o->last_smoke_time + HELI_SMOKE_GAP)) return;
  o->last_smoke_time = m->clock;
  const char* effect = ai_prop_string(o, "ExplodeEffect");
  if (!effect) return;
  ai_queue_effect(m, o, effect, nullptr, "Attach_Rotor_Right", -1, 1);
  ai_queue_effect(m, o, effect, nullptr, "Attach_Rotor_Left", -1, 1);
}

}  // namespace

void boss_pick_path(AiManager* m, AiObject* o) {
  set_recentre(o);
  o->path_flags |= AI_PATH_FACE;
  o->heli_state = HELI_CRUISING;
  o->from_left = o->position.x < 0.0f;
  o->preferred_target = boss_draw_monster(m);
  Vec3 points[AI_PATH_KEYS];
  int n = 0;
  const int paths = ai_prop_whole(o, "NumPaths", -1);
  if (paths >= 1) {
    n = read_path(m, o, (int)(rng_next_u16() % (uint32_t)paths), points);
    if (n > 2) ease_heights(points, n);
  }
  // A single point gives nothing to fly along, so fewer than two points fall back to the default
  // pass.
  if (n <= 1) {
    points[0] = vec3(HELI_DEFAULT_PATH_X, -10.0f, 22.0f);
    points[1] = vec3(-HELI_DEFAULT_PATH_X, -10.0f, 22.0f);
    n = 2;
  }
  // Reversing the order makes a craft on the left start from the other end: the default pass then
  // runs from -150 to 150. With an odd count the middle point stays in place.
  if (o->from_left)
    for (int i = 0; i < n / 2; i++) {
      const Vec3 t = points[i];
      points[i] = points[n - 1 - i];
      points[n - 1 - i] = t;
    }
  // The old keys and time must go before the append, or the new points would follow the finished
  // path.
  o->path_key_count = 0;
  o->path_time = 0.0f;
  boss_path_append_points(o, points, n);
}

int helicopter_think(AiManager* m, AiObject* o, float step) {
  if (o->heli_state == HELI_NEEDS_PATH) {
    o->motion_mode = AI_MOTION_KEYED;
    boss_pick_path(m, o);
  }
  // This stands ahead of the early returns so that the defeat countdown goes on while the craft
  // spins or is shot down.
  boss_defeat_countdown(m, o, &o->shot_down, &o->explode_timer, step, HELI_EXPLODE_DELAY, "ExplodeEffect");
  if (o->spinning) {
    o->spin_phase += step;
    o->angles.x = 0.1f * std::sin(3.0f * o->spin_phase);
    o->angles.y = 0.1f * std::cos(4.0f * o->spin_phase);
    // Two full turns a second, starting from a heading of PI, with a slight wobble on the other
    // two axes.
    o->angles.z = 4.0f * PI * o->spin_phase + PI;
    return 1;
  }
  if (o->shot_down) return 1;
  o->fire_timer -= step;
  ramp_speed(o, step);
  if (o->heli_state == HELI_HOVERING && o->fire_timer <= 0.0f) {
    // engage is tried only while cruising, so the craft stays in this state, without a new volley,
    // until boss_pick_path sets it cruising again.
    o->heli_state = HELI_RESUMING;
    o->speed_ramp = RAMP_SPEEDING;
    o->target_monster = -1;
    o->target_is_point = 0;
  }
  if (o->heli_state == HELI_CRUISING && engage(m, o)) return 1;
  if (o->fleeing) smoke(m, o);
  return 1;
}

// A shot-down craft comes through here twice: the first end swaps shot_down for fleeing and lays
// the escape route, the second finds fleeing set and removes it.
int helicopter_path_end(AiManager* m, AiObject* o) {
  if (!o->shot_down) {
    if (o->fleeing) return AI_REMOVE;
    o->heli_step = 0.25f;
    o->think_interval = 0.25f;
    o->spinning = 0;
    o->heli_state = HELI_CRUISING;
    boss_pick_path(m, o);
    return 1;
  }
  o->spinning = 0;
  o->shot_down = 0;
  o->fleeing = 1;
  set_recentre(o);
  boss_escape_route(o);
  o->path_flags |= AI_PATH_FACE;
  return 1;
}

int ambient_path_end(AiManager*, AiObject* o) {
  // The random number is drawn only once the trips are used up. With trips_left at 2, two more
  // passes are certain, then each further one has an even chance.
  if (o->trips_left < 1 && rng_next_float() >= 0.5f) return AI_REMOVE;
  o->trips_left -= 1;
  ambient_start_trip(o);
  return 1;
}

int ambient_saucer_frame_step(AiManager* m, AiObject* o, float dt) {
  AiObject* top = ai_get_object(m, o->top_part);
  if (top && top->live) {
    o->top_angle = std::fmod(o->top_angle + 3.0f * PI * dt, 2.0f * PI);
    top->position = o->position;
    top->angles = o->angles;
    top->extra_yaw = o->top_angle + o->angles.z;
  }
  const float step = sim_get_step_time();
  const float x = o->position.x, before = o->previous_x;
  if (o->hover_state == HOVER_CRUISING) {
    o->previous_x = x;
    // A touch of the hover point still counts on the side the saucer came from.
    if ((before <= o->hover_x && x > o->hover_x) || (before >= o->hover_x && x < o->hover_x)) {
      o->hover_state = HOVER_STOPPED;
      o->hover_timer = HOVER_BASE + HOVER_SPREAD * rng_next_float();
      o->path_rate = 0.0f;
    }
  } else if (o->hover_state == HOVER_STOPPED) {
    // The damping is scaled to the frame length so that the slowing does not depend on the frame
    // rate: a frame of two steps multiplies by 0.95 twice, giving 0.9025. A step time of zero
    // would divide by zero, hence the plain factor.
    o->pass_speed = std::fmax(0.0f, o->pass_speed * (step > 0.0f ? std::pow(HOVER_DAMPING, dt / step) : HOVER_DAMPING));
    o->path_rate = o->pass_speed;
    o->hover_timer -= dt;
    if (o->hover_timer <= 0.0f) o->hover_state = HOVER_LEAVING;
  } else {
    // From a standstill the full leaving speed of 24 is reached in 0.6 seconds.
    o->pass_speed = std::fmin(o->pass_speed + LEAVE_RATE * dt, LEAVE_SPEED);
    o->path_rate = o->pass_speed;
  }
  return 1;
}
