// Street objects under outside action: a monster's attack sphere (a blow), its body spheres
// brushing them (a touch), an impact of a thrown, falling or broken-off body, a shot at a
// fountain and a roof item dropped by name; the common blow reaction with the simple kinds'
// branches, the roof-item and fountain break-off, and the smash operations.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <strings.h>

#include "common/data_flag.h"
#include "common/rng.h"
#include "common/trace.h"
#include "street/street_objects.h"
#include "street/street_objects_internal.h"
#include "world/collision_cull.h"

namespace {

// Finds which street objects a sphere meets and turns the meeting into a reaction chosen by the
// object's kind. Blows and touches both go through hit_object, which filters, tests the volume,
// leaves the push direction in contact_direction and calls streetobj_blow_reaction. Reactions work
// mostly through sub_state and think_interval, and through events pushed for monsters; an object
// marked dead is removed once its reaction is over. last_hit_step keeps an object from reacting
// twice to spheres in one step. Touches are first narrowed down with a box around all the spheres,
// built so that it does not change the result.
constexpr float HALF_PI = STREETOBJ_PI / 2.0f;
// Largest height difference between a roof item and the monster at which a blow counts even when
// the item is not below its building's top.
constexpr float REACH_HEIGHT = 2.0f;
constexpr float FOUNTAIN_LIFT_Z = 3.0f;
constexpr float FOUNTAIN_PUSH = 10.0f;
constexpr float FOUNTAIN_UP = 25.0f;

bool meets(const StreetObject* o, const Vec3* centre, float radius, Vec3* normal) {
  BodyPose pose;
  pose_from_mat4(&pose, &o->matrix);
  // The cheap miss test spares most objects the full body test. When it returns early, normal is
  // left unwritten, so callers may read it only after a true result.
  if (coll_sphere_misses(&o->volume, &pose, centre, radius)) return false;
  CollisionBody body{};
  body.volume = o->volume;
  body.pose = pose;
  Vec3 point, depth;
  return coll_body_sphere(&body, centre, radius, normal, &point, &depth) != 0;
}

// A null move counts as no ground move. The match is on the first six characters and heeds case:
// "GroundPound" passes, "groundPound" does not.
bool begins_with_ground(const char* move) { return move && std::strncmp(move, "Ground", 6) == 0; }

// A kind-0 object that meets a blow or a touch.
void plain_reaction(StreetObjectManager* m, int i, int monster, const StreetMonsterInfo* info, int touch) {
  StreetObject* o = &m->objects[i];
  const float step = sim_get_step_time();
  const Vec3 at = streetobj_position(o);
  const Vec3 mon = streetobj_monster_position(info);
  // hit_effect_played is shared by the touch and the blow branch, so with this flag set an effect
  // played by a touch also silences the one for a first blow.
  const bool only_once = streetobj_prop_flag(o, "PlayHitEffectOnlyOnce", 0);
  const int remember = streetobj_prop_flag(o, "TurnOffHitEffectOnDestroy", 0);
  // A touch on an object with IsDamagedOnCollision set skips this branch and is counted below like
  // a blow.
  if (touch && !streetobj_prop_flag(o, "IsDamagedOnCollision", 0)) {
    if (streetobj_prop_flag(o, "PlayHitEffectOnCollision", 0) && (!only_once || !o->hit_effect_played)) {
      streetobj_show_shape(m, i, streetobj_prop_string(o, "DamageShape"));
      const char* fx = streetobj_prop_string(o, "HitEffect");
      if (streetobj_prop_flag(o, "HitEffectAttached", 1))
        streetobj_start_effect(m, i, fx, nullptr, 1, nullptr, nullptr, -1, 0);
      else
        streetobj_start_effect(m, i, fx, nullptr, 0, nullptr, nullptr, -1, remember);
      o->hit_effect_played = 1;
    }
    // A sub_state above 1 means that the object is already leaning (2) or falling (3), so the lean
    // is not started afresh.
    if (!streetobj_prop_flag(o, "IsSwaying", 0) || o->sub_state > 1) {
      if (streetobj_prop_flag(o, "IsCustomOscillation", 0))
        o->current_scale = 2.0f * streetobj_prop_float(o, "CustomOscillationScale", 0.0f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX);
    } else if (mon.x != o->monster_at[0] || mon.y != o->monster_at[1] || mon.z != o->monster_at[2]) {
      // A swaying object at rest leans away from the monster that brushed it.
      Vec3 u = vec3_sub(mon, at);
      const float len = vec3_length(u);
      u = len < 1e-6f ? vec3(1.0f, 0.0f, 0.0f) : vec3_scale(u, 1.0f / len);
      const float h = info->heading + HALF_PI;
      // The dot product with the direction a quarter turn from the monster's heading; the fourth
      // power drops the sign and favours a straight line-up. At heading 0 that direction is (0,
      // 1): u = (0, 1) gives strength 1, u = (0.707, 0.707) gives 0.25 and u = (1, 0) gives 0.
      const float s = -(std::cos(h) * u.x + std::sin(h) * u.y);
      o->tilt_strength = s * s * s * s;
      // The axis is level and at right angles to u, then turned into the object's own frame, in
      // which tilt_axis is kept. With the monster straight above or below, x and y are both 0 and
      // the fallback axis is used.
      Vec3 axis = streetobj_own_frame(o, vec3(u.y, -u.x, 0.0f));
      const float alen = vec3_length(axis);
      o->tilt_axis = alen <= 1e-6f ? vec3(1.0f, 0.0f, 0.0f) : vec3_scale(axis, 1.0f / alen);
      o->think_interval = step;
      o->sub_state = 2;
    }
  } else {
    o->hit_count++;
    // With NumHits 3 the first two hits play at most an effect and the third goes on to the
    // damage. With the default 0 the first hit already does, as 1 is not below 0.
    if (o->hit_count < streetobj_prop_whole(o, "NumHits", 0)) {
      const char* fx = streetobj_prop_string(o, "HitEffect");
      if (streetobj_prop_flag(o, "PlayHitEffectOnFirstHit", 1) && fx && (!only_once || !o->hit_effect_played)) {
        streetobj_start_effect(m, i, fx, nullptr, 1, nullptr, nullptr, -1, remember);
        o->hit_effect_played = 1;
      }
    } else {
      streetobj_award(m, i, monster);
      streetobj_sound(m, i, streetobj_prop_string(o, "HitSound"), 1, -1);
      streetobj_play_hit_effect(m, i, 1);
      streetobj_show_shape(m, i, streetobj_prop_string(o, "DamageShape"));
      // OscillateWithDamage wins over FallOnHit; an object with neither is destroyed.
      if (streetobj_prop_flag(o, "OscillateWithDamage", 0)) {
        o->current_scale = 6.0f;
      } else if (!streetobj_prop_flag(o, "FallOnHit", 0)) {
        // The object is marked and not removed here, because o is still written at the end of this
        // function. streetobj_blow_reaction removes it afterwards.
        streetobj_mark_dead(m, i);
      } else if (o->sub_state <= 2) {
        // It falls over, away from the monster.
        const Vec3 d = vec3_sub(mon, at);
        // Height is left out so that the axis is level and of length 1: a monster 3 along x and 4
        // along y from the object gives (0.8, -0.6, 0).
        const float len = std::sqrt(d.x * d.x + d.y * d.y);
        const Vec3 world = len < 1e-6f ? vec3(1.0f, 0.0f, 0.0f) : vec3(d.y / len, -d.x / len, 0.0f);
        o->tilt_axis = streetobj_own_frame(o, world);
        o->think_interval = step;
        o->sub_state = 3;
      }
    }
  }
  // Stored after blows and touches alike, as the next touch compares against it to tell whether
  // the monster has moved.
  o->monster_at[0] = mon.x;
  o->monster_at[1] = mon.y;
  o->monster_at[2] = mon.z;
}

void merry_reaction(StreetObjectManager* m, int i, int monster, const StreetMonsterInfo* info) {
  StreetObject* o = &m->objects[i];
  // The wait is lowered on contact, by spin_interval a time, and a contact during state 3 lowers
  // it too.
  o->blow_cooldown -= o->spin_interval;
  if (o->blow_cooldown > 0.0f || o->sub_state == 3) return;
  // The wait starts again before the monster is checked, so a contact without a monster uses it up
  // as well.
  o->blow_cooldown = 2.0f;
  if (!streetobj_has_monster(monster, info)) return;
  const bool ground = begins_with_ground(info->move);
  if (ground && std::fabs(o->spin_speed) < 6.0f * STREETOBJ_PI) {
    const float r = rng_next_float();
    // The random factor is folded into 0.5 to 1, so a push adds between 2 and 4 pi: r = 0.2
    // becomes 0.7 and adds 2.8 pi. The limit is tested before the push, so a speed just under 6 pi
    // may end near 10 pi.
    o->spin_speed += (r < 0.5f ? r + 0.5f : r) * 4.0f * STREETOBJ_PI;
    streetobj_effect_at(m, i, streetobj_prop_string(o, "AttachedEffect"), streetobj_position(o));
    streetobj_start_effect(m, i, streetobj_set_text(o->own_set, "HitEffect"), nullptr, 1, nullptr, nullptr, -1, 0);
  }
  // Any monster contact that gets this far wakes the object from 1 to 2. A ground move then goes
  // on to 3 in the same call, so both tests must stay in this order.
  if (o->sub_state == 1) o->sub_state = 2;
  if (ground && o->sub_state == 2) {
    const float step = sim_get_step_time();
    o->spin_time = 1.3f;
    o->spin_interval = step;
    o->think_interval = step;
    // Remembered before streetobj_merry_spin runs, so that the spin starts with its monster, time
    // and interval in place.
    o->spun_monster = monster;
    o->sub_state = 3;
    streetobj_merry_spin(m, i);
  }
}

void sign_reaction(StreetObjectManager* m, int i, int monster) {
  StreetObject* o = &m->objects[i];
  // Counted before the guards, so blows that do nothing still count towards Hits.
  o->hit_count++;
  if ((o->state_bits & STREETOBJ_DONE) || !streetobj_prop_flag(o, "TakeDamage", 1) ||
      o->hit_count < streetobj_prop_whole(o, "Hits", 0))
    return;
  // From here on neither a blow nor an impact sets the sign off again; streetobj_take_impact tests
  // the same bit.
  o->state_bits |= STREETOBJ_DONE;
  o->think_interval = sim_get_step_time();
  streetobj_start_effect(m, i, streetobj_set_text(o->own_set, "HitEffect"), nullptr, 1, nullptr, nullptr, -1, 0);
  o->flags &= ~(IsObstacle | OnlyHitWithEffNodes);
  streetobj_award(m, i, monster);
}

void damaging_reaction(StreetObjectManager* m, int i, int monster, const StreetMonsterInfo* info) {
  StreetObject* o = &m->objects[i];
  const Vec3 at = streetobj_position(o);
  const float reach = streetobj_prop_float(o, "HitDistance", 1.5f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX);
  // A square in the ground plane, not a circle, and height is ignored: at reach 1.5 a monster off
  // by 1.4 on both axes is still caught, though it stands 1.98 away.
  if (std::fabs(at.x - info->position[0]) > reach || std::fabs(at.y - info->position[1]) > reach) return;
  const char* reaction = streetobj_prop_string(o, "PlayReaction");
  if (reaction && begins_with_ground(info->move)) {
    StreetEvent* e = streetobj_push_event(m, STREET_EVENT_MONSTER_MOVE);
    e->object = i;
    e->monster = monster;
    e->name = reaction;
  }
  streetobj_sound(m, i, streetobj_prop_string(o, "ReactionSound"), 0, monster);
  if (streetobj_prop_flag(o, "SetMonsterVelocity", 0)) {
    StreetEvent* e = streetobj_push_event(m, STREET_EVENT_MONSTER_VELOCITY);
    e->object = i;
    e->monster = monster;
    // The monster is thrown back along x: with the object at the larger x it gets -10, otherwise
    // 10. Along y it gets a random 0 to -5.
    e->velocity[0] = at.x > info->position[0] ? -10.0f : 10.0f;
    e->velocity[1] = rng_next_float() * -5.0f;
    e->velocity[2] = streetobj_prop_float(o, "MonsterZVelocity", 20.0f, -DATA_SPEED_MAX, DATA_SPEED_MAX);
  }
}

// Whether a blow or touch passes this object by before its volume is asked.
bool passed_by(const StreetObjectManager* m, const StreetObject* o, int touch) {
  // The step test covers all monsters and spheres: once an object has reacted, later contacts in
  // that step pass it by. Two-part pieces and attachments take no contact of their own, and
  // OnlyHitWithEffNodes shuts out touches but not blows.
  return !o->alive || o->last_hit_step == m->step_counter || o->kind == STREETOBJ_TWO_PART_PIECE ||
         o->kind == STREETOBJ_ATTACHMENT || (touch && (o->flags & OnlyHitWithEffNodes));
}

// One object against one sphere: 1 when it met the sphere and reacted.
int hit_object(StreetObjectManager* m, int i, int monster, const StreetMonsterInfo* info, const Vec3* centre,
               float radius, int serial, int touch) {
  StreetObject* o = &m->objects[i];
  if (passed_by(m, o, touch)) return 0;
  const bool once_per_attack = (o->flags & OnlyHitWithEffNodes) != 0;
  Vec3 normal;
  if (!meets(o, centre, radius, &normal)) return 0;
  // Turned round, as the normal points at the fist: unturned, a punched fountain would fly back
  // through its monster.
  const float len2 = vec3_dot(normal, normal);
  // A normal too short to give a direction falls back to x, which also avoids dividing by zero.
  m->contact_direction = len2 < 1e-6f ? vec3(1.0f, 0.0f, 0.0f) : vec3_scale(normal, -1.0f / std::sqrt(len2));
  if (!touch && once_per_attack) {
    // Four bits of monster above 28 bits of serial, plus 1 so that monster 0 with serial 0 gives 1
    // and not 0. Monster 2 with serial 5 gives 0x20000006. The unsigned arithmetic keeps the shift
    // defined for monster -1; monsters 16 apart share their keys.
    const int32_t key = (int32_t)((((uint32_t)monster << 28) | ((uint32_t)serial & 0xfffffffu)) + 1u);
    bool seen = false;
    for (int32_t k : o->attack_keys) seen = seen || k == key;
    // A repeat leaves before last_hit_step is set, so another attack can still hit the object in
    // this step.
    if (seen) return 0;
    // The keys form a ring: when it is full the oldest is overwritten, and that attack could then
    // count again.
    o->attack_keys[o->attack_key_position] = key;
    o->attack_key_position = (o->attack_key_position + 1) % STREETOBJ_ATTACK_KEYS;
  }
  if (trace_on(TRACE_ALL)) std::printf("  street object %d (%s) %s\n", i, o->name ? o->name : "?", touch ? "touched" : "hit");
  streetobj_blow_reaction(m, i, monster, info, touch);
  return 1;
}

// The objects from index `from` on, in order, against one sphere.
int hit_objects(StreetObjectManager* m, int from, int monster, const StreetMonsterInfo* info, const Vec3* centre,
                float radius, int serial, int touch) {
  int hits = 0;
  // m->count is read afresh on each pass, so an object appended by a reaction is asked as well.
  for (int i = from; i < m->count; i++) hits += hit_object(m, i, monster, info, centre, radius, serial, touch);
  return hits;
}

// The order of the arguments matters for NaN: a NaN in b fails the comparison and is dropped. The
// box alone would therefore hide a bad sphere, which is why body_box also keeps a total.
inline float least(float a, float b) { return b < a ? b : a; }
inline float most(float a, float b) { return b > a ? b : a; }

// The box about `at` with half sizes `half` that holds every sphere's centre, and the largest
// absolute radius. False when a number is not finite.
bool body_box(const float (*spheres)[4], int count, Vec3* at, Vec3* half, float* radius) {
  // Reads the first sphere unasked, so count must be at least 1; streetobj_touch sees to that.
  Vec3 lo = vec3(spheres[0][0], spheres[0][1], spheres[0][2]), hi = lo;
  float r = 0.0f, total = 0.0f;
  for (int k = 0; k < count; k++) {
    lo = vec3(least(lo.x, spheres[k][0]), least(lo.y, spheres[k][1]), least(lo.z, spheres[k][2]));
    hi = vec3(most(hi.x, spheres[k][0]), most(hi.y, spheres[k][1]), most(hi.z, spheres[k][2]));
    r = most(r, std::fabs(spheres[k][3]));
    // Takes in all four numbers of the sphere, so one NaN or infinity, or a sum that overflows,
    // makes the final compare fail.
    total += std::fabs(spheres[k][0]) + std::fabs(spheres[k][1]) + std::fabs(spheres[k][2]) + std::fabs(spheres[k][3]);
  }
  *at = vec3_scale(vec3_add(lo, hi), 0.5f);
  *half = vec3_scale(vec3_sub(hi, lo), 0.5f);
  *radius = r;
  return total < std::numeric_limits<float>::infinity();
}

// Sums of absolute values: at least the Euclidean length (a column) or norm (the matrix).
float abs_sum(const float* v) { return std::fabs(v[0]) + std::fabs(v[1]) + std::fabs(v[2]); }

// The rows a touch reads of the object's volume, from its matrix and volume (see the record).
void keep_reach(StreetObject* o) {
  const float* mt = o->matrix.m;
  const BoundingVolume* v = &o->volume;
  const Vec3 pos = vec3(mt[12], mt[13], mt[14]);
  // The centre and half sizes are read as three floats in a row starting at x, to index them by
  // axis.
  const float* c = &v->centre.x;
  const float* h = &v->half_extents.x;
  const float place = abs_sum(&pos.x);
  float norm = 0.0f;
  for (int axis = 0; axis < 3; axis++) {
    const float* a = mt + 4 * axis;
    const float length = most(1.0f, abs_sum(a));
    for (int k = 0; k < 3; k++) {
      o->reach_axes[axis][k] = a[k];
      o->reach_abs[axis][k] = std::fabs(a[k]);
    }
    // Position and volume centre are folded into one number, so a test needs a single dot product
    // for each axis. With the object at x = 10, a centre of 1 and a plain x axis this is 11, and a
    // point at x = 15 gets 15 - 11 = 4.
    o->reach_offsets[axis] = pos.x * a[0] + pos.y * a[1] + pos.z * a[2] + c[axis];
    o->reach_lengths[axis] = length;
    // Half size plus room for rounding that grows with the numbers involved; the added 1 keeps at
    // least 1e-4 even at the origin.
    o->reach_extras[axis] = h[axis] + 1e-4f * ((place + std::fabs(c[axis]) + std::fabs(h[axis])) * length + 1.0f);
    norm += abs_sum(a);
  }
  if (v->kind != BOUND_BOX) {
    // A volume that is not a box has one bound for the whole offset, so its figures go into slot
    // 0, over the ones the loop put there.
    norm = most(1.0f, norm);
    o->reach_lengths[0] = norm;
    // A negative radius is never ruled out: NaN fails every comparison.
    o->reach_extras[0] = v->radius >= 0.0f ? v->radius + 1e-4f * ((place + abs_sum(c) + v->radius) * norm + 1.0f)
                                           : std::numeric_limits<float>::quiet_NaN();
  }
  // The rows stay true only while matrix and volume do. Whatever changes either must clear this
  // mark, or box_misses goes on judging the old place.
  o->reach_kept = 1;
}

// Whether every sphere whose centre lies in the box (at, half) and whose absolute radius is at
// most `radius` certainly misses the object's volume, so that the volume's own first test
// (coll_sphere_misses) would say so for each of them. `room` is the box's share of the room
// for rounding, per unit of axis length.
//
// For such a sphere p, r and an axis a: |(p - pos).a - c| >= |(at - pos).a - c| - half.|a|,
// which is above r + h when the box's figure is above half.|a| + radius + h. The sphere volume
// bounds the frame's whole offset by the sum of the three axes' shares the same way. The room
// for rounding covers either computation's many times over; a value that is not finite makes
// a bound that rules nothing out.
bool box_misses(StreetObject* o, Vec3 at, Vec3 half, float radius, float room) {
  if (!o->reach_kept) keep_reach(o);
  const float(*a)[3] = o->reach_axes;
  const float(*b)[3] = o->reach_abs;
  if (o->volume.kind == BOUND_BOX) {
    for (int axis = 0; axis < 3; axis++) {
      const float figure = at.x * a[axis][0] + at.y * a[axis][1] + at.z * a[axis][2] - o->reach_offsets[axis];
      const float spread = half.x * b[axis][0] + half.y * b[axis][1] + half.z * b[axis][2];
      // One separating axis is enough. With a figure of 4, a spread of 0.5, a radius of 1 and a
      // half size of 2, 4 is above 3.5 by more than the rounding room, so the object is ruled out.
      if (std::fabs(figure) > spread + radius + room * o->reach_lengths[axis] + o->reach_extras[axis]) return true;
    }
    return false;
  }
  float s[3], spread = 0.0f;
  for (int axis = 0; axis < 3; axis++) {
    s[axis] = at.x * a[axis][0] + at.y * a[axis][1] + at.z * a[axis][2] - o->reach_offsets[axis];
    spread += half.x * b[axis][0] + half.y * b[axis][1] + half.z * b[axis][2];
  }
  const float bound = spread + radius + room * o->reach_lengths[0] + o->reach_extras[0];
  // Squares are compared to save the root. A NaN bound makes this false, which keeps the object in
  // the list.
  return s[0] * s[0] + s[1] * s[1] + s[2] * s[2] > bound * bound;
}

}  // namespace

