// The rail vehicles of a block: everything that follows a fixed track. Elevated trains released
// on two lanes by an invisible controller, subway trains released one at a time by theirs,
// cable cars with their turn-around station, a freighter cruising along the water and plain
// background trains. Objects advance in fixed steps of the simulation step time; a step moves
// each object along a straight run, a spline path or a rigid-body fall and paces its kind's
// state machine with a think timer. Everything the module causes leaves as VehicleEvents that
// the event dispatcher carries out. Headings are radians, heading 0 faces +y, z is up.
#pragma once
#include <cstdint>

#include "common/sincos_memo.h"
#include "data/props.h"
#include "model/hold_blend.h"
#include "model/math.h"
#include "model/vec3.h"
#include "street/vehicle_events.h"
#include "world/collision.h"
#include "world/host_ops.h"
#include "world/module_views.h"
#include "world/rigid_body.h"

struct AttachObject;
struct Units;

#define RAIL_MAX_OBJECTS 128
#define RAIL_MAX_SPAWNERS 8
#define RAIL_SPAWNER_LIST_MAX 64      // "AIInstance" entries looked at
#define RAIL_MAX_SOUNDS 6              // looping sounds an object remembers
#define RAIL_MAX_EFFECTS 6             // effects an object remembers
#define RAIL_PATH_POINTS 8
#define RAIL_LANE_CARS 8               // cars listed per lane of an elevated controller
#define RAIL_SECTION_POINTS 5          // points of a cable car's track section
#define RAIL_MAX_FOOTPRINTS 64
#define RAIL_TEMPLATE_READINGS 32      // templates whose shape and body constants are kept
#define RAIL_PROP_NAME_SIZE 96         // a prefixed key is composed in this many bytes
#define RAIL_ACCUMULATOR_CAP 0.25f     // seconds of steps one update may run at most
#define RAIL_REMOVED_AGE_CAP 1000
#define RAIL_OBJECTS_FILE "Objects1_Props"

// What the "ScriptName" of an object's template makes of it.
enum RailKind {
  RAIL_NOT_RAIL = -1,
  RAIL_ELEVATED_CONTROLLER = 0,  // "ElevatedTrainController.bsf"
  RAIL_ELEVATED_CAR = 1,         // "ElevatedTrain.bsf"
  RAIL_SUBWAY_CONTROLLER = 2,    // "NewYorkTrainController.bsf"
  RAIL_SUBWAY_CAR = 3,           // "NewYorkTrain.bsf"
  RAIL_CABLE_CONTROLLER = 4,     // "CableCarController.bsf"
  RAIL_CABLE_CAR = 5,            // "CableCar.bsf"
  RAIL_FREIGHTER = 6,            // "freighter.bsf"
  RAIL_TRAIN = 7,                // "Train.bsf"
  RAIL_KIND_COUNT = 8,
};

enum RailMode { RAIL_FREE = 0, RAIL_HELD = 1, RAIL_REMOVED = 2 };

enum RailMotion {
  RAIL_MOTION_NONE = 0,
  RAIL_MOTION_RUN = 1,   // a straight run from start to end
  RAIL_MOTION_PATH = 2,  // a spline path
  RAIL_MOTION_FALL = 3,  // a rigid-body fall
  RAIL_MOTION_HELD = 4,  // in a monster's hand
};

// What one step of motion reports to the kind's logic.
enum RailMotionResult { RAIL_RESULT_NONE = 0, RAIL_RESULT_ARRIVED = 2, RAIL_RESULT_NEAR = 4 };

// Rail event kinds (VehicleEvent.kind).
enum RailEventKind {
  RAIL_EVENT_EFFECT_START = 0,
  RAIL_EVENT_EFFECT_STOP = 1,
  RAIL_EVENT_SOUND_START = 2,
  RAIL_EVENT_SOUND_STOP = 3,
  RAIL_EVENT_SHAPE = 4,
  RAIL_EVENT_KNOCK_DOWN = 5,
  RAIL_EVENT_MONSTER_VELOCITY = 6,
  RAIL_EVENT_MONSTER_HEALTH = 7,
  RAIL_EVENT_PUSH = 8,
  RAIL_EVENT_AWARD = 9,
  RAIL_EVENT_REMOVED = 10,
  RAIL_EVENT_CONTACT = 11,
};

