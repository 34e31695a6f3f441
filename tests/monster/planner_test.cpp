// The planner: its incremental search and the tables it refreshes, the expansion budget shared
// by the computer monsters, the move-request queue, and plays and walks on the sample graph.
#include "monster/planner.h"

#include "tests/monster/planned_graph.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A chain of n nodes, each leading to the next; node 0 is idle (class 11), the last attacks.
ForgeMoveGraph chain(int n) {
  ForgeMoveGraph g = forge_sample_move_graph(0);
  g.nodes.resize(1);
  g.events.clear();
  g.nodes[0].event_count = 0;
  g.nodes[0].transitions.clear();
  g.nodes[0].follow_on = -2;
  for (int i = 1; i < n; i++) g.nodes.push_back(g.nodes[0]);
  for (int i = 0; i < n; i++) {
    g.nodes[i].name = "Chain" + std::to_string(i);
    g.nodes[i].planner_class = i == 0 ? 11 : i == n - 1 ? 0 : 13;
    if (i + 1 < n) {
      ForgeMoveTransition t;
      t.target = i + 1;
      g.nodes[i].transitions.push_back(t);
    }
  }
  g.next_hops.assign((size_t)n * n, 255);
  return g;
}

// n nodes without transitions, each lasting a second and looping; node 0 is idle (class 11).
ForgeMoveGraph bare(int n) {
  ForgeMoveGraph g = chain(n);
  for (ForgeMoveNode& node : g.nodes) {
    node.transitions.clear();
    node.duration = 1.0f;
    node.planner_class = 13;
  }
  g.nodes[0].planner_class = 11;
  return g;
}

// A transition from -> to whose switch window opens at `cost` (the planner's price of the hop).
void link(ForgeMoveGraph& g, int from, int to, float cost, int16_t priority = 0,
          std::vector<ForgeMoveCondition> conditions = {}) {
  ForgeMoveTransition t;
  t.target = to;
  t.switch_start = cost;
  t.priority = priority;
  t.conditions = conditions;
  g.nodes[from].transitions.push_back(t);
}

struct Hop {
  int from, to;
  float cost;
};
// bare(n) with a transition for each hop.
ForgeMoveGraph graph(int n, const std::vector<Hop>& hops) {
  ForgeMoveGraph g = bare(n);
  for (const Hop& h : hops) link(g, h.from, h.to, h.cost);
  return g;
}

TEST(Planner, OneNodeGraphCompletesAtOnce) {
  ForgeMoveGraph desc = chain(1);
  desc.nodes[0].class_first.fill(0);  // stale entries the first search must clear
  Planned p(desc);
  ASSERT_EQ(p.ps.node_count, 1);
  EXPECT_EQ(p.plan(), 0);
  EXPECT_EQ(p.ps.open_count, 0);
  for (int k = 0; k < 16; k++) EXPECT_EQ(p.ps.class_first[k], k == 11 ? 0 : 255) << k;
  EXPECT_EQ(p.player.node, 0);
}

// Each of m computer monsters expands floor(17 / m) nodes per step; from 18 on none search and
// the matrix read from the data stays.
TEST(Planner, ExpansionBudgetIsShared) {
  const struct {
    int computers;
    int closed_after_one_step;  // the source plus the expansions
  } cases[] = {{1, 18}, {2, 9}, {3, 6}, {17, 2}, {18, 1}, {40, 1}};
  for (const auto& c : cases) {
    ForgeMoveGraph desc = chain(40);
    desc.next_hops[0 * 40 + 39] = 7;  // a stale hop
    Planned a(desc), b(desc);
    a.plan(c.computers);
    b.plan(c.computers);
    EXPECT_EQ(a.closed(), c.closed_after_one_step) << c.computers;
    EXPECT_EQ(b.closed(), c.closed_after_one_step) << c.computers;
    for (int s = 0; s < 10; s++) a.plan(c.computers);
    if (c.computers >= 18) {
      EXPECT_EQ(a.closed(), 1);
      EXPECT_EQ(planner_next_hop(&a.ps, 0, 39), 7);
    }
  }
  // Two monsters finish the 40-node search in five steps, the matrix then leading to the end.
  ForgeMoveGraph desc = chain(40);
  Planned p(desc);
  int steps = 0;
  do {
    p.plan(2);
    steps++;
  } while (p.ps.open_count > 0 && steps < 20);
  EXPECT_EQ(steps, 5);
  EXPECT_EQ(planner_next_hop(&p.ps, 0, 39), 1);
  EXPECT_EQ(planner_next_hop(&p.ps, 20, 39), 21);
  EXPECT_EQ(planner_path_ok(&p.ps, &p.g, 0, 39, nullptr, nullptr), 1);
  EXPECT_EQ(p.ps.class_first[0 * 16 + 0], 0);  // toward the attack class: the chain's transition
}

