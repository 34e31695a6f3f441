// The AI objects and bosses of a block: one manager per block owns the bosses, their parts and
// the scripted attack objects (tanks, bombs, helicopters, jumpers, saucers, whirlwinds, the
// blimp with its generators, and the ambient craft that fly past). The host creates it at
// block set-up with its AiHostOps, loads the block into it (ai_level.h), registers its bodies
// every step, offers it the monsters' attacks (boss_damage.h), runs its update (ai_update.h)
// and drains its events (ai_events.h). The manager never draws, plays or scores by itself.
//
// This file holds the records, the object pool and its lifecycle, the accessors and switches,
// the trigger-touch queue, the collision bodies and the world matrix of an object.
#pragma once
#include <cstdint>

#include "data/props.h"
#include "military/ai_events.h"
#include "military/ai_views.h"
#include "military/weapons.h"
#include "model/math.h"
#include "model/sway.h"
#include "model/vec3.h"
#include "world/collision.h"
#include "world/host_ops.h"

struct AttachObject;

#define AI_MAX_OBJECTS 48
#define AI_MAX_SPAWNERS 8
#define AI_MAX_TRIGGERS 16
#define AI_MAX_HIT_REQUESTS 64
#define AI_MAX_HIT_TARGETS 16
#define AI_MAX_WEAPONS 4
#define AI_MAX_KEPT_EFFECTS 32
#define AI_RECENT_HITS 8
#define AI_PATH_KEYS 24
#define AI_WAYPOINTS 40
#define AI_ANIM_NAME_SIZE 24
#define AI_BLIMP_BARRIERS 5
#define AI_JUMPER_ROOF_TARGETS 3
#define AI_PLAY_VALUES 8           // the host's play values (generator flags)
#define AI_REMOVE 28               // a damage or path-end answer: remove the object
#define AI_TEMPLATE_FILE "Objects1_Props"
constexpr float AI_PLAY_HALF_WIDTH = 45.0f;  // the play range at creation: -45 .. 45
constexpr float AI_ROOF_ABOVE_FLOORS = 7.5f;  // a roof is floors x 3 + this

// Chosen by the template's "ScriptName" (the whole name, ASCII case ignored).
enum BossKind {
  BOSS_TANK = 0,
  BOSS_TANK_BOMB = 1,
  BOSS_HELICOPTER = 2,
  BOSS_JUMPER = 3,
  BOSS_JUMPER_BOMB = 4,
  BOSS_SAUCER = 5,
  BOSS_WHIRLWIND = 6,
  BOSS_BLIMP = 7,
  BOSS_GENERATOR = 8,
  BOSS_BLIMP_AMBIENT = 9,
  BOSS_SAUCER_AMBIENT = 10,
  BOSS_OTHER = 11,
};

// Path flags (keyed path) and waypoint flags.
#define AI_PATH_WRAP 1
#define AI_PATH_FACE 2
#define AI_PATH_PAUSED 4
#define AI_WAYPOINT_ORIENT 1
#define AI_WAYPOINT_LOOP 2
#define AI_WAYPOINT_SMOOTH 4        // under the mask 12

enum AiMotionMode { AI_MOTION_NONE = 0, AI_MOTION_KEYED = 1, AI_MOTION_WAYPOINTS = 2 };
enum AiOrientSource { AI_ORIENT_ANGLES = 0, AI_ORIENT_PATH = 1, AI_ORIENT_ROWS = 2 };

// One key of a keyed path.
struct AiPathKey {
  Vec3 position;
  float time;
  float tension;
  Vec3 tangent;       // filled when the tangents are computed
};

// One barrier location of the blimp.
struct BlimpBarrier {
  int32_t building;       // -1 none
  int32_t first_effect;
  int32_t first_trigger;  // VolumeTrigger index
  int32_t second_effect;
  int32_t second_trigger;
  float last_health;
  float effect_height;
  int32_t done;
};

// A named hit target the jumper breaks by coming near it.
struct JumperRoofTarget {
  int32_t target;     // AiHitTarget index, -1 none
  Vec3 point;
  float radius;
};

