// The world step of the sample city's first block at 60 steps per second, with four players
// playing the sample monster: four human players walking on sticks that sweep round (the world
// step alone), and four computer monsters as a scripted run steps them (the world step with the
// animation pass and the attacks that follow it; the game starts again when it ends). Reports
// the step's time and the real-time factor: simulated seconds per second of processor time on
// the main thread (1 means the step alone would fill every frame at 60 Hz).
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
#include "world/world.h"
#include "world/world_files.h"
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
  int open(bool computers) {
    std::memset(&g_game, 0, sizeof g_game);
    g_pad_mask = computers ? 0u : 0xFu;
    if (computers) profile_apply_cheat_code(&g_game.profile, "315097");
    dir = forge_temp_dir("worldstepbench");
    std::vector<ForgeArchiveFile> files;
    forge_sample_city(&files);
    forge_character_files(forge_sample_character("Bruntle"), 0, &files);
    if (forge_open_archive(dir, files, {}, &g_game.archive) != 0) return -1;
    found = characters_list(&g_game.archive, names, GAME_MAX_CHARACTERS);
    if (found < 1) return -1;
    for (int i = 0; i < found; i++) g_game.play.character_names[i] = names[i];
    g_game.play.character_count = (uint32_t)found;
    g_game.play.world.left_block = -1;
    g_game.play.world.block_change_request = -1;
    g_game.play.game_camera_flag = 1;
    sim_set_step_time(STEP);
    const int monsters[4] = {0, 0, 0, 0};
    session_setup_players(&g_game, PLAYERS, computers ? PLAYERS : 0, monsters);
    if (session_load_city(&g_game, 0, 0, -1) != 0) return -1;
    for (int k = 0; k < PLAYERS; k++)
      if (!g_game.play.slots[k].set_up) return -1;
    return 0;
  }

  void close() {
    for (int k = 0; k < GAME_MAX_PLAYERS; k++) monster_release(&g_game.play.slots[k]);
    if (g_game.play.world.exists) world_destroy(&g_game.play.world.scene);
    world_files_close(g_game.play.world.files);
    archive_close(&g_game.archive);
    for (int i = 0; i < found; i++) std::free(names[i]);
    std::memset(&g_game, 0, sizeof g_game);
    g_pad_mask = 0;
    forge_remove_tree(dir);
  }
};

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
  const double simulated = (double)steps * STEP;
  state.counters["realtime_factor"] = cpu > 0.0 ? simulated / cpu : 0.0;
  state.counters["us_per_step"] = steps > 0 ? 1e6 * cpu / (double)steps : 0.0;
  game.close();
}
BENCHMARK(BM_WorldStepFourMonsters)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_WorldStepFourComputerMonsters(benchmark::State& state) {
  SampleGame game;
  double cpu = 0.0;
  int64_t steps = 0, games = 0;
  bool open = false;
  for (auto _ : state) {
    if (!open || g_game.end_of_game) {
      if (open) game.close();
      open = game.open(true) == 0;
      if (!open) {
        state.SkipWithError("the sample city did not set up four computer monsters");
        game.close();
        return;
      }
      games++;
    }
    const double t0 = thread_seconds();
    script_world_step(&g_game, STEP, 9.0f / 16.0f);
    cpu += thread_seconds() - t0;
    steps++;
  }
  const double simulated = (double)steps * STEP;
  state.counters["realtime_factor"] = cpu > 0.0 ? simulated / cpu : 0.0;
  state.counters["us_per_step"] = steps > 0 ? 1e6 * cpu / (double)steps : 0.0;
  state.counters["games"] = (double)games;
  if (open) game.close();
}
BENCHMARK(BM_WorldStepFourComputerMonsters)->Unit(benchmark::kMicrosecond)->MinTime(4.0);

}  // namespace

BENCHMARK_MAIN();
