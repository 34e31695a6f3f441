// A block played (input: fuzz_play.h's header and edits): the sample city written by the forge
// with the input's edits of its property files (the flags, counts, names and numbers of its
// placed objects, street objects, units, AI rules and the rest), set up as the running game sets
// up a block with every module (the effects, the sound banks, the HUDs, the flow director), then
// PLAY_STEPS world steps of one to four monsters, with the block changes the main loop makes
// between steps and the animation and blows it makes after each, and the game's own teardown
// after them. The monsters are computer monsters that walk, climb and punch (every player
// through the profile's self-running cheat, else the players after the first few), and the
// first few players, as many as the input says, play by the input's presses: they walk, jump,
// punch, grab, throw, eat and roar.
//
// Made once and shared by every input, since the input changes none of them and the game only
// reads them: the character's files, the effect library, the HUDs' and the effect bank's bytes
// and the sound bank's files. Everything the game builds from them is made and torn down per
// input.
#include "app/effect_callbacks.h"
#include "app/game_record.h"
#include "app/main_loop.h"
#include "app/pads.h"
#include "app/session.h"
#include "audio/sound_bank.h"
#include "common/rng.h"
#include "data/bundle.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_play.h"
#include "game/block_setup.h"
#include "game/game_animate.h"
#include "game/game_huds.h"
#include "game/world_step.h"
#include "monster/monster_step.h"
#include "monster/node_clip.h"
#include "render/fx/effect_library.h"
#include "render/fx/effect_manager.h"
#include "render/shadow.h"
#include "shell/profile.h"
#include "tests/forge/forge_archive.h"
#include "tests/forge/forge_character.h"
#include "tests/forge/forge_city.h"
#include "tests/forge/forge_effects.h"
#include "tests/forge/forge_hud.h"
#include "tests/forge/forge_sound.h"
#include "world/characters.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Shared {
  std::vector<ForgeArchiveFile> files;  // the character's and the sound bank's
  ForgeBytes world_gui, common_gui, fx_bank;
  Bundle fx_library_bundle = {};
  EffectLibrary* effects = nullptr;
};

const Shared& shared() {
  static const Shared* s = [] {
    Shared* s = new Shared;
    forge_character_files(forge_sample_character("Bruntle"), 0, &s->files);
    ForgeBytes uber, samp;
    forge_sample_sound_bank(&uber, &samp);
    s->files.push_back({"Gorvath.uber", uber});
    s->files.push_back({"Gorvath.samp", samp});
    s->world_gui = forge_hud_world_gui_bundle();
    s->common_gui = forge_hud_common_gui_bundle();
    s->fx_bank = forge_sample_fx_bank();
    uint8_t* buffer = forge_bundle_malloc(s->fx_bank);
    if (bundle_open(&s->fx_library_bundle, buffer, (uint32_t)s->fx_bank.size()) != 0) std::abort();
    const ForgeBytes boot = forge_fx_boot_elf(forge_fx_dictionary());
    const Bundle* banks[1] = {&s->fx_library_bundle};
    s->effects = fxlib_load_boot(boot.data(), boot.size(), banks, 1);
    if (!s->effects) std::abort();
    play_catalogue();
    return s;
  }();
  return *s;
}

