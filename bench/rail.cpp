// The rail at its fullest on the sample city's first block: 128 elevated cars, two thirds
// running along the two lanes of the track and one third knocked off, falling as rigid bodies
// onto the street, burning and exploding. One world step of the rail is the rebuild of the
// block's collision world with the rail bodies registered in it, then the running game's rail
// step (footprints, the update of one step, the events carried out, effects and sounds kept on
// their cars); the baseline is the same rebuild without rail. Reports microseconds per step.
#include "bench/bench_sample_block.h"
#include "game/module_views.h"
#include "game/rail_dispatch.h"
#include "game/world_step.h"
#include "street/rail.h"

#include <benchmark/benchmark.h>

namespace {

const float STEP = 1.0f / 30.0f;
const int CARS = RAIL_MAX_OBJECTS;
const int REFILL_STEPS = 60;  // the track is set out afresh every two seconds

struct RailBlock : BenchSampleBlock {
  int open() { return BenchSampleBlock::open("railbench", STEP) != 0 || !g_game.play.world.rail ? -1 : 0; }

  // 128 cars spread along both lanes of the track, each third one knocked off.
  void refill() {
    Rail* rail = g->world.rail;
    rail_clear(rail);
    // A removed record is taken again two steps after its removal.
    for (int k = 0; k < 3; k++) game_rail_update(g, STEP);
    for (int i = 0; i < CARS; i++) {
      const float f = (float)i / (float)CARS;
      const bool lane_a = i % 2;
      const Vec3 at = vec3(lane_a ? -95.0f + 190.0f * f : 95.0f - 190.0f * f, lane_a ? 3.0f : 7.5f, 10.0f);
      const int index = rail_create(rail, "SampleElevatedCar", at, lane_a ? 0.0f : 3.14159265f, PropertySet{});
      if (index >= 0 && i % 3 == 0) rail_knock_off(rail_get(rail, index));
    }
    game_rail_update(g, 0.0f);
    cars = 0;
    for (int i = 0; i < rail_count(rail); i++) cars += rail_get(rail, i)->mode != RAIL_REMOVED;
  }
  int cars = 0;
};

void step(RailBlock* b, int with_rail) {
  World* w = &b->g->world;
  Rail* rail = w->rail;
  if (!with_rail) w->rail = nullptr;
  world_rebuild_collision(b->g);
  w->rail = rail;
  if (with_rail) game_rail_update(b->g, STEP);
  benchmark::DoNotOptimize(w->collision.body_count);
}

void run(benchmark::State& state, int with_rail) {
  RailBlock b;
  if (bench_refilled_steps(state, &b, REFILL_STEPS, [&](RailBlock* x) { step(x, with_rail); }) == 0)
    state.counters["cars"] = b.cars;
  b.close();
}

void BM_RailStep128(benchmark::State& state) { run(state, 1); }
void BM_BlockCollisionWithoutRail(benchmark::State& state) { run(state, 0); }

}  // namespace

BENCHMARK(BM_RailStep128)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlockCollisionWithoutRail)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
