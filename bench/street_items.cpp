// Hidden items and parade speed, stepped as the world step does it, 300 steps of 1/30 s each.
// Items: ten buildings of 12 storeys and 4 columns filled at a rate of 0.5 with the sample's
// items; every step one more window breaks (its item comes out) and the item actors are
// updated and their events drained. Parade: 24 balloons, 8 carts on their stands and 16 bikers
// with four monsters walking through them; every step the collision rebuild registers their
// bodies, the parade is updated, one blow lands among them and the events are drained.
// Reports microseconds per step ("us_per_step").
#include "common/rng.h"
#include "street/edibles.h"
#include "street/parade.h"
#include "tests/forge/forge_edibles.h"
#include "tests/forge/forge_parade.h"
#include "tests/forge/forge_people.h"
#include "tests/forge/forge_props_file.h"
#include "world/collision.h"
#include "world/module_views.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int STEPS = 300;
constexpr float STEP = 1.0f / 30.0f;
constexpr int BUILDINGS = 10, STOREYS = 12, COLUMNS = 4;

// The context behind the host callbacks. Both benchmarks look up property sets in file; levels is
// the state of the windows by building, storey and column, and the items benchmark alone uses it.
struct Block {
  std::unique_ptr<ForgePropsFile> file;
  int levels[BUILDINGS][STOREYS][COLUMNS] = {};
};

// Lookup callback for both managers. It goes by name alone and ignores the unnamed string
// argument; ctx must be the Block whose file is already open.
PropertySet* find(PropertySet* out, void* ctx, const char*, const char* name) {
  *out = props_find_set_by_name(&static_cast<Block*>(ctx)->file->pd, name);
  return out;
}

// Guards the array access in cell_kind and bounds the grid for cell_position, so both callbacks
// agree on which cells exist.
bool inside(int32_t b, int32_t row, int32_t column) {
  return b >= 0 && b < BUILDINGS && row >= 0 && row < STOREYS && column >= 0 && column < COLUMNS;
}

// Gives -1 for a cell outside the grid, 0 for an untouched window and 2 for one the step loop has
// broken.
int32_t cell_kind(void* ctx, int32_t b, int32_t row, int32_t column) {
  return inside(b, row, column) ? static_cast<Block*>(ctx)->levels[b][row][column] : -1;
}

// Returns 0 and leaves out untouched when the cell does not exist. Otherwise buildings stand 30
// apart, columns 5 and storeys 3: building 2, row 3, column 1 is at x = 60 + 5 + 2.5 = 67.5 and z
// = 1.5 + 9 = 10.5.
int32_t cell_position(void*, int32_t b, int32_t row, int32_t column, Vec3* out) {
  if (!inside(b, row, column)) return 0;
  *out = vec3(30.0f * (float)b + 5.0f * (float)column + 2.5f, 2.5f, 1.5f + 3.0f * (float)row);
  return 1;
}

void BM_EdiblesStep(benchmark::State& state) {
  Block block;
  ForgeProps fp;
  const int def = forge_props_add_set(&fp, "Block");
  forge_sample_items(&fp);
  forge_edibles_set(&fp, def, "BlockEdibles", 0.5f,
                    {{"Edible_Burger", 3.0f, 0}, {"Hazard_Fire", 1.0f, 0}, {FORGE_SAMPLE_POWERUP, 1.0f, 0}});
  block.file = forge_props_open(fp);
  // The manager gets a pointer to block as its context, so block must outlive it; here it lasts
  // for the whole benchmark.
  const EdiblesHostOps ops{find, cell_kind, cell_position, nullptr, nullptr, &block};
  EdibleEvent events[32];
  double drained = 0.0, actors = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    // Seeding again before the fill gives each iteration the same random start, so the iterations
    // are comparable.
    rng_set_seed(RNG_START_STATE);
    rng_additive_seed(12345);
    // The previous iteration left 300 cells at 2, and they must be whole again before the
    // buildings are filled.
    std::memset(block.levels, 0, sizeof block.levels);
    EdiblesManager* m = edibles_new(&ops);
    edibles_load(m, props_find_set_by_name(&block.file->pd, "Block"));
    for (int b = 0; b < BUILDINGS; b++) edibles_fill_building(m, b, PropertySet{}, PropertySet{}, COLUMNS, STOREYS);
    state.ResumeTiming();
    for (int s = 0; s < STEPS; s++) {
      // There are 10 * 12 * 4 = 480 cells, and 7 shares no factor with 480, so the 300 steps hit
      // 300 different windows. Step 100 gives k = 700 % 480 = 220: building 4, row 7, column 0.
      const int k = (s * 7) % (BUILDINGS * STOREYS * COLUMNS);
      const int b = k / (STOREYS * COLUMNS), row = k / COLUMNS % STOREYS, column = k % COLUMNS;
      // The cell's new state is stored before the manager is told, so that cell_kind already
      // answers 2 if it is asked during the call.
      block.levels[b][row][column] = 2;
      powerup_on_cell_damaged(m, b, row, column, 2, 1);
      powerup_update(m, STEP);
      // Pops up to 32 events at a time until a call returns none, so no events pile up into the
      // next step.
      for (int n; (n = edibles_pop_events(m, events, 32)) > 0;) drained += n;
    }
    state.PauseTiming();
    // Counted after the last step and before the manager is freed, so "actors" is the average
    // number left at the end of a run.
    actors += edibles_actor_count(m);
    edibles_free(m);
    state.ResumeTiming();
  }
  // The inverted rate is time divided by this value, and the division by 1e6 turns seconds into
  // microseconds: 300 steps in 3 ms give 0.003 / 0.0003 = 10.
  state.counters["us_per_step"] = benchmark::Counter((double)state.iterations() * STEPS / 1e6,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["events_per_step"] = drained / ((double)state.iterations() * STEPS);
  state.counters["actors"] = actors / (double)state.iterations();
}
BENCHMARK(BM_EdiblesStep)->Unit(benchmark::kMillisecond);