TEST(Planner, QueueAddsReplacesAndRefuses) {
  MoveRequestQueue q;
  movereq_clear_all(&q);
  EXPECT_EQ(q.jump_node, -1);
  for (int i = 0; i < MOVEREQ_MAX; i++) EXPECT_EQ(movereq_push_anim(&q, i, 0), i);
  EXPECT_EQ(movereq_push_anim(&q, 9, 0), -1);
  // A busy head is replaced by the next request.
  q.busy = 1;
  EXPECT_EQ(movereq_push_anim(&q, 20, 1), MOVEREQ_MAX - 1);
  EXPECT_EQ(q.requests[0].node, 1);
  EXPECT_EQ(q.requests[MOVEREQ_MAX - 1].node, 20);
  EXPECT_EQ(q.busy, 0);
  movereq_reset(&q);
  const float a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
  const int r = movereq_push_goto(&q, a, 2.0f, 0);
  ASSERT_EQ(r, 0);
  for (int i = 0; i < 9; i++) movereq_add_waypoint(&q, r, b, 1.0f);
  EXPECT_EQ(q.requests[0].waypoint_count, MOVEREQ_MAX_WAYPOINTS);
  EXPECT_FLOAT_EQ(q.requests[0].waypoints[0][3], 4.0f);
  movereq_push_anim(&q, 3, 0);
  movereq_add_waypoint(&q, 1, b, 1.0f);  // not a walk: nothing
  EXPECT_EQ(q.requests[1].waypoint_count, 0);
}

// On the sample graph a play request for Punch walks the planner's path from Idle and reports
// its end; a walk request steers toward its way points.
TEST(Planner, SampleGraphPlaysAndWalks) {
  Planned p(forge_sample_move_graph(0));
  const int PUNCH = name_list_find(&p.g, "Punch");
  const int WALK = name_list_find(&p.g, "Walk");
  ASSERT_GE(PUNCH, 0);
  ASSERT_EQ(movereq_push_anim(&p.q, PUNCH, 1), 0);
  int reached_at = -1, finished_at = -1;
  for (int s = 0; s < 60 && finished_at < 0; s++) {
    p.plan();
    if (p.player.node == PUNCH && reached_at < 0) reached_at = s;
    if (p.q.finish_count > 0) finished_at = s;
  }
  EXPECT_EQ(reached_at, 0);       // the first step's search already leads there
  EXPECT_GT(finished_at, reached_at);
  EXPECT_EQ(p.q.count, 0);
  EXPECT_EQ(p.q.jumped, 0);
  EXPECT_EQ(planner_path_ok(&p.ps, &p.g, 0, PUNCH, nullptr, nullptr), 1);

  // A way point already within its radius gives way to the next in the same step.
  mgraph_jump(&p.player, 0);
  const float first[3] = {0.5f, 0, 0}, second[3] = {0, 10, 0};
  const int r = movereq_push_goto(&p.q, first, 1.0f, 1);
  movereq_add_waypoint(&p.q, r, second, 1.0f);
  p.plan();
  EXPECT_EQ(p.q.requests[0].waypoint, 1);
  EXPECT_FLOAT_EQ(p.q.stick[0], 0.0f);
  EXPECT_FLOAT_EQ(p.q.stick[1], 1.0f);
  EXPECT_EQ(p.player.node, WALK);
  const float there[3] = {0, 9.5f, 0};
  p.plan(1, there);
  EXPECT_EQ(p.q.count, 0);
  EXPECT_EQ(p.q.finish_count, 1);
}

// A transition whose only condition is on the scripted channel is never planned through: the
// requested node behind it is entered by the forced jump.
TEST(Planner, ScriptedTransitionIsNeverPlanned) {
  ForgeMoveGraph desc = chain(2);
  desc.nodes[0].transitions[0].conditions = {forge_cond_press(57)};
  Planned p(desc);
  p.plan();
  EXPECT_EQ(p.ps.open_count, 0);
  EXPECT_EQ(planner_next_hop(&p.ps, 0, 1), 255);
  EXPECT_EQ(planner_path_ok(&p.ps, &p.g, 0, 1, nullptr, nullptr), 0);
  movereq_push_anim(&p.q, 1, 0);
  EXPECT_EQ(p.plan(), 1);
  EXPECT_EQ(p.q.jumped, 1);
  EXPECT_EQ(p.player.node, 1);
}