void streetobj_blow_reaction(StreetObjectManager* m, int i, int monster, const StreetMonsterInfo* info, int touch) {
  StreetObject* o = &m->objects[i];
  // Set before the test for a held object, so that object too is passed by for the rest of the
  // step.
  o->last_hit_step = m->step_counter;
  if (o->flags & BeingHeld) return;
  const bool with_monster = streetobj_has_monster(monster, info);
  switch (o->kind) {
    case STREETOBJ_PLAIN:
      if (info) plain_reaction(m, i, monster, info, touch);
      break;
    case STREETOBJ_ROOF_ITEM: streetobj_roof_hit(m, i, monster, info); break;
    case STREETOBJ_MERRY_GO_ROUND: merry_reaction(m, i, monster, info); break;
    case STREETOBJ_SIGN:
      if (with_monster) sign_reaction(m, i, monster);
      break;
    case STREETOBJ_ANIMATED_SIGN:
      if (with_monster && !(o->state_bits & STREETOBJ_DONE)) {
        streetobj_detach_effect(m, i, "HitEffect", 1);
        streetobj_award(m, i, monster);
      }
      break;
    // Without monster info the break-off is credited to -1. The direction is the one left in
    // contact_direction by hit_object or streetobj_break_fountain.
    case STREETOBJ_FOUNTAIN: streetobj_break_fountain_off(m, i, info ? monster : -1, &m->contact_direction); break;
    case STREETOBJ_DAMAGING_EFFECT:
      if (with_monster) damaging_reaction(m, i, monster, info);
      break;
    case STREETOBJ_WATER_TOWER:
      if (with_monster) streetobj_tower_hit(m, i, monster);
      break;
    case STREETOBJ_KITE_ANCHOR:
      if (with_monster) streetobj_kite_release(o);
      break;
    case STREETOBJ_BILLBOARD:
    case STREETOBJ_PARTS_BILLBOARD:
    case STREETOBJ_CRANE:
    case STREETOBJ_FORKLIFT: streetobj_blow_machine(m, i, monster, info); break;
    default: break;
  }
  // Reactions mark their object dead and leave the removal to this line, so their pointers stay
  // good until they return.
  if (m->dead[i]) streetobj_remove(m, i);
}

