// The traffic module: its record, the street rows and their releases, the creation of vehicles
// by name, the fixed-step update with the driving along paths and the slow per-kind tick,
// removal, the matrix for drawing, the property lookups and the accessors.
#include "street/traffic.h"

#include "common/data_flag.h"
#include "common/text_join.h"
#include "common/whole_number.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/float_minmax.h"
#include "common/rng.h"
#include "data/names.h"
#include "street/traffic_internal.h"
#include "world/attachments.h"
#include "world/collision.h"

namespace {

// Tried in this order by traffic_prop_text and traffic_find_prop, so the bare key wins over any
// prefixed form of it.
const char* const PREFIXES[] = {"", "Effect|", "Sound|", "Shape|", "OTRef|", "Script|"};

// Street row k has its lanes at 41 * k plus the lane's own y: row 1 has its front lane at 28.5 and
// its rear lane at 33.5. LANE_LENGTH must stay twice LANE_END_X, because release places a car by
// the length while path_step measures the distance between the two lane ends.
constexpr float LANE_SPACING = 41.0f;
constexpr float FRONT_LANE_Y = -12.5f;
constexpr float REAR_LANE_Y = -7.5f;
constexpr float LANE_END_X = 75.0f;
constexpr float LANE_LENGTH = 150.0f;
constexpr float LANE_SPEED = 15.0f;
constexpr float SHUTTLE_SPEED = 8.0f;
constexpr float TWO_TO_MINUS_32 = 2.3283064e-10f;
// The age stops counting here so that it cannot overflow; take_slot only asks whether it is above
// 1.
constexpr int32_t MAX_REMOVED_AGE = 1000;

// FRONT cars drive from x -75 to 75, REAR cars from 75 to -75.
enum Direction { REAR = 0, FRONT = 1 };
// PATH_ALERT means a monster is within the response distance; the vehicle has moved on all the
// same and its path goes on.
enum PathResult { PATH_NOTHING = 0, PATH_ARRIVED, PATH_ALERT };

// Seconds until a lane's next release, between 2 and 5 for a draw between 0 and 1.
float draw_timer() { return rng_next_float() * 3.0f + 2.0f; }

// Without the host's lookup or a name the set stays zeroed; callers take an offset of 0 as "not
// found".
PropertySet object_set(const Traffic* t, const char* name) {
  PropertySet set{};
  if (t->ops.find_set_in_file && name) t->ops.find_set_in_file(&set, t->ops.ctx, TRAFFIC_OBJECTS_FILE, name);
  return set;
}

// A record to fill: the first removed one old enough, else a new one at the end; null when full.
Vehicle* take_slot(Traffic* t) {
  // A removed record ages by one each time step_vehicle passes it, so it is reused only after two
  // such passes. Until then its index still shows the removed vehicle to whoever reads it.
  int index = -1;
  for (int i = 0; i < t->count && index < 0; i++)
    if (t->vehicles[i].mode == VEHICLE_REMOVED && t->vehicles[i].removed_age > 1) index = i;
  if (index < 0) {
    // traffic_clear leaves count as it is, so after a clear the room comes back through aged
    // records and not through a smaller count.
    if (t->count >= TRAFFIC_MAX_VEHICLES) return nullptr;
    index = t->count++;
  }
  Vehicle* v = &t->vehicles[index];
  // A removed vehicle's body may still be in this step's collision world (several steps in one
  // update): it no longer points into the record.
  collworld_release_body(t->world, v->collider, collider_id(COLLIDER_VEHICLE, index), 0);
  return v;
}

// A fresh record of that kind: everything zero but the name, set, kind and the -1 fields.
void fill_record(Traffic* t, Vehicle* v, const char* name, PropertySet set, int kind) {
  std::memset(v, 0, sizeof *v);
  v->name = name;
  v->set = set;
  v->kind = kind;
  v->mode = VEHICLE_FREE;
  // Events carry the serial beside the index, which tells this vehicle from an earlier one in the
  // same record.
  v->serial = ++t->serial_counter;
  // 0 would pass for a real index or id: traffic_stop_effect skips only ids below 0, so a zeroed
  // field would stop a foreign effect at removal.
  v->ambient_effect = v->fire_effect = v->collider = -1;
  v->zone = v->building = v->parent = v->base_part = v->pipe_part = -1;
  v->truck.target_building = -1;
  v->shape = traffic_prop_text(set, "Shape");
  // A new look goes with every change of the shape, here and in traffic_damage_shape.
  v->look = attach_new_look();
  v->numbers = traffic_body_numbers(t, set);
  v->rotation[0] = vec3(1.0f, 0.0f, 0.0f);
  v->rotation[1] = vec3(0.0f, 1.0f, 0.0f);
  v->rotation[2] = vec3(0.0f, 0.0f, 1.0f);
}

// The set's ordinary readings: kept ones, else read now (and kept while there is room).
OrdinaryReadings ordinary_readings(Traffic* t, PropertySet set) {
  // A set is recognised by its data pointer and offset, not by its name. Once the table is full,
  // further sets are still answered, but are read again at each call.
  for (int i = 0; i < t->ordinary_set_count; i++) {
    const OrdinaryReadings* r = &t->ordinary_sets[i];
    if (r->set.data == set.data && r->set.offset == set.offset) return *r;
  }
  OrdinaryReadings r{};
  r.set = set;
  r.animates = traffic_flag(set, "Animates", 0);
  r.edible = traffic_flag(set, "Edible", 0);
  r.hidden = traffic_flag(set, "IsHidden", 0);
  r.ambient_effect = traffic_prop_text(set, "AmbientEffect");
  r.entrance_sound = traffic_prop_text(set, "EntranceSound");
  r.horn_sound = traffic_prop_text(set, "HornSound");
  r.response_dist_sq = traffic_response_distance(set);
  if (t->ordinary_set_count < TRAFFIC_ORDINARY_SETS) t->ordinary_sets[t->ordinary_set_count++] = r;
  return r;
}

// The set-up of an ordinary vehicle.
void ordinary_set_up(Traffic* t, Vehicle* v) {
  const OrdinaryReadings r = ordinary_readings(t, v->set);
  v->state = 0;
  v->horn_cooldown = 0;
  v->knock_countdown = 0.0f;
  v->flight_timer = 3.0f;
  // The random part spreads the ticks of vehicles made in the same step over different steps.
  v->tick_interval = t->making_hidden ? TRAFFIC_HIDDEN_TICK : rng_next_float() + 0.5f;
  // "Animates" is asked first and brings the edible bit with it, so "Edible" matters only for sets
  // that do not animate.
  if (r.animates)
    v->flags = 0x8000000u | OBJF_EDIBLE | Pickupable | OnlyHitWithEffNodes;
  else if (r.edible)
    v->flags = OBJF_EDIBLE | Pickupable | OnlyHitWithEffNodes;
  else
    v->flags = Pickupable | OnlyHitWithEffNodes;
  // The id is kept so that traffic_remove_vehicle can stop the effect; it is -1 when the set names
  // none.
  const int32_t ambient = traffic_effect_on(t, v, r.ambient_effect);
  v->ambient_effect = ambient;
  traffic_sound_on(t, v, r.entrance_sound, 0);
  // A hidden vehicle drives back and forth instead of being removed at its lane's end, cannot be
  // picked up and ticks once a second whatever interval was set above.
  if (r.hidden) {
    v->state |= VEHICLE_SHUTTLE;
    v->flags &= ~Pickupable;
    v->tick_interval = 1.0f;
    v->hidden = 1;
  }
}

// Releases a car into street row k at p (-1 to 1 along its lane; p below -1 picks the lane).
void release(Traffic* t, int k, float p) {
  TrafficZone* z = &t->zones[k];
  // A row weighs its free places times its frequency, with at most 5 places: "MaxCount" 10000, 2
  // live and frequency 1 give (5 - 2) * 1 = 3. A row with all its places taken weighs 0.
  float total = 0.0f;
  for (int i = 0; i < z->row_count; i++) {
    const VehicleDefRow* r = &z->rows[i];
    total += (float)((r->max_count < 5 ? r->max_count : 5) - r->live) * r->frequency;
  }
  // Written as a negation so that a NaN total ends here too, as does a street whose rows are all
  // full.
  if (!(total > 0.0f)) return;
  // The draw picks a point on the summed weights. With weights 3 and 1, a draw of 0.5 gives target
  // 2 and row 0 (3 > 2); a draw of 0.8 gives 3.2 and row 1 (4 > 3.2).
  const float target = total * (float)rng_additive_next() * TWO_TO_MINUS_32;
  // Row 0 stands when no row passes the test below, for example when rounding puts the target at
  // the total.
  int chosen = 0;
  float sum = 0.0f;
  for (int i = 0; i < z->row_count; i++) {
    const VehicleDefRow* r = &z->rows[i];
    const float w = (float)((r->max_count < 5 ? r->max_count : 5) - r->live) * r->frequency;
    sum += w;
    if (w > 0.001f && sum > target) {
      chosen = i;
      break;
    }
  }
  VehicleDefRow* row = &z->rows[chosen];
  const PropertySet set = object_set(t, row->name);
  // The timed releases pass -1 for the front lane and 1 for the rear one. The initial fill passes
  // growing sums above 0, which stay in the front lane until they reach 1.
  int direction;
  if (p >= 1.0f) direction = REAR;
  else if (p >= -1.0f) direction = FRONT;
  else direction = rng_next_float() >= 0.5f ? FRONT : REAR;
  if (!set.offset) return;
  // A closed lane ends the release; the other lane is not tried in its place.
  if (z->flags & (direction == FRONT ? TRAFFIC_NO_FRONT : TRAFFIC_NO_REAR)) return;
  Vehicle* v = take_slot(t);
  if (!v) return;
  fill_record(t, v, row->name, set, VEHICLE_ORDINARY);
  // Counted only once a record is taken, so a failed release uses up no place.
  // traffic_forget_zone_slot gives the place back.
  row->live++;
  ordinary_set_up(t, v);
  const float y = LANE_SPACING * (float)k + (direction == FRONT ? FRONT_LANE_Y : REAR_LANE_Y);
  const float start_x = direction == FRONT ? -LANE_END_X : LANE_END_X;
  // The rotation's second column is the driving direction: at -pi/2 it is (1, 0, 0), towards
  // positive x.
  v->heading = direction == FRONT ? -TRAFFIC_PI / 2.0f : TRAFFIC_PI / 2.0f;
  traffic_rotation_from_heading(v);
  v->path.start = vec3(start_x, y, 0.0f);
  v->path.target = vec3(-start_x, y, 0.0f);
  v->path.speed = LANE_SPEED;
  v->path.moving = 1;
  // A timed release has p at -1 or 1 and starts at the lane's beginning; the initial fill starts
  // part of the way along.
  v->path.t = p > -1.0f && p < 1.0f ? p : 0.0f;
  v->path.response_dist_sq = ordinary_readings(t, set).response_dist_sq;
  // The same point path_step would give for this t: a front car with p 0.4 stands at -75 + 0.4 *
  // 150 = -15.
  v->position = vec3(start_x + v->path.t * LANE_LENGTH * (direction == FRONT ? 1.0f : -1.0f), y, 0.0f);
  v->zone = k;
  // Marks the vehicle as counted in its row, which traffic_forget_zone_slot checks before it
  // lowers the count.
  v->zone_row = 1;
  traffic_build_matrix(v);
}

// The initial fill on the first step after loading, then at most one release per step.
void step_releases(Traffic* t, float step) {
  if (!t->zones_started) {
    t->zones_started = 1;
    t->release_steps++;
    for (int k = 0; k < TRAFFIC_ZONES; k++) {
      TrafficZone* z = &t->zones[k];
      if (!z->enabled) continue;
      float sum = 0.0f;
      for (int n = 0; n < z->max_vehicles && z->row_count > 0; n++) {
        // Gaps are fractions of the lane. With 8 vehicles the draw is scaled by 1 / (8 * 0.5) =
        // 0.25, so cars stand 0.1 to 0.25 apart. The loop runs only for a max_vehicles above 0,
        // which keeps the divisor from being 0.
        const float gap = float_max(0.1f, rng_next_float() * (1.0f / ((float)z->max_vehicles * 0.5f)));
        sum += gap;
        release(t, k, sum);
        // The sum that reaches 1 has already released its car, at the start of the rear lane; the
        // fill ends with it.
        if (!(sum < 1.0f)) break;
      }
    }
    return;
  }
  // The first due timer ends the step's work. Later rows do not count down in that step, and a
  // rear timer due together with its front timer waits for the next one. A closed lane still draws
  // a new timer and uses up the turn.
  for (int k = 0; k < TRAFFIC_ZONES; k++) {
    TrafficZone* z = &t->zones[k];
    if (!z->enabled) continue;
    z->front_timer -= step;
    z->rear_timer -= step;
    if (z->front_timer <= 0.0f) {
      z->front_timer = draw_timer();
      t->release_steps++;
      if (!(z->flags & TRAFFIC_NO_FRONT)) release(t, k, -1.0f);
      return;
    }
    if (z->rear_timer <= 0.0f) {
      z->rear_timer = draw_timer();
      t->release_steps++;
      if (!(z->flags & TRAFFIC_NO_REAR)) release(t, k, 1.0f);
      return;
    }
  }
}

// Compares squared distances in all three axes, so a monster high above the street counts as
// farther away.
int monster_near(const Traffic* t, Vec3 at, float dist_sq) {
  for (int m = 0; m < t->monster_count && t->monsters; m++) {
    const Vec3 d = vec3_sub(t->monsters[m].position, at);
    if (vec3_dot(d, d) < dist_sq) return 1;
  }
  return 0;
}

// Moves t, the fraction of the path done, by speed * step / length: at speed 15 on a lane of 150,
// a step of 0.1 seconds adds 0.01. A path without length does not advance, which avoids dividing
// by 0.
PathResult path_step(const Traffic* t, Vehicle* v, float step) {
  VehiclePath* p = &v->path;
  const Vec3 d = vec3_sub(p->target, p->start);
  const float length = vec3_length(d);
  if (length != 0.0f) p->t += step * p->speed / length;
  // Arrival puts the vehicle exactly on the target, so it never overshoots, and skips the monster
  // check. A t of exactly 1 arrives in the next step.
  if (p->t > 1.0f) {
    p->t = 1.0f;
    p->moving = 0;
    v->position = p->target;
    // The matrix no longer fits the position; finish_step rebuilds it only when this is 0.
    v->matrix_of_heading = 0;
    return PATH_ARRIVED;
  }
  v->position = vec3_add(p->start, vec3_scale(d, p->t));
  v->matrix_of_heading = 0;
  // A response distance of 0 or below switches the check off.
  if (p->response_dist_sq > 0.0f && monster_near(t, v->position, p->response_dist_sq)) return PATH_ALERT;
  return PATH_NOTHING;
}

// Ordinary vehicles sound the horn on an alert; on arrival they turn back or are removed. The
// caller must check the mode afterwards, since the vehicle may be gone.
void path_response(Traffic* t, Vehicle* v, PathResult r) {
  switch (v->kind) {
    case VEHICLE_ORDINARY:
      if (r == PATH_ALERT) {
        // The horn is looked for only when it may sound: a monster stays near for many steps.
        if (v->horn_cooldown == 0) {
          // This r hides the PathResult parameter of the same name inside the block.
          const OrdinaryReadings r = ordinary_readings(t, v->set);
          if (r.horn_sound) {
            traffic_sound_on(t, v, r.horn_sound, 0);
            // Counted in slow ticks, not in seconds: at one tick a second, 20 ticks keep a hidden
            // vehicle silent for up to 20 seconds.
            v->horn_cooldown = r.hidden ? 20 : 3;
          }
        }
      } else if (v->state & VEHICLE_SHUTTLE) {
        // The way back ends at the mirrored x: from 75 it leads to -75, and 150 units at speed 8
        // take 18.75 seconds.
        v->path.start = v->position;
        v->path.target = vec3(-v->position.x, v->position.y, v->position.z);
        v->path.t = 0.0f;
        v->path.speed = SHUTTLE_SPEED;
        v->path.moving = 1;
        v->path.response_dist_sq = traffic_response_distance(v->set);
      } else {
        // Removal alone does not lower the row's live count. Without this call the row would look
        // full after a few cars and release no more.
        traffic_forget_zone_slot(t, v);
        traffic_remove_vehicle(t, v);
      }
      break;
    // An alert removes the truck just as arrival does, while a rocket flies on past monsters.
    case VEHICLE_FIRE_TRUCK: traffic_remove_vehicle(t, v); break;
    case VEHICLE_ROCKET:
      if (r == PATH_ARRIVED) traffic_remove_vehicle(t, v);
      break;
    default: break;
  }
}

void horn_cooldown_step(Vehicle* v) {
  if (v->horn_cooldown > 0) v->horn_cooldown--;
}

// The slow tick of an ordinary vehicle: a flung one flies out its timer, a wrecked one
// explodes, a knocked one burns out.
void ordinary_tick(Traffic* t, Vehicle* v) {
  // Compares the whole state, so a flung vehicle with any further bit set takes one of the
  // branches below. From 3.0 the timer stands at exactly 0 after 12 ticks, and the 13th removes
  // the vehicle.
  if (v->state == VEHICLE_FLUNG) {
    v->flight_timer -= 0.25f;
    if (v->flight_timer < 0.0f) traffic_remove_vehicle(t, v);
    else horn_cooldown_step(v);
  } else if (v->state & VEHICLE_WRECKED) {
    const char* explode = traffic_prop_text(v->set, "ExplodeEffect");
    // The effect is free of the vehicle because the vehicle is removed in this same tick.
    if (explode) traffic_free_effect(t, explode, v->position, vec3(0.0f, 0.0f, 1.0f));
    traffic_forget_zone_slot(t, v);
    traffic_remove_vehicle(t, v);
  } else if (v->state & VEHICLE_KNOCKED) {
    // A countdown of 3 would remove the vehicle at its sixth tick. Until then a landed vehicle has
    // its landing bits cleared, and one that has not landed gets the landing-effect bit.
    v->knock_countdown -= 0.5f;
    if (v->knock_countdown <= 0.0f) {
      traffic_forget_zone_slot(t, v);
      traffic_remove_vehicle(t, v);
    } else if (v->state & VEHICLE_LANDED) {
      v->state &= ~(VEHICLE_LANDED | VEHICLE_LANDING_EFFECT | VEHICLE_WRECKED);
    } else {
      v->state |= VEHICLE_LANDING_EFFECT;
    }
  } else {
    horn_cooldown_step(v);
  }
}

// The tick itself, out of line: most steps only count the clock up.
[[gnu::noinline]] void run_slow_tick(Traffic* t, Vehicle* v, float step) {
  switch (v->kind) {
    case VEHICLE_ORDINARY: ordinary_tick(t, v); break;
    case VEHICLE_FIRE_TRUCK: fire_truck_tick(t, v, step); break;
    case VEHICLE_ROCKET: rocket_tick(t, v, step); break;
    case VEHICLE_ROCKET_PART: rocket_part_tick(t, v, step); break;
    default: break;
  }
}

// An interval below 0.01, or NaN, means no ticks at all. The remainder is carried over, which
// keeps the average rate: with interval 0.5 and steps of 0.2 the third step ticks and leaves 0.1.
// At most one tick runs per step.
inline void slow_tick(Traffic* t, Vehicle* v, float step) {
  if (!(v->tick_interval >= 0.01f)) return;
  v->tick_accumulator += step;
  if (!(v->tick_accumulator >= v->tick_interval)) return;
  v->tick_accumulator -= v->tick_interval;
  run_slow_tick(t, v, step);
}

void finish_step(Vehicle* v) {
  // These vehicles get their rotation from somewhere other than the heading, so rebuilding it from
  // the heading would undo their turn.
  const int keeps_rotation = v->mode == VEHICLE_HELD || v->spin_set || (v->physics && v->body_ready) ||
                             v->kind == VEHICLE_ROCKET_PART;
  if (keeps_rotation) {
    traffic_build_matrix(v);
    return;
  }
  if (v->matrix_of_heading) return;
  traffic_rotation_from_heading(v);
  traffic_build_matrix(v);
  // Set last, because both calls above clear it. A vehicle at rest then skips the rebuild in later
  // steps.
  v->matrix_of_heading = 1;
}

// The order matters: path and body move the vehicle first, then weapon and tick act from the new
// place, and the matrix is built at the end. A held vehicle neither drives nor flies, but still
// ticks.
void step_vehicle(Traffic* t, Vehicle* v, float step) {
  if (v->mode == VEHICLE_REMOVED) {
    if (v->removed_age < MAX_REMOVED_AGE) v->removed_age++;
    return;
  }
  if (v->mode == VEHICLE_HELD) {
    slow_tick(t, v, step);
    finish_step(v);
    return;
  }
  if (v->path.moving) {
    const PathResult r = path_step(t, v, step);
    if (r != PATH_NOTHING) {
      path_response(t, v, r);
      if (v->mode == VEHICLE_REMOVED) return;
    }
  }
  if (v->physics) traffic_step_body(t, v, step);
  // The body step may have removed the vehicle; going on would let a removed record fire its
  // weapon or tick.
  if (v->mode == VEHICLE_REMOVED) return;
  if (v->kind == VEHICLE_FIRE_TRUCK) fire_truck_weapon_step(t, v, step);
  slow_tick(t, v, step);
  finish_step(v);
}

void run_step(Traffic* t, float step) {
  for (int i = 0; i < t->count; i++) {
    Vehicle* v = &t->vehicles[i];
    // Done for all records before anything moves. A vehicle made later in the step has no valid
    // previous matrix and is drawn without blending.
    v->previous = v->matrix;
    v->previous_valid = 1;
  }
  step_releases(t, step);
  // Vehicles made during the step are stepped in it too.
  for (int i = 0; i < t->count; i++) step_vehicle(t, &t->vehicles[i], step);
}

}  // namespace