// The score category of rail awards, and the knock-down the rail asks of a monster.
enum { RAIL_AWARD_CATEGORY = 2, RAIL_KNOCK_DOWN_KIND = 2 };

// Bits that the elevated and subway cars add to their flag word (the collision world reads
// them in the body mask).
enum : uint32_t { RAIL_BODY_ELEVATED = 0x10000000u, RAIL_BODY_TRAIN = 0x2000000u };

// Elevated controller rail flags.
enum : uint32_t {
  RAIL_CTRL_BLOCKED = 0x2,       // the track stands on a destroyed building
  RAIL_CTRL_LANE_A_ON = 0x4,
  RAIL_CTRL_LANE_B_ON = 0x8,
  RAIL_CTRL_FINISHED = 0x10,     // removes itself at its next think
  RAIL_CTRL_LANE_A_BIT = 0x20,   // lane A's direction bit (lane B has the other)
  RAIL_CTRL_LANE_A_TRAIN = 0x100,
  RAIL_CTRL_LANE_B_TRAIN = 0x200,
};

// Elevated car rail flags.
enum : uint32_t {
  RAIL_CAR_CRASH_SOUND = 0x1,
  RAIL_CAR_STOPPING_SOUND = 0x2,
  RAIL_CAR_EXPLOSION = 0x4,
  RAIL_CAR_FIRE = 0x8,
  RAIL_CAR_LINKED = 0x10,        // the link to the next car is set
  RAIL_CAR_TOWARD_MINUS_X = 0x20,
  RAIL_CAR_FAST = 0x40,
  RAIL_CAR_RUNS_OVER = 0x80,     // runs over monsters lying on the track
  RAIL_CAR_BRAKING_PATH = 0x100,
  RAIL_CAR_LEAD = 0x800,
  RAIL_CAR_TOUCHED_STREET = 0x1000,
  RAIL_CAR_SPARKS = 0x4000,
};

// Elevated car states.
enum {
  RAIL_CAR_ENTERING = 0,
  RAIL_CAR_RUNNING = 1,
  RAIL_CAR_BRAKING = 2,
  RAIL_CAR_STOPPED = 3,
  RAIL_CAR_CRASHING = 5,
  RAIL_CAR_HELD = 6,
  RAIL_CAR_EXPLODING = 8,
};

// Subway car rail flags (0x20 and 0x40 as for elevated cars).
enum : uint32_t {
  RAIL_SUBWAY_HIT_EFFECT = 0x2,
  RAIL_SUBWAY_TANKER = 0x4,
  RAIL_SUBWAY_ENGINE = 0x100,
  RAIL_SUBWAY_LIGHT = 0x200,
  RAIL_SUBWAY_HIT = 0x400,
};

// Cable car state word: route states in the low values, bits on top.
enum {
  RAIL_CABLE_NEW = 1,
  RAIL_CABLE_APPROACH = 2,
  RAIL_CABLE_SECTION_0 = 3,
  RAIL_CABLE_TURNING = 4,
  RAIL_CABLE_READY = 5,
  RAIL_CABLE_SECTION_1 = 6,
  RAIL_CABLE_FINAL = 7,
  RAIL_CABLE_STRUCK = 0x80,
  RAIL_CABLE_KNOCKED = 0x100,
  RAIL_CABLE_BOUNCED = 0x200,
  RAIL_CABLE_IN_HAND = 0x800,
};
// Cable car rail flags.
enum : uint32_t { RAIL_CABLE_HIT_EFFECT = 0x1, RAIL_CABLE_EXPLOSION = 0x2 };

// Freighter states and rail flags.
enum { RAIL_SHIP_CRUISING = 1, RAIL_SHIP_SINKING = 3, RAIL_SHIP_SUNK = 4 };
enum : uint32_t { RAIL_SHIP_SINK_STARTED = 0x4 };

// Run flags and path flags.
enum : uint32_t { RAIL_RUN_FACE = 0x1, RAIL_PATH_ORIENT = 0x2 };

struct RailPathPoint {
  Vec3 position;
  float mark;     // the path parameter at which the point is reached (increasing)
  float tension;
  Vec3 tangent;   // computed once per path
};

