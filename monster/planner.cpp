/*
 * Steers a monster's graph player from a queue of requests. A call to movectl_plan opens the
 * transition windows, advances a shortest-time search by a few expansions, lets the head request
 * pick a transition or a stick direction, and then takes the chosen transition, the follow-on or a
 * forced jump. One search may span several steps, and its results reach next_hops and class_first
 * only when it completes, so stored routes can be older than the current conditions and are tested
 * again before use. Requests hand their decisions to the end of the step through player->chosen,
 * q->stick and q->jump_node.
 */
#include "monster/planner.h"

#include <cmath>
#include <cstring>

#include "monster/bot_behaviour.h"

namespace {

// Bits of the per-node search flags. A node enters the open list once per search and is closed
// when it leaves, after which it is not relaxed again.
constexpr uint8_t OPEN = 1, CLOSED = 2;

const MoveGraphNode* node_of(const MoveGraph* g, int n) { return mgraph_node(g, n); }

// The node count test matters as much as the pointers: it lets the search index the graph's nodes
// directly with an index below pl->node_count.
bool planner_ready(const PlannerState* pl, const MoveGraph* g) {
  return pl && g && pl->classes && pl->class_first && pl->next_hops && pl->distance && pl->parent && pl->flags &&
         pl->open && pl->node_count >= 1 && pl->node_count <= g->node_count;
}

int class_of(const PlannerState* pl, int node) {
  if (!pl || !pl->classes || node < 0 || node >= pl->node_count) return -1;
  return pl->classes[node];
}

bool has_channel(const MoveTransition* t, int channel) {
  for (int j = 0; j < t->condition_count && j < MDATA_MAX_CONDITIONS; j++)
    if (t->conditions[j].channel == channel) return true;
  return false;
}

// A transition with no conditions passes as well.
bool only_always(const MoveTransition* t) {
  for (int j = 0; j < t->condition_count && j < MDATA_MAX_CONDITIONS; j++)
    if (t->conditions[j].channel != MOVE_CH_ALWAYS) return false;
  return true;
}

bool named_holds(const MoveTransition* t, MoveConditionFn condition, void* user) {
  if (!t->named_condition) return true;
  // Without a callback a named condition counts as false, so the transition stays closed to the
  // planner.
  return condition && condition(user, t->named_condition, t->args) != 0;
}

bool target_plannable(const MoveGraph* g, int target) {
  const MoveGraphNode* n = node_of(g, target);
  return n && !(n->flags & MOVE_NODE_NO_PLANNER);
}

// The transition's own tests: enabled, not scripted and its named condition true.
bool walkable(const MoveTransition* t, MoveConditionFn condition, void* user) {
  return (t->flags & MOVE_TRANS_INPUT) && !has_channel(t, MOVE_CH_SCRIPTED) && named_holds(t, condition, user);
}

// A transition the planner may walk: walkable and its target open to the planner.
bool usable(const MoveGraph* g, const MoveTransition* t, MoveConditionFn condition, void* user) {
  return walkable(t, condition, user) && target_plannable(g, t->target);
}

struct Search {
  PlannerState* pl;
  const MoveGraph* g;
  float dt;
  MoveConditionFn condition;
  void* user;
};

// Returns false when the expansion is to end (the open follow-on under the initial rule).
inline bool relax(Search* s, int node, float cost, int parent, bool initial, bool follow_on) {
  PlannerState* pl = s->pl;
  if (!(pl->flags[node] & OPEN)) {
    if (pl->open_count >= pl->node_count) return true;
    pl->open[pl->open_count++] = (uint8_t)node;
    pl->flags[node] |= OPEN;
    // Distances start at PLANNER_FAR, so a node's first ordinary cost is stored here together with
    // its parent.
    if (initial || cost < pl->distance[node]) {
      pl->distance[node] = cost;
      pl->parent[node] = (uint8_t)parent;
    }
    return true;
  }
  // From the source, the first route found to a node stands: a second transition to it with
  // switch_start 0.2 does not replace an earlier one at 0.5. Later expansions do lower the cost of
  // a node that is still open.
  if (initial) return !follow_on;
  if (cost < pl->distance[node]) {
    pl->distance[node] = cost;
    pl->parent[node] = (uint8_t)parent;
  }
  return true;
}

// Inline: it runs once per node closed, and the call itself cost about as much as a short expansion.
inline void expand(Search* s, int n, float x, bool initial) {
  PlannerState* pl = s->pl;
  const MoveGraph* g = s->g;
  const MoveGraphNode* node = node_of(g, n);
  if (!node) return;
  // Read once: relaxing a node and asking a condition change neither the search's tables nor
  // the graph (the byte stores would otherwise make every field be read again).
  const int N = pl->node_count;
  const uint8_t* flags = pl->flags;
  const MoveConditionFn condition = s->condition;
  void* user = s->user;
  const float dt = s->dt;
  const MoveTransition* transitions = node->transitions;
  const int count = node->transition_count;
  const MoveGraphNode* nodes = g->nodes;
  for (int i = 0; i < count; i++) {
    const MoveTransition* t = &transitions[i];
    const int target = t->target;
    // Targets at or beyond N have no entry in the planner's tables, and a closed node's distance
    // is already settled.
    if (target < 0 || target >= N || (flags[target] & CLOSED)) continue;
    // usable(): the target is a node of the graph here (N is at most the graph's count).
    if (!walkable(t, condition, user) || (nodes[target].flags & MOVE_NODE_NO_PLANNER)) continue;
    // The cost is the time until the transition can switch, plus the distance so far, plus one
    // step: 0.4 + 1.0 + 0.03 gives 1.43.
    relax(s, target, t->switch_start + x + dt, n, initial, false);
  }
  // The follow-on costs the node's full duration and is not tested for conditions or
  // MOVE_NODE_NO_PLANNER, since the player moves there by itself when the node runs out.
  const int f = node->follow_on;
  if (f >= 0 && f < N && !(flags[f] & CLOSED)) relax(s, f, node->duration + x + dt, n, initial, true);
}

// The first usable transition of p that leads to q, PLANNER_NONE when there is none.
int first_transition_to(const Search* s, int p, int q) {
  const MoveGraphNode* node = node_of(s->g, p);
  if (!node) return PLANNER_NONE;
  // The index has to fit in a byte with PLANNER_NONE left over to mean no transition, hence the
  // second bound.
  for (int i = 0; i < node->transition_count && i < PLANNER_NONE; i++) {
    const MoveTransition* t = &node->transitions[i];
    if (t->target == q && usable(s->g, t, s->condition, s->user)) return i;
  }
  return PLANNER_NONE;
}

// The completed search writes the next hops of every reached node and the first transitions
// toward the nearest node of each class.
void finish_search(Search* s) {
  PlannerState* pl = s->pl;
  const int N = pl->node_count;
  // The tables are read through locals: the byte stores would otherwise make them be read again.
  uint8_t* const next_hops = pl->next_hops;
  const uint8_t* const parent = pl->parent;
  // The next hops are a function of the parent table alone, and after the load only this
  // writes them: a tree the same as the one written last would write every hop again alike.
  uint8_t* const written = pl->written_parent;
  if (!written || !pl->written_valid || std::memcmp(written, parent, (size_t)N) != 0) {
    for (int b = 0; b < N; b++) {
      if (parent[b] == PLANNER_NONE) continue;
      // Walks from b up to the source and records at each ancestor which child leads to b. For the
      // path 2, 5, 7 and b = 7 it writes hop 7 in row 5 and hop 5 in row 2. Pairs off the tree
      // keep what earlier searches wrote; the guard bounds the walk to N steps.
      int child = b, p = parent[b];
      for (int guard = 0; p != PLANNER_NONE && p < N && guard < N; guard++) {
        next_hops[p * N + b] = (uint8_t)child;
        child = p;
        p = parent[p];
      }
    }
    if (written) {
      std::memcpy(written, parent, (size_t)N);
      pl->written_valid = 1;
    }
  }
  const int src = pl->source;
  const int src_class = class_of(pl, src);
  // The nearest reached node of every class in one pass over the nodes (the first of equals).
  int nearest_of[MDATA_PLANNER_CLASSES];
  for (int k = 0; k < MDATA_PLANNER_CLASSES; k++) nearest_of[k] = -1;
  for (int b = 0; b < N; b++) {
    const int k = pl->classes[b];
    if (pl->parent[b] == PLANNER_NONE || k >= MDATA_PLANNER_CLASSES) continue;
    int& nearest = nearest_of[k];
    if (nearest < 0 || pl->distance[b] < pl->distance[nearest]) nearest = b;
  }
  for (int k = 0; k < MDATA_PLANNER_CLASSES; k++) {
    // The source is in this class already, so its own entry is left as it was.
    if (k == src_class) continue;
    const int nearest = nearest_of[k];
    if (nearest < 0) {
      // Only the source's row is cleared: the search says nothing about routes from other nodes.
      pl->class_first[src * MDATA_PLANNER_CLASSES + k] = PLANNER_NONE;
      continue;
    }
    int child = nearest, p = pl->parent[nearest];
    for (int guard = 0; p != PLANNER_NONE && p < N && guard < N; guard++) {
      // A hop made by follow-on has no transition and is stored as PLANNER_NONE; the player then
      // gets there by letting the node run out.
      pl->class_first[p * MDATA_PLANNER_CLASSES + k] = (uint8_t)first_transition_to(s, p, child);
      child = p;
      p = pl->parent[p];
    }
  }
}

void search_step(PlannerState* pl, const MoveGraphPlayer* player, float dt, int computer_count,
                 MoveConditionFn condition, void* user) {
  Search s{pl, player->graph, dt, condition, user};
  const int N = pl->node_count;
  // An empty open list means the last search completed, so a new one starts from where the player
  // is now. The source is stored because the player may move on while the search is still running.
  if (pl->open_count == 0) {
    if (player->node < 0 || player->node >= N) return;
    pl->source = player->node;
    float* distance = pl->distance;
    for (int i = 0; i < N; i++) distance[i] = PLANNER_FAR;
    std::memset(pl->parent, PLANNER_NONE, (size_t)N);
    std::memset(pl->flags, 0, (size_t)N);
    pl->distance[pl->source] = dt;
    // The source is closed at once and keeps the parent PLANNER_NONE, which is what ends the
    // parent walks in finish_search.
    pl->flags[pl->source] = CLOSED;
    expand(&s, pl->source, 0.0f, true);
  }
  if (computer_count < 18) {
    // The budget is split by whole division: one monster closes up to 17 nodes per step, four
    // close up to 4 each, and seventeen close 1 each.
    const int budget = PLANNER_BUDGET / (computer_count > 1 ? computer_count : 1);
    for (int e = 0; e < budget && pl->open_count > 0; e++) {
      // The first open node of the least distance.
      const float* distance = pl->distance;
      int best = 0;
      float best_distance = distance[pl->open[0]];
      for (int i = 1; i < pl->open_count; i++) {
        const float d = distance[pl->open[i]];
        if (d < best_distance) {
          best = i;
          best_distance = d;
        }
      }
      const int n = pl->open[best];
      // Shifting the rest down keeps the list in the order nodes were opened, so among equal
      // distances the node opened first is closed first.
      std::memmove(pl->open + best, pl->open + best + 1, (size_t)(pl->open_count - best - 1));
      pl->open_count--;
      // Closed before it is expanded, so a transition back to the node itself is skipped.
      pl->flags[n] = (uint8_t)((pl->flags[n] & ~OPEN) | CLOSED);
      expand(&s, n, pl->distance[n], false);
    }
  }
  // Also reached in the step that started the search, when the source leads nowhere or the budget
  // covers the whole graph.
  if (pl->open_count == 0) finish_search(&s);
}

bool chosen_valid(const MoveGraphPlayer* p, const MoveGraphNode* cur) {
  return cur && p->chosen >= 0 && p->chosen < cur->transition_count && node_of(p->graph, cur->transitions[p->chosen].target);
}

bool flag_at(const uint8_t* flags, int i) { return flags && flags[i]; }

// The common choice: target_class >= 0 asks for a node of that class, else for target_node.
void choose(MoveGraphPlayer* player, const PlannerState* pl, int k, int target_node, int keep,
            MoveConditionFn condition, void* user) {
  // The earlier choice stands while the grace count runs.
  if (player->grace_count > 0) return;
  const MoveGraph* g = player->graph;
  const MoveGraphNode* cur = node_of(g, player->node);
  if (!cur) return;
  const bool by_node = target_node >= 0;
  const bool had_chosen = chosen_valid(player, cur);
  const int old_target = had_chosen ? cur->transitions[player->chosen].target : -1;
  // The stored priorities belong to the chosen transition; with no valid choice they drop to -1 so
  // that they cannot shut out new candidates.
  if (!had_chosen) player->free_priority = player->directed_priority = -1;
  int threshold = player->free_priority > player->directed_priority ? player->free_priority : player->directed_priority;
  bool directed;
  if (by_node) {
    // Nothing needs directing when the player is at the wanted node or has already chosen a
    // transition to it. Undirected transitions can still win below.
    directed = player->node != target_node && old_target != target_node;
  } else {
    directed = k != PLANNER_CLASS_FREE;
    // Without keep, being in the class or being on the way to a node of it is enough.
    if (!keep && (class_of(pl, old_target) == k || class_of(pl, player->node) == k)) directed = false;
  }
  auto leads = [&](int target) { return by_node ? target == target_node : class_of(pl, target) == k; };
  int choice = -1;
  // The graph is not changed by a condition: its node count and the node's table are read once
  // (the graph has nodes, the current one was found).
  const int node_count = g->node_count;
  const MoveTransition* const transitions = cur->transitions;
  const int count = cur->transition_count;
  for (int i = 0; i < count; i++) {
    const MoveTransition* t = &transitions[i];
    if (t->target < 0 || t->target >= node_count) continue;
    const bool armed = flag_at(player->input_flags, i) && (t->flags & MOVE_TRANS_INPUT);
    // Transitions that need no input compete whatever the goal. Since equal priority passes, the
    // later of two equals wins.
    if (t->priority >= threshold && armed && only_always(t) && named_holds(t, condition, user)) {
      choice = i;
      player->free_priority = t->priority;
      threshold = t->priority;
      continue;
    }
    // A directed candidate is measured against the free priority only, not against the threshold.
    // With a free priority of 2, a directed transition of priority 2 is accepted even after one of
    // priority 5, and the later one then sets the threshold.
    if (!directed || !leads(t->target) || t->priority < player->free_priority || !armed) continue;
    if (has_channel(t, MOVE_CH_SCRIPTED) || !named_holds(t, condition, user) || !target_plannable(g, t->target)) continue;
    // In a class search, a target that is already chosen is not chosen again.
    if (!by_node && had_chosen && t->target == old_target) continue;
    choice = i;
    player->directed_priority = t->priority;
    threshold = t->priority;
  }
  if (directed && choice < 0 && !by_node && pl && pl->class_first && player->node < pl->node_count && k >= 0 &&
      k < MDATA_PLANNER_CLASSES) {
    // No direct transition reached the class, so the first step of the stored route is tried. That
    // entry was computed when a search finished, so its input flag and conditions are checked
    // again here. PLANNER_NONE fails the range test, and the stored priorities are not changed by
    // this choice.
    const int e = pl->class_first[player->node * MDATA_PLANNER_CLASSES + k];
    if (e < 128 && e < cur->transition_count) {
      const MoveTransition* t = &cur->transitions[e];
      if (flag_at(player->input_flags, e) && usable(g, t, condition, user)) choice = e;
    }
  }
  // With no candidate the previous choice is left in place.
  if (choice >= 0) player->chosen = choice;
}

void remove_head(MoveRequestQueue* q) {
  if (q->count <= 0) return;
  // The remaining requests move down one place, so an index returned by an earlier push no longer
  // names the same request.
  std::memmove(&q->requests[0], &q->requests[1], sizeof(MoveRequest) * (size_t)(q->count - 1));
  q->count--;
  std::memset(&q->requests[q->count], 0, sizeof(MoveRequest));
}

int push(MoveRequestQueue* q, int kind, int node, int notify) {
  // A new request replaces the one in progress. The removal comes before the capacity test, so a
  // full queue with a busy head still has room. The dropped request does not raise finish_count.
  if (q->busy) {
    remove_head(q);
    q->busy = 0;
  }
  if (q->count >= MOVEREQ_MAX) return -1;
  MoveRequest* r = &q->requests[q->count];
  std::memset(r, 0, sizeof *r);
  r->kind = kind;
  r->node = node;
  r->notify = notify;
  return q->count++;
}

void finish_head(MoveRequestQueue* q, PlannerState* pl, MoveGraphPlayer* player, MoveConditionFn condition,
                 void* user) {
  MoveRequest* r = &q->requests[0];
  r->started = 0;
  if (r->notify) q->finish_count++;
  remove_head(q);
  q->busy = 0;
  // The player is sent toward idle at once; the next request is first worked on in a later step.
  planner_choose_class(player, pl, PLANNER_CLASS_IDLE, 0, condition, user);
}

void work_walk(MoveRequestQueue* q, PlannerState* pl, MoveGraphPlayer* player, const float pos[3],
               MoveConditionFn condition, void* user) {
  MoveRequest* r = &q->requests[0];
  if (r->waypoint_count <= 0) {
    finish_head(q, pl, player, condition, user);
    return;
  }
  if (r->waypoint < 0) r->waypoint = 0;
  if (r->waypoint < r->waypoint_count) {
    const float* w = r->waypoints[r->waypoint];
    const float dx = w[0] - pos[0], dy = w[1] - pos[1];
    // At most one way point is passed per step, and height is ignored. The limit is already
    // squared: a radius of 5 is stored as 25, and an offset of (3, 4) just counts as reached.
    if (dx * dx + dy * dy <= w[3]) r->waypoint++;
  }
  if (r->waypoint >= r->waypoint_count) {
    finish_head(q, pl, player, condition, user);
    return;
  }
  const float* w = r->waypoints[r->waypoint];
  const float dx = w[0] - pos[0], dy = w[1] - pos[1];
  const float d = std::sqrt(dx * dx + dy * dy);
  // The stick is a unit vector toward the way point. Practically on top of it, the direction is
  // fixed to (1, 0) to avoid dividing by almost zero.
  q->stick[0] = d < 0.001f ? 1.0f : dx / d;
  q->stick[1] = d < 0.001f ? 0.0f : dy / d;
  planner_choose_class(player, pl, PLANNER_CLASS_WALK, 0, condition, user);
  r->started = 1;
}

void work_anim(MoveRequestQueue* q, PlannerState* pl, MoveGraphPlayer* player, MoveConditionFn condition,
               void* user) {
  MoveRequest* r = &q->requests[0];
  const MoveGraph* g = player->graph;
  if (!node_of(g, r->node)) {
    finish_head(q, pl, player, condition, user);
    return;
  }
  // The request passes through three states. Until the player is at the node it is routed there;
  // at the node it is marked started and only free transitions are chosen; it finishes once the
  // node has been entered again or left.
  if (!r->reached && player->node == r->node) {
    planner_choose_class(player, pl, PLANNER_CLASS_FREE, 0, condition, user);
    r->started = 1;
  } else if (!r->started) {
    if (!planner_path_ok(pl, g, player->node, r->node, condition, user))
      q->jump_node = r->node;
    else
      planner_choose_toward(player, pl, PLANNER_CLASS_FREE, planner_next_hop(pl, player->node, r->node), condition,
                            user);
  } else {
    finish_head(q, pl, player, condition, user);
  }
}

}  // namespace

