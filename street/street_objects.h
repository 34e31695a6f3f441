// The breakable and reacting props of a block: plain street props, roof items, the
// merry-go-round, signs, billboards (some in two parts), fountains, damaging effects, water
// towers, cranes with their cargo, kite anchors and the forklift. Block set-up makes one manager
// with its host callbacks, turns the block's placed objects into street objects (parts after
// their parents), tells it which buildings stand and starts the ambient effects. Each world step
// the monsters' body spheres touch the objects, the module steps them in fixed steps of the
// step time, and everything it wants done outside its own records becomes a StreetEvent that
// the world drains. Monsters hit them with attack spheres, grab, hold and throw them.
//
// Objects are addressed by index (0 .. count - 1); records are never reused within a block:
// a removed object keeps its record with alive 0. z is up; headings are radians.
#pragma once
#include <cstdint>

#include "data/props.h"
#include "model/hold_blend.h"
#include "model/math.h"
#include "model/sway.h"
#include "model/vec3.h"
#include "world/collision.h"
#include "world/host_ops.h"
#include "world/rigid_body.h"

#define STREETOBJ_MAX_OBJECTS 256
#define STREETOBJ_MAX_REMEMBERED 4      // effects an object keeps to stop at its removal
#define STREETOBJ_MAX_EVENTS 256
#define STREETOBJ_MAX_FOOTPRINTS 64
#define STREETOBJ_MAX_PARTS 5
#define STREETOBJ_MAX_ATTACH_POINTS 2
#define STREETOBJ_ATTACK_KEYS 8         // the ring of (monster, attack serial) keys
#define STREETOBJ_MAX_CONTACTS 8        // bodies a broken-off object lists per step
#define STREETOBJ_LIST_READ 8           // list elements read from a number list
#define STREETOBJ_KEY_CHARS 96          // prefixed property keys
#define STREETOBJ_PART_KEY_CHARS 32     // "Atch%dDestFx%d"
#define STREETOBJ_ACCUMULATOR_CAP 0.25f // seconds of steps kept at most
#define STREETOBJ_MONSTER_REACH 1000.0f // the nearest monster is looked for no farther
#define STREETOBJ_INTERPOLATE_DIST2 64.0f  // a step longer than 8 units is drawn without blending

// State bits.
constexpr uint8_t STREETOBJ_DONE = 0x1;     // destroyed, or the kind's one action done
constexpr uint8_t STREETOBJ_TILTING = 0x2;  // the crane tilts; a roof item's drop is forced
constexpr uint8_t STREETOBJ_CRASHED = 0x8;  // the crane's crash effects were queued

// Chosen from the object's "ScriptName".
enum StreetObjectKind {
  STREETOBJ_PLAIN = 0,           // "StreetObject.bsf"
  STREETOBJ_ROOF_ITEM = 1,       // "RoofItem.bsf"
  STREETOBJ_MERRY_GO_ROUND = 2,  // "MerryGoRound.bsf"
  STREETOBJ_SIGN = 3,            // "Sign.bsf"
  STREETOBJ_BILLBOARD = 4,       // "Billboard.bsf"
  STREETOBJ_TWO_PART_PIECE = 5,  // a second part whose script is "Billboard_2Part.bsf"
  STREETOBJ_ATTACHMENT = 6,      // any other second part
  STREETOBJ_ANIMATED_SIGN = 7,   // "AnimatedSign.bsf"
  STREETOBJ_PARTS_BILLBOARD = 8, // "Billboard_Bruntle.bsf"
  STREETOBJ_FOUNTAIN = 9,        // "Fountain.bsf"
  STREETOBJ_DAMAGING_EFFECT = 10,// "DamagingEffect.bsf"
  STREETOBJ_WATER_TOWER = 11,    // "WaterTower.bsf"
  STREETOBJ_CRANE = 12,          // "Crane.bsf"
  STREETOBJ_KITE_ANCHOR = 13,    // "KiteAnchor.bsf"
  STREETOBJ_FORKLIFT = 14,       // "ForkLift.bsf"
};

