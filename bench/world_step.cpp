// The world step of the sample city's first block at 60 steps per second, with four players
// playing the sample monster: four human players walking on sticks that sweep round (the world
// step alone), and four computer monsters as a scripted run steps them (the world step with the
// animation pass and the attacks that follow it; the game starts again when it ends); and the
// same four computer monsters kept in the sample city's busiest block (the one with the most
// buildings and module objects after its first ten seconds), which is set up again (untimed)
// whenever its play ends. Reports the step's time and the real-time factor: simulated seconds per
// second of processor time on the main thread (1 means the step alone would fill every frame
// at 60 Hz).
#include "app/autoplay.h"
#include "app/game_record.h"
#include "app/pads.h"
#include "app/scripted_input.h"
#include "app/session.h"
#include "common/rng.h"
#include "data/archive.h"
#include "monster/monster_slot.h"
#include "shell/profile.h"
#include "tests/forge/forge_character.h"
#include "tests/forge/forge_city.h"
#include "tests/forge/forge_io.h"
#include "world/characters.h"
#include "world/flow_director.h"
#include "world/world.h"
#include "world/world_files.h"
#include "game/ai_dispatch.h"
#include "game/block_setup.h"
#include "game/game_huds.h"
#include "game/rail_dispatch.h"
#include "game/street_events.h"
#include "game/street_setup.h"
#include "game/traffic_dispatch.h"
#include "game/unit_dispatch.h"
#include "game/world_step.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

const float STEP = 1.0f / 60.0f;
const int PLAYERS = 4;

double thread_seconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

struct SampleGame {
  std::string dir;
  char* names[GAME_MAX_CHARACTERS] = {};
  int found = 0;

  // Human players have their pads (players 3 and 4 without one are computer players);
  // `computers` makes all four computer players, as the self-running cheat does.
  int open(bool computers, int block = 0) {
    std::memset(&g_game, 0, sizeof g_game);
    g_pad_mask = computers ? 0u : 0xFu;
    if (computers) profile_apply_cheat_code(&g_game.profile, "315097");
    dir = forge_temp_dir("worldstepbench");
    std::vector<ForgeArchiveFile> files;
    forge_sample_city(&files);
    forge_character_files(forge_sample_character("Bruntle"), 0, &files);
    if (forge_open_archive(dir, files, {}, &g_game.play.archive) != 0) return -1;
    found = characters_list(&g_game.play.archive, names, GAME_MAX_CHARACTERS);
    if (found < 1) return -1;
    for (int i = 0; i < found; i++) g_game.play.character_names[i] = names[i];
    g_game.play.character_count = (uint32_t)found;
    g_game.play.world.left_block = -1;
    g_game.play.world.block_change_request = -1;
    g_game.play.game_camera_flag = 1;
    sim_set_step_time(STEP);
    const int monsters[4] = {0, 0, 0, 0};
    session_setup_players(&g_game, PLAYERS, computers ? PLAYERS : 0, monsters);
    if (session_load_city(&g_game, 0, block, -1) != 0) return -1;
    for (int k = 0; k < PLAYERS; k++)
      if (!g_game.play.slots[k].set_up) return -1;
    return 0;
  }

  void close() {
    for (int k = 0; k < GAME_MAX_PLAYERS; k++) monster_release(&g_game.play.slots[k]);
    // The game's HUDs, level flow and units end with it, as when the game goes back to the menus.
    game_huds_destroy(&g_game.play);
    game_free_world(&g_game.play);
    archive_close(&g_game.play.archive);
    for (int i = 0; i < found; i++) std::free(names[i]);
    std::memset(&g_game, 0, sizeof g_game);
    g_pad_mask = 0;
    forge_remove_tree(dir);
  }
};

// The step's processor time and the real-time factor of `steps` steps that took `cpu` seconds.
void step_counters(benchmark::State& state, double cpu, int64_t steps) {
  const double simulated = (double)steps * STEP;
  state.counters["realtime_factor"] = cpu > 0.0 ? simulated / cpu : 0.0;
  state.counters["us_per_step"] = steps > 0 ? 1e6 * cpu / (double)steps : 0.0;
}

// Each player's stick turns slowly, at its own phase, with pauses, so the monsters walk, turn,
// stop and meet.
void set_sticks(int frame) {
  for (int k = 0; k < PLAYERS; k++) {
    PlayerInput* in = &g_game.play.slots[k].input;
    const float a = 0.01f * (float)frame + 1.5707964f * (float)k;
    const bool walking = (frame / 90 + k) % 4 != 0;
    in->left_x = walking ? std::cos(a) : 0.0f;
    in->left_y = walking ? std::sin(a) : 0.0f;
  }
}