void movereq_clear_all(MoveRequestQueue* q) {
  // This also clears the perception pointer, which therefore has to be set after this call.
  std::memset(q, 0, sizeof *q);
  q->jump_node = -1;
}

void movereq_reset(MoveRequestQueue* q) {
  // Drops the requests but keeps the behaviour fields. Old request data may remain in the array,
  // since push zeroes a slot before using it.
  q->count = 0;
  q->busy = 0;
  q->jump_node = -1;
}

int movereq_push_anim(MoveRequestQueue* q, int32_t node, int notify) { return push(q, MOVEREQ_ANIM, node, notify); }

int movereq_push_goto(MoveRequestQueue* q, const float point[3], float radius, int notify) {
  const int i = push(q, MOVEREQ_GOTO, -1, notify);
  if (i < 0) return -1;
  MoveRequest* r = &q->requests[i];
  r->waypoints[0][0] = point[0];
  r->waypoints[0][1] = point[1];
  r->waypoints[0][2] = point[2];
  r->waypoints[0][3] = radius * radius;
  r->waypoint_count = 1;
  return i;
}

void movereq_add_waypoint(MoveRequestQueue* q, int index, const float point[3], float radius) {
  // A failed push returns -1, which is ignored here, so its result can be passed on unchecked. Way
  // points beyond the limit are dropped silently.
  if (index < 0 || index >= q->count) return;
  MoveRequest* r = &q->requests[index];
  if (r->kind != MOVEREQ_GOTO || r->waypoint_count >= MOVEREQ_MAX_WAYPOINTS) return;
  float* w = r->waypoints[r->waypoint_count++];
  w[0] = point[0];
  w[1] = point[1];
  w[2] = point[2];
  w[3] = radius * radius;
}

