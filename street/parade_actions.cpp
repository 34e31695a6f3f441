// Parade objects under monster action: blows pop balloons, knock bikers off their bikes and
// send food carts flying; monsters grab, hold, throw and eat bikers and carts; thrown and
// knocked objects fly as rigid bodies and report what they hit; every object registers its
// body in the collision world each step.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "common/data_flag.h"
#include "common/rng.h"
#include "common/trace.h"
#include "common/whole_number.h"
#include "street/parade.h"
#include "world/module_views.h"

namespace {

constexpr float FART_DELAY = 2.0f;
constexpr float FART_CHANCE = 0.2f;
// Bits dropped on pick-up before BeingHeld is set again. With Pickupable gone, the grab search
// passes over the object, and nothing in parade_release puts that bit back.
constexpr uint32_t PICK_UP_CLEARS = PushOutMonsters | Pickupable | BeingHeld;
constexpr uint32_t BODY_MASK_KEEP = 0xbffdfffbu;  // the awarded bit, BeingHeld and 0x4 cleared
constexpr uint32_t HELD_MASK_KEEP = 0xbffdbfffu;  // also PushOutMonsters
const char* const POP_VOICE = "APE_CHUCKLE_HELIUM";

Vec3 column(const Mat4* m, int c) { return vec3(m->m[4 * c], m->m[4 * c + 1], m->m[4 * c + 2]); }

// Packs the monster into the top four bits and the blow's serial into the low 28, then adds 1, so
// that monster 0 with serial 0 gives 1 and not the 0 of a zero-filled ring. Monster 2 with serial
// 5 gives 0x20000006. Monsters 16 apart share keys.
int32_t blow_key(int monster, uint32_t serial) {
  return (int32_t)((((uint32_t)monster << 28) | (serial & 0x0fffffffu)) + 1u);
}

bool ring_has(const ParadeObject* o, int32_t key) {
  for (int32_t k : o->blow_keys)
    if (k == key) return true;
  return false;
}

// Remembers the last eight different blows. The ninth overwrites the oldest, which could then hit
// the object again.
void ring_add(ParadeObject* o, int32_t key) {
  if (ring_has(o, key)) return;
  o->blow_keys[o->blow_ring] = key;
  o->blow_ring = (o->blow_ring + 1) % PARADE_BLOW_RING;
}

// The template's "CollisionBox|CollisionBox", else "CollisionBox": its first six numbers.
bool template_box(const ParadeObject* o, float box[6]) {
  if (!o->set.offset) return false;
  for (const char* key : {"CollisionBox|CollisionBox", "CollisionBox"}) {
    const PropertySet list = props_find_set(o->set, key);
    Property p[6];
    // A list with fewer than six numbers counts as missing and the next key is tried; when both
    // fail, box is left unwritten.
    if (!list.offset || props_list_kind2(list, p, 6) < 6) continue;
    for (int k = 0; k < 6; k++) box[k] = props_value_distance(p[k]);  // no number is 0
    return true;
  }
  return false;
}

// The object's volume, built once: the model's bounds and the template's collision keys.
void object_bounds(ParadeManager* m, ParadeObject* o) {
  // The volume is built only once, so what parade_launch later does to it in place lasts: a
  // launched object keeps its sphere.
  if (o->volume_ready) return;
  Vec3 centre = vec3(0.0f, 0.0f, 0.0f);
  float radius = 1.0f;
  float model_box[6];
  bool have_model = false;
  Vec3 lo, hi;
  // The host's model box gives a first centre and radius. Corners (-1,-1,0) and (1,1,2) give
  // centre (0,0,1) and radius 1.73. The host's bounding sphere is then asked to replace both,
  // while the box itself is still passed on separately.
  if (o->shape && m->ops.model_bounds_box && m->ops.model_bounds_box(m->ops.ctx, o->shape, &lo, &hi)) {
    have_model = true;
    centre = vec3_scale(vec3_add(lo, hi), 0.5f);
    radius = vec3_length(vec3_scale(vec3_sub(hi, lo), 0.5f));
    if (m->ops.model_bounds_sphere) m->ops.model_bounds_sphere(m->ops.ctx, o->shape, &centre, &radius);
    const float b[6] = {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
    std::memcpy(model_box, b, sizeof b);
  }
  float box[6];
  const bool have_box = template_box(o, box);
  // A missing key reads as -1, a value no real radius has.
  const float r = parade_number(o, "CollisionRadius", -1.0f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX);
  const int automatic = data_flag(parade_number(o, "AutoCollisionBox", 0.0f, -1.0f, 1.0f), 0);
  // Without model bounds the centre and model box go in as null, and the radius is the default of
  // 1.
  coll_volume_from_props(&o->volume, have_model ? &centre : nullptr, radius, have_box ? box : nullptr, r, automatic,
                         nullptr, -1.0f, 0, have_model ? model_box : nullptr);
  o->volume_ready = 1;
}

// The pose is taken from the matrix, not from position and angles, so a writer of those must have
// the matrix rebuilt before the pose is right.
void pose_of(const ParadeObject* o, BodyPose* pose) { pose_from_mat4(pose, &o->world); }

// Whether the object's posed volume meets the blow sphere.
bool touches(ParadeManager* m, ParadeObject* o, const Vec3* centre, float radius) {
  // The volume must exist before it is copied into the temporary body; a blow can arrive before
  // the object was ever registered.
  object_bounds(m, o);
  CollisionBody body;
  std::memset(&body, 0, sizeof body);
  body.volume = o->volume;
  pose_of(o, &body.pose);
  Vec3 normal, point, depth;
  return coll_body_sphere(&body, centre, radius, &normal, &point, &depth) != 0;
}

// Queues nothing when the template has no such text. The queued record needs no null check,
// because a full queue hands out the scratch record instead.
void sound(ParadeManager* m, int index, const char* key, int kept) {
  if (const char* name = parade_text(&m->objects[index], key)) {
    ParadeEvent* e = parade_queue(m, PARADE_EVENT_SOUND, index);
    e->name = name;
    e->param = kept;
  }
}

// An effect of the object's template at an object (the object itself or its stand).
void effect(ParadeManager* m, int index, const char* key, int at) {
  // The text is read from object `index` but the event names object `at`, which lets a cart's
  // template supply the effect shown at its stand.
  if (const char* name = parade_text(&m->objects[index], key)) parade_queue(m, PARADE_EVENT_EFFECT, at)->name = name;
}

// Param 0 switches the challenge effect off. The set goes along with the name so that the receiver
// can tell whose effect it is.
void challenge_off(ParadeManager* m, int index) {
  const ParadeObject* o = &m->objects[index];
  const char* name = parade_text(o, "Effect|ChallengeEffect");
  if (!name) return;
  ParadeEvent* e = parade_queue(m, PARADE_EVENT_CHALLENGE_EFFECT, index);
  e->name = name;
  e->param = 0;
  e->set = o->set;
}

void add_timed_fart(ParadeManager* m, int monster) {
  // Keeps the monster's index, not a pointer, since the monster views belong to one step. With 16
  // calls already waiting, the new one is dropped.
  if (m->timed_count < PARADE_MAX_TIMED) m->timed[m->timed_count++] = ParadeTimedCall{FART_DELAY, monster};
}

// Pays out an object once: the flag bit set here makes later calls return at once. The bit lives
// in the object flag word, which is why the collision masks strip it.
void award(ParadeManager* m, int index, int monster, int category) {
  ParadeObject* o = &m->objects[index];
  if (o->flags & PARADE_AWARDED) return;
  o->flags |= PARADE_AWARDED;
  ParadeEvent* e = parade_queue(m, PARADE_EVENT_AWARD, index);
  e->monster = monster;
  e->param = category;
  e->name = o->name;
  e->set = o->set;
  // Gains and points far beyond any real one are held, so that the monster's stay numbers.
  const float most = (float)WHOLE_DATA_MAX;
  e->floats[0] = parade_number(o, "Health", 0.0f, -most, most);
  e->floats[1] = parade_number(o, "Energy", 0.0f, -most, most);
  e->value = (float)parade_whole(o, "Points", 0);
}

// The living stand of a cart, -1 none.
int cart_stand(const ParadeManager* m, const ParadeObject* cart) {
  // A link of -1 is outside the pool and comes back as null, so a cart without a stand needs no
  // separate test.
  const ParadeObject* s = parade_get_const(m, cart->link);
  return s && s->kind == PARADE_STAND && s->mode != PARADE_REMOVED ? cart->link : -1;
}

// Finishes a cart that is eaten, thrown or struck. Eating removes it and pays the full award to a
// known monster; otherwise it flies off and the monster gets a score event with the points alone.
// With monster -1 the cart still goes, but nobody is paid.
void knock_cart(ParadeManager* m, int index, int monster, int eaten, float heading) {
  effect(m, index, "Effect|HitEffect", index);
  if (eaten) {
    if (monster >= 0) {
      add_timed_fart(m, monster);
      award(m, index, monster, 0);
    }
    parade_remove(m, index);
    return;
  }
  parade_launch(m, index, heading);
  ParadeObject* o = &m->objects[index];
  // Set after the launch, which leaves phase alone. Clearing Pickupable keeps a flying or landed
  // cart from being grabbed.
  o->phase = 2;
  o->flags &= ~Pickupable;
  o->think_interval = 0.25f;
  if (monster >= 0) {
    ParadeEvent* e = parade_queue(m, PARADE_EVENT_SCORE, index);
    e->monster = monster;
    e->param = 0;
    e->name = o->name;
    e->value = (float)parade_whole(o, "Points", 0);
  }
}

// The stand of a cart goes with its base effect.
void drop_stand(ParadeManager* m, int cart) {
  const int stand = cart_stand(m, &m->objects[cart]);
  // A stand that is already gone gives no second effect or removal.
  if (stand < 0) return;
  effect(m, cart, "Effect|HitEffectBase", stand);
  parade_remove(m, stand);
}

// Exactly three numbers of the template's sub-set `key`.
bool hold_offset(const ParadeObject* o, const char* key, float out[3]) {
  if (!o->set.offset) return false;
  // Room for four numbers, so that a longer list is told apart from one of exactly three and
  // refused.
  Property p[4];
  if (props_list_kind2(props_find_set(o->set, key), p, 4) != 3) return false;
  for (int k = 0; k < 3; k++) out[k] = props_value_distance(p[k]);
  return true;
}

// Handed through the physics step to the contact callback, which needs both the manager and the
// flying object's index.
struct ContactContext {
  ParadeManager* m;
  int32_t index;
};

// Called by the rigid-body step for each contact. A negative `other` is the street and is only
// counted; another module's body becomes a contact event with the point, normal and flying mass.
void contact(void* user, int32_t other, const Vec3* point, const Vec3* normal) {
  ContactContext* c = (ContactContext*)user;
  ParadeManager* m = c->m;
  ParadeObject* o = &m->objects[c->index];
  const char* name = o->name && o->name[0] ? o->name : "?";
  if (other < 0) {
    if (trace_on(TRACE_ALL) && o->body.velocity.z > 0.5f)
      std::printf("  %s bounced off the street at %.1f %.1f %.1f\n", name, point->x, point->y, point->z);
    // The flight step zeroes this count before stepping, and reads it afterwards to decide whether
    // the object has landed.
    m->contact_ground++;
    return;
  }
  const CollisionWorld* w = m->collision;
  // The index is checked against the bodies registered now, so a bad one gives a null body and no
  // event.
  const CollisionBody* b = w && other < w->body_count ? &w->bodies[other] : nullptr;
  const ColliderId id = b ? b->owner : 0;
  if (trace_on(TRACE_ALL))
    std::printf("  %s met %d.%d at %.1f %.1f %.1f\n", name, collider_kind(id), collider_index(id), point->x, point->y,
                point->z);
  // Parade objects bumping into each other raise no event.
  if (!b || collider_kind(id) == COLLIDER_PARADE) return;
  ParadeEvent* e = parade_queue(m, PARADE_EVENT_CONTACT, c->index);
  e->name = o->name;
  e->position = *point;
  e->floats[0] = normal->x;
  e->floats[1] = normal->y;
  e->floats[2] = normal->z;
  e->value = o->body.mass;
  e->collider = id;
  e->param = b->second_id;
}

}  // namespace

// Puts an object into flight along a heading, from wherever its matrix stands. The body is only
// marked as not ready; parade_flight_step builds it on its next run. Callers set the phase
// afterwards, as this differs by kind.
void parade_launch(ParadeManager* m, int index, float heading) {
  ParadeObject* o = &m->objects[index];
  // The bounds come first, because the conversion to a sphere works on the finished volume in
  // place.
  object_bounds(m, o);
  coll_box_to_sphere(&o->volume);
  rb_launch_draw(heading, &o->velocity, &o->spin);
  o->physics = 1;
  o->landed = 0;
  o->body_ready = 0;
  o->moving = 0;
  // A held object was placed through its matrix, so the position is taken back from the matrix's
  // fourth column.
  o->position = column(&o->world, 3);
  o->world_of_turns = 0;
  o->flags &= ~BeingHeld;
  o->mode = PARADE_FLYING;
}

// Moves a launched object one step as a rigid body and returns how many ground contacts it had, 0
// when it is not in flight. `landed` stays 1 after the first ground contact until the next launch.
int parade_flight_step(ParadeManager* m, int index, float dt) {
  ParadeObject* o = &m->objects[index];
  if (!o->physics) return 0;
  if (!o->body_ready) {
    object_bounds(m, o);
    float size = coll_volume_radius(&o->volume);
    // A nearly empty volume gets a usable size: a radius of 0.02 with a half extent of 0.5 gives
    // 0.5, and with a half extent of 0.03 gives 1.
    if (size < 0.05f) size = o->volume.half_extents.x > 0.05f ? o->volume.half_extents.x : 1.0f;
    rb_init_numbers(&o->body, size, &o->numbers);
    o->body_ready = 0;
    // The matrix is rebuilt before the body's pose is read from it, since the launch marked it out
    // of date.
    parade_update_matrix(o);
    rb_set_velocity(&o->body, &o->spin);
    pose_of(o, &o->pose);
    o->body_ready = 1;
  }
  // The object's own velocity is the master copy: it goes into the body before the step and is
  // read back after it, so a change made between steps takes effect.
  o->body.velocity = o->velocity;
  CollisionWorld* world = m->collision;
  int32_t own = -1;
  // The slot dates from the last registration, so it is checked against this object's id before
  // use.
  if (world) own = collworld_body_valid(world, o->collider_slot, collider_id(COLLIDER_PARADE, index), 0);
  ContactContext context{m, index};
  m->contact_ground = 0;
  rb_step(world, &o->body, &o->pose, own, dt, COLL_MONSTER_SPHERE, contact, &context);
  o = &m->objects[index];
  o->velocity = o->body.velocity;
  o->position = o->pose.position;
  o->world_of_turns = 0;
  if (m->contact_ground > 0) o->landed = 1;
  return m->contact_ground;
}

// Applies one blow sphere to the parade and returns the number of objects hit. The same blow may
// be tested over several steps; each object's ring of keys lets it count once per object. A
// `continue` inside the switch leaves the object unhit, with its key unrecorded.
int parade_apply_blow(ParadeManager* m, int monster, const Vec3* centre, float radius, uint32_t serial) {
  if (!m || !centre || monster < 0 || monster >= m->monster_count || !m->monsters) return 0;
  const ModuleMonsterView* who = &m->monsters[monster];
  const int32_t key = blow_key(monster, serial);
  int hits = 0;
  for (int i = 0; i < m->object_count; i++) {
    ParadeObject* o = &m->objects[i];
    if (o->mode == PARADE_HELD || o->mode == PARADE_REMOVED || ring_has(o, key)) continue;
    // Bikes and stands are never struck themselves; they go with their biker or cart. A cart can
    // be struck only while free, not in flight.
    if (o->kind == PARADE_BIKE || o->kind == PARADE_STAND || (o->kind == PARADE_CART && o->mode != PARADE_FREE)) continue;
    if (!touches(m, o, centre, radius)) continue;
    switch (o->kind) {
      case PARADE_CART: {
        const int stand = cart_stand(m, o);
        // A cart that has lost its stand takes no blow.
        if (stand < 0) continue;
        effect(m, i, "Effect|HitEffect", i);
        effect(m, i, "Effect|HitEffectBase", stand);
        parade_remove(m, stand);
        knock_cart(m, i, monster, 0, who->heading);
        break;
      }
      case PARADE_BIKER: {
        // Phase 5 is a biker already knocked off or thrown, which no further blow affects.
        if (o->phase == 5) continue;
        parade_launch(m, i, who->heading);
        sound(m, i, "Sound|FlyingSound", 1);
        m->objects[i].phase = 5;
        challenge_off(m, i);
        parade_set_anim(m, i, "PickedUp", 0);
        const int bike = m->objects[i].link;
        const ParadeObject* b = parade_get_const(m, bike);
        if (b && b->kind == PARADE_BIKE && b->mode != PARADE_REMOVED) {
          // The bike flies along the heading of the monster nearest to it, which need not be the
          // one that struck. With no monster in range it is not launched.
          const int near = parade_nearest_monster(m, &b->position, nullptr);
          if (near >= 0) {
            parade_launch(m, bike, m->monsters[near].heading);
            m->objects[bike].phase = 1;
          }
        }
        break;
      }
      case PARADE_BALLOON: {
        sound(m, i, "Sound|HitSound", 0);
        o->sway_amplitude = 20.0f;
        const Vec3 p = o->position;
        // The balloon is pushed sideways away from the monster and up: struck at x 4 by a monster
        // at x 10, it heads for x -1 and 7 higher. At equal x it goes towards +x.
        const Vec3 to = vec3(who->position.x > p.x ? p.x - 5.0f : p.x + 5.0f, p.y, p.z + 7.0f);
        o->move_start = p;
        o->move_end = to;
        o->move_t = 0.0f;
        o->move_speed = 20.0f;
        o->moving = 1;
        o->physics = 0;
        o->phase = 4;
        o->hit_points--;
        // A balloon with 3 hit points pops on its third blow; the earlier ones only push it and
        // make it sway.
        if (o->hit_points == 0) {
          sound(m, i, "Sound|PopSound", 0);
          effect(m, i, "Effect|HitEffect", i);
          ParadeEvent* e = parade_queue(m, PARADE_EVENT_MONSTER_VOICE, i);
          e->monster = monster;
          e->name = POP_VOICE;
          e->position = who->position;
          award(m, i, monster, 0);
          parade_remove(m, i);
        }
        break;
      }
      default: continue;
    }
    ring_add(&m->objects[i], key);
    hits++;
  }
  return hits;
}

// Finds the nearest free, pickupable object within reach of the hand and in front of the monster,
// or -1. On equal distances the lower index wins.
int parade_find_grab_target(const ParadeManager* m, const Vec3* hand, const Vec3* monster, const Vec3* facing,
                            float reach) {
  if (!m || !hand || !monster || !facing) return -1;
  int best = -1;
  float best_d2 = 3.4e38f;
  for (int i = 0; i < m->object_count; i++) {
    const ParadeObject* o = &m->objects[i];
    // Only a free object: a knocked biker flies on with Pickupable set.
    if (o->mode != PARADE_FREE || (o->flags & (Pickupable | BeingHeld)) != Pickupable) continue;
    const Vec3 at = column(&o->world, 3);
    const Vec3 d = vec3_sub(at, *hand);
    const float d2 = vec3_dot(d, d);
    // Squared distances avoid a root: an offset of (6,8,0) gives 100 and just passes a reach of
    // 10. The negated comparison also turns away a distance that is not a number.
    if (d2 > reach * reach || !(d2 < best_d2)) continue;
    // In front is judged on the ground plane from the monster, not the hand; an object exactly
    // beside it is refused.
    if (!((at.x - monster->x) * facing->x + (at.y - monster->y) * facing->y > 0.0f)) continue;
    best = i;
    best_d2 = d2;
  }
  return best;
}

// Puts an object in a monster's hand, ending any flight or line move. Held and removed objects are
// ignored, but a flying one is accepted here, although parade_find_grab_target would not offer it.
void parade_pick_up(ParadeManager* m, int index, int, float blend) {
  ParadeObject* o = parade_get(m, index);
  if (!o || o->mode == PARADE_HELD || o->mode == PARADE_REMOVED) return;
  o->flags = (o->flags & ~PICK_UP_CLEARS) | BeingHeld;
  o->mode = PARADE_HELD;
  o->physics = 0;
  o->moving = 0;
  // The blend starts from the pose the object has now, so it moves into the hand over time and
  // does not jump.
  const Vec3 axes[3] = {column(&o->world, 0), column(&o->world, 1), column(&o->world, 2)};
  hold_blend_start(&o->hold, axes, column(&o->world, 3), blend);
  if (o->kind == PARADE_CART) drop_stand(m, index);
  if (o->kind == PARADE_BIKER) {
    challenge_off(m, index);
    m->objects[index].phase = 2;
    parade_set_anim(m, index, "PickedUp", 0);
    m->objects[index].think_interval = 0.0f;
    sound(m, index, "Sound|Voice", 1);
  }
}

// Places a held object for this step: the pose wanted in the hand is worked out, drawn through the
// running blend, and written straight to the matrix. It does nothing unless parade_pick_up came
// first.
void parade_hold(ParadeManager* m, int index, const Mat4* hand, int mirrored, float dt) {
  ParadeObject* o = parade_get(m, index);
  if (!o || !hand || o->mode != PARADE_HELD) return;
  int major = parade_whole(o, "MajorAxis", 2);
  // An axis outside 0 to 2 falls back to 2.
  if (major < 0 || major > 2) major = 2;
  float offset[3];
  const bool offset_given = hold_offset(o, mirrored ? "MirroredHoldOffset" : "HoldOffset", offset);
  Vec3 axes[3], target;
  hold_pose_in_hand(hand, major, offset_given ? offset : nullptr, axes, &target);
  hold_blend_step(&o->hold, axes, &target, dt);
  hold_write_matrix(&o->world, axes, target);
  o->position = target;
  // The matrix no longer follows from the angles, so the next rebuild must not be skipped.
  o->world_of_turns = 0;
  if (o->kind == PARADE_BIKER) parade_advance_anim(m, index, dt);
}

// Ends a hold by eating or throwing. Carts and bikers are removed when eaten and launched when
// thrown; any other kind is left free where the hand last had it.
void parade_release(ParadeManager* m, int index, int player, int eat, float heading) {
  ParadeObject* o = parade_get(m, index);
  if (!o || o->mode != PARADE_HELD) return;
  o->flags &= ~BeingHeld;
  o->mode = PARADE_FREE;
  o->position = column(&o->world, 3);
  o->world_of_turns = 0;
  // A player without a monster this step becomes -1: the object is still eaten or thrown, but no
  // award, score or delayed call follows.
  const int monster = m->monsters && player >= 0 && player < m->monster_count ? player : -1;
  if (o->kind == PARADE_CART) {
    if (!eat) {
      object_bounds(m, o);
      coll_box_to_sphere(&o->volume);
    }
    knock_cart(m, index, monster, eat, heading);
  } else if (o->kind == PARADE_BIKER && eat) {
    if (monster >= 0) {
      award(m, index, monster, 1);
      // An eaten biker adds the delayed call about one time in five, while an eaten cart always
      // does. The random number is drawn only when there is a monster.
      if (rng_next_float() <= FART_CHANCE) add_timed_fart(m, monster);
    }
    parade_remove(m, index);
  } else if (o->kind == PARADE_BIKER) {
    parade_launch(m, index, heading);
    sound(m, index, "Sound|FlyingSound", 1);
    // Marks the thrown biker so that blows pass it by in flight.
    m->objects[index].phase = 5;
  }
}

int parade_is_edible(const ParadeManager* m, int index) {
  const ParadeObject* o = parade_get_const(m, index);
  return o && o->mode != PARADE_REMOVED && (o->flags & OBJF_EDIBLE) ? 1 : 0;
}

// Enters each object that is not removed into the collision world and stores its slot for the
// flight step. Returns the record count, removed ones included.
int parade_register_bodies(ParadeManager* m, CollisionWorld* world) {
  if (!m) return 0;
  for (int i = 0; i < m->object_count; i++) {
    ParadeObject* o = &m->objects[i];
    // Cleared first, so that a removed object, a failed add or a null world leaves no slot from an
    // earlier registration.
    o->collider_slot = -1;
    if (!world || o->mode == PARADE_REMOVED) continue;
    object_bounds(m, o);
    BodyPose pose;
    pose_of(o, &pose);
    // The object's flag word doubles as its collision mask, so bits with no meaning there are
    // taken out first.
    uint32_t mask = (o->flags & BODY_MASK_KEEP) | COLL_BODY;
    if (o->mode == PARADE_HELD) mask &= HELD_MASK_KEEP;
    o->collider_slot = collworld_add_body(world, &o->volume, &pose, mask, collider_id(COLLIDER_PARADE, i), 0);
    if (o->collider_slot < 0) continue;
    if (o->mode == PARADE_FLYING && o->body_ready) {
      // The world is given pointers into the pool record, so other bodies can act on the live
      // body, pose and velocity. A body launched but not yet stepped is not ready and is
      // registered without them.
      collworld_set_body_user(world, o->collider_slot, &o->body, &o->pose, &o->velocity.x);
    } else if ((o->mode == PARADE_FREE && o->moving) || o->mode == PARADE_HELD) {
      // A held object, or one moving along a line, gets static body numbers. These overwrite the
      // flight body, so body_ready is cleared and a later launch builds it anew.
      rb_init_static_numbers(&o->body, &o->numbers);
      o->body_ready = 0;
      collworld_set_body_user(world, o->collider_slot, &o->body, nullptr, nullptr);
    }
  }
  return m->object_count;
}
