/*
 * Keeps the records of a block's people from spawn to removal and queues what the host must act
 * on. A spawn grows the storage if needed, clears a record, reads its property set, picks a kind
 * from the script name, runs that kind's set-up and last builds the world matrix. Removal stops
 * the running effects, marks the record gone and puts the items the person leaves behind in a
 * queue, which people_spawn_queued later turns into new people. Sounds, effects and contacts go
 * into one fixed event array that people_pop_events drains; delayed events join it when their time
 * runs out. The property lookup must be installed before queued items can spawn, and the
 * clip-length callback is used where an animation gives no duration.
 */
#include "street/people.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/rng.h"
#include "street/people_internal.h"
#include "world/attachments.h"
#include "world/collision.h"
#include "world/placed_objects.h"

namespace {

struct KindPrefix {
  const char* prefix;
  int kind;
};
// Tried in this order; the first whose prefix the script name starts with wins.
const KindPrefix KIND_PREFIXES[] = {
    {"Person_Window", PERSON_WINDOW},   {"Person_Runner", PERSON_RUNNER}, {"WalkingAroundPerson", PERSON_WALKER},
    {"StationaryPerson", PERSON_STATIONARY}, {"Tourist", PERSON_TOURIST}, {"Person_Child", PERSON_CHILD},
    {"Mime.", PERSON_MIME},             {"BandMember.", PERSON_BAND},     {"RoyalGuard.", PERSON_GUARD},
};

// Removed people still pass: removal leaves count alone, so an index keeps naming the same record
// for the life of the module.
bool valid(const People* m, int index) { return m && index >= 0 && index < m->count; }

// Doubles the capacity (64 at first) by adding a block as large as all before it, so that no
// record moves; false when it cannot.
bool grow(People* m) {
  if (m->count < m->capacity) return true;
  // Twice the present capacity, times the record size, must fit an int, so neither the new count
  // nor the byte size can overflow below.
  if (m->capacity > INT_MAX / 2 / (int)sizeof(Person)) return false;
  // The block number follows from the capacity: 0 gives bit_width(0) = 0, 64 gives bit_width(1) =
  // 1, 128 gives bit_width(2) = 2 and 256 gives bit_width(4) = 3.
  const int block = std::bit_width((unsigned)m->capacity / PEOPLE_FIRST_CAPACITY);
  if (block >= PEOPLE_MAX_BLOCKS) return false;
  const int size = m->capacity ? m->capacity : PEOPLE_FIRST_CAPACITY;
  // The memory is left unset; people_spawn clears each record as it hands it out.
  Person* records = (Person*)malloc(sizeof(Person) * (size_t)size);
  if (!records) return false;
  m->blocks[block] = records;
  // Raised only once the block is in place, so a failed allocation leaves the records and the
  // capacity as they were.
  m->capacity += size;
  return true;
}

// Relies on people_spawn having set the position and the property set: the walk's origin is the
// spawn position, and a missing key or set leaves the defaults given here.
void set_up_walker(People* m, int index) {
  Person* p = person_at(m, index);
  p->flags |= OnlyHitWithEffNodes;
  person_set_anim(m, p, "Walk", 1, 1);
  p->walk_origin = p->position;
  p->walk_range = person_number(p, "WalkRange", 5.0f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX);
  p->has_idle = person_int(p, "HasIdle", 0);
  p->grenadier = person_int(p, "IsGrenadier", 0);
  p->walk_speed =
      p->set.offset ? props_find_float_in_use(p->set, "WalkSpeed", 4.0f, PEOPLE_WALK_SPEED_MIN, DATA_SPEED_MAX) : 4.0f;
  p->throw_timer = -1000.0f;
  // One simulation step as the interval, where most other kinds tick at a fixed fraction of a
  // second or slower.
  p->tick_interval = sim_get_step_time();
  if (const char* loop = person_text(p, "Sound|AmbientLoopingSound"))
    people_queue(m, PEOPLE_EVENT_SOUND, index, 1, loop, &p->position, 0.0f);
  p->state = 0;
}

// Without an "Sound|AmbientSound" text the tick interval stays at the -1 from people_spawn, which
// is below the smallest interval that ticks.
void set_up_stationary(People* m, int index) {
  Person* p = person_at(m, index);
  p->flags |= OnlyHitWithEffNodes | Pickupable;
  person_set_anim(m, p, "Idle", 1, 1);
  if (const char* idle = person_text(p, "Effect|IdleEffect")) {
    // The effect starts 5 units above the person's position, as z is up.
    const Vec3 at = vec3(p->position.x, p->position.y, p->position.z + 5.0f);
    people_queue(m, PEOPLE_EVENT_EFFECT_START, index, 2, idle, &at, 0.0f);
    // The 2 in the event is a bit number and this is its mask, 1 << 2 = 4. Without the mask set,
    // people_stop_effect would send no stop for the effect.
    p->effect_bits |= PERSON_EFFECT_IDLE;
  }
  // The event's value carries "SoundPersistent", 1 when the key is absent; the walker's and the
  // band's sounds carry 0.
  if (const char* sound = person_text(p, "Sound|Sound"))
    people_queue(m, PEOPLE_EVENT_SOUND, index, 1, sound, &p->position,
                 (float)person_int(p, "SoundPersistent", 1));
  if (person_text(p, "Sound|AmbientSound")) p->tick_interval = 7.0f;
  p->state = 1;
}

void set_up_tourist(People* m, int index) {
  Person* p = person_at(m, index);
  p->state = 2;
  p->tick_interval = 2.0f;
  // Both ends are the spawn position and the speed is 0, so the path is active but leads nowhere
  // until a new target is written.
  p->path[0] = p->path[1] = p->position;
  p->path_count = 2;
  p->segment = 0;
  p->path_active = 1;
  p->progress = 0.0f;
  p->speed = 0.0f;
  p->path_flags = PATH_SMOOTH_TURNS | PATH_FACE_MONSTER;
  p->child = person_int(p, "IsChild", 0);
  if (p->child) {
    const float reach = person_number(p, "MonsterResponseDist", 0.0f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX);
    // Kept squared so that it can be compared with a squared distance: a reach of 20 is stored as
    // 400. Zero or a negative reach leaves the cleared 0, meaning no response.
    if (reach > 0.0f) p->response_distance = reach * reach;
    if (const char* balloon = person_text(p, "Effect|KidBalloonHoldingFX")) {
      people_queue(m, PEOPLE_EVENT_EFFECT_START, index, 2, balloon, &p->position, 1.0f);
      // A child's balloon uses the same bit as a stationary person's idle effect, so bit 2 stops
      // either one.
      p->effect_bits |= PERSON_EFFECT_IDLE;
    }
  } else {
    // Only grown tourists get these flags here; a child has just what people_spawn gave it.
    p->flags |= OnlyHitWithEffNodes | Pickupable;
    p->response_distance = 0.0f;
  }
}

void set_up_mime(People* m, int index) {
  Person* p = person_at(m, index);
  p->flags |= OnlyHitWithEffNodes | Pickupable;
  p->state = 4;
  p->home = p->position;
  p->stationary = person_int(p, "Stationary", 1);
  (void)rng_next_float();  // drawn and not used
  p->anim_number = 8;
  p->repeats = 0;
  person_set_anim(m, p, "Anim8", 1, 1);
  // The target lies a thousandth of a unit along +x, so the path's two points differ and it has a
  // direction, though the mime hardly moves.
  Vec3 to = p->position;
  to.x += 0.001f;
  person_path_to(p, to, 1.0f, 0);
  // Forward is (-sin h, cos h), so -90 gives (1, 0): the mime faces +x. It is set after the path,
  // which leaves the heading alone.
  p->heading = -90.0f;
  p->world_of_heading = 0;
}

void set_up_band_member(People* m, int index) {
  Person* p = person_at(m, index);
  m->band_playing = 0;
  p->state = 1;
  p->tick_interval = 0.25f;
  p->flags |= OnlyHitWithEffNodes | Pickupable;
  // The latch lets one member start the band's sound for everybody. When the modules share a
  // latch, that holds across all of them.
  int32_t* latch = people_band_latch(m);
  const char* sound = person_text(p, "Sound|BandSound");
  if (sound && *latch == 0) {
    people_queue(m, PEOPLE_EVENT_SOUND, index, 1, sound, &p->position, 0.0f);
    // Marks the one member whose sound took the latch; a member without a "Sound|BandSound" text
    // leaves the latch free for the next.
    p->flags2 |= PERSON_OWNS_BAND_SOUND;
    *latch = 1;
  }
}

void set_up_guard(People* m, int index) {
  Person* p = person_at(m, index);
  p->flags |= OnlyHitWithEffNodes | Pickupable;
  // Heading 180 gives the forward direction (0, -1), so the guard faces -y.
  p->heading = 180.0f;
  person_set_anim(m, p, "March", 0, 1);
  p->world_of_heading = 0;
  p->tick_interval = 1.0f;
  p->march_direction = 1.0f;
  p->hut_slot = -1;
  // Replaces the 3 seconds that people_spawn wrote just before calling the set-up.
  p->fade = 0.0f;
  p->state = 4;
}

// The items a removed person leaves behind, queued for the next spawn pass.
void queue_spawned_items(People* m, Person* p) {
  if (!p->own_actor_set.offset || !m->actor_set.offset || m->not_in_play) return;
  // Stops at 16 keys or when the queue is full; items that no longer fit are dropped.
  for (int n = 0; n < PEOPLE_MAX_SPAWNED_ITEMS && m->queued_count < PEOPLE_MAX_QUEUED_ITEMS; n++) {
    char key[PEOPLE_NAME_BUFFER];
    snprintf(key, sizeof key, "SpawnsItem%d", n);
    const char* item = props_find_string(p->own_actor_set, key);
    // The keys must run from 0 without a gap: with "SpawnsItem0" and "SpawnsItem2" alone, only the
    // first is read. An item whose instance set is not found is merely skipped.
    if (!item) break;
    char instance[PEOPLE_NAME_BUFFER];
    snprintf(instance, sizeof instance, "ActorInstance|%s", item);
    PropertySet set = props_find_set(m->actor_set, instance);
    if (set.offset) m->queued[m->queued_count++] = set;
  }
  // Cleared so that the same source cannot yield its items twice.
  p->own_actor_set = PropertySet{};
}

// One item from the queue: its object spawned at its "Location", set up by kind.
void spawn_item(People* m, PropertySet item) {
  const char* name = props_find_string(item, "Name");
  PropertySet object = {};
  // The item only names its object; the object's own set comes from the host's lookup. With no
  // name, no lookup or an empty set, nothing spawns.
  if (!name || !m->find_set || !m->find_set(&object, m->find_user, name) || !object.offset) return;
  float at[3];
  world_object_location(item, at);
  const int index =
      people_spawn(m, object, at, props_find_float_within(item, "ZRotation", 0.0f, -DATA_ANGLE_MAX, DATA_ANGLE_MAX));
  if (index < 0) return;
  Person* p = person_at(m, index);
  // The new person takes the item as its own source, so its removal can in turn queue the
  // "SpawnsItem" entries of that item.
  p->own_actor_set = item;
  float delayed = props_find_seconds(object, "DelayedSpawn", 0.0f);
  // The object's delay is the fallback for the item's, so a value on the item wins.
  delayed = props_find_seconds(item, "DelayedSpawn", delayed);
  // Saved first, because several kinds are now moved off to one side and sent back to this place.
  const Vec3 location = p->position;
  switch (p->kind) {
    case PERSON_MIME:
      p->anim_number = 8;
      person_set_anim(m, p, "Anim8", 1, 1);
      p->position.x = -80.0f;
      // The speed is 35 scaled by the step time, so it is a distance per step, unlike the
      // tourist's speed below, which is passed unscaled.
      person_path_to(p, location, 35.0f * sim_get_step_time(), 0);
      p->state = 5;
      break;
    case PERSON_TOURIST: {
      float speed = props_find_float_within(object, "Velocity", 6.0f, -DATA_SPEED_MAX, DATA_SPEED_MAX);
      speed = props_find_float_within(item, "Velocity", speed, -DATA_SPEED_MAX, DATA_SPEED_MAX);
      // Starts 100 units farther out on its own side: a location with x = 30 starts at 130, one
      // with x = -20 at -120.
      p->position = vec3(location.x >= 0.0f ? location.x + 100.0f : location.x - 100.0f, -3.0f, 0.0f);
      // From the set-up's flags 4 | 8 = 12 this makes 5: face along the path with smooth turns,
      // and no longer face the monster while running in.
      person_path_to(p, location, speed, (p->path_flags | PATH_FACE_ALONG | PATH_SMOOTH_TURNS) & ~PATH_FACE_MONSTER);
      person_set_anim(m, p, "Running", 1, 1);
      p->state = 0;
      break;
    }
    case PERSON_WALKER:
      // Only x is replaced, so walk_origin from the set-up still holds the item's location. On the
      // positive side heading 90 faces -x, on the other -90 faces +x: both look inwards.
      if (p->position.x > 0.0f) {
        p->position.x = 80.0f;
        p->heading = 90.0f;
      } else {
        p->position.x = -80.0f;
        p->heading = -90.0f;
      }
      if (delayed > 0.0f) p->tick_interval = delayed;
      p->state = 0;
      break;
    default:
      break;
  }
  // people_spawn built the matrix for the old place and heading; the moves above made it stale.
  person_rebuild_world(p);
}

}  // namespace