// A play request for the node the monster stands in takes free transitions only and finishes
// in the step after the first change; until then it stays at the head.
TEST(Planner, PlayingTheCurrentNodeWaitsForAChange) {
  ForgeMoveGraph desc = chain(2);
  desc.nodes[0].duration = 0.2f;  // loops into itself
  desc.nodes[0].transitions[0].conditions = {forge_cond_press(16)};
  Planned p(desc);
  movereq_push_anim(&p.q, 0, 1);
  p.plan();
  EXPECT_EQ(p.q.requests[0].started, 1);
  EXPECT_EQ(p.player.node, 0);  // the chain's transition is not free: no move toward node 1
  int changed_at = -1;
  for (int s = 1; s < 20 && changed_at < 0; s++)
    if (p.plan()) changed_at = s;
  ASSERT_GT(changed_at, 0);
  EXPECT_EQ(p.q.requests[0].reached, 1);
  EXPECT_EQ(p.q.count, 1);
  p.plan();
  EXPECT_EQ(p.q.count, 0);
  EXPECT_EQ(p.q.finish_count, 1);
}

// Two ways to one node: the completed search leads along the cheaper. A hop costs its switch
// window's start plus the step time on top of the cost of the node it leaves; a follow-on
// costs the duration of the node it follows; the nearest open node is expanded first (ties:
// the one opened first), so a node reached early by a dear hop is still reached cheaply later.
TEST(Planner, TheShorterOfTwoPathsIsPlanned) {
  const float half_step = PLAN_STEP / 2;
  struct Case {
    const char* what;
    ForgeMoveGraph graph;
    int to, first_hop;
  };
  // Follow-ons and durations given: node 0 lasting `duration` follows on to 1, which lasts 5.
  auto following = [](ForgeMoveGraph g, float duration) {
    g.nodes[0].duration = duration;
    g.nodes[0].follow_on = 1;
    g.nodes[1].duration = 5.0f;
    return g;
  };
  auto barred = [](ForgeMoveGraph g, int node) {
    g.nodes[node].flags |= MOVE_NODE_NO_PLANNER;
    return g;
  };
  const Case cases[] = {
      {"every hop costs the step time",  // 0-1-2-4 at no cost against 0-3-4 at half a step
       graph(5, {{0, 1, 0}, {1, 2, 0}, {2, 4, 0}, {0, 3, half_step}, {3, 4, 0}}), 4, 3},
      {"costs add up along a path",  // 0-1-3 dear then free against 0-2-3 free then less dear
       graph(4, {{0, 1, 0.5f}, {1, 3, 0}, {0, 2, 0}, {2, 3, 0.3f}}), 3, 2},
      {"a short move's follow-on", following(graph(4, {{0, 2, 0.3f}, {1, 3, 0}, {2, 3, 0}}), 0.2f), 3, 1},
      {"a long move's follow-on", following(graph(4, {{0, 2, 0.3f}, {1, 3, 0}, {2, 3, 0}}), 0.4f), 3, 2},
      {"the nearest open node goes first",  // 1 is opened at 1.0, then reached through 2 at almost nothing
       graph(4, {{0, 1, 1.0f}, {0, 2, 0}, {2, 1, 0}, {1, 3, 0}}), 3, 2},
      {"ties: the node opened first",  // 1 and 2 at the same cost: 1 is expanded first and opens 3
       graph(4, {{0, 1, 0}, {0, 2, 0}, {2, 3, 0}, {1, 3, 0}}), 3, 1},
      {"a node closed to the planner is never walked into",  // the cheap way leads through 1
       barred(graph(4, {{0, 1, 0}, {1, 3, 0}, {0, 2, 0.5f}, {2, 3, 0}}), 1), 3, 2},
  };
  for (const Case& c : cases) {
    Planned p(c.graph);
    p.plan();
    ASSERT_EQ(p.ps.open_count, 0) << c.what;
    EXPECT_EQ(planner_next_hop(&p.ps, 0, c.to), c.first_hop) << c.what;
    EXPECT_EQ(planner_path_ok(&p.ps, &p.g, 0, c.to, nullptr, nullptr), 1) << c.what;
  }
}

