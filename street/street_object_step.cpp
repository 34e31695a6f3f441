// Street-object stepping: the fixed-step accumulator, each object's think timer, movement
// toward a target, the fall of the building under an object, broken-off objects as rigid
// bodies, sway and removal; the drawing matrix, the bodies in the collision world, the three
// orientation operations, and the simple kinds: plain street objects, roof items, the
// merry-go-round, signs, fountains, damaging effects, water towers and kite anchors.
#include <cmath>
#include <cstring>

#include "common/data_flag.h"
#include "common/rng.h"
#include "street/street_objects.h"
#include "street/street_objects_internal.h"

namespace {

constexpr float HALF_PI = STREETOBJ_PI / 2.0f;
constexpr float SIGN_TURN_X = 0.31415927f;
constexpr float SIGN_TURN_Y = 0.47123894f;
constexpr float SIGN_GROUND_Z = -0.25f;
constexpr float SWAY_PERIOD = 1.2f;
constexpr float SWAY_GAIN = 0.025f / 1.44f;
constexpr float FALL_OVER_RATE = 1.4f;
constexpr float KITE_HEIGHT = 80.0f;

// The rotation Rz(z) Rx(x) Ry(y) as three columns.
void rotation_columns(float x, float y, float z, Vec3 out[3]) {
  // Read right to left: a vector is turned about y first, then x, then z. With x = y = 0 and z a
  // quarter turn, the first column becomes (0, 1, 0).
  const float cx = std::cos(x), sx = std::sin(x), cy = std::cos(y), sy = std::sin(y), cz = std::cos(z),
              sz = std::sin(z);
  // Ry's columns through Rx, then through Rz.
  const Vec3 ry[3] = {vec3(cy, 0.0f, -sy), vec3(0.0f, 1.0f, 0.0f), vec3(sy, 0.0f, cy)};
  for (int c = 0; c < 3; c++) {
    const Vec3 v = ry[c];
    const Vec3 rx = vec3(v.x, cx * v.y - sx * v.z, sx * v.y + cx * v.z);
    out[c] = vec3(cz * rx.x - sz * rx.y, sz * rx.x + cz * rx.y, rx.z);
  }
}

// Rodrigues' rotation. `w` must have unit length, or the result is scaled as well as turned;
// streetobj_turn_about_axis normalises before it calls.
Vec3 rotate_about(Vec3 v, Vec3 w, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  return vec3_add(vec3_add(vec3_scale(v, c), vec3_scale(vec3_cross(w, v), s)), vec3_scale(w, vec3_dot(w, v) * (1.0f - c)));
}

bool footprint_falling(const StreetObjectManager* m, int index) {
  return index >= 0 && index < m->footprint_count && m->footprints[index].falling;
}

// Kind 0's attached effect: at the "Offset" list, else on the "NodeId", else on the node named
// "NodeName" (or the object) while "Attached", else where it stands; remembered.
void start_attach_effect(StreetObjectManager* m, int i) {
  StreetObject* o = &m->objects[i];
  const char* fx = streetobj_prop_string(o, "AttachEffect");
  if (!fx) return;
  // All three values at -1000 mean that no offset was given. One differing component is enough to
  // count as an offset, so (0, -1000, -1000) would be used as it stands.
  float v[3] = {-1000.0f, -1000.0f, -1000.0f};
  if (!streetobj_prop_floats(o->placed_set, "Offset", v, 3)) streetobj_prop_floats(o->own_set, "Offset", v, 3);
  const int node = streetobj_prop_whole(o, "NodeId", 0);
  if (v[0] != -1000.0f || v[1] != -1000.0f || v[2] != -1000.0f) {
    const Vec3 offset = vec3(v[0], v[1], v[2]);
    o->attach_effect = streetobj_start_effect(m, i, fx, nullptr, 1, &offset, nullptr, -1, 1);
  } else if (node >= 1) {
    o->attach_effect = streetobj_start_effect(m, i, fx, nullptr, 1, nullptr, nullptr, node, 1);
  } else if (streetobj_prop_flag(o, "Attached", 1)) {
    o->attach_effect =
        streetobj_start_effect(m, i, fx, nullptr, 1, nullptr, streetobj_prop_string(o, "NodeName"), -1, 1);
  } else {
    o->attach_effect = streetobj_start_effect(m, i, fx, nullptr, 0, nullptr, nullptr, -1, 1);
  }
}

// Sub-states: 0 waits out the attach delay, 1 rests or oscillates, 2 sways, 3 falls over, 4 plays
// the hit effect and then dies. `k` is the think interval that just elapsed, while `step` is the
// fixed step time.
void think_plain(StreetObjectManager* m, int i, float k) {
  StreetObject* o = &m->objects[i];
  const float step = sim_get_step_time();
  switch (o->sub_state) {
    case 0:
      o->attach_delay -= k;
      if (o->attach_delay > 0.0f) break;
      if (!o->attach_effect) start_attach_effect(m, i);
      // A zero interval stops the thinking, because step_object skips intervals below 0.01. Only
      // an oscillating object has to be called again from here, and the fall-through gives it its
      // first oscillation in this same think.
      o->think_interval = streetobj_prop_flag(o, "IsCustomOscillation", 0) ? step : 0.0f;
      o->sub_state = 1;
      [[fallthrough]];
    case 1:
      if (!streetobj_prop_flag(o, "IsCustomOscillation", 0)) break;
      // The surplus of current_scale over scale fades by one unit per second of step time, so an
      // oscillation that starts strong settles to its normal width.
      if (o->current_scale > o->scale) o->current_scale -= step;
      o->osc_time += step;
      // Both tilts stay within 0.0625 radians times current_scale. The rates 2 and 3 differ, so
      // the object traces a loop instead of rocking along one line. The heading is passed through
      // unchanged.
      streetobj_set_angles(o, std::sin(2.0f * o->osc_time) * 0.0625f * o->current_scale,
                           std::cos(3.0f * o->osc_time) * 0.0625f * o->current_scale, o->heading);
      break;
    case 2: {  // swaying after a touch
      const Vec3 at = streetobj_position(o);
      const int near = streetobj_nearest_monster(m, at);
      if (near < 0) break;
      const Vec3 d = vec3_sub(at, streetobj_monster_position(&m->monsters[near]));
      const Vec3 local = streetobj_own_frame(o, d);
      const float wave = std::cos(o->tilt_time * STREETOBJ_PI / SWAY_PERIOD);
      const float rest2 = streetobj_prop_float(o, "SwayRestitutionDist2", 49.0f, -DATA_DISTANCE_MAX * DATA_DISTANCE_MAX, DATA_DISTANCE_MAX * DATA_DISTANCE_MAX);
      // A positive turn about the tilt axis moves the object's top along (axis.y, -axis.x). This
      // tests whether that points away from the monster: with local = (1, 0) and axis = (0, 1) the
      // result is 1, so the lean is away from it.
      const bool leaning = local.x * o->tilt_axis.y - local.y * o->tilt_axis.x > 0.0f;
      // Only the return swing (wave <= 0) is held. The distance is squared, so the default of 49
      // means 7 units. tilt_time stands still too, so the swing resumes at the same phase once the
      // monster has moved off.
      if (vec3_dot(d, d) < rest2 && wave <= 0.0f && leaning) break;  // held back by the monster
      if (o->tilt_angle >= 0.0f) {
        const float delta = wave * o->tilt_strength * SWAY_GAIN;
        o->tilt_angle += delta;
        o->tilt_time += step;
        streetobj_turn_about_axis(o, delta, &o->tilt_axis);
      } else {
        // The return swing has passed upright, so tilt_angle is negative. Turning by its opposite
        // removes exactly the overshoot, then the zero interval ends the thinking.
        streetobj_turn_about_axis(o, -o->tilt_angle, &o->tilt_axis);
        o->tilt_angle = o->tilt_time = 0.0f;
        o->think_interval = 0.0f;
        o->sub_state = 1;
      }
      break;
    }
    case 3:  // falling over
      streetobj_turn_about_axis(o, k * FALL_OVER_RATE, &o->tilt_axis);
      o->tilt_angle += k * FALL_OVER_RATE;
      if (o->tilt_angle > HALF_PI) {
        // Takes back what the last think turned too far. With k = 0.1 each think adds 0.14, so the
        // twelfth reaches 1.68 and about 0.109 is undone, leaving the object at a quarter turn.
        const float excess = o->tilt_angle - HALF_PI;
        streetobj_turn_about_axis(o, -excess, &o->tilt_axis);
        o->tilt_angle = HALF_PI;
        o->sub_state = 4;
      }
      break;
    case 4:
      // This state needs two thinks: the first plays the effect and sets the done bit, the second
      // removes the object. DieDuration is the wait between them and must be at least 0.01 for the
      // second think to come.
      if (o->state_bits & STREETOBJ_DONE) {
        streetobj_mark_dead(m, i);
        break;
      }
      if (const char* fx = streetobj_prop_string(o, "HitEffect"))
        streetobj_start_effect(m, i, fx, nullptr, streetobj_prop_flag(o, "HitEffectAttached", 1), nullptr,
                               nullptr, -1, 0);
      o->state_bits |= STREETOBJ_DONE;
      o->think_interval = streetobj_prop_float(o, "DieDuration", 1.0f, -DATA_SECONDS_MAX, DATA_SECONDS_MAX);
      break;
    default: break;
  }
}

// A roof item starts to drop: sideways by the direction, after its latency.
void roof_start_drop(StreetObject* o, float direction, float latency) {
  o->fall_direction = direction;
  // Thinking every step lets the latency and then the fall in think_roof be counted in single
  // steps.
  o->think_interval = sim_get_step_time();
  o->fall_latency = latency;
  o->sub_state = 2;
}

// Sub-state 1 waits, 2 counts down the latency and prepares the fall, 3 falls. An item on a single
// building does nothing in state 1; building_fall starts its drop instead.
void think_roof(StreetObjectManager* m, int i, float k) {
  StreetObject* o = &m->objects[i];
  const float step = sim_get_step_time();
  Vec3 at = streetobj_position(o);
  switch (o->sub_state) {
    case 1: {
      if (!streetobj_prop_flag(o, "SpansTwoBuildings", 0)) break;
      const float d = streetobj_prop_float(o, "BuildingDistance", 5.0f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX);
      // The two buildings are looked up at points on either side along x. With the default
      // distance of 5, an item at x = 20 probes x = 15 and x = 25, and it drops as soon as either
      // building falls.
      const int a = m->footprint_count > 0 ? streetobj_footprint_at(m, at.x - d, at.y) : -1;
      if (a < 0) {
        // With no building on one side there is nothing to watch, so the polling ends. The
        // sub-state stays 1, which still lets building_fall start the drop.
        o->think_interval = 0.0f;
        break;
      }
      if (!m->footprints[a].falling) {
        const int b = streetobj_footprint_at(m, at.x + d, at.y);
        if (b < 0) {
          o->think_interval = 0.0f;
          break;
        }
        if (!m->footprints[b].falling) break;
      }
      roof_start_drop(o, rng_next_float() > 0.5f ? 1.0f : -1.0f, 0.0f);
      break;
    }
    case 2: {
      // The done bit makes the fall effect run once, on the first think of this state, even while
      // the latency is still counting.
      if (!(o->state_bits & STREETOBJ_DONE)) {
        if (streetobj_fall_effect(m, i) && streetobj_prop_flag(o, "DeleteOnHit", 0))
          streetobj_mark_dead(m, i);
        o->state_bits |= STREETOBJ_DONE;
      }
      o->fall_latency -= k;
      // A latency of 0 is already negative after the first subtraction, so the drop is set up in
      // the same think that plays the effect.
      if (o->fall_latency >= 0.0f) break;
      streetobj_sound(m, i, streetobj_prop_string(o, "HitSound"), 1, -1);
      streetobj_show_shape(m, i, streetobj_prop_string(o, "DamageShape"));
      o->sub_state = 3;
      o->fall_timer = 3.0f;
      o->slide_timer = 0.5f;
      o->think_interval = step;
      // The number of steps until the item reaches height 0 at 6 units per second. From z = 12
      // with a step of 0.05 that is 40 steps, so the first rate is 1.5708 / 40, about 0.039
      // radians per step, and the item has made a quarter turn when it lands.
      float n = at.z / 6.0f / step;
      // An item already at height 0 would otherwise divide by zero in the rates below.
      if (n == 0.0f) n = 0.01f;
      o->turn_rates[0] = HALF_PI / n;
      o->turn_rates[1] = HALF_PI / n * o->fall_direction;
      o->turn_rates[2] = STREETOBJ_PI / 3.0f / n;
      if (rng_next_float() > 0.5f) o->turn_rates[2] = -o->turn_rates[2];
      // Spreads 2.5 units of slide over half a second: with a step of 0.05 that is 0.25 per step.
      o->slide_per_step = 2.5f / (0.5f / step);
      if (streetobj_prop_flag(o, "TurnOffHitEffectOnDestroy", 0) && o->effect_id > 0)
        streetobj_stop_effect(m, i, o->effect_id);
      break;
    }
    case 3: {
      // Read before the timer is reduced, so the slide stops once no more than one interval of it
      // remains.
      const bool sliding = o->slide_timer > k;
      o->fall_timer -= k;
      o->slide_timer -= k;
      at.z -= 6.0f * k;
      if (sliding) at.y += o->slide_per_step;
      streetobj_place(o, at);
      streetobj_turn_by_angles(o, o->turn_rates[0], o->turn_rates[1], o->turn_rates[2]);
      if (at.z <= 0.0f) streetobj_mark_dead(m, i);
      break;
    }
    default: break;
  }
}

// Shared by both sign kinds, which differ in how they move down. The caller must already have
// placed the sign for this step, because the ground test uses its current position.
void sign_fall(StreetObjectManager* m, int i) {
  StreetObject* o = &m->objects[i];
  const float step = sim_get_step_time();
  streetobj_turn_by_angles(o, SIGN_TURN_X * step, SIGN_TURN_Y * step, 0.0f);
  const Vec3 at = streetobj_position(o);
  if (at.z > SIGN_GROUND_Z) return;
  streetobj_effect_at(m, i, streetobj_set_text(o->own_set, "GroundEffect"), at);
  streetobj_mark_dead(m, i);
}

void think_tower(StreetObjectManager* m, int i) {
  StreetObject* o = &m->objects[i];
  const float step = sim_get_step_time();
  Vec3 at = streetobj_position(o);
  // The fall ends by time, not height: building_fall sets the timer to 2 seconds, which at 6 units
  // per second is a drop of about 12 units.
  if (o->sub_state == 2) {
    o->fall_timer -= step;
    at.z -= 6.0f * step;
    streetobj_place(o, at);
    if (o->fall_timer <= 0.0f) streetobj_mark_dead(m, i);
    return;
  }
  if (o->sub_state != 1) return;
  if (const char* suds = streetobj_set_text(o->own_set, "SudsEffect")) {
    // The suds go 7 units toward lower y when a building footprint lies there, otherwise they stay
    // at the tower's own y. The two offset properties are added after that choice.
    const float spot_y = streetobj_footprint_at(m, at.x, at.y - 7.0f) >= 0 ? at.y - 7.0f : at.y;
    const Vec3 spot = vec3(at.x, spot_y + streetobj_prop_float(o, "SudsYOffset", 0.0f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX),
                           at.z + streetobj_prop_float(o, "SudsZOffset", 0.0f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX));
    o->effect_id = streetobj_effect_at(m, i, suds, spot);
  }
  streetobj_spawn_named_at(m, streetobj_prop_string(o, "SlipObject"), vec3(at.x, -2.0f, 0.0f));
  streetobj_mark_dead(m, i);
}

// `k` is the interval that was in force when the timer ran out. It is passed in because a handler
// may change think_interval while it runs.
void think(StreetObjectManager* m, int i, float k) {
  StreetObject* o = &m->objects[i];
  const float step = sim_get_step_time();
  switch (o->kind) {
    case STREETOBJ_PLAIN: think_plain(m, i, k); break;
    case STREETOBJ_ROOF_ITEM: think_roof(m, i, k); break;
    case STREETOBJ_MERRY_GO_ROUND: streetobj_merry_spin(m, i); break;
    case STREETOBJ_SIGN: {
      const Vec3 at = streetobj_position(o);
      streetobj_place(o, vec3(at.x, at.y - 3.0f * k, at.z - 10.0f * k));
      sign_fall(m, i);
      break;
    }
    case STREETOBJ_ANIMATED_SIGN: {
      const Vec3 at = streetobj_position(o);
      streetobj_place(o, vec3(at.x, at.y, at.z - 10.0f * step));
      sign_fall(m, i);
      break;
    }
    case STREETOBJ_FOUNTAIN:
      // The fourth think ends the fountain, so its lifetime is four think intervals.
      if (++o->ticks == 4) {
        streetobj_effect_at(m, i, "Impact_concrete_Big", streetobj_position(o));
        streetobj_mark_dead(m, i);
      }
      break;
    // Dies on its first think, so the think interval is the effect's whole lifetime.
    case STREETOBJ_DAMAGING_EFFECT: streetobj_mark_dead(m, i); break;
    case STREETOBJ_WATER_TOWER: think_tower(m, i); break;
    case STREETOBJ_BILLBOARD:
    case STREETOBJ_TWO_PART_PIECE:
    case STREETOBJ_PARTS_BILLBOARD:
    case STREETOBJ_CRANE:
    case STREETOBJ_FORKLIFT: streetobj_think_machine(m, i, k); break;
    default: break;
  }
}

// The building under the object starts to fall.
void building_fall(StreetObjectManager* m, int i) {
  // step_object clears OBJF_ON_BUILDING before it calls this, so one fall triggers it once unless
  // the flag is set again.
  StreetObject* o = &m->objects[i];
  const float step = sim_get_step_time();
  const Vec3 at = streetobj_position(o);
  switch (o->kind) {
    case STREETOBJ_ROOF_ITEM:
      // Only a waiting item is started; one that is already dropping keeps its direction and
      // timers.
      if (o->sub_state == 1) roof_start_drop(o, rng_next_float() > 0.5f ? 1.0f : -1.0f, 0.0f);
      break;
    case STREETOBJ_SIGN:
      if (o->state_bits & STREETOBJ_DONE) break;
      o->state_bits |= STREETOBJ_DONE;
      o->think_interval = step;
      streetobj_effect_at(m, i, streetobj_set_text(o->own_set, "DetachEffect"), at);
      // streetobj_register_bodies builds the collision mask from these flags, so the falling sign
      // loses both bits at the next registration.
      o->flags &= ~(IsObstacle | OnlyHitWithEffNodes);
      break;
    case STREETOBJ_BILLBOARD:
    case STREETOBJ_PARTS_BILLBOARD:
    case STREETOBJ_CRANE: streetobj_building_fall_machine(m, i); break;
    case STREETOBJ_ANIMATED_SIGN: streetobj_detach_effect(m, i, "DetachEffect", 0); break;
    case STREETOBJ_WATER_TOWER:
      // Switches think_tower to its falling branch, so the suds and slip object of sub-state 1 are
      // not produced afterwards.
      o->sub_state = 2;
      if (o->effect_id > 0) streetobj_stop_effect(m, i, o->effect_id);
      streetobj_effect_at(m, i, streetobj_set_text(o->own_set, "DestFallEffect"), at);
      streetobj_effect_at(m, i, streetobj_set_text(o->own_set, "TankHitEffect1"), at);
      if (o->part_count > 0 && streetobj_usable(m, o->parts[0])) streetobj_mark_dead(m, o->parts[0]);
      o->fall_timer = 2.0f;
      o->think_interval = step;
      break;
    case STREETOBJ_KITE_ANCHOR: streetobj_kite_release(o); break;
    default: break;
  }
}

void move(StreetObjectManager* m, int i) {
  StreetObject* o = &m->objects[i];
  const Vec3 at = streetobj_position(o);
  const Vec3 target = vec3(o->target[0], o->target[1], o->target[2]);
  const Vec3 d = vec3_sub(target, at);
  const float dist = vec3_length(d), s = sim_get_step_time() * o->speed;
  // Arrival includes a distance of 0, which keeps the division below from dividing by zero when
  // the speed is not negative. With speed 4 and a step of 0.05 the reach is 0.2, so a target 0.15
  // away is snapped to rather than overshot.
  if (dist <= s) {
    streetobj_place(o, target);
    if (o->kind == STREETOBJ_FORKLIFT) streetobj_forklift_next_leg(o);
    else if (o->kind == STREETOBJ_KITE_ANCHOR) streetobj_mark_dead(m, i);
    else o->moving = 0;
    return;
  }
  const Vec3 next = vec3_add(at, vec3_scale(d, s / dist));
  streetobj_place(o, next);
  // A response distance of 0 or less turns off the reaction to monsters while moving. Otherwise
  // the first monster in range is enough, and the search stops there.
  if (o->response_dist2 <= 0.0f) return;
  for (int k = 0; m->monsters && k < m->monster_count; k++) {
    const Vec3 to = vec3_sub(streetobj_monster_position(&m->monsters[k]), next);
    if (vec3_dot(to, to) >= o->response_dist2) continue;
    if (o->kind == STREETOBJ_KITE_ANCHOR) streetobj_mark_dead(m, i);
    else if (o->kind == STREETOBJ_FORKLIFT) streetobj_forklift_push(m, i);
    break;
  }
}

// Callers check that the sub-state is not 11 first, so further contacts do not start the countdown
// again.
void forklift_countdown(StreetObject* o) {
  o->think_interval = 0.1f;
  o->sub_state = 11;
  o->moving = 0;
}

// A broken-off or thrown object flies one step; what it meets takes the impact.
void rigid_step(StreetObjectManager* m, int i) {
  StreetObject* o = &m->objects[i];
  StreetContacts contacts{};
  const int own = m->collision ? collworld_body_valid(m->collision, o->collider, collider_id(COLLIDER_STREET, i), 0) : -1;
  rb_step(m->collision, &o->body, &o->pose, own, sim_get_step_time(), COLL_MONSTER_SPHERE, streetobj_contact_collect,
          &contacts);
  // While the object is rigid its pose leads: the matrix is rebuilt from the pose, then the axes
  // from the matrix. Changing that order would leave the axes a step behind.
  pose_to_mat4(&o->pose, &o->matrix);
  streetobj_axes_from_matrix(o);
  streetobj_matrix_changed(o);
  for (int k = 0; k < contacts.count; k++) {
    const CollisionBody* body = &m->collision->bodies[contacts.bodies[k]];
    // Bodies of other kinds are reported to the caller as an event carrying the point and the
    // mass. Street objects are handled here directly, since the owner id gives their index.
    if (collider_kind(body->owner) != COLLIDER_STREET) {
      StreetEvent* e = streetobj_push_event(m, STREET_EVENT_CONTACT);
      e->id = (int32_t)body->owner;
      e->flag = body->second_id;
      e->object = i;
      e->name = o->name;
      e->position[0] = contacts.points[k].x;
      e->position[1] = contacts.points[k].y;
      e->position[2] = contacts.points[k].z;
      e->value = o->body.mass;
    } else {
      streetobj_take_impact(m, collider_index(body->owner));
    }
  }
  if (contacts.count > 0) {
    // The impact goes both ways: a plain object that hits something takes one itself.
    if (o->kind == STREETOBJ_PLAIN) streetobj_take_impact(m, i);
    else if (o->kind == STREETOBJ_FORKLIFT && o->sub_state != 11) forklift_countdown(o);
  } else if (contacts.ground) {
    // The ground matters only when no body was met in the same step. The alive test guards against
    // removing the object twice.
    if (o->kind == STREETOBJ_PLAIN && o->alive) {
      streetobj_effect_at(m, i, streetobj_prop_string(o, "HitEffect"), streetobj_position(o));
      streetobj_remove(m, i);
    } else if (o->kind == STREETOBJ_FORKLIFT && o->sub_state != 11) {
      forklift_countdown(o);
    }
  }
}

// `step` is the fixed step time, read once by the caller for every object.
void step_object(StreetObjectManager* m, int i, float step) {
  // The order matters: think may set a target or mark the object dead, and the movement, rigid and
  // sway stages test that mark. Removal comes last, so the earlier stages still find the record in
  // place.
  StreetObject* o = &m->objects[i];
  if (o->kind == STREETOBJ_MERRY_GO_ROUND) {
    const float h = o->heading + o->spin_speed * step;
    // Wraps the heading into -pi to pi so that it does not grow without end: 3.5 becomes about
    // -2.783.
    streetobj_set_angles(o, 0.0f, 0.0f, std::atan2(std::sin(h), std::cos(h)));
  }
  if (o->think_interval >= 0.01f) {
    o->think_timer += step;
    // At most one think runs per step, and the remainder is kept so the average rate holds. With
    // an interval of 0.1 and steps of 0.03, the think comes at 0.12 and 0.02 is carried over.
    if (o->think_timer >= o->think_interval) {
      const float k = o->think_interval;
      o->think_timer -= k;
      think(m, i, k);
    }
  }
  if (o->kind == STREETOBJ_PARTS_BILLBOARD || o->kind == STREETOBJ_CRANE) streetobj_step_machine(m, i);
  if (o->moving && !m->dead[i] && !(o->flags & BeingHeld) && !o->rigid) move(m, i);
  if (o->kind == STREETOBJ_TWO_PART_PIECE) streetobj_step_piece_path(m, i);
  if ((o->flags & OBJF_ON_BUILDING) && footprint_falling(m, o->building)) {
    // Cleared before the call so that the fall is handled once, though the footprint stays marked
    // as falling.
    o->flags &= ~OBJF_ON_BUILDING;
    building_fall(m, i);
  }
  if (o->rigid && !m->dead[i]) rigid_step(m, i);
  // An object removed during its step is no longer dead (removal clears the mark): its sway
  // still advances with its hidden matrix.
  Vec3 turn;
  if (!m->dead[i] && sway_step_offset(&o->sway, step, &turn)) {
    sway_apply_rotation(&o->matrix, &turn);
    streetobj_axes_from_matrix(o);
    streetobj_matrix_changed(o);
  }
  if (m->dead[i]) streetobj_remove(m, i);
}

}  // namespace