// ---- shared helpers ----

int32_t traffic_index(const Traffic* t, const Vehicle* v) { return (int32_t)(v - t->vehicles); }

// Gives removed records too; the caller has to look at the mode.
Vehicle* traffic_vehicle(Traffic* t, int32_t index) {
  return t && index >= 0 && index < t->count ? &t->vehicles[index] : nullptr;
}

int32_t traffic_whole(float value) { return whole_within(value, -1000000000, 1000000000, 0); }

// The id is what traffic_stop_effect later needs; -1, for no name, is what it skips.
int32_t traffic_effect_on(Traffic* t, const Vehicle* v, const char* name) {
  if (!name) return -1;
  VehicleEvent* e = vehicle_event_push(&t->events, TRAFFIC_EVENT_EFFECT_START);
  const int32_t id = vehicle_event_new_id(&t->events, e);
  e->object = traffic_index(t, v);
  e->serial = v->serial;
  e->name = name;
  e->position = v->position;
  return id;
}

// The id is not handed back, so the caller cannot stop this effect; it suits effects that end by
// themselves.
void traffic_free_effect(Traffic* t, const char* name, Vec3 at, Vec3 direction) {
  if (!name) return;
  VehicleEvent* e = vehicle_event_push(&t->events, TRAFFIC_EVENT_EFFECT_START);
  vehicle_event_new_id(&t->events, e);
  e->name = name;
  e->position = at;
  e->direction = direction;
}

