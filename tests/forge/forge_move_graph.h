// Monster move-data writer: the raw "...MONSTER_DATA" item (format version 11) with its fixed
// header, action records and variant rows, events, animation records, expressions, helper
// points, named helpers, body spheres, attack definitions, the node table with nodes,
// transitions and conditions, and the planner's next-hop matrix, in either byte order.
//
// A big-endian item is written as the second edition stores it: the bytes that the bundle's
// in-place conversion of a "MONSTER_DATA" item turns back into the little-endian layout.
// Channel numbers are written as given; forge_move_channel_second_edition gives the second
// edition's number of a channel.
//
//   ForgeMoveGraph g = forge_sample_move_graph(fb.big_endian);
//   forge_move_graph_add(&fb, &g, "Sample_MONSTER_DATA");
#pragma once
#include "tests/forge/forge_bundle.h"

#include <array>
#include <string>
#include <vector>

enum : uint32_t {
  FORGE_MOVE_VERSION = 11,
  FORGE_MOVE_HEADER_SIZE = 2728,   // the fixed header; the item is at least this long
  FORGE_MOVE_UNREAD_START = 424,   // words 424..2503 are not read by the format
  FORGE_MOVE_UNREAD_END = 2504,
  FORGE_MOVE_ACTIONS = 74,
  FORGE_MOVE_NO_NODE = 0xFFFFFFF0u,  // an offset that is no node's
  // Comparisons, condition flags, transition flags.
  FORGE_CMP_GREATER = 0,
  FORGE_CMP_GREATER_EQUAL = 1,
  FORGE_CMP_LESS = 2,
  FORGE_CMP_LESS_EQUAL = 3,
  FORGE_CMP_EQUAL = 4,
  FORGE_COND_LIVE = 0x1,
  FORGE_COND_MIRROR = 0x2,
  FORGE_TRANS_SCALE_TIME = 0x1,
  FORGE_TRANS_INPUT = 0x10,
  FORGE_TRANS_NO_GRACE = 0x1000,
};

// Tuning positions, in the order of ForgeMoveGraph::tuning.
enum ForgeMoveTuning {
  FORGE_TUNING_T0 = 0,  // T0..T3 at 0..3
  FORGE_TUNING_COLLISION_RADIUS = 4,
  FORGE_TUNING_COLLISION_HEIGHT = 5,
  FORGE_TUNING_COLLISION_RIGHT = 6,
  FORGE_TUNING_COLLISION_FACING = 7,
  FORGE_TUNING_BODY_RADIUS = 8,
  FORGE_TUNING_BODY_RIGHT = 9,
  FORGE_TUNING_BODY_FACING = 10,
  FORGE_TUNING_BODY_HEIGHT = 11,
};

// A condition as stored in the file: comparison, channel, value, flag word.
struct ForgeMoveCondition {
  uint32_t comparison;
  uint32_t channel;
  uint32_t value;   // a boolean in the low byte, or f32 bits
  uint32_t flags;
};
// (equal, channel, true, fresh press)
ForgeMoveCondition forge_cond_press(uint32_t channel);
// A live comparison of a float channel.
ForgeMoveCondition forge_cond_live(uint32_t comparison, uint32_t channel, float value);

struct ForgeMoveTransition {
  int target = -1;               // node index; -1 writes an offset that is no node's
  uint32_t blend_kind = 0;
  uint32_t flags = FORGE_TRANS_INPUT;
  float input_start = 0, input_end = 100;
  float switch_start = 0, switch_end = 100;
  int16_t priority = 0;
  std::vector<ForgeMoveCondition> conditions;  // at most 4 are stored
  int16_t condition_count = -1;  // the count written; -1 = conditions.size()
  std::string named_condition;   // empty: string index -1
  uint32_t args[4] = {0, 0, 0, 0};
};

// One field of an event record past its type and time: a number of width 1, 2 or 4 at an
// offset from the record's start, or (text non-empty) a 32-bit string index.
struct ForgeMoveField {
  uint32_t offset;
  uint8_t width;
  uint32_t value;
  std::string text;
};