int streetobj_apply_blow(StreetObjectManager* m, int monster, const StreetMonsterInfo* info, const Vec3* centre,
                         float radius, float damage, int serial) {
  if (!m) return 0;
  // Kept on the manager because the reaction functions take no damage argument;
  // streetobj_blow_machine hands it on to the crane.
  m->blow_damage = damage;
  if (!centre) return 0;
  return hit_objects(m, 0, monster, info, centre, radius, serial, 0);
}

int streetobj_touch(StreetObjectManager* m, int monster, const StreetMonsterInfo* info, const float (*spheres)[4],
                    int count, StreetTouchList* kept) {
  if (!m || !spheres || count <= 0) return 0;
  // The objects that a box holding all the spheres' centres may bring in reach, in index
  // order. Until one of them reacts nothing changes, so the others would meet none of the
  // spheres; after a reaction every object is asked again.
  int near[STREETOBJ_MAX_OBJECTS];
  int listed = 0;
  // A kept list is used as it stands. Entries that have since dropped out are caught by
  // hit_object, but an object that can be met again, as in a new step, is missed until the caller
  // clears ready.
  if (kept && kept->ready) {
    for (; listed < kept->count; listed++) near[listed] = kept->index[listed];
  } else {
    for (int i = 0; i < m->count; i++)
      if (!passed_by(m, &m->objects[i], 1)) near[listed++] = i;
    if (kept) {
      for (int j = 0; j < listed; j++) kept->index[j] = near[j];
      kept->count = listed;
      kept->ready = true;
    }
  }
  if (listed == 0) return 0;
  Vec3 at, half;
  float radius;
  // Numbers that are not finite allow no box, so then all objects are asked for all spheres.
  bool whole = !body_box(spheres, count, &at, &half, &radius);
  if (!whole) {
    const float room = 1e-4f * (abs_sum(&at.x) + abs_sum(&half.x) + radius);
    int inside = 0;
    for (int j = 0; j < listed; j++)
      if (!box_misses(&m->objects[near[j]], at, half, radius, room)) near[inside++] = near[j];
    if (inside == 0) return 0;
    listed = inside;
  }
  int hits = 0;
  for (int k = 0; k < count; k++) {
    const Vec3 centre = vec3(spheres[k][0], spheres[k][1], spheres[k][2]);
    if (whole) {
      hits += hit_objects(m, 0, monster, info, &centre, spheres[k][3], 0, 1);
      continue;
    }
    for (int j = 0; j < listed; j++) {
      if (!hit_object(m, near[j], monster, info, &centre, spheres[k][3], 0, 1)) continue;
      // Finishes this sphere over all later indices, as the reaction may have changed objects that
      // the list left out. With the list 3, 8, 20 and a meeting at 8, it goes on from 9, and the
      // following spheres start again from 0.
      hits += 1 + hit_objects(m, near[j] + 1, monster, info, &centre, spheres[k][3], 0, 1);
      whole = true;
      break;
    }
  }
  // A reaction may have moved, removed or changed objects, so the next call has to gather the list
  // anew.
  if (kept && hits > 0) kept->ready = false;
  return hits;
}