void BM_WorldStepFourMonsters(benchmark::State& state) {
  SampleGame game;
  if (game.open(false) != 0) {
    state.SkipWithError("the sample city did not set up four monsters");
    game.close();
    return;
  }
  int frame = 0;
  for (int k = 0; k < 120; k++) {  // the monsters leave the spawn row first
    set_sticks(frame++);
    world_step(&g_game.play, STEP, 16.0f / 9.0f);
  }
  double cpu = 0.0;
  int64_t steps = 0;
  for (auto _ : state) {
    set_sticks(frame++);
    const double t0 = thread_seconds();
    world_step(&g_game.play, STEP, 16.0f / 9.0f);
    cpu += thread_seconds() - t0;
    steps++;
  }
  step_counters(state, cpu, steps);
  game.close();
}
BENCHMARK(BM_WorldStepFourMonsters)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Four computer monsters in the block as a scripted run steps them, the block set up again
// whenever `over` says its play is done; the step's counters and how many set-ups it took.
// False when a set-up failed (the benchmark is skipped).
bool step_computer_monsters(benchmark::State& state, int block, bool (*over)(int block), int64_t* setups) {
  SampleGame game;
  double cpu = 0.0;
  int64_t steps = 0;
  bool open = false;
  *setups = 0;
  for (auto _ : state) {
    if (!open || over(block)) {
      // Writing the sample again and loading it is the fixture's work, not the step's.
      state.PauseTiming();
      if (open) game.close();
      open = game.open(true, block) == 0;
      if (!open) {
        state.SkipWithError("the sample city did not set up four computer monsters");
        game.close();
        return false;
      }
      (*setups)++;
      state.ResumeTiming();
    }
    const double t0 = thread_seconds();
    script_world_step(&g_game, STEP, 9.0f / 16.0f);
    cpu += thread_seconds() - t0;
    steps++;
  }
  step_counters(state, cpu, steps);
  if (open) game.close();
  return true;
}

bool game_over(int) { return g_game.end_of_game != 0; }

void BM_WorldStepFourComputerMonsters(benchmark::State& state) {
  int64_t games = 0;
  if (step_computer_monsters(state, 0, game_over, &games)) state.counters["games"] = (double)games;
}
BENCHMARK(BM_WorldStepFourComputerMonsters)->Unit(benchmark::kMicrosecond)->MinTime(4.0);

// The buildings and module objects of the block (the particles aside).
int busyness() {
  int counts[AUTOPLAY_OBJECT_KINDS];
  autoplay_object_counts(&g_game, counts);
  int n = g_game.play.world.scene.building_count;
  for (int k = 0; k < AUTOPLAY_OBJECT_KINDS; k++)
    if (k != AUTOPLAY_PARTICLES) n += counts[k];
  return n;
}

// The sample city's busiest block, -1 when a block does not set up; its busyness in *out.
int busiest_block(int* out) {
  SampleGame game;
  int best = -1, most = -1;
  for (int block = 0;; block++) {
    if (game.open(true, block) != 0) {
      game.close();
      return -1;
    }
    const int blocks = (int)g_game.play.world.block_count;
    for (int k = 0; k < 600 && !g_game.end_of_game; k++) script_world_step(&g_game, STEP, 9.0f / 16.0f);
    const int n = busyness();
    if (n > most) {
      most = n;
      best = block;
    }
    game.close();
    if (block + 1 >= blocks) break;
  }
  *out = most;
  return best;
}

// A block's play is over: its results or any later state, another block, or the game's end.
bool block_over(int block) {
  const World* w = &g_game.play.world;
  return g_game.end_of_game || w->current_block != block || flow_state(w->flow) >= FLOW_RESULTS;
}

void BM_WorldStepBusiestBlock(benchmark::State& state) {
  int busy = 0;
  const int block = busiest_block(&busy);
  if (block < 0) {
    state.SkipWithError("the sample city's blocks did not set up four computer monsters");
    return;
  }
  int64_t plays = 0;
  if (!step_computer_monsters(state, block, block_over, &plays)) return;
  state.counters["block"] = (double)block;
  state.counters["busyness"] = (double)busy;
  state.counters["plays"] = (double)plays;
}
BENCHMARK(BM_WorldStepBusiestBlock)->Unit(benchmark::kMicrosecond)->MinTime(4.0);

}  // namespace

BENCHMARK_MAIN();
