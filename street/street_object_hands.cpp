// Street objects in monster hands: the grab search, the pick-up with its flags, sounds and
// effects, holding at the hand with the object's offset and axis choice, and the release that
// lets the object fly as a rigid body.
#include <cmath>

#include "street/street_objects.h"
#include "street/street_objects_internal.h"

namespace {

constexpr uint32_t PICK_UP_KEEP = 0xfbfcbfffu;  // all but OBJF_ON_BUILDING, Pickupable, BeingHeld, PushOutMonsters

// The hold offset: exactly three numbers in the list the key names, else none.
Vec3 hold_offset(PropertySet set, const char* key) {
  float v[3];
  float more[4];
  // A list of exactly three is one that yields three numbers but not four; anything else holds the
  // object at the hand's own origin.
  if (!streetobj_prop_floats(set, key, v, 3) || streetobj_prop_floats(set, key, more, 4)) return vec3(0, 0, 0);
  return vec3(v[0], v[1], v[2]);
}

float body_size(const BoundingVolume* v) {
  // A volume radius under 0.05 falls back to the stored radius, and then to 1, so the body does
  // not start with a size near zero.
  const float r = coll_volume_radius(v);
  if (r >= 0.05f) return r;
  return v->radius > 0.05f ? v->radius : 1.0f;
}

}  // namespace

void streetobj_start_rigid_body(StreetObjectManager*, StreetObject* o, const Vec3* velocity) {
  rb_init_numbers(&o->body, body_size(&o->volume), &o->numbers);
  o->body.velocity = velocity ? *velocity : vec3(0.0f, 0.0f, 0.0f);
  // The body starts from the matrix, which must therefore be up to date with the object's place.
  pose_from_mat4(&o->pose, &o->matrix);
  o->rigid = 1;
}

int streetobj_find_grab_target(const StreetObjectManager* m, const Vec3* hand, const Vec3* monster_point,
                               const Vec3* facing, float reach) {
  if (!m || !hand || !monster_point || !facing) return -1;
  int best = -1;
  float best_d = 0.0f;
  for (int i = 0; i < m->count; i++) {
    const StreetObject* o = &m->objects[i];
    if (!o->alive || m->dead[i] || o->rigid || (o->flags & (Pickupable | BeingHeld)) != Pickupable) continue;
    const Vec3 at = streetobj_position(o);
    const float d = vec3_length(vec3_sub(at, *hand));
    if (d > reach) continue;
    const Vec3 ahead = vec3_sub(at, *monster_point);
    // The reach is measured from the hand but the facing from the monster's point, in x and y
    // alone; an object exactly to the side gives 0 and is refused.
    if (ahead.x * facing->x + ahead.y * facing->y <= 0.0f) continue;
    if (best < 0 || d < best_d) {
      best = i;
      best_d = d;
    }
  }
  return best;
}

void streetobj_pick_up(StreetObjectManager* m, int index, float blend) {
  if (!m || index < 0 || index >= m->count || !m->objects[index].alive) return;
  StreetObject* o = &m->objects[index];
  hold_blend_start(&o->hold, o->axes, streetobj_position(o), blend);
  o->rigid = 0;
  // With Pickupable gone, streetobj_find_grab_target no longer offers the object to another
  // monster, and BeingHeld lets streetobj_hold move it.
  o->flags = (o->flags & PICK_UP_KEEP) | BeingHeld;
  if (o->kind == STREETOBJ_FORKLIFT) {
    o->sub_state = 1;
    o->moving = 0;
    streetobj_show_shape(m, index, streetobj_prop_string(o, "DamageShape"));
    o->think_interval = 0.1f;
  } else if (o->kind == STREETOBJ_PLAIN) {
    streetobj_show_shape(m, index, streetobj_prop_string(o, "DamageShape"));
    streetobj_sound(m, index, streetobj_prop_string(o, "PickupSound"), 0, -1);
    const Vec3 at = streetobj_position(o);
    streetobj_start_effect(m, index, streetobj_prop_string(o, "HitEffect"), &at, 1, nullptr, nullptr, -1, 0);
    o->flags = (o->flags & ~(BeingHeld | PushOutMonsters)) | BeingHeld;
  }
}

void streetobj_hold(StreetObjectManager* m, int index, const Mat4* hand, int mirrored, float dt) {
  if (!m || !hand || index < 0 || index >= m->count) return;
  StreetObject* o = &m->objects[index];
  if (!o->alive || !(o->flags & BeingHeld)) return;
  const Vec3 offset = hold_offset(o->own_set, mirrored ? "MirroredHoldOffset" : "HoldOffset");
  int major = streetobj_prop_whole(o, "MajorAxis", 2);
  if (major < 0 || major > 2) major = 2;
  const float* h = hand->m;
  const Vec3 hand_axes[3] = {vec3(h[0], h[1], h[2]), vec3(h[4], h[5], h[6]), vec3(h[8], h[9], h[10])};
  Vec3 axes[3];
  // The chosen axis takes the hand's third direction, the next its second, and the cross product
  // completes the frame: with MajorAxis 2, own z is hand z, own x is hand y and own y is minus
  // hand x.
  axes[major] = hand_axes[2];
  axes[(major + 1) % 3] = hand_axes[1];
  axes[(major + 2) % 3] = vec3_cross(axes[major], axes[(major + 1) % 3]);
  Vec3 at = vec3_add(vec3(h[12], h[13], h[14]), vec3_from_frame(offset, hand_axes[0], hand_axes[1], hand_axes[2]));
  // Blends from the pose stored by streetobj_pick_up and writes into both axes and place, so it
  // must come before they are copied into the object.
  hold_blend_step(&o->hold, axes, &at, dt);
  for (int c = 0; c < 3; c++) o->axes[c] = axes[c];
  streetobj_axes_to_matrix(o);
  streetobj_place(o, at);
  // Equal matrices leave no motion between the last step and this one.
  o->previous_matrix = o->matrix;
}

void streetobj_release(StreetObjectManager* m, int index, int monster, int keep_box, const Vec3* velocity) {
  if (!m || index < 0 || index >= m->count || !m->objects[index].alive) return;
  StreetObject* o = &m->objects[index];
  o->flags &= ~BeingHeld;
  if (!keep_box) {
    // The volume must change before the rigid body starts, since body_size reads it there.
    coll_box_to_sphere(&o->volume);
    o->reach_kept = 0;
  }
  streetobj_start_rigid_body(m, o, velocity);
  if (o->kind == STREETOBJ_FORKLIFT && monster >= 0) {
    o->think_interval = 0.1f;
    o->sub_state = 11;
    o->moving = 0;
  }
  if (o->kind == STREETOBJ_PLAIN) {
    streetobj_award(m, index, monster);
    o->flags &= ~(Pickupable | BeingHeld);
  }
}
