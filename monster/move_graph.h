// A monster's move graph, read from the raw bundle item whose name ends in "MONSTER_DATA":
// nodes that each play one clip, transitions between them guarded by input conditions and
// time windows, timed events inside each move, the table of game actions, helper points,
// body spheres, attack definitions, expressions and a dozen tuning values. A second reader
// of the same item gives the planner its node classes and next-hop matrix.
//
// Names are not copied: every name points into the bundle's string table, so the bundle
// must outlive the graph. Everything else belongs to the graph.
#pragma once
#include "common/whole_number.h"

#include <cstdint>

struct Bundle;

#define MDATA_VERSION 11
#define MDATA_MIN_SIZE 2728u        // a shorter item is refused
#define MDATA_ACTIONS 74            // game actions 0..73
#define MDATA_MAX_VARIANTS 64
#define MDATA_MAX_CONDITIONS 4      // conditions used per transition
#define MDATA_TUNING_COUNT 12
#define MDATA_MAX_ATTACK_DEFS 8
#define MDATA_ATTACK_NODES 32       // skeleton nodes per attack definition
#define MDATA_MAX_SPHERES 255
#define MDATA_MAX_NAMED_HELPERS 255
#define MDATA_MAX_HELPER_POINTS 255
#define MDATA_PLANNER_CLASSES 16
#define MDATA_PLANNER_MAX_NODES 255
#define MDATA_NO_HOP 255            // "none" in the planner's byte tables
#define MDATA_DEFAULT_CLASS 13      // planner class of a node without an animation record
#define MDATA_EVENT_WORDS 11

// Ranges the move data's numbers are held in where they are read, each set by what uses it.
// A move's own blends and knock-backs (a node's blend-in, which also times the blow turn and
// rise, an expression's blend, the mount, hand and scale blends its script calls ask for, an
// attack's knock-back time) last a moment of a move: within MDATA_BLEND_MAX seconds, far beyond
// any real one, where a 1/60 s step still counts one down.
#define MDATA_BLEND_MAX 10.0f
// How far a part of the monster lies from its feet, unscaled: its collision and body circles'
// radii, heights and offsets, its body spheres and helper points. A monster stands some 16 units
// tall; a collision centre no farther than this from its feet keeps the feet within the street's
// margins when the push-out keeps the centre in the street.
#define MDATA_BODY_REACH 20.0f
// The smallest radius or height of the collision and body circles that makes a body: added to a
// place in the street (within 128 units, where a float's step is 2^-16) it moves the place by
// some 65 steps, as large as the clearance the push-out leaves from a wall. A smaller one is a
// point to the push-out, the rows' gaps and the computer monsters' approach, and reads as none
// (the default body), as 0 does.
#define MDATA_BODY_MIN 0.001f
// A playback rate (a node's clip, an expression's face clip): real ones are about 1.
#define MDATA_RATE_MAX 100.0f
// A move's camera shake strength: the effects shake the camera at strength 1. Every player's
// monster shaking at this at once turns the view less than a quarter turn either way, so that
// it never turns over (held with the monsters' shake curve where they start it).
#define MDATA_SHAKE_MAX 50.0f
// Hit points of the move data (the maximum health, the hit classes' damage thresholds, an
// attack's damage): hit points that blows use up, DATA_COUNT_MAX (five times the default
// health), so that a monster at the range's end can still be beaten within a block's play.
#define MDATA_HIT_POINTS_MAX ((float)DATA_COUNT_MAX)
// The scale a move sets: real ones shrink the monster or double it at most.
#define MDATA_SCALE_MAX 10.0f
// A node's stick turn rate: the share of the angle between the facing and the stick that a
// second turns, at most all of it in one step of the game's 30 a second (the share a step turns
// is the rate times the step). Beyond it a step turns past the stick: at twice it the heading
// swings across the stick for good, and at pi times it the stick never turns the monster.
#define MDATA_TURN_RATE_MAX 30.0f
// The longest a move lasts: a node that only its end leaves (a hit reaction, a landing, a grab)
// holds the monster no longer than a monster brought down waits for its moves to bring it back
// (MONSTER_RESPAWN_OVERDUE). Real moves last a few seconds; a looping one starts again at its
// end.
#define MDATA_MOVE_MAX 20.0f
// The fastest a move sends the monster or what it throws (a jump, an added velocity, a throw,
// a knock-back, a walk's steering), units per second: upward, a monster rises at it about to
// the height ceiling (70) against gravity and the air's drag; along the street it crosses a
// block in about a second. Within DATA_SPEED_MAX.
#define MDATA_SPEED_MAX 100.0f

