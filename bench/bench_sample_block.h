// The sample city's first block loaded through the game record with one monster ("Bruntle")
// for the benchmarks of the world modules, and closed again with every module freed.
#pragma once
#include "app/game_record.h"
#include "app/session.h"
#include "game/ai_dispatch.h"
#include "game/module_views.h"
#include "game/rail_dispatch.h"
#include "game/street_events.h"
#include "game/street_setup.h"
#include "game/traffic_dispatch.h"
#include "game/unit_dispatch.h"
#include "common/rng.h"
#include "data/archive.h"
#include "game/block_setup.h"
#include "monster/monster_slot.h"
#include "tests/forge/forge_character.h"
#include "tests/forge/forge_city.h"
#include "tests/forge/forge_io.h"
#include "world/flow_director.h"
#include "world/world.h"
#include "world/world_files.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Frees every module of the loaded block, the block and the archive, and removes the archive's
// folder `dir`.
inline void bench_close_sample_block(const std::string& dir) {
  for (int k = 0; k < GAME_MAX_PLAYERS; k++) monster_release(&g_game.play.slots[k]);
  game_free_world(&g_game.play);
  archive_close(&g_game.play.archive);
  std::memset(&g_game, 0, sizeof g_game);
  forge_remove_tree(dir);
}

struct BenchSampleBlock {
  std::string dir;
  Game* g = nullptr;

  // 0 when the block is loaded with the simulation step time `step`.
  int open(const char* name, float step) {
    std::memset(&g_game, 0, sizeof g_game);
    dir = forge_temp_dir(name);
    std::vector<ForgeArchiveFile> files;
    forge_sample_city(&files);
    forge_character_files(forge_sample_character("Bruntle"), 0, &files);
    if (forge_open_archive(dir, files, {}, &g_game.play.archive) != 0) return -1;
    static const char* characters[] = {"Bruntle"};
    g_game.play.character_names[0] = characters[0];
    g_game.play.character_count = 1;
    g_game.play.world.left_block = -1;
    g_game.play.world.block_change_request = -1;
    sim_set_step_time(step);
    const int monsters[4] = {0, -1, -1, -1};
    session_setup_players(&g_game, 1, 0, monsters);
    if (session_load_city(&g_game, 0, 0, -1) != 0) return -1;
    g = &g_game.play;
    return 0;
  }

  void close() { bench_close_sample_block(dir); }
};
// The loop of a benchmark over a loaded block (`Block` has open(), refill() and its Game `g`):
// the step's monster and building views are filled, the block's objects set out, and `step` is
// timed once an iteration, with the objects set out afresh every `refill_steps` steps outside
// the timing; the mean collision body count goes to the "bodies" counter. -1, with the
// benchmark skipped, when the block does not load. The caller closes the block.
template <class Block, class StepFn>
int bench_refilled_steps(benchmark::State& state, Block* b, int refill_steps, StepFn step) {
  if (b->open() != 0) {
    state.SkipWithError("the sample block did not load");
    return -1;
  }
  game_fill_monster_views(b->g);
  game_fill_building_views(b->g);
  b->refill();
  int n = 0;
  int64_t bodies = 0;
  for (auto _ : state) {
    if (++n % refill_steps == 0) {
      state.PauseTiming();
      b->refill();
      state.ResumeTiming();
    }
    step(b);
    bodies += b->g->world.collision.body_count;
  }
  state.counters["bodies"] = benchmark::Counter((double)bodies / (double)(n ? n : 1));
  return 0;
}