int streetobj_take_impact(StreetObjectManager* m, int index) {
  if (!m || index < 0 || index >= m->count || !m->objects[index].alive) return 0;
  StreetObject* o = &m->objects[index];
  switch (o->kind) {
    case STREETOBJ_PLAIN:
      if (o->flags & BeingHeld) return 0;
      if (trace_on(TRACE_ALL)) std::printf("  street object %d (%s) TakeImpact\n", index, o->name ? o->name : "?");
      streetobj_start_effect(m, index, streetobj_prop_string(o, "HitEffect"), nullptr, 1, nullptr, nullptr, -1, 0);
      // An impact destroys the object outright: no hit is counted and nothing is awarded.
      streetobj_remove(m, index);
      return 1;
    case STREETOBJ_SIGN:
      // Reports the impact as taken, though the sign has already gone off and nothing more
      // happens.
      if (o->state_bits & STREETOBJ_DONE) return 1;
      o->state_bits |= STREETOBJ_DONE;
      o->think_interval = sim_get_step_time();
      streetobj_start_effect(m, index, streetobj_set_text(o->own_set, "HitEffect"), nullptr, 1, nullptr, nullptr, -1, 0);
      return 1;
    case STREETOBJ_ANIMATED_SIGN: streetobj_detach_effect(m, index, "HitEffect", 1); return 1;
    case STREETOBJ_FOUNTAIN: {
      // With no direction the fountain goes straight up.
      const Vec3 none = vec3(0.0f, 0.0f, 0.0f);
      streetobj_break_fountain_off(m, index, -1, &none);
      return 1;
    }
    case STREETOBJ_WATER_TOWER: streetobj_tower_hit(m, index, -1); return 1;
    case STREETOBJ_FORKLIFT:
      if (o->flags & BeingHeld) return 0;
      o->think_interval = 0.1f;
      // State 11 is the countdown that think_forklift runs until the forklift is marked dead.
      o->sub_state = 11;
      return 1;
    default: return 0;
  }
}