int movectl_respawn(MoveRequestQueue* q, const MoveGraph* graph) {
  const int i = push(q, MOVEREQ_BEHAVIOUR, -1, 0);
  // The behaviour fields are reset even when the queue was full and i is -1.
  q->target_building = -1;
  q->approach_side = 3;
  q->approach[0] = q->approach[1] = q->approach[2] = 0.0f;
  q->attack_point_set = 0;
  q->attack_point[0] = q->attack_point[1] = q->attack_point[2] = 0.0f;
  q->cell_chosen = 0;
  q->target_storey = q->target_column = q->current_storey = q->current_column = 0;
  q->hold_off = 0.0f;
  q->avoided_building = -1;
  q->avoided_time = 0.0f;
  q->time_on_target = 0.0f;
  q->time_without_target = 0.0f;
  // The order must match BotNamedNode, because the position in this list is the index into
  // named_nodes.
  static const char* const names[BOT_NAMED_NODES] = {"Ground_Transition_Front", "Ground_Transition_Side_L",
                                                     "Ground_Transition_Side_R", "Faceup_Idle_Respawn",
                                                     "Ground_Punch_Down"};
  for (int k = 0; k < BOT_NAMED_NODES; k++) q->named_nodes[k] = graph ? name_list_find(graph, names[k]) : -1;
  return i;
}

