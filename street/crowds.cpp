// People who arrive in groups: marching bands, guard huts that send out a royal guard on a
// schedule, school bells that let a swarm of children out, crowds of runners and streakers.
// Bands, huts and bells are the manager's prop slots, advanced at the start of every update.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/rng.h"
#include "data/names.h"
#include "street/people.h"
#include "street/people_internal.h"
#include "common/whole_number.h"

namespace {

// Degrees per radian.
constexpr float DEG = 57.29578f;
constexpr float BELL_RED = 0.8627451f;

// Null for a null manager or an index outside the used slots; the state is not tested, so a
// removed slot is still returned.
PeoplePropSlot* slot_at(People* m, int slot) {
  return m && slot >= 0 && slot < m->prop_slot_count ? &m->prop_slots[slot] : nullptr;
}

// Skips 0, because people_prop_slot_position returns the id and uses 0 for "no such slot".
int next_id(People* m) {
  if (++m->prop_slot_counter == 0) ++m->prop_slot_counter;
  return m->prop_slot_counter;
}

// Slots are retired by their state and not shifted, so an index stays good for a person's hut_slot
// or an event's slot. Null when the table is full; a null position leaves the origin.
PeoplePropSlot* append_slot(People* m, PropertySet set, const float* position) {
  if (!m || m->prop_slot_count >= PEOPLE_MAX_PROP_SLOTS) return nullptr;
  PeoplePropSlot* s = &m->prop_slots[m->prop_slot_count++];
  std::memset(s, 0, sizeof *s);
  s->set = set;
  if (position) std::memcpy(s->position, position, sizeof s->position);
  // Index 0 is a real person, so "nobody" must be -1 and not the zero left by the memset.
  s->person = -1;
  s->id = next_id(m);
  return s;
}

// A set with offset 0 stands for "not found", also for a null name or when no lookup function is
// installed.
PropertySet find_set(People* m, const char* name) {
  PropertySet out = {};
  if (name && m->find_set) m->find_set(&out, m->find_user, name);
  return out;
}

// Heading 0 looks along +y and grows towards -x: a target straight towards -x gives 90, one
// towards +x gives -90.
float heading_to(const Vec3& from, const Vec3& to) { return std::atan2(-(to.x - from.x), to.y - from.y) * DEG; }

// A person sent off running along a path from where it was spawned.
void start_running(People* m, int index, const Vec3* points, int count, float speed, uint32_t flags) {
  Person* p = person_at(m, index);
  person_set_anim(m, p, "Running", 1, 0);
  people_set_path(m, index, points, count, speed, flags);
}

// The member number of a property named "OTRef|BandMember<n>" (any ASCII case, n written as
// %d writes it, 1 to PEOPLE_MAX_BAND_MEMBERS), else 0.
int band_member_number(const char* name) {
  static const char PREFIX[] = "OTRef|BandMember";
  const size_t k = sizeof PREFIX - 1;
  size_t n = 0;
  while (name[n] && n < k) n++;
  if (n < k || !names_equal_nocase_n(name, PREFIX, k)) return 0;
  const char* digits = name + k;
  // Refuses a leading zero, so "BandMember01" is not taken for member 1.
  if (digits[0] < '1' || digits[0] > '9') return 0;
  int number = 0;
  for (const char* c = digits; *c; c++) {
    // A fifth digit ends the parse, which keeps the number below 10000 and the product from
    // overflowing.
    if (*c < '0' || *c > '9' || c - digits >= 4) return 0;
    number = number * 10 + (*c - '0');
  }
  return number <= PEOPLE_MAX_BAND_MEMBERS ? number : 0;
}

// The band's member names by number, in one pass over the set and its parents: the first
// property of a number counts, as a lookup by name would find it (its text, or null when it
// is not a string). Returns one past the highest number seen.
int band_member_names(PropertySet set, std::vector<const char*>* names, std::vector<char>* seen) {
  int end = 1;
  // The depth limit ends the walk even if the parent links form a loop.
  for (uint32_t depth = 0; depth < PROPS_MAX_CHAIN && set.offset != 0; depth++) {
    const uint32_t count = props_count(set);
    for (uint32_t i = 0; i < count; i++) {
      const Property prop = props_get(set, i);
      const int number = band_member_number(prop.name);
      if (number == 0) continue;
      if ((int)seen->size() <= number) {
        seen->resize((size_t)number + 1, 0);
        names->resize((size_t)number + 1, nullptr);
      }
      // The child set is walked before its parents, so its entry wins even when it is no string:
      // the name then stays null and hides the parent's.
      if ((*seen)[number]) continue;
      (*seen)[number] = 1;
      (*names)[number] = props_value_string(set, prop);
      // Members 1, 2 and 5 give an end of 6, with null names at 3 and 4.
      if (number + 1 > end) end = number + 1;
    }
    set = props_parent_set(set);
  }
  return end;
}

// Places a leader and then files of three behind it. Member 1 stands at column 0, rank 4; members
// 2, 3 and 4 at column 3.5, ranks 2, 4 and 6; member 5 opens column 7 at rank 2. The leader is
// thus level with the middle of each file.
void band_arrives(People* m, int slot) {
  const PeoplePropSlot s = m->prop_slots[slot];
  float column = 0.0f, rank = 4.0f;
  std::vector<const char*> names;
  std::vector<char> seen;
  const int end = band_member_names(s.set, &names, &seen);
  for (int j = 1; j <= PEOPLE_MAX_BAND_MEMBERS; j++) {
    const char* name = j < end ? names[j] : nullptr;
    // The first missing number ends the band, so members after a gap do not appear.
    if (!name) break;
    if (j >= 2) {
      if (j % 3 == 2) {
        column += 3.5f;
        rank = 0.0f;
      }
      rank += 2.0f;
    }
    const PropertySet member = find_set(m, name);
    // The place was already counted, so a member whose set is not found leaves a hole and the
    // others keep their positions.
    if (!member.offset) continue;
    // The formation is spawned around x = 50 and runs to the same formation around the slot's
    // position; both ends use the same column and rank, so the shape is kept.
    const float at[3] = {50.0f + column, -rank, 0.0f};
    const int index = people_spawn(m, member, at, 90.0f);
    if (index < 0) continue;
    const Vec3 points[2] = {vec3(at[0], at[1], at[2]), vec3(s.position[0] + column, s.position[1] - rank, 0.0f)};
    start_running(m, index, points, 2, 4.0f, 0);
  }
  // A band slot works once, whether or not anyone was spawned.
  m->prop_slots[slot].state = PROP_SLOT_REMOVED;
}

// One second of a hut's schedule. A knocked hut keeps that state until this next step and is then
// removed; a standing one counts down to its next guard.
void hut_second(People* m, int slot) {
  PeoplePropSlot* s = &m->prop_slots[slot];
  if (s->state == PROP_SLOT_KNOCKED) {
    s->state = PROP_SLOT_REMOVED;
    return;
  }
  s->countdown -= 1.0f;
  if (s->countdown > 0.0f) return;
  const Person* guard = people_get(m, s->person);
  // One guard at a time: while the last one is still about, the hut looks again after 6 seconds.
  if (guard && guard->mode != PERSON_GONE) {
    s->countdown = 6.0f;
    return;
  }
  const PropertySet set = find_set(m, props_find_string(s->set, "OTRef|Guard"));
  // A side to march to, turned into a heading of a quarter turn per unit: held so that the
  // heading stays within +-DATA_ANGLE_MAX (no number is the default).
  const float march = props_find_float_within(s->set, "MarchDir", 1.0f, -DATA_ANGLE_MAX / 90.0f, DATA_ANGLE_MAX / 90.0f);
  const float at[3] = {s->position[0], s->position[1], s->position[2]};
  // Set before the checks that may fail, so a missing guard set or a failed spawn is tried again
  // after 15 seconds and not each second.
  s->countdown = 15.0f;
  if (!set.offset) return;
  const int index = people_spawn(m, set, at, 180.0f);
  if (index < 0) return;
  // The slot is looked up afresh after the spawn, which was handed the whole manager.
  s = &m->prop_slots[slot];
  Person* p = person_at(m, index);
  person_set_anim(m, p, "March", 0, 0);
  p->march_direction = march;
  // Hut and guard refer to each other: hut_slot here, and the slot's person below, through which
  // people_hit_guard_hut tells the guard.
  p->hut_slot = slot;
  person_path_to(p, vec3(at[0], at[1] - 3.0f, at[2]), 5.0f, 0);
  s->person = index;
}

// The bell's message colour: "Color|MessageColor", else "MessageColor", when it lists more than
// two numbers; each of the first four, as an integer AND 255, over 255.
void message_colour(PropertySet set, float colour[4]) {
  colour[0] = BELL_RED;
  colour[1] = colour[2] = 0.0f;
  colour[3] = 1.0f;
  PropertySet list = props_find_set(set, "Color|MessageColor");
  if (!list.offset) list = props_find_set(set, "MessageColor");
  Property numbers[4];
  const uint32_t n = props_list_kind2(list, numbers, 4);
  // Two numbers or fewer leave the default red untouched. With three, the alpha keeps its 1: 255,
  // 128, 0 gives 1, 0.502, 0 and alpha 1.
  if (n <= 2) return;
  for (uint32_t k = 0; k < n; k++) colour[k] = (float)(props_value_whole(numbers[k]) & 255) / 255.0f;
}

void bell_swarm(People* m, int slot) {
  const PeoplePropSlot s = m->prop_slots[slot];
  const char* names[PEOPLE_MAX_BELL_NAMES];
  int count = 0;
  for (int k = 0; k < PEOPLE_MAX_BELL_NAMES; k++) {
    char key[PEOPLE_NAME_BUFFER];
    snprintf(key, sizeof key, "OTRef|Actor%d", k);
    const char* name = props_find_string(s.set, key);
    // Skips the six characters of "OTRef|" to try the bare "Actor<k>". The first number missing
    // under both names ends the list.
    if (!name) name = props_find_string(s.set, key + 6);
    if (!name) break;
    names[count++] = name;
  }
  if (count == 0) return;
  const Vec3 bell = vec3(s.position[0], s.position[1], s.position[2]);
  // At least 12 children; a draw of 0.5 gives 16.
  const int n = whole_number(8.0f * rng_next_float()) + 12;
  for (int c = 0; c < n; c++) {
    float r[6];
    // All six numbers are drawn before anything can skip the child, so a missing set does not
    // shift the draws made here for the next one.
    for (float& v : r) v = rng_next_float();
    const Vec3 at = vec3(bell.x + 10.0f * r[0] - 5.0f, bell.y + 10.0f * r[1] - 5.0f, bell.z);
    const Vec3 first = vec3(at.x >= 0.0f ? at.x + 5.0f * r[2] : at.x - 5.0f * r[2], at.y - 8.0f - 5.0f * r[3], bell.z);
    const Vec3 second = vec3(bell.x + 90.0f * r[4] - 45.0f, bell.y - 50.0f, bell.z);
    const PropertySet set = find_set(m, names[rng_index(r[5], count)]);
    if (!set.offset) continue;
    const float place[3] = {at.x, at.y, at.z};
    const int index = people_spawn(m, set, place, 0.0f);
    if (index < 0) continue;
    const Vec3 points[3] = {at, first, second};
    start_running(m, index, points, 3, 11.5f, PATH_FACE_ALONG | PATH_SMOOTH_TURNS);
    Person* p = person_at(m, index);
    p->response_distance = 0.0f;
    // Turns the child to its first leg at once; world_of_heading is cleared together with the
    // directly written heading.
    p->heading = heading_to(at, first);
    p->world_of_heading = 0;
  }
}

// Called every 2 seconds of the slot's timer. The first call rings the bell and marks it knocked,
// the second removes it, and people_add_bell may then take the slot again.
void bell_step(People* m, int slot) {
  PeoplePropSlot* s = &m->prop_slots[slot];
  if (s->state == PROP_SLOT_KNOCKED) {
    s->state = PROP_SLOT_REMOVED;
    return;
  }
  if (s->state != PROP_SLOT_STANDING) return;
  if (const char* message = props_find_string(s->set, "Message")) {
    float colour[4];
    message_colour(s->set, colour);
    const Vec3 rgb = vec3(colour[0], colour[1], colour[2]);
    people_queue(m, PEOPLE_EVENT_MESSAGE, -1, 1, message, &rgb, colour[3]);
  }
  people_prop_slot_sound(m, slot, "RecessSound");
  people_prop_slot_sound(m, slot, "SwarmSound");
  bell_swarm(m, slot);
  m->prop_slots[slot].state = PROP_SLOT_KNOCKED;
}

}  // namespace