// Clearing the caller's id makes a second stop of the same effect do nothing.
void traffic_stop_effect(Traffic* t, int32_t* id) {
  if (*id < 0) return;
  VehicleEvent* e = vehicle_event_push(&t->events, TRAFFIC_EVENT_EFFECT_STOP);
  e->id = *id;
  *id = -1;
}

void traffic_sound_on(Traffic* t, const Vehicle* v, const char* name, int32_t parameter) {
  if (!name) return;
  VehicleEvent* e = vehicle_event_push(&t->events, TRAFFIC_EVENT_SOUND);
  e->object = traffic_index(t, v);
  e->serial = v->serial;
  e->name = name;
  e->parameter = parameter;
  e->position = v->position;
}

// Without a "DamageShape" the vehicle keeps its model and look, and no event is queued.
void traffic_damage_shape(Traffic* t, Vehicle* v) {
  const char* shape = traffic_prop_text(v->set, "DamageShape");
  if (!shape) return;
  v->shape = shape;
  v->look = attach_new_look();
  VehicleEvent* e = vehicle_event_push(&t->events, TRAFFIC_EVENT_SHAPE);
  e->object = traffic_index(t, v);
  e->name = shape;
  e->position = v->position;
}

// A turn about z: the columns are (cos, sin, 0), (-sin, cos, 0) and (0, 0, 1). Only the rotation
// changes; the matrix follows with traffic_build_matrix.
void traffic_rotation_from_heading(Vehicle* v) {
  float c, s;
  sincos_memo(&v->turn, v->heading, &s, &c);
  v->rotation[0] = vec3(c, s, 0.0f);
  v->rotation[1] = vec3(-s, c, 0.0f);
  v->rotation[2] = vec3(0.0f, 0.0f, 1.0f);
  v->matrix_of_heading = 0;
}

