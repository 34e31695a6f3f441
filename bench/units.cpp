// Military units speed: the sample city's first block with the sample monster, its unit module
// filled to its 160 units (tanks, soldiers, gun posts, helicopters, bombers, window soldiers
// and trucks of the sample), 0 to 128 projectiles in flight (128 fills the pool) and 16 armed
// weapon slots of outside owners. The units and the slots hold their fire, so the projectiles
// in flight are exactly the ones the benchmark keeps up and every size does the same other
// work: 0 is the clean baseline, and the projectiles' cost per shot is the step less the
// baseline, divided by the shots. One step is what the world step asks of the module: its
// bodies registered in the block's collision world (rebuilt beforehand without them), the
// update with the step's views, and the event drain. The pools are topped up between steps,
// outside the timing. Reports microseconds per step ("us_per_step").
#include "app/game_record.h"
#include "bench/bench_sample_block.h"
#include "app/session.h"
#include "common/rng.h"
#include "data/archive.h"
#include "game/module_views.h"
#include "game/street_events.h"
#include "game/street_setup.h"
#include "game/world_step.h"
#include "military/unit_queries.h"
#include "military/units.h"
#include "military/units_update.h"
#include "military/weapon_slots.h"
#include "military/weapons.h"
#include "monster/monster_slot.h"
#include "tests/forge/forge_character.h"
#include "tests/forge/forge_city.h"
#include "tests/forge/forge_io.h"
#include "world/world.h"
#include "world/world_files.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr float STEP = 1.0f / 60.0f;
constexpr int SLOTS = 16;
const char* const KINDS[] = {"Tank", "Soldier", "GunPost", "Helicopter", "Bomber", "WindowSoldier", "Truck", "Soldier"};

struct SampleBlock {
  std::string dir;
  const char* names[1] = {"Bruntle"};

  int open() {
    std::memset(&g_game, 0, sizeof g_game);
    dir = forge_temp_dir("unitsbench");
    std::vector<ForgeArchiveFile> files;
    forge_sample_city(&files);
    forge_character_files(forge_sample_character("Bruntle"), 0, &files);
    if (forge_open_archive(dir, files, {}, &g_game.play.archive) != 0) return -1;
    g_game.play.character_names[0] = names[0];
    g_game.play.character_count = 1;
    g_game.play.world.left_block = -1;
    g_game.play.world.block_change_request = -1;
    g_game.play.game_camera_flag = 1;
    sim_set_step_time(STEP);
    const int monsters[4] = {0, -1, -1, -1};
    session_setup_players(&g_game, 1, 0, monsters);
    if (session_load_city(&g_game, 0, 0, -1) != 0 || !g_game.play.world.units) return -1;
    return 0;
  }

  void close() { bench_close_sample_block(dir); }
};

// Every free slot of the pool gets a unit of the sample, in turn of kind.
void fill_units(Units* units, int* next) {
  for (int tries = 0; tries < UNITS_CAPACITY; tries++) {
    bool free_slot = units_count(units) < UNITS_CAPACITY;
    for (int i = 0; i < units_count(units) && !free_slot; i++) free_slot = units_get(units, i)->state == UNIT_GONE;
    if (!free_slot) return;
    const float x = -40.0f + (float)(*next % 17) * 5.0f;
    const Vec3 at = vec3(x, -8.0f - (float)(*next % 5), 0.0f);
    if (units_spawn_named(units, KINDS[*next % 8], &at, 0.0f) < 0) return;
    *next += 1;
  }
}

// Projectiles fired across the block until the pool holds SHOTS in flight.
void fill_shots(Units* units, Weapon* gun, int* next, int shots) {
  int live = 0;
  for (int i = 0; i < shots_count(units); i++) live += shots_get(units, i)->in_use;
  for (; live < shots && live < UNITS_MAX_SHOTS; live++, (*next)++) {
    const float a = 0.37f * (float)*next;
    const Vec3 from = vec3(-40.0f + (float)(*next % 80), -20.0f, 2.0f + (float)(*next % 7));
    const Vec3 along = vec3(std::cos(a), std::sin(a) * 0.5f + 0.5f, 0.1f * std::sin(3.0f * a));
    shot_fire(units, nullptr, gun, &from, &along, *next % 3 == 0 ? 0 : -1);
  }
}

// The module's share of one world step.
__attribute__((noinline)) int units_bench_step(Game* g, Units* units) {
  units_register_collision(units, &g->world.collision);
  units_update(units, STEP, g->monster_views, g->monster_view_count, g->building_views, g->building_view_count);
  return units_drain_events(units, nullptr, UNIT_EVENT_CAPACITY);
}

void BM_UnitsStep(benchmark::State& state) {
  SampleBlock block;
  if (block.open() != 0) {
    state.SkipWithError("the sample block did not load with its units");
    block.close();
    return;
  }
  Game* g = &g_game.play;
  for (int k = 0; k < 30; k++) world_step(g, STEP, 16.0f / 9.0f);  // the start of the level
  Units* units = g->world.units;
  units_set_spawning(units, 0);
  units_set_weapons_free(units, 0);
  for (int i = 0; i < shots_count(units); i++)  // those of the start of the level
    if (shots_get(units, i)->in_use) shot_end(units, shots_get(units, i)->serial);
  int next_unit = 0, next_shot = 0;
  fill_units(units, &next_unit);
  PropertySet rifle{};
  world_files_find_set_in(&rifle, g->world.files, "Weapons", "Rifle");
  Weapon gun;
  weapon_load(units, &gun, rifle);
  gun.duration = 4.0f;
  Mat4 hand;
  mat4_identity(&hand);
  for (int k = 0; k < SLOTS; k++) {
    hand.m[12] = -30.0f + 4.0f * (float)k;
    hand.m[13] = -15.0f;
    weapon_slot_set(units, 100 + k, rifle, &hand, 0);
    weapon_slot_update(units, 100 + k, &hand, (int)collider_id(COLLIDER_PERSON, 100 + k), 0.5f, 1.0f);
  }
  int64_t steps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fill_units(units, &next_unit);
    fill_shots(units, &gun, &next_shot, (int)state.range(0));
    for (int k = 0; k < SLOTS; k++) weapon_slot_find(units, 100 + k, 0)->weapon.ammo_left = 30;
    g->world.units = nullptr;  // the block's other bodies, as the world step registers them
    world_rebuild_collision(g);
    g->world.units = units;
    game_fill_monster_views(g);
    game_fill_building_views(g);
    state.ResumeTiming();
    benchmark::DoNotOptimize(units_bench_step(g, units));
    steps++;
  }
  int live_units = 0, live_shots = 0;
  for (int i = 0; i < units_count(units); i++) live_units += units_get(units, i)->state != UNIT_GONE;
  for (int i = 0; i < shots_count(units); i++) live_shots += shots_get(units, i)->in_use;
  state.counters["units"] = live_units;
  state.counters["shots"] = live_shots;
  state.counters["us_per_step"] = benchmark::Counter((double)steps / 1e6, benchmark::Counter::kIsRate |
                                                                              benchmark::Counter::kInvert);
  block.close();
}
BENCHMARK(BM_UnitsStep)->Arg(0)->Arg(16)->Arg(32)->Arg(64)->Arg(UNITS_MAX_SHOTS)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