// The jumper boss's own state, its block within the object's per-kind state.
struct AiJumperState {
  int32_t jumper_effect_a;     // the attached effect, -1 none
  int32_t jumper_effect_b;     // the damage-state effect, -1 none
  int32_t landing_building;    // where the current or last leap lands, -1 none
  uint32_t jumper_flags;       // JUMPER_FLAG_*
  int32_t defeat_pass;         // 1 from the fatal hit
  JumperRoofTarget roof_targets[AI_JUMPER_ROOF_TARGETS];
  float explode_timer;         // armed by the fatal hit
  float spin_phase;            // seconds of spinning
  float return_timer;          // to the next return home, or of waiting there
  float launch_timer;          // from the "Jump" clip to the take-off
  float wait_timer;            // of standing before the next jump
  float jumper_max_hit_points;
  float jumper_hit_points;
};

// The saucer boss's own state, its block within the object's per-kind state.
struct AiSaucerState {
  int32_t top_part;            // its spinning top object, -1 none
  int32_t shield_effect_id;    // -1 none
  int32_t chargeup_effect_id;  // the last charge-up effect started
  uint32_t saucer_flags;       // SAUCER_FLAG_*
  int32_t attack_target;       // the monster the current run aims at, -1 none
  int32_t pending_attack;      // SAUCER_ATTACK_*
  int32_t defeat_pass;         // 1 from the fatal hit
  float top_angle;             // radians
  float top_spin;              // extra spin of the top part
  float wobble_phase;          // seconds
  float wobble_amplitude;
  float flight_speed;          // laps per second of an attack run
  float hit_cooldown;
  float attack_timer;
  Vec3 plan_points[4];         // the current run's points, the first its start
  float leave_timer;
  float attack_delay;          // WhirlwindLaunchDelay
  float whirlwind_chance;      // WhirlwindChance
  float saucer_max_hit_points;
  float saucer_hit_points;
  int32_t saucer_damage_effect_id;
};

struct AiObject {
  const char* name;            // the instance's Name (in the property data)
  PropertySet template_set;    // the object template of "Objects1_Props"
  PropertySet instance;        // its ObjectInstance entry; empty for objects made in play
  int32_t kind;                // BossKind
  int32_t live;
  int32_t serial;              // never reused: (index, serial) names one object
  int32_t parent;              // the boss owning this part, -1
  int32_t from_spawner;
  Vec3 position;               // z up
  Vec3 angles;                 // Euler angles in radians; the third is the yaw
  Mat4 world;                  // right, forward, up in columns 0 to 2, position in column 3
  const char* shape_name;      // "InvisShape" is not drawn
  float render_scale;
  int32_t animated;            // the model's own animation runs without a clip
  char anim_name[AI_ANIM_NAME_SIZE];
  const char* clip_name;
  float anim_time;
  float anim_length;
  int32_t anim_repeat;
  float health_fraction;       // shown by the HUD
  Weapon weapons[AI_MAX_WEAPONS];
  int32_t weapon_count;

  // Motion.
  int32_t motion_mode;         // AiMotionMode
  AiPathKey path_keys[AI_PATH_KEYS];
  int32_t path_key_count;
  int32_t path_tangents_done;
  int32_t path_closed;
  float path_time;
  float path_rate;             // key time per second
  uint32_t path_flags;         // AI_PATH_*
  Vec3 path_dir;
  Vec3 waypoints[AI_WAYPOINTS];
  int32_t waypoint_count;
  int32_t waypoint_segment;
  float waypoint_t;
  float waypoint_speed;
  uint32_t waypoint_flags;     // AI_WAYPOINT_*
  int32_t orient_source;       // AiOrientSource
  Vec3 orient_rows[3];

