// Block set-up and the world step on the sample city, with recording doubles in place of the
// modules that are not part of the program: the order of the step, the seeding of a new
// level and of a continued block, the same draws from the same seeds, and a block set up
// again and again without leaving anything behind.
#include "app/game_record.h"
#include "common/rng.h"
#include "app/session.h"
#include "data/bundle.h"
#include "render/fx/effect_library.h"
#include "render/fx/effect_manager.h"
#include "tests/forge/forge_city.h"
#include "tests/forge/forge_effects.h"
#include "tests/forge/forge_io.h"
#include "world/block_setup.h"
#include "world/world.h"
#include "world/world_files.h"
#include "world/world_scene.h"
#include "world/world_services.h"
#include "world/world_step.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Each call of a double appends its name; the monster step and the dispatcher also draw from
// the shared generator, as the real modules do, so the draws' order is visible.
struct Recorder {
  std::vector<std::string> calls;
  std::vector<float> draws;
};
Recorder* rec(void* user) { return (Recorder*)user; }

void install_doubles(Recorder* r) {
  WorldServices s{};
  s.user = r;
  s.collision_clear = [](void* u) { rec(u)->calls.push_back("collision_clear"); };
  s.collision_add_monster = [](void* u, MonsterSlot* slot) {
    rec(u)->calls.push_back("collision_monster" + std::to_string(slot->player_index));
  };
  s.collision_add_module_bodies = [](void* u) { rec(u)->calls.push_back("collision_modules"); };
  s.collision_finish = [](void* u) { rec(u)->calls.push_back("collision_finish"); };
  s.feet_suppress = [](void* u, int) { rec(u)->calls.push_back("feet"); };
  s.bots_update_perception = [](void* u) { rec(u)->calls.push_back("bots"); };
  s.reveal_walk_update = [](void* u, float) { rec(u)->calls.push_back("reveal"); };
  s.monster_step = [](void* u, MonsterSlot* slot, float, int pass) {
    rec(u)->calls.push_back("monster" + std::to_string(slot->player_index) + "/" + std::to_string(pass));
    rec(u)->draws.push_back(rng_next_float());
  };
  s.people_step = [](void* u, float) { rec(u)->calls.push_back("people"); };
  s.buildings_update = [](void* u, WorldScene*, float) { rec(u)->calls.push_back("buildings"); };
  s.monster_weapons_step = [](void* u, float) { rec(u)->calls.push_back("weapons"); };
  s.street_step = [](void* u, float) { rec(u)->calls.push_back("street"); };
  s.dispatch_events = [](void* u, float) {
    rec(u)->calls.push_back("dispatch");
    rec(u)->draws.push_back((float)(rng_additive_next() & 0xFFFF));
  };
  s.object_sounds_follow = [](void* u) { rec(u)->calls.push_back("sounds"); };
  s.building_debris_drop = [](void* u) { rec(u)->calls.push_back("debris"); };
  s.monster_effects_step = [](void* u, MonsterSlot* slot, float) {
    rec(u)->calls.push_back("effects" + std::to_string(slot->player_index));
  };
  s.camera_shakes_tick = [](void* u, float) { rec(u)->calls.push_back("shakes"); };
  s.pause_tick_overlay = [](void* u, float) { rec(u)->calls.push_back("overlay"); };
  s.upgrade_step = [](void* u, float) { rec(u)->calls.push_back("upgrade"); };
  s.monster_blows = [](void* u, float) { rec(u)->calls.push_back("blows"); };
  s.cameras_update = [](void* u, float, float) { rec(u)->calls.push_back("cameras"); };
  g_world_services = s;
}

class WorldStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(&g_game, 0, sizeof g_game);
    g_world_services = WorldServices{};
    g_world_step = WorldStepState{};
    dir = forge_temp_dir("worldstep");
    std::vector<ForgeArchiveFile> files;
    forge_sample_city(&files);
    ASSERT_EQ(forge_open_archive(dir, files, {}, &g_game.archive), 0);
    g_game.previous_block = -1;
    g_game.block_change_request = -1;
    sim_set_step_time(1.0f / 30.0f);
  }
  void TearDown() override {
    g_world_services = WorldServices{};
    if (g_game.world_exists) world_destroy(&g_game.world_scene);
    world_files_close(g_game.city_files);
    archive_close(&g_game.archive);
    std::memset(&g_game, 0, sizeof g_game);
    forge_remove_tree(dir);
  }
  // Two players (no monsters exist) and the city's first block, with the given seeds.
  void start(uint32_t seed_a, uint32_t seed_b) {
    const int monsters[4] = {-1, -1, -1, -1};
    session_setup_players(&g_game, 2, 0, monsters);
    g_game.game_seeds[0] = seed_a;
    g_game.game_seeds[1] = seed_b;
    ASSERT_EQ(session_load_city(&g_game, 0, 0, -1), 0);
  }
  std::string dir;
};

TEST_F(WorldStepTest, StepsRunInTheirFixedOrder) {
  Recorder r;
  start(7, 9);
  install_doubles(&r);
  const std::vector<std::string> one_step = {
      "feet",            "collision_clear", "collision_monster0", "collision_monster1", "collision_modules",
      "collision_finish", "bots",              "monster0/1",         "monster1/1",        "monster0/0",
      "monster1/0",      "buildings",          "weapons",            "street",            "dispatch",
      "sounds",          "effects0",           "effects1",           "shakes",            "overlay",
      "upgrade",         "blows",              "cameras"};
  for (int frame = 0; frame < 50; frame++) {
    r.calls.clear();
    world_step(1.0f / 30.0f, 0.75f);
    ASSERT_EQ(r.calls, one_step) << "frame " << frame;
  }
  // Fifty steps of 1/30 s: the world time and the clock both advanced by them.
  EXPECT_NEAR(g_game.world_time, 50.0f / 30.0f, 1e-4f);
  EXPECT_NEAR(g_game.world_scene.world_clock, 50.0f / 30.0f, 1e-4f);
  EXPECT_EQ(g_world_step.previous_valid, 1);
  EXPECT_FLOAT_EQ(g_world_step.previous_positions[1][0], 8.5f);
  EXPECT_FLOAT_EQ(g_world_step.players_centre_x, 0.0f);  // no monster is in the world

  // One player: no blows between monsters.
  g_game.player_count = 1;
  r.calls.clear();
  world_step(1.0f / 30.0f, 0.75f);
  EXPECT_EQ(std::count(r.calls.begin(), r.calls.end(), "blows"), 0);
  EXPECT_EQ(std::count(r.calls.begin(), r.calls.end(), "monster1/0"), 0);
}

TEST_F(WorldStepTest, SetUpHandsEachSlotAndTheCameraTuningOn) {
  static std::vector<std::string> calls;
  calls.clear();
  WorldServices s{};
  s.monster_set_up = [](void*, MonsterSlot* slot, int continuing) {
    calls.push_back("monster" + std::to_string(slot->player_index) + (continuing ? "+" : ""));
  };
  s.cameras_set_up = [](void*, PropertySet tuning, int continuing) {
    calls.push_back("cameras " + std::to_string((int)props_find_float(tuning, "FieldOfView", -1.0f)) +
                    (continuing ? "+" : ""));
  };
  g_world_services = s;
  start(5, 6);
  EXPECT_EQ(calls, (std::vector<std::string>{"monster0", "monster1", "cameras 55"}));
  calls.clear();
  g_game.restart_flag = 1;
  world_setup_block();
  EXPECT_EQ(calls, (std::vector<std::string>{"monster0+", "monster1+", "cameras 55+"}));
}