// What the host does with each event kind is the host's; the fields are the producer's.
enum StreetEventKind {
  STREET_EVENT_EFFECT = 0,          // start an effect (id, object, attached flag, node, offset)
  STREET_EVENT_STOP_EFFECT = 1,     // stop the effect with this id
  STREET_EVENT_SOUND = 2,           // on the monster (index 0 or more) or on the object; flag: keep
  STREET_EVENT_SHAPE = 3,           // the object shows the named model
  STREET_EVENT_AWARD = 4,           // the object's Health, Energy and Points to the monster
  STREET_EVENT_MONSTER_EFFECT = 5,  // an effect on the monster's node (numbered nodes with the flag)
  STREET_EVENT_REMOVED = 6,
  STREET_EVENT_MONSTER_HEADING = 7, // value: radians
  STREET_EVENT_MONSTER_PLACE = 8,
  STREET_EVENT_MONSTER_VELOCITY = 9,
  STREET_EVENT_MONSTER_MOVE = 10,   // the monster plays the named move
  STREET_EVENT_CONTACT = 11,        // a broken-off object met another body: an impact on it
};

struct StreetEvent {
  int32_t kind;
  int32_t id;              // the effect id (kinds 0, 1); the other body's ColliderId (kind 11)
  int32_t object;          // -1 none
  int32_t monster;         // -1 none
  int32_t flag;            // 0 attached; 2 keep; 5 numbered nodes; 11 the other body's second id
  int32_t node;            // node id, -1 none
  const char* name;        // effect, sound, shape, move or object name (owned by the game data)
  const char* node_name;   // kinds 0 and 5
  PropertySet set;         // kind 4: the object's own set
  float position[3];
  float offset[3];         // kind 0 attached: from the object, in its axes
  float value;             // Points (4), heading in radians (7), the object's mass (11)
  float velocity[3];       // kind 9
};

// A building of the block as the street objects see it, in the world's building order.
struct StreetBuildingInfo {
  float min[3];
  float max[3];
  int32_t falling;         // nonzero while one of its storeys sinks or it falls
};

// A monster as the street objects see it, one per player in player order; also the hit record
// of blows and touches.
struct StreetMonsterInfo {
  float position[3];
  float heading;           // radians
  const char* move;        // the monster's current move, null none
};

