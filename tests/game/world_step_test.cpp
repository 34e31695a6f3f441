// Block set-up and the world step on the sample city, watched through the world's trace hook:
// the order of the step, the seeding of a new level and of a continued block, the same draws
// from the same seeds, and a block set up again and again without leaving anything behind.
#include "app/game_record.h"
#include "game/rail_dispatch.h"
#include "game/street_events.h"
#include "game/street_setup.h"
#include "game/traffic_dispatch.h"
#include "game/unit_dispatch.h"
#include "common/rng.h"
#include "common/trace.h"
#include "app/session.h"
#include "data/bundle.h"
#include "hud/hud.h"
#include "shell/profile.h"
#include "render/fx/effect_library.h"
#include "render/fx/effect_manager.h"
#include "render/fx/particle_sim.h"
#include "tests/forge/forge_city.h"
#include "tests/forge/forge_effects.h"
#include "tests/forge/forge_io.h"
#include "game/block_setup.h"
#include "world/flow_director.h"
#include "world/world.h"
#include "world/world_files.h"
#include "world/world_scene.h"
#include "game/world_step.h"
#include "tests/common/fail_each_allocation.h"
#include "world/block_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Each stage the world runs appends its name; at the monster passes and the dispatcher the
// recorder also draws from the shared generators, as those modules do, so that the draws'
// order is visible.
struct Recorder {
  std::vector<std::string> calls;
  std::vector<float> draws;
};

void record(void* user, const char* stage) {
  Recorder* r = (Recorder*)user;
  r->calls.push_back(stage);
  if (std::strncmp(stage, "monster", 7) == 0 && std::strchr(stage, '/')) r->draws.push_back(rng_next_float());
  if (std::strcmp(stage, "dispatch") == 0) r->draws.push_back((float)(rng_additive_next() & 0xFFFF));
}

void install_recorder(Recorder* r) {
  g_game.play.world.trace = record;
  g_game.play.world.trace_user = r;
}

class WorldStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(&g_game, 0, sizeof g_game);
    dir = forge_temp_dir("worldstep");
    std::vector<ForgeArchiveFile> files;
    forge_sample_city(&files);
    ASSERT_EQ(forge_open_archive(dir, files, {}, &g_game.play.archive), 0);
    g_game.play.world.left_block = -1;
    g_game.play.world.block_change_request = -1;
    sim_set_step_time(1.0f / 30.0f);
  }
  void TearDown() override {
    game_free_world(&g_game.play);
    archive_close(&g_game.play.archive);
    std::memset(&g_game, 0, sizeof g_game);
    forge_remove_tree(dir);
  }
  // Two players (no monsters exist) and the city's first block, with the given seeds.
  void start(uint32_t seed_a, uint32_t seed_b) {
    const int monsters[4] = {-1, -1, -1, -1};
    session_setup_players(&g_game, 2, 0, monsters);
    g_game.play.world.game_seeds[0] = seed_a;
    g_game.play.world.game_seeds[1] = seed_b;
    ASSERT_EQ(session_load_city(&g_game, 0, 0, -1), 0);
  }
  // start(1, 2) with the world stepping the effects of the given manager.
  void start_with_effects(const ForgeSampleEffects& fx) {
    ASSERT_NE(fx.manager, nullptr);
    g_game.play.world.effect_manager = fx.manager;
    start(1, 2);
  }
  std::string dir;
};

TEST_F(WorldStepTest, StepsRunInTheirFixedOrder) {
  Recorder r;
  start(7, 9);
  install_recorder(&r);
  const std::vector<std::string> one_step = {
      "feet",       "collision_clear", "collision_monster0", "collision_monster1", "collision_traffic",
      "collision_rail", "collision_parade", "collision_street", "collision_huts", "collision_people",
      "collision_finish", "bots",   "monster0/1",      "monster1/1",         "monster0/0",
      "monster1/0", "people",     "buildings",       "weapons",            "street",
      "dispatch",   "sounds",     "gags0",           "gags1",              "effects0",
      "effects1",   "shakes",     "huds",            "overlay",            "upgrade",
      "blows",      "cameras"};
  for (int frame = 0; frame < 50; frame++) {
    r.calls.clear();
    world_step(&g_game.play, 1.0f / 30.0f, 0.75f);
    ASSERT_EQ(r.calls, one_step) << "frame " << frame;
  }
  // Fifty steps of 1/30 s: the world time and the clock both advanced by them.
  EXPECT_NEAR(g_game.play.world.world_time, 50.0f / 30.0f, 1e-4f);
  EXPECT_NEAR(g_game.play.world.scene.world_clock, 50.0f / 30.0f, 1e-4f);
  EXPECT_EQ(g_game.play.world.step.previous_valid, 1);
  EXPECT_FLOAT_EQ(g_game.play.world.step.previous_positions[1][0], 8.5f);
  EXPECT_FLOAT_EQ(g_game.play.world.step.players_centre_x, 0.0f);  // no monster is in the world

  // One player: no blows between monsters.
  g_game.play.world.player_count = 1;
  r.calls.clear();
  world_step(&g_game.play, 1.0f / 30.0f, 0.75f);
  EXPECT_EQ(std::count(r.calls.begin(), r.calls.end(), "blows"), 0);
  EXPECT_EQ(std::count(r.calls.begin(), r.calls.end(), "monster1/0"), 0);
}