TEST_F(WorldStepTest, NewLevelSeedsAndContinuedBlockDrawsNothing) {
  start(0, 0);
  // A first seed of 0 plays the default seed; the three set-up draws after the set-up seed
  // are the same at every level start.
  EXPECT_EQ(*rng_seed_ptr(), DEFAULT_GAME_SEED);
  EXPECT_NEAR(g_game.countdown_timer, 8.13542f, 1e-4f);
  EXPECT_NEAR(g_game.hidden_vehicle_x, -59.8596f, 1e-3f);
  EXPECT_EQ(g_game.world_loaded, 1);

  for (int i = 0; i < 100; i++) world_step(0.1f, 0.75f);
  uint32_t state = *rng_seed_ptr();
  int32_t ai, aj, asum, bi, bj, bsum;
  rng_additive_state(&ai, &aj, &asum);
  float timer = g_game.countdown_timer, vehicle_x = g_game.hidden_vehicle_x;

  // The next block of the level: no reseeding and no set-up draws.
  g_game.restart_flag = 1;
  g_game.previous_block = 0;
  g_game.current_block = 1;
  world_setup_block();
  g_game.restart_flag = 0;
  g_game.previous_block = -1;
  EXPECT_EQ(*rng_seed_ptr(), state);
  rng_additive_state(&bi, &bj, &bsum);
  EXPECT_EQ(ai, bi);
  EXPECT_EQ(aj, bj);
  EXPECT_EQ(asum, bsum);
  EXPECT_EQ(g_game.countdown_timer, timer);
  EXPECT_EQ(g_game.hidden_vehicle_x, vehicle_x);
  EXPECT_EQ(g_game.world_loaded, 1);

  // A step of 0 draws nothing; the countdown keeps its remainder between steps.
  state = *rng_seed_ptr();
  world_step(0.0f, 0.75f);
  EXPECT_EQ(*rng_seed_ptr(), state);
}

TEST_F(WorldStepTest, SameSeedsDrawTheSameNumbers) {
  auto run = [&](uint32_t a, uint32_t b) {
    Recorder r;
    start(a, b);
    install_doubles(&r);
    for (int i = 0; i < 200; i++) world_step(i % 3 == 0 ? 0.1f : 1.0f / 60.0f, 0.75f);
    g_world_services = WorldServices{};
    return r.draws;
  };
  std::vector<float> first = run(1234, 5678);
  std::vector<float> second = run(1234, 5678);
  std::vector<float> other = run(1235, 5678);
  ASSERT_EQ(first.size(), 200u * 5u);
  EXPECT_EQ(first, second);
  EXPECT_NE(first, other);
}

TEST_F(WorldStepTest, EffectQueueHoldsSixtyFourAndEmptiesEveryStep) {
  start(1, 1);
  WorldScene* scene = &g_game.world_scene;
  const float at[3] = {1, 2, 3};
  for (int i = 0; i < 65; i++) world_queue_effect(scene, "dust", at, nullptr);
  world_queue_effect(scene, nullptr, at, nullptr);
  EXPECT_EQ(scene->effect_queue_count, WORLD_MAX_QUEUED_EFFECTS);
  EXPECT_EQ(scene->effect_queue[63].building, -1);
  EXPECT_FLOAT_EQ(scene->effect_queue[63].position[2], 3.0f);
  world_step(1.0f / 30.0f, 0.75f);  // no effect manager: the entries are dropped
  EXPECT_EQ(scene->effect_queue_count, 0);
}

// The sample effects with a real effect manager.
struct SampleEffects {
  Bundle bundle = {};
  EffectLibrary* lib = nullptr;
  EffectManager* manager = nullptr;
  SampleEffects() {
    std::vector<std::string> dict = forge_fx_dictionary();
    ForgeBundle fb;
    forge_bundle_init(&fb, 0);
    forge_fx_add_sample_effects(&fb, dict);
    ForgeBytes file = forge_bundle_build(&fb);
    uint8_t* buf = forge_bundle_malloc(file);
    if (bundle_open(&bundle, buf, (uint32_t)file.size()) != 0) free(buf);
    ForgeBytes elf = forge_fx_boot_elf(dict);
    const Bundle* list[1] = {&bundle};
    lib = fxlib_load_boot(elf.data(), elf.size(), list, 1);
    manager = fx_runtime_new(lib);
  }
  ~SampleEffects() {
    fx_free(manager);
    fxlib_free(lib);
    bundle_close(&bundle);
  }
};

