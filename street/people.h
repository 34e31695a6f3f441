// The people of a block: walkers, runners and streakers, stationary figures, tourists and
// children, mimes, band members, royal guards and the people in building windows. Block loading
// makes the module and installs its host callbacks one by one; each world step hands it the
// monsters' positions, runs its update, keeps held people in the monsters' hands and drains
// its events, which become sounds, effects, banners, impacts and monster reactions. People are
// addressed by index; their records sit in blocks that never move, so a spawn moves no record and
// the pointers to a person's body and pose that the collision world keeps for a step stay good
// when people are spawned later in that step. Headings are degrees; heading 0 faces +y and the
// forward direction of heading h is (-sin h, cos h); z is up.
#pragma once
#include <cstdint>

#include "common/sincos_memo.h"
#include "data/props.h"
#include "model/hold_blend.h"
#include "model/math.h"
#include "model/vec3.h"
#include "world/rigid_body.h"

struct AttachObject;
struct BuildingSummary;
struct CollisionWorld;

#define PEOPLE_FIRST_CAPACITY 64     // records made at the first spawn; the capacity then doubles
#define PEOPLE_MAX_BLOCKS 26         // blocks of records: 64 << 25 would pass the 32-bit count
#define PEOPLE_MAX_DROPPABLES 16
#define PEOPLE_MAX_EVENTS 256
#define PEOPLE_MAX_DELAYED 32
#define PEOPLE_MAX_EMPTIED_CELLS 64
#define PEOPLE_MAX_PROP_SLOTS 16
#define PEOPLE_MAX_QUEUED_ITEMS 16
#define PEOPLE_MAX_SPAWNED_ITEMS 16  // "SpawnsItem%d" keys read from one person
#define PEOPLE_MAX_BAND_MEMBERS 9999
#define PEOPLE_MAX_BELL_NAMES 32
#define PEOPLE_ANIM_CHARS 32
#define PEOPLE_PATH_POINTS 4
#define PEOPLE_EAT_NODE_CHARS 48
#define PEOPLE_NAME_BUFFER 96        // composed property keys
#define PEOPLE_MONSTER_REACH 1000.0f // people_nearest_monster looks no farther
// A walker's "WalkSpeed" is a pace, PEOPLE_WALK_SPEED_MIN .. DATA_SPEED_MAX units a second, at
// which its walks end (at 0 the walker never reached its target; below 0 its place, taken along
// the path back past its start, walked it away for good). A value outside reads as its default.
constexpr float PEOPLE_WALK_SPEED_MIN = 0.25f;

// The flag word's bits that only people use (the shared ones are in world/collision.h).
constexpr uint32_t PERSON_REMOVED_BIT = 0x800;
constexpr uint32_t PERSON_PAID_OUT = 0x40000000u;  // "Health", "Energy" and "Points" were given
// flags2
constexpr uint32_t PERSON_VOICE_PLAYED = 0x1;
constexpr uint32_t PERSON_OWNS_BAND_SOUND = 0x40;
// Path flags
constexpr uint32_t PATH_FACE_ALONG = 1;
constexpr uint32_t PATH_LOOP = 2;
constexpr uint32_t PATH_SMOOTH_TURNS = 4;
constexpr uint32_t PATH_FACE_MONSTER = 8;
// Effect bits
constexpr uint32_t PERSON_EFFECT_AMBIENT = 1;
constexpr uint32_t PERSON_EFFECT_CHALLENGE = 2;
constexpr uint32_t PERSON_EFFECT_IDLE = 4;  // the idle effect or a child's balloon

// Chosen from the "Script|ScriptName" prefix.
enum PersonKind {
  PERSON_WINDOW = 0,
  PERSON_RUNNER = 1,  // also streakers
  PERSON_WALKER = 2,
  PERSON_STATIONARY = 3,
  PERSON_TOURIST = 4,  // children are tourists with "IsChild"
  PERSON_CHILD = 5,
  PERSON_OTHER = 6,
  PERSON_MIME = 7,
  PERSON_BAND = 8,
  PERSON_GUARD = 9,
};

enum PersonMode { PERSON_FREE = 0, PERSON_HELD = 1, PERSON_FLYING = 2, PERSON_GONE = 3 };

