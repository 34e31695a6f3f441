/*
 * Takes a blow's sphere, tests it against the standing huts and carries the struck ones through
 * their flight. The people module's slot decides which stage a hut is in, so huts_hit_sphere
 * reports a hit there and huts_update acts on the state it reads back. The hut's velocity links
 * the two: the hit passes it to people_hit_guard_hut, the launch copies it into the rigid body,
 * and each flight step writes it back. huts_register_bodies leaves the collision world in the
 * scene, where huts_update looks for it.
 */
#include "street/guard_huts.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/trace.h"
#include "model/instance.h"
#include "street/people.h"
#include "world/collision.h"
#include "world/rigid_body.h"
#include "world/world_files.h"
#include "world/world_scene.h"

namespace {

enum { SLOT_STANDING = 0, SLOT_KNOCKED_OFF = 1, SLOT_REMOVED = 2 };

// The hut model's bounding sphere in model space; 0 when the model has bounds. Looked up once
// and kept on the hut.
int hut_bounds(const WorldScene* scene, GuardHut* h, Vec3* centre, float* radius) {
  // bounds_known is 0 before the lookup, 1 when bounds were found and -1 when the lookup failed. A
  // scene without world files returns before the mark is set, so a later call tries again.
  if (!h->bounds_known) {
    if (!scene->world_files) return -1;
    const char* shape = props_find_string(h->set, "Shape|Shape");
    h->bounds_known = -1;
    if (shape && std::strcmp(shape, "StringNotFound") != 0 &&
        model_bounds_sphere(&scene->world_files->models, shape, &h->bounds_centre, &h->bounds_radius) == 0)
      h->bounds_known = 1;
  }
  if (h->bounds_known < 0) return -1;
  *centre = h->bounds_centre;
  *radius = h->bounds_radius;
  return 0;
}

ModelInstance* hut_instance(WorldScene* scene, const GuardHut* h) {
  InstanceTable* t = &scene->render.models;
  if (!t->instances || h->instance < 0 || h->instance >= t->instance_count) return nullptr;
  return &t->instances[h->instance];
}

// The matrix is column by column with the translation in elements 12 to 14. Without rotation, a
// translation of (10, 0, 0) takes (0, 0, 2) to (10, 0, 2).
Vec3 transform_point(const Mat4* m, const Vec3* p) {
  const float* a = m->m;
  return {a[0] * p->x + a[4] * p->y + a[8] * p->z + a[12], a[1] * p->x + a[5] * p->y + a[9] * p->z + a[13],
          a[2] * p->x + a[6] * p->y + a[10] * p->z + a[14]};
}

int people_present(const WorldScene* scene) { return scene->people != nullptr; }

}  // namespace

void huts_register_bodies(WorldScene* scene, CollisionWorld* world) {
  scene->collision_world = world;
  for (int i = 0; i < scene->hut_count && i < WORLD_MAX_HUTS; i++) {
    GuardHut* h = &scene->huts[i];
    // Cleared before the checks, so a hut skipped below doesn't keep a body index from an earlier
    // registration.
    h->body = -1;
    const ModelInstance* inst = hut_instance(scene, h);
    Vec3 centre;
    float radius;
    if (!world || !h->hut || !inst || inst->hidden || hut_bounds(scene, h, &centre, &radius) != 0) continue;
    BoundingVolume volume;
    coll_make_sphere(&volume, &centre, radius);
    BodyPose pose;
    pose_from_mat4(&pose, &inst->world_matrix);
    h->body = collworld_add_body(world, &volume, &pose, COLL_BODY, collider_id(COLLIDER_HUT, i), 0);
    // A hut that is already in flight when bodies are registered gets its motion attached to the
    // new body.
    if (h->launched && h->body >= 0) collworld_set_body_user(world, h->body, &h->rigid_body, &h->pose, h->velocity);
  }
}