int streetobj_update(StreetObjectManager* m, float dt, const StreetMonsterInfo* monsters, int monster_count,
                     const StreetBuildingInfo* footprints, int footprint_count) {
  if (!m) return 0;
  // Only the pointer is kept, so the monster array must outlive the uses made of it through the
  // manager. The footprints below are copied instead.
  m->monsters = monsters;
  m->monster_count = monsters && monster_count > 0 ? monster_count : 0;
  // A null array keeps the footprints of the previous call, while a non-null one with count 0
  // clears them.
  if (footprints) {
    const int n = footprint_count < 0 ? 0 : footprint_count > STREETOBJ_MAX_FOOTPRINTS ? STREETOBJ_MAX_FOOTPRINTS : footprint_count;
    std::memcpy(m->footprints, footprints, sizeof(StreetBuildingInfo) * (size_t)n);
    m->footprint_count = n;
  }
  if (!(dt == dt)) dt = 0.0f;  // a NaN step runs nothing
  // The cap limits how many steps one long frame can run; time beyond it is dropped. An infinite
  // dt also ends up at the cap.
  m->accumulator = m->accumulator + dt < STREETOBJ_ACCUMULATOR_CAP ? m->accumulator + dt : STREETOBJ_ACCUMULATOR_CAP;
  const float step = sim_get_step_time();
  // With 0.02 left over, a dt of 0.05 and a step of 0.03, two steps run and 0.01 remains for
  // drawing between steps. A step time of 0 would never drain the accumulator, hence the first
  // test.
  while (step > 0.0f && step <= m->accumulator) {
    m->accumulator -= step;
    m->step_counter++;
    // The snapshots are taken in a pass of their own because stepping one object can change
    // another, for example by an impact. Drawing and the fallback below both need the state from
    // before the whole step.
    for (int i = 0; i < m->count; i++) {
      m->objects[i].previous_matrix = m->objects[i].matrix;
      m->objects[i].previous_valid = 1;
    }
    for (int i = 0; i < m->count; i++) {
      if (!m->objects[i].alive) continue;
      step_object(m, i, step);
      // A step that would leave the object's matrix outside the finite numbers keeps the last.
      StreetObject* o = &m->objects[i];
      bool finite = true;
      for (float v : o->matrix.m) finite = finite && std::isfinite(v);
      if (!finite) {
        o->matrix = o->previous_matrix;
        streetobj_axes_from_matrix(o);
        streetobj_matrix_changed(o);
      }
    }
  }
  // Catches objects marked by another object's step after their own turn, and marks that were set
  // when no step ran.
  for (int i = 0; i < m->count; i++)
    if (m->dead[i]) streetobj_remove(m, i);
  return m->count;
}