enum PeopleEventKind {
  PEOPLE_EVENT_SOUND = 0,
  PEOPLE_EVENT_NODE_EFFECT = 1,
  PEOPLE_EVENT_DROP = 2,
  PEOPLE_EVENT_WEAPON = 3,
  PEOPLE_EVENT_KNOCK_DOWN = 4,
  PEOPLE_EVENT_HEALTH = 5,
  PEOPLE_EVENT_WINDOW_REACTION = 6,
  PEOPLE_EVENT_EFFECT_START = 7,
  PEOPLE_EVENT_EFFECT_STOP = 8,
  PEOPLE_EVENT_MESSAGE = 9,
  PEOPLE_EVENT_CONTACT = 10,
};

// What the host does with each kind is the host's; the fields each kind fills are its producer's.
struct PeopleEvent {
  int32_t kind;
  int32_t person;        // -1 none
  int32_t param;
  const char* name;      // a sound, effect, weapon, message or unit name; null none
  const char* node;      // kind 1
  float position[3];     // kinds 4 and 9 use it as a vector
  float value;
  int32_t monster;       // the blow monster when queued, or the monster named by the producer
  int32_t slot;          // -1, a prop slot (kind 0) or the other body's ColliderId (kind 10)
};

struct PeopleDelayed {
  float delay;
  PeopleEvent event;
  int32_t randomise_x;   // the position's x becomes -10 or +10 when released
};

// A band, guard hut or school bell.
struct PeoplePropSlot {
  int32_t is_hut;
  int32_t is_bell;       // neither: a band
  PropertySet set;
  float position[3];
  float timer;           // band: until it starts; bell: until the next ring step; hut: whole-second clock
  float countdown;       // hut: whole seconds until the next guard check
  int32_t state;         // 0 standing, 1 knocked off (hut) or swarm done (bell), 2 removed
  int32_t person;        // hut: its current guard, -1 none
  int32_t id;            // running number, never 0
};

enum PropSlotState { PROP_SLOT_STANDING = 0, PROP_SLOT_KNOCKED = 1, PROP_SLOT_REMOVED = 2 };

struct EatResult {
  float health;
  float energy;
  float points;
  int32_t priest;        // the eaten person was a priest: its revenge is queued
  int32_t gag_chance;
  const char* effect;    // "Effect|EatEffect" of a stationary person, null otherwise
  char effect_node[PEOPLE_EAT_NODE_CHARS];
};

struct Person {
  const char* name;          // its set's name, "" without one
  PropertySet set;
  int32_t kind;              // PersonKind
  int32_t mode;              // PersonMode
  int32_t state;             // behaviour state, per kind
  Vec3 position;
  float heading;
  char anim[PEOPLE_ANIM_CHARS];
  uint64_t look;             // a new attach_new_look at each write of anim
  float anim_time;
  float anim_length;         // 0 when unknown
  int32_t anim_repeat;
  int32_t anim_finished;
  int32_t skip_advance;      // began at a random time: the next update does not advance it
  int32_t fresh;             // spawned after the first update: its next update is skipped
  Mat4 world;                // rotation about z by the heading, translation the position
  SinCosMemo heading_turn;   // of the heading in radians, for rebuilding the world matrix
  // 1 while `world` is what the last rebuild made from the heading and the position; writers of
  // those or of `world` set it to 0. A free person standing still is rebuilt only when it is 0.
  int32_t world_of_heading;
  int32_t window_building;   // -1 none
  int32_t window_floor;
  int32_t window_cell;
  int32_t window_gone;       // its window cell was destroyed
  PropertySet own_actor_set; // source of its "SpawnsItem%d" items
  float window_base_x;
  float last_floor_height;   // NaN until the first follow
  uint32_t flags;            // object flag word; also the collision mask
  uint32_t flags2;
  int32_t has_idle;
  int32_t grenadier;
  int32_t spent;             // a walker already thrown or eaten once gives no second reward
  int32_t child;
  float window_time;
  float idle_time;
  float fade;                // seconds left before a thrown person goes
  float walk_range;
  float walk_speed;
  float reload;
  float throw_timer;         // -1000 idle
  Vec3 walk_origin;
  float landing_heading;
  float tick_interval;       // no tick below 0.01
  float tick_time;
  Vec3 path[PEOPLE_PATH_POINTS];
  int32_t path_count;
  int32_t segment;
  int32_t path_active;
  float progress;
  float speed;
  float response_distance;   // squared "MonsterResponseDist", 0 none
  uint32_t path_flags;
  HoldBlend hold;
  float launch_velocity[2];
  float launch_vertical;
  Vec3 spin;
  RigidBody body;            // the flying body, or the static one while held or walking a path
  RbNumbers numbers;         // the body constants, read at the spawn
  float body_radius;         // "CollisionRadius" of the registered sphere (1 without it)
  float blow_radius;         // "CollisionRadius" of blows and the flying body (2 without it)
  BodyPose pose;
  int32_t anim_number;       // a mime's "Anim%d" number
  int32_t repeats;           // a mime's plays of its number, a guard's performances left
  int32_t stationary;        // a mime's "Stationary"
  int32_t hut_knocked;
  int32_t hut_slot;
  Vec3 home;
  float march_direction;
  float guard_wait;          // whole ticks
  int32_t reverse;           // play the looping animation backwards
  uint32_t effect_bits;      // PERSON_EFFECT_*
  int32_t body_id;           // its CollisionBody this step, -1 none
  int32_t index;             // its own index, for the events queued from the record
};