// With the self-running cheat every step first lets the results screens answer themselves:
// their press counter re-arms; without the cheat it is left alone.
TEST_F(WorldStepTest, ASelfRunningGamesResultsPressTheirOwnButtons) {
  start(7, 9);
  HudRecord record{};  // a first view's interface with no screens loaded
  HudRecord* hud = &record;
  g_game.play.world.main_hud = hud;
  PlayerProfile profile{};
  g_game.play.profile = &profile;
  for (CheatFlags cheat : {CheatFlags{}, CHEAT_SELF_RUNNING}) {
    profile_cheat_set(&profile, cheat);
    hud->results_skip_counter = 0;
    world_step(&g_game.play, 1.0f / 30.0f, 0.75f);
    EXPECT_EQ(hud->results_skip_counter, cheat ? 5 : 0) << (int)cheat;
  }
  g_game.play.profile = nullptr;
  g_game.play.world.main_hud = nullptr;
}

// The world countdown runs down by whole step times; a tick that takes it below 0 re-arms it
// at 5 plus 5 times one draw of the shared generator.
TEST_F(WorldStepTest, TheCountdownRunsDownAndReArms) {
  start(7, 9);
  World* w = &g_game.play.world;
  w->countdown_timer = 3.0f;
  w->countdown_accumulator = 0.0f;
  world_step(&g_game.play, 0.11f, 0.75f);  // three ticks of 1/30 s
  EXPECT_NEAR(w->countdown_timer, 2.9f, 1e-4f);
  w->countdown_timer = 0.01f;
  w->countdown_accumulator = 0.0f;
  world_step(&g_game.play, 1.0f / 30.0f, 0.75f);
  EXPECT_GE(w->countdown_timer, 5.0f);
  EXPECT_LT(w->countdown_timer, 10.0f);
  const float armed = w->countdown_timer;
  world_step(&g_game.play, 1.0f / 30.0f, 0.75f);
  EXPECT_NEAR(w->countdown_timer, armed - 1.0f / 30.0f, 1e-4f) << "armed once";
}

TEST_F(WorldStepTest, SetUpRunsEachSlotAndTheCameras) {
  // The recorder marks the stages run while the level continues; a continued level keeps its
  // flow director.
  static std::vector<std::string> calls;
  calls.clear();
  g_game.play.world.trace = [](void*, const char* stage) {
    calls.push_back(std::string(stage) + (g_game.play.world.continuing ? "+" : ""));
  };
  start(5, 6);
  EXPECT_EQ(calls, (std::vector<std::string>{"monster0", "monster1", "traffic", "flow", "reveal", "huds", "cameras"}));
  calls.clear();
  g_game.play.world.continuing = 1;
  world_setup_block(&g_game.play);
  EXPECT_EQ(calls, (std::vector<std::string>{"monster0+", "monster1+", "traffic+", "huds+", "cameras+"}));
}

