// Rockets and the hidden vehicle. A rocket stands on a building with a base and a pipe part; a
// monster's blow ignites it, it shakes for two seconds and lifts off, throwing its parts down
// and knocking back the monsters next to it; it also lifts off when its building starts to
// collapse. The hidden vehicle is an invisible car that shuttles along the front street and
// honks at monsters; its journey is kept from one block to the next.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/rng.h"
#include "common/trace.h"
#include "street/traffic.h"
#include "street/traffic_internal.h"

namespace {

constexpr uint32_t ROCKET_FLAGS = PushOutMonsters | OnlyHitWithEffNodes;
constexpr float IGNITION_SECONDS = 2.0f;
constexpr float SHAKE_RATE = 50.0f;
constexpr float SHAKE_SIZE = 0.7f;
constexpr float LIFT_HEIGHT = 50.0f;
constexpr float LIFT_SPEED = 25.0f;
constexpr float PART_FALL_SECONDS = 2.0f;
constexpr float PART_FALL_SPEED = 6.0f;
constexpr float PUSH_REACH = 10.0f;
constexpr int MONSTER_KNOCK_ACTION = 2;
constexpr float HIDDEN_START_Y = 0.0f;
constexpr float HIDDEN_Z = -0.5f;
constexpr float HIDDEN_SPEED = 5.0f;
const char* const HIDDEN_NAME = "HiddenVehicle";

// Gives the index of the new part, or -1 when the set names none or it can't be created. The
// parent set here is what drop_part checks before it moves the part.
int32_t make_part(Traffic* t, Vehicle* rocket, const char* key) {
  const char* name = traffic_prop_text(rocket->set, key);
  if (!name) return -1;
  Vehicle* part = traffic_create(t, name, rocket->position, 0.0f, rocket->building);
  if (!part) return -1;
  part->parent = traffic_index(t, rocket);
  return traffic_index(t, part);
}

// A part begins to fall away from the launching rocket.
void drop_part(Traffic* t, Vehicle* rocket, int32_t index, float step) {
  Vehicle* p = traffic_vehicle(t, index);
  // A removed part, or a vehicle at this index that is not this rocket's own, is left as it is.
  if (!p || p->mode == VEHICLE_REMOVED || p->parent != traffic_index(t, rocket)) return;
  // A side to fall to, scaling a quarter turn: held so that the turn stays within
  // +-DATA_ANGLE_MAX (no number is the default).
  const float fall_dir = traffic_number(p->set, "FallDir", 1.0f, -DATA_ANGLE_MAX / 90.0f, DATA_ANGLE_MAX / 90.0f);
  p->state = ROCKET_PART_FALLING;
  p->fall_timer = PART_FALL_SECONDS;
  p->tick_interval = step;
  // The number of ticks to fall from the present height at PART_FALL_SPEED. From z = 3 with a step
  // of 0.05 that is 10 ticks, so a tick turns the part -9 degrees about x and, with a FallDir of
  // 1, moves it 1 along x and -2 along y. At z = 0 the count would be zero and could not be
  // divided by, hence the 0.01 below.
  float ticks = (p->position.z / PART_FALL_SPEED) / step;
  if (ticks == 0.0f) ticks = 0.01f;
  const float third = TRAFFIC_PI / 3.0f / ticks;
  p->fall_steps[0] = -TRAFFIC_PI / 2.0f / ticks;
  p->fall_steps[1] = fall_dir * TRAFFIC_PI / 2.0f / ticks;
  p->fall_steps[2] = rng_next_float() > 0.5f ? -third : third;
  p->drift_x = fall_dir * 10.0f / ticks;
  p->drift_y = -20.0f / ticks;
}

void monster_event(Traffic* t, const Vehicle* rocket, int kind, int32_t monster) {
  VehicleEvent* e = vehicle_event_push(&t->events, kind);
  e->object = traffic_index(t, rocket);
  e->monster = monster;
  e->position = t->monsters[monster].position;
  if (kind == TRAFFIC_EVENT_MONSTER_VELOCITY) {
    e->a = t->monsters[monster].position.x < rocket->position.x ? -10.0f : 0.0f;
    e->b = -5.0f;
    e->c = 30.0f;
  } else if (kind == TRAFFIC_EVENT_MONSTER_ACTION) {
    e->parameter = MONSTER_KNOCK_ACTION;
  } else {
    e->value = -traffic_number(rocket->set, "Damage", 20.0f, -(float)WHOLE_DATA_MAX, (float)WHOLE_DATA_MAX);
  }
}

// Turns the three axes about `axis` by `angle` (radians).
void turn_axes(Vec3 axes[3], Vec3 axis, float angle) {
  const float length = vec3_length(axis);
  if (!(length > 0.0f) || angle == 0.0f) return;
  // The axis is passed by value, so it stays fixed through the loop even when it is one of the
  // axes being turned, as in rocket_part_tick.
  const Vec3 k = vec3_scale(axis, 1.0f / length);
  const float c = std::cos(angle), s = std::sin(angle);
  for (int i = 0; i < 3; i++) {
    const Vec3 v = axes[i];
    // Rodrigues' rotation: the share of v along k stays and the rest turns about it, so x turned
    // 90 degrees about z becomes y.
    axes[i] = vec3_add(vec3_add(vec3_scale(v, c), vec3_scale(vec3_cross(k, v), s)), vec3_scale(k, vec3_dot(k, v) * (1.0f - c)));
  }
}

}  // namespace