// One monster as the update sees it: the position first; the rest is not read here.
struct PeopleMonsterView {
  float position[3];
  float spare;
  const char* node;          // its current move node, null none
};

typedef float (*PeopleClipLengthFn)(void* user, const char* clip_name, const char* skeleton_name);
// Fills *out with the set of that name across the world's property files (empty when none).
typedef PropertySet* (*PeopleFindSetFn)(PropertySet* out, void* user, const char* name);
// Non-zero while the point (with a margin) is inside the camera's view.
typedef int32_t (*PeopleViewTestFn)(void* user, const float* point, float radius);
// Spawns a military unit of that "Objects1_Props" name at the position.
typedef int32_t (*PeopleDropSpawnFn)(void* user, const char* name, const float* position);

struct People {
  // The records: block 0 holds the first 64, each later block as many as all before it (block b
  // from index 64 << (b - 1)), so growing adds a block and never moves a record.
  Person* blocks[PEOPLE_MAX_BLOCKS];
  int32_t count;
  int32_t capacity;
  int32_t updated;                     // set by every people_update; later spawns are fresh
  PeopleClipLengthFn clip_length;
  void* clip_user;
  float drop_chance;
  const char* droppables[PEOPLE_MAX_DROPPABLES];
  int32_t droppable_count;
  PeopleDropSpawnFn drop_spawner;
  void* drop_user;
  const PeopleMonsterView* monsters;   // this step's, valid during people_update
  int32_t monster_count;
  PeopleEvent events[PEOPLE_MAX_EVENTS];
  int32_t event_count;
  PeopleDelayed delayed[PEOPLE_MAX_DELAYED];
  int32_t delayed_count;
  PeopleFindSetFn find_set;
  void* find_user;
  PeopleViewTestFn view_test;
  void* view_user;
  int32_t band_playing;
  int32_t own_band_latch;
  int32_t* shared_band_latch;          // used when set
  int32_t blow_monster;                // every event queued carries it
  int32_t emptied[PEOPLE_MAX_EMPTIED_CELLS][3];  // building, floor, cell
  int32_t emptied_count;
  PeoplePropSlot prop_slots[PEOPLE_MAX_PROP_SLOTS];
  int32_t prop_slot_count;
  int32_t prop_slot_counter;
  PropertySet actor_set;               // where "ActorInstance|" sets of spawned items are found
  int32_t not_in_play;
  PropertySet queued[PEOPLE_MAX_QUEUED_ITEMS];
  int32_t queued_count;
  CollisionWorld* collision;           // this step's, from people_register_bodies
};

// The module for a block; null when memory runs out. people_free takes null.
People* people_new(PeopleClipLengthFn clip_length, void* user);
void people_free(People* people);

// Host callbacks and block data.
void people_set_droppables(People* people, float chance, const char* const* names, int count);
void people_set_props_lookup(People* people, PeopleFindSetFn fn, void* user);
void people_set_view_test(People* people, PeopleViewTestFn fn, void* user);
// The band-sound latch shared by the blocks' modules; null uses the module's own.
void people_set_band_sound_latch(People* people, int32_t* latch);
void people_set_actor_set(People* people, PropertySet block_definition);
void people_set_spawn_props(People* people, int person, PropertySet instance_set);
// Not in play unless the level-flow state is 6 (play).
void people_set_flow_state(People* people, int state);
void people_set_drop_spawner(People* people, PeopleDropSpawnFn fn, void* user);