void streetobj_break_fountain(StreetObjectManager* m, int index, const Vec3* direction) {
  if (!m || !direction || !streetobj_get(m, index)) return;
  const StreetObject* o = &m->objects[index];
  if (!o->alive || o->kind != STREETOBJ_FOUNTAIN || o->last_hit_step == m->step_counter) return;
  // The direction reaches the fountain branch through this field, so it must be set before the
  // reaction is called.
  m->contact_direction = *direction;
  streetobj_blow_reaction(m, index, -1, nullptr, 0);
}

int streetobj_drop_roof_item(StreetObjectManager* m, const char* name) {
  if (!m || !name || m->count == 0) return -1;
  bool named = false;
  // Runs from the highest index down, so of several live items with the same name the last one
  // drops.
  for (int i = m->count - 1; i >= 0; i--) {
    StreetObject* o = &m->objects[i];
    if (o->kind != STREETOBJ_ROOF_ITEM || !o->name || strcasecmp(o->name, name) != 0) continue;
    named = true;
    if (!o->alive) continue;
    // Without this bit streetobj_roof_hit returns at once when there is no monster info.
    o->state_bits |= STREETOBJ_TILTING;  // forced
    // streetobj_roof_hit raises this to 100, which meets any NumHits up to 100.
    o->hit_count = 99;
    streetobj_roof_hit(m, i, -1, nullptr);
    return i;
  }
  // -2 tells that the name exists but none of its items is alive, -1 that there is no such roof
  // item.
  return named ? -2 : -1;
}