int planner_next_hop(const PlannerState* pl, int from, int to) {
  if (!pl || !pl->next_hops || from < 0 || to < 0 || from >= pl->node_count || to >= pl->node_count)
    return PLANNER_NONE;
  return pl->next_hops[from * pl->node_count + to];
}

void planner_choose_class(MoveGraphPlayer* player, const PlannerState* planner, int k, int keep,
                          MoveConditionFn condition, void* user) {
  choose(player, planner, k, -1, keep, condition, user);
}

void planner_choose_toward(MoveGraphPlayer* player, const PlannerState* planner, int k, int node,
                           MoveConditionFn condition, void* user) {
  // PLANNER_NONE is tested by itself because it would be a valid index in a graph of more than 255
  // nodes. This lets callers pass the result of planner_next_hop straight in.
  if (node < 0 || node == PLANNER_NONE || !node_of(player->graph, node)) {
    choose(player, planner, k, -1, 0, condition, user);
    return;
  }
  choose(player, planner, k, node, 0, condition, user);
}

int planner_path_ok(const PlannerState* planner, const MoveGraph* graph, int from, int to, MoveConditionFn condition,
                    void* user) {
  if (!planner || !planner->next_hops || !node_of(graph, from) || !node_of(graph, to)) return 0;
  const int N = planner->node_count;
  if (from >= N || to >= N) return 0;
  int cur = from;
  // Rows of the hop matrix can come from different searches and may form a loop, so the walk stops
  // after N steps and then fails the final test. When from equals to, no hop is needed and the
  // result is 1.
  for (int step = 0; step < N && cur != to; step++) {
    const int hop = planner->next_hops[cur * N + to];
    if (hop == PLANNER_NONE || !node_of(graph, hop)) return 0;
    const MoveGraphNode* n = &graph->nodes[cur];
    bool ok = false;
    for (int i = 0; i < n->transition_count && !ok; i++)
      ok = n->transitions[i].target == hop && usable(graph, &n->transitions[i], condition, user);
    // Without a usable transition, the hop still counts when the node's follow-on leads there.
    if (!ok && n->follow_on != hop) return 0;
    cur = hop;
  }
  return cur == to;
}