// The class table leads toward the nearest node of a class, not the first one listed, and
// along every node of the way there.
TEST(Planner, ClassTableLeadsToTheNearestNodeOfAClass) {
  // Node 1 is an attack one dear hop away, node 3 an attack two cheap hops away.
  ForgeMoveGraph g = graph(4, {{0, 1, 0.6f}, {0, 2, 0}, {2, 3, 0}});
  g.nodes[1].planner_class = 0;
  g.nodes[3].planner_class = 0;
  Planned p(g);
  p.plan();
  ASSERT_EQ(p.ps.open_count, 0);
  EXPECT_EQ(p.ps.class_first[0 * 16 + 0], 1);
  EXPECT_EQ(p.ps.class_first[2 * 16 + 0], 0);
  EXPECT_EQ(p.ps.class_first[0 * 16 + 4], 255);  // no node of class 4
}

// A finished search writes its next hops only when its tree differs from the one it wrote
// last. A planner made to write every tree (its kept tree dropped before each step) ends each
// step with the same table while a condition switches the tree back and forth.
TEST(Planner, NextHopsOfARepeatedTreeEqualAFreshWrite) {
  // 0-1-5 while the door is open, else the dearer 0-2-3-5; 4 hangs off 3.
  ForgeMoveGraph g = graph(6, {{0, 2, 0.1f}, {2, 3, 0}, {3, 5, 0}, {3, 4, 0}, {1, 5, 0}});
  ForgeMoveTransition gated;
  gated.target = 1;
  gated.named_condition = "Test::doorOpen";
  g.nodes[0].transitions.push_back(gated);
  g.next_hops[0 * 6 + 4] = 5;  // a stale hop the first search mends
  Planned kept(g), plain(g);
  bool open = false;
  const MoveConditionFn door_test = [](void* user, const char*, const uint32_t*) { return *(bool*)user ? 1 : 0; };
  const float origin[3] = {0, 0, 0};
  const bool doors[] = {true, true, false, false, true, false, true, true, false, true};
  for (size_t step = 0; step < sizeof doors / sizeof doors[0]; step++) {
    open = doors[step];
    plain.ps.written_valid = 0;
    movectl_plan(&kept.q, &kept.ps, &kept.player, origin, PLAN_STEP, PLAN_STEP, 1, door_test, &open);
    movectl_plan(&plain.q, &plain.ps, &plain.player, origin, PLAN_STEP, PLAN_STEP, 1, door_test, &open);
    ASSERT_EQ(kept.ps.open_count, 0) << step;
    ASSERT_EQ(plain.ps.open_count, 0) << step;
    EXPECT_EQ(std::vector<uint8_t>(kept.ps.next_hops, kept.ps.next_hops + 36),
              std::vector<uint8_t>(plain.ps.next_hops, plain.ps.next_hops + 36))
        << step;
    EXPECT_EQ(planner_next_hop(&kept.ps, 0, 5), open ? 1 : 2) << step;
    EXPECT_EQ(planner_next_hop(&kept.ps, 0, 4), 2) << step;
    // Every search starts from node 0.
    mgraph_jump(&kept.player, 0);
    mgraph_jump(&plain.player, 0);
  }
}

// A node reached only through a follow-on is a planned path: a play request for it waits for
// the move to run out instead of forcing a jump.
TEST(Planner, APathThroughAFollowOnIsAccepted) {
  ForgeMoveGraph g = bare(2);
  g.nodes[0].duration = 0.1f;
  g.nodes[0].follow_on = 1;
  Planned p(g);
  movereq_push_anim(&p.q, 1, 0);
  p.plan();
  EXPECT_EQ(planner_next_hop(&p.ps, 0, 1), 1);
  EXPECT_EQ(planner_path_ok(&p.ps, &p.g, 0, 1, nullptr, nullptr), 1);
  EXPECT_EQ(p.q.jumped, 0);
  for (int s = 0; s < 5 && p.player.node != 1; s++) {
    p.plan();
    EXPECT_EQ(p.q.jumped, 0);
  }
  EXPECT_EQ(p.player.node, 1);
}

