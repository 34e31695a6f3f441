// A forged move graph read back with its planner tables, a player standing in node 0 and an
// empty request queue.
#pragma once
#include "monster/planner.h"
#include "tests/forge/forge_move_graph.h"
#include "tests/forge/forge_testing.h"

#include <gtest/gtest.h>

#include <memory>

constexpr float PLAN_STEP = 1.0f / 30.0f;
const char* const PLAN_ITEM = "Sample_MONSTER_DATA";

// A forged graph read back with its planner tables and a player standing in node 0.
struct Planned {
  ForgeBundle fb;
  std::unique_ptr<ForgeOpenBundle> ob;
  MoveGraph g{};
  PlannerState ps{};
  MoveGraphPlayer player{};
  MoveRequestQueue q{};

  explicit Planned(const ForgeMoveGraph& desc) {
    forge_bundle_init(&fb, 0);
    forge_move_graph_add(&fb, &desc, PLAN_ITEM);
    ob.reset(new ForgeOpenBundle(fb));
    EXPECT_EQ(mdata_parse(&ob->b, &g), 0);
    EXPECT_EQ(mdata_load_next_hops(&ob->b, &ps), 0);
    mgraph_init(&player, &g, 0);
    movereq_clear_all(&q);
  }
  ~Planned() {
    mgraph_free(&player);
    mdata_free_next_hops(&ps);
    mdata_free(&g);
  }
  int plan(int computers = 1, const float pos[3] = nullptr) {
    static const float origin[3] = {0, 0, 0};
    return movectl_plan(&q, &ps, &player, pos ? pos : origin, PLAN_STEP, PLAN_STEP, computers, nullptr, nullptr);
  }
  int closed() const {
    int n = 0;
    for (int i = 0; i < ps.node_count; i++) n += (ps.flags[i] & 2) != 0;
    return n;
  }
};

