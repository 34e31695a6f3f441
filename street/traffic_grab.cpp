// Vehicles in monster hands: the grab candidates, the pick-up with its shape, sounds and
// effects, the vehicle carried in the hand every step with the hold blend, and the release
// that throws or feeds it.
#include "street/traffic.h"
#include "street/traffic_internal.h"
#include "common/data_flag.h"
#include "common/whole_number.h"

namespace {

constexpr float NO_CANDIDATE = 1e30f;

Vehicle* held_vehicle(Traffic* t, int32_t index) {
  Vehicle* v = traffic_vehicle(t, index);
  return v && v->mode == VEHICLE_HELD ? v : nullptr;
}

// "HoldOffset" or "MirroredHoldOffset": a set listing exactly three numbers, else none.
Vec3 hold_offset(PropertySet set, const char* key) {
  const PropertySet list = props_find_set(set, key);
  // Room for a fourth item lets a longer list show itself, so it is refused instead of cut to
  // three.
  Property items[4];
  if (!list.offset || props_list_kind2(list, items, 4) != 3) return vec3(0.0f, 0.0f, 0.0f);
  float v[3];
  for (int k = 0; k < 3; k++) v[k] = props_value_distance(items[k]);
  return vec3(v[0], v[1], v[2]);
}

}  // namespace

int32_t traffic_find_grab_target(const Traffic* t, Vec3 hand, Vec3 monster, Vec3 facing, float reach) {
  if (!t) return -1;
  int32_t best = -1;
  float best_distance = NO_CANDIDATE;
  for (int i = 0; i < t->count; i++) {
    const Vehicle* v = &t->vehicles[i];
    if (v->mode != VEHICLE_FREE || !(v->flags & Pickupable)) continue;
    const float d = vec3_length(vec3_sub(v->position, hand));
    // The vehicle must lie in front of the monster, but the distance is measured from the hand. At
    // equal distances the lower index stays.
    if (vec3_dot(vec3_sub(v->position, monster), facing) > 0.0f && d <= reach && d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return best;
}

void traffic_pick_up(Traffic* t, int32_t index, int32_t, float blend_time) {
  Vehicle* v = traffic_vehicle(t, index);
  if (!v || v->mode != VEHICLE_FREE) return;
  // Takes the pose the vehicle has now, so traffic_hold can blend from there to the hand over
  // blend_time.
  hold_blend_start(&v->hold, v->rotation, v->position, blend_time);
  v->flags = (v->flags & ~(BeingHeld | Pickupable | PushOutMonsters)) | BeingHeld;
  v->mode = VEHICLE_HELD;
  v->physics = 0;
  v->path.moving = 0;
  // Other kinds are carried too, but without the damaged shape, sounds or effects.
  if (v->kind != VEHICLE_ORDINARY) return;
  traffic_damage_shape(t, v);
  traffic_effect_on(t, v, traffic_prop_text(v->set, "PickupSound"));
  traffic_effect_on(t, v, traffic_prop_text(v->set, "DamageEffect"));
  if (traffic_flag(v->set, "IsShaker", 0)) {
    traffic_effect_on(t, v, traffic_prop_text(v->set, "PourEffect"));
    traffic_sound_on(t, v, traffic_prop_text(v->set, "ScreamSound"), 0);
    traffic_sound_on(t, v, traffic_prop_text(v->set, "ShakerSound"), 0);
  }
}

// Needs a call every step while the vehicle is held, as physics and path are off and nothing else
// here moves it.
void traffic_hold(Traffic* t, int32_t index, const Mat4* hand, int32_t mirrored, float dt) {
  Vehicle* v = held_vehicle(t, index);
  if (!v || !hand) return;
  const Vec3 offset = hold_offset(v->set, mirrored ? "MirroredHoldOffset" : "HoldOffset");
  int k = traffic_whole(v->set, "MajorAxis", 2);
  // Any value other than 0 or 1 becomes 2, which keeps the index inside the three rotation axes.
  if (k != 0 && k != 1) k = 2;
  const float* h = hand->m;
  const Vec3 columns[3] = {vec3(h[0], h[1], h[2]), vec3(h[4], h[5], h[6]), vec3(h[8], h[9], h[10])};
  v->rotation[k] = columns[2];
  v->rotation[(k + 1) % 3] = columns[1];
  // The cross product keeps the frame right-handed. With MajorAxis 2 and an orthonormal hand, axis
  // 2 is the hand's z, axis 0 its y and axis 1 its negated x.
  v->rotation[(k + 2) % 3] = vec3_cross(columns[2], columns[1]);
  Vec3 target = vec3_add(vec3(h[12], h[13], h[14]), vec3_from_frame(offset, columns[0], columns[1], columns[2]));
  hold_blend_step(&v->hold, v->rotation, &target, dt);
  v->position = target;
  traffic_build_matrix(v);
  // Both matrices agree, leaving no movement between steps to interpolate.
  v->previous = v->matrix;
}

void traffic_release(Traffic* t, int32_t index, int32_t monster, int32_t eaten, const Vec3* velocity, float heading) {
  Vehicle* v = held_vehicle(t, index);
  if (!v) return;
  v->flags &= ~BeingHeld;
  v->mode = VEHICLE_FREE;
  if (!eaten) {
    traffic_vehicle_volume(t, v, nullptr);
    // Changes the cached volume itself, so the vehicle collides as a sphere from now on, not just
    // in this flight. The call above makes sure there is a volume to change.
    coll_box_to_sphere(&v->volume);
  }
  // Without a velocity the vehicle keeps the one it had before.
  if (velocity) v->velocity = *velocity;
  v->spin = vec3(0.0f, 0.0f, 0.0f);
  v->spin_set = 1;
  v->body_ready = 0;
  v->physics = 1;
  // Runs after the launch is set up, since it may replace the velocity and spin with a fling or
  // remove the vehicle, whose matrix is then left alone.
  if (v->kind == VEHICLE_ORDINARY) traffic_vehicle_outcome(t, v, monster, eaten, heading);
  if (v->mode != VEHICLE_REMOVED) traffic_build_matrix(v);
}