void BM_ParadeStep(benchmark::State& state) {
  Block block;
  ForgeProps fp;
  const int def = forge_props_add_set(&fp, "Block");
  forge_sample_parade_templates(&fp);
  // Balloons, carts and bikers form three rows along x, all starting at -60, at y = -12, -18 and
  // -24. The monsters walk at y = -15, between the balloons and the carts.
  for (int i = 0; i < 24; i++)
    forge_parade_row(&fp, def, "ObjectInstance|", "Balloon" + std::to_string(i), "SampleBalloon",
                     {-60.0f + 5.0f * (float)i, -12.0f, 14.0f}, 0.0f);
  for (int i = 0; i < 8; i++)
    forge_parade_row(&fp, def, "ObjectInstance|", "Cart" + std::to_string(i), "SampleCart",
                     {-60.0f + 15.0f * (float)i, -18.0f, 0.0f}, 0.0f);
  for (int i = 0; i < 16; i++) {
    ForgeActor biker;
    biker.row = "Biker" + std::to_string(i);
    biker.name = "SampleBiker";
    biker.at[0] = -60.0f + 7.5f * (float)i;
    biker.at[1] = -24.0f;
    forge_actor_instance(&fp, def, biker);
  }
  block.file = forge_props_open(fp);
  const ParadeHostOps ops{find, nullptr, nullptr, nullptr, nullptr, &block};
  // One collision world serves every iteration; it is emptied at the start of each step and
  // destroyed when the benchmark ends.
  std::unique_ptr<CollisionWorld, void (*)(CollisionWorld*)> cw(collworld_create(), collworld_destroy);
  ModuleMonsterView monsters[4];
  ParadeEvent events[32];
  double drained = 0.0, objects = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    rng_set_seed(RNG_START_STATE);
    sim_set_step_time(STEP);
    ParadeManager* m = parade_new(&ops);
    parade_set_flow_state(m, 6);
    parade_load(m, props_find_set_by_name(&block.file->pd, "Block"));
    // Only the positions are written in the step loop, so the other fields of the monster views
    // stay zero throughout.
    std::memset(monsters, 0, sizeof monsters);
    state.ResumeTiming();
    for (int s = 0; s < STEPS; s++) {
      // The order matters: the old bodies are cleared, the parade's current ones registered and
      // the world finished before it is handed to the parade for the update.
      collworld_clear(cw.get(), -1.0f);
      parade_register_bodies(m, cw.get());
      collworld_finish(cw.get());
      parade_set_physics_world(m, cw.get());
      // The monsters walk in file 10 apart and advance 0.4 per step: at step 150 the third one is
      // at x = -60 + 60 + 20 = 20.
      for (int k = 0; k < 4; k++)
        monsters[k].position = vec3(-60.0f + 120.0f * (float)s / (float)STEPS + 10.0f * (float)k, -15.0f, 0.0f);
      parade_update(m, STEP, monsters, 4, monsters[0].position.x);
      // The count is read anew every step, so the index stays in range if the number of objects
      // changes.
      const ParadeObject* target = parade_get_const(m, (s * 7) % parade_count(m));
      // A copy, so the blow's centre stays fixed even if the blow moves the object it was taken
      // from.
      const Vec3 centre = target->position;
      // The four monsters strike in turn, and the step number passed last differs for every blow
      // of a run.
      parade_apply_blow(m, s % 4, &centre, 2.0f, (uint32_t)s);
      for (int n; (n = parade_pop_events(m, events, 32)) > 0;) drained += n;
    }
    state.PauseTiming();
    objects += parade_count(m);
    parade_free(m);
    state.ResumeTiming();
  }
  state.counters["us_per_step"] = benchmark::Counter((double)state.iterations() * STEPS / 1e6,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["events_per_step"] = drained / ((double)state.iterations() * STEPS);
  state.counters["objects"] = objects / (double)state.iterations();
}
BENCHMARK(BM_ParadeStep)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