// The rotation columns and the position straight into the matrix (what pose_to_mat4 of the
// pose from these axes writes), without the pose in between: every vehicle does this each step.
void traffic_build_matrix(Vehicle* v) {
  mat4_from_axes(&v->matrix, v->rotation, v->position);
  // The rotation may have come from anywhere, so only finish_step, which has just built it from
  // the heading, sets this again.
  v->matrix_of_heading = 0;
}

// Squared, to be compared without a square root: 20 gives 400. A missing or negative distance
// gives -1, which path_step takes as no response.
float traffic_response_distance(PropertySet set) {
  const float d = traffic_number(set, "MonsterResponseDist", -1.0f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX);
  return d >= 0.0f ? d * d : -1.0f;
}

// Name and kind are checked before a record is taken, so a failed call uses none up. The vehicle
// belongs to no street row and is never counted in one.
Vehicle* traffic_create(Traffic* t, const char* name, Vec3 position, float heading, int32_t building) {
  const PropertySet set = object_set(t, name);
  const int kind = traffic_vehicle_kind(set);
  if (!set.offset || kind < 0) return nullptr;
  Vehicle* v = take_slot(t);
  if (!v) return nullptr;
  // The name kept is the set's own (the caller's text may not outlive the call).
  fill_record(t, v, props_set_name(set), set, kind);
  // Placed before the set-up, because the effect and sound events queued there copy the position.
  v->position = position;
  v->heading = heading;
  traffic_rotation_from_heading(v);
  v->building = building;
  switch (kind) {
    case VEHICLE_ORDINARY: ordinary_set_up(t, v); break;
    case VEHICLE_FIRE_TRUCK: fire_truck_set_up(t, v); break;
    case VEHICLE_ROCKET: rocket_set_up(t, v); break;
    case VEHICLE_ROCKET_PART: v->tick_interval = 1.0f; break;
    default: break;
  }
  traffic_build_matrix(v);
  return v;
}