// The hit classes' damage thresholds (T0..T2) of a monster whose move data gives none.
#define MDATA_DEFAULT_HIT_LIGHT 3.0f
#define MDATA_DEFAULT_HIT_MEDIUM 15.0f
#define MDATA_DEFAULT_HIT_HEAVY 30.0f

// A blend time of a move held within 0..MDATA_BLEND_MAX; NaN gives 0 (no blend).
float mdata_blend_time(float seconds);
// A speed a move gives the monster (a jump, an added velocity, a throw), units per second, held
// within +-MDATA_SPEED_MAX; NaN gives 0.
float mdata_speed(float speed);

// Layout of the item (little-endian once the bundle is open; offsets from the start of the
// item's header part).
enum : uint32_t {
  MDATA_AT_VERSION = 0,
  MDATA_AT_DEFAULT_ROW = 4,         // 74 x i32 indexes into the action records
  MDATA_AT_T0 = 300,                // T0..T3 at 300, 304, 308, 312
  MDATA_AT_BODY_RADIUS = 392,
  MDATA_AT_BODY_HEIGHT = 396,
  MDATA_AT_BODY_RIGHT = 400,
  MDATA_AT_BODY_FACING = 404,
  MDATA_AT_COLLISION_RADIUS = 408,
  MDATA_AT_COLLISION_HEIGHT = 412,
  MDATA_AT_COLLISION_RIGHT = 416,
  MDATA_AT_COLLISION_FACING = 420,
  MDATA_AT_HELPER_SET = 2504,
  MDATA_AT_SPHERE_COUNT = 2628,
  MDATA_AT_SPHERES = 2632,
  MDATA_AT_EXPRESSION_COUNT = 2636,
  MDATA_AT_EXPRESSIONS = 2640,
  MDATA_AT_NODE_TABLE = 2644,
  MDATA_AT_ACTION_COUNT = 2648,
  MDATA_AT_ACTIONS = 2652,
  MDATA_AT_EVENT_COUNT = 2656,
  MDATA_AT_EVENT_BASE = 2660,
  MDATA_AT_EVENT_TABLE = 2664,
  MDATA_AT_ATTACK_COUNT = 2668,
  MDATA_AT_ATTACK_TABLE = 2676,
  MDATA_AT_HELPER_SET_COUNT = 2680,
  MDATA_AT_HELPER_SET_TABLE = 2688,
  MDATA_AT_NAMED_HELPER_COUNT = 2692,
  MDATA_AT_NAMED_HELPERS = 2696,
  MDATA_AT_EFFECT_NAME_COUNT = 2700,
  MDATA_AT_EFFECT_NAMES = 2704,
  MDATA_AT_VARIANT_COUNT = 2708,
  MDATA_AT_VARIANTS = 2712,
  MDATA_AT_MODEL_NAME = 2724,
  // Node table header (at the offset stored at 2644).
  MDATA_TABLE_AT_NODE_COUNT = 44,
  MDATA_TABLE_AT_FIRST_NODE = 48,
  MDATA_TABLE_SIZE = 52,
  // Records.
  MDATA_NODE_SIZE = 44,
  MDATA_TRANSITION_SIZE = 116,
  MDATA_CONDITION_SIZE = 16,
  MDATA_ANIM_SIZE = 128,
  MDATA_EXPRESSION_SIZE = 132,
  MDATA_ACTION_SIZE = 12,
  MDATA_VARIANT_ROW_SIZE = 296,
  MDATA_EVENT_MIN_SIZE = 28,
  MDATA_ATTACK_EVENT_SIZE = 116,
  MDATA_NAMED_HELPER_SIZE = 56,
  MDATA_HELPER_POINT_SIZE = 52,
  MDATA_SPHERE_SIZE = 24,
  MDATA_ATTACK_DEF_HEAD = 14,
};