void people_update_prop_slots(People* m, float dt) {
  for (int k = 0; k < m->prop_slot_count; k++) {
    PeoplePropSlot* s = &m->prop_slots[k];
    if (s->state == PROP_SLOT_REMOVED) continue;
    if (s->is_hut) {
      // A hut's timer counts up and gives at most one step per update. A dt of 2.5 runs one step
      // and leaves 1.5, so the rest is caught up on later updates.
      s->timer += dt;
      if (s->timer >= 1.0f) {
        s->timer -= 1.0f;
        hut_second(m, k);
      }
    } else if (s->is_bell) {
      s->timer -= dt;
      if (s->timer <= 0.0f) {
        // The timer starts again from a full 2 seconds; any overshoot is dropped, unlike the
        // hut's.
        s->timer = 2.0f;
        bell_step(m, k);
      }
    } else {
      s->timer -= dt;
      if (s->timer <= 0.0f) band_arrives(m, k);
    }
  }
}

void people_add_band(People* m, PropertySet set, const float* position) {
  // With neither is_hut nor is_bell set, the update treats the slot as a band, which arrives after
  // a quarter of a second.
  if (PeoplePropSlot* s = append_slot(m, set, position)) s->timer = 0.25f;
}

int people_add_guard_hut(People* m, PropertySet set, const float* position) {
  PeoplePropSlot* s = append_slot(m, set, position);
  if (!s) return -1;
  s->is_hut = 1;
  // The first guard comes with the fourth one-second step; later ones follow the delays in
  // hut_second.
  s->countdown = 4.0f;
  return (int)(s - m->prop_slots);
}