// Records, removed ones included; null outside 0..count-1.
int people_count(const People* people);
Person* people_get(People* people, int index);
const Person* people_get_const(const People* people, int index);
// What the animation pass reads of person `index` (its current animation names its instance):
// 0 with *out filled, -1 past the last record.
int people_attach_object(const People* people, int index, AttachObject* out);

// The kind a "Script|ScriptName" text names (prefix, case-sensitive); PERSON_OTHER for none.
int person_kind_of_script(const char* script);
// A person from its set (empty: a nameless person of kind 6) at a place, heading in degrees: its
// index, or -1 when the array cannot grow.
int people_spawn(People* people, PropertySet set, const float* position, float heading);
void person_set_anim(People* people, Person* person, const char* name, int random_start, int keep_path);
void people_remove(People* people, int index);
// A path of 2 to 4 points, the first also the position; progress 0, active. The window people's
// fall, the crowds and the streaker set their paths with it.
void people_set_path(People* people, int index, const Vec3* points, int count, float speed, uint32_t path_flags);

// Events: copies at most max of the oldest into out and returns how many.
int people_pop_events(People* people, PeopleEvent* out, int max);
// The flying body's contact function; context is a PeopleContact.
struct PeopleContact {
  People* people;
  int32_t person;
};
void people_contact_cb(void* context, int32_t other, const Vec3* point, const Vec3* normal);

// One step of every person, after the monsters moved.
void people_update(People* people, float dt, const PeopleMonsterView* monsters, int monster_count);
// The monster nearest the point within 1000 units (strictly nearer replaces), null none.
const PeopleMonsterView* people_nearest_monster(const People* people, const Vec3* point);
void people_walker_retarget(Person* person);
void people_tourist_react(People* people, Person* person);
void people_mime_walk(Person* person);
void people_stop_effect(People* people, Person* person, int bit);

// Window people. The building summaries come from the buildings module.
int people_spawn_window_person(People* people, PropertySet set, const float* position, int building, int floor,
                               int cell);
void people_follow_window(People* people, int index, float height, float dx);
void people_window_person_fall(People* people, int index);
void people_mark_window_person_gone(People* people, int index);
int people_find_in_window(const People* people, int building, int floor, int cell);
int people_window_was_emptied(const People* people, int building, int floor, int cell);
// The window cell in front of a hand reached by `hand_offset` from the monster: 1 with the
// building, storey row and column, else 0.
int window_find_cell_at(const BuildingSummary* summaries, int count, const float* monster_position,
                        const float* hand_offset, int mirrored, int* building, int* storey, int* column);
int people_find_window_grab_target(const People* people, const BuildingSummary* summaries, int count,
                                   const float* monster_position, const float* hand_offset, int mirrored);

// Bands, guard huts, school bells, crowds and streakers.
void people_add_band(People* people, PropertySet set, const float* position);
int people_add_guard_hut(People* people, PropertySet set, const float* position);
void people_add_bell(People* people, PropertySet set, const float* position);
int people_prop_slot_sound(People* people, int slot, const char* name);
// The slot's id with its position, 0 for a removed or unknown slot.
int people_prop_slot_position(const People* people, int slot, float* out);
int people_prop_slot_state(const People* people, int slot);
// A blow knocks a standing hut off: velocity (three floats) gets its knock-back and the result
// the hut's "Health", "Energy" and "Points"; anything else gives zeros.
EatResult people_hit_guard_hut(People* people, int slot, const float* direction, float* velocity);
int people_create_crowd(People* people, const PropertySet* sets, int count, const float* centre);
int people_spawn_streaker(People* people, PropertySet set, const float* position, float monster_x);

// The grab contract: the nearest pickable person in front of the monster within reach of the
// hand, -1 none; the pick-up with its blend time; the hold in the hand frame every step; eating
// (the person goes) and throwing along the monster's heading.
int people_find_grab_target(const People* people, const Vec3* hand, const Vec3* monster_position,
                            const Vec3* facing, float reach);
void people_pick_up(People* people, int index, float blend);
void people_hold(People* people, int index, const Mat4* hand_frame, int mirrored, float dt);
EatResult people_eat(People* people, int index, int monster);
void people_throw(People* people, int index, float heading);
void people_apply_eat_result(const EatResult* result, float* health, float max_health, float* energy);

// Blows, flying people and their bodies.
int people_apply_blow(People* people, int monster, const float* centre, float radius, float heading,
                      const char* attack_name);
void people_launch(People* people, int index, float heading);
void people_register_bodies(People* people, CollisionWorld* world);