  uint32_t collision_flags;    // object flag bits; OnlyHitWithEffNodes also remembers attacks
  float think_interval;
  float think_acc;
  BoundingVolume volume;       // in model space
  int32_t armed;
  int32_t target_monster;      // -1 none
  int32_t target_is_point;
  Vec3 target_point;
  int32_t effect_ids[AI_MAX_KEPT_EFFECTS];  // stopped when the object goes
  int32_t effect_count;
  int32_t spawner;             // the AIDef spawner that made it, -1
  int32_t setup_pending;
  int32_t anim_ended;
  SwayState sway;
  float extra_yaw;             // radians about the up axis

  // Per-kind state. Fields of the same name serve every kind that has them; the jumper and the
  // saucer boss keep their state in blocks of their own.
  // Tank.
  int32_t charge_effect_id;
  int32_t tank_target;
  float retarget_timer;
  float velocity_x;
  float velocity_z;
  float pause_timer;
  int32_t leaving_for_good;
  float wobble_phase;
  float wobble_amplitude;
  int32_t charge_started;
  float charge_delay;
  float shockwave_timer;
  int32_t hopping;
  float hop_timer;
  const char* charge_effect;
  int32_t awaiting_view;
  int32_t retreating;
  float retreat_timer;
  float bomb_timer;
  float taunt_timer;
  float phase_timer;
  int32_t phase;               // 0 attacking, 1 starting to leave, 3 away
  float acceleration;
  float max_speed;
  float shockwave_damage;
  float leave_duration;
  float tank_max_hit_points;
  float tank_hit_points;
  int32_t tank_attach_effect_id;
  int32_t tank_damage_effect_id;
  // Tank bomb.
  int32_t trail_effect_id;
  int32_t bomb_destroyed;
  // Helicopter.
  int32_t preferred_target;
  int32_t spinning;
  int32_t shot_down;
  int32_t fleeing;
  int32_t heli_state;          // -1 needs a path, 0 cruising, 1 hovering, 2 resuming
  int32_t from_left;
  int32_t speed_ramp;          // 3 steady, 4 slowing, 5 speeding up
  float heli_step;
  float spin_phase;
  float explode_timer;
  float fire_timer;
  float speed;
  float cruise_speed;
  float last_smoke_time;
  int32_t heli_hits_left;
  int32_t engine_effect_left;
  int32_t engine_effect_right;
  // Jumper.
  AiJumperState jumper;
  // Jumper bomb.
  int32_t bomb_trail_id;
  int32_t bomb_armed;
  float arming_timer;
  // Saucer.
  AiSaucerState saucer;
  // Whirlwind.
  int32_t shots;
  int32_t carrying;
  int32_t carried_monster;
  float life;
  float inside_building;
  float attack_check_timer;
  float whirl_step;
  int32_t whirl_effect_id;
  // Blimp.
  BlimpBarrier barriers[AI_BLIMP_BARRIERS];
  int32_t blimp_state;
  int32_t barriers_collapsed;
  int32_t generators_down;
  uint32_t generator_flags[2];
  int32_t climb_started;
  int32_t turn_from_right;
  int32_t burst_count;
  int32_t fired_this_step;
  int32_t taunted;
  float turn_timer;
  float blimp_step;
  float hit_flash_timer;
  float sink_pitch;
  float reticle_timer;
  float burst_gap;
  float burst_window;
  float blimp_taunt_timer;
  int32_t blimp_hits_left;
  int32_t blimp_engine_effect_id;
  // Generator.
  int32_t generator_building;
  int32_t generator_effect_id;
  int32_t generator_damage_effect_id;
  int32_t generator_index;
  int32_t generator_hit_points;
  // Ambient craft.
  int32_t trips_left;
  int32_t top_part;            // the ambient saucer's spinning top object, -1 none
  int32_t hover_state;
  float top_angle;             // radians
  float pass_speed;
  float hover_timer;
  float hover_x;
  float previous_x;

  int32_t recent_hits[AI_RECENT_HITS];  // keys of the last attacks that hit
  int32_t recent_hit_next;
};

// One touch of a trigger box by a monster.
struct AiHitRequest {
  int32_t trigger;
  int32_t monster;
  Vec3 point;
};

// A non-boss ObjectInstance entry with a HitRadius.
struct AiHitTarget {
  const char* name;
  Vec3 location;
  PropertySet template_set;
  int32_t used;
};