void streetobj_roof_hit(StreetObjectManager* m, int object, int monster, const StreetMonsterInfo* info) {
  StreetObject* o = &m->objects[object];
  if (!info && !(o->state_bits & STREETOBJ_TILTING)) return;
  if (!streetobj_prop_flag(o, "TakeDamage", 1)) return;
  o->hit_count++;
  const Vec3 at = streetobj_position(o);
  // The height difference is taken as 0 for a forced drop and for items hit only through effect
  // nodes, so both count as reachable.
  const float d = info && !(o->flags & OnlyHitWithEffNodes) ? at.z - info->position[2] : 0.0f;
  const float top = o->building >= 0 && o->building < m->footprint_count ? m->footprints[o->building].max[2] : 0.0f;
  // An item at z = 12 is reachable for a monster at 11. For a monster at 0 it is reachable under a
  // top of 15, but not at a top of exactly 12.
  const bool reachable = std::fabs(d) < REACH_HEIGHT || at.z < top;
  if (o->sub_state == 1 && reachable && o->hit_count >= streetobj_prop_whole(o, "NumHits", 0)) {
    // The item falls away from the monster along x; a forced drop goes towards -1.
    o->fall_direction = streetobj_has_monster(monster, info) && at.x > info->position[0] ? 1.0f : -1.0f;
    o->think_interval = sim_get_step_time();
    o->fall_latency = streetobj_prop_float(o, "FallLatency", 0.4f, -DATA_SECONDS_MAX, DATA_SECONDS_MAX);
    o->sub_state = 2;
    streetobj_show_shape(m, object, streetobj_prop_string(o, "DamageShape"));
    // A forced drop has no monster to carry effects or earn an award.
    if (!info) return;
    if (const char* mouth = streetobj_prop_string(o, "AttachToMonsterMouthEffect")) {
      StreetEvent* e = streetobj_push_event(m, STREET_EVENT_MONSTER_EFFECT);
      e->object = object;
      e->monster = monster;
      e->name = mouth;
      e->node_name = "fxNode_Belch";
      // The shoulder effect is looked up only when there is a mouth effect.
      if (const char* shoulder = streetobj_prop_string(o, "AttachToMonsterShoulderEffect")) {
        e = streetobj_push_event(m, STREET_EVENT_MONSTER_EFFECT);
        e->object = object;
        e->monster = monster;
        e->name = shoulder;
        e->node_name = "fxNode_Shoulder";
        e->flag = 1;
      }
    }
    streetobj_award(m, object, monster);
    return;
  }
  // Reached when the hit did not start the fall; an item already falling shows nothing more.
  if (streetobj_prop_flag(o, "PlayHitEffectOnFirstHit", 1) && reachable && o->sub_state == 1)
    streetobj_fall_effect(m, object);
}