void traffic_forget_zone_slot(Traffic* t, Vehicle* v) {
  // The count goes back to the row the vehicle was counted in, once, and never below 0.
  if (!v->zone_row) return;
  v->zone_row = 0;
  if (v->zone < 0 || v->zone >= TRAFFIC_ZONES) return;
  TrafficZone* z = &t->zones[v->zone];
  // A row that was cleared or reloaded without traffic since the release has no count to give back
  // to.
  if (!z->enabled) return;
  for (int i = 0; i < z->row_count; i++) {
    VehicleDefRow* r = &z->rows[i];
    if (r->live > 0 && r->name && v->name && names_equal_nocase(r->name, v->name)) r->live--;
  }
}

// ---- the module's operations ----

Traffic* traffic_new(const TrafficHostOps* ops) {
  // The zeroed record relies on 0 meaning none: no host functions, no units, no world and no rows
  // enabled until they are set.
  Traffic* t = (Traffic*)std::calloc(1, sizeof(Traffic));
  if (!t) return nullptr;
  if (ops) t->ops = *ops;
  vehicle_events_init(&t->events);
  return t;
}

// The units and the collision world are borrowed pointers and are not freed; a null t is fine.
void traffic_free(Traffic* t) { std::free(t); }

void traffic_set_military(Traffic* t, Units* units) {
  if (t) t->units = units;
}

