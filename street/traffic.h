// The street traffic of a block: the cars that drive along its street rows, fire trucks that
// stop at a building and spray it, rockets standing on buildings with their base and pipe
// parts, free objects the monster code makes (a boulder to throw), and one invisible hidden
// vehicle that shuttles along the front street. Vehicles advance in fixed steps of the
// simulation step time; everything they cause leaves as VehicleEvents that the event
// dispatcher carries out. Headings are radians, heading 0 faces +y, z is up.
#pragma once
#include <cstdint>

#include "common/sincos_memo.h"
#include "data/props.h"
#include "military/weapons.h"
#include "model/hold_blend.h"
#include "model/math.h"
#include "model/sway.h"
#include "model/vec3.h"
#include "street/hidden_vehicle.h"
#include "street/vehicle_events.h"
#include "world/collision.h"
#include "world/host_ops.h"
#include "world/module_views.h"
#include "world/rigid_body.h"

struct AttachObject;
struct Units;

#define TRAFFIC_MAX_VEHICLES 128
#define TRAFFIC_ZONES 3
#define TRAFFIC_ZONE_ROWS 16
#define TRAFFIC_BODY_SETS 32           // object sets whose body constants are kept
#define TRAFFIC_ORDINARY_SETS 32       // object sets whose ordinary set-up readings are kept
#define TRAFFIC_PROP_NAME_SIZE 96      // a prefixed key is composed in this many bytes
#define TRAFFIC_ACCUMULATOR_CAP 0.25f  // seconds of steps one update may run at most
#define TRAFFIC_OBJECTS_FILE "Objects1_Props"
#define TRAFFIC_WEAPONS_FILE "Weapons"

// What the "ScriptName" of a vehicle's set makes of it.
enum VehicleKind {
  VEHICLE_ORDINARY = 0,    // "Vehicle.bsf"
  VEHICLE_FIRE_TRUCK = 1,  // "Vehicle_FireTruck.bsf"
  VEHICLE_ROCKET = 2,      // "Rocket.bsf"
  VEHICLE_ROCKET_PART = 3, // "RocketBase.bsf"
};

enum VehicleMode { VEHICLE_FREE = 0, VEHICLE_HELD = 1, VEHICLE_REMOVED = 2 };

// Vehicle state bits of ordinary vehicles; the whole word 4056 marks a flung one.
enum : uint32_t {
  VEHICLE_WRECKED = 0x8,          // explodes at its next tick
  VEHICLE_KNOCKED = 0x20,         // burning out
  VEHICLE_LANDED = 0x40,          // landed since the last tick
  VEHICLE_LANDING_EFFECT = 0x80,  // the next landing shows "DamageEffect"
  VEHICLE_SHUTTLE = 0x400,        // turns back at the end of its path
  VEHICLE_FLUNG = 4056,
};

// Rocket states (parts use standing and falling).
enum : uint32_t { ROCKET_STANDING = 0, ROCKET_LAUNCHED = 1, ROCKET_IGNITED = 2 };
enum : uint32_t { ROCKET_PART_STANDING = 0, ROCKET_PART_FALLING = 1 };

// Street-row flags.
enum : int32_t { TRAFFIC_NO_FRONT = 1, TRAFFIC_NO_REAR = 2 };

// Traffic event kinds (VehicleEvent.kind).
enum TrafficEventKind {
  TRAFFIC_EVENT_EFFECT_START = 0,
  TRAFFIC_EVENT_EFFECT_STOP = 1,
  TRAFFIC_EVENT_SOUND = 2,
  TRAFFIC_EVENT_SHAPE = 3,
  TRAFFIC_EVENT_HIT_MONSTER = 4,
  TRAFFIC_EVENT_HIT_BUILDING = 5,
  TRAFFIC_EVENT_MONSTER_ACTION = 6,
  TRAFFIC_EVENT_MONSTER_VELOCITY = 7,
  TRAFFIC_EVENT_MONSTER_HEALTH = 8,
  TRAFFIC_EVENT_AWARD = 9,
  TRAFFIC_EVENT_MONSTER_TIMER = 10,
  TRAFFIC_EVENT_REMOVED = 11,
  TRAFFIC_EVENT_CONTACT = 12,
};

