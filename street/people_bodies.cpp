// Blows on people, flying people and their collision bodies. A monster's blow launches the
// people around it as rigid bodies (children knock a ground-attacking monster down instead), a
// thrown person flies the same way, and every step each person registers its sphere in the
// collision world so that monsters, vehicles and other bodies meet it.
#include <cmath>
#include <cstring>

#include "common/rng.h"
#include "street/people.h"
#include "street/people_internal.h"
#include "world/collision.h"

namespace {

constexpr float BLOW_RADIUS = 2.0f;  // "CollisionRadius" of blows and the flying body
constexpr float BODY_RADIUS = 1.0f;  // of the registered sphere

// A launch, the ambient and challenge effects stopped and "PickedUp", in the kind's order.
void knock_flying(People* m, int index, float heading) {
  Person* p = person_at(m, index);
  switch (p->kind) {
    case PERSON_WALKER:
      people_launch(m, index, heading);
      person_set_anim(m, p, "PickedUp", 0, 1);
      people_stop_pick_effects(m, p);
      break;
    case PERSON_STATIONARY:
      people_stationary_pick_effects(m, index);
      person_set_anim(m, p, "PickedUp", 0, 1);
      people_stop_pick_effects(m, p);
      people_launch(m, index, heading);
      break;
    case PERSON_TOURIST:
      person_set_anim(m, p, "PickedUp", 0, 1);
      people_stop_pick_effects(m, p);
      people_launch(m, index, heading);
      break;
    case PERSON_BAND:
      people_launch(m, index, heading);
      m->band_playing = 1;
      people_stop_pick_effects(m, p);
      person_set_anim(m, p, "PickedUp", 0, 1);
      break;
    default:
      people_launch(m, index, heading);
      people_stop_pick_effects(m, p);
      person_set_anim(m, p, "PickedUp", 0, 1);
      break;
  }
}

// Whether a person inside the blow is knocked flying.
bool blown(const Person* p) {
  switch (p->kind) {
    case PERSON_WINDOW: return p->state == 7;
    case PERSON_RUNNER:
    case PERSON_BAND: return p->state != 16;
    case PERSON_WALKER: return p->state != 6;
    case PERSON_STATIONARY: return p->state != 2;
    case PERSON_TOURIST: return p->state != 4 && !p->child;
    case PERSON_MIME:
    case PERSON_GUARD: return p->state != 8;
    default: return false;
  }
}

// The body's constants (gravity, mass, bounce, friction), held within what a flight can take and
// within +-DATA_DISTANCE_MAX: finite.
float number_of(const void* person, const char* key, float fallback, float lo, float hi) {
  return person_number((const Person*)person, key, fallback, std::fmax(lo, -DATA_DISTANCE_MAX), std::fmin(hi, DATA_DISTANCE_MAX));
}

}  // namespace

void person_read_body_numbers(Person* p) {
  p->numbers = rb_read_numbers(number_of, p);
  p->body_radius = person_number(p, "CollisionRadius", BODY_RADIUS, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX);
  p->blow_radius = person_number(p, "CollisionRadius", BLOW_RADIUS, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX);
}

int people_apply_blow(People* m, int monster, const float* centre, float radius, float heading,
                      const char* attack_name) {
  if (!m || !centre) return 0;
  m->blow_monster = monster;
  int launched = 0;
  for (int i = 0; i < m->count; i++) {
    const Person* p = person_at(m, i);
    if (p->mode != PERSON_FREE) continue;
    const float r = p->blow_radius;
    const float dx = p->position.x - centre[0], dy = p->position.y - centre[1], dz = p->position.z + 1.0f - centre[2];
    if (!((r + radius) * (r + radius) >= dx * dx + dy * dy + dz * dz)) continue;
    if (p->kind == PERSON_CHILD) {
      if (attack_name && std::strncmp(attack_name, "Ground", 6) == 0) {
        const Vec3 knock = vec3(0.0f, -20.0f, 30.0f);
        people_queue(m, PEOPLE_EVENT_KNOCK_DOWN, -1, 1, nullptr, &knock, 0.0f);
      }
      continue;
    }
    if (!blown(p)) continue;
    knock_flying(m, i, heading);
    launched++;
  }
  m->blow_monster = 0;
  return launched;
}