void people_add_bell(People* m, PropertySet set, const float* position) {
  if (!m) return;
  PeoplePropSlot* s = nullptr;
  // Bells come and go, so a removed bell's slot is used again before the limited table grows. It
  // gets a new id, by which a holder of the index can tell the bells apart.
  for (int k = 0; k < m->prop_slot_count && !s; k++)
    if (m->prop_slots[k].is_bell && m->prop_slots[k].state == PROP_SLOT_REMOVED) s = &m->prop_slots[k];
  if (s) {
    std::memset(s, 0, sizeof *s);
    s->set = set;
    if (position) std::memcpy(s->position, position, sizeof s->position);
    s->person = -1;
    s->id = next_id(m);
  } else {
    s = append_slot(m, set, position);
  }
  if (!s) return;
  s->is_bell = 1;
  s->timer = 2.0f;
  // This sound is queued at once; the recess and swarm sounds follow when the timer runs out.
  people_prop_slot_sound(m, (int)(s - m->prop_slots), "BellSound");
}

// Looks for "Sound|<name>" and then the bare name. Returns 1 once a sound is found, even if no
// event could be queued for it.
int people_prop_slot_sound(People* m, int slot, const char* name) {
  PeoplePropSlot* s = slot_at(m, slot);
  if (!s || !name) return 0;
  char key[PEOPLE_NAME_BUFFER];
  snprintf(key, sizeof key, "Sound|%s", name);
  const char* sound = props_find_string(s->set, key);
  if (!sound) sound = props_find_string(s->set, name);
  if (!sound) return 0;
  const Vec3 at = vec3(s->position[0], s->position[1], s->position[2]);
  if (PeopleEvent* e = people_queue(m, PEOPLE_EVENT_SOUND, -1, 1, sound, &at, 0.0f)) e->slot = slot;
  return 1;
}

