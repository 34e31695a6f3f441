// Move requests and the planner: a computer-driven monster has no buttons, so its move graph is
// steered by a planner that knows where it wants to go in the graph. Requests (play a node, walk
// along way points, run the computer behaviour) queue up per monster; each step the planner
// advances an incremental shortest-time search over the graph (a few expansions per step shared
// by every computer monster), keeps the next-hop matrix and the per-class first-transition table
// fresh, chooses the transition toward the wanted node or node class, writes the world stick
// for the monster step and advances the monster's MoveGraphPlayer itself.
#pragma once
#include <cstdint>

#include "monster/move_graph.h"
#include "monster/move_player.h"

struct BotPerception;

#define MOVEREQ_MAX 8
#define MOVEREQ_MAX_WAYPOINTS 8
#define PLANNER_BUDGET 17          // node expansions per step, shared by the computer monsters
#define PLANNER_FAR 100000.0f      // distance of a node the search has not reached
#define PLANNER_NONE 255

// Node classes the planner asks for.
enum PlannerClass {
  PLANNER_CLASS_ATTACK = 0,
  PLANNER_CLASS_SIDE_STEP = 4,
  PLANNER_CLASS_LEAVE_FACE = 5,
  PLANNER_CLASS_MANTLE = 6,
  PLANNER_CLASS_DROP = 7,
  PLANNER_CLASS_CLIMB = 8,
  PLANNER_CLASS_WALK = 9,
  PLANNER_CLASS_TURN_ON_FACE = 10,
  PLANNER_CLASS_IDLE = 11,
  PLANNER_CLASS_FREE = 15,
};

enum MoveRequestKind { MOVEREQ_ANIM = 0, MOVEREQ_GOTO = 1, MOVEREQ_BEHAVIOUR = 2 };

// The nodes a behaviour request looks up by name.
enum BotNamedNode {
  BOT_NODE_TRANSITION_FRONT = 0,
  BOT_NODE_TRANSITION_SIDE_L = 1,
  BOT_NODE_TRANSITION_SIDE_R = 2,
  BOT_NODE_RESPAWN = 3,
  BOT_NODE_PUNCH_DOWN = 4,
  BOT_NAMED_NODES = 5,
};

struct MoveRequest {
  int32_t kind;       // MoveRequestKind
  int32_t node;       // -1 none
  int32_t notify;     // raise the finish count when the request finishes
  int32_t started;
  int32_t reached;
  float waypoints[MOVEREQ_MAX_WAYPOINTS][4];  // x, y, z, radius squared
  int32_t waypoint_count;
  int32_t waypoint;   // the current one
};

struct MoveRequestQueue {
  MoveRequest requests[MOVEREQ_MAX];  // the head first
  int32_t count;
  int32_t busy;          // the head is being worked on; a new request first removes it
  int32_t jump_node;     // forced at the end of this step, -1 none
  int32_t jumped;
  float stick[2];        // the world stick the monster step uses
  int32_t finish_count;  // notify requests finished in this step
  // The computer behaviour's fields.
  int32_t target_building;   // -1 none
  int32_t approach_side;     // 0 left, 1 right, 2 front, 3 none
  float approach[3];
  int32_t attack_point_set;
  float attack_point[3];     // relative to the monster
  int32_t cell_chosen;
  int32_t target_storey;
  int32_t target_column;
  int32_t current_storey;
  int32_t current_column;
  float hold_off;            // seconds
  int32_t avoided_building;  // -1 none
  float avoided_time;
  float time_on_target;
  float time_without_target;  // seconds with no usable building while one stands
  int32_t named_nodes[BOT_NAMED_NODES];  // -1 when the graph lacks one
  BotPerception* perception;            // the monster's, not owned
};

void movereq_clear_all(MoveRequestQueue* q);
void movereq_reset(MoveRequestQueue* q);
// The index of the added request, or -1 when the queue is full.
int movereq_push_anim(MoveRequestQueue* q, int32_t node, int notify);
int movereq_push_goto(MoveRequestQueue* q, const float point[3], float radius, int notify);
void movereq_add_waypoint(MoveRequestQueue* q, int index, const float point[3], float radius);
// Queues a behaviour request with fresh behaviour fields and the named nodes looked up.
int movectl_respawn(MoveRequestQueue* q, const MoveGraph* graph);

// One planner step in place of mgraph_update; non-zero when the player changed node.
int movectl_plan(MoveRequestQueue* q, PlannerState* planner, MoveGraphPlayer* player, const float position[3],
                 float advance, float dt, int computer_count, MoveConditionFn condition, void* user);

// Chooses the player's transition toward a node of class k (keep: even when already there).
void planner_choose_class(MoveGraphPlayer* player, const PlannerState* planner, int k, int keep,
                          MoveConditionFn condition, void* user);
// Toward one node; a negative node is planner_choose_class (k) without keep.
void planner_choose_toward(MoveGraphPlayer* player, const PlannerState* planner, int k, int node,
                           MoveConditionFn condition, void* user);
// 1 when the next-hop matrix leads from `from` to `to` through usable transitions.
int planner_path_ok(const PlannerState* planner, const MoveGraph* graph, int from, int to, MoveConditionFn condition,
                    void* user);
// The next node from `from` toward `to`, PLANNER_NONE when unknown.
int planner_next_hop(const PlannerState* planner, int from, int to);