TEST_F(WorldStepTest, QueuedEffectsAndWeatherStartWithAManager) {
  SampleEffects fx;
  ASSERT_NE(fx.manager, nullptr);
  g_game.effect_manager = fx.manager;
  start(1, 2);
  static std::vector<int> handles;
  static std::vector<std::string> names;
  handles.clear();
  names.clear();
  WorldServices s{};
  s.building_cell_add_debris = [](void*, const QueuedEffect* e, int h) {
    names.push_back(e->name);
    handles.push_back(h);
  };
  g_world_services = s;

  WorldScene* scene = &g_game.world_scene;
  const float at[3] = {0, 10, 0};
  world_queue_effect(scene, "smoke_puff", at, nullptr);
  world_queue_effect(scene, "no_such_effect", at, nullptr);
  world_queue_effect(scene, "dust_burst", at, nullptr);
  // A count beyond the four names the scene holds: only those four start, and they are kept
  // when the block is left.
  for (int i = 0; i < WORLD_MAX_WEATHER; i++) scene->weather_names[i] = "smoke_puff";
  scene->weather_count = 5;
  world_step(1.0f / 30.0f, 0.75f);
  EXPECT_EQ(names, (std::vector<std::string>{"smoke_puff", "no_such_effect", "dust_burst"}));
  ASSERT_EQ(handles.size(), 3u);
  EXPECT_GE(handles[0], 0);
  EXPECT_EQ(handles[1], -1);
  EXPECT_GE(handles[2], 0);
  EXPECT_EQ(scene->effect_queue_count, 0);
  ASSERT_EQ(g_world_step.weather_count, 4);
  for (int i = 0; i < 4; i++) EXPECT_TRUE(fx_is_alive(fx.manager, g_world_step.weather[i]));
  fx_drop_block_effects(fx.manager);
  for (int i = 0; i < 4; i++) EXPECT_TRUE(fx_is_alive(fx.manager, g_world_step.weather[i]));

  // The next set-up stops them and starts the new block's weather once it has loaded.
  world_setup_block();
  EXPECT_EQ(g_world_step.weather_count, 0);
  EXPECT_EQ(g_world_step.weather_pending, 1);
  g_game.effect_manager = nullptr;
}

TEST_F(WorldStepTest, SettingUpAgainLeavesNothingBehind) {
  start(3, 4);
  const WorldScene* scene = &g_game.world_scene;
  int32_t instances = scene->instance_count, items = scene->draw_item_count, meshes = scene->mesh_count;
  ASSERT_GT(instances, 0);
  for (int i = 0; i < 5; i++) {
    world_setup_block();
    for (int k = 0; k < 3; k++) world_step(1.0f / 30.0f, 0.75f);
    EXPECT_EQ(scene->instance_count, instances);
    EXPECT_EQ(scene->draw_item_count, items);
    EXPECT_EQ(scene->mesh_count, meshes);
  }
  // Another city load replaces the files and the world; a block without a definition loads
  // nothing and leaves nothing to free.
  ASSERT_EQ(session_load_city(&g_game, 0, 1, -1), 0);
  EXPECT_EQ(g_game.current_block, 1);
  g_game.block_count = 3;
  g_game.block_names[2] = "Nowhere";
  g_game.current_block = 2;
  EXPECT_EQ(g_game.shadow_grid.enabled, 1);  // "EnableGroundShadow" defaults to on
  g_game.slots[1].shadow.ground_fade = 0.5f;
  world_setup_block();
  EXPECT_EQ(g_game.world_loaded, 0);
  EXPECT_EQ(scene->instance_count, 0);
  EXPECT_EQ(g_game.shadow_grid.enabled, 0);  // no block, no ground shadow
  EXPECT_EQ(g_game.slots[1].shadow.ground_fade, 0.0f);
  world_setup_block();  // not loaded: nothing is destroyed twice
  EXPECT_EQ(g_game.world_loaded, 0);
}

}  // namespace