// Positions in MoveGraph::tuning.
enum MoveTuning {
  MDATA_TUNING_T0 = 0,
  MDATA_TUNING_T1 = 1,
  MDATA_TUNING_T2 = 2,
  MDATA_TUNING_T3 = 3,
  MDATA_TUNING_COLLISION_RADIUS = 4,
  MDATA_TUNING_COLLISION_HEIGHT = 5,
  MDATA_TUNING_COLLISION_RIGHT = 6,
  MDATA_TUNING_COLLISION_FACING = 7,
  MDATA_TUNING_BODY_RADIUS = 8,
  MDATA_TUNING_BODY_RIGHT = 9,
  MDATA_TUNING_BODY_FACING = 10,
  MDATA_TUNING_BODY_HEIGHT = 11,
};

// Condition comparisons and flags, transition flags, event types.
enum : uint32_t {
  MOVE_CMP_GREATER = 0,
  MOVE_CMP_GREATER_EQUAL = 1,
  MOVE_CMP_LESS = 2,
  MOVE_CMP_LESS_EQUAL = 3,
  MOVE_CMP_EQUAL = 4,
  MOVE_COND_LIVE = 0x1,             // compare the live value, not a fresh press
  MOVE_COND_MIRROR = 0x2,           // read the mirror partner while the monster is mirrored
  MOVE_TRANS_SCALE_TIME = 0x1,      // start the target at the same share of its duration
  MOVE_TRANS_INPUT = 0x10,          // enabled for input
  MOVE_TRANS_NO_GRACE = 0x1000,
  MOVE_NODE_NO_PLANNER = 0x40000000u,
  MOVE_EVENT_ATTACK = 0,
  MOVE_EVENT_SOUND = 6,
  MOVE_EVENT_MODE = 7,
  MOVE_EVENT_TOGGLE = 8,
  MOVE_EVENT_CAMERA_SHAKE = 9,
  MOVE_EVENT_EFFECT = 12,
  MOVE_EVENT_BODY = 15,
  MOVE_EVENT_COLLISION = 16,
  MOVE_EVENT_SCRIPT = 21,
  MOVE_EVENT_VARIANT = 23,
};

// In memory the value and the flag word have changed places against the file.
struct MoveCondition {
  int32_t comparison;  // MOVE_CMP_*; others make the transition unusable
  int32_t channel;     // 0..57
  uint32_t flags;      // MOVE_COND_*
  uint32_t value;      // boolean in the low byte (channels 4..21, 48..57) or f32 bits
};

struct MoveTransition {
  int32_t target;      // node number, -1 none
  uint32_t flags;      // MOVE_TRANS_*
  float input_start, input_end;
  float switch_start, switch_end;
  int32_t priority;
  int32_t condition_count;  // 0..4
  MoveCondition conditions[MDATA_MAX_CONDITIONS];
  const char* named_condition;  // null for none
  uint32_t args[4];    // f32, i32, f32, unread
  int32_t blend_kind;  // 1 cross-fade
};

union MoveEventWord {
  uint32_t u;
  int32_t i;
  float f;
};

// One timed event. By type:
// - 0 attack: values = start (1/0) and the floats at +44, +48, +52; value = attack-definition
//   bits; words = +20, +24, +36, +32, +28, the float at +56, +60, +100, +104, +108, +112.
// - 6 sound: name.
// - 12 effect slot: name (from the effect name table), values[0] = start (1/0), value = slot,
//   words[0] = the extra value at +14.
// - 15 body circle, 16 collision centre: values = +16, +12, 0, 0; value = the word at +8.
// - 21 script call: name and the four arguments in values.
// - any other: value = the word at +8.
struct MoveEvent {
  int32_t type;
  float time;          // fraction of the node's duration
  const char* name;
  float values[4];
  uint32_t value;
  MoveEventWord words[MDATA_EVENT_WORDS];
};

struct MoveGraphNode {
  const char* name;    // null when absent
  const char* clip;
  float duration;
  int32_t follow_on;   // the node itself when absent
  int32_t blend_kind;  // 0..15
  float rate;          // 1 when absent
  float turn_rate;
  float move_speed;
  float blend_in;
  float facing_x;
  float facing_y;      // 1 when absent
  uint32_t flags;
  float tail_target;
  int32_t push_away;   // 0/1
  MoveTransition* transitions;
  int32_t transition_count;
  MoveEvent* events;
  int32_t event_count;
};

