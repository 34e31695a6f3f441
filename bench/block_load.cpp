// A block load of a small city file whose block lists N buildings that all name one instance
// set (N = 64 .. 512): the block loader makes every building with the building module wired as
// the game wires it, prepares them, and the world is torn down again. "per_building" is the
// load's time divided by N; it stays flat when the load is linear in N. "record_mb" is the
// memory that the block's building array holds.
#include "building/building.h"
#include "tests/building/building_city.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace {

void BM_BlockLoadBuildings(benchmark::State& state) {
  const int count = (int)state.range(0);
  BuildingCity city(nullptr, [count](ForgeProps* fp, int def) { forge_repeated_building(fp, def, "Many", "Shop", 5, count); });
  if (!city.files) {
    state.SkipWithError("the city did not open");
    return;
  }
  WorldScene* scene = city.scene;
  for (auto _ : state) {
    if (world_load_block(city.files, "A", 0, scene, nullptr, building_city_ops()) != 0 ||
        scene->building_count != count) {
      state.SkipWithError("the block did not load");
      return;
    }
    state.PauseTiming();
    world_destroy(scene);
    std::memset(scene, 0, sizeof *scene);
    state.ResumeTiming();
  }
  state.counters["per_building"] =
      benchmark::Counter((double)count * (double)state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["record_mb"] = (double)(sizeof(Building) * (size_t)count) / 1048576.0;
}
BENCHMARK(BM_BlockLoadBuildings)->RangeMultiplier(2)->Range(64, 512)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