void streetobj_render_matrix(const StreetObjectManager* m, int index, Mat4* out) {
  // An index outside the records in use draws nothing in particular: the identity.
  if (!m || index < 0 || index >= m->count) {
    mat4_identity(out);
    return;
  }
  const StreetObject* o = &m->objects[index];
  const float* a = o->previous_matrix.m;
  const float* b = o->matrix.m;
  // Elements 12 to 14 of the matrix hold the translation.
  const float dx = b[12] - a[12], dy = b[13] - a[13], dz = b[14] - a[14];
  const float step = sim_get_step_time();
  // A held object, or one that moved farther than the limit in a step, is drawn at its current
  // matrix, so a jump does not show as a glide.
  if (o->previous_valid && !(o->flags & BeingHeld) && dx * dx + dy * dy + dz * dz <= STREETOBJ_INTERPOLATE_DIST2 &&
      step > 0.0f) {
    // The leftover time as a fraction of a step: 0.01 left of a 0.03 step draws a third of the way
    // from the previous matrix to the current one.
    pose_interpolate_kept(&o->still, out, &o->previous_matrix, &o->matrix, m->accumulator / step);
    return;
  }
  *out = o->matrix;
}

void streetobj_register_bodies(StreetObjectManager* m, CollisionWorld* world) {
  if (!m) return;
  m->collision = world;
  for (int i = 0; i < m->count; i++) {
    StreetObject* o = &m->objects[i];
    // Reset before the skip below, so an object without a body in this world does not keep an
    // index into an earlier one. A null world therefore detaches them all.
    o->collider = -1;
    if (!world || !o->alive || m->dead[i]) continue;
    BodyPose pose;
    pose_from_mat4(&pose, &o->matrix);
    // The held bit is not passed on as a collision bit. It takes away PushOutMonsters instead, so
    // a carried object does not carry that bit into the world.
    uint32_t mask = (o->flags & ~BeingHeld) | COLL_BODY;
    if (o->flags & BeingHeld) mask &= ~PushOutMonsters;
    o->collider = collworld_add_body(world, &o->volume, &pose, mask, collider_id(COLLIDER_STREET, i), 0);
  }
}

