// Rail cars in monster hands: the grab search, the pick-up (a cable car's people pour out, an
// elevated car's train falls apart), holding in the hand and the throw.
#include <cmath>

#include "street/rail.h"
#include "street/rail_internal.h"
#include "common/data_flag.h"
#include "common/whole_number.h"

namespace {

// Takes an object through a monster's hand. The search gives the index of a free, pickupable
// object, the pick-up switches it from RAIL_FREE to RAIL_HELD, the hold writes its pose from the
// hand matrix, and the release returns it to RAIL_FREE as a falling body. The mode ties the steps
// together, so a pick-up, hold or release that comes out of order does nothing.
constexpr float PICKED_THINK = 0.375f;
constexpr float THROWN_THINK = 0.5f;

// A hold offset list of exactly three numbers; (0, 0, 0) otherwise.
Vec3 hold_offset(PropertySet tmpl, const char* key) {
  const PropertySet set = props_find_set(tmpl, key);
  // Room for a fourth item lets a longer list be told from one of exactly three.
  Property items[4];
  if (!set.offset || props_list_kind2(set, items, 4) != 3) return vec3(0.0f, 0.0f, 0.0f);
  float v[3];
  for (int k = 0; k < 3; k++) v[k] = props_value_distance(items[k]);
  return vec3(v[0], v[1], v[2]);
}

}  // namespace

int32_t rail_find_grab_target(const Rail* rail, Vec3 hand, Vec3 monster, Vec3 facing, float reach) {
  if (!rail) return -1;
  int32_t best = -1;
  float best_d = 1e30f;
  for (int i = 0; i < rail->count; i++) {
    const RailObject* o = &rail->objects[i];
    if (o->mode != RAIL_FREE || !(o->flags & Pickupable) || (o->flags & BeingHeld)) continue;
    const float d = vec3_length(vec3_sub(o->position, hand));
    const Vec3 to = vec3_sub(o->position, monster);
    // Reach is measured from the hand, but the front test from the monster, in x and y alone:
    // facing (1, 0), an object 1 behind gives -1 and is refused even within reach. On equal
    // distances the lower index stays.
    if (d > reach || to.x * facing.x + to.y * facing.y <= 0.0f || !(d < best_d)) continue;
    best = i;
    best_d = d;
  }
  return best;
}

void rail_pick_up(Rail* rail, int32_t index, int32_t, float blend_time) {
  RailObject* o = rail_get(rail, index);
  if (!o || o->mode != RAIL_FREE) return;
  hold_blend_start(&o->hold, o->rotation, o->position, blend_time);
  o->flags = (o->flags & ~(PushOutMonsters | Pickupable | BeingHeld)) | BeingHeld;
  o->mode = RAIL_HELD;
  o->motion = RAIL_MOTION_HELD;
  // Keeps rail_step_object from rebuilding the rotation from the angles, which would overwrite the
  // hand's.
  o->orientation_fixed = 1;
  if (o->kind == RAIL_CABLE_CAR) {
    o->think_interval = PICKED_THINK;
    rail_damage_shape(rail, o);
    rail_start_sound(rail, o, rail_template_text(o, "PickupSound"));
    rail_effect_here(rail, o, rail_template_text(o, "DamageEffect"));
    // A shaking car pours its people out.
    if (rail_template_flag(o, "IsShaker", 0)) {
      rail_effect_here(rail, o, rail_template_text(o, "PourEffect"));
      rail_start_sound(rail, o, rail_template_text(o, "ScreamSound"));
      rail_start_sound(rail, o, rail_template_text(o, "ShakerSound"));
    }
    o->state = RAIL_CABLE_IN_HAND;
  } else if (o->kind == RAIL_ELEVATED_CAR) {
    rail_damage_shape(rail, o);
    rail_effect_here(rail, o, rail_template_text(o, "PickupSound"));
    rail_effect_here(rail, o, rail_template_text(o, "DamageEffect"));
    o->rail_flags &= ~RAIL_CAR_RUNS_OVER;
    if (o->rail_flags & RAIL_CAR_LINKED)
      if (RailObject* behind = rail_linked(rail, o->next)) rail_knock_off_chain(rail, behind);
    o->state = RAIL_CAR_HELD;
  }
}

void rail_hold(Rail* rail, int32_t index, const Mat4* hand, int32_t mirrored, float dt) {
  RailObject* o = rail_get(rail, index);
  if (!o || o->mode != RAIL_HELD || !hand) return;
  const float* h = hand->m;
  const Vec3 hx = vec3(h[0], h[1], h[2]), hy = vec3(h[4], h[5], h[6]), hz = vec3(h[8], h[9], h[10]);
  const Vec3 c = hold_offset(o->template_set, mirrored ? "MirroredHoldOffset" : "HoldOffset");
  int a = rail_template_whole(o, "MajorAxis", 2);
  if (a < 0 || a > 2) a = 2;
  Vec3 rotation[3];
  // With axis 2 and an unturned hand, column 2 is +z, column 0 is +y and column 1 is z cross y,
  // which is -x, so the frame stays right-handed.
  rotation[a] = hz;
  rotation[(a + 1) % 3] = hy;
  rotation[(a + 2) % 3] = vec3_cross(rotation[a], rotation[(a + 1) % 3]);
  Vec3 position = vec3_add(vec3(h[12], h[13], h[14]), vec3_from_frame(c, hx, hy, hz));
  hold_blend_step(&o->hold, rotation, &position, dt);
  for (int k = 0; k < 3; k++) o->rotation[k] = rotation[k];
  // A 1 left here would let rail_rebuild_rotation skip its work when the angles are unchanged,
  // though the rotation now comes from the hand.
  o->rotation_of_turns = 0;
  o->position = position;
  rail_update_matrix(o);
  o->previous = o->matrix;
}

void rail_release(Rail* rail, int32_t index, int32_t monster, int32_t, const Vec3* velocity) {
  RailObject* o = rail_get(rail, index);
  if (!o || o->mode != RAIL_HELD) return;
  o->flags &= ~BeingHeld;
  o->mode = RAIL_FREE;
  // Built before the conversion, since a volume first built later would replace the sphere.
  rail_collision_volume(rail, o, nullptr);
  coll_box_to_sphere(&o->volume);
  rail_start_fall(o, velocity ? *velocity : vec3(0.0f, 0.0f, 0.0f), vec3(0.0f, 0.0f, 0.0f), 1);
  if (o->kind == RAIL_CABLE_CAR) {
    o->flags &= ~Pickupable;
    o->state |= RAIL_CABLE_KNOCKED;
    o->think_interval = THROWN_THINK;
    o->bounces = 0;
    if (monster >= 0) rail_award(rail, o, monster);
  } else if (o->kind == RAIL_ELEVATED_CAR) {
    o->flags &= ~Pickupable;
    o->bounces = 0;
    const int latch = (o->rail_flags & RAIL_CAR_TOWARD_MINUS_X) ? 0 : 1;
    // The latch is shared with hit_elevated_car, so while it is set neither a blow nor a throw
    // pays again for that direction.
    if (monster >= 0 && !rail->award_latch[latch]) {
      rail_award(rail, o, monster);
      rail->award_latch[latch] = 1;
    }
    if (o->state != RAIL_CAR_CRASHING && o->state != RAIL_CAR_EXPLODING) o->state = RAIL_CAR_CRASHING;
  }
  rail_update_matrix(o);
}