struct StreetObject {
  const char* name;        // the own set's name; null shows as "?"
  PropertySet own_set;     // the object template
  PropertySet placed_set;  // the placed object's own set; empty for parts and spawned objects
  int32_t kind;            // StreetObjectKind
  int32_t alive;           // 1 from spawn until removal
  int32_t moved;           // set whenever the matrix changes; never cleared
  Mat4 matrix;             // of the current step; its translation is the position
  Mat4 previous_matrix;
  int32_t previous_valid;
  // The drawing matrix last blended for an object that stood still over a step, given again
  // while it stays there.
  mutable PoseBlendKept still;
  HoldBlend hold;
  const char* shape;       // the model shown
  uint32_t flags;          // the object flag word
  int32_t building;        // -1 none, -2 a part before the assignment, else a footprint index
  Vec3 box_min;            // the collision volume's extent at spawn
  Vec3 box_max;
  BoundingVolume volume;
  int32_t collider;        // body index of this step, -1 when not registered
  // The volume as a touch first asks it, kept while the matrix and the volume stay (their
  // writers clear reach_kept): per frame axis the axis and its absolute values, the offset of
  // the volume's centre on it, a bound on the axis's length (a sphere: [0] bounds the whole
  // frame) and the reach the volume adds, with room for rounding.
  int32_t reach_kept;
  float reach_axes[3][3];
  float reach_abs[3][3];
  float reach_offsets[3];
  float reach_lengths[3];
  float reach_extras[3];
  Vec3 axes[3];            // the matrix's rotation columns
  float heading;
  int32_t sub_state;
  uint8_t state_bits;
  int32_t hit_count;
  int32_t awarded;
  int32_t attach_effect;   // the attached effect's id once started, 0 before
  int32_t effect_id;       // an effect to stop later, -1 none
  int32_t hit_effect_played;
  int32_t last_hit_step;
  int32_t attack_keys[STREETOBJ_ATTACK_KEYS];
  int32_t attack_key_position;
  float think_timer;
  float think_interval;    // below 0.01 the object does not think
  float attach_delay;
  // Tilt and oscillation: the sway after a blow, falling over, the crane's tilt.
  Vec3 tilt_axis;          // in the object's own frame
  float tilt_angle;
  float tilt_time;
  float tilt_strength;
  float angle_x;           // the angles the orientation was last built from (z is the heading)
  float angle_y;
  float osc_time;          // custom oscillation: starts at the random phase
  float current_scale;
  float scale;
  float monster_at[3];     // the monster's position at the last blow or touch
  SwayState sway;
  // Roof item.
  float fall_timer;
  float slide_timer;
  float slide_speed;
  float slide_per_step;
  float fall_latency;
  float fall_direction;
  float turn_rates[3];
  int32_t ticks;           // the fountain's think ticks after breaking off
  // Broken off or thrown.
  int32_t rigid;
  RigidBody body;
  RbNumbers numbers;         // the body constants, read when the object is made
  BodyPose pose;
  // Merry-go-round.
  float spin_speed;
  float spin_interval;
  float blow_cooldown;
  float spin_time;
  int32_t spun_monster;
  // Parts and billboards.
  int32_t parts[STREETOBJ_MAX_PARTS];
  int32_t part_count;
  int32_t hits_left;
  int32_t fall_done;
  int32_t bird_effect;     // -1 none
  int32_t second_effect;   // -1 none
  int32_t blows_off;       // the animated billboard no longer takes blows
  const char* billboard_type;
  float settle_timer;
  float shake_timer;
  float pour_angle;
  float pour_rate;
  float pour_timer;
  float lid_angle;
  float slide_time;
  float sink_depth;
  int32_t done_count;
  float part_positions[2][3];
  float bird_position[3];
  float swing_direction;
  float fall_side;         // a billboard's "DestFallDir", read when it is made
  float path[3][3];        // a two-part piece's fall: P0, P1, P2
  float path_travelled;
  int32_t path_falling;
  float suds_delay;
  float attach_points[STREETOBJ_MAX_ATTACH_POINTS][3];
  int32_t attach_point_count;
  // Forklift route and crane.
  float route[4];          // the forklift's "Loc1X", "Loc1Y", "Loc3X", "Loc4Y", read when it is made
  int32_t no_shuttle;      // its "DoMove4_5" is 0: the short shuttle is left out
  float route_response2;   // what streetobj_response_dist2 gave when it was made
  float target[3];
  float speed;
  float response_dist2;    // below 0: monsters do not stop or push it
  int32_t moving;
  Vec3 slide_direction;
  float hit_points;
  float crack_timer;
  float end_timer;
  float cargo_yaw_offset;
  float slide_position;
  float slide_factor;
  float crane_slide_speed;
  float min_rotation;
  float max_rotation;
  float turn_speed;
  float turn_direction;
  float fall_velocity[3];
  float turn_start;
  float turn_target;
  float turn_angle;
  int32_t push;
  int32_t saved_state;
};

struct StreetObjectManager {
  StreetHostOps ops;
  StreetObject objects[STREETOBJ_MAX_OBJECTS];
  int32_t count;
  int32_t remembered[STREETOBJ_MAX_OBJECTS][STREETOBJ_MAX_REMEMBERED];
  int32_t remembered_count[STREETOBJ_MAX_OBJECTS];
  uint8_t dead[STREETOBJ_MAX_OBJECTS];
  StreetEvent events[STREETOBJ_MAX_EVENTS];
  int32_t event_count;
  StreetEvent scratch;     // where an event goes when the queue is full
  StreetBuildingInfo footprints[STREETOBJ_MAX_FOOTPRINTS];
  int32_t footprint_count;
  const StreetMonsterInfo* monsters;  // the caller's, for the current update
  int32_t monster_count;
  float accumulator;
  int32_t effect_id;       // the last effect id handed out
  int32_t step_counter;    // 1 at creation, +1 per fixed step
  float blow_damage;       // the damage of the last blow
  Vec3 contact_direction;  // of the last blow or touch; (1, 0, 0) without a direction
  CollisionWorld* collision;
};