// Sets the orientation outright, discarding what the two turning operations did. Those change only
// the axes and matrix, so the stored angles do not follow them.
void streetobj_set_angles(StreetObject* o, float x, float y, float z) {
  o->angle_x = x;
  o->angle_y = y;
  o->heading = z;
  rotation_columns(x, y, z, o->axes);
  streetobj_axes_to_matrix(o);
}

// Turns about the object's own axes: z, then the new x, then the new y. From an unturned object
// this gives the same result as rotation_columns. In each pair both new axes are computed before
// either is stored, because each needs the other's old value.
void streetobj_turn_by_angles(StreetObject* o, float x, float y, float z) {
  Vec3* a = o->axes;
  const float cz = std::cos(z), sz = std::sin(z), cx = std::cos(x), sx = std::sin(x), cy = std::cos(y),
              sy = std::sin(y);
  Vec3 first = vec3_add(vec3_scale(a[0], cz), vec3_scale(a[1], sz));
  Vec3 second = vec3_sub(vec3_scale(a[1], cz), vec3_scale(a[0], sz));
  a[0] = first;
  a[1] = second;
  second = vec3_add(vec3_scale(a[1], cx), vec3_scale(a[2], sx));
  Vec3 third = vec3_sub(vec3_scale(a[2], cx), vec3_scale(a[1], sx));
  a[1] = second;
  a[2] = third;
  third = vec3_add(vec3_scale(a[2], cy), vec3_scale(a[0], sy));
  first = vec3_sub(vec3_scale(a[0], cy), vec3_scale(a[2], sy));
  a[2] = third;
  a[0] = first;
  streetobj_axes_to_matrix(o);
}

