// The people's part of the grab contract: the search for the nearest person a monster's hand
// can take, the pick-up with each kind's reaction, the held person placed in the hand every
// step through the hold blend, eating (the reward and the priest's revenge) and throwing.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "common/rng.h"
#include "street/people.h"
#include "street/people_internal.h"
#include "world/collision.h"

namespace {

// A person can be taken only when, of these bits, Pickupable alone is set. Any other one rules
// them out, even with Pickupable still set.
constexpr uint32_t GRAB_TEST_MASK = Pickupable | BeingHeld | PERSON_REMOVED_BIT | 0x40;
constexpr uint32_t PICK_UP_CLEARS = PushOutMonsters | Pickupable | BeingHeld;

// The matrix is stored column by column with four floats each: columns 0 to 2 are the axes and
// column 3, at m[12] to m[14], is the position.
Vec3 column(const Mat4* m, int c) { return vec3(m->m[4 * c], m->m[4 * c + 1], m->m[4 * c + 2]); }

// The person's pick-up sound as a kept sound event.
void pickup_sound(People* m, int index, float value) {
  const Person* p = person_at(m, index);
  if (const char* sound = person_text(p, "Sound|PickupSound"))
    people_queue(m, PEOPLE_EVENT_SOUND, index, 1, sound, &p->position, value);
}

// Exactly three numbers of the person's sub-set `key`.
bool hold_offset(const Person* p, const char* key, float out[3]) {
  if (!p->set.offset) return false;
  // One slot more than needed, so a list of four numbers cannot pass as three.
  Property numbers[4];
  if (props_list_kind2(props_find_set(p->set, key), numbers, 4) != 3) return false;
  // `out` is written only on success, so the caller must not read it after false.
  for (int k = 0; k < 3; k++) out[k] = props_value_distance(numbers[k]);
  return true;
}

// Queues two delayed events with the same delay: the knock-down first, then a health change of
// -30. If the queue refuses the knock-down, the health change is not tried, so the monster never
// loses health without it.
void queue_priest_revenge(People* m, const Person* p, int monster) {
  const float delay = person_number(p, "EatReactionDelay", 0.0f, -DATA_SECONDS_MAX, DATA_SECONDS_MAX);
  PeopleEvent e;
  std::memset(&e, 0, sizeof e);
  e.kind = PEOPLE_EVENT_KNOCK_DOWN;
  e.person = -1;
  e.monster = monster;
  e.slot = -1;
  e.position[0] = 10.0f;
  e.position[1] = -5.0f;
  e.position[2] = 20.0f;
  if (!people_queue_delayed(m, &e, delay, 1)) return;
  // The same record is reused, so the knock vector must be cleared before it goes out as a health
  // event.
  std::memset(e.position, 0, sizeof e.position);
  e.kind = PEOPLE_EVENT_HEALTH;
  e.value = -30.0f;
  people_queue_delayed(m, &e, delay, 0);
}

}  // namespace

int people_find_grab_target(const People* m, const Vec3* hand, const Vec3* monster, const Vec3* facing, float reach) {
  if (!m || !hand || !monster || !facing) return -1;
  int best = -1;
  float best_d2 = 0.0f;
  const float reach2 = reach * reach;
  for (int i = 0; i < m->count; i++) {
    const Person* p = person_at(m, i);
    // Only a free person: a launch clears BeingHeld, so the flag alone would offer a flying one.
    if (p->mode != PERSON_FREE || (p->flags & GRAB_TEST_MASK) != Pickupable) continue;
    const Vec3 at = column(&p->world, 3);
    const Vec3 d = vec3_sub(at, *hand);
    const float d2 = vec3_dot(d, d);
    // Reach is inclusive. The strict comparison keeps the lower index when two people are equally
    // near.
    if (d2 > reach2 || (best >= 0 && !(d2 < best_d2))) continue;
    // Measured from the monster, not the hand, and only in x and y. With the monster at the origin
    // facing (0, 1), a person at y = -1 gives -1 and is refused, even when the hand could reach
    // them.
    if (!((at.x - monster->x) * facing->x + (at.y - monster->y) * facing->y > 0.0f)) continue;
    best = i;
    best_d2 = d2;
  }
  return best;
}