// Shared helpers.

void people_queue_event(People* m, const PeopleEvent* e) {
  // When the array is full the new event is dropped and the ones already waiting are kept.
  if (m->event_count < PEOPLE_MAX_EVENTS) m->events[m->event_count++] = *e;
}

// Returns the queued record so that a caller can fill further fields, or null when the array is
// full. The pointer is good only until events are popped, since that shifts the array.
PeopleEvent* people_queue(People* m, int kind, int person, int param, const char* name, const Vec3* position,
                          float value) {
  PeopleEvent e;
  std::memset(&e, 0, sizeof e);
  e.kind = kind;
  e.person = person;
  e.param = param;
  // Only the pointer is kept, so the text must outlive the event; the position is copied.
  e.name = name;
  if (position) {
    e.position[0] = position->x;
    e.position[1] = position->y;
    e.position[2] = position->z;
  }
  e.value = value;
  e.monster = m->blow_monster;
  e.slot = -1;
  if (m->event_count >= PEOPLE_MAX_EVENTS) return nullptr;
  m->events[m->event_count] = e;
  return &m->events[m->event_count++];
}

// Returns 0 and stores nothing when the list is full. The event is copied, so the caller may reuse
// its own.
int people_queue_delayed(People* m, const PeopleEvent* e, float delay, int randomise_x) {
  if (m->delayed_count >= PEOPLE_MAX_DELAYED) return 0;
  PeopleDelayed* d = &m->delayed[m->delayed_count++];
  d->delay = delay;
  d->event = *e;
  d->randomise_x = randomise_x;
  return 1;
}

