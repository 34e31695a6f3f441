// AI objects and bosses speed: a full pool of 48 objects flying keyed paths, each with two
// turret weapons aiming at a monster, four monsters with body spheres, 16 trigger boxes on the
// buildings and 64 trigger touches per step, stepped as the world step does it: the collision
// rebuild registers the bodies, ai_update runs with the step's monsters and buildings, and the
// events are drained in batches of 64. Reports the time per step ("per_step").
#include "common/rng.h"
#include "military/ai_events.h"
#include "military/ai_level.h"
#include "military/ai_objects.h"
#include "military/ai_props.h"
#include "military/ai_update.h"
#include "tests/forge/forge_bosses.h"
#include "tests/forge/forge_props_file.h"
#include "world/collision.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace {

constexpr int OBJECTS = AI_MAX_OBJECTS;
constexpr int BUILDINGS = 16;
constexpr int TOUCHES = 64;
// 300 steps of 1/30 s make ten simulated seconds per iteration. The monsters' sweep below also
// divides by this count, so each monster runs through its whole range once per iteration.
constexpr int STEPS = 300;
constexpr float STEP = 1.0f / 30.0f;

// Owns the forged props file. The callbacks reach it through the `ctx` pointer, so the value must
// outlive every AiManager made with it.
struct Data {
  std::unique_ptr<ForgePropsFile> file;
};

// Ignores its third argument, so every lookup lands in the one forged file whatever the caller
// asks for.
PropertySet* find(PropertySet* out, void* ctx, const char*, const char* name) {
  *out = props_find_set_by_name(&static_cast<Data*>(ctx)->file->pd, name);
  return out;
}

// Sets only a name, eight rounds and a range. A set without a WeaponName makes it return 0.
int32_t load_weapon(void*, Weapon* w, PropertySet set) {
  w->name = props_find_string(set, "WeaponName");
  w->ammo = w->ammo_left = 8;
  w->max_firing_range = 80.0f;
  return w->name != nullptr;
}

// Each permitted call spends one round. Once none are left, the next call refills the magazine
// instead of firing, permitted or not: calls 1 to 8 take `ammo_left` from 8 to 0 and call 9 puts
// it back to 8. The guns thus keep working through all the steps.
void fire(void*, Weapon* w, int32_t may_fire, const float*, const float*, const Mat4*, int32_t, float, uint32_t) {
  if (may_fire && w->ammo_left > 0) w->ammo_left--;
  else if (w->ammo_left <= 0) w->ammo_left = w->ammo;
}

Data make_data() {
  ForgeProps fp;
  const int craft = forge_boss_template(&fp, {"Craft", "Boss_Blimp_Ambient.bsf", "crate", {{"NumTrips", 1000}},
                                              {}, {{"CollisionBox", {-3, -3, -1, 3, 3, 1}}}});
  // Both weapons go into a single cluster, so they share one turret and its Turret and Barrel
  // nodes.
  ForgeBossWeaponCluster cluster;
  cluster.turret_numbers = {{"RotationRate", 2.0f}, {"ElevationRate", 1.0f}};
  cluster.turret_texts = {{"RotationControlNode", "Turret"}, {"ElevationControlNode", "Barrel"}};
  cluster.weapons = {{"Gun", {}, {}}, {"Cannon", {}, {}}};
  forge_boss_weapon_system(&fp, craft, "CraftGuns", {cluster});
  // The names "BuildingSet" and "Barrier" are looked up again in BM_BossesStep, so they must
  // change in both places.
  const int building = forge_props_add_set(&fp, "BuildingSet");
  forge_volume_trigger(&fp, building, "Barrier", {0, 0, 5}, {4, 4, 4}, 0.0f, 0.0f, "NewYork::BlimpBarrierFire", "Zap");
  Data d;
  d.file = forge_props_open(fp);
  return d;
}

