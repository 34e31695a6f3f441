// The military units of a block: tanks, helicopters, combat trucks, troops, window soldiers,
// stationary guns, bombers, the airstrike's final bombers and dropped objects, in one module
// record made at block set-up. Units are made by name, placed from the level, registered in
// the collision world every step, detonated and removed; each lives in a pool slot addressed
// by index and carries a serial that is never reused. The module never acts outside itself:
// everything it causes leaves as a UnitEvent (unit_events.h).
#pragma once
#include <cstdint>

#include "common/sincos_memo.h"
#include "data/props.h"
#include "military/combat_scoring.h"
#include "military/unit_props.h"
#include "military/unit_events.h"
#include "military/weapon_slots.h"
#include "military/weapons.h"
#include "model/hold_blend.h"
#include "model/math.h"
#include "model/sway.h"
#include "world/collision.h"
#include "world/host_ops.h"
#include "world/rigid_body.h"

struct AttachObject;
struct ModuleMonsterView;
struct ModuleBuildingView;

#define UNITS_CAPACITY 160
#define UNIT_MAX_WEAPONS 4
#define UNITS_MAX_SPAWNERS 32
#define UNITS_TYPE_INFOS 32        // unit types whose set readings are kept
#define UNITS_ANIM_INFOS 64        // (type, animation name) pairs whose readings are kept
#define UNITS_TYPE_VOLUMES 32      // unit types whose collision-volume readings are kept
#define UNITS_KEPT_READS 64        // (type set, instance set, key) readings the step repeats, kept
#define UNITS_TROOP_GROUPS 4
#define UNITS_FOLLOWED 2
#define UNIT_BLOW_RING 8
#define UNIT_PATH_POINTS 8
#define UNIT_ANIM_NAME_SIZE 40
#define UNITS_AIRSTRIKE_BOMBERS 6
#define UNIT_REMOVE 28             // a per-unit handler asks its caller to remove the unit
#define UNITS_PLAY_RANGE 45.0f     // the playing field at creation: -45 .. 45

enum UnitKind {
  UNIT_VEHICLE_ATTACK = 0,
  UNIT_VEHICLE_HELICOPTER = 1,
  UNIT_COMBAT_TRUCK = 2,
  UNIT_SWAT = 3,
  UNIT_MILITARY_WINDOW = 4,
  UNIT_STATIONARY_ATTACK_OBJECT = 5,
  UNIT_BOMBER = 6,
  UNIT_FINAL_BOMBER = 7,
  UNIT_DROPPABLE = 8,
  UNIT_OTHER = 9,
};

enum UnitState { UNIT_ACTIVE = 0, UNIT_HELD = 1, UNIT_FLYING = 2, UNIT_GONE = 3 };

enum UnitMoveMode { UNIT_MOVE_POLYLINE = 0, UNIT_MOVE_SPLINE = 1, UNIT_MOVE_PHYSICS = 2, UNIT_MOVE_TRACK = 3 };

// Path flags.
#define UNIT_PATH_FACE 1      // polyline: face along the segment; spline: loop
#define UNIT_PATH_VELOCITY 2  // spline: face along its velocity
#define UNIT_PATH_HOLD 4      // the path does not move (a polyline still does)
#define UNIT_PATH_TURN 8      // polyline: turn toward the nearest monster

// Damage flags.
#define UNIT_DAMAGE_DEAD 1
#define UNIT_DAMAGE_BOUNCING 4
#define UNIT_DAMAGE_BURNING 8
#define UNIT_DAMAGE_DYING 16
#define UNIT_DAMAGE_SHOWN 0x20       // the damaged look was shown
#define UNIT_DAMAGE_FALL_BACK 0x400
#define UNIT_DAMAGE_TROOP_LOST 0x800

struct UnitPath {
  Vec3 points[UNIT_PATH_POINTS];
  float key_times[UNIT_PATH_POINTS];
  int32_t count;
  int32_t segment;
  int32_t active;
  int32_t move_mode;       // UnitMoveMode
  float progress;          // 0..1 within the segment
  float speed;
  float radius_sq;
  int32_t flags;
  Vec3 tangents[UNIT_PATH_POINTS];
  float spline_time;
  int32_t tangents_built;
  int32_t closed;
};