const char* person_text(const Person* p, const char* key) { return p->set.offset ? props_find_string(p->set, key) : nullptr; }

float person_number(const Person* p, const char* key, float fallback, float lo, float hi) {
  return p->set.offset ? props_find_float_within(p->set, key, fallback, lo, hi) : fallback;
}

int person_int(const Person* p, const char* key, int fallback) {
  return p->set.offset ? props_find_whole(p->set, key, fallback) : fallback;
}

// The one place here that sets world_of_heading to 1; code that changes the position or heading
// afterwards must clear it or call this again.
void person_rebuild_world(Person* p) {
  float s, c;
  sincos_memo(&p->heading_turn, mat4_degrees_to_radians(p->heading), &s, &c);
  mat4_from_z_turn(&p->world, p->position.x, p->position.y, p->position.z, c, s);
  p->world_of_heading = 1;
}

// Starts a straight two-point path at the present position and drops any earlier one. Set the
// position first, as spawn_item does, or the path begins at the old place.
void person_path_to(Person* p, Vec3 to, float speed, uint32_t path_flags) {
  p->path[0] = p->position;
  p->path[1] = to;
  p->path_count = 2;
  p->segment = 0;
  p->progress = 0.0f;
  p->path_active = 1;
  p->speed = speed;
  p->path_flags = path_flags;
}