TEST_F(WorldStepTest, NewLevelSeedsAndContinuedBlockDrawsNothing) {
  start(0, 0);
  // A first seed of 0 plays the default seed: the block's people draw from it at set-up just
  // as they do from the default seed given; the three set-up draws after the set-up seed are
  // the same at every level start.
  const uint32_t from_zero = *rng_seed_ptr();
  EXPECT_NE(from_zero, DEFAULT_GAME_SEED);
  g_game.play.world.game_seeds[0] = DEFAULT_GAME_SEED;
  world_setup_block(&g_game.play);
  EXPECT_EQ(*rng_seed_ptr(), from_zero);
  EXPECT_NEAR(g_game.play.world.countdown_timer, 8.13542f, 1e-4f);
  EXPECT_NEAR(g_game.play.world.hidden_vehicle_x, -59.8596f, 1e-3f);
  EXPECT_EQ(g_game.play.world.loaded, 1);

  for (int i = 0; i < 100; i++) world_step(&g_game.play, 0.1f, 0.75f);
  uint32_t state = *rng_seed_ptr();
  int32_t ai, aj, asum, bi, bj, bsum;
  rng_additive_state(&ai, &aj, &asum);
  float timer = g_game.play.world.countdown_timer, vehicle_x = g_game.play.world.hidden_vehicle_x;

  // The next block of the level: no reseeding and no set-up draws. The generators go on from
  // where they stood; only the block's window occupants and hidden items draw from them.
  const auto continue_block = [] {
    g_game.play.world.continuing = 1;
    g_game.play.world.left_block = 0;
    g_game.play.world.current_block = 1;
    world_setup_block(&g_game.play);
    g_game.play.world.continuing = 0;
    g_game.play.world.left_block = -1;
  };
  continue_block();
  const uint32_t after = *rng_seed_ptr();
  uint32_t walk = state;
  int draws = 0;
  while (walk != after && draws < 10000) {
    rng_next_state(&walk);
    draws++;
  }
  EXPECT_EQ(walk, after);  // reached from where it stood, not from a new seed
  EXPECT_GT(draws, 0);     // the Harbor's buildings gather their item candidates
  rng_additive_state(&bi, &bj, &bsum);
  EXPECT_NE(asum, bsum);
  // The same set-up from an additive generator one draw further ends elsewhere: not reseeded.
  rng_additive_next();
  continue_block();
  int32_t ci, cj, csum;
  rng_additive_state(&ci, &cj, &csum);
  EXPECT_NE(csum, bsum);
  EXPECT_EQ(g_game.play.world.countdown_timer, timer);
  EXPECT_EQ(g_game.play.world.hidden_vehicle_x, vehicle_x);
  EXPECT_EQ(g_game.play.world.loaded, 1);

  // A step of 0 draws nothing; the countdown keeps its remainder between steps.
  state = *rng_seed_ptr();
  world_step(&g_game.play, 0.0f, 0.75f);
  EXPECT_EQ(*rng_seed_ptr(), state);
}

