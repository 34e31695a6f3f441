// The units' bodies in the collision world: each unit's volume, built once from its model's
// bounds and its collision properties, registered every step; the followed units' positions;
// what the animation pass reads of a unit.
#include <cstring>

#include "military/units.h"
#include "common/data_flag.h"
#include "world/attachments.h"

namespace {

// One set's say in a unit's volume: its box, its radius (-1 none) and its automatic-box flag;
// the type set's numbers come through the prefixed lookup, the instance set's directly.
struct VolumeChoice {
  // The box pointer may refer to this array in the same object, as it does after a kept lookup, so
  // copying a VolumeChoice would leave the copy pointing into the original's storage.
  float box_data[6];
  const float* box;
  float radius;
  int automatic;
};

void volume_choice(PropertySet set, bool prefixed, VolumeChoice* c) {
  *c = VolumeChoice{};
  c->radius = -1.0f;
  // An absent set leaves no box, radius -1 and flag 0, which together mean that it has no say.
  if (!set.offset) return;
  c->box = unit_collision_box(set, c->box_data);
  c->radius = prefixed ? units_find_number(set, "CollisionRadius", -1.0f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX)
                       : props_find_distance(set, "CollisionRadius", -1.0f);
  c->automatic = prefixed ? units_find_flag(set, "AutoCollisionBox", 0) : props_find_flag(set, "AutoCollisionBox", 0);
}

// The type set's say, kept per type: the box is copied into the caller's choice.
void type_volume_choice(Units* units, PropertySet set, VolumeChoice* c) {
  // The search compares both the data pointer and the offset; equal offsets in different data are
  // different types.
  const UnitTypeVolume* kept = nullptr;
  for (int i = 0; i < units->type_volume_count && !kept; i++)
    if (units->type_volumes[i].type_set.data == set.data && units->type_volumes[i].type_set.offset == set.offset)
      kept = &units->type_volumes[i];
  if (!kept) {
    volume_choice(set, true, c);
    // With the table full the caller still has the choice just read; such a type is simply read
    // again on each call.
    if (units->type_volume_count >= UNITS_TYPE_VOLUMES) return;
    UnitTypeVolume* t = &units->type_volumes[units->type_volume_count++];
    *t = UnitTypeVolume{};
    t->type_set = set;
    t->has_box = c->box != nullptr;
    if (c->box) std::memcpy(t->box, c->box, sizeof t->box);
    t->radius = c->radius;
    t->automatic = c->automatic;
    return;
  }
  *c = VolumeChoice{};
  if (kept->has_box) {
    std::memcpy(c->box_data, kept->box, sizeof c->box_data);
    c->box = c->box_data;
  }
  c->radius = kept->radius;
  c->automatic = kept->automatic;
}

}  // namespace

// Builds the volume on the first call and hands out the kept one afterwards. Code that alters
// u->volume, as unit_throw does with coll_box_to_sphere, must force the build first with a null
// out, or a later first build would overwrite its change.
void unit_collision_volume(Units* units, MilitaryUnit* u, BoundingVolume* out) {
  if (!u->volume_built) {
    Vec3 centre = vec3(0.0f, 0.0f, 0.0f);
    float radius = 1.0f;
    float model_box[6];
    int bounds = 0;
    Vec3 lo, hi;
    if (u->shape && units->ops.model_bounds_box && units->ops.model_bounds_box(units->ops.ctx, u->shape, &lo, &hi)) {
      bounds = 1;
      centre = vec3_scale(vec3_add(lo, hi), 0.5f);
      // Half the box diagonal: corners (-1,-2,0) and (1,2,4) give the centre (0,0,2) and a radius
      // of 6 / 2 = 3. The model's own sphere, where the host offers one, may replace both.
      radius = 0.5f * vec3_length(vec3_sub(hi, lo));
      if (units->ops.model_bounds_sphere) units->ops.model_bounds_sphere(units->ops.ctx, u->shape, &centre, &radius);
      const float box[6] = {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
      std::memcpy(model_box, box, sizeof box);
    }
    VolumeChoice type, own;
    type_volume_choice(units, u->type_set, &type);
    volume_choice(u->instance_set, false, &own);
    // model_box is filled only when bounds were found, so without them null is passed instead of
    // unset numbers.
    coll_volume_from_props(&u->volume, &centre, radius, type.box, type.radius, type.automatic, own.box, own.radius,
                           own.automatic, bounds ? model_box : nullptr);
    u->volume_built = 1;
  }
  if (out) *out = u->volume;
}

void units_register_collision(Units* units, CollisionWorld* world) {
  if (!units) return;
  for (int i = 0; i < units->unit_count; i++) {
    MilitaryUnit* u = &units->units[i];
    // Cleared before the test below, so that a gone unit, or any unit when there is no world,
    // keeps no body index from an earlier step.
    u->collision_body = -1;
    if (!world || u->state == UNIT_GONE) continue;
    // The kept volume goes straight into the table; it is made here the first time.
    if (!u->volume_built) unit_collision_volume(units, u, nullptr);
    BodyPose pose;
    pose_from_mat4(&pose, &u->matrix);
    // The unit's flags double as its collision mask, minus two bits that must not reach the world.
    // A held unit also stops pushing monsters out.
    uint32_t mask = (u->flags & ~(BeingHeld | COLL_MONSTER_SPHERE)) | COLL_BODY;
    if (u->state == UNIT_HELD) mask &= ~PushOutMonsters;
    u->collision_body = collworld_add_body(world, &u->volume, &pose, mask, collider_id(COLLIDER_UNIT, i), 0);
    // The body, pose and velocity are handed over only once move_physics has set the body up;
    // before that they do not describe this flight.
    if (u->path.move_mode == UNIT_MOVE_PHYSICS && u->body_initialised)
      collworld_set_body_user(world, u->collision_body, &u->body, &u->pose, &u->velocity.x);
  }
}

int units_tracked_positions(const Units* units, Vec3 out[UNITS_FOLLOWED]) {
  if (!units) return 0;
  int n = 0;
  for (const FollowedUnit& f : units->followed) {
    if (f.index < 0 || f.index >= units->unit_count) continue;
    const MilitaryUnit* u = &units->units[f.index];
    // The serial shows whether the slot still holds the unit that was followed. Skipped entries
    // leave no gap, so out[k] need not belong to followed[k].
    if (u->serial != f.serial || u->state == UNIT_GONE) continue;
    out[n++] = u->position;
  }
  return n;
}

int units_attach_object(const Units* units, int index, AttachObject* out) {
  if (!units || index < 0 || index >= units->unit_count) return -1;
  const MilitaryUnit* u = &units->units[index];
  out->mode = u->state;
  out->model = u->shape;
  out->clip = u->clip;
  out->look = u->look;
  out->set = u->type_set;
  out->matrix = u->matrix;
  out->anim_time = u->anim_time;
  out->anim_duration = u->anim_duration;
  out->turret_count = 0;
  for (int k = 0; k < u->weapon_count && k < UNIT_MAX_WEAPONS && out->turret_count < ATTACH_MAX_TURRETS; k++) {
    const TurretRecord* t = &u->weapons[k].turret;
    // A weapon with neither control node has nothing to turn and is left out, so turret k need not
    // be weapon k.
    if (!t->limits.rotation_control_node && !t->limits.elevation_control_node) continue;
    out->turrets[out->turret_count++] =
        InstanceTurret{t->limits.rotation_control_node, t->current_yaw, t->limits.elevation_control_node,
                       t->current_pitch};
  }
  return 0;
}