// Score categories of traffic awards.
enum { TRAFFIC_AWARD_ROCKET = 0, TRAFFIC_AWARD_EATEN = 1, TRAFFIC_AWARD_SMASHED = 2 };

// One row of a street row's vehicle table.
struct VehicleDefRow {
  const char* name;    // points into the property data
  int32_t live;        // cars of this row on the street
  int32_t max_count;
  float frequency;
};

// One street row: a pair of lanes, front cars at y = 41 k - 12.5 driving to +x, rear cars at
// y = 41 k - 7.5 driving to -x.
struct TrafficZone {
  int32_t enabled;
  int32_t max_vehicles;   // cars of the initial fill
  float rear_timer;
  float front_timer;
  VehicleDefRow rows[TRAFFIC_ZONE_ROWS];
  int32_t row_count;
  int32_t flags;          // TRAFFIC_NO_FRONT, TRAFFIC_NO_REAR
};

// Where a vehicle drives: from start to target, t from 0 to 1.
struct VehiclePath {
  Vec3 start;
  Vec3 target;
  float t;
  float speed;              // units per second
  float response_dist_sq;   // a monster nearer than this alerts it; -1 none
  int32_t moving;
};

// A fire truck's own part: its building, its stop and aim, and its one weapon (a water beam).
struct FireTruck {
  int32_t target_building;  // -2 not chosen yet, -1 none, else a building view index
  int32_t stopped;
  int32_t aim_set;
  Vec3 aim_point;
  float fire_duration;      // "FireDuration"; counts down while stopped
  float max_velocity;       // "MaxVelocity": the speed after spraying
  float target_distance;    // "TargetDistance"
  Weapon weapon;            // loaded from the weapon cluster; its turret turns towards the aim
  int32_t has_weapon;
  int32_t firing;
  int32_t first_frame;      // the first frame of a spray
  float spray_left;
  float spray_elapsed;
  float beam_front;
  float beam_tail;
};

struct Vehicle {
  const char* name;          // the object name it was made from (not owned)
  PropertySet set;           // its set in "Objects1_Props"
  int32_t kind;              // VehicleKind
  int32_t mode;              // VehicleMode
  int32_t serial;            // never reused: (index, serial) names one vehicle
  Vec3 position;
  float heading;             // radians about z
  SinCosMemo turn;           // of the heading, for rebuilding the rotation
  Vec3 rotation[3];          // local x, y (the driving direction) and up axes as world vectors
  Mat4 matrix;               // this step's matrix
  // 1 while the rotation and the matrix are what the step's rebuild made from the heading and the
  // position; every writer of those four sets it to 0, and the rebuild is skipped while it is 1.
  int32_t matrix_of_heading;
  Mat4 previous;             // the previous step's
  int32_t previous_valid;
  PoseBlendKept drawn_at_rest;  // the drawing matrix while it stands still (traffic_attach_object)
  HoldBlend hold;
  const char* shape;         // the model the renderer attaches ("Shape", later "DamageShape")
  uint64_t look;             // a new attach_new_look at each write of shape
  int32_t hidden;            // "IsHidden": no model, no body, no blows
  uint32_t flags;            // the object flag word, also the collision mask
  uint32_t state;            // the state bits above, or a rocket's state
  int32_t zone;              // the street row it was released into, -1 none
  int32_t building;          // the building a rocket stands on, else -1
  int32_t parent;            // a rocket part's rocket, -1
  int32_t base_part;
  int32_t pipe_part;
  int32_t beam_active;       // a fire truck's beam
  Vec3 beam_origin;
  Vec3 beam_direction;
  float beam_length;
  Vec3 firing_frame[3];
  float tick_interval;       // the slow per-kind tick, seconds
  float tick_accumulator;
  float knock_countdown;
  float flight_timer;
  int32_t horn_cooldown;     // ticks
  int32_t bounce_count;
  int32_t awarded;
  int32_t zone_row;          // 1 while counted in a row of its zone
  int32_t ambient_effect;    // effect ids, -1 none
  int32_t fire_effect;
  int32_t removed_age;       // steps since removal, up to 1000
  VehiclePath path;
  Vec3 velocity;
  Vec3 spin;
  int32_t physics;
  int32_t spin_set;
  RigidBody body;
  RbNumbers numbers;         // its body constants, read when the record is filled
  BodyPose pose;
  int32_t body_ready;
  int32_t collider;          // this step's body in the collision world, -1 none
  BoundingVolume volume;
  int32_t volume_cached;
  // Rockets and their parts.
  float shake_phase;
  float ignition_timer;
  Vec3 rest;
  float fall_timer;
  float fall_steps[3];       // radians per tick about the part's three axes
  float drift_x;
  float drift_y;
  FireTruck truck;
};