// Stops the ambient and challenge effects only; bit 2, the idle effect or balloon, keeps running.
void people_stop_pick_effects(People* m, Person* p) {
  people_stop_effect(m, p, 0);
  people_stop_effect(m, p, 1);
}

void people_stop_effect(People* m, Person* p, int bit) {
  // bit is a number from 0 to 2, not a mask. An effect that is not running queues nothing, so
  // repeated calls send a single stop.
  if (!m || !p || bit < 0 || bit > 2 || !(p->effect_bits & (1u << bit))) return;
  people_queue(m, PEOPLE_EVENT_EFFECT_STOP, p->index, bit, nullptr, nullptr, 0.0f);
  p->effect_bits &= ~(1u << bit);
}

int32_t* people_band_latch(People* m) { return m->shared_band_latch ? m->shared_band_latch : &m->own_band_latch; }

// The manager.

People* people_new(PeopleClipLengthFn clip_length, void* user) {
  // Zeroed memory is the valid empty state: no records, no events, null callbacks and null blocks.
  People* m = (People*)calloc(1, sizeof(People));
  if (!m) return nullptr;
  m->clip_length = clip_length;
  m->clip_user = user;
  m->drop_chance = 0.5f;
  return m;
}

void people_free(People* m) {
  if (!m) return;
  // Blocks not yet made are null, which free accepts, so there is no need to know how many are in
  // use.
  for (Person* block : m->blocks) free(block);
  free(m);
}

