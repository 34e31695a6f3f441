// Vehicles as solid bodies: the cached collision volume, the registration in the collision world
// every step, the rigid-body flight with its contacts, the reactions to blows, shots and
// impacts, the wreck, what a monster's throw or meal makes of an ordinary vehicle, and the
// awards.
#include <cmath>
#include <cstdio>

#include "common/data_flag.h"
#include "common/rng.h"
#include "common/trace.h"
#include "military/combat_scoring.h"
#include "military/unit_props.h"
#include "street/traffic.h"
#include "street/traffic_internal.h"

namespace {

// Launch speed given by traffic_wreck_vehicle; the direction is normalised first, so the distance
// to the monster does not change it.
constexpr float WRECK_SPEED = 25.0f;
// Compared with bounce_count, where the first street contact adds 5 and later ones 1. Starting
// from 0 without VEHICLE_LANDED, the 37th contact reaches the limit: 5 + 36 = 41.
constexpr int BOUNCES_TO_EXPLODE = 41;

const char* name_of(const Vehicle* v) { return v->name ? v->name : "?"; }

const ModuleMonsterView* monster_view(const Traffic* t, int32_t monster) {
  return t->monsters && monster >= 0 && monster < t->monster_count ? &t->monsters[monster] : nullptr;
}

// The vehicle's volume placed by its current step matrix, as the collision tests take it.
CollisionBody posed_body(Traffic* t, Vehicle* v) {
  CollisionBody b{};
  traffic_vehicle_volume(t, v, &b.volume);
  pose_from_mat4(&b.pose, &v->matrix);
  return b;
}

// The body's constants (gravity, mass, bounce, friction), held within what a flight can take and
// within +-DATA_DISTANCE_MAX.
float set_number(const void* set, const char* key, float fallback, float lo, float hi) {
  return traffic_number(*(const PropertySet*)set, key, fallback, std::fmax(lo, -DATA_DISTANCE_MAX), std::fmin(hi, DATA_DISTANCE_MAX));
}

// An edible vehicle the monster let go of without eating it flies off to the side with a spin.
void fling(Traffic* t, Vehicle* v, float heading) {
  // Replaces whatever velocity and spin the caller had set with a draw based on the heading.
  // Setting spin_set keeps the drawn spin, and clearing body_ready makes the next
  // traffic_step_body build a new body from it.
  traffic_vehicle_volume(t, v, nullptr);
  rb_launch_draw(heading, &v->velocity, &v->spin);
  v->physics = 1;
  v->spin_set = 1;
  v->body_ready = 0;
  v->path.moving = 0;
  traffic_sound_on(t, v, traffic_prop_text(v->set, "FlyingSound"), 1);
  // An assignment, not an added bit: flags set just before, such as VEHICLE_LANDED, survive only
  // if VEHICLE_FLUNG contains them.
  v->state = VEHICLE_FLUNG;
  v->tick_interval = 0.25f;
}

}  // namespace

RbNumbers traffic_body_numbers(Traffic* t, PropertySet set) {
  // A set is recognised by its data pointer and offset together, so equal contents stored
  // elsewhere count as another set.
  for (int i = 0; i < t->body_set_count; i++)
    if (t->body_sets[i].data == set.data && t->body_sets[i].offset == set.offset) return t->body_set_numbers[i];
  const RbNumbers n = rb_read_numbers(set_number, &set);
  // With the table full the numbers are still returned; they are just read again on each call.
  if (t->body_set_count < TRAFFIC_BODY_SETS) {
    t->body_sets[t->body_set_count] = set;
    t->body_set_numbers[t->body_set_count++] = n;
  }
  return n;
}

