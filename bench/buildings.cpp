// The buildings' part of the world step on a block of 100 buildings (the sample's Towers and
// Shops in ten rows) with 10 of them collapsing at once: each iteration makes the block, starts
// the ten collapses and steps the buildings (update, then debris) 1/30 s at a time until the
// ten lie in rubble. "step" is the time of one world step's building work.
#include "building/building.h"
#include "building/buildings.h"
#include "building/debris.h"
#include "common/rng.h"
#include "tests/building/building_city.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

const int BUILDINGS = 100;
const int COLLAPSING = 10;
const int STEPS = 300;  // 10 s: cracking, 2 s of shaking, six storeys and the final sink

std::unique_ptr<BuildingCity> make_block() {
  auto city = std::make_unique<BuildingCity>(nullptr, [](ForgeProps* fp, int def) {
    for (int i = 0; i < BUILDINGS; i++) {
      char name[16];
      std::snprintf(name, sizeof name, "B%d", i);
      forge_building_instance(fp, def, name, i % 2 ? "Shop" : "Tower", -250.0f + 25.0f * (float)(i % 20),
                              (float)(i / 20));
    }
  });
  for (int i = 0; i < BUILDINGS; i++)
    building_instantiate(city->files, city->scene, city->instance(i), 10.0f, 30.0f * (float)(i / 20), 0);
  buildings_prepare(city->scene, PropertySet{});
  return city;
}

void BM_BuildingsStep(benchmark::State& state) {
  Effects fx;
  int64_t steps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    rng_set_seed(1);
    std::unique_ptr<BuildingCity> city = make_block();
    WorldScene* scene = city->scene;
    if (scene->building_count != BUILDINGS) {
      state.SkipWithError("the block was not made");
      return;
    }
    for (int i = 0; i < COLLAPSING; i++) bdmg_start_collapse(&scene->buildings[i * (BUILDINGS / COLLAPSING)].grid);
    state.ResumeTiming();
    for (int s = 0; s < STEPS; s++) {
      buildings_update(scene, 1.0f / 30.0f, nullptr);
      scene->effect_queue_count = 0;
      building_debris_drop(scene, fx.manager);
    }
    steps += STEPS;
    state.PauseTiming();
    int rubble = 0;
    for (int i = 0; i < COLLAPSING; i++)
      rubble += scene->buildings[i * (BUILDINGS / COLLAPSING)].grid.state == BUILDING_RUBBLE;
    if (rubble != COLLAPSING) state.SkipWithError("the collapses did not end");
    city.reset();
    state.ResumeTiming();
  }
  state.counters["step"] = benchmark::Counter((double)steps, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BuildingsStep)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