void people_pick_up(People* m, int index, float blend) {
  Person* p = people_get(m, index);
  if (!p || p->mode == PERSON_GONE) return;
  p->flags = (p->flags & ~PICK_UP_CLEARS) | BeingHeld;
  p->mode = PERSON_HELD;
  // A person let go later must not resume the old path.
  p->path_active = 0;
  // The blend starts from where the person is now, so it has to be captured before people_hold
  // overwrites the matrix.
  const Vec3 axes[3] = {column(&p->world, 0), column(&p->world, 1), column(&p->world, 2)};
  hold_blend_start(&p->hold, axes, column(&p->world, 3), blend);
  people_stop_pick_effects(m, p);
  // Records the window cell the person came from. A full list drops the cell, and the reset to -1
  // at the end keeps a second pick-up from recording it again.
  if (p->window_building >= 0 && m->emptied_count < PEOPLE_MAX_EMPTIED_CELLS) {
    int32_t* cell = m->emptied[m->emptied_count++];
    cell[0] = p->window_building;
    cell[1] = p->window_floor;
    cell[2] = p->window_cell;
  }
  switch (p->kind) {
    case PERSON_WINDOW:
      // Already in the held state: a repeated pick-up must not restart the animation or the sound.
      // The tourist and band cases guard themselves the same way.
      if (p->state == 20) break;
      person_set_anim(m, p, "PickedUp", 0, 1);
      pickup_sound(m, index, 1.0f);
      p->state = 20;
      break;
    case PERSON_RUNNER:
      person_set_anim(m, p, "PickedUp", 0, 1);
      pickup_sound(m, index, 1.0f);
      p->heading = 0.0f;
      p->world_of_heading = 0;
      break;
    case PERSON_WALKER:
      person_set_anim(m, p, "PickedUp", 0, 1);
      p->state = 2;
      if (const char* voice = person_text(p, "Sound|Voice"))
        people_queue(m, PEOPLE_EVENT_SOUND, index, 1, voice, &p->position, 1.0f);
      p->flags2 |= PERSON_VOICE_PLAYED;
      break;
    case PERSON_STATIONARY:
      people_stationary_pick_effects(m, index);
      person_set_anim(m, p, "PickedUp", 0, 1);
      break;
    case PERSON_TOURIST:
      if (p->state == 3) break;
      pickup_sound(m, index, 1.0f);
      person_set_anim(m, p, "PickedUp2", 0, 1);
      p->state = 3;
      // Ten simulation steps until the tick that plays the flash effect, about 0.33 s at 30 steps
      // a second.
      p->tick_interval = 10.0f * sim_get_step_time();
      p->tick_time = 0.0f;
      break;
    case PERSON_MIME:
    case PERSON_GUARD:
      person_set_anim(m, p, "PickedUp", 0, 1);
      p->state = 2;
      break;
    case PERSON_BAND:
      if (p->state == 4) break;
      person_set_anim(m, p, "PickedUp", 1, 1);
      // Once this is set, each band member's next tick makes them flee, unless they are held,
      // flying or already fleeing. State 4 keeps this one out of that.
      m->band_playing = 1;
      p->state = 4;
      break;
    default: break;
  }
  p->window_building = -1;
}

// Shared by the pick-up and by a blow that knocks the person flying. It does not check the index,
// so the caller must pass a valid one.
void people_stationary_pick_effects(People* m, int index) {
  Person* p = person_at(m, index);
  people_stop_effect(m, p, 2);
  if (const char* effect = person_text(p, "Effect|PickedUpEffect")) {
    const Vec3 at = vec3(p->position.x, p->position.y, p->position.z + 5.0f);
    people_queue(m, PEOPLE_EVENT_NODE_EFFECT, index, 1, effect, &at, 0.0f);
  }
  pickup_sound(m, index, 0.0f);
}

