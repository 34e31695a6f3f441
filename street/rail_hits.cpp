// Rail objects as solid things: their cached collision volume and their bodies in the collision
// world each step, monsters' blows and touches, impacts, the contacts of a falling object with
// other bodies and the street, and the award for wrecking one.
#include <cmath>
#include <cstdio>

#include "common/data_flag.h"
#include "common/trace.h"
#include "military/combat_scoring.h"
#include "military/unit_props.h"
#include "street/rail.h"
#include "street/rail_internal.h"

namespace {

// Turns blows, touches and collisions into state changes and events. A blow is tested as a sphere
// against the objects and goes through rail_hit to the reaction of the object's kind. Apart from
// that, rail_register_bodies enters the objects in the collision world, and the rigid-body step of
// a falling object calls back rail_contact, which reacts to other bodies and to the street. Both
// ways use the volume cached in the object. The awarded flag and the two direction latches are
// shared by the paths that pay, so registration has to come before the step but awards may come
// from either side.
constexpr float RUN_OVER_HEIGHT = 2.0f;     // a monster lying on the elevated track
constexpr float KNOCK_AWAY_SPEED = 25.0f;
constexpr float STRUCK_THINK = 0.375f;
constexpr float KNOCKED_THINK = 0.5f;
constexpr int BOUNCES_TO_STRIKE = 40;
constexpr float BOUNCE_TRACE_SPEED = 0.5f;

// The same four kinds that rail_hit has a reaction for, so controllers and background trains are
// not counted as struck.
bool struck_kind(const RailObject* o) {
  return o->kind == RAIL_ELEVATED_CAR || o->kind == RAIL_SUBWAY_CAR || o->kind == RAIL_CABLE_CAR ||
         o->kind == RAIL_FREIGHTER;
}

// Must pick the same latch as rail_release, which works it out for itself: 0 toward -x, 1
// otherwise.
int latch_of(const RailObject* car) { return (car->rail_flags & RAIL_CAR_TOWARD_MINUS_X) ? 0 : 1; }

// The three events of a monster run over: thrown, knocked down and hurt.
void run_over(Rail* rail, RailObject* car, int32_t monster, float damage) {
  // The throw follows the car's way along x; the sideways -20 and the upward 30 are the same in
  // both directions.
  const float vx = (car->rail_flags & RAIL_CAR_TOWARD_MINUS_X) ? -10.0f : 10.0f;
  rail_knock_monster(rail, car, monster, vec3(vx, -20.0f, 30.0f), damage);
}

void stop_ambient_effect(Rail* rail, RailObject* o) {
  if (o->ambient_effect < 0) return;
  rail_stop_effect(rail, o, o->ambient_effect);
  // Marks the effect as gone, so a second call returns at the top.
  o->ambient_effect = -1;
}

void hit_elevated_car(Rail* rail, RailObject* car, const ModuleMonsterView* m, int32_t monster, int32_t contact) {
  if (!contact) rail_effect_here(rail, car, rail_template_text(car, "DamageEffect"));
  // Both bits have to be set, hence the comparison with the whole mask below; a plain non-zero
  // test would also pass a car with one of them.
  const uint32_t fast_runner = RAIL_CAR_RUNS_OVER | RAIL_CAR_FAST;
  if (car->state == RAIL_CAR_RUNNING && m->position.z > RUN_OVER_HEIGHT && (car->rail_flags & fast_runner) == fast_runner &&
      (rail_monster_move_has(m, "Ground") || rail_monster_move_has(m, "Faceup")))
    run_over(rail, car, monster, rail_number(car, "Damage", 20.0f, -RAIL_GAIN_MAX, RAIL_GAIN_MAX));
  // A touch ends here: it can run a monster over, but the award and the chain damage need a blow.
  if (contact) return;
  const int latch = latch_of(car);
  // The latch closes even when rail_award refuses a car that was paid for before. The chain is
  // damaged whether or not there was an award.
  if (car->int_a <= 1 && !rail->award_latch[latch]) {
    rail_award(rail, car, monster);
    rail->award_latch[latch] = 1;
  }
  rail_chain_damage(rail, car);
}

void hit_subway_car(Rail* rail, RailObject* car, const ModuleMonsterView* m, int32_t monster, int32_t contact) {
  const uint32_t fast_engine = (uint32_t)RAIL_SUBWAY_ENGINE | (uint32_t)RAIL_CAR_FAST;
  if (car->state == 1 && (car->rail_flags & fast_engine) == fast_engine && rail_monster_move_has(m, "Ground"))
    run_over(rail, car, monster, rail_number(car, "DamageCollide", 5.0f, -RAIL_GAIN_MAX, RAIL_GAIN_MAX));
  // An engine can run monsters over but takes no damage itself. RAIL_SUBWAY_HIT, set at the end,
  // makes later blows on the same car stop here.
  if (contact || (car->rail_flags & (RAIL_SUBWAY_ENGINE | RAIL_SUBWAY_HIT))) return;
  rail_damage_shape(rail, car);
  if (!(car->rail_flags & RAIL_SUBWAY_HIT_EFFECT)) {
    rail_effect_here(rail, car, rail_text(car, "HitEffect"));
    if (!(car->rail_flags & RAIL_SUBWAY_TANKER)) rail_award(rail, car, monster);
    car->rail_flags |= RAIL_SUBWAY_HIT_EFFECT;
  }
  if (car->rail_flags & RAIL_SUBWAY_TANKER) {
    car->float_a = 0.75f;
    car->think_interval = 0.75f;
    // Leaving state 1 also matters to rail_arrival, which removes a subway car at the end of its
    // run in that state alone.
    car->state = 2;
  }
  car->rail_flags |= RAIL_SUBWAY_HIT;
}

void hit_cable_car(Rail* rail, RailObject* car, const ModuleMonsterView* m, int32_t monster) {
  // The knock below sets RAIL_CABLE_KNOCKED, so a second hit, or one on a car already thrown from
  // a hand, changes nothing.
  if (car->state & (RAIL_CABLE_STRUCK | RAIL_CABLE_KNOCKED)) return;
  car->think_interval = STRUCK_THINK;
  car->flags &= ~(Pickupable | OnlyHitWithEffNodes);
  rail_damage_shape(rail, car);
  stop_ambient_effect(rail, car);
  rail_effect_here(rail, car, rail_text(car, "DamageSound"));
  rail_effect_here(rail, car, rail_text(car, "DamageEffect"));
  // Knocked away from the monster.
  const float v = (car->position.z - m->position.z) / 5.0f;
  // The height difference counts for a fifth and its size is used, so the car is not thrown
  // downward. Since d includes the reduced height, the speed comes out at 25: with dx 3, dy 0 and
  // a height difference of 20, v is 4, d is 5 and the velocity is (15, 0, 20).
  const float dx = car->position.x - m->position.x, dy = car->position.y - m->position.y;
  const float d = std::sqrt(dx * dx + dy * dy + v * v);
  // With the two at the same point there is no direction to scale, so the car goes along +x and
  // the division by zero is avoided.
  const Vec3 velocity =
      d < 1e-6f ? vec3(KNOCK_AWAY_SPEED, 0.0f, 0.0f) : vec3_scale(vec3(dx, dy, std::fabs(v)), KNOCK_AWAY_SPEED / d);
  rail_start_fall(car, velocity, vec3(0.0f, 0.0f, 0.0f), 0);
  car->flags &= ~Pickupable;
  car->state |= RAIL_CABLE_KNOCKED;
  car->think_interval = KNOCKED_THINK;
  car->bounces = 0;
  rail_award(rail, car, monster);
}

void hit_freighter(Rail* rail, RailObject* ship, int32_t monster) {
  if (ship->state > 2) return;
  ship->flags &= ~(Pickupable | OnlyHitWithEffNodes);
  rail_damage_shape(rail, ship);
  stop_ambient_effect(rail, ship);
  rail_effect_here(rail, ship, rail_template_text(ship, "DamageSound"));
  // Neither attached nor recorded, so the effect stays where the ship was hit while the ship moves
  // on.
  rail_start_effect(rail, ship, rail_template_text(ship, "DamageEffect"), ship->position, ship->rotation[1], 0, 0);
  rail_award(rail, ship, monster);
  // From here rail_freighter_think runs the sinking, and rail_freighter_arrival stops turning the
  // ship round and sounding its horn.
  ship->state = RAIL_SHIP_SINKING;
}

// An elevated car's first touch of the street after its fall.
void elevated_on_street(Rail* rail, RailObject* car) {
  // A non-zero marker means the street was met before, so later bounces do not repeat the effects.
  if (car->street_marker != 0.0f) return;
  car->street_marker = 0.25f;
  rail_damage_shape(rail, car);
  rail_effect_here(rail, car, rail_template_text(car, "PickupSound"));
  rail_effect_here(rail, car, rail_template_text(car, "DamageEffect"));
  car->rail_flags |= RAIL_CAR_TOUCHED_STREET;
  // A car already crashing or exploding keeps its state, so an explosion is not set back to a
  // crash.
  if (car->state != RAIL_CAR_CRASHING && car->state != RAIL_CAR_EXPLODING) car->state = RAIL_CAR_CRASHING;
}

void cable_car_on_street(RailObject* car) {
  car->think_interval = STRUCK_THINK;
  // The first touch counts 5 and later ones 1. From 0 the count is 5, 6, 7 and so on, reaching 40
  // at touch 36; touch 37 makes it 41 and sets RAIL_CABLE_STRUCK.
  car->bounces += (car->state & RAIL_CABLE_BOUNCED) ? 1 : 5;
  car->state |= car->bounces > BOUNCES_TO_STRIKE ? RAIL_CABLE_STRUCK : RAIL_CABLE_BOUNCED;
}

}  // namespace

