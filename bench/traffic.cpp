// The street traffic on the sample city's first block, 16 to 128 vehicles (128 fills the
// pool) at one spacing along the street, two thirds
// driving along the street rows and one third flying as rigid bodies (thrown cars bouncing on
// the street and off each other and the buildings). One world step of the traffic is the
// rebuild of the block's collision world with the vehicles' bodies registered in it, then the
// traffic update of one step with the monster and building views; the baseline is the same
// rebuild without traffic. Reports microseconds per step; the traffic's own share per vehicle is
// the step less the baseline, divided by the vehicles. The vehicles' queries make the collision
// world's grid once a step has scanned enough, a cost of the step rather than of each vehicle,
// so the sizes past that point show the linear growth as the difference from one to the next.
#include "bench/bench_sample_block.h"
#include "game/module_views.h"
#include "game/traffic_dispatch.h"
#include "game/unit_dispatch.h"
#include "game/world_step.h"
#include "street/traffic.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const float STEP = 1.0f / 30.0f;
const int REFILL_STEPS = 60;  // the street is set out afresh every two seconds

struct TrafficBlock : BenchSampleBlock {
  int vehicles = TRAFFIC_MAX_VEHICLES;
  int open() { return BenchSampleBlock::open("trafficbench", STEP) != 0 || !g_game.play.world.traffic ? -1 : 0; }

  // The cars, each at its own place of a full street: each third one thrown into the air above the street, the others driving in the
  // two lanes of the front row at even spacing.
  void refill() {
    Traffic* t = g->world.traffic;
    t->count = 0;
    t->zones_started = 1;
    for (int z = 0; z < TRAFFIC_ZONES; z++) t->zones[z].enabled = 0;
    for (int i = 0; i < vehicles; i++) {
      const float f = (float)i / (float)TRAFFIC_MAX_VEHICLES;
      const int index = traffic_spawn_vehicle(t, i % 2 ? "SampleTaxi" : "SampleCar",
                                              vec3(-70.0f + 140.0f * f, i % 2 ? -7.5f : -12.5f, 0.0f), 0.0f, -1);
      if (index < 0) continue;
      Vehicle* v = &t->vehicles[index];
      if (i % 3 == 0) {
        v->position.z = 2.0f + (float)(i % 7);
        v->velocity = vec3((float)(i % 5) - 2.0f, (float)(i % 3) - 1.0f, 6.0f);
        v->spin = vec3(1.0f, 0.5f, 0.0f);
        v->spin_set = 1;
        v->physics = 1;
        v->state = VEHICLE_KNOCKED;
        v->knock_countdown = 100.0f;
        v->tick_interval = 0.5f;
      } else {
        const float dir = i % 2 ? -1.0f : 1.0f;
        v->path.start = vec3(-75.0f * dir, v->position.y, 0.0f);
        v->path.target = vec3(75.0f * dir, v->position.y, 0.0f);
        v->path.t = f;
        v->path.speed = 15.0f;
        v->path.moving = 1;
        v->path.response_dist_sq = -1.0f;
        v->state |= VEHICLE_SHUTTLE;  // turns back at the end instead of leaving
      }
    }
    traffic_update(t, 0.0f, nullptr, 0, nullptr, 0);
  }
};

// One world step of the traffic (only the collision rebuild when without).
__attribute__((noinline)) void traffic_bench_step(TrafficBlock* b, int with_traffic) {
  World* w = &b->g->world;
  Traffic* traffic = w->traffic;
  if (!with_traffic) w->traffic = nullptr;
  world_rebuild_collision(b->g);
  w->traffic = traffic;
  if (with_traffic) {
    traffic_update(traffic, STEP, b->g->monster_views, b->g->monster_view_count, b->g->building_views,
                   b->g->building_view_count);
    VehicleEvent events[64];
    while (traffic_pop_events(traffic, events, 64) > 0) {
    }
  }
  benchmark::DoNotOptimize(w->collision.body_count);
}

void run(benchmark::State& state, int with_traffic) {
  TrafficBlock b;
  b.vehicles = with_traffic ? (int)state.range(0) : 0;
  bench_refilled_steps(state, &b, REFILL_STEPS, [&](TrafficBlock* x) { traffic_bench_step(x, with_traffic); });
  b.close();
}

void BM_TrafficStep(benchmark::State& state) { run(state, 1); }
void BM_BlockCollisionWithoutTraffic(benchmark::State& state) { run(state, 0); }

}  // namespace

BENCHMARK(BM_TrafficStep)->Arg(16)->Arg(32)->Arg(64)->Arg(TRAFFIC_MAX_VEHICLES)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlockCollisionWithoutTraffic)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
