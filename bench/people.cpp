// People speed: blocks of 150 to 2,400 people of every walking kind, at one density (rows of
// 30 people, 3 units apart), stepped as the world step does it: the collision rebuild registers
// their bodies, people_update runs with one monster, one blow per step lands among them and 32
// events are drained. Reports microseconds per step ("us_per_step") and per person
// ("us_per_person"), which stays level when the step grows linearly with the people.
#include "common/rng.h"
#include "street/people.h"
#include "tests/forge/forge_people.h"
#include "tests/forge/forge_props_file.h"
#include "world/collision.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int STEPS = 300;
constexpr float STEP = 1.0f / 30.0f;

struct Block {
  std::unique_ptr<ForgePropsFile> file;
  std::vector<PropertySet> sets;
};

PropertySet* find(PropertySet* out, void* user, const char* name) {
  *out = props_find_set_by_name(&static_cast<Block*>(user)->file->pd, name);
  return out;
}

Block make_block() {
  ForgeProps fp;
  const int kinds[6] = {FORGE_PERSON_WALKER, FORGE_PERSON_STATIONARY, FORGE_PERSON_TOURIST,
                        FORGE_PERSON_MIME,   FORGE_PERSON_RUNNER,     FORGE_PERSON_GUARD};
  for (int k : kinds) forge_person(&fp, forge_person_of_kind(k, std::string("Kind") + std::to_string(k)));
  Block b;
  b.file = forge_props_open(fp);
  for (int k : kinds) b.sets.push_back(props_find_set_by_name(&b.file->pd, (std::string("Kind") + std::to_string(k)).c_str()));
  return b;
}

People* make_people(Block* b, int people) {
  rng_set_seed(RNG_START_STATE);
  People* m = people_new(nullptr, nullptr);
  people_set_props_lookup(m, find, b);
  people_set_flow_state(m, 6);
  for (int i = 0; i < people; i++) {
    const float at[3] = {-50.0f + 100.0f * (float)(i % 30) / 30.0f, -30.0f + (float)(i / 30) * 3.0f, 0.0f};
    const int p = people_spawn(m, b->sets[(size_t)i % b->sets.size()], at, 0.0f);
    if (b->sets.size() && i % (int)b->sets.size() == 4) {
      const Vec3 points[2] = {vec3(at[0], at[1], 0.0f), vec3(-at[0], -50.0f, 0.0f)};
      people_set_path(m, p, points, 2, 10.0f, PATH_FACE_ALONG);
    }
  }
  return m;
}

void BM_PeopleStep(benchmark::State& state) {
  Block block = make_block();
  std::unique_ptr<CollisionWorld, void (*)(CollisionWorld*)> cw(collworld_create(), collworld_destroy);
  PeopleEvent events[32];
  PeopleMonsterView monster = {{0.0f, -20.0f, 0.0f}, 0.0f, "Punch"};
  const int people = (int)state.range(0);
  double bodies = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    People* m = make_people(&block, people);
    state.ResumeTiming();
    for (int s = 0; s < STEPS; s++) {
      collworld_clear(cw.get(), -1.0f);
      people_register_bodies(m, cw.get());
      bodies += cw->body_count;
      monster.position[0] = -40.0f + 80.0f * (float)s / (float)STEPS;
      people_update(m, STEP, &monster, 1);
      const Person* target = people_get(m, (s * 7) % people);
      const float centre[3] = {target->position.x, target->position.y, 1.0f};
      people_apply_blow(m, 0, centre, 2.0f, 0.0f, "Punch");
      benchmark::DoNotOptimize(people_pop_events(m, events, 32));
    }
    state.PauseTiming();
    people_free(m);
    state.ResumeTiming();
  }
  // Steps per second inverted, scaled so that the counter reads in microseconds.
  state.counters["us_per_step"] = benchmark::Counter((double)state.iterations() * STEPS / 1e6,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["us_per_person"] = benchmark::Counter((double)state.iterations() * STEPS * people / 1e6,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // People with a collision body (those in flight), on average per step: the table holds
  // COLLWORLD_MAX_BODIES, and a flight past it gets none (nor the neighbour queries that come
  // with one), so a size that fills the table does less per person than the smaller ones.
  state.counters["bodies"] = bodies / ((double)state.iterations() * STEPS);
}
BENCHMARK(BM_PeopleStep)->Arg(150)->Arg(300)->Arg(600)->Arg(1200)->Arg(2400)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