void traffic_set_physics_world(Traffic* t, CollisionWorld* world) {
  if (t) t->world = world;
}

// Loading starts the row afresh, live counts and timers included. Without a "TrafficDef" the row
// stays disabled, which is how the other functions recognise an unused one.
int32_t traffic_load_zone(Traffic* t, unsigned k, PropertySet block_row) {
  if (!t || k >= TRAFFIC_ZONES) return 0;
  TrafficZone* z = &t->zones[k];
  std::memset(z, 0, sizeof *z);
  const PropertySet def = props_find_set(block_row, "TrafficDef");
  if (!def.offset) return 0;
  z->enabled = 1;
  if (t->zone_count < (int32_t)k + 1) t->zone_count = (int32_t)k + 1;
  // Rows further back get fewer cars: the default 7 gives 7, 5 and 3 for rows 0, 1 and 2. At 0 or
  // below the initial fill is empty, but the timers still release cars.
  z->max_vehicles = traffic_whole(def, "MaxVehicles", 7) - 2 * (int32_t)k;
  z->front_timer = draw_timer();
  z->rear_timer = draw_timer();
  if (traffic_flag(def, "NoFrontTraffic", 0)) z->flags |= TRAFFIC_NO_FRONT;
  if (traffic_flag(def, "NoRearTraffic", 0)) z->flags |= TRAFFIC_NO_REAR;
  Property rows[TRAFFIC_ZONE_ROWS];
  PropertySet where{};
  const uint32_t n = props_find_all(def, "VehicleDef|", &where, rows, TRAFFIC_ZONE_ROWS);
  for (uint32_t i = 0; i < n && z->row_count < TRAFFIC_ZONE_ROWS; i++) {
    const PropertySet row = props_value_set(where, rows[i]);
    const char* name = traffic_prop_text(row, "Name");
    // Rows without a name are left out and the next one takes their place, so the kept rows have
    // no gaps.
    if (!name) continue;
    VehicleDefRow* r = &z->rows[z->row_count++];
    r->name = name;
    r->live = 0;
    // The default amounts to no limit of its own; release holds each row to 5 live cars anyway.
    r->max_count = traffic_whole(row, "MaxCount", 10000);
    r->frequency = traffic_number(row, "Frequency", 1.0f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX);  // a weight: sums stay numbers
  }
  return z->row_count;
}