// A bundle of the game record opened from a copy of `bytes`, labelled as the game labels it.
int open_bundle(Bundle* b, const ForgeBytes& bytes, const char* label) {
  uint8_t* buffer = forge_bundle_malloc(bytes);
  const int ok = bundle_open(b, buffer, (uint32_t)bytes.size()) == 0;
  if (!ok) std::free(buffer);
  b->dump_label = label;
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The game's own lines go nowhere (libFuzzer writes to the error stream), unless PLAY_OUT is
  // set: then a reproducer's run shows them (with GORVATH_TRACE=1 its trace).
  if (!std::getenv("PLAY_OUT") && !std::freopen("/dev/null", "w", stdout)) std::abort();
  shared();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Shared& s = shared();
  const PlayInput in = play_decode(data, size);

  // The city with the input's edits, and the game's other files beside it.
  ForgeSampleCityExtras extras;
  extras.back_row_shop = in.back_row_shop;
  extras.adorned_shop = in.adorned_shop;
  extras.placed_boss = in.placed_boss;
  extras.edit_props = [&in](const std::string& file, ForgeProps* fp) { play_apply(in, file, fp); };
  std::vector<ForgeArchiveFile> files;
  forge_sample_city(&files, extras);
  files.insert(files.end(), s.files.begin(), s.files.end());
  const ForgeBytes vol = forge_archive(files);
  const std::string path = fuzz_write("GORVATH.VOL", vol.data(), vol.size());

  // Start-up as the program makes it: the archive, the bundles, the effects, the profile with
  // the self-running cheat, the sound banks and the characters.
  GameRecord* g = &g_game;
  std::memset(g, 0, sizeof *g);
  if (archive_open(&g->archive, path.c_str()) != 0) std::abort();
  g->fx_bundle_ok = open_bundle(&g->fx_bundle, s.fx_bank, "fx");
  g->gui_ok = open_bundle(&g->world_gui_bundle, s.world_gui, "GUI") &&
              open_bundle(&g->common_gui_bundle, s.common_gui, "GUI");
  sim_set_step_time(play_step_seconds(in.step));
  EffectManager* fx = g->play.world.effect_manager = fx_runtime_new(s.effects);
  fx_set_timestep(fx, sim_get_step_time());
  fx_set_shake_callback(fx, fx_cb_camera_shake, g);
  fx_set_sound_callback(fx, fx_cb_sound, g);
  session_reset_profile_roster(g);
  if (in.pressing == 0) profile_cheat_set(&g->profile, CHEAT_SELF_RUNNING);
  snd_banks_load(&g->archive);
  char* names[GAME_MAX_CHARACTERS];
  const int characters = characters_list(&g->archive, names, GAME_MAX_CHARACTERS);
  for (int i = 0; i < characters; i++) g->play.character_names[i] = names[i];
  g->play.character_count = (uint32_t)characters;

  // The game start: the players, the level's settings and the city's block.
  static const int game_types[4] = PLAY_GAME_TYPES;
  g->play.game_type = game_types[in.game_type];
  g->play.world.night = in.night;
  g->play.world.game_seeds[0] = in.seeds[0];
  g->play.world.game_seeds[1] = in.seeds[1];
  g->play.world.left_block = -1;
  g->play.world.block_change_request = -1;
  g->play.debug_clip = -1;
  const int monsters[4] = {0, 0, 0, 0};
  g_pad_mask = 0xF;  // the third and fourth players who press do so on pads
  session_setup_players(g, in.players, in.players - in.pressing, monsters);
  g_pad_mask = 0;
  g->play.game_camera_flag = 1;
  if (session_load_city(g, 0, 0, in.block) != 0) std::abort();

  // Play: the main loop's block change, then the world step, while the game goes on.
  const float dt = play_step_seconds(in.step);
  double model_time = 0.0;
  for (int step = 0; step < PLAY_STEPS && !g->end_of_game && g->play.world.exists; step++) {
    main_loop_chain_block(g);
    for (int k = 0; k < in.pressing; k++) {
      const PlayPad now = play_pad(in, k, step), before = play_pad(in, k, step - 1);
      PlayerInput* input = &g->play.slots[k].input;
      std::memset(input, 0, sizeof *input);
      input->left_x = now.stick[0];
      input->left_y = now.stick[1];
      for (int c = 0; c < 32 && c < INPUT_CHANNELS; c++) {
        input->held[c] = (now.buttons >> c) & 1;
        input->pressed[c] = input->held[c] && !((before.buttons >> c) & 1);
      }
    }
    world_step(&g->play, dt, 0.75f);
    // What the main loop's game frame does after the step: the clips follow the model clock,
    // the instances take their poses, and the monsters' blows land.
    model_time += dt;
    const int players = g->play.world.player_count < 0                  ? 0
                        : g->play.world.player_count > GAME_MAX_PLAYERS ? GAME_MAX_PLAYERS
                                                                        : g->play.world.player_count;
    monsters_sync_clip_time(g->play.slots, players, &g->play.world, model_time);
    instances_animate(&g->play, model_time);
    monsters_apply_attacks(g->play.slots, players, &g->play.world, 0);
  }

  // The program's teardown.
  session_close_overlay(g);
  game_huds_destroy(&g->play);
  for (int k = 0; k < GAME_MAX_PLAYERS; k++) monster_release(&g->play.slots[k]);
  game_free_world(&g->play);
  shadow_buffer_free(&g->shadow_buffer);
  snd_banks_unload();
  fx_free(fx);
  bundle_close(&g->fx_bundle);
  bundle_close(&g->world_gui_bundle);
  bundle_close(&g->common_gui_bundle);
  archive_close(&g->archive);
  for (int i = 0; i < characters; i++) std::free(names[i]);
  std::memset(g, 0, sizeof *g);
  return 0;
}