struct ForgeMoveEvent {
  uint32_t type = 0;
  float time = 0;       // fraction of the node's duration
  uint32_t size = 28;   // record bytes; attacks need 116
  std::vector<ForgeMoveField> fields;
};
// Attack on or off: up to four definition numbers, the start word at +20 (6 = start) and
// the floats at +44, +48, +52, +56.
ForgeMoveEvent forge_move_event_attack(float time, const std::vector<int16_t>& defs, int start,
                                       const float params[4] = nullptr);
ForgeMoveEvent forge_move_event_sound(float time, const std::string& sound);
ForgeMoveEvent forge_move_event_effect(float time, int16_t slot, int16_t name_index, int start, uint16_t extra);
ForgeMoveEvent forge_move_event_script(float time, const std::string& function, const float args[4]);
// Types 15 and 16: the words at +8, +12, +16.
ForgeMoveEvent forge_move_event_offsets(uint32_t type, float time, float at8, float at12, float at16);
// Any other type: the word at +8.
ForgeMoveEvent forge_move_event_value(uint32_t type, float time, uint32_t value);

struct ForgeMoveNode {
  std::string name, clip;      // empty: string index -1
  int32_t number = -1;         // the number written; -1 = the node's position
  float duration = 1;
  uint32_t blend_kind = 0;
  int follow_on = -2;          // node index; -1 writes an offset that is no node's; -2 the node itself
  int has_anim = 1;            // 0: the animation record offset points outside the item
  float rate = 1, turn_rate = 0, move_speed = 0, tail_target = 0, blend_in = 0;
  float facing_x = 0, facing_y = 1;
  uint32_t flags = 0;
  uint8_t planner_class = 13;
  uint8_t push_away = 0;       // the byte at +98
  uint16_t event_first = 0, event_count = 0;
  std::array<uint8_t, 16> class_first;  // all 255 by default
  std::vector<ForgeMoveTransition> transitions;
  ForgeMoveNode() { class_first.fill(255); }
};

struct ForgeMoveExpression {
  std::string name, clip;
  float speed = 1, blend_time = 0;
  uint16_t event_first = 0, event_count = 0;
};

struct ForgeHelperPoint {
  float transform[12];
  int16_t node, mirror;
};

struct ForgeNamedHelper {
  std::string name;
  float transform[12];
  uint16_t node;
  int16_t mirror;
};

struct ForgeBodySphere {
  float x, y, z, w, radius;
  int16_t node, second;
};

struct ForgeAttackDef {
  std::string name;
  std::vector<uint16_t> nodes;
};

typedef std::array<int32_t, FORGE_MOVE_ACTIONS> ForgeActionRow;

struct ForgeMoveGraph {
  uint32_t version = FORGE_MOVE_VERSION;
  float tuning[12] = {};
  ForgeActionRow default_row;           // indexes into action_nodes, -1 none
  std::vector<int> action_nodes;        // one action record each: a node index (-1: no node's offset)
  std::vector<ForgeActionRow> variant_rows;
  int64_t variant_count = -1;           // the count written; -1 = variant_rows.size()
  std::vector<ForgeMoveNode> nodes;
  std::vector<ForgeMoveEvent> events;
  std::vector<ForgeMoveExpression> expressions;
  std::vector<ForgeHelperPoint> helper_points;  // one set, written as set 0
  int32_t helper_set = 0;               // the set index written at 2504
  std::vector<ForgeNamedHelper> named_helpers;
  std::vector<ForgeBodySphere> spheres;
  std::vector<ForgeAttackDef> attacks;
  std::vector<std::string> effect_names;
  std::string model_name;               // empty: string index -1
  std::vector<uint8_t> next_hops;       // N x N written after the last node; empty: none
  // Where the sections after the fixed header begin. Below 2504 they go into the unread words
  // of the header and must end before 2504, which makes items as short as 2728 bytes. Only a
  // little-endian item can be laid out so: the conversion of a big-endian one converts the
  // header's words only when they lie before the first node.
  uint32_t sections_at = FORGE_MOVE_HEADER_SIZE;
  ForgeMoveGraph() { default_row.fill(-1); }
};