// An object named by index and serial: valid while the record is in use, not removed and
// carries that serial.
struct RailLink {
  int32_t index;
  int32_t serial;
};

struct RailObject {
  const char* name;          // the object name it was made from (not owned)
  PropertySet template_set;  // its "Objects1_Props" set
  PropertySet placement_set; // the placed object's or spawner's set; empty for cars made by others
  int32_t kind;              // RailKind
  int32_t mode;              // RailMode
  Vec3 position;
  float angle_x, angle_y, heading;
  SinCosMemo turns[3];       // of angle_x, angle_y and heading, for rebuilding the rotation
  Vec3 rotation[3];          // the local axes: x to the side, y forward along the track, z up
  int32_t rotation_of_turns; // 1: the rotation is what the last rebuild made of the memos' angles;
                             // the other writers of the rotation (path, fall, hold) set it to 0
  Mat4 matrix;               // the step matrix now and at the previous step
  Mat4 previous;
  int32_t previous_valid;
  PoseBlendKept drawn_at_rest;  // the drawing matrix while it stands still (rail_attach_object)
  HoldBlend hold;
  const char* shape;         // the model drawn (not owned); "DamageShape" once wrecked
  uint64_t look;             // a new attach_new_look at each write of shape
  int32_t invisible;
  uint32_t flags;            // the object flag word
  int32_t state;             // kind-specific
  uint32_t rail_flags;       // kind-specific bits
  int32_t serial;
  int32_t removed_age;       // steps since removal, up to 1000
  int32_t hit_stamp;         // the step counter of the last blow or touch
  float think_interval;      // seconds; below 0.01 no think
  float think_timer;

  // Motion.
  int32_t motion;            // RailMotion
  Vec3 run_start, run_end;
  float run_t;               // 0..1
  float run_speed;           // units per second
  float response_sq;         // squared "MonsterResponseDist"; 0 or less: no monster check
  uint32_t run_flags;
  RailPathPoint path[RAIL_PATH_POINTS];
  int32_t path_count;
  int32_t tangents_ready;
  uint32_t path_flags;
  float path_travelled;
  float path_speed;          // distance marks per second

  // Rigid-body fall.
  Vec3 velocity;
  Vec3 spin;
  int32_t spin_given;
  RigidBody body;
  BodyPose body_pose;
  int32_t body_ready;
  int32_t body_static;       // 1: `body` is the static body registration made of `numbers`; the
                             // fall, the one writer of `body` besides, sets it to 0
  int32_t collider;          // this step's body in the collision world, -1 none
  BoundingVolume volume;     // cached collision volume
  int32_t volume_ready;
  RbNumbers numbers;         // the template's body constants, read when the object is made

  int32_t orientation_fixed; // 1: the rotation stays as set; 0: rebuilt from the angles each step
  int32_t awarded;
  int32_t sounds[RAIL_MAX_SOUNDS];    // looping-sound ids, stopped when the object goes
  int32_t sound_count;
  int32_t effects[RAIL_MAX_EFFECTS];  // effect ids, stopped when the object goes
  int32_t effect_count;

  // Kind-specific values.
  int32_t int_a;             // cars per train (elevated controller); hit points (elevated car)
  int32_t bounces;
  int32_t int_b;             // direction of a background train
  int32_t horn_cooldown;     // steps (freighter)
  int32_t resume_state;      // the state after a turn (cable car)
  float horn_timer;
  float crash_timer;
  float street_marker;       // 0.25 once an elevated car touched the street
  float float_a, float_b, float_c, float_d;
  int32_t ambient_sound, stopping_sound, sparks_effect, ambient_effect, light_effect;  // ids, -1 none

  // Chains.
  const char* car_type;      // the type this car (or the cars a controller makes) is made from
  const char* slow_type;
  const char* fast_type;
  RailLink next;             // the car behind, index -1 none
  RailLink lanes[2][RAIL_LANE_CARS];  // lane A and lane B; a subway controller's engine in [0][0]
  int32_t lane_counts[2];
  Vec3 sections[2][RAIL_SECTION_POINTS];
};