// The result is the slot's id, never 0 for a slot that is present, so it serves as both the
// existence test and the identity; out may be null.
int people_prop_slot_position(const People* m, int slot, float* out) {
  if (!m || slot < 0 || slot >= m->prop_slot_count) return 0;
  const PeoplePropSlot* s = &m->prop_slots[slot];
  if (s->state == PROP_SLOT_REMOVED) return 0;
  if (out) std::memcpy(out, s->position, sizeof s->position);
  return s->id;
}

int people_prop_slot_state(const People* m, int slot) {
  return m && slot >= 0 && slot < m->prop_slot_count ? m->prop_slots[slot].state : PROP_SLOT_REMOVED;
}

EatResult people_hit_guard_hut(People* m, int slot, const float* direction, float* velocity) {
  EatResult r;
  std::memset(&r, 0, sizeof r);
  // Cleared before the checks, so a hit that does not count leaves a zero velocity.
  if (velocity) velocity[0] = velocity[1] = velocity[2] = 0.0f;
  PeoplePropSlot* s = slot_at(m, slot);
  // Only a standing hut gives anything, so a second hit before its removal yields an empty result.
  if (!s || !s->is_hut || s->state != PROP_SLOT_STANDING || !direction) return r;
  if (velocity) {
    // The hut flies against the given direction in the plane but with it in height: (0, 1, 0.5)
    // gives (0, -25, 12.5).
    velocity[0] = -25.0f * direction[0];
    velocity[1] = -25.0f * direction[1];
    velocity[2] = 25.0f * direction[2];
  }
  s->state = PROP_SLOT_KNOCKED;
  Person* guard = people_get(m, s->person);
  if (guard && guard->mode != PERSON_GONE) guard->hut_knocked = 1;
  if (s->set.offset) {
    // Gains and points far beyond any real one are held, so that the monster's stay numbers.
    const float most = (float)WHOLE_DATA_MAX;
    r.health = props_find_float_within(s->set, "Health", 0.0f, -most, most);
    r.energy = props_find_float_within(s->set, "Energy", 0.0f, -most, most);
    r.points = props_find_float_within(s->set, "Points", 0.0f, -most, most);
  }
  return r;
}