// Where the builder put things, for tests that damage an item on purpose.
struct ForgeMoveGraphLayout {
  uint32_t size;
  uint32_t node_table;
  uint32_t first_node;
  std::vector<uint32_t> node_offsets;
  std::vector<uint32_t> anim_offsets;    // 0 for a node without a record
  std::vector<uint32_t> event_offsets;   // each record's offset in the item
  uint32_t event_table, event_base;
  uint32_t action_records, variant_rows;
  uint32_t expressions, helper_sets, named_helpers, spheres, attack_table, effect_names;
  uint32_t next_hops;                    // 0 when none is written
};

// The item's bytes in fb's byte order (names go into fb's string table).
ForgeBytes forge_move_graph_build(const ForgeMoveGraph* g, ForgeBundle* fb, ForgeMoveGraphLayout* layout = nullptr);
// Builds the item and adds it to fb as a raw item; its directory index.
size_t forge_move_graph_add(ForgeBundle* fb, const ForgeMoveGraph* g, const std::string& item_name,
                            ForgeMoveGraphLayout* layout = nullptr);

// The second edition's number of a first-edition channel.
uint32_t forge_move_channel_second_edition(uint32_t channel);
// The next-hop matrix of a graph (shortest paths by transition count over its enabled
// transitions and follow-ons): entry (a, b) is the next node from a toward b, 255 none.
std::vector<uint8_t> forge_move_next_hops(const ForgeMoveGraph* g);

// The sample monster's small graph: nodes "Idle", "Walk", "Turn", "Punch", "Jump" playing the
// clips "idle", "walk", "turn", "punch", "jump". The stick walks (magnitude 0.5 or more) and
// turns (pointing back); square punches (an attack on the left forearm, which carries a body
// sphere, and a wall hit in front), cross jumps. Channels are in the numbering of the
// edition the byte order stands for. Action 0 is Idle. Nodes 5 to 8 climb:
// "Ground_Transition_Front" (circle with "Monsters::canMount" for the front), "Climb_Idle",
// "Climb_Up" (the "climb" clip) and "Climb_Let_Go", the node of actions 31 and 73. Nodes 9 to
// 15 are the moves the planner asks for by class: "Ground_Transition_Side_L" and "_Side_R"
// (circle, the side's "canMount"), "Climb_Punch" (class 0, square), "Climb_Turn" (class 10,
// triangle, toggles the mirror), "Climb_Hop" (class 4, circle with "canHop", one column along),
// "Climb_Mantle" (class 6, the stick forward with "canMantle", onto the roof) and
// "Ground_Punch_Down" (triangle, a roof hit); node 16 "Jump_Smash" (class 0, square in a jump,
// a roof hit). Jump and Climb_Let_Go are class 5, Climb_Up 8. Nodes 17 to 19 use the hands from
// Idle and Walk: "Grab" (R2, "Monsters::doGrabObject"), "Throw" (L2, "Monsters::throwObject"
// 10 forward and 10 up) and "Eat" (L1, "Monsters::throwObject" eating). Node 23 "Roar"
// (triangle and circle pressed together from Idle) calls "Monsters::fireWeapon", which triggers
// the monster's "roar" weapon. Brought down (action 67), the monster plays "Death", turns human
// at its end ("Monsters::becomeHuman"), waits in node 24 "Faceup_Idle" until
// "Monsters::canRespawn" lets it on (from 2 s into the wait) to "Faceup_Idle_Respawn"
// ("Monsters::startRespawn"), and falls back in with "Jump_Butt_Slam_fall" when placed so.
ForgeMoveGraph forge_sample_move_graph(int big_endian);