void people_set_droppables(People* m, float chance, const char* const* names, int count) {
  if (!m) return;
  m->drop_chance = chance;
  m->droppable_count = 0;
  // Stores the pointers, not the texts, so the names must stay alive as long as the module uses
  // them. Names past the sixteenth are ignored, and a null list empties the table.
  for (int i = 0; names && i < count && i < PEOPLE_MAX_DROPPABLES; i++) m->droppables[m->droppable_count++] = names[i];
}

void people_set_props_lookup(People* m, PeopleFindSetFn fn, void* user) {
  if (!m) return;
  m->find_set = fn;
  m->find_user = user;
}

void people_set_view_test(People* m, PeopleViewTestFn fn, void* user) {
  if (!m) return;
  m->view_test = fn;
  m->view_user = user;
}

void people_set_band_sound_latch(People* m, int32_t* latch) {
  // The pointer is kept, so the latch must live as long as the module or be replaced with null
  // first.
  if (m) m->shared_band_latch = latch;
}

void people_set_actor_set(People* m, PropertySet set) {
  if (m) m->actor_set = set;
}

void people_set_spawn_props(People* m, int index, PropertySet set) {
  if (valid(m, index)) person_at(m, index)->own_actor_set = set;
}

void people_set_flow_state(People* m, int state) {
  if (m) m->not_in_play = state != 6;
}

void people_set_drop_spawner(People* m, PeopleDropSpawnFn fn, void* user) {
  if (!m) return;
  m->drop_spawner = fn;
  m->drop_user = user;
}

int people_count(const People* m) { return m ? m->count : 0; }

Person* people_get(People* m, int index) { return valid(m, index) ? person_at(m, index) : nullptr; }

const Person* people_get_const(const People* m, int index) { return valid(m, index) ? person_at(m, index) : nullptr; }

// Removed people are reported too, with their mode showing it. On -1 nothing is written to out.
int people_attach_object(const People* m, int index, AttachObject* out) {
  const Person* p = people_get_const(m, index);
  if (!p) return -1;
  out->mode = p->mode;
  out->name = p->anim;
  out->look = p->look;
  out->set = p->set;
  out->matrix = p->world;
  out->anim_time = p->anim_time;
  out->anim_duration = p->anim_length;
  return 0;
}

int person_kind_of_script(const char* script) {
  if (!script) return PERSON_OTHER;
  // The rest of the script name does not matter: "Tourist_A" is a tourist. The prefixes that end
  // in a dot need it, so "Mime" alone gives PERSON_OTHER.
  for (const KindPrefix& k : KIND_PREFIXES)
    if (std::strncmp(script, k.prefix, std::strlen(k.prefix)) == 0) return k.kind;
  return PERSON_OTHER;
}