int32_t traffic_spawn_vehicle(Traffic* t, const char* name, Vec3 position, float heading, int32_t building) {
  if (!t) return -1;
  const Vehicle* v = traffic_create(t, name, position, heading, building);
  return v ? traffic_index(t, v) : -1;
}

// Keeps the caller's monster and building pointers without copying, so they must last through the
// call. Null arrays or negative counts become a count of 0.
void traffic_update(Traffic* t, float dt, const ModuleMonsterView* monsters, int32_t monster_count,
                    const ModuleBuildingView* buildings, int32_t building_count) {
  if (!t) return;
  t->monsters = monsters;
  t->monster_count = monsters && monster_count > 0 ? monster_count : 0;
  t->buildings = buildings;
  t->building_count = buildings && building_count > 0 ? building_count : 0;
  // Time beyond the cap is dropped, so a long pause cannot cause a long run of catch-up steps.
  t->accumulator = float_min(t->accumulator + dt, TRAFFIC_ACCUMULATOR_CAP);
  t->release_steps = 0;
  const float step = sim_get_step_time();
  // Without a positive step the loop below would never end.
  if (!(step > 0.0f)) return;
  // What is left over stays for the next update and sets the blend for drawing: 0.07 seconds at a
  // step of 0.03 make two steps and leave 0.01, a third of a step.
  while (t->accumulator >= step) {
    run_step(t, step);
    t->accumulator -= step;
  }
}

// Counts only the steps of the last update in which a release was due, the initial fill included,
// and not all steps run.
float traffic_stepped_time(const Traffic* t) { return t ? (float)t->release_steps * sim_get_step_time() : 0.0f; }

// The records in use, removed ones included: a bound for indices, not the number of vehicles on
// the street.
int32_t traffic_count(const Traffic* t) { return t ? t->count : 0; }

const Vehicle* traffic_get(const Traffic* t, int32_t index) {
  return t && index >= 0 && index < t->count ? &t->vehicles[index] : nullptr;
}

namespace {

// Whether the vehicle is drawn between its previous and its present matrix, and how far.
bool drawn_between(const Traffic* t, const Vehicle* v, float* factor) {
  // Elements 12 to 14 are the translation. A move beyond the limit counts as a jump and is drawn
  // at its new place at once, as are held vehicles and those without a previous matrix.
  const float* a = v->previous.m;
  const float* b = v->matrix.m;
  const float dx = b[12] - a[12], dy = b[13] - a[13], dz = b[14] - a[14];
  const float step = sim_get_step_time();
  if (v->previous_valid && v->mode != VEHICLE_HELD && dx * dx + dy * dy + dz * dz <= TRAFFIC_INTERPOLATE_LIMIT_SQ &&
      step > 0.0f) {
    *factor = t->accumulator / step;
    return true;
  }
  return false;
}

}  // namespace

void traffic_render_matrix(const Traffic* t, int32_t index, Mat4* out) {
  const Vehicle* v = traffic_get(t, index);
  // An index outside the records in use gives the identity rather than a read past them.
  if (!v) {
    mat4_identity(out);
    return;
  }
  float factor;
  if (drawn_between(t, v, &factor))
    pose_interpolate(out, &v->previous, &v->matrix, factor);
  else
    *out = v->matrix;
}

// Each vehicle goes through the normal removal, so its effects are stopped and the host hears of
// it. With zones_started back at 0, the next step after loading does the initial fill again.
void traffic_clear(Traffic* t) {
  if (!t) return;
  for (int i = 0; i < t->count; i++) traffic_remove_vehicle(t, &t->vehicles[i]);
  t->accumulator = 0.0f;
  std::memset(t->zones, 0, sizeof t->zones);
  t->zone_count = 0;
  t->zones_started = 0;
}