void rocket_set_up(Traffic* t, Vehicle* v) {
  v->tick_interval = 0.0f;
  v->flags = ROCKET_FLAGS;
  v->state = ROCKET_STANDING;
  v->base_part = make_part(t, v, "Base");
  v->pipe_part = make_part(t, v, "BasePipe");
  // The shake in rocket_tick works from rest, so it must hold the standing position before
  // ignition.
  v->rest = v->position;
}

// There is no check of the state, so the caller must pass a standing rocket: a second call would
// start the two seconds again and repeat the award call.
void rocket_ignite(Traffic* t, Vehicle* v, int32_t monster) {
  v->state = ROCKET_IGNITED;
  traffic_free_effect(t, traffic_prop_text(v->set, "ChargeEffect"), v->position, vec3(0.0f, 0.0f, 1.0f));
  v->tick_interval = sim_get_step_time();
  v->ignition_timer = IGNITION_SECONDS;
  traffic_award(t, v, monster, TRAFFIC_AWARD_ROCKET);
}

void rocket_tick(Traffic* t, Vehicle* v, float step) {
  if (v->state != ROCKET_IGNITED) return;
  v->ignition_timer -= step;
  if (v->ignition_timer > 0.0f) {
    v->shake_phase += SHAKE_RATE * step;
    const float s = SHAKE_SIZE * std::sin(v->shake_phase);
    // The swing is added to rest itself, so each tick carries on from the last. From phase 0 with
    // a step of 0.02 the phase becomes 1 and s about 0.59.
    v->rest.x += s;
    v->rest.z += s;
    v->position = vec3(v->rest.x - 0.5f, v->rest.y - 0.5f, v->rest.z - 0.5f);
    v->matrix_of_heading = 0;
    return;
  }
  traffic_launch_rocket(t, v);
  v->tick_interval = 0.0f;
}

// Reached when the ignition timer runs out or when the building collapses. It does not test the
// state itself; both callers here do, which keeps a rocket from launching twice.
void traffic_launch_rocket(Traffic* t, Vehicle* v) {
  const float step = sim_get_step_time();
  v->state = ROCKET_LAUNCHED;
  v->path.start = v->position;
  v->path.target = vec3_add(v->position, vec3(0.0f, 0.0f, LIFT_HEIGHT));
  v->path.t = 0.0f;
  v->path.speed = LIFT_SPEED;
  v->path.moving = 1;
  v->path.response_dist_sq = traffic_response_distance(v->set);
  traffic_effect_on(t, v, traffic_prop_text(v->set, "TrailingSmokeEffect"));
  drop_part(t, v, v->base_part, step);
  drop_part(t, v, v->pipe_part, step);
  for (int m = 0; m < t->monster_count && t->monsters; m++) {
    const Vec3 at = t->monsters[m].position;
    // A square in x and z, edges included: 10 off on both still counts, 10.5 off on one does not,
    // and y plays no part.
    if (std::fabs(at.x - v->position.x) > PUSH_REACH || std::fabs(at.z - v->position.z) > PUSH_REACH) continue;
    monster_event(t, v, TRAFFIC_EVENT_MONSTER_VELOCITY, m);
    monster_event(t, v, TRAFFIC_EVENT_MONSTER_ACTION, m);
    monster_event(t, v, TRAFFIC_EVENT_MONSTER_HEALTH, m);
  }
}