int people_spawn(People* m, PropertySet set, const float* position, float heading) {
  if (!m || !grow(m)) return -1;
  const int index = m->count++;
  Person* p = person_at(m, index);
  // A full clear comes first, so the fields set below are just those whose starting value is not
  // zero.
  std::memset(p, 0, sizeof *p);
  p->index = index;
  p->set = set;
  p->fresh = m->updated;
  p->name = "";
  p->kind = PERSON_OTHER;
  if (set.offset) {
    p->name = props_set_name(set);
    p->kind = person_kind_of_script(props_find_string(set, "Script|ScriptName"));
  }
  if (position) p->position = vec3(position[0], position[1], position[2]);
  p->heading = heading;
  p->world_of_heading = 0;
  p->window_building = p->window_floor = p->window_cell = -1;
  p->tick_interval = -1.0f;
  p->flags = OBJF_EDIBLE;
  p->body_id = -1;
  p->last_floor_height = NAN;
  // Needs the property set in place, so it follows the assignment of set.
  person_read_body_numbers(p);
  const char* first_anim = nullptr;
  if (set.offset) {
    p->flags |= object_flags_parse(props_find_string(set, "Flags"), Pickupable | PushOutMonsters);
    first_anim = props_find_string(set, "DefaultAnim");
  }
  // Gives every kind a starting animation; a kind's set-up may then replace it. Done before any
  // set-up makes a path, because keep_path 0 switches the path off.
  person_set_anim(m, p, first_anim ? first_anim : "Idle", 0, 0);
  if (const char* ambient = person_text(p, "Effect|AmbientEffect")) {
    people_queue(m, PEOPLE_EVENT_EFFECT_START, index, 0, ambient, &p->position, 1.0f);
    p->effect_bits |= PERSON_EFFECT_AMBIENT;
  }
  if (const char* challenge = person_text(p, "Effect|ChallengeEffect")) {
    people_queue(m, PEOPLE_EVENT_EFFECT_START, index, 1, challenge, &p->position, 1.0f);
    p->effect_bits |= PERSON_EFFECT_CHALLENGE;
  }
  p->fade = 3.0f;
  // Set-ups run after the common defaults so that their values win. Children and other people have
  // none and keep the defaults, with state 0.
  switch (p->kind) {
    case PERSON_WINDOW:
      p->state = 1;
      person_set_anim(m, p, "WindowEmerge", 0, 0);
      p->tick_interval = 0.25f;
      p->flags |= OnlyHitWithEffNodes;
      break;
    case PERSON_RUNNER: p->flags |= OnlyHitWithEffNodes | Pickupable; break;
    case PERSON_WALKER: set_up_walker(m, index); break;
    case PERSON_STATIONARY: set_up_stationary(m, index); break;
    case PERSON_TOURIST: set_up_tourist(m, index); break;
    case PERSON_MIME: set_up_mime(m, index); break;
    case PERSON_BAND: set_up_band_member(m, index); break;
    case PERSON_GUARD: set_up_guard(m, index); break;
    default: break;
  }
  // Comes after the set-up because mimes and guards change their heading there.
  person_rebuild_world(p);
  return index;
}

// Restarts the person on the named animation and looks up its length. The random number is drawn
// only when random_start is set, so that argument also affects the shared random sequence.
void person_set_anim(People* m, Person* p, const char* name, int random_start, int keep_path) {
  if (!p) return;
  if (!keep_path) p->path_active = 0;
  // Names are cut to 31 characters, and the cut name is the one used for the "ActorAnimShape|" key
  // below.
  snprintf(p->anim, sizeof p->anim, "%s", name ? name : "");
  p->look = attach_new_look();
  PropertySet shape = {};
  if (p->set.offset) {
    char key[PEOPLE_NAME_BUFFER];
    snprintf(key, sizeof key, "ActorAnimShape|%s", p->anim);
    shape = props_find_set(p->set, key);
  }
  p->anim_length = 0.0f;
  p->anim_repeat = 0;
  if (shape.offset) {
    p->anim_repeat = props_find_flag(shape, "AnimRepeat", 0);
    const float duration = props_find_seconds(shape, "Duration", 0.0f);
    // The sign is dropped: a duration of -2 gives a length of 2. Only a duration of exactly 0, or
    // none, asks the host for the clip's length.
    p->anim_length = std::fabs(duration);
    if (duration == 0.0f && m && m->clip_length) {
      const char* skeleton = props_find_string(shape, "Shape|ShapeName");
      // The skeleton named by the animation's shape comes first, then the person's own.
      if (!skeleton) skeleton = props_find_string(p->set, "Shape|ShapeName");
      p->anim_length = m->clip_length(m->clip_user, props_find_string(shape, "Anim|AnimName"), skeleton);
    }
  }
  p->anim_time = 0.0f;
  p->anim_finished = 0;
  p->skip_advance = 0;
  if (random_start) {
    const float r = rng_next_float();
    // An unknown length is 0 and must not reach the division; such an animation starts at 0.
    if (r > 0.001f && p->anim_length > 0.0f) {
      // The draw is taken as seconds and wrapped into the clip: 0.9 with a length of 0.4 gives 0.9
      // - 2 * 0.4 = 0.1.
      p->anim_time = r - std::floor(r / p->anim_length) * p->anim_length;
      p->skip_advance = 1;
    }
  }
}