int huts_hit_sphere(WorldScene* scene, const float* centre, float radius, PropertySet* out, int max) {
  if (!people_present(scene) || !centre) return 0;
  int listed = 0;
  for (int i = 0; i < scene->hut_count && i < WORLD_MAX_HUTS; i++) {
    GuardHut* h = &scene->huts[i];
    if (!h->hut || h->people_slot < 0) continue;
    if (people_prop_slot_state(scene->people, h->people_slot) != SLOT_STANDING) continue;
    Vec3 local;
    float hut_radius;
    if (hut_bounds(scene, h, &local, &hut_radius) != 0) {
      // With a centre 2 above the hut's origin and a radius of 2, this sphere spans heights 0 to
      // 4.
      local = {0.0f, 0.0f, HUT_DEFAULT_CENTRE_Z};
      hut_radius = HUT_DEFAULT_RADIUS;
    }
    const ModelInstance* inst = hut_instance(scene, h);
    Vec3 at = inst ? transform_point(&inst->world_matrix, &local)
                   : Vec3{h->position[0] + local.x, h->position[1] + local.y, h->position[2] + local.z};
    float d[3] = {centre[0] - at.x, centre[1] - at.y, centre[2] - at.z};
    float distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (distance > hut_radius + radius) continue;
    // Away from the blow: the direction from the hut to the blow's centre.
    float u[3] = {0.0f, 0.0f, 1.0f};
    // With coinciding centres there is no direction to divide out, so u stays straight up.
    if (distance > 0.000001f)
      for (int k = 0; k < 3; k++) u[k] = d[k] / distance;
    people_hit_guard_hut(scene->people, h->people_slot, u, h->velocity);
    if (trace_on(TRACE_ALL))
      std::printf("  a guard's hut hit: %d points, flying at %.1f %.1f\n", props_find_whole(h->set, "Points", 0),
                  h->velocity[0], h->velocity[1]);
    // Huts beyond max are still knocked off, just not listed, so the result can be lower than the
    // number hit.
    if (out && listed < max) out[listed++] = h->set;
  }
  return listed;
}

void huts_update(WorldScene* scene, float dt) {
  if (!people_present(scene)) return;
  for (int i = 0; i < scene->hut_count && i < WORLD_MAX_HUTS; i++) {
    GuardHut* h = &scene->huts[i];
    ModelInstance* inst = hut_instance(scene, h);
    if (!h->hut || !inst || h->people_slot < 0) continue;
    int state = people_prop_slot_state(scene->people, h->people_slot);
    if (state == SLOT_REMOVED) {
      inst->hidden = 1;
      continue;
    }
    if (state != SLOT_KNOCKED_OFF) continue;
    // Runs on the first update that sees the hut knocked off. Later steps must keep the rigid
    // body's own state, or the flight would start over each time.
    if (!h->launched) {
      Vec3 centre;
      float size = 1.0f;
      if (hut_bounds(scene, h, &centre, &size) != 0 || size < 0.05f) size = 1.0f;
      rb_init_from(&h->rigid_body, size, [](const void* set, const char* key, float fallback, float lo, float hi) {
        return props_find_float_within(*(const PropertySet*)set, key, fallback, lo, hi);
      }, &h->set);
      h->rigid_body.velocity = {h->velocity[0], h->velocity[1], h->velocity[2]};
      pose_from_mat4(&h->pose, &inst->world_matrix);
      h->launched = 1;
      instance_set_posed_every_frame(&scene->render.models, inst);
    }
    CollisionWorld* world = scene->collision_world;
    int32_t own = -1;
    if (world && h->body >= 0) own = collworld_body_valid(world, h->body, collider_id(COLLIDER_HUT, i), 0);
    // A body index that no longer belongs to this hut drops the world for this step, and rb_step
    // then gets no collision world.
    if (own < 0) world = nullptr;
    rb_step(world, &h->rigid_body, &h->pose, own, dt, COLL_MONSTER_SPHERE, nullptr, nullptr);
    // The matrix must follow the pose, because huts_hit_sphere and hut registration read the hut's
    // place from the instance.
    pose_to_mat4(&h->pose, &inst->world_matrix);
    for (int k = 0; k < 3; k++) h->position[k] = inst->world_matrix.m[12 + k];
    h->velocity[0] = h->rigid_body.velocity.x;
    h->velocity[1] = h->rigid_body.velocity.y;
    h->velocity[2] = h->rigid_body.velocity.z;
    if (trace_on(TRACE_ALL))
      std::printf("  a hut flies: at %.1f %.1f %.1f, %.1f %.1f %.1f a second\n", h->position[0], h->position[1],
                  h->position[2], h->velocity[0], h->velocity[1], h->velocity[2]);
  }
}
