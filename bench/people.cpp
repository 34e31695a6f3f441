// People speed: 150 to 2,400 people of every walking kind, stepped as the world step does it:
// the collision rebuild registers their bodies, people_update runs with one monster, blows land
// among them and the events are drained. Every size does the same work per person: the people
// stand in bands of 150 (5 rows of 30, 3 units apart) laid out one behind the other with room
// between them, so the area grows with the count; each band takes the same blows at the same
// places in its own rows, so the same share of people is hit and in flight at every size; and
// the monster sweeps along the bands' rows at a distance, so that each band sees it alike.
// Reports microseconds per step ("us_per_step") and per person ("us_per_person"), which stays
// level when the step grows linearly with the people.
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

constexpr int BAND = 150;            // people in a band: 5 rows of 30
constexpr float BAND_PITCH = 32.0f;  // from one band to the next: 15 of rows, 17 of room

People* make_people(Block* b, int people) {
  rng_set_seed(RNG_START_STATE);
  People* m = people_new(nullptr, nullptr);
  people_set_props_lookup(m, find, b);
  people_set_flow_state(m, 6);
  for (int i = 0; i < people; i++) {
    const int j = i % BAND;
    const float y0 = -30.0f + (float)(i / BAND) * BAND_PITCH;
    const float at[3] = {-50.0f + 100.0f * (float)(j % 30) / 30.0f, y0 + (float)(j / 30) * 3.0f, 0.0f};
    const int p = people_spawn(m, b->sets[(size_t)i % b->sets.size()], at, 0.0f);
    if (b->sets.size() && i % (int)b->sets.size() == 4) {
      const Vec3 points[2] = {vec3(at[0], at[1], 0.0f), vec3(-at[0], y0 - 8.0f, 0.0f)};
      people_set_path(m, p, points, 2, 10.0f, PATH_FACE_ALONG);
    }
  }
  return m;
}

// One world step of the people: every other step a band takes one blow, on the person of its
// own rows in the order its own blows pick (the bands take their turns, half of them each step).
__attribute__((noinline)) int people_bench_step(People* m, int bands, CollisionWorld* cw, PeopleMonsterView* monster,
                                                int s, PeopleEvent* events) {
  collworld_clear(cw, -1.0f);
  people_register_bodies(m, cw);
  monster->position[0] = -40.0f + 80.0f * (float)s / (float)STEPS;
  people_update(m, STEP, monster, 1);
  for (int band = s % 2; band < bands; band += 2) {
    const Person* target = people_get(m, band * BAND + (s / 2 * 7) % BAND);
    const float centre[3] = {target->position.x, target->position.y, 1.0f};
    people_apply_blow(m, 0, centre, 2.0f, 0.0f, "Punch");
  }
  int drained = 0;
  for (int n; (n = people_pop_events(m, events, 32)) > 0;) drained += n;
  return drained;
}

void BM_PeopleStep(benchmark::State& state) {
  Block block = make_block();
  std::unique_ptr<CollisionWorld, void (*)(CollisionWorld*)> cw(collworld_create(), collworld_destroy);
  PeopleEvent events[32];
  PeopleMonsterView monster = {{0.0f, -60.0f, 0.0f}, 0.0f, "Punch"};
  const int people = (int)state.range(0);
  double bodies = 0.0, full = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    People* m = make_people(&block, people);
    state.ResumeTiming();
    for (int s = 0; s < STEPS; s++) {
      benchmark::DoNotOptimize(people_bench_step(m, people / BAND, cw.get(), &monster, s, events));
      bodies += cw->body_count;
      full += cw->body_count >= COLLWORLD_MAX_BODIES;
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
  state.counters["full_steps"] = full / (double)state.iterations();
}
BENCHMARK(BM_PeopleStep)->Arg(150)->Arg(300)->Arg(600)->Arg(1200)->Arg(2400)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