// How a tank drives along x toward or away from the monsters.
struct UnitTracking {
  float top_speed;
  float approach_sq;
  float flee_sq;
  float speed;             // signed
  float dwell;
  float facing;            // +1 or -1
  float turn_heading;
  float turn_distance;
  int32_t drive_state;     // 1 drive, 2 turn around
  int32_t kept_target;
  int32_t moving;          // for the movement sound
  int32_t target;
};

struct MilitaryUnit {
  int32_t blow_keys[UNIT_BLOW_RING];
  int32_t blow_ring;
  const char* name;        // the "Objects1_Props" entry name, not owned
  PropertySet type_set;
  PropertySet instance_set;
  int32_t kind;            // UnitKind
  int32_t state;           // UnitState
  int32_t behaviour;
  int32_t ai_flags;
  Vec3 position;
  float heading, pitch, roll;
  Mat4 matrix;             // Rz(heading) Rx(pitch) Ry(roll), translation the position
  SinCosMemo turns[3];     // of heading, pitch and roll, for rebuilding the matrix

  // AI and animation working block.
  const char* shape;
  const char* clip;
  uint64_t look;           // a new attach_new_look at each write of shape or clip
  char anim_name[UNIT_ANIM_NAME_SIZE];
  float anim_time;
  float anim_duration;
  int32_t anim_repeat;
  int32_t anim_ended;
  float age;
  float hit_points;        // tanks: current and maximum
  float max_hit_points;
  int32_t hits;            // the other kinds' hit points
  float think_interval;    // -1 at creation; below 0.01 never thinks
  float think_time;
  float life_span;
  int32_t damage_flags;
  float damage_timer;
  float damage_effect;     // effect ids held as floats, -1 none; trucks: their ambient effect
  float engine_effect;     // helicopters: the attached effect; bombers: the shadow under them
  int32_t burn_effect;
  int32_t challenge_effect;  // -1 none
  int32_t serial;
  int32_t spawner;         // the spawner that made it, -1 none
  int32_t target_monster;  // -1 none
  int32_t target_state;
  Vec3 target_point;
  int32_t weapons_enabled;
  int32_t out_of_ammo;
  int32_t troop_counts[UNITS_TROOP_GROUPS];
  int32_t troop_type_count;
  int32_t group;           // troops: "GroupIndex" 0..3
  int32_t is_cop;
  int32_t is_grenadier;
  const char* truck_name;  // troops: the truck that brought it
  int32_t first_soldier;   // window soldiers: the first a manager made
  int32_t is_truck;
  int32_t drive_away;      // trucks: "DriveAway"
  int32_t leaving;         // the leave state: 0 in play, else on the way out (tanks: 1 turning,
                           // 2 turned, 3 driving off)
  int32_t flyby;           // bombers: the flyby sound was played
  float hold_off;          // bombers: the wait between passes
  float run_speed;         // final bombers: "Speed"
  float bomb_height;       // final bombers: the height of their run
  float push_timer;        // trucks pushing a monster
  float side;              // trucks: the side they entered from
  float spin_rate;         // droppables: roll per second
  // Helicopters: their tuning, speed and partner.
  float target_range, target_x_range, attack_duration, acceleration, top_velocity, speed;
  int32_t is_partner;
  int32_t leader;          // a partner's leader, -1 none
  int32_t from_left;       // a partner's leader came from the left
  int32_t partner_signal;  // 2: attack the partner target, 1: the attack begins
  int32_t partner_target;
  int32_t leader_gone;
  float fall_time;
  // Gun posts: the fire countdown, the aim lock.
  float fire_countdown;
  int32_t fire_sound_played;
  int32_t locked;
  float lock_countdown;
  float acquire_countdown;
  // Combat trucks deploying troops.
  float burn_time;
  int32_t current_group;
  int32_t troops_made;
  float troop_offset[2];
  // Troops: voices, reloads and grenades.
  float voice_countdown;
  float fire_voice_delay;
  float cop_voice_countdown;
  float cop_reload_countdown;
  float grenade_cooldown;
  // Window soldiers.
  float next_reload_age;
  int32_t gun_loaded;
  int32_t bounce_count;
  float drift[2];
  float vertical_speed;
  Vec3 velocity;
  Vec3 spin;
  UnitPath path;
  UnitTracking track;

