// The parade of a block: helium balloons that float and sway above the street, bikers who ride
// across the block on their bikes and fire at monsters, and food carts on their stands.
// Monsters pop balloons, knock bikers off their bikes, and grab, throw and eat bikers and carts.
// Block set-up makes the module with a copy of its host callbacks and loads the block's parade
// objects; the dispatcher tells it the flow state, steps it and drains its events; the
// collision rebuild registers its bodies. Objects live in a fixed pool addressed by index; a
// removed record is reused no sooner than 120 steps later.
#pragma once
#include <cstdint>

#include "common/sincos_memo.h"
#include "data/props.h"
#include "model/hold_blend.h"
#include "model/math.h"
#include "world/collision.h"
#include "world/host_ops.h"
#include "world/rigid_body.h"

struct AttachObject;
struct ModuleMonsterView;

#define PARADE_MAX_OBJECTS 256
#define PARADE_MAX_EVENTS 256
#define PARADE_MAX_DELAYED 32
#define PARADE_MAX_TIMED 16
#define PARADE_REUSE_STEPS 120
#define PARADE_AGE_CAP 1000
#define PARADE_BLOW_RING 8
#define PARADE_ANIM_CHARS 24
#define PARADE_ROWS_READ 256          // rows of each placed-object list and actor rows read
#define PARADE_SPAWNS_ITEMS 16        // "SpawnsItem%d" read from a biker's row
#define PARADE_NAME_BUFFER 96
#define PARADE_RIDE_X 80.0f           // bikers ride between -80 and 80
// A biker's "WalkSpeed" is its pace across the block, PARADE_WALK_SPEED_MIN .. DATA_SPEED_MAX
// units a second: a ride of 160 units ends within 11 minutes (at 0 it never ended; below 0 the
// biker and its bike, placed along the ride back past its start, rode away for good). A value
// outside reads as its default.
constexpr float PARADE_WALK_SPEED_MIN = 0.25f;
#define PARADE_MONSTER_REACH 1000.0f
#define PARADE_WEAPON_OWNER 1000      // a biker's weapon slot: owner 1000 + its index
constexpr uint32_t PARADE_AWARDED = 0x40000000u;  // a flag bit of this module only

enum ParadeKind { PARADE_BALLOON = 0, PARADE_BIKER = 1, PARADE_BIKE = 2, PARADE_CART = 3, PARADE_STAND = 4 };
enum ParadeMode { PARADE_FREE = 0, PARADE_HELD = 1, PARADE_FLYING = 2, PARADE_REMOVED = 3 };

enum ParadeEventKind {
  PARADE_EVENT_EFFECT = 0,
  PARADE_EVENT_SOUND = 1,
  PARADE_EVENT_MONSTER_VOICE = 2,
  PARADE_EVENT_AWARD = 3,
  PARADE_EVENT_SCORE = 4,
  PARADE_EVENT_FART = 5,
  PARADE_EVENT_BIKER_WEAPON = 6,
  PARADE_EVENT_REMOVED = 7,
  PARADE_EVENT_CHALLENGE_EFFECT = 8,
  PARADE_EVENT_CONTACT = 9,
};

struct ParadeObject {
  const char* name;          // the template's name, "" without one
  PropertySet set;           // its template in "Objects1_Props"
  int32_t kind;              // ParadeKind
  int32_t mode;              // ParadeMode
  int32_t phase;             // per kind
  Vec3 position;
  float pitch, roll, heading;  // radians
  SinCosMemo turns[3];       // of heading, pitch and roll, for rebuilding the matrix
  Mat4 world;
  // 1 while `world` is what the last rebuild made from the turns and the position; every writer
  // of those, or of `world`, sets it to 0, and the rebuild is skipped while it is 1.
  int32_t world_of_turns;
  const char* shape;
  uint64_t look;             // a new attach_new_look at each write of shape or clip
  const char* clip;
  char anim_name[PARADE_ANIM_CHARS];
  float anim_time, anim_length;
  float render_scale;
  int32_t anim_repeats;
  uint32_t flags;            // the object flag word
  int32_t link;              // a biker's bike and back, a cart's stand and back; -1 none
  PropertySet row_set;       // the "ActorInstance|" row a biker came from
  int32_t hit_points;
  int32_t blow_keys[PARADE_BLOW_RING];
  int32_t blow_ring;
  float sway_time, sway_amplitude;
  Vec3 home;
  float think_interval, think_time, countdown;
  int32_t has_throw, weapon_out, anim_finished;
  float walk_speed, throwing_range;
  // The move along a line.
  Vec3 move_start, move_end;
  float move_t, move_speed;
  int32_t moving;
  // Flight.
  Vec3 velocity, spin;
  int32_t physics, landed;
  RigidBody body;
  RbNumbers numbers;         // the body constants, read when the object is made
  BodyPose pose;
  int32_t body_ready;
  int32_t collider_slot;     // -1 none
  BoundingVolume volume;
  int32_t volume_ready;
  HoldBlend hold;
};

