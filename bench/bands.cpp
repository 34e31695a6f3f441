// A marching band's arrival: a band template naming 1,000 or 9,999 members (one member set),
// added to an empty people module and stepped until the band has arrived and its members set
// off. Reports processor microseconds per member on the main thread ("us_per_member"): the
// same at both sizes when the set-up grows linearly with the band.
#include "common/rng.h"
#include "street/people.h"
#include "tests/forge/forge_people.h"
#include "tests/forge/forge_props_file.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

double thread_seconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

struct BandFile {
  std::unique_ptr<ForgePropsFile> file;
  PropertySet band{};
};

PropertySet* find(PropertySet* out, void* user, const char* name) {
  *out = props_find_set_by_name(&static_cast<BandFile*>(user)->file->pd, name);
  return out;
}

BandFile make_band(int members) {
  ForgeProps fp;
  forge_person(&fp, forge_person_of_kind(FORGE_PERSON_BAND, "Member"));
  forge_band_template(&fp, "Band", std::vector<std::string>((size_t)members, "Member"), "");
  BandFile b;
  b.file = forge_props_open(fp);
  b.band = props_find_set_by_name(&b.file->pd, "Band");
  return b;
}

void BM_BandArrives(benchmark::State& state) {
  const int members = (int)state.range(0);
  BandFile band = make_band(members);
  sim_set_step_time(1.0f / 30.0f);
  const float at[3] = {10.0f, -6.0f, 0.0f};
  double cpu = 0.0;
  int64_t arrivals = 0;
  for (auto _ : state) {
    state.PauseTiming();
    rng_set_seed(RNG_START_STATE);
    People* m = people_new(nullptr, nullptr);
    people_set_props_lookup(m, find, &band);
    people_set_flow_state(m, 6);
    people_add_band(m, band.band, at);
    people_update(m, 0.2f, nullptr, 0);
    state.ResumeTiming();
    const double t0 = thread_seconds();
    people_update(m, 0.1f, nullptr, 0);  // the band arrives
    cpu += thread_seconds() - t0;
    arrivals++;
    state.PauseTiming();
    if (people_count(m) != members) state.SkipWithError("the band did not arrive whole");
    people_free(m);
    state.ResumeTiming();
  }
  state.counters["us_per_member"] = arrivals > 0 ? 1e6 * cpu / ((double)arrivals * members) : 0.0;
}
BENCHMARK(BM_BandArrives)->Arg(1000)->Arg(9999)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