void streetobj_turn_about_axis(StreetObject* o, float angle, const Vec3* axis) {
  // The axis is given in the object's own frame and taken to the world here. A turn leaves its own
  // axis in place, so small turns about one axis add up and a single turn by the negative sum
  // undoes them, as the sway relies on.
  Vec3 w = vec3_from_frame(*axis, o->axes[0], o->axes[1], o->axes[2]);
  const float len = vec3_length(w);
  // An axis of no usable length has no direction, so the object stays as it is.
  if (len <= 1e-6f) return;
  w = vec3_scale(w, 1.0f / len);
  for (Vec3& a : o->axes) a = rotate_about(a, w, angle);
  streetobj_axes_to_matrix(o);
}

void streetobj_contact_collect(void* collector, int32_t id, const Vec3* point, const Vec3*) {
  StreetContacts* c = (StreetContacts*)collector;
  // A negative id stands for the ground, which has no body index to record.
  if (id < 0) {
    c->ground = 1;
    return;
  }
  if (c->count >= STREETOBJ_MAX_CONTACTS) return;
  // A body is listed once, with its first contact point, so rigid_step delivers one impact per
  // body however many points touch.
  for (int k = 0; k < c->count; k++)
    if (c->bodies[k] == id) return;
  c->bodies[c->count] = id;
  c->points[c->count] = *point;
  c->count++;
}