struct RailSpawner {
  const char* name;          // the object name (block data)
  PropertySet instance_set;  // the "AIInstance" entry
  float min_delay;
  float respawn_delay;
  float offset_delay;
  float countdown;
  int32_t remaining;         // "MaxOccurances"
  int32_t live;              // objects made and not yet taken off again
  int32_t active;
};

// What the module reads of a building each step (the first 64 buildings, in order).
struct BuildingFootprint {
  Vec3 low;
  Vec3 high;
  int32_t rubble;            // the building lies in rubble
  int32_t sinking;           // a storey of the building is sinking
};

// A template's shape and body constants, read at the first object made from it and kept while
// the module lives.
struct RailTemplateReadings {
  PropertySet set;
  const char* shape;
  RbNumbers numbers;
};

struct Rail {
  RailHostOps ops;
  Units* units;              // for awards; null when the block has none
  RailObject objects[RAIL_MAX_OBJECTS];
  int32_t count;             // records in use (a high-water mark)
  VehicleEventQueue events;
  int32_t next_effect_id;
  int32_t next_sound_id;
  int32_t serial_counter;
  RailSpawner spawners[RAIL_MAX_SPAWNERS];
  int32_t spawner_count;
  int32_t spawners_enabled;
  int32_t award_latch[2];    // destroyed-train awards paid: [0] toward -x, [1] toward +x
  float clock;               // the sum of all fixed steps run
  const ModuleMonsterView* monsters;  // the last update's views
  int32_t monster_count;
  const BuildingFootprint* footprints;
  int32_t footprint_count;
  float accumulator;
  int32_t step_counter;
  CollisionWorld* world;
  RailTemplateReadings template_readings[RAIL_TEMPLATE_READINGS];
  int32_t template_reading_count;
};

// The module for a block with its host callbacks copied (null leaves every slot null); null
// when memory runs out.
Rail* rail_new(const RailHostOps* ops);
void rail_free(Rail* rail);
void rail_set_physics_world(Rail* rail, CollisionWorld* world);
void rail_set_military(Rail* rail, Units* units);

// The RailKind of an "Objects1_Props" object, -1 when it is none (no lookup, no set, another
// script).
int32_t rail_kind_of(const Rail* rail, const char* name);
// 1 when the script name is a rail kind's (whole name, ASCII case ignored).
int32_t rail_is_rail_script(const char* script);
// A placed object: its index, or -1 (no such rail object, the table full).
int32_t rail_create(Rail* rail, const char* name, Vec3 position, float heading, PropertySet placement);
// An object made by name with its kind's set-up and no placement; null when it cannot be made.
RailObject* rail_spawn_named(Rail* rail, const char* name);
// Reads the block's "AIDef" spawners of rail objects (at most 8): their count.
int32_t rail_load_spawners(Rail* rail, PropertySet block);
void rail_enable_spawners(Rail* rail, int32_t on);
// The step: whole steps of the simulation step time from the accumulator (capped at 0.25 s).
// The lists stay pointed at until the next update; null lists are allowed.
void rail_update(Rail* rail, float dt, const ModuleMonsterView* monsters, int32_t monster_count,
                 const BuildingFootprint* footprints, int32_t footprint_count);
int32_t rail_count(const Rail* rail);
// Object `index` (removed ones too), null outside the records in use.
RailObject* rail_get(Rail* rail, int32_t index);
const RailObject* rail_get(const Rail* rail, int32_t index);
// The object's matrix for drawing: between its last two step matrices by accumulator / step
// time, or its current one when it is held, new since the last step or moved more than 8 units.
// An index outside the records in use gives the identity.
void rail_render_matrix(const Rail* rail, int32_t index, Mat4* out);
void rail_remove(Rail* rail, RailObject* object);
// Every object removed; spawners, latches and the accumulator cleared.
void rail_clear(Rail* rail);
// Copies the min(count, max) oldest events into out; how many.
int rail_pop_events(Rail* rail, VehicleEvent* out, int max);
// The host's word that a looping sound or an effect of the object (index and serial) has ended
// by itself: its id leaves the object's list, which makes room for another.
void rail_sound_ended(Rail* rail, int32_t index, int32_t serial, int32_t id);
void rail_effect_ended(Rail* rail, int32_t index, int32_t serial, int32_t id);