// Manager.
StreetObjectManager* streetobj_new(const StreetHostOps* ops);
void streetobj_free(StreetObjectManager* m);

// Spawning. The object's index, or -1 (a full pool, no kind, an empty own set).
int streetobj_spawn(StreetObjectManager* m, PropertySet own, PropertySet placed, const Mat4* placement, int building,
                    int sway);
// A second part of a parent: kind 5 ("Billboard_2Part.bsf"), 1 ("RoofItem.bsf") or 6; -1 for a
// parent out of range or with five parts already.
int streetobj_spawn_part(StreetObjectManager* m, int parent, PropertySet set, const Mat4* placement);
void streetobj_set_attach_points(StreetObjectManager* m, int index, const float (*points)[3], int count);
// Stores the footprints (at most 64) and gives every object its building; with GORVATH_STREET
// one line per object. The object count.
int streetobj_assign_buildings(StreetObjectManager* m, const StreetBuildingInfo* footprints, int count);
void streetobj_start_effects(StreetObjectManager* m);
int streetobj_kind_of(PropertySet set);
// The name of a kind as the dump prints it.
const char* streetobj_kind_name(int kind);

// Accessors. Out-of-range indices give null, the identity or the local point itself.
// Inline: the game walks every object through these each step.
inline int streetobj_count(const StreetObjectManager* m) { return m ? m->count : 0; }
inline StreetObject* streetobj_get(StreetObjectManager* m, int index) {
  return m && index >= 0 && index < m->count ? &m->objects[index] : nullptr;
}
void streetobj_transform_point(const StreetObjectManager* m, int index, const Vec3* local, Vec3* out);
void streetobj_set_matrix(StreetObjectManager* m, int index, const Mat4* matrix);

// Property lookups: the key, then "Effect|", "Sound|", "Shape|", "Color|", "Script|" and
// "OTRef|" before it; 1 when found.
int streetobj_find_prop(PropertySet set, const char* key, Property* out, PropertySet* out_set);
// The first n numbers of the list the key references (at least n of at most 8), each held
// within +-DATA_DISTANCE_MAX (NaN as 0): offsets and boxes; 1, or 0.
int streetobj_prop_floats(PropertySet set, const char* key, float* out, int n);
// A text (placed set first, then the own set); an empty text counts as absent.
const char* streetobj_prop_string(const StreetObject* o, const char* key);
// A number (placed set first, then the own set), held within [lo, hi], each key within what its
// use can take; texts, references and no number are as none found, the fallback at the end.
float streetobj_prop_float(const StreetObject* o, const char* key, float fallback, float lo, float hi);
// A yes/no switch found that way: 1 for any number but 0; NaN is as none found, the fallback at
// the end.
int streetobj_prop_flag(const StreetObject* o, const char* key, int fallback);
// A whole number found that way, within +-WHOLE_DATA_MAX; no number is as none found.
int32_t streetobj_prop_whole(const StreetObject* o, const char* key, int32_t fallback);

// Events and effects.
int streetobj_pop_events(StreetObjectManager* m, StreetEvent* out, int capacity);
int streetobj_start_effect(StreetObjectManager* m, int object, const char* name, const Vec3* position, int attached,
                           const Vec3* offset, const char* node_name, int node_id, int remember);
int streetobj_remove(StreetObjectManager* m, int object);
void streetobj_play_hit_effect(StreetObjectManager* m, int object, int allow_unattached);
int streetobj_fall_effect(StreetObjectManager* m, int object);
void streetobj_detach_effect(StreetObjectManager* m, int object, const char* key, int attached);
void streetobj_birds_fly(StreetObjectManager* m, int object, int at_top);
void streetobj_destroy_parts(StreetObjectManager* m, int object, int with_effect);
void streetobj_part_dest_effects(StreetObjectManager* m, int object, int number, int* found);
void streetobj_drop_parts(StreetObjectManager* m, int object);