  Weapon weapons[UNIT_MAX_WEAPONS];
  int32_t weapon_count;

  uint32_t flags;          // the object flag word
  int32_t award_given;
  int32_t partner;         // helicopters: -1 none
  int32_t partner_serial;

  RigidBody body;
  RbNumbers numbers;         // the type's body constants, read when the unit is made
  BodyPose pose;
  int32_t body_initialised;
  int32_t collision_body;  // this step's body in the collision world, -1 none

  BoundingVolume volume;
  int32_t volume_built;

  SwayState sway;
  HoldBlend hold;
};

// A respawning spawner of the level's "AIDef".
struct AiSpawner {
  PropertySet instance_set;
  const char* name;
  float min_delay;
  float respawn_delay;
  float offset_delay;
  int32_t remaining;       // counted down per spawn; negative never runs out
  float countdown;
  int32_t live;
  int32_t armed;
};

struct AirstrikeBomber {
  int32_t unit;
  int32_t serial;
  int32_t building;
  float launch_time;
};

struct UnitAirstrike {
  int32_t start_request;
  float delay;
  AirstrikeBomber bombers[UNITS_AIRSTRIKE_BOMBERS];
  int32_t bomber_count;
};

struct FollowedUnit {
  int32_t index;
  int32_t serial;
};

// What a unit type's set gives every unit made from it, read when its first unit is made and
// kept for the manager's life (until units_reset): the set's property data stays loaded that long.
struct UnitTypeInfo {
  PropertySet type_set;
  int32_t kind;
  const char* shape;
  RbNumbers numbers;
  Weapon weapons[UNIT_MAX_WEAPONS];
  int32_t weapon_count;
};

// What a type's "ActorAnimShape|<name>" set gives a unit that starts that animation, kept like
// UnitTypeInfo.
struct UnitAnimInfo {
  PropertySet type_set;
  char name[UNIT_ANIM_NAME_SIZE];
  int32_t found;        // the set exists
  int32_t repeat;
  const char* shape;    // the set's shape, else the type's "ShapeName"
  const char* clip;
  float duration;       // the set's, else the host's clip length
};

// What a type's set says of its units' collision volume ("CollisionBox", "CollisionRadius",
// "AutoCollisionBox"), kept like UnitTypeInfo.
struct UnitTypeVolume {
  PropertySet type_set;
  float box[6];
  int32_t has_box;
  float radius;         // -1 none
  int32_t automatic;
};

enum UnitKeptForm { UNIT_KEPT_TEXT, UNIT_KEPT_NUMBER, UNIT_KEPT_TYPE_TEXT, UNIT_KEPT_FLAG };

// One text or number reading of a unit's sets that the step asks again and again (sounds, delays,
// offsets), kept like UnitTypeInfo: the answer depends only on the two sets and the key.
struct UnitKeptRead {
  PropertySet type_set;
  PropertySet instance_set;
  const char* key;
  int32_t form;         // UnitKeptForm
  float fallback;
  float lo, hi;         // a number's range
  const char* text;
  float number;
};