// One AIDef respawn rule of the block (named apart from the units module's AiSpawner).
struct BossSpawner {
  PropertySet set;             // the AIInstance entry
  const char* name;            // the template to spawn
  float min_delay;
  float respawn_delay;
  float offset_delay;
  float countdown;
  int32_t max_occurances;      // remaining occurrences
  int32_t spawned;             // its objects in play
};

// One trigger box carried by a building.
struct VolumeTrigger {
  int32_t active;
  int32_t do_pushout;
  int32_t building;
  Vec3 center;
  Vec3 extents;                // half sizes
  float min_refire_time;
  float last_fire_time;        // module clock of the last firing
  const char* fire_func;
  const char* name;
};

struct AiManager {
  AiHostOps ops;
  AiObject objects[AI_MAX_OBJECTS];
  int32_t object_count;        // one past the highest slot used
  AiEvent events[AI_MAX_EVENTS];
  int32_t event_count;
  int32_t next_effect_id;
  int32_t serial_counter;      // the last object serial handed out
  BossSpawner spawners[AI_MAX_SPAWNERS];
  int32_t spawner_count;
  int32_t spawning;
  VolumeTrigger triggers[AI_MAX_TRIGGERS];
  int32_t trigger_count;
  AiHitRequest hit_requests[AI_MAX_HIT_REQUESTS];
  int32_t hit_request_count;
  AiHitTarget hit_targets[AI_MAX_HIT_TARGETS];
  int32_t hit_target_count;
  int32_t focus_boss;          // -1 none
  int32_t boss_defeated;
  int32_t flow_gate;
  float clock;
  float play_min_x, play_max_x;
  const AiMonsterInfo* monsters;   // borrowed for the frame
  int32_t monster_count;
  const AiBuildingInfo* buildings;
  int32_t building_count;
  float frame_dt;
  float step_accumulator;
  AiEvent lost_event;          // where an event goes when the queue is full; nobody reads it
};

// A zeroed manager with a copy of the host record (null: every slot null), no focus boss and a
// play range of -45..45; null when it cannot be allocated.
AiManager* ai_create(const AiHostOps* ops);
void ai_destroy(AiManager* m);
// Removes every live object (with its events), then clears the object, spawner, trigger and
// hit-target counts, spawning, the focus boss and the defeated flag.
void ai_reset(AiManager* m);
// Stops the object's kept effects and sounds, notes its removal, frees its slot (and its
// spawner's claim on it). Nothing for a null or dead object.
void ai_remove_object(AiManager* m, AiObject* o);

int ai_object_count(const AiManager* m);
// Slot i below the count (a dead slot too), else null.
AiObject* ai_get_object(AiManager* m, int i);
const AiObject* ai_get_object(const AiManager* m, int i);
// The slot index of an object of this manager, -1 for another record.
int ai_object_index(const AiManager* m, const AiObject* o);
int ai_focus_boss(const AiManager* m);
int ai_boss_defeated(const AiManager* m);
void ai_set_play_range(AiManager* m, float min_x, float max_x);
void ai_set_flow_gate(AiManager* m, int flag);
void ai_set_spawning(AiManager* m, int flag);
// Non-zero when the template's "ScriptName" names one of the eleven boss scripts.
int boss_is_boss_object(PropertySet template_set);
// The BossKind of a script name (BOSS_OTHER for none or an unknown one).
int boss_kind_of_script(const char* script);

// Queues a monster's touch of trigger box `trigger`; ignored for a bad index or past 64.
void ai_push_hit_request(AiManager* m, int trigger, int monster, Vec3 point);
// Every set-up object's body (kind 8, second id 0) and every active trigger box (second id 1).
void ai_register_bodies(AiManager* m, CollisionWorld* world);
// Rebuilds the object's world matrix from its orientation source, extra yaw and position.
void ai_update_pose(AiObject* o);

// What the animation pass reads of object `index`: 0 with *out filled, -1 past the last slot.
int ai_attach_object(const AiManager* m, int index, AttachObject* out);