// Stepping. dt in seconds; the monsters and footprints may be null.
int streetobj_update(StreetObjectManager* m, float dt, const StreetMonsterInfo* monsters, int monster_count,
                     const StreetBuildingInfo* footprints, int footprint_count);
void streetobj_render_matrix(const StreetObjectManager* m, int index, Mat4* out);
void streetobj_register_bodies(StreetObjectManager* m, CollisionWorld* world);
void streetobj_set_angles(StreetObject* o, float x, float y, float z);
void streetobj_turn_by_angles(StreetObject* o, float x, float y, float z);
void streetobj_turn_about_axis(StreetObject* o, float angle, const Vec3* axis);
// The rigid-body contacts of one step, collected by streetobj_contact_collect.
struct StreetContacts {
  int32_t bodies[STREETOBJ_MAX_CONTACTS];
  Vec3 points[STREETOBJ_MAX_CONTACTS];
  int32_t count;
  int32_t ground;
};
void streetobj_contact_collect(void* collector, int32_t id, const Vec3* point, const Vec3* normal);
void streetobj_merry_spin(StreetObjectManager* m, int object);

// Billboards, crane and forklift.
int streetobj_billboard_fall(StreetObjectManager* m, int object, int flip);
void streetobj_crane_place_cargo(StreetObjectManager* m, int crane);
void streetobj_crane_tilt_axis(StreetObjectManager* m, int crane);
void streetobj_forklift_next_leg(StreetObject* o);
void streetobj_crane_hit(StreetObjectManager* m, int crane, int monster, const StreetMonsterInfo* info, float damage);
void streetobj_forklift_hit(StreetObjectManager* m, int forklift, int monster, const StreetMonsterInfo* info);

// Hands.
int streetobj_find_grab_target(const StreetObjectManager* m, const Vec3* hand, const Vec3* monster_point,
                               const Vec3* facing, float reach);
void streetobj_pick_up(StreetObjectManager* m, int index, float blend);
void streetobj_hold(StreetObjectManager* m, int index, const Mat4* hand, int mirrored, float dt);
void streetobj_release(StreetObjectManager* m, int index, int monster, int keep_box, const Vec3* velocity);

// Blows, touches and impacts.
int streetobj_apply_blow(StreetObjectManager* m, int monster, const StreetMonsterInfo* info, const Vec3* centre,
                         float radius, float damage, int serial);
// A monster's body spheres (centre x, y, z, radius) brush the objects: sphere by sphere, each
// over the objects in index order. The reactions.
// `kept`, when given, holds the objects a touch may reach over a round of touches (one per
// monster) in which nothing else writes the objects: the first touch lists them, the next ones
// reuse the list, and a touch that reacts clears `ready`, since a reaction may change them.
struct StreetTouchList {
  int index[STREETOBJ_MAX_OBJECTS];
  int count = 0;
  bool ready = false;
};
int streetobj_touch(StreetObjectManager* m, int monster, const StreetMonsterInfo* info, const float (*spheres)[4],
                    int count, StreetTouchList* kept = nullptr);
int streetobj_take_impact(StreetObjectManager* m, int index);
void streetobj_break_fountain(StreetObjectManager* m, int index, const Vec3* direction);
int streetobj_drop_roof_item(StreetObjectManager* m, const char* name);
void streetobj_roof_hit(StreetObjectManager* m, int object, int monster, const StreetMonsterInfo* info);
void streetobj_break_fountain_off(StreetObjectManager* m, int object, int monster, const Vec3* direction);
void streetobj_tower_hit(StreetObjectManager* m, int object, int monster);
void streetobj_kite_release(StreetObject* o);
int streetobj_smash_in_sphere(StreetObjectManager* m, const Vec3* centre, float radius);
int streetobj_smash(StreetObjectManager* m, int index);
void streetobj_award_and_drop(StreetObjectManager* m, int index, int monster);