// A queued event; every record is zeroed before it is filled.
struct ParadeEvent {
  int32_t kind;              // ParadeEventKind
  int32_t object;            // -1 for kind 5
  int32_t monster;           // -1 unless stated
  int32_t param;             // kind 1 kept flag, 3 category, 8 on/off, 9 the other's second id
  const char* name;
  PropertySet set;           // kinds 3 and 8
  Vec3 position;
  float floats[3];           // kind 3: health, energy; kind 9: the contact vector
  float value;               // kinds 3 and 4: points; kind 9: the body's mass
  uint32_t collider;         // kind 9: the other body's ColliderId
};

struct ParadeDelayedSpawn {
  PropertySet row;
  float seconds;
};

struct ParadeTimedCall {
  float seconds;
  int32_t monster;
};

struct ParadeManager {
  ParadeHostOps ops;
  int32_t spawns_enabled;
  int32_t outside_play;
  ParadeObject objects[PARADE_MAX_OBJECTS];
  int32_t object_count;      // records in use (a high-water mark)
  int32_t removed_age[PARADE_MAX_OBJECTS];
  ParadeEvent events[PARADE_MAX_EVENTS];
  int32_t event_count;
  ParadeDelayedSpawn delayed[PARADE_MAX_DELAYED];
  int32_t delayed_count;
  ParadeTimedCall timed[PARADE_MAX_TIMED];
  int32_t timed_count;
  PropertySet block_set;
  // This step's monsters, read as their own records.
  const ModuleMonsterView* monsters;
  int32_t monster_count;
  float focus_x;
  CollisionWorld* collision;
  ParadeEvent scratch;       // where an event goes when the queue is full
  int32_t contact_ground;    // ground contacts of the flight step running
  int32_t contact_object;    // the object whose flight step runs
};

ParadeManager* parade_new(const ParadeHostOps* ops);
void parade_free(ParadeManager* m);
void parade_reset(ParadeManager* m);
// The setters ignore a null manager.
void parade_set_physics_world(ParadeManager* m, CollisionWorld* world);
void parade_enable_spawns(ParadeManager* m, int on);
void parade_set_flow_state(ParadeManager* m, int state);
// The block's balloons, carts and bikers: the objects made plus the delayed spawns queued.
int parade_load(ParadeManager* m, PropertySet block_definition);
void parade_update(ParadeManager* m, float dt, const ModuleMonsterView* monsters, int monster_count, float focus_x);
// Inline: the game's event and drawing loops ask for every object each step.
inline int parade_count(const ParadeManager* m) { return m ? m->object_count : 0; }
inline ParadeObject* parade_get(ParadeManager* m, int i) {
  return m && i >= 0 && i < m->object_count ? &m->objects[i] : nullptr;
}
inline const ParadeObject* parade_get_const(const ParadeManager* m, int i) {
  return m && i >= 0 && i < m->object_count ? &m->objects[i] : nullptr;
}
int parade_pop_events(ParadeManager* m, ParadeEvent* out, int max);
// The kind a "Script|ScriptName" text names (a prefix, ASCII case ignored), -1 for none.
int parade_kind_of(const char* script_name);
// Non-zero for a parade object's script name; such objects and actors are left to this module.
int parade_is_parade_object(const char* script_name);
// What the animation pass reads of object `index`: 0 with *out filled, -1 past the last record.
int parade_attach_object(const ParadeManager* m, int index, AttachObject* out);

// Monsters' actions.
int parade_apply_blow(ParadeManager* m, int monster, const Vec3* centre, float radius, uint32_t serial);
int parade_find_grab_target(const ParadeManager* m, const Vec3* hand, const Vec3* monster, const Vec3* facing,
                            float reach);
void parade_pick_up(ParadeManager* m, int index, int player, float blend);
void parade_hold(ParadeManager* m, int index, const Mat4* hand, int mirrored, float dt);
void parade_release(ParadeManager* m, int index, int player, int eat, float heading);
int parade_is_edible(const ParadeManager* m, int index);
int parade_register_bodies(ParadeManager* m, CollisionWorld* world);

// What the module's files share.
ParadeEvent* parade_queue(ParadeManager* m, int kind, int object);
const char* parade_text(const ParadeObject* o, const char* key);
// A number of the object's set held within [lo, hi], each key within what its use can take; no
// number, a missing key and an object without a set give `fallback`.
float parade_number(const ParadeObject* o, const char* key, float fallback, float lo, float hi);
// A whole number of the object's set within +-WHOLE_DATA_MAX; no number gives `fallback` too.
int32_t parade_whole(const ParadeObject* o, const char* key, int32_t fallback);
void parade_update_matrix(ParadeObject* o);
void parade_set_anim(ParadeManager* m, int index, const char* name, int random_start);
// A biker's animation: looping, or held at its end, where "Ride" (riding, throwing) or
// "PickedUp" (held) starts again.
void parade_advance_anim(ParadeManager* m, int index, float dt);
void parade_remove(ParadeManager* m, int index);
void parade_biker_weapon(ParadeManager* m, int index, int draw, int target);
void parade_launch(ParadeManager* m, int index, float heading);
int parade_flight_step(ParadeManager* m, int index, float dt);
void parade_balloon_drift(ParadeManager* m, int index);
// The monster of this step nearest to the point within 1000 units (3D; the first of equals), -1.
int parade_nearest_monster(const ParadeManager* m, const Vec3* point, float* distance);