// Builds the volume on first use and copies it to out when one is given; a null out just fills the
// cache. Later changes to the shape or the set have no effect while volume_cached stays set, and
// traffic_release alters the kept volume in place.
void traffic_vehicle_volume(Traffic* t, Vehicle* v, BoundingVolume* out) {
  if (!v->volume_cached) {
    Vec3 centre = vec3(0.0f, 0.0f, 0.0f);
    float radius = 1.0f;
    float model_box[6];
    Vec3 lo, hi;
    const int known = v->shape && t->ops.model_bounds_box && t->ops.model_bounds_box(t->ops.ctx, v->shape, &lo, &hi);
    if (known) {
      centre = vec3_scale(vec3_add(lo, hi), 0.5f);
      // Half the box diagonal: corners (-1, -2, 0) and (1, 2, 4) differ by (2, 4, 4), length 6, so
      // the radius is 3 and the centre (0, 0, 2). The model's own sphere may replace both below.
      radius = 0.5f * vec3_length(vec3_sub(hi, lo));
      if (t->ops.model_bounds_sphere) t->ops.model_bounds_sphere(t->ops.ctx, v->shape, &centre, &radius);
      const float box[6] = {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
      for (int k = 0; k < 6; k++) model_box[k] = box[k];
    }
    float box_data[6];
    const float* box = unit_collision_box(v->set, box_data);
    const float collision_radius = traffic_number(v->set, "CollisionRadius", -1.0f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX);
    const int automatic = traffic_flag(v->set, "AutoCollisionBox", 0);
    // Without model bounds the centre and the model box go in as null and the radius stays 1,
    // leaving the set's own properties to shape the volume.
    coll_volume_from_props(&v->volume, known ? &centre : nullptr, radius, box, collision_radius, automatic, nullptr,
                           -1.0f, 0, known ? model_box : nullptr);
    v->volume_cached = 1;
  }
  if (out) *out = v->volume;
}

// Gives each present, visible vehicle a collider for this step. It returns the size of the pool,
// skipped vehicles included, not the number registered.
int32_t traffic_register_bodies(Traffic* t, CollisionWorld* world) {
  if (!t) return 0;
  for (int i = 0; i < t->count; i++) {
    Vehicle* v = &t->vehicles[i];
    // Reset before the skip test, so a removed or hidden vehicle, or any vehicle when there is no
    // world, keeps no index from an earlier step.
    v->collider = -1;
    if (!world || v->mode == VEHICLE_REMOVED || v->hidden) continue;
    // The kept volume goes straight into the table; it is made here the first time.
    if (!v->volume_cached) traffic_vehicle_volume(t, v, nullptr);
    BodyPose pose;
    pose_from_mat4(&pose, &v->matrix);
    // COLL_BODY is set whatever the vehicle's flags say, and BeingHeld never reaches the world.
    // The owner id below carries the pool index, which traffic_contact reads back.
    uint32_t mask = (v->flags & ~(BeingHeld | COLL_BODY)) | COLL_BODY;
    if (v->mode == VEHICLE_HELD) mask &= ~PushOutMonsters;
    v->collider = collworld_add_body(world, &v->volume, &pose, mask, collider_id(COLLIDER_VEHICLE, i), 0);
    if (v->physics) {
      // A body not yet built holds no usable state, so a vehicle just launched is registered
      // without one until traffic_step_body has made it.
      if (v->body_ready) collworld_set_body_user(world, v->collider, &v->body, &v->pose, &v->velocity.x);
    } else if (v->path.moving || v->mode == VEHICLE_HELD) {
      // A driven or held vehicle gets static numbers in the same body record that flight uses.
      // Clearing body_ready forces a full rebuild before it can fly.
      rb_init_static_numbers(&v->body, &v->numbers);
      v->body_ready = 0;
      collworld_set_body_user(world, v->collider, &v->body, nullptr, nullptr);
    }
  }
  return t->count;
}

// Advances one flight step: builds the body if needed, lets rb_step move it and report contacts to
// traffic_contact, then copies the result back. The step matrix is not rebuilt here.
void traffic_step_body(Traffic* t, Vehicle* v, float step) {
  if (!v->body_ready) {
    BoundingVolume volume;
    traffic_vehicle_volume(t, v, &volume);
    float size = coll_volume_radius(&volume);
    // A tiny radius would give a degenerate body, so it falls back to the half extent in x, and to
    // 1 when that is no more than 0.05 too.
    if (size < 0.05f) size = volume.half_extents.x > 0.05f ? volume.half_extents.x : 1.0f;
    rb_init_numbers(&v->body, size, &v->numbers);
    const Vec3 none = vec3(0.0f, 0.0f, 0.0f);
    rb_set_velocity(&v->body, v->spin_set ? &v->spin : &none);
    v->pose = pose_from_axes(v->rotation, v->position);
    v->body_ready = 1;
  }
  // The vehicle's velocity is the master copy between steps, so a launch that writes v->velocity
  // takes effect without touching the body.
  v->body.velocity = v->velocity;
  // The collider index is checked against this vehicle's owner id before use, since the world's
  // table is filled anew by registration; without a world it is -1.
  const int32_t own = t->world ? collworld_body_valid(t->world, v->collider,
                                                      collider_id(COLLIDER_VEHICLE, traffic_index(t, v)), 0)
                               : -1;
  TrafficContact contact{t, v};
  rb_step(t->world, &v->body, &v->pose, own, step, COLL_MONSTER_SPHERE, traffic_contact, &contact);
  v->velocity = v->body.velocity;
  v->rotation[0] = v->pose.x_axis;
  v->rotation[1] = v->pose.y_axis;
  v->rotation[2] = v->pose.z_axis;
  v->position = v->pose.position;
  v->matrix_of_heading = 0;
}

// Called from within rb_step, possibly several times a step. A negative other means the street,
// anything else a body in the world's table. Street contacts count towards a wreck, while a body
// contact marks an ordinary vehicle wrecked at once.
void traffic_contact(void* user, int32_t other, const Vec3* point, const Vec3* normal) {
  const TrafficContact* c = (const TrafficContact*)user;
  Traffic* t = c->traffic;
  Vehicle* v = c->vehicle;
  const int ordinary = v->kind == VEHICLE_ORDINARY && v->mode != VEHICLE_REMOVED;
  if (other < 0) {
    if (trace_on(TRACE_ALL) && v->body.velocity.z > 0.5f && point)
      std::printf("  %s bounced off the street at %.1f %.1f %.1f\n", name_of(v), point->x, point->y, point->z);
    if (!ordinary) return;
    v->bounce_count += (v->state & VEHICLE_LANDED) ? 1 : 5;
    if (v->bounce_count >= BOUNCES_TO_EXPLODE) {
      v->state |= VEHICLE_WRECKED;
      return;
    }
    // The state from before this contact decides the effect; clearing VEHICLE_LANDING_EFFECT
    // afterwards lets it play once. A vehicle already wrecked skips it.
    const uint32_t before = v->state;
    v->state |= VEHICLE_LANDED;
    if ((before & VEHICLE_LANDING_EFFECT) && !(before & VEHICLE_WRECKED)) {
      traffic_effect_on(t, v, traffic_prop_text(v->set, "DamageEffect"));
      v->state &= ~VEHICLE_LANDING_EFFECT;
    }
    return;
  }
  const CollisionWorld* world = t->world;
  if (!world || other >= world->body_count) return;
  const CollisionBody* b = &world->bodies[other];
  const int kind = collider_kind(b->owner), index = collider_index(b->owner);
  if (trace_on(TRACE_ALL) && point)
    std::printf("  %s met %d.%d at %.1f %.1f %.1f\n", name_of(v), kind, index, point->x, point->y, point->z);
  if (ordinary) v->state |= VEHICLE_WRECKED;
  if (kind == COLLIDER_VEHICLE) {
    Vehicle* o = traffic_vehicle(t, index);
    // Both ordinary vehicles in a collision end up wrecked, and no contact event is queued for the
    // pair.
    if (o && o != v && o->mode != VEHICLE_REMOVED && o->kind == VEHICLE_ORDINARY) o->state |= VEHICLE_WRECKED;
    return;
  }
  // Contacts with things other than vehicles are left to the event's receiver, which gets the
  // owner id and the mass. A null normal leaves the default direction (0, 0, 1).
  VehicleEvent* e = vehicle_event_push(&t->events, TRAFFIC_EVENT_CONTACT);
  e->object = traffic_index(t, v);
  e->id = (int32_t)b->owner;
  e->parameter = b->second_id;
  e->name = v->name;
  if (normal) e->direction = *normal;
  if (point) e->position = *point;
  e->value = v->body.mass;
}

// Tests a sphere against the free vehicles and returns how many reacted. Rockets need a known
// monster and must still be standing; a fire truck counts on every blow, though its award is given
// once.
int32_t traffic_apply_blow(Traffic* t, int32_t monster, Vec3 centre, float radius) {
  if (!t) return 0;
  int32_t hits = 0;
  for (int i = 0; i < t->count; i++) {
    Vehicle* v = &t->vehicles[i];
    if (v->mode != VEHICLE_FREE || v->hidden || v->kind == VEHICLE_ROCKET_PART) continue;
    // traffic_wreck_vehicle clears this flag, so a wreck is not struck again by later blows.
    if (v->kind == VEHICLE_ORDINARY && !(v->flags & OnlyHitWithEffNodes)) continue;
    const CollisionBody body = posed_body(t, v);
    Vec3 normal, point, depth;
    if (!coll_body_sphere(&body, &centre, radius, &normal, &point, &depth)) continue;
    switch (v->kind) {
      case VEHICLE_ROCKET:
        if (monster >= 0 && v->state == ROCKET_STANDING) {
          rocket_ignite(t, v, monster);
          hits++;
        }
        break;
      case VEHICLE_FIRE_TRUCK:
        if (monster >= 0) traffic_award(t, v, monster, TRAFFIC_AWARD_SMASHED);
        hits++;
        break;
      case VEHICLE_ORDINARY: hits += traffic_wreck_vehicle(t, v, monster, vec3_sub(centre, v->position)); break;
      default: break;
    }
  }
  return hits;
}

void traffic_vehicle_shot(Traffic* t, int32_t index, Vec3 direction) {
  Vehicle* v = traffic_vehicle(t, index);
  if (!v || v->mode != VEHICLE_FREE || v->hidden || v->kind != VEHICLE_ORDINARY) return;
  // Monster -1 means no award and no knocked state: traffic_vehicle_outcome returns at once and
  // the vehicle just flies along the shot's direction.
  if (traffic_wreck_vehicle(t, v, -1, direction) && trace_on(TRACE_ALL))
    std::printf("  vehicle %d (%s) wrecked by a shot\n", index, name_of(v));
}

void traffic_mark_impact(Traffic* t, int32_t index) {
  Vehicle* v = traffic_vehicle(t, index);
  // Sets the bit without launching, effects or award. A later traffic_wreck_vehicle then returns 0
  // for this vehicle.
  if (v && v->kind == VEHICLE_ORDINARY && v->mode != VEHICLE_REMOVED) v->state |= VEHICLE_WRECKED;
}

int traffic_wreck_vehicle(Traffic* t, Vehicle* v, int32_t monster, Vec3 vector) {
  if (v->state & (VEHICLE_WRECKED | VEHICLE_KNOCKED | VEHICLE_SHUTTLE)) return 0;
  v->state |= VEHICLE_WRECKED;
  v->flags &= ~(Pickupable | OnlyHitWithEffNodes);
  traffic_damage_shape(t, v);
  traffic_stop_effect(t, &v->ambient_effect);
  traffic_effect_on(t, v, traffic_prop_text(v->set, "DamageSound"));
  traffic_effect_on(t, v, traffic_prop_text(v->set, "DamageEffect"));
  const ModuleMonsterView* m = monster_view(t, monster);
  // A monster with a view pushes the vehicle away from itself; the caller's vector counts only
  // without one.
  const Vec3 d = m ? vec3_sub(v->position, m->position) : vector;
  const float length = vec3_length(d);
  if (length < 1e-6f)
    v->velocity = vec3(WRECK_SPEED, WRECK_SPEED, 0.0f);
  else
    v->velocity = vec3(WRECK_SPEED * d.x / length, WRECK_SPEED * d.y / length, std::fabs(WRECK_SPEED * d.z / length));
  v->physics = 1;
  v->spin_set = 0;
  v->body_ready = 0;
  v->path.moving = 0;
  // Comes last because an edible vehicle is flung from here, which must overwrite the velocity and
  // spin settings made above.
  traffic_vehicle_outcome(t, v, monster, 0, m ? m->heading : 0.0f);
  return 1;
}

// Splits on "Edible": such a vehicle is eaten and removed, or flung without an award. Any other is
// scored as smashed and marked knocked, whatever eaten says.
void traffic_vehicle_outcome(Traffic* t, Vehicle* v, int32_t monster, int32_t eaten, float heading) {
  if (monster < 0) return;
  if (traffic_flag(v->set, "Edible", 0)) {
    traffic_forget_zone_slot(t, v);
    if (eaten) {
      traffic_award(t, v, monster, TRAFFIC_AWARD_EATEN);
      // About one meal in five also queues a timer event for the monster. Award and event come
      // before the removal because both read the vehicle's record.
      if (rng_next_float() <= 0.2f) {
        VehicleEvent* e = vehicle_event_push(&t->events, TRAFFIC_EVENT_MONSTER_TIMER);
        e->object = traffic_index(t, v);
        e->monster = monster;
        e->value = 2.0f;
        e->position = v->position;
      }
      traffic_remove_vehicle(t, v);
    } else {
      fling(t, v, heading);
    }
    return;
  }
  traffic_award(t, v, monster, TRAFFIC_AWARD_SMASHED);
  v->flags &= ~Pickupable;
  v->state |= VEHICLE_KNOCKED;
  v->knock_countdown = 5.0f;
  v->tick_interval = 0.5f;
  v->bounce_count = 0;
}

void traffic_award(Traffic* t, Vehicle* v, int32_t monster, int32_t category) {
  // One award per vehicle, whatever the category: the first caller wins.
  if (v->awarded) return;
  v->awarded = 1;
  VehicleEvent* e = vehicle_event_push(&t->events, TRAFFIC_EVENT_AWARD);
  e->object = traffic_index(t, v);
  e->monster = monster;
  e->parameter = category;
  e->name = v->name;
  e->a = (float)traffic_whole(v->set, "Health", 0);
  e->b = (float)traffic_whole(v->set, "Energy", 0);
  e->value = (float)traffic_whole(v->set, "Points", 0);
  e->position = v->position;
  if (t->units && monster >= 0) {
    // The military scoring is credited even when the queue is full and e is the scratch record; id
    // 1 tells the receiver that it was.
    units_award_from_props(t->units, (unsigned)monster, v->set, (unsigned)category);
    e->id = 1;
  }
}