// The numbers and names an ordinary vehicle's set-up takes from its object set.
struct OrdinaryReadings {
  PropertySet set;
  int32_t animates, edible, hidden;  // "Animates", "Edible", "IsHidden" other than 0
  const char* ambient_effect;        // "AmbientEffect"
  const char* entrance_sound;        // "EntranceSound"
  const char* horn_sound;            // "HornSound"
  float response_dist_sq;            // traffic_response_distance of the set
};

struct Traffic {
  TrafficHostOps ops;
  Units* units;              // the military units, null when the block has none
  Vehicle vehicles[TRAFFIC_MAX_VEHICLES];
  int32_t count;             // records in use (high-water mark)
  int32_t serial_counter;    // the last vehicle serial handed out; never reset
  VehicleEventQueue events;
  TrafficZone zones[TRAFFIC_ZONES];
  int32_t zone_count;        // one more than the highest zone loaded
  int32_t zones_started;     // the initial fill has run
  int32_t making_hidden;     // set while the hidden vehicle is made
  const ModuleMonsterView* monsters;  // the last update's views
  int32_t monster_count;
  const ModuleBuildingView* buildings;
  int32_t building_count;
  float accumulator;         // seconds not yet stepped
  int32_t release_steps;     // steps of the last update that counted for a release
  CollisionWorld* world;
  // The body constants of the object sets vehicles were made from, read once per set.
  PropertySet body_sets[TRAFFIC_BODY_SETS];
  RbNumbers body_set_numbers[TRAFFIC_BODY_SETS];
  int32_t body_set_count;
  // What an ordinary vehicle's set-up reads from its object set, read once per set.
  OrdinaryReadings ordinary_sets[TRAFFIC_ORDINARY_SETS];
  int32_t ordinary_set_count;
};

// The module for a block with its host callbacks copied (null leaves every slot null); null
// when memory runs out.
Traffic* traffic_new(const TrafficHostOps* ops);
void traffic_free(Traffic* traffic);
void traffic_set_military(Traffic* traffic, Units* units);
void traffic_set_physics_world(Traffic* traffic, CollisionWorld* world);

// Loads street row k (0..2) from a block definition's "TrafficDef": the number of vehicle rows
// taken; 0 for k above 2 or a block without "TrafficDef" (the row stays off).
int32_t traffic_load_zone(Traffic* traffic, unsigned zone, PropertySet block_row);
// A vehicle of that "Objects1_Props" name at the place (a rocket on that building): its index,
// or -1 (no such object, no vehicle kind, the pool full).
int32_t traffic_spawn_vehicle(Traffic* traffic, const char* name, Vec3 position, float heading, int32_t building);
// The step: whole steps of the simulation step time from the accumulator (capped at 0.25 s).
// Null lists are allowed.
void traffic_update(Traffic* traffic, float dt, const ModuleMonsterView* monsters, int32_t monster_count,
                    const ModuleBuildingView* buildings, int32_t building_count);