struct BodySphere {
  float x, y, z;
  float w;             // not interpreted, kept
  float radius;
  int32_t node;
  int32_t second;      // kept unchanged
};

struct MoveExpression {
  const char* name;
  const char* clip;
  float speed;
  float blend_time;
  MoveEvent* events;
  int32_t event_count;
};

// Transforms are three axis vectors then a translation, three floats each.
struct NamedHelper {
  const char* name;
  int32_t node;
  int32_t mirror;
  float transform[12];
};

struct HelperPoint {
  int32_t node;
  int32_t mirror;
  float transform[12];
};

struct MoveGraph {
  MoveGraphNode* nodes;
  int32_t node_count;
  MoveTransition* transitions;  // every node's transitions, each node pointing at its first
  int32_t transition_count;
  MoveEvent* events;
  int32_t event_count;
  int32_t* actions;             // action_rows x 74 node numbers
  int32_t action_rows;          // 1 + variant count
  BodySphere* spheres;
  int32_t sphere_count;
  float tuning[MDATA_TUNING_COUNT];  // MoveTuning order
  const char* attack_names[MDATA_MAX_ATTACK_DEFS];
  int32_t attack_count;
  int32_t attack_node_counts[MDATA_MAX_ATTACK_DEFS];
  int16_t attack_nodes[MDATA_MAX_ATTACK_DEFS][MDATA_ATTACK_NODES];
  MoveExpression* expressions;
  int32_t expression_count;
  NamedHelper* named_helpers;
  int32_t named_helper_count;
  HelperPoint* helpers;
  int32_t helper_count;
  const char* model_name;       // null when absent
};

// Node n of the graph, or null outside it: one unsigned compare (a negative index wraps high; the
// node count is never negative).
inline const MoveGraphNode* mgraph_node(const MoveGraph* g, int32_t n) {
  if (!g || !g->nodes || (uint32_t)n >= (uint32_t)g->node_count) return nullptr;
  return &g->nodes[n];
}

// The planner's search data for one monster (filled by mdata_load_next_hops).
struct PlannerState {
  int32_t node_count;           // 1..255
  uint8_t* classes;             // N, 0..15
  uint8_t* class_first;         // N x 16: transition toward the nearest node of class k, 255 none
  uint8_t* next_hops;           // N x N: next node from a toward b, 255 none
  int32_t source;
  float* distance;              // N
  uint8_t* parent;              // N, 255 none
  uint8_t* flags;               // N: bit 0 open, bit 1 closed
  uint8_t* open;                // N node numbers in insertion order
  int32_t open_count;           // 0: no search running
  uint8_t* written_parent;      // N: the parent table whose next hops the search wrote last
  int32_t written_valid;        // 0 until a search has written its next hops
};

// Zeroes the graph and parses the bundle's first "...MONSTER_DATA" raw item. 0, or -1 with the
// graph zeroed and nothing allocated when the bundle has no items, no such item exists, the
// item is shorter than 2728 bytes, its version is not 11, the node table header does not fit
// or a node record is out of place (beyond the item, numbered wrongly, negative transition
// count). Sections after the nodes are optional: one that does not fit is skipped.
int mdata_parse(const Bundle* bundle, MoveGraph* graph);
void mdata_free(MoveGraph* graph);

// The node of game action 0..73 in the variant (row 0 for a negative variant or one without a
// row); -1 when there is none.
int32_t mdata_action_node(const MoveGraph* graph, int32_t action, int32_t variant);
// The first expression of that name (ASCII case ignored); null when none.
const MoveExpression* mdata_find_named(const MoveGraph* graph, const char* name);
// The first node of that name (ASCII case ignored, nameless nodes skipped); -1 when none.
int32_t name_list_find(const MoveGraph* graph, const char* name);
// Helper point `number`, first replaced by its mirror twin when mirrored; null when either
// number is out of range.
const HelperPoint* mdata_helper_point(const MoveGraph* graph, int32_t number, int mirrored);

// Fills the planner record from the same item (N must be 1..255). 0, or -1 with the record
// zeroed and nothing allocated.
int mdata_load_next_hops(const Bundle* bundle, PlannerState* planner);
void mdata_free_next_hops(PlannerState* planner);
