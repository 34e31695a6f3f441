// One player's slot: the header that every game start writes, then the monster's own part,
// set up per block and advanced by the monster step.
#pragma once
#include <cstdint>

#include "common/sincos_memo.h"

#include "military/monster_weapons.h"
#include "monster/attacks.h"
#include "monster/climbing.h"
#include "monster/health.h"
#include "monster/faces.h"
#include "monster/footsteps.h"
#include "monster/monster_nodes.h"
#include "monster/move_graph.h"
#include "monster/move_player.h"
#include "monster/planner.h"
#include "monster/player_input.h"
#include "model/tail.h"

struct CollisionProbe;
struct HudRecord;
struct WaterSurface;
struct World;

#define MONSTER_NAME_CHARS 32
// Entries of the holds array: held person, unit, requested node (+1, 0 none), vehicle, parade
// object, rail car, rail reaction state, street object, human form.
#define MONSTER_HOLDS 9
enum {
  HOLD_PERSON = 0,
  HOLD_UNIT = 1,
  HOLD_REQUESTED_NODE = 2,
  HOLD_VEHICLE = 3,
  HOLD_PARADE = 4,
  HOLD_RAIL_CAR = 5,
  HOLD_RAIL_STATE = 6,
  HOLD_STREET = 7,
  HOLD_HUMAN_FORM = 8,
};
#define MONSTER_DEFAULT_HEALTH 200.0f
#define MONSTER_DEFAULT_RADIUS 3.0f
#define MONSTER_DEFAULT_HEIGHT 4.25f

// Links the monster step's second pass to the next first pass.
struct MonsterStepRecord {
  int32_t valid;
  int32_t node;
  int32_t action_start;
  float start_time;
  float node_length;
  float advance;
};

// What a monster tells the player's interface: a rage start shows the rage banner, a medium or
// heavy hit rumbles a human player's pad while the pads may rumble, and an attack sphere touches
// the upgrade on offer (which goes to the first player). `user` is the running game.
struct MonsterHostOps {
  void (*rage_banner)(void* user);
  void (*pad_rumble)(void* user, int player, float strength, float seconds);
  void (*take_upgrade)(void* user, int player, const float* centre, float radius);
  void* user;
};

struct KeptBodySpheres {
  const ModelInstance* instance;  // null: nothing kept
  uint32_t generation;
  const BodySphere* table;
  int32_t table_count;
  int32_t mirrored;
  int32_t count;
  float spheres[MONSTER_BODY_SPHERES][4];
};