void people_remove(People* m, int index) {
  if (!valid(m, index)) return;
  Person* p = person_at(m, index);
  // A second removal stops here, so the items are queued once.
  if (p->mode == PERSON_GONE) return;
  // Effects are stopped while their bits are still set, since those bits decide which stops are
  // sent.
  for (int bit = 0; bit < 3; bit++) people_stop_effect(m, p, bit);
  p->mode = PERSON_GONE;
  p->flags |= PERSON_REMOVED_BIT;
  p->path_active = 0;
  p->window_building = -1;
  queue_spawned_items(m, p);
}

void people_set_path(People* m, int index, const Vec3* points, int count, float speed, uint32_t path_flags) {
  // Fewer than two points sets nothing: copying the first two always would read a second point
  // the caller never gave.
  if (!valid(m, index) || !points || count < 2) return;
  Person* p = person_at(m, index);
  // Points beyond the fourth are ignored, so a longer path ends at the fourth.
  if (count > PEOPLE_PATH_POINTS) count = PEOPLE_PATH_POINTS;
  for (int k = 0; k < count; k++) p->path[k] = points[k];
  p->position = points[0];
  p->world_of_heading = 0;
  p->path_count = count;
  p->segment = 0;
  p->progress = 0.0f;
  p->path_active = 1;
  p->speed = speed;
  p->path_flags = path_flags;
}

void people_spawn_queued(People* m) {
  PropertySet items[PEOPLE_MAX_QUEUED_ITEMS];
  const int n = m->queued_count;
  // The queue is copied and emptied before spawning, so an item added while these spawn would wait
  // for the next pass and not be wiped.
  std::memcpy(items, m->queued, sizeof(PropertySet) * (size_t)n);
  m->queued_count = 0;
  for (int i = 0; i < n; i++) spawn_item(m, items[i]);
}

// Events and delayed reactions.

int people_pop_events(People* m, PeopleEvent* out, int max) {
  if (!m || !out || max <= 0) return 0;
  const int n = m->event_count < max ? m->event_count : max;
  if (n == 0) return 0;
  std::memcpy(out, m->events, sizeof(PeopleEvent) * (size_t)n);
  // The ranges can overlap, hence memmove. With 10 events and max 4, four are copied out and the
  // other six move to the front in order, so calling until 0 comes back drains everything.
  std::memmove(m->events, m->events + n, sizeof(PeopleEvent) * (size_t)(m->event_count - n));
  m->event_count -= n;
  return n;
}

void people_release_delayed(People* m, float dt) {
  // The index advances only past an entry that stays. A released one is replaced by the last
  // entry, which has not been aged yet and must be looked at in the same slot.
  for (int i = 0; i < m->delayed_count;) {
    PeopleDelayed* d = &m->delayed[i];
    d->delay -= dt;
    if (d->delay > 0.0f) {
      i++;
      continue;
    }
    if (d->randomise_x) d->event.position[0] = rng_next_float() < 0.5f ? -10.0f : 10.0f;
    people_queue_event(m, &d->event);
    // Fills the gap without shifting the rest, so the list does not keep its order.
    m->delayed[i] = m->delayed[--m->delayed_count];
  }
}

void people_contact_cb(void* context, int32_t other, const Vec3* point, const Vec3*) {
  const PeopleContact* c = (const PeopleContact*)context;
  if (!c || !c->people || other < 0) return;
  People* m = c->people;
  const CollisionWorld* cw = m->collision;
  // The body index is only meaningful in the collision world of the current step, so it is checked
  // against that world's count before use.
  if (!cw || other >= cw->body_count || !valid(m, c->person)) return;
  const CollisionBody* b = &cw->bodies[other];
  // Contacts between two people queue no event.
  if (collider_kind(b->owner) == COLLIDER_PERSON) return;
  PeopleEvent e;
  std::memset(&e, 0, sizeof e);
  e.kind = PEOPLE_EVENT_CONTACT;
  e.person = c->person;
  e.param = b->second_id;
  // The value is the mass of the person's own body, while param and slot describe the body it
  // touched.
  e.value = person_at(m, c->person)->body.mass;
  e.monster = m->blow_monster;
  e.slot = (int32_t)b->owner;
  if (point) {
    e.position[0] = point->x;
    e.position[1] = point->y;
    e.position[2] = point->z;
  }
  people_queue_event(m, &e);
}