// A walk arrives within its radius in the ground plane; until then the stick is the unit
// vector from the monster toward the way point ((1, 0) when it stands on it).
TEST(Planner, WalkArrivesWithinItsRadiusAndSteersTowardIt) {
  struct Case {
    const char* what;
    float radius;
    float from[3], point[3];
    bool arrived;
    float stick[2];
  };
  const Case cases[] = {
      {"inside a radius of 2", 2.0f, {1, 1, 0}, {2.5f, 1, 0}, true, {0, 0}},
      {"on a radius of 2", 2.0f, {1, 1, 0}, {1, -1, 0}, true, {0, 0}},
      {"height is not distance", 3.0f, {1, 1, 0}, {1, 3, 50}, true, {0, 0}},
      {"outside a radius of 3", 3.0f, {1, 1, 0}, {4, 5, 0}, false, {0.6f, 0.8f}},
      {"outside a radius of a half", 0.5f, {-2, 3, 0}, {-2.36f, 2.52f, 0}, false, {-0.6f, -0.8f}},
      {"standing on it with no radius", 0.0f, {1, 1, 0}, {1.0001f, 1, 0}, false, {1, 0}},
  };
  for (const Case& c : cases) {
    Planned p(bare(2));
    ASSERT_EQ(movereq_push_goto(&p.q, c.point, c.radius, 1), 0);
    p.plan(1, c.from);
    EXPECT_EQ(p.q.count, c.arrived ? 0 : 1) << c.what;
    EXPECT_EQ(p.q.finish_count, c.arrived ? 1 : 0) << c.what;
    EXPECT_NEAR(p.q.stick[0], c.stick[0], 1e-4) << c.what;
    EXPECT_NEAR(p.q.stick[1], c.stick[1], 1e-4) << c.what;
  }
  // An added way point keeps its own radius.
  Planned p(bare(2));
  const float start[3] = {0, 0, 0}, first[3] = {0, 0, 0}, second[3] = {3, 0, 0};
  const int r = movereq_push_goto(&p.q, first, 1.0f, 0);
  movereq_add_waypoint(&p.q, r, second, 2.5f);
  p.plan(1, start);
  EXPECT_EQ(p.q.requests[0].waypoint, 1);
  const float near[3] = {1, 0, 0};
  p.plan(1, near);
  EXPECT_EQ(p.q.count, 0);
}

// With no request the monster idles on free transitions: of two that hold at equal priority
// the later one is taken, of unequal ones the higher.
TEST(Planner, FreeTransitionsByPriority) {
  struct Case {
    int16_t first, second;
    int node;
  };
  const Case cases[] = {{0, 0, 2}, {3, 1, 1}, {1, 3, 2}};
  for (const Case& c : cases) {
    ForgeMoveGraph g = bare(3);
    link(g, 0, 1, 0, c.first);
    link(g, 0, 2, 0, c.second);
    Planned p(g);
    EXPECT_EQ(p.plan(), 1);
    EXPECT_EQ(p.player.node, c.node) << c.first << " " << c.second;
  }
}

// Only requests that ask for it count as finished.
TEST(Planner, OnlyNotifyingRequestsAreCountedAsFinished) {
  for (int notify : {0, 1}) {
    ForgeMoveGraph g = bare(2);
    link(g, 0, 1, 0);
    Planned p(g);
    movereq_push_anim(&p.q, 1, notify);
    const float far[3] = {10, 0, 0};
    movereq_push_goto(&p.q, far, 1.0f, notify);
    int finished = 0;
    for (int s = 0; s < 100 && p.q.count > 0; s++) {
      p.plan(1, p.q.requests[0].kind == MOVEREQ_GOTO ? far : nullptr);
      finished += p.q.finish_count;
    }
    EXPECT_EQ(p.q.count, 0) << notify;
    EXPECT_EQ(finished, notify ? 2 : 0) << notify;
  }
}

// Asked again for a class it already heads for (keep), the choice moves to another transition
// toward that class instead of repeating the one to the old target; without keep it stays.
TEST(Planner, KeptClassChoiceDoesNotRepeatTheOldTarget) {
  ForgeMoveGraph g = bare(3);
  g.nodes[1].planner_class = 4;
  g.nodes[2].planner_class = 4;
  link(g, 0, 2, 50, 0, {forge_cond_press(16)});
  link(g, 0, 1, 50, 0, {forge_cond_press(16)});
  for (int keep : {1, 0}) {
    Planned p(g);
    mgraph_open_windows(&p.player, 0.01f, 0.0f);
    p.player.chosen = 1;
    planner_choose_class(&p.player, &p.ps, 4, keep, nullptr, nullptr);
    EXPECT_EQ(p.player.chosen, keep ? 0 : 1) << keep;
  }
}

}  // namespace