void streetobj_break_fountain_off(StreetObjectManager* m, int object, int monster, const Vec3* direction) {
  StreetObject* o = &m->objects[object];
  if (o->sub_state != 0) return;
  o->sub_state = 1;
  Vec3 at = streetobj_position(o);
  // The geyser is spawned at the old place, before the fountain itself is lifted.
  streetobj_spawn_named_at(m, streetobj_prop_string(o, "Geyser"), at);
  at.z = FOUNTAIN_LIFT_Z;
  streetobj_place(o, at);
  // The direction's z is not used: (1, 0, 0) gives the velocity (10, 0, 25).
  const Vec3 velocity = vec3(direction->x * FOUNTAIN_PUSH, direction->y * FOUNTAIN_PUSH, FOUNTAIN_UP);
  streetobj_start_rigid_body(m, o, &velocity);
  if (trace_on(TRACE_ALL))
    std::printf("  fountain %s at %.1f %.1f breaks off along %.2f %.2f %.2f\n", o->name ? o->name : "?", at.x, at.y,
                direction->x, direction->y, direction->z);
  o->think_interval = 1.0f;
  streetobj_award(m, object, monster);
}

void streetobj_tower_hit(StreetObjectManager* m, int object, int monster) {
  StreetObject* o = &m->objects[object];
  if (o->sub_state != 0) return;
  o->sub_state = 1;
  streetobj_effect_at(m, object, streetobj_set_text(o->own_set, "TankHitEffect1"), streetobj_position(o));
  // The first part goes with the first hit; sub_state then keeps later hits from doing anything.
  if (o->part_count > 0 && streetobj_usable(m, o->parts[0])) streetobj_mark_dead(m, o->parts[0]);
  o->think_interval = o->suds_delay;
  streetobj_award(m, object, monster);
}