void rocket_part_tick(Traffic* t, Vehicle* p, float step) {
  if (p->state != ROCKET_PART_FALLING) return;
  p->fall_timer -= step;
  p->position.z -= PART_FALL_SPEED * step;
  // The drifts are amounts per tick, worked out in drop_part for the interval it set, so unlike
  // the fall they are not multiplied by step.
  p->position.x += p->drift_x;
  p->position.y += p->drift_y;
  // About the part's own axes, first x, then y, then up.
  for (int k = 0; k < 3; k++) turn_axes(p->rotation, p->rotation[k], p->fall_steps[k]);
  if (p->fall_timer <= 0.0f) traffic_remove_vehicle(t, p);
}

int32_t traffic_launch_building_rockets(Traffic* t, int32_t building) {
  if (!t) return 0;
  for (int i = 0; i < t->count; i++) {
    Vehicle* v = &t->vehicles[i];
    // An ignited rocket is passed over and leaves on its own timer.
    if (v->kind == VEHICLE_ROCKET && v->mode == VEHICLE_FREE && v->state == ROCKET_STANDING && v->building == building)
      traffic_launch_rocket(t, v);
  }
  return t->count;
}

// The output is cleared first, so present stays 0 when no hidden vehicle is moving or t is null;
// the first match is saved and the search ends.
void traffic_save_hidden_vehicle(const Traffic* t, HiddenVehicleState* out) {
  if (!out) return;
  *out = HiddenVehicleState{};
  for (int i = 0; t && i < t->count; i++) {
    const Vehicle* v = &t->vehicles[i];
    if (v->mode != VEHICLE_FREE || !v->hidden || !v->path.moving) continue;
    out->present = 1;
    out->start = v->path.start;
    out->target = v->path.target;
    out->t = v->path.t;
    out->speed = v->path.speed;
    out->tick_accumulator = v->tick_accumulator;
    out->horn_cooldown = v->horn_cooldown;
    return;
  }
}

int32_t traffic_make_hidden_vehicle(Traffic* t, float x, const HiddenVehicleState* saved) {
  if (!t) return -1;
  const int kept = saved && saved->present;
  const Vec3 fresh = vec3(x, HIDDEN_START_Y, HIDDEN_Z);
  // Raised just around the create call and lowered before the null check, so a failed create
  // cannot leave it set for the next vehicle.
  t->making_hidden = 1;
  Vehicle* v = traffic_create(t, HIDDEN_NAME, kept ? saved->start : fresh, 0.0f, -1);
  t->making_hidden = 0;
  if (!v) return -1;
  if (kept) {
    v->path.start = saved->start;
    v->path.target = saved->target;
    v->path.t = saved->t;
    v->path.speed = saved->speed;
    // t is the share of the way covered: from x = 20 to 100 with t = 0.25 the vehicle is put back
    // at 40.
    v->position = vec3_add(saved->start, vec3_scale(vec3_sub(saved->target, saved->start), saved->t));
    v->tick_accumulator = saved->tick_accumulator;
    v->horn_cooldown = saved->horn_cooldown;
  } else {
    v->path.start = fresh;
    v->path.target = vec3(100.0f, -5.0f, HIDDEN_Z);
    v->path.t = 0.0f;
    v->path.speed = HIDDEN_SPEED;
    v->position = fresh;
  }
  v->path.response_dist_sq = traffic_response_distance(v->set);
  v->path.moving = 1;
  traffic_build_matrix(v);
  if (trace_on(TRACE_ALL))
    std::printf("  HiddenVehicle %s at %.1f %.1f, to %.1f\n", kept ? "kept" : "made", v->position.x, v->position.y,
                v->path.target.x);
  return traffic_index(t, v);
}
