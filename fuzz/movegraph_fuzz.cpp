// Monster move data: the "...MONSTER_DATA" item of a bundle (either byte order) parsed into a
// move graph with its planner table, its lookups asked, and the graph played for a while with
// changing input and conditions.
#include "data/bundle.h"
#include "fuzz/fuzz_bundle.h"
#include "monster/move_graph.h"
#include "monster/move_player.h"

#include <cstring>

namespace {

int alternate(void* user, const char*, const uint32_t[4]) { return (*(int*)user)++ & 1; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bundle b;
  if (!fuzz_open_bundle(&b, data, size)) return 0;
  MoveGraph graph;
  if (mdata_parse(&b, &graph) == 0) {
    for (int32_t variant = -1; variant < 3; variant++)
      for (int32_t action = 0; action < MDATA_ACTIONS; action++) mdata_action_node(&graph, action, variant);
    mdata_find_named(&graph, "Roar");
    name_list_find(&graph, "Idle");
    for (int32_t h = -1; h < 4; h++) mdata_helper_point(&graph, h, h & 1);
    PlannerState planner;
    if (mdata_load_next_hops(&b, &planner) == 0) mdata_free_next_hops(&planner);
    if (graph.node_count > 0) {
      MoveGraphPlayer player;
      mgraph_init(&player, &graph, 0);
      InputChannels channels;
      memset(&channels, 0, sizeof channels);
      int calls = 0;
      uint8_t pressed[32] = {}, held[32] = {};
      for (int step = 0; step < 60; step++) {
        pressed[4 + step % 18] = 1;
        held[4 + (step + 3) % 18] = (uint8_t)(step & 1);
        mgraph_fill_channels(&channels, (step % 7) / 3.0f - 1.0f, (step % 5) / 2.0f - 1.0f, pressed, held, 1.0f / 30);
        mgraph_update(&player, &channels, 1.0f / 30, alternate, &calls);
        int32_t first = 0;
        if (player.node >= 0 && player.node < graph.node_count)
          mgraph_events_in_span(&graph.nodes[player.node], 0.0f, 1.0f, &first);
        mgraph_grace_tick(&player);
        pressed[4 + step % 18] = 0;
      }
      if (graph.node_count > 1) mgraph_take_named(&player, "Jump");
      mgraph_free(&player);
    }
    mdata_free(&graph);
  }
  bundle_close(&b);
  return 0;
}