// Sub-state 1 keeps the idle spin going, 3 whirls a monster and throws it off, 2 slows down again.
// The heading itself is advanced in step_object before this runs.
void streetobj_merry_spin(StreetObjectManager* m, int object) {
  StreetObject* o = &m->objects[object];
  switch (o->sub_state) {
    case 1:
      if (std::fabs(o->spin_speed) < HALF_PI) o->spin_speed += HALF_PI;
      break;
    case 3: {
      const int k = o->spun_monster;
      if (!m->monsters || k < 0 || k >= m->monster_count) {
        o->sub_state = 2;
        break;
      }
      const Vec3 at = streetobj_position(o);
      o->spin_time -= o->spin_interval;
      if (o->spin_time > 0.0f) {
        // Compounds on each think, so the spin gains 2 percent every time until spin_time runs
        // out.
        o->spin_speed *= 1.02f;
        StreetEvent* e = streetobj_push_event(m, STREET_EVENT_MONSTER_HEADING);
        e->object = object;
        e->monster = k;
        e->value = o->heading;
        e = streetobj_push_event(m, STREET_EVENT_MONSTER_PLACE);
        e->object = object;
        e->monster = k;
        e->position[0] = at.x;
        e->position[1] = at.y;
        e->position[2] = at.z;
        break;
      }
      // The throw follows the current heading. A spin of 5 gives 6 along the ground and 7.2
      // upward.
      const float v = o->spin_speed * 1.2f;
      StreetEvent* e = streetobj_push_event(m, STREET_EVENT_MONSTER_VELOCITY);
      e->object = object;
      e->monster = k;
      e->velocity[0] = std::cos(o->heading) * v;
      e->velocity[1] = std::sin(o->heading) * v;
      e->velocity[2] = v * 1.2f;
      e = streetobj_push_event(m, STREET_EVENT_MONSTER_MOVE);
      e->object = object;
      e->monster = k;
      e->name = "React_Ground_Slip_Heavy";
      e = streetobj_push_event(m, STREET_EVENT_MONSTER_HEADING);
      e->object = object;
      e->monster = k;
      e->value = m->monsters[k].heading + STREETOBJ_PI;
      o->spin_speed *= 0.3f;
      o->think_interval = 0.2f;
      o->spin_interval = 0.2f;
      o->blow_cooldown = 2.0f;
      o->sub_state = 2;
      break;
    }
    case 2:
      // Each think takes off 30 percent of the speed per second of spin_interval: at 0.2 that is 6
      // percent. Once it is down to a quarter turn per second, the idle state takes over.
      if (std::fabs(o->spin_speed) <= HALF_PI) o->sub_state = 1;
      else o->spin_speed -= 0.3f * o->spin_speed * o->spin_interval;
      break;
    default: break;
  }
}

void streetobj_kite_release(StreetObject* o) {
  // Released once only; a second call would otherwise restart the climb from the current position.
  if (o->state_bits & STREETOBJ_DONE) return;
  o->state_bits |= STREETOBJ_DONE;
  const Vec3 at = streetobj_position(o);
  o->target[0] = at.x;
  o->target[1] = at.y;
  // The anchor rises straight up, since x and y are its own. From height 20 at speed 4 the climb
  // takes 15 seconds, then `move` marks it dead, or earlier if a monster comes within the response
  // distance.
  o->target[2] = KITE_HEIGHT;
  o->speed = 4.0f;
  o->moving = 1;
  o->response_dist2 = streetobj_response_dist2(o);
}