int movectl_plan(MoveRequestQueue* q, PlannerState* planner, MoveGraphPlayer* player, const float position[3],
                 float advance, float dt, int computer_count, MoveConditionFn condition, void* user) {
  // These results describe a single step, so they are cleared before the early return too; a
  // request that sets no stick leaves it at zero.
  q->jumped = 0;
  q->stick[0] = q->stick[1] = 0.0f;
  q->finish_count = 0;
  q->jump_node = -1;
  const MoveGraph* g = player->graph;
  if (!node_of(g, player->node)) return 0;

  advance = mgraph_step_advance(advance);
  const bool grace = player->grace_count > 0;
  if (grace) {
    // Paired with the second swap near the end: the windows, search and requests in between work
    // on the swapped state, and the time is not advanced until it has been swapped back.
    mgraph_swap_grace(player);
    mgraph_open_windows(player, player->time, player->time - advance);
  } else {
    // The time moves first, so the windows are opened for the span from the old time to the new
    // one.
    const float old = player->time;
    player->time = mgraph_advanced_time(player->time, advance);
    mgraph_open_windows(player, player->time, old);
  }

  // Runs before the requests, so a search that completes now already guides this step's choice.
  if (planner_ready(planner, g)) search_step(planner, player, dt, computer_count, condition, user);

  if (q->count <= 0) {
    planner_choose_class(player, planner, PLANNER_CLASS_IDLE, 0, condition, user);
  } else {
    // From here on, a push drops this head unless the request finishes first and clears the mark.
    q->busy = 1;
    switch (q->requests[0].kind) {
      case MOVEREQ_GOTO: work_walk(q, planner, player, position, condition, user); break;
      case MOVEREQ_ANIM: work_anim(q, planner, player, condition, user); break;
      case MOVEREQ_BEHAVIOUR: movectl_behaviour(q, planner, player, dt, condition, user); break;
      default: finish_head(q, planner, player, condition, user); break;
    }
  }

  bool changed = false;
  if (!grace) {
    const MoveGraphNode* n = &g->nodes[player->node];
    // The choice may have been made in an earlier step; it is taken only when its switch window is
    // open.
    if (player->chosen >= 0 && player->chosen < n->transition_count && flag_at(player->switch_flags, player->chosen)) {
      changed = mgraph_take_transition(player, player->chosen) == 0;
    } else if (player->time > n->duration) {
      // Saved before the jump, because the overshoot is needed afterwards: a looping node of
      // duration 2.0 at time 2.1 carries on at 0.1.
      const float t = player->time;
      const int f = n->follow_on;
      // A follow-on that is not a node of the graph restarts the current node.
      if (f == player->node || !node_of(g, f)) {
        mgraph_jump(player, player->node);
        if (f == player->node) player->time = n->duration > 0.0f ? std::fmod(t, n->duration) : 0.0f;
      } else {
        mgraph_jump(player, f);
      }
      changed = true;
    } else {
      mgraph_close_windows(player);
    }
  } else {
    mgraph_swap_grace(player);
    player->time = mgraph_advanced_time(player->time, advance);
    mgraph_grace_tick(player);
  }

  // Applied last, so a forced jump overrides a transition or follow-on taken just above.
  if (node_of(g, q->jump_node)) {
    mgraph_jump(player, q->jump_node);
    q->jumped = 1;
    changed = true;
  }
  q->jump_node = -1;
  if (!changed) return 0;
  MoveRequest* head = q->count > 0 ? &q->requests[0] : nullptr;
  // Arriving at the node does not count yet, as started is still 0 then. Entering it again after
  // it has started, for example by its own loop, sets reached, and work_anim ends the request on
  // its next run.
  if (head && head->kind == MOVEREQ_ANIM && head->started && player->node == head->node) head->reached = 1;
  return 1;
}
