// Street-object speed: 32 to 256 street objects (256 fills every record) of the kinds that move
// or react every step (plain props that sway at a touch, signs, roof items, merry-go-rounds,
// cranes and forklifts), stepped as the world step does it: the collision rebuild registers
// their bodies, a monster's 16 body spheres touch them, the update runs, blows land among them
// and the events are drained. Every size does the same work per object: the objects stand in
// rows of 32, alike kind for kind, laid out one behind the other with room between them, so
// the area grows with the count; each row takes a blow every 8 steps at the same places, so the
// same share of objects is hit at every size; and the one monster walks along the first row at
// every size, so the work of its touches is the same but for the objects each touch looks
// through. Reports microseconds per world step ("us_per_step") and per object ("us_per_object").
#include "common/rng.h"
#include "street/street_objects.h"
#include "tests/forge/forge_props_file.h"
#include "tests/forge/forge_street.h"
#include "world/collision.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int STEPS = 300;
constexpr int SPHERES = 16;
constexpr float STEP = 1.0f / 30.0f;
constexpr int ROW = 32;              // objects in a row
constexpr float ROW_PITCH = 12.0f;   // from one row to the next
constexpr int BLOW_EVERY = 8;        // steps between the blows on one row

struct Block {
  std::unique_ptr<ForgePropsFile> file;
  std::vector<PropertySet> sets;
};

void set_number(ForgeStreetObject* o, const std::string& key, float v) {
  for (auto& n : o->numbers)
    if (n.first == key) {
      n.second = v;
      return;
    }
  o->numbers.push_back({key, v});
}

Block make_block() {
  ForgeProps fp;
  const int kinds[] = {FORGE_STREET_PLAIN, FORGE_STREET_SIGN, FORGE_STREET_ROOF_ITEM, FORGE_STREET_MERRY_GO_ROUND,
                       FORGE_STREET_CRANE, FORGE_STREET_FORKLIFT};
  std::vector<std::string> names;
  for (int k : kinds) {
    ForgeStreetObject o = forge_street_object_of_kind(k, "Kind" + std::to_string(k));
    // They stand through the whole run: many hits to break, and the props sway at a touch.
    for (const char* key : {"NumHits", "Hits", "HitPoints"}) set_number(&o, key, 1e6f);
    if (k == FORGE_STREET_PLAIN) set_number(&o, "IsSwaying", 1.0f);
    forge_street_object(&fp, o);
    names.push_back(o.name);
  }
  Block b;
  b.file = forge_props_open(fp);
  for (const std::string& n : names) b.sets.push_back(props_find_set_by_name(&b.file->pd, n.c_str()));
  return b;
}

StreetObjectManager* make_objects(const Block& b, int objects) {
  rng_set_seed(RNG_START_STATE);
  sim_set_step_time(STEP);
  StreetObjectManager* m = streetobj_new(nullptr);
  for (int i = 0; i < objects; i++) {
    Mat4 p;
    mat4_from_z_rotation(&p, -50.0f + 100.0f * (float)(i % ROW) / (float)ROW, -30.0f - (float)(i / ROW) * ROW_PITCH,
                         0.0f, 0.0f);
    streetobj_spawn(m, b.sets[(size_t)(i % ROW) % b.sets.size()], PropertySet{}, &p, -1, 0);
  }
  const StreetBuildingInfo building = {{-60.0f, 10.0f, 0.0f}, {60.0f, 20.0f, 30.0f}, 0};
  streetobj_assign_buildings(m, &building, 1);
  streetobj_start_effects(m);
  return m;
}

// One world step of the street objects: the monster touches the first row, and the rows whose
// turn it is take a blow each, on the object of the row that the row's own blows pick in turn.
__attribute__((noinline)) int street_objects_bench_step(StreetObjectManager* m, int objects, CollisionWorld* cw,
                                                        StreetMonsterInfo* monster, int s, StreetEvent* events) {
  collworld_clear(cw, -1.0f);
  streetobj_register_bodies(m, cw);
  monster->position[0] = -45.0f + 90.0f * (float)s / (float)STEPS;
  monster->position[1] = -34.0f + 8.0f * (float)(s % 60) / 60.0f;
  float spheres[SPHERES][4];
  for (int k = 0; k < SPHERES; k++) {
    spheres[k][0] = monster->position[0] + (float)(k % 4) - 1.5f;
    spheres[k][1] = monster->position[1];
    spheres[k][2] = 1.0f + (float)(k / 4) * 2.0f;
    spheres[k][3] = 1.0f;
  }
  streetobj_touch(m, 0, monster, spheres, SPHERES);
  streetobj_update(m, STEP, monster, 1, nullptr, 0);
  for (int row = s % BLOW_EVERY; row < objects / ROW; row += BLOW_EVERY) {
    const StreetObject* target = streetobj_get(m, row * ROW + (s / BLOW_EVERY * 7) % ROW);
    const Vec3 fist = vec3(target->matrix.m[12], target->matrix.m[13], 1.0f);
    streetobj_apply_blow(m, 0, monster, &fist, 2.0f, 10.0f, s);
  }
  int drained = 0;
  for (int n; (n = streetobj_pop_events(m, events, 64)) > 0;) drained += n;
  return drained;
}

void BM_StreetObjectsStep(benchmark::State& state) {
  const Block block = make_block();
  std::unique_ptr<CollisionWorld, void (*)(CollisionWorld*)> cw(collworld_create(), collworld_destroy);
  StreetEvent events[64];
  StreetMonsterInfo monster = {{0.0f, -20.0f, 0.0f}, 0.0f, "Ground_Punch"};
  const int objects = (int)state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    StreetObjectManager* m = make_objects(block, objects);
    state.ResumeTiming();
    for (int s = 0; s < STEPS; s++) benchmark::DoNotOptimize(street_objects_bench_step(m, objects, cw.get(), &monster, s, events));
    state.PauseTiming();
    streetobj_free(m);
    state.ResumeTiming();
  }
  // Steps per second inverted, scaled so that the counter reads in microseconds.
  state.counters["us_per_step"] = benchmark::Counter((double)state.iterations() * STEPS / 1e6,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["us_per_object"] = benchmark::Counter((double)state.iterations() * STEPS * objects / 1e6,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StreetObjectsStep)->Arg(32)->Arg(64)->Arg(128)->Arg(STREETOBJ_MAX_OBJECTS)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