int streetobj_smash_in_sphere(StreetObjectManager* m, const Vec3* centre, float radius) {
  if (!m || !centre) return 0;
  int n = 0;
  for (int i = 0; i < m->count; i++) {
    StreetObject* o = &m->objects[i];
    Vec3 normal;
    // The volume test stands last because it costs the most.
    if (o->kind != STREETOBJ_PLAIN || !o->alive || (o->flags & BeingHeld) || !meets(o, centre, radius, &normal)) continue;
    n += streetobj_smash(m, i);
  }
  return n;
}

int streetobj_smash(StreetObjectManager* m, int index) {
  StreetObject* o = streetobj_get(m, index);
  if (!o || o->kind != STREETOBJ_PLAIN || !o->alive || (o->flags & BeingHeld)) return 0;
  // The effect needs the object's name, set and position, so it is started before the removal.
  streetobj_effect_at(m, index, streetobj_prop_string(o, "HitEffect"), streetobj_position(o));
  streetobj_remove(m, index);
  return 1;
}

void streetobj_award_and_drop(StreetObjectManager* m, int index, int monster) {
  StreetObject* o = streetobj_get(m, index);
  if (!o || o->kind != STREETOBJ_PLAIN || !o->alive) return;
  streetobj_award(m, index, monster);
  // The object stays alive and keeps its place in the list; it merely stops being held and can no
  // longer be picked up.
  o->flags &= ~(Pickupable | BeingHeld);
}