void BM_BossesStep(benchmark::State& state) {
  Data data = make_data();
  std::unique_ptr<CollisionWorld, void (*)(CollisionWorld*)> cw(collworld_create(), collworld_destroy);
  AiMonsterInfo monsters[4] = {};
  // The monsters hold pointers into this array, so it has to live as long as they are used.
  float spheres[4][3][4];
  AiBuildingInfo buildings[BUILDINGS] = {};
  for (int b = 0; b < BUILDINGS; b++) {
    // The boxes stand in a row with gaps of 2: the first spans x -80 to -72, the last 70 to 78.
    const float x = -80.0f + 10.0f * (float)b;
    buildings[b].box_min = vec3(x, 0.0f, 0.0f);
    buildings[b].box_max = vec3(x + 8.0f, 10.0f, 19.5f);
    buildings[b].centre = vec3(x + 4.0f, 5.0f, 9.75f);
    buildings[b].floors = 4;
    buildings[b].front_columns = 2;
    buildings[b].present = 1;
    buildings[b].health_ratio = 1.0f;
    buildings[b].set = props_find_set_by_name(&data.file->pd, "BuildingSet");
  }
  AiEvent events[64];
  for (auto _ : state) {
    state.PauseTiming();
    // Reseeding gives every iteration the same random sequence, so their times can be compared.
    rng_set_seed(RNG_START_STATE);
    AiHostOps ops{};
    ops.find_set_in_file = find;
    ops.load_weapon = load_weapon;
    ops.fire_weapon = fire;
    ops.ctx = &data;
    AiManager* ai = ai_create(&ops);
    ai->buildings = buildings;
    ai->building_count = BUILDINGS;
    for (int b = 0; b < BUILDINGS; b++) ai_volume_trigger_load(ai, b, "Barrier");
    const PropertySet craft = props_find_set_by_name(&data.file->pd, "Craft");
    for (int i = 0; i < OBJECTS; i++) {
      // Two columns at x 20 and -20, in layers of twelve: object 47 starts at (-20, 64, 48).
      const Vec3 at = vec3(i % 2 ? -20.0f : 20.0f, 20.0f + (float)(i % 12) * 4.0f, 30.0f + (float)(i / 12) * 6.0f);
      ai_create_object(ai, "Craft", craft, PropertySet{}, &at)->setup_pending = 1;
    }
    state.ResumeTiming();
    for (int s = 0; s < STEPS; s++) {
      for (int m = 0; m < 4; m++) {
        // Each monster runs 37 steps ahead of the one before and jumps back to -40 at the end of
        // its sweep. At step 0 monster 1 is at about -30.1.
        const float x = -40.0f + 80.0f * (float)((s + 37 * m) % STEPS) / (float)STEPS;
        monsters[m].position = vec3(x, -5.0f + 3.0f * (float)m, 0.0f);
        monsters[m].aim_point = vec3(x, monsters[m].position.y, 6.0f);
        for (int k = 0; k < 3; k++) {
          spheres[m][k][0] = x;
          spheres[m][k][1] = monsters[m].position.y;
          // Centres at heights 2, 5 and 8 with radius 2 overlap into a column from 0 to 10.
          spheres[m][k][2] = 2.0f + 3.0f * (float)k;
          spheres[m][k][3] = 2.0f;
        }
        monsters[m].spheres = spheres[m];
        monsters[m].sphere_count = 3;
      }
      // Emptied before registering, or the bodies of earlier steps would pile up.
      collworld_clear(cw.get(), -1.0f);
      ai_register_bodies(ai, cw.get());
      // As 4 divides 16, building b is always paired with monster b % 4, and the same 16 pairs
      // come round four times.
      for (int t = 0; t < TOUCHES; t++) ai_push_hit_request(ai, t % BUILDINGS, t % 4, vec3(0, 0, 1));
      ai_update(ai, STEP, monsters, 4, buildings, BUILDINGS);
      // Runs after the update, so the choice counts from the next step on. With all 48 objects
      // present, each monster is the target of twelve.
      for (int i = 0; i < ai_object_count(ai); i++) ai_get_object(ai, i)->target_monster = i % 4;
      while (ai_drain_events(ai, events, 64) > 0) benchmark::DoNotOptimize(events[0].kind);
    }
    state.PauseTiming();
    ai_destroy(ai);
    state.ResumeTiming();
  }
  // Seconds per step, shown in the reader's unit (e.g. "16.0us").
  state.counters["per_step"] = benchmark::Counter((double)state.iterations() * STEPS,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BossesStep)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