struct Units {
  UnitHostOps ops;
  MilitaryUnit* units;
  int32_t unit_count;      // high-water mark of used slots
  int32_t capacity;
  int32_t serial_counter;  // the last serial handed out
  FollowedUnit followed[UNITS_FOLLOWED];
  Shot shots[UNITS_MAX_SHOTS];
  int32_t shot_count;
  int32_t shot_serial;
  UnitEventQueue events;
  AiSpawner spawners[UNITS_MAX_SPAWNERS];
  int32_t spawner_count;
  int32_t spawning;
  float time_skip;
  const char* spawn_name;  // the truck that is unloading troops
  int32_t group_alarm[UNITS_TROOP_GROUPS];
  int32_t group_live[UNITS_TROOP_GROUPS];
  int32_t group_said[3][UNITS_TROOP_GROUPS];
  float cue_stamps[4];     // fall-back voice, fire voice, "VoiceMove", "EmergeSound"
  float time;              // sum of all steps
  int32_t window_soldiers;
  int32_t window_once;
  WeaponSlot weapon_slots[UNITS_WEAPON_SLOTS];
  int32_t outside_owner_tag;
  PlayerCombatStats stats[UNITS_PLAYERS];
  BuildingScores building_scores;
  const ModuleMonsterView* monsters;
  int32_t monster_count;
  const ModuleBuildingView* buildings;
  int32_t building_count;
  float play_low, play_high;
  CollisionWorld* collision;
  int32_t hold_fire;
  int32_t airstrike_on;
  UnitAirstrike airstrike;
  int32_t* bomb_height_out;
  int32_t bomb_height_scratch;
  float step;              // the last update's dt
  UnitTypeInfo type_infos[UNITS_TYPE_INFOS];
  int32_t type_info_count;
  UnitAnimInfo anim_infos[UNITS_ANIM_INFOS];
  int32_t anim_info_count;
  UnitTypeVolume type_volumes[UNITS_TYPE_VOLUMES];
  int32_t type_volume_count;
  UnitKeptRead kept_reads[UNITS_KEPT_READS];
  int32_t kept_read_count;
};

// Lifecycle and switches. units_create copies the host record (null leaves every slot null).
Units* units_create(const UnitHostOps* ops);
void units_destroy(Units* units);
// Empties the unit, shot and event pools, the weapon slots, the building score slots, the kept
// type readings and the troop groups' alarms and live counts; serials, spawners, stats, followed units and switches stay.
void units_reset(Units* units);
// The setters ignore a null manager.
void units_set_spawning(Units* units, int on);
void units_set_weapons_free(Units* units, int free);
int units_weapons_free(const Units* units);  // 1 for a null manager
void units_set_airstrike(Units* units, int on);
void units_set_airstrike_out(Units* units, int32_t* out);
void units_set_play_range(Units* units, float low, float high);
void units_set_collision_world(Units* units, CollisionWorld* world);
void units_set_time_skip(Units* units, float seconds);

// The kind named by a type set's "ScriptName" (UNIT_OTHER without a known one).
int unit_kind_of(PropertySet type_set);
// A new unit in a free slot, or -1 when the pool is full.
int unit_create(Units* units, const char* name, PropertySet type_set, PropertySet instance_set);
// A unit of that "Objects1_Props" entry at the position (null: the origin): its index or -1.
int units_spawn_named(Units* units, const char* name, const Vec3* position, float heading);
int units_spawn_at(Units* units, const char* name, const float* position);
int units_spawn_at2(Units* units, const char* name, const float* position);
void unit_remove(Units* units, MilitaryUnit* unit);
void unit_place_window_soldier(Units* units, int index, const Vec3* position);
void unit_remove_window_soldier(Units* units, int index);
void unit_detonate(Units* units, int index);
void unit_explode(Units* units, MilitaryUnit* unit);
// The stationary attack objects and the spawners of a block definition; the spawner count.
int units_place_from_level(Units* units, PropertySet level);
// Rebuilds the orientation matrix from heading, pitch, roll and the position.
void unit_update_matrix(MilitaryUnit* unit);
int unit_index(const Units* units, const MilitaryUnit* unit);

// Collision: every unit's body for this step; a unit's volume, built once.
void units_register_collision(Units* units, CollisionWorld* world);
void unit_collision_volume(Units* units, MilitaryUnit* unit, BoundingVolume* out);
// The positions of the followed units that are still about: how many were written (0..2).
int units_tracked_positions(const Units* units, Vec3 out[UNITS_FOLLOWED]);

// What the animation pass reads of unit `index`: 0 with *out filled, -1 past the last slot.
int units_attach_object(const Units* units, int index, AttachObject* out);

// Drains the event queue (unit_events_drain).
int units_drain_events(Units* units, UnitEvent* out, int n);