// The steps of the last update that counted for a release, times the step time (0 without a
// module).
float traffic_stepped_time(const Traffic* traffic);
int32_t traffic_count(const Traffic* traffic);
// Vehicle `index`, null outside the records in use.
const Vehicle* traffic_get(const Traffic* traffic, int32_t index);
// The vehicle's matrix for drawing: between its last two step matrices by accumulator / step
// time, or its current one when it is held, new since the last step or moved more than 8 units.
// An index outside the records in use gives the identity.
void traffic_render_matrix(const Traffic* traffic, int32_t index, Mat4* out);
// Every vehicle removed and the street rows forgotten (the records stay as removed slots).
void traffic_clear(Traffic* traffic);
void traffic_remove_vehicle(Traffic* traffic, Vehicle* vehicle);
// Copies the min(count, max) oldest events into out; how many.
int traffic_pop_events(Traffic* traffic, VehicleEvent* out, int max);

// The module's prefixed lookups: key, "Effect|", "Sound|", "Shape|", "OTRef|", "Script|" key.
// The text of the first that exists as a text property; null when none does, or when that text
// is empty or "StringNotFound".
const char* traffic_prop_text(PropertySet set, const char* key);
// The first property found under those keys, of any type: 1 with *out, else 0.
int traffic_find_prop(PropertySet set, const char* key, Property* out);
// A numeric property found that way (integer or float) held within [lo, hi], each key within
// what its use can take; no number and a missing key give the fallback.
float traffic_number(PropertySet set, const char* key, float fallback, float lo, float hi);
// A yes/no switch found that way: 1 for any number but 0; NaN, no number and a missing key give
// the fallback.
int traffic_flag(PropertySet set, const char* key, int fallback);
// The VehicleKind of a template set, -1 when none.
int traffic_vehicle_kind(PropertySet set);
// The kind of an "Objects1_Props" object, -1 when none. Offered to callers that hold only a
// name; the module's own creation asks traffic_vehicle_kind of the set it has already found.
int traffic_kind_of_object(const Traffic* traffic, const char* name);

// Bodies, blows, shots and impacts.
// Registers every vehicle's body in this step's collision world; the record count.
int32_t traffic_register_bodies(Traffic* traffic, CollisionWorld* world);
// A monster's attack sphere: the number of vehicles it affected.
int32_t traffic_apply_blow(Traffic* traffic, int32_t monster, Vec3 centre, float radius);
// A military shot struck the vehicle.
void traffic_vehicle_shot(Traffic* traffic, int32_t index, Vec3 direction);
// Another object's impact reached the vehicle's body.
void traffic_mark_impact(Traffic* traffic, int32_t index);
// The contact function of a vehicle's rigid body; user is a TrafficContact.
struct TrafficContact {
  Traffic* traffic;
  Vehicle* vehicle;
};
void traffic_contact(void* user, int32_t other, const Vec3* point, const Vec3* normal);

// Vehicles in monster hands.
// The nearest pickupable free vehicle within reach of the hand and in front of the monster
// point along the facing; -1 none.
int32_t traffic_find_grab_target(const Traffic* traffic, Vec3 hand, Vec3 monster, Vec3 facing, float reach);
void traffic_pick_up(Traffic* traffic, int32_t index, int32_t player, float blend_time);
void traffic_hold(Traffic* traffic, int32_t index, const Mat4* hand, int32_t mirrored, float dt);
void traffic_release(Traffic* traffic, int32_t index, int32_t monster, int32_t eaten, const Vec3* velocity,
                     float heading);

// Rockets and the hidden vehicle.
// Launches every free standing rocket on that building; the record count.
int32_t traffic_launch_building_rockets(Traffic* traffic, int32_t building);
// Clears *out, then keeps the journey of the first free, hidden, moving vehicle (present 1).
void traffic_save_hidden_vehicle(const Traffic* traffic, HiddenVehicleState* out);
// Makes the hidden vehicle, continuing the kept journey when one is present, else fresh at x:
// its index, -1 when it cannot be made.
int32_t traffic_make_hidden_vehicle(Traffic* traffic, float x, const HiddenVehicleState* saved);

// What the animation pass reads of vehicle `index`: 0 with *out filled, -1 past the records in
// use.
int traffic_attach_object(Traffic* traffic, int index, AttachObject* out);