void people_launch(People* m, int index, float heading) {
  Person* p = people_get(m, index);
  if (!p) return;
  Vec3 velocity;
  rb_launch_draw(heading / 57.295776f, &velocity, &p->spin);
  p->launch_velocity[0] = velocity.x;
  p->launch_velocity[1] = velocity.y;
  p->launch_vertical = velocity.z;

  p->position = vec3(p->world.m[12], p->world.m[13], p->world.m[14]);
  p->world_of_heading = 0;
  p->path_active = 0;
  p->flags &= ~BeingHeld;
  p->mode = PERSON_FLYING;
  rb_init_numbers(&p->body, p->blow_radius, &p->numbers);
  rb_set_velocity(&p->body, &p->spin);
  p->body.velocity = vec3(p->launch_velocity[0], p->launch_velocity[1], p->launch_vertical);
  pose_from_mat4(&p->pose, &p->world);
  if (const char* sound = person_text(p, "Sound|FlyingSound"))
    people_queue(m, PEOPLE_EVENT_SOUND, index, 1, sound, &p->position, 1.0f);
  switch (p->kind) {
    case PERSON_WINDOW: p->state = 22; break;
    case PERSON_RUNNER:
      p->state = 16;
      p->tick_interval = 0.5f;
      break;
    case PERSON_WALKER:
    case PERSON_STATIONARY:
      p->state = p->kind == PERSON_WALKER ? 6 : 2;
      p->tick_interval = 1.0f;
      break;
    case PERSON_TOURIST:
      p->state = 4;
      p->tick_interval = 3.0f;
      break;
    case PERSON_MIME:
      p->state = 8;
      p->tick_interval = 1.0f;
      p->tick_time = 0.0f;
      break;
    case PERSON_BAND: p->state = 16; break;
    case PERSON_GUARD: p->state = 8; break;
    default: break;
  }
}

void people_fly_step(People* m, int index, float dt) {
  Person* p = person_at(m, index);
  CollisionWorld* world = m->collision;
  int32_t own = -1;
  if (world) own = collworld_body_valid(world, p->body_id, collider_id(COLLIDER_PERSON, index), 0);
  if (own < 0) world = nullptr;
  PeopleContact context = {m, index};
  rb_step(world, &p->body, &p->pose, own, dt, COLL_MONSTER_SPHERE, people_contact_cb, &context);
  p = person_at(m, index);
  pose_to_mat4(&p->pose, &p->world);
  p->position = p->pose.position;
  p->world_of_heading = 0;
  p->launch_velocity[0] = p->body.velocity.x;
  p->launch_velocity[1] = p->body.velocity.y;
  p->launch_vertical = p->body.velocity.z;
}

void people_register_bodies(People* m, CollisionWorld* world) {
  if (!m) return;
  m->collision = world;
  for (int i = 0; i < m->count; i++) {
    Person* p = person_at(m, i);
    p->body_id = -1;
    if (!world || p->mode == PERSON_GONE) continue;
    const float r = p->body_radius;
    BoundingVolume volume;
    const Vec3 centre = vec3(0.0f, 0.0f, r * 0.5f);
    coll_make_sphere(&volume, &centre, r);
    BodyPose pose;
    pose_from_mat4(&pose, &p->world);
    p->body_id = collworld_add_body(world, &volume, &pose, p->flags | COLL_BODY, collider_id(COLLIDER_PERSON, i), 0);
    if (p->body_id < 0) continue;
    if (p->mode == PERSON_FLYING) {
      // No velocity record: a body striking this one writes three floats there, over a person record's first fields.
      collworld_set_body_user(world, p->body_id, &p->body, &p->pose, nullptr);
    } else if (p->mode == PERSON_HELD || (p->mode == PERSON_FREE && p->path_active)) {
      rb_init_static_numbers(&p->body, &p->numbers);
      collworld_set_body_user(world, p->body_id, &p->body, nullptr, nullptr);
    }
  }
}