void people_hold(People* m, int index, const Mat4* hand, int mirrored, float dt) {
  Person* p = people_get(m, index);
  if (!p || !hand || p->mode != PERSON_HELD) return;
  int major = person_int(p, "MajorAxis", 2);
  if (major < 0 || major > 2) major = 2;
  float offset[3];
  const bool offset_given = hold_offset(p, mirrored ? "MirroredHoldOffset" : "HoldOffset", offset);
  Vec3 axes[3], target;
  hold_pose_in_hand(hand, major, offset_given ? offset : nullptr, axes, &target);
  // Changes the axes and target in place, so the matrix and position written below are the blended
  // ones.
  hold_blend_step(&p->hold, axes, &target, dt);
  hold_write_matrix(&p->world, axes, target);
  p->position = target;
  // The matrix now follows the hand, not the heading. Clearing this makes people_update rebuild it
  // once the person is free again.
  p->world_of_heading = 0;
}

EatResult people_eat(People* m, int index, int monster) {
  EatResult r;
  std::memset(&r, 0, sizeof r);
  Person* p = people_get(m, index);
  if (!p || p->mode != PERSON_HELD) return r;
  // A walker who was thrown before is still removed, but gives a zeroed result.
  if (!(p->kind == PERSON_WALKER && p->spent)) {
    p->spent = 1;
    // The flag makes a person pay out only once.
    if (!(p->flags & PERSON_PAID_OUT)) {
      // Gains far beyond any health or energy are held so that the monster's stay numbers; the
      // monster turns the points into a whole number: they are held within its range.
      const float most = (float)WHOLE_DATA_MAX;
      r.health = person_number(p, "Health", 0.0f, -most, most);
      r.energy = person_number(p, "Energy", 0.0f, -most, most);
      r.points = person_number(p, "Points", 0.0f, -most, most);
      p->flags |= PERSON_PAID_OUT;
    }
    if (p->kind == PERSON_STATIONARY && p->set.offset) {
      const char* effect = props_find_string(p->set, "Effect|EatEffect");
      const char* node = props_find_string(p->set, "EatEffectNode");
      if (effect && node) {
        r.effect = effect;
        // Takes at most 46 characters of the node name and appends the digit 1, so "Hand" becomes
        // "Hand1".
        snprintf(r.effect_node, sizeof r.effect_node, "%.46s1", node);
      }
      const char* reaction = props_find_string(p->set, "ReactionType");
      if (reaction && strcasecmp(reaction, "Priest") == 0) {
        queue_priest_revenge(m, p, monster);
        r.priest = 1;
      }
    }
    r.gag_chance = rng_next_float() <= 0.2f;
  }
  // Comes last because the reward, the effect and the revenge are all read from the person's
  // record.
  people_remove(m, index);
  return r;
}

void people_throw(People* m, int index, float heading) {
  Person* p = people_get(m, index);
  if (!p || p->mode != PERSON_HELD) return;
  // A walker can be thrown once. The next time they are just set free where they are, without a
  // launch.
  if (p->kind == PERSON_WALKER && p->spent) {
    p->flags &= ~BeingHeld;
    p->mode = PERSON_FREE;
    return;
  }
  p->spent = 1;
  const float tick_time = p->tick_time;
  people_launch(m, index, heading);
  // people_launch zeroes a mime's tick time; putting it back lets the time already counted shorten
  // the wait for the first fade tick.
  if (p->kind == PERSON_MIME) p->tick_time = tick_time;
}

void people_apply_eat_result(const EatResult* r, float* health, float max_health, float* energy) {
  if (!r) return;
  // A monster at 0 health is not revived, and a harmful meal cannot kill: health 5 with a gain of
  // -30 ends at 1.
  if (health && *health > 0.0f) *health = std::fmin(std::fmax(*health + r->health, 1.0f), max_health);
  if (energy) *energy = std::fmin(std::fmax(*energy + r->energy, 0.0f), 100.0f);
}