// The module's prefixed lookups: key, "Effect|", "Sound|", "Shape|", "OTRef|", "Script|" key.
// The text of the first that exists as a text property; null when none does, or when that text
// is empty or "StringNotFound".
const char* rail_find_string(PropertySet set, const char* key);
// A yes/no switch found that way: 1 for any number but 0; NaN, no number and a missing key give
// the fallback.
int rail_find_flag(PropertySet set, const char* key, int fallback);
// The first property found that way when it is an integer or a float: 1 with its number held
// within [lo, hi], each key within what its use can take, in *out; else 0 (no number is as none
// found, *out left as the caller's default).
int rail_find_number(PropertySet set, const char* key, float* out, float lo, float hi);
// A whole number found that way, within +-WHOLE_DATA_MAX: 1 with it in *out, else 0 (no number
// too, *out left).
int rail_find_whole(PropertySet set, const char* key, int32_t* out);

// Elevated trains.
// Makes n further cars behind a car (from its type name).
void rail_chain_cars(Rail* rail, RailObject* car, int32_t n);
// Starts the object's "HornSound" as a looping sound: its id, or 0 when it has none.
int32_t rail_horn(Rail* rail, RailObject* object);
// Starts the car's braking sparks once.
void rail_sparks(Rail* rail, RailObject* car);
// Throws the car off the track into a fall: its previous state.
int32_t rail_knock_off(RailObject* car);
// A blow on a train: one hit point off this car and every car behind it; the cars that run out
// fall.
void rail_chain_damage(Rail* rail, RailObject* car);
// Knocks this car and every car behind it off (a car already knocked off is left as it is).
void rail_knock_off_chain(Rail* rail, RailObject* car);

// Subway trains and cable cars.
// Makes a subway engine and its cars: the engine, or null.
RailObject* rail_spawn_ny_train(Rail* rail, RailObject* controller, int32_t fast, Vec3 position, float heading);
// A cable car's reaction to a motion result: 1 when it removed the car.
int32_t rail_cable_car_event(Rail* rail, RailObject* car, int32_t result);
// Puts track section 0 or 1 on the cable car as a spline path.
void rail_cable_path(RailObject* car, int32_t section);

// Hits, contacts, bodies and awards.
// A monster's attack sphere: how many objects it struck.
int32_t rail_apply_blow(Rail* rail, int32_t monster, Vec3 centre, float radius);
// A blow (contact 0) or a touch (contact 1) of monster `monster` on one object.
void rail_hit(Rail* rail, RailObject* object, int32_t monster, int32_t contact);
// An impact from outside on object `index`, and from another rail object.
void rail_mark_impact(Rail* rail, int32_t index);
void rail_impact_object(RailObject* object);
// Registers the rail bodies of this step; the record count.
int32_t rail_register_bodies(Rail* rail, CollisionWorld* world);
// The object's cached collision volume.
void rail_collision_volume(Rail* rail, RailObject* object, BoundingVolume* out);
// The six numbers of a set's collision box: out, or null.
float* rail_collision_box(PropertySet set, float out[6]);
// The contact function of a falling object; user is a RailContact.
struct RailContact {
  Rail* rail;
  RailObject* object;
};
void rail_contact(void* user, int32_t other, const Vec3* point, const Vec3* normal);
// Pays an object's award once.
void rail_award(Rail* rail, RailObject* object, int32_t monster);

// Rail cars in monster hands.
// The nearest pickupable free object within reach of the hand and in front of the monster point
// along the facing; -1 none.
int32_t rail_find_grab_target(const Rail* rail, Vec3 hand, Vec3 monster, Vec3 facing, float reach);
void rail_pick_up(Rail* rail, int32_t index, int32_t player, float blend_time);
void rail_hold(Rail* rail, int32_t index, const Mat4* hand, int32_t mirrored, float dt);
// Lets the held object go with the velocity (none: at rest); the eat flag is not used.
void rail_release(Rail* rail, int32_t index, int32_t monster, int32_t eat, const Vec3* velocity);

// What the animation pass reads of object `index`: 0 with *out filled, -1 past the records in
// use.
int rail_attach_object(Rail* rail, int index, AttachObject* out);