void rail_knock_monster(Rail* rail, RailObject* car, int32_t monster, Vec3 velocity, float damage) {
  VehicleEvent* e = rail_event(rail, RAIL_EVENT_MONSTER_VELOCITY, car);
  e->monster = monster;
  e->a = velocity.x;
  e->b = velocity.y;
  e->c = velocity.z;
  e = rail_event(rail, RAIL_EVENT_KNOCK_DOWN, car);
  e->monster = monster;
  e->parameter = RAIL_KNOCK_DOWN_KIND;
  e = rail_event(rail, RAIL_EVENT_MONSTER_HEALTH, car);
  e->monster = monster;
  // Health events carry a change, so a damage of 20 goes out as -20.
  e->value = -damage;
}

float* rail_collision_box(PropertySet set, float out[6]) { return unit_collision_box(set, out); }

// Fills the object's volume while volume_ready is 0 and afterwards hands out the kept one, which
// is how the sphere made by rail_release survives later calls. A null `out` just makes sure the
// volume exists.
void rail_collision_volume(Rail* rail, RailObject* o, BoundingVolume* out) {
  if (!o->volume_ready) {
    Vec3 centre = vec3(0.0f, 0.0f, 0.0f);
    float radius = 1.0f;
    float model_box[6];
    Vec3 lo, hi;
    const bool known = o->shape && rail->ops.model_bounds_box && rail->ops.model_bounds_box(rail->ops.ctx, o->shape, &lo, &hi);
    if (known) {
      centre = vec3_scale(vec3_add(lo, hi), 0.5f);
      // Half the diagonal: a model box of 6 by 4 by 12 has a diagonal of 14 and gets radius 7. The
      // model's own sphere, where that lookup exists, is asked next and can replace both values.
      radius = 0.5f * vec3_length(vec3_sub(hi, lo));
      if (rail->ops.model_bounds_sphere) rail->ops.model_bounds_sphere(rail->ops.ctx, o->shape, &centre, &radius);
      const float box[6] = {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
      for (int k = 0; k < 6; k++) model_box[k] = box[k];
    }
    float template_data[6], placement_data[6];
    const float* template_box = nullptr;
    // The -1 stands for no radius given, as the null pointer does for a box.
    float template_radius = -1.0f;
    int template_auto = 0;
    if (o->template_set.offset) {
      template_box = rail_collision_box(o->template_set, template_data);
      rail_find_number(o->template_set, "CollisionRadius", &template_radius, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX);
      template_auto = rail_find_flag(o->template_set, "AutoCollisionBox", 0);
    }
    const float* placement_box = nullptr;
    float placement_radius = -1.0f;
    int placement_auto = 0;
    if (o->placement_set.offset) {
      placement_box = rail_collision_box(o->placement_set, placement_data);
      placement_radius = props_find_distance(o->placement_set, "CollisionRadius", -1.0f);
      placement_auto = props_find_flag(o->placement_set, "AutoCollisionBox", 0);
    }
    // The model box is passed on when the model's bounds are known and as null otherwise, because
    // its array is then unset.
    coll_volume_from_props(&o->volume, known ? &centre : nullptr, radius, template_box, template_radius, template_auto,
                           placement_box, placement_radius, placement_auto, known ? model_box : nullptr);
    o->volume_ready = 1;
  }
  if (out) *out = o->volume;
}

int32_t rail_apply_blow(Rail* rail, int32_t monster, Vec3 centre, float radius) {
  if (!rail) return 0;
  int32_t struck = 0;
  for (int i = 0; i < rail->count; i++) {
    RailObject* o = &rail->objects[i];
    // The stamp is the step count plus one, so a stamp of 0 matches no count from 0 up. An object
    // struck in step 7 holds 8 and is passed over for the rest of that step, whichever monster
    // strikes.
    if (o->mode != RAIL_FREE || o->invisible || !struck_kind(o) || o->hit_stamp == rail->step_counter + 1) continue;
    // A body made for this test alone, so a blow lands whether or not the object is in the
    // collision world.
    CollisionBody body{};
    rail_collision_volume(rail, o, &body.volume);
    pose_from_mat4(&body.pose, &o->matrix);
    body.mask = (o->flags & ~(BeingHeld | COLL_BODY)) | COLL_BODY;
    body.owner = collider_id(COLLIDER_RAIL, i);
    body.second_id = -1;
    Vec3 normal, point, depth;
    if (!coll_body_sphere(&body, &centre, radius, &normal, &point, &depth)) continue;
    rail_hit(rail, o, monster, 0);
    // Stamped and counted even when the kind's reaction turned the hit down.
    o->hit_stamp = rail->step_counter + 1;
    struck++;
  }
  return struck;
}

void rail_hit(Rail* rail, RailObject* o, int32_t monster, int32_t contact) {
  // The range check here is what lets the reactions use the monster's entry without checking it
  // again.
  if (!rail || !o || monster < 0 || monster >= rail->monster_count) return;
  const ModuleMonsterView* m = &rail->monsters[monster];
  switch (o->kind) {
    case RAIL_ELEVATED_CAR: hit_elevated_car(rail, o, m, monster, contact); break;
    case RAIL_SUBWAY_CAR: hit_subway_car(rail, o, m, monster, contact); break;
    // The contact argument is not handed on for cable cars and freighters, so a touch wrecks them
    // just as a blow does.
    case RAIL_CABLE_CAR: hit_cable_car(rail, o, m, monster); break;
    case RAIL_FREIGHTER: hit_freighter(rail, o, monster); break;
    default: break;
  }
}

void rail_mark_impact(Rail* rail, int32_t index) {
  RailObject* o = rail_get(rail, index);
  if (o && o->mode == RAIL_FREE) rail_impact_object(o);
}

void rail_impact_object(RailObject* o) {
  if (o->kind == RAIL_CABLE_CAR) {
    o->think_interval = STRUCK_THINK;
    // Added to the bits already there, so a knocked car stays marked as knocked.
    o->state |= RAIL_CABLE_STRUCK;
  } else if (o->kind == RAIL_ELEVATED_CAR && o->state != RAIL_CAR_CRASHING && o->state != RAIL_CAR_EXPLODING) {
    rail_knock_off(o);
  }
}

int32_t rail_register_bodies(Rail* rail, CollisionWorld* world) {
  if (!rail) return 0;
  for (int i = 0; i < rail->count; i++) {
    RailObject* o = &rail->objects[i];
    // Cleared before any skip, so an object left out this time does not keep the index of an
    // earlier body.
    o->collider = -1;
    const bool controller = o->kind == RAIL_ELEVATED_CONTROLLER || o->kind == RAIL_SUBWAY_CONTROLLER ||
                            o->kind == RAIL_CABLE_CONTROLLER;
    if (!world || o->mode == RAIL_REMOVED || o->invisible || controller) continue;
    // The kept volume goes straight into the table; it is made here the first time.
    if (!o->volume_ready) rail_collision_volume(rail, o, nullptr);
    BodyPose pose;
    pose_from_mat4(&pose, &o->matrix);
    uint32_t mask = (o->flags & ~(BeingHeld | COLL_BODY)) | COLL_BODY;
    // A car in the hand must not push monsters away, the one holding it included.
    if (o->mode == RAIL_HELD) mask &= ~(BeingHeld | PushOutMonsters);
    o->collider = collworld_add_body(world, &o->volume, &pose, mask, collider_id(COLLIDER_RAIL, i), 0);
    // Objects moved by a run, a path or a hand count as static for the collision world: they are
    // given a body but no pose or velocity to write back.
    if (o->motion == RAIL_MOTION_RUN || o->motion == RAIL_MOTION_PATH || o->motion == RAIL_MOTION_HELD) {
      // A static body is never written by the collision world, so one made before is kept.
      if (!o->body_static) {
        rb_init_static_numbers(&o->body, &o->numbers);
        o->body_static = 1;
      }
      // The static numbers are of no use for a fall, so step_fall has to set the body up afresh.
      o->body_ready = 0;
      collworld_set_body_user(world, o->collider, &o->body, nullptr, nullptr);
    } else if (o->motion == RAIL_MOTION_FALL && o->body_ready) {
      collworld_set_body_user(world, o->collider, &o->body, &o->body_pose, &o->velocity.x);
    }
  }
  return rail->count;
}

// Called back from rb_step in step_fall. `other` is a body's index in the collision world, or
// negative for the street.
void rail_contact(void* user, int32_t other, const Vec3* point, const Vec3* normal) {
  RailContact* c = (RailContact*)user;
  Rail* rail = c->rail;
  RailObject* o = c->object;
  if (o->mode == RAIL_REMOVED) return;
  const char* name = o->name ? o->name : "?";
  if (other >= 0) {
    CollisionWorld* world = rail->world;
    if (!world || other >= world->body_count) return;
    const CollisionBody* b = &world->bodies[other];
    const int kind = collider_kind(b->owner), index = collider_index(b->owner);
    if (trace_on(TRACE_ALL)) std::printf("  %s met %d.%d at %.1f %.1f %.1f\n", name, kind, index, point->x, point->y, point->z);
    // Comes before the filters below, so meeting a building still counts as an impact for a car
    // whose contact event is then held back.
    rail_impact_object(o);
    if (kind == COLLIDER_BUILDING && (o->rail_flags & RAIL_CAR_TOUCHED_STREET)) return;
    if (kind == COLLIDER_RAIL) {
      RailObject* hit = rail_get(rail, index);
      // Two rail objects that meet are both marked and no contact event is sent. One in a hand is
      // left as it is.
      if (hit && hit != o && hit->mode == RAIL_FREE) rail_impact_object(hit);
      return;
    }
    VehicleEvent* e = rail_event(rail, RAIL_EVENT_CONTACT, o);
    e->id = (int32_t)b->owner;
    e->parameter = b->second_id;
    e->name = o->name;
    e->position = *point;
    e->direction = *normal;
    e->value = o->body.mass;
    return;
  }
  if (trace_on(TRACE_ALL) && o->body.velocity.z > BOUNCE_TRACE_SPEED)
    std::printf("  %s bounced off the street at %.1f %.1f %.1f\n", name, point->x, point->y, point->z);
  if (o->kind == RAIL_CABLE_CAR) cable_car_on_street(o);
  else if (o->kind == RAIL_ELEVATED_CAR) elevated_on_street(rail, o);
}

void rail_award(Rail* rail, RailObject* o, int32_t monster) {
  // The flag belongs to the object, so a cable car paid for when knocked loose is not paid for
  // again by another path.
  if (!rail || !o || o->awarded) return;
  o->awarded = 1;
  VehicleEvent* e = rail_event(rail, RAIL_EVENT_AWARD, o);
  e->monster = monster;
  e->parameter = RAIL_AWARD_CATEGORY;
  e->name = o->name;
  e->value = (float)rail_template_whole(o, "Points", 0);
  e->a = rail_template_number(o, "Health", 0.0f, -RAIL_GAIN_MAX, RAIL_GAIN_MAX);
  e->b = rail_template_number(o, "Energy", 0.0f, -RAIL_GAIN_MAX, RAIL_GAIN_MAX);
  if (rail->units) {
    units_award_from_props(rail->units, (unsigned)monster, o->template_set, RAIL_AWARD_CATEGORY);
    // The event starts zeroed, so an id of 1 tells its reader that the award has been passed to
    // the units, and 0 that it has not.
    e->id = 1;
  }
}