struct MonsterSlot {
  // Header, written at every game start.
  const MonsterHostOps* host;  // null: the monster tells nobody
  int32_t player_index;
  int32_t monster_index;   // into the game's character list, -1 for an empty slot
  int32_t bot;             // 1: a computer player
  int32_t control_kind;    // ControlKind
  PlayerInput input;
  float x;                 // spawn position, then the monster's own
  float y;
  float z;                 // not written by the header
  float heading;           // degrees
  const char* name;        // the character's name, null for an empty slot; set before set-up
  // Monster part, set up per block and advanced by the monster step.
  float velocity[3];       // world velocity; [2] is the vertical speed
  int32_t mode;            // MonsterMode
  int32_t gravity_off;
  int32_t variant;         // action-table variant, -1 none
  MoveGraph graph;
  MoveGraphPlayer player;
  InputChannels channels;
  int32_t set_up;          // 1 once the monster's move data is loaded for the block
  World* world;            // the world of its game, as its set-up was given; null before
  int32_t root_axis;       // axis of the root bone whose direction gives the clip's yaw
  float start_yaw;         // root yaw of the node's clip at the node's start, degrees
  float start_root[3];
  float start_clip_time;
  float camera_right[3];
  float camera_forward[3];
  float last_stick[2];
  float steer_velocity[3];
  float root_motion[4];    // right, forward, up, turn (degrees)
  int32_t mirrored;
  int32_t mirror_request;
  int32_t holds[MONSTER_HOLDS];
  int32_t requested_action;  // game action to start at the next opportunity, -1 none
  float blow_turn[4];      // start heading, target heading, time left, total time
  float blow_rise[3];      // height change, time left, total time
  int32_t dead;
  float dead_time;         // seconds down: dead, or out of health before its death
  float scale;
  float scale_blend[4];    // start, target, blend time, time left
  int32_t planner_driven;
  float health;
  float energy;
  float ground_friction;
  int32_t air_hit_count;
  float body_adjust[3];    // forward, right, radius added to the body circle
  float centre_adjust[2];  // forward, right added to the collision centre
  int32_t roof_cache;
  int32_t roof_cache_valid;
  WaterSurface* water_cache;  // the surface the feet were in at this step's lookup, null none
  int32_t water_cache_valid;
  WaterSurface* previous_water;
  float pending_turn;
  MonsterStepRecord step;
  int32_t landed;
  float landed_from;       // height before landing
  float hold_linger;
  int32_t respawn_fall;
  int32_t double_jump_used;
  int32_t spin_count;
  float hand_reach;
  PlannerState next_hops;
  int32_t next_hops_loaded;
  int32_t fire_state;      // fire effects of a fire-breathing monster: 0 none, 1 armed
  float look_clock;
  char rage_fx_name[MONSTER_NAME_CHARS];
  char lift_node_name[MONSTER_NAME_CHARS];
  // The hidden monster of a reveal walk.
  int32_t hidden_slot;     // 1 for the slot of a city's hidden monster
  int32_t in_play;         // 1 while that slot is placed in the world and stepped
  int32_t reveal_walk_done;  // its walk's go-to reported its end; the walk's runner ends the walk
  HudRecord* hud;          // the player's HUD, null when none
  // Actions: energy and rage, attack records, script effect slots, gag timers, the body
  // spheres of the previous step for the blows, the burst counter, debug spheres.
  EnergyRecord energy_state;
  AttackRecord attacks[MONSTER_ATTACK_RECORDS];
  uint32_t attack_active;  // bit j: record j is on; cleared at every node start
  uint32_t attack_serial;
  int32_t script_effects[MONSTER_SCRIPT_EFFECTS];       // EffectHandle
  int32_t script_effect_points[MONSTER_SCRIPT_EFFECTS];  // helper point number
  uint32_t script_effect_live;
  float gag_timers[MONSTER_GAG_TIMERS];
  int32_t human_form;      // 1 while the monster runs about as a human
  float previous_centres[MONSTER_BODY_SPHERES][3];
  int32_t previous_centre_count;
  uint32_t burst_counter;
  int32_t debug_sphere_first;
  int32_t debug_sphere_added;
  // Face layer, head look, node effects, delayed gags and feet.
  FaceQueue face;
  const MoveExpression* face_playing;  // expression of the face layer, null none
  float face_clip_time;
  int32_t face_nesting;  // expressions whose entry events are firing now, one within another
  HeadLook head_look;
  TailChain tail;  // the tail's springs and blend ramp, posed by the animation row
  NodeEffect node_effects[MONSTER_NODE_EFFECTS];
  int32_t node_effect_count;
  FootFxNames foot_fx;
  FootState feet;
  MonsterFootIk foot_ik;
  // Effects riding on the monster: the rage effect at the head (an EffectHandle and its
  // running flag) and the fire-breathing monster's three fire effects.
  int32_t rage_effect;
  int32_t rage_effect_running;
  int32_t fire_effects[3];
  // The monster's own weapons from its "WeaponList", triggered by its moves.
  MonsterWeaponList weapons;
  // Climbing: the building face the monster hangs on or the roof it stands on, and the two
  // hands that grip the wall.
  AttachRecord attach;
  HandRecord hands[2];
  // Computer control: the move requests with the behaviour's state and the planner's stick,
  // and the slot's perception of the world (rebuilt every step; null before the first).
  MoveRequestQueue moves;
  BotPerception* perception;
  // The sine and cosine of the heading as the step's readers turn it into radians; a cache, so
  // readers that take the slot as const fill it too.
  mutable SinCosCache heading_trig;
  // The body spheres as last worked out, with what they came from: the instance, its pose
  // generation (raised by every writer of its world and node matrices), the sphere table and
  // the mirror flag. A cache, so readers that take the slot as const fill it too.
  mutable KeptBodySpheres kept_spheres;
};

// Collision centre of the monster on the ground plane (x, y) and its height.
void monster_foot_point(const MonsterSlot* slot, float* x, float* y, float* z);
// The building whose roof is under the collision centre (at most 5 above the feet), -1 none;
// cached for the step.
int monster_roof_building(MonsterSlot* slot, World* world);
// Index of the water surface the feet are in (in the scene's water list), -1 none; cached for
// the step.
int monster_water_index(MonsterSlot* slot, World* world);
// Height of what is under the monster (a roof, a water basin or the street), the roof building
// in *building.
float monster_ground_under(MonsterSlot* slot, World* world, int* building);
// Frees the move data and graph player of a set-up slot and clears its set-up flag; the
// next monster_setup and the end of the game call it.
void monster_release(MonsterSlot* slot);
// Readies the slot's monster for the current block from the model's move data.
void monster_setup(MonsterSlot* slot, World* world);

// Block set-up's part for one slot: monster_setup for the new block and, while the level
// continues, the kept move requests, planner flag, health, energy and rage.
void monster_setup_for_block(MonsterSlot* slot, World* world, int continuing);
#define MONSTER_BODY_SPHERES 64  // body spheres of one monster (x, y, z, radius)
// The monster's body spheres in world space (x, y, z, radius; the radius not scaled), at most
// MONSTER_BODY_SPHERES; 0 unless the monster is set up, in the world and has body spheres.
int monster_body_spheres(const MonsterSlot* slot, const World* world, float (*out)[4]);
// The collision world's probe of the monster where it stands: position, heading, mode, its
// scaled collision radius, half height and the move data's centre offsets (without a move's
// shift of the centre); no region for a dead monster.
void monster_standing_probe(const MonsterSlot* slot, CollisionProbe* probe);
// The buildings a human player's monster in the world is on, for the collapse rumble: out[0]
// the one the collision world finds under it, out[1] the one whose face it hangs on; -1 for
// none, both -1 for a computer player's monster.
void monster_footing(MonsterSlot* slot, World* world, int out[2]);
