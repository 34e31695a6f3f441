// Parsing a large move-data item in both byte orders, and one move-graph player update with
// its channel fill per monster step.
#include "monster/move_graph.h"
#include "monster/move_player.h"

#include "data/bundle.h"
#include "tests/forge/forge_move_graph.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// `nodes` nodes, each with eight transitions of two conditions and four events.
ForgeMoveGraph large_graph(int nodes) {
  ForgeMoveGraph g;
  g.nodes.resize(nodes);
  for (int k = 0; k < nodes; k++) {
    ForgeMoveNode& n = g.nodes[k];
    n.name = "Node_" + std::to_string(k);
    n.clip = "clip_" + std::to_string(k);
    n.event_first = (uint16_t)(4 * k);
    n.event_count = 4;
    for (int j = 0; j < 8; j++) {
      ForgeMoveTransition t;
      t.target = (k + j + 1) % nodes;
      t.conditions = {forge_cond_press(14 + j % 4), forge_cond_live(FORGE_CMP_GREATER_EQUAL, 41, 0.5f)};
      n.transitions.push_back(t);
    }
    for (int e = 0; e < 4; e++) g.events.push_back(forge_move_event_value(9, 0.2f * e, 1));
  }
  g.action_nodes = {0, 1, 2};
  g.default_row[0] = 0;
  return g;
}

Bundle open_graph(const ForgeMoveGraph& g, int big_endian) {
  ForgeBundle fb;
  forge_bundle_init(&fb, big_endian);
  forge_move_graph_add(&fb, &g, "Bench_MONSTER_DATA");
  Bundle b;
  if (forge_bundle_open(&b, forge_bundle_build(&fb)) != 0) std::abort();
  return b;
}

void BM_MoveDataParse(benchmark::State& state) {
  Bundle b = open_graph(large_graph((int)state.range(0)), (int)state.range(1));
  for (auto _ : state) {
    MoveGraph g;
    if (mdata_parse(&b, &g) != 0) std::abort();
    benchmark::DoNotOptimize(g.nodes);
    mdata_free(&g);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  bundle_close(&b);
}
BENCHMARK(BM_MoveDataParse)->ArgsProduct({{32, 255}, {0, 1}})->Unit(benchmark::kMicrosecond);

// One monster step's graph work: fill the channels from a stick that sweeps round and a button
// pressed now and then, then update the player.
void BM_MovePlayerStep(benchmark::State& state) {
  Bundle b = open_graph(forge_sample_move_graph(0), 0);
  MoveGraph g;
  if (mdata_parse(&b, &g) != 0) std::abort();
  MoveGraphPlayer p;
  mgraph_init(&p, &g, 0);
  InputChannels ch = {};
  uint8_t pressed[INPUT_CHANNELS] = {}, held[INPUT_CHANNELS] = {};
  int64_t steps = 0, changes = 0;
  for (auto _ : state) {
    float a = 0.05f * (float)(steps % 126);
    pressed[16] = held[16] = (steps % 97) == 0;
    mgraph_fill_channels(&ch, std::cos(a), std::sin(a), pressed, held, 1.0f / 30);
    mgraph_set_world_stick(&ch, std::cos(a), std::sin(a), std::cos(0.3f), std::sin(0.3f));
    changes += mgraph_update(&p, &ch, 1.0f / 30, nullptr, nullptr);
    steps++;
  }
  state.counters["node_changes_per_1000"] = steps ? 1000.0 * (double)changes / (double)steps : 0.0;
  mgraph_free(&p);
  mdata_free(&g);
  bundle_close(&b);
}
BENCHMARK(BM_MovePlayerStep);

}  // namespace

BENCHMARK_MAIN();