// A second call does nothing, so the removed event is queued once per vehicle. Name and position
// stay in the record until it is reused.
void traffic_remove_vehicle(Traffic* t, Vehicle* v) {
  if (!t || !v || v->mode == VEHICLE_REMOVED) return;
  v->mode = VEHICLE_REMOVED;
  v->removed_age = 0;
  v->flags = 0;
  v->physics = 0;
  v->path.moving = 0;
  traffic_stop_effect(t, &v->ambient_effect);
  traffic_stop_effect(t, &v->fire_effect);
  v->beam_active = 0;
  v->beam_length = 0.0f;
  VehicleEvent* e = vehicle_event_push(&t->events, TRAFFIC_EVENT_REMOVED);
  e->object = traffic_index(t, v);
  e->name = v->name;
  e->position = v->position;
}

int traffic_pop_events(Traffic* t, VehicleEvent* out, int max) { return t ? vehicle_events_pop(&t->events, out, max) : 0; }

// A value that is not a text lets the search go on to the next prefix, but the first text found
// decides: if it is empty or "StringNotFound" the result is null, even if a later prefix had a
// usable one.
const char* traffic_prop_text(PropertySet set, const char* key) {
  if (!key || !set.offset) return nullptr;
  char name[TRAFFIC_PROP_NAME_SIZE];
  for (const char* prefix : PREFIXES) {
    text_join(name, sizeof name, prefix, key);
    PropertySet where{};
    Property p;
    if (!props_find_in_chain(set, name, &where, &p)) continue;
    const char* text = props_value_string(where, p);
    if (!text) continue;
    return text[0] && std::strcmp(text, "StringNotFound") != 0 ? text : nullptr;
  }
  return nullptr;
}

// The first key found wins whatever its type; out is to be used only when the result is 1.
int traffic_find_prop(PropertySet set, const char* key, Property* out) {
  if (!key || !set.offset) return 0;
  char name[TRAFFIC_PROP_NAME_SIZE];
  for (const char* prefix : PREFIXES) {
    text_join(name, sizeof name, prefix, key);
    if (props_find(set, name, out)) return 1;
  }
  return 0;
}

int traffic_flag(PropertySet set, const char* key, int fallback) {
  Property p;
  return traffic_find_prop(set, key, &p) ? props_value_flag(p, fallback) : fallback != 0;
}

// A missing key gives the fallback as it stands, without holding it within lo and hi.
float traffic_number(PropertySet set, const char* key, float fallback, float lo, float hi) {
  Property p;
  return traffic_find_prop(set, key, &p) ? props_value_float_within(p, lo, hi, fallback) : fallback;
}

int32_t traffic_whole(PropertySet set, const char* key, int32_t fallback) {
  Property p;
  return traffic_find_prop(set, key, &p) ? props_value_within(p, -1000000000, 1000000000, fallback) : fallback;
}

// The script name decides the kind, ASCII case aside from spelling; -1 makes traffic_create refuse
// the set.
int traffic_vehicle_kind(PropertySet set) {
  const char* script = traffic_prop_text(set, "ScriptName");
  if (!script) return -1;
  if (names_equal_nocase(script, "Vehicle.bsf")) return VEHICLE_ORDINARY;
  if (names_equal_nocase(script, "Vehicle_FireTruck.bsf")) return VEHICLE_FIRE_TRUCK;
  if (names_equal_nocase(script, "Rocket.bsf")) return VEHICLE_ROCKET;
  if (names_equal_nocase(script, "RocketBase.bsf")) return VEHICLE_ROCKET_PART;
  return -1;
}

// Tells whether a name would make a vehicle, without taking a record.
int traffic_kind_of_object(const Traffic* t, const char* name) {
  return t ? traffic_vehicle_kind(object_set(t, name)) : -1;
}

// Returns -1 and leaves out untouched for a bad index. A removed vehicle is still filled in, with
// its mode to tell.
int traffic_attach_object(Traffic* t, int index, AttachObject* out) {
  if (!traffic_get(t, index)) return -1;
  Vehicle* v = &t->vehicles[index];
  out->mode = v->mode;
  out->draw_off = v->hidden;
  out->name = v->name;
  out->model = v->shape;
  out->look = v->look;
  out->set = v->set;
  // The drawing matrix of traffic_render_matrix; a vehicle at rest keeps it.
  float factor;
  // The same choice as in traffic_render_matrix, but the blended matrix is kept in the record,
  // which is why v is taken as writable above.
  if (drawn_between(t, v, &factor))
    pose_interpolate_kept(&v->drawn_at_rest, &out->matrix, &v->previous, &v->matrix, factor);
  else
    out->matrix = v->matrix;
  out->turret_count = 0;
  out->weapon_flag = 0;
  // The weapon flag is set for any truck with a weapon, while a turret is listed only when at
  // least one control node can turn it.
  if (v->kind == VEHICLE_FIRE_TRUCK && v->truck.has_weapon) {
    const TurretRecord* turret = &v->truck.weapon.turret;
    out->weapon_flag = 1;
    if (turret->limits.rotation_control_node || turret->limits.elevation_control_node) {
      out->turrets[0] = InstanceTurret{turret->limits.rotation_control_node, turret->current_yaw,
                                       turret->limits.elevation_control_node, turret->current_pitch};
      out->turret_count = 1;
    }
  }
  return 0;
}