int people_create_crowd(People* m, const PropertySet* sets, int count, const float* centre) {
  if (!m || !sets || !centre || count <= 0) return 0;
  // At least 4 runners are tried; the return value counts only those who were spawned.
  const int n = whole_number(5.0f * rng_next_float()) + 4;
  int spawned = 0;
  for (int c = 0; c < n; c++) {
    const float r1 = rng_next_float(), r2 = rng_next_float(), r3 = rng_next_float(), r4 = rng_next_float();
    // Starts lie within 10 units of the centre in x and 5 in y; each runner has its own target 50
    // units towards -y and up to 75 to either side.
    const Vec3 at = vec3(centre[0] - 10.0f + 20.0f * r1, centre[1] - 5.0f + 10.0f * r2, centre[2]);
    const Vec3 target = vec3(centre[0] - 75.0f + 150.0f * r3, centre[1] - 50.0f, centre[2]);
    const float place[3] = {at.x, at.y, at.z};
    const int index = people_spawn(m, sets[rng_index(r4, count)], place, heading_to(at, target));
    if (index < 0) continue;
    const Vec3 points[2] = {at, target};
    start_running(m, index, points, 2, 10.0f, 0);
    spawned++;
  }
  return spawned;
}

int people_spawn_streaker(People* m, PropertySet set, const float* position, float monster_x) {
  if (!m || !position) return -1;
  const int index = people_spawn(m, set, position, -90.0f);
  if (index < 0) return -1;
  Person* p = person_at(m, index);
  // The side away from the monster: with the monster at a larger x, s is -1 and the path goes to y
  // = -2 and then x = -100; otherwise to y = -4 and x = 100.
  const float s = monster_x > p->position.x ? -1.0f : 1.0f;
  (void)rng_next_float();
  person_set_anim(m, p, "StreakOut", 1, 0);
  const Vec3 points[3] = {p->position, vec3(p->position.x, -3.0f - s, 0.0f), vec3(100.0f * s, -3.0f - s, 0.0f)};
  people_set_path(m, index, points, 3, 2.241f, 0);
  // Set again after the path, so the streaker begins at this heading.
  p->heading = -90.0f;
  p->world_of_heading = 0;
  return index;
}