TEST_F(WorldStepTest, SameSeedsDrawTheSameNumbers) {
  auto run = [&](uint32_t a, uint32_t b) {
    Recorder r;
    start(a, b);
    install_recorder(&r);
    for (int i = 0; i < 200; i++) world_step(&g_game.play, i % 3 == 0 ? 0.1f : 1.0f / 60.0f, 0.75f);
    g_game.play.world.trace = nullptr;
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
  WorldScene* scene = &g_game.play.world.scene;
  const float at[3] = {1, 2, 3};
  for (int i = 0; i < 65; i++) world_queue_effect(scene, "dust", at, nullptr);
  world_queue_effect(scene, nullptr, at, nullptr);
  EXPECT_EQ(scene->effect_queue_count, WORLD_MAX_QUEUED_EFFECTS);
  EXPECT_EQ(scene->effect_queue[63].building, -1);
  EXPECT_FLOAT_EQ(scene->effect_queue[63].position[2], 3.0f);
  world_step(&g_game.play, 1.0f / 30.0f, 0.75f);  // no effect manager: the entries are dropped
  EXPECT_EQ(scene->effect_queue_count, 0);
}

// The sample effects with a real effect manager.
TEST_F(WorldStepTest, QueuedEffectsAndWeatherStartWithAManager) {
  ForgeSampleEffects fx;
  ASSERT_NO_FATAL_FAILURE(start_with_effects(fx));

  WorldScene* scene = &g_game.play.world.scene;
  const float at[3] = {0, 10, 0};
  world_queue_effect(scene, "smoke_puff", at, nullptr);
  world_queue_effect(scene, "no_such_effect", at, nullptr);
  world_queue_effect(scene, "dust_burst", at, nullptr);
  // A count beyond the four names the scene holds: only those four start, and they are kept
  // when the block is left.
  for (int i = 0; i < WORLD_MAX_WEATHER; i++) scene->weather_names[i] = "smoke_puff";
  scene->weather_count = 5;
  // The drain's trace names each queued effect and its handle, in queue order.
  setenv("GORVATH_TRACE", "1", 1);
  trace_reread();
  testing::internal::CaptureStdout();
  world_step(&g_game.play, 1.0f / 30.0f, 0.75f);
  const std::string out = testing::internal::GetCapturedStdout();
  unsetenv("GORVATH_TRACE");
  trace_reread();
  std::vector<std::string> names;
  std::vector<int> handles;
  for (size_t at_line = out.find("  effect "); at_line != std::string::npos; at_line = out.find("  effect ", at_line + 1)) {
    const size_t end = out.find('\n', at_line);
    const std::string line = out.substr(at_line, end - at_line);
    char name[64];
    int h = 0;
    if (std::sscanf(line.c_str(), "  effect %63s at %*f %*f %*f -> %d", name, &h) == 2) {
      names.push_back(name);
      handles.push_back(h);
    }
  }
  EXPECT_EQ(names, (std::vector<std::string>{"smoke_puff", "no_such_effect", "dust_burst"}));
  ASSERT_EQ(handles.size(), 3u);
  EXPECT_GE(handles[0], 0);
  EXPECT_EQ(handles[1], -1);
  EXPECT_GE(handles[2], 0);
  EXPECT_EQ(scene->effect_queue_count, 0);
  const WorldStepState* step = &g_game.play.world.step;
  ASSERT_EQ(step->weather_count, 4);
  for (int i = 0; i < 4; i++) EXPECT_TRUE(fx_is_alive(fx.manager, step->weather[i]));
  fx_drop_block_effects(fx.manager);
  for (int i = 0; i < 4; i++) EXPECT_TRUE(fx_is_alive(fx.manager, step->weather[i]));

  // The next set-up stops them and starts the new block's weather once it has loaded.
  world_setup_block(&g_game.play);
  EXPECT_EQ(step->weather_count, 0);
  EXPECT_EQ(step->weather_pending, 1);
  g_game.play.world.effect_manager = nullptr;
}

// The block's smoke, whose every number is hostile (beyond a float, as large as one, next to
// zero, inside the data's distances; "inf" and "nan" are words, no numbers), started by the
// world step as a queued effect and as the block's weather: stepped for two seconds, its
// particles are drawn with numbers (sizes below none draw nothing).
TEST_F(WorldStepTest, AnEffectOfHostileNumbersStartedByTheStepIsDrawnWithNumbers) {
  int drawn = 0;
  for (const char* v : {"1e39", "-3e38", "1e-30", "2e5", "inf", "nan"}) {
    SCOPED_TRACE(v);
    std::string lines = std::string("range.cycle_length = ") + v + " " + v + "\n";
    for (const char* k : {"cycle_shutdown_time", "grav_multiplier", "air_resistance"})
      lines += std::string("val.") + k + " = " + v + "\n";
    for (const char* k : {"start_area.x", "em_vel.x", "em_vel.z", "em_vel_r.y", "p_lifetime.min", "p_lifetime.max",
                          "p_size.min", "p_size.max", "vertex_color.a", "size_mul", "rotation"})
      lines += std::string("graph.") + k + " = lininterp 2 0 " + v + " 1e-30 " + v + "\n";
    ForgeSampleEffects fx(lines);
    ASSERT_NO_FATAL_FAILURE(start_with_effects(fx));
    WorldScene* scene = &g_game.play.world.scene;
    const float at[3] = {0, 10, 0};
    world_queue_effect(scene, "smoke_puff", at, nullptr);
    scene->weather_names[0] = "smoke_puff";
    scene->weather_count = 1;
    static ParticleQuad quads[FX_MAX_PARTICLES];
    for (int step = 0; step < 60; step++) {
      world_step(&g_game.play, 1.0f / 30.0f, 0.75f);
      const int n = fx_export_particles(fx.manager, quads, FX_MAX_PARTICLES);
      drawn += n;
      for (int q = 0; q < n; q++) {
        const ParticleQuad& k = quads[q];
        for (float x : {k.centre[0], k.centre[1], k.centre[2], k.width, k.height, k.rotation, k.color[0], k.color[3]})
          ASSERT_TRUE(std::isfinite(x)) << step << " " << q;
      }
    }
    EXPECT_EQ(g_game.play.world.step.weather_count, 1);
    g_game.play.world.effect_manager = nullptr;
    TearDown();
    SetUp();
  }
  EXPECT_GT(drawn, 0);
}

TEST_F(WorldStepTest, SettingUpAgainLeavesNothingBehind) {
  start(3, 4);
  const InstanceTable* scene = &g_game.play.world.scene.render.models;
  int32_t instances = scene->instance_count, items = scene->draw_item_count, meshes = scene->mesh_count;
  ASSERT_GT(instances, 0);
  for (int i = 0; i < 5; i++) {
    world_setup_block(&g_game.play);
    for (int k = 0; k < 3; k++) world_step(&g_game.play, 1.0f / 30.0f, 0.75f);
    EXPECT_EQ(scene->instance_count, instances);
    EXPECT_EQ(scene->draw_item_count, items);
    EXPECT_EQ(scene->mesh_count, meshes);
  }
  // Another city load replaces the files and the world; a block without a definition loads
  // nothing and leaves nothing to free.
  ASSERT_EQ(session_load_city(&g_game, 0, 1, -1), 0);
  World* w = &g_game.play.world;
  EXPECT_EQ(w->current_block, 1);
  w->block_count = 3;
  w->block_names[2] = "Nowhere";
  w->current_block = 2;
  EXPECT_EQ(w->shadow_grid.enabled, 1);  // "EnableGroundShadow" defaults to on
  // Every slot's shadow starts afresh, the slot after the two players' (a hidden monster's) too.
  for (MonsterShadowState& shadow : w->monster_shadows) shadow.ground_fade = shadow.wall_fade = 0.5f;
  world_setup_block(&g_game.play);
  EXPECT_EQ(w->loaded, 0);
  EXPECT_EQ(scene->instance_count, 0);
  EXPECT_EQ(w->shadow_grid.enabled, 0);  // no block, no ground shadow
  for (int k = 0; k < WORLD_MAX_PLAYERS; k++) {
    EXPECT_EQ(w->monster_shadows[k].ground_fade, 0.0f) << k;
    EXPECT_EQ(w->monster_shadows[k].wall_fade, 0.0f) << k;
  }
  world_setup_block(&g_game.play);  // not loaded: nothing is destroyed twice
  EXPECT_EQ(w->loaded, 0);
}

// A block refused for want of memory: set-up says so and the level goes on at the next block of
// the list, which loads with its modules; the next set-up of the block loads it again.
TEST_F(WorldStepTest, ABlockRefusedForWantOfMemorySaysWhyAndTheLevelGoesOnAtTheNext) {
  start(3, 4);
  World* w = &g_game.play.world;
  ASSERT_EQ(w->loaded, 1);
  const std::string block = w->block_names[w->current_block];
  // The allocations a load of the block makes; set-up makes none through the loaders' allocator
  // before it loads the block, so failing the last of them fails the load's last.
  WorldScene* scratch = (WorldScene*)calloc(1, sizeof(WorldScene));
  const int allocations = fail_each_allocation(
      [&] { return world_load_block(w->files, block.c_str(), 0, scratch, nullptr, &k_game_block_load_hooks); },
      [](int, int32_t) {}, [&] { world_destroy(scratch); });
  free(scratch);
  ASSERT_GT(allocations, 0);

  const int refused = w->current_block;
  mem_fail_nth(allocations);
  testing::internal::CaptureStdout();
  world_setup_block(&g_game.play);
  const std::string out = testing::internal::GetCapturedStdout();
  mem_fail_nth(0);
  const std::string city = w->files->city_name;
  const std::string next = w->block_names[(refused + 1) % w->block_count];
  EXPECT_NE(out.find(city + " " + block + ": not loaded: out of memory\n"), std::string::npos) << out;
  EXPECT_NE(out.find(city + ": block " + block + " not loaded: the level goes on at " + next + "\n"), std::string::npos)
      << out;
  EXPECT_EQ(out.find(block + ": 0 models drawn"), std::string::npos) << out;
  EXPECT_EQ(w->loaded, 1);
  EXPECT_EQ(w->current_block, (refused + 1) % (int)w->block_count);
  for (int frame = 0; frame < 30; frame++) world_step(&g_game.play, 1.0f / 30.0f, 0.75f);
  EXPECT_GT(w->scene.render.models.instance_count, 0);
  EXPECT_GT(w->scene.building_count, 0);

  // With the memory to spare the block loads again.
  w->current_block = refused;
  world_setup_block(&g_game.play);
  EXPECT_EQ(w->loaded, 1);
  EXPECT_GT(w->scene.building_count, 0);
}

}  // namespace
